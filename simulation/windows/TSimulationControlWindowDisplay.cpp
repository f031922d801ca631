// The palette's Display: the selected results of the current simulation read
// from its result files, made images (or diffraction patterns), repeated
// over the unit cells and placed in the front display window: alone, as a
// montage over thickness and focus, or as a stack of all of them.
#include "simulation/windows/TSimulationControlWindow.h"

#include "core/Alerts.h"
#include "diffraction/TDiffractionPattern.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/ImageControlTarget.h"
#include "simulation/dialogs/SimulatedImageSettings.h"
#include "simulation/engine/SimulatedRecords.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/windows/DisplayLiveControl.h"
#include "simulation/windows/FixedSizeResults.h"
#include "simulation/windows/MontageLayout.h"
#include "simulation/windows/SADAndRingCommands.h"
#include "simulation/windows/SimulationResultImages.h"
#include "simulation/windows/SimulationResults.h"
#include "simulation/windows/TDisplayWindow.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"

#include <QLineEdit>
#include <cmath>
#include <memory>
#include <new>

namespace TSimulationControlWindowDisplayText {
// Names of the stack Select All gathers, by result kind (images the rest):
// shown as one volume, with the count; of fixed-size results, in a stack window.
struct TStackNames {
    int kind;
    const char* volume;
    const char* fixedSize;
};
constexpr TStackNames kStackNames[] = {
    {kResultPotential, "%s Potentials (1-%d)", "%s Potentials"},
    {kResultExitWave, "%s ExitWaves-Complex (1-%d)", "%s ExitWaves-Complex"},
    {kResultExitWaveIntensity, "%s ExitWaves-Intensity (1-%d)", "%s ExitWave-Intensities"},
    {kResultExitWaveAmplitude, "%s ExitWaves-Amplitude (1-%d)", "%s ExitWave-Amplitudes"},
    {kResultExitWavePhase, "%s ExitWaves-Phase (1-%d)", "%s ExitWave-Phases"},
    {kResultImage, "%s Images (1-%d)", "%s Images"},
    {kResultImagePlaneWave, "%s ImagePlane WaveFunctions-Complex (1-%d)", "%s ImagePlane WaveFunctions-Complex"},
};

static_assert(kStackNames[5].kind == kResultImage);

const TStackNames& StackNamesOf(int kind)
{
    for (const TStackNames& names : kStackNames)
        if (names.kind == kind)
            return names;
    return kStackNames[5];
}

QString StackName(const TSimulation& sim, int kind, int count)
{
    return QString::asprintf(StackNamesOf(kind).volume, sim.mBaseName.toLocal8Bit().constData(), count);
}

QString FixedStackName(const TSimulation& sim, int kind)
{
    return QString::asprintf(StackNamesOf(kind).fixedSize, sim.mBaseName.toLocal8Bit().constData());
}

// The name record of the diffraction pattern of a result: what it is the
// transform of, with its thickness (and focus); its index is the result kind.
TDiffractoGramInfo* PatternRecord(const TSimulation& sim, int kind, int index)
{
    const double t = ResultThickness(sim, kind, index), f = ResultFocus(sim, kind, index);
    QString name;
    switch (kind) {
    case kResultPotential: name = QStringLiteral("Structure Factors"); break;
    case kResultExitWave: name = QString::asprintf("Diffraction Pattern [%.0fA]", t); break;
    case kResultExitWaveIntensity: name = QString::asprintf("FT of XWF Intensity [%.0fA]", t); break;
    case kResultExitWaveAmplitude: name = QString::asprintf("FT of XWF Amplitude [%.0fA]", t); break;
    case kResultExitWavePhase: name = QString::asprintf("FT of XWF Phase [%.0fA]", t); break;
    case kResultImage: name = QString::asprintf("FT of Image [T=%.0f\u00c5, F=%.0fA]", t, f); break;
    default: name = QString::asprintf("FT of Image Plane XWF Complex[T=%.0fA, F=%.0fA]", t, f); break;
    }
    return new TDiffractoGramInfo(name.toUtf8().constData(), kind, float(t));
}

// The distance between neighbouring sections of a Select All volume (A):
// the slice thickness for potentials, the thickness step for exit waves, the
// focus step for images and image-plane waves. A series of one value has no
// step: its section counts 1 A.
float SectionSpacing(const TSimulation& sim, int kind)
{
    float step = sim.mFocusIncrement;
    if (kind == kResultPotential)
        step = sim.mSliceThickness;
    else if (IsExitWaveKind(kind))
        step = sim.mThicknessIncrement;
    step = std::fabs(step);
    return step > 0.0f ? step : 1.0f;
}

// The collected results as one volume, shown by its section image centred
// in the front display window.
void ShowStackAsVolume(std::unique_ptr<TImageStack> stack, const QString& name, const TSimulation& sim, int kind,
                       const QRect& client)
{
    std::unique_ptr<TImage3D> volume;
    try {
        volume = std::make_unique<TImage3D>(stack.get());
    } catch (const char* why) {
        ShowAlert(QString::fromLatin1(why));
        return;
    } catch (const std::bad_alloc&) {
        ShowAlert("Not enough memory to hold the results as one volume");
        return;
    }
    stack.reset();
    const float dz = SectionSpacing(sim, kind);
    volume->SetPhysicalSize(volume->PhysicalX(), volume->PhysicalY(), float(volume->Nz()) * dz);
    volume->SetUnits(1);
    volume->SetName(name);
    volume->SetCurrentImage(0);
    TSectionImage* section = volume->GetSectionImage();
    section->SetName(name);
    QRect place = section->GetRect();
    place.moveCenter(QPoint((client.left() + client.right()) / 2, (client.top() + client.bottom()) / 2));
    section->SetRect(place);
    section->SetSurveyMode(kEntireImage);
    volume.release(); // the section image owns its volume from here
    ShowInFrontDisplayWindow(section);
    FollowImageInControlWindow(section, true);
}

} // namespace TSimulationControlWindowDisplayText

using namespace TSimulationControlWindowDisplayText;

void TSimulationControlWindow::selectDisplay(bool)
{
    if (fCheckedSource < 0) {
        DisplayButton()->setChecked(false);
        return;
    }
    TSimulation* sim = CurrentSimulation();
    if (!sim) {
        ShowAlert("There is no Simulation Object Selected");
        return;
    }
    TDisplayWindow* front = FrontDisplayWindow();
    if (!front) {
        ShowAlert("There is no display window to show the results in");
        EndCommand();
        return;
    }
    int nx = 1, ny = 1;
    ReadUnitCells(nx, ny);
    const bool erase = front->AutomaticErase();
    const QRect client = front->ClientRect();
    const int W = client.width() - 1, H = client.height() - 1;
    const TSimulatedImageSettings& settings = ImageSettingsOf(sim);
    const int kind = fResultKind;
    const int T = ThicknessCount(*sim), F = FocusCount(*sim);
    const int P = kind == kResultPotential ? ResultCount(*sim, kResultPotential) : 1;
    const bool grid = (settings.automaticMontage || fSelectAll) && fTransform != 1;
    TMontageGrid cells;
    if (grid)
        cells = MontageGridFor(kind, settings.layout, P, T, F);
    const bool montage = grid && settings.automaticMontage;
    TMontagePlacer placer(settings, cells, W, H);
    const int pageW = grid ? placer.ShrunkWidth() : W, pageH = grid ? placer.ShrunkHeight() : H;
    std::unique_ptr<TImageStack> stack;
    const bool collect = grid && !montage; // Select All without a montage: one stack
    const bool collectFixed = fSelectAll;  // fixed-size results of Select All: one stack, montage or not

    auto finish = [&] {
        front->SetAutomaticEraseFlag(erase);
        EndCommand();
    };
    bool first = true;
    for (int r = 0; r < cells.rows; ++r)
        for (int c = 0; c < cells.columns; ++c) {
            const int index = grid ? MontageCellIndex(kind, settings.layout, r, c, F) : fChosenIndex;
            if (montage && !first && erase)
                front->SetAutomaticEraseFlag(false); // only the first cell erases the window
            TArray array(1, 1, TArray::kReal);
            QString error;
            if (!ReadSimulationResult(*sim, kind, index, fTransform == 1, array, error)) {
                ShowAlert(ResultReadFailure(kind, error));
                finish();
                return;
            }
            if (settings.fixedImage && fTransform != 1) {
                // A square of the chosen size and magnification, in a window of its own.
                std::unique_ptr<TImage> fixed = MakeFixedSizeResultImage(*sim, array, settings, error);
                if (!fixed) {
                    if (!error.isEmpty())
                        ShowAlert(error);
                    finish();
                    return;
                }
                fixed->SetName(ResultName(*sim, kind, index));
                fixed->FlipVertical();
                if (collectFixed) {
                    if (!stack) {
                        stack = std::make_unique<TImageStack>();
                        stack->SetName(FixedStackName(*sim, kind));
                    }
                    if (!stack->Add(fixed.get())) {
                        finish();
                        return;
                    }
                    fixed.release();
                } else {
                    fixed.release()->Display();
                }
                first = false;
                continue;
            }
            if (fTransform == 1) {
                // The reflections of the transform, indexed and drawn as spots.
                auto pattern = std::make_unique<TDiffractionPattern>(array, *sim, 1.0f, kind == kResultPotential);
                pattern->SetInfo(PatternRecord(*sim, kind, fChosenIndex));
                if (pattern->options.centerPattern)
                    pattern->SetCenter((client.left() + client.right()) / 2, (client.top() + client.bottom()) / 2);
                else
                    pattern->SetCenter(pattern->options.patternCenterX, pattern->options.patternCenterY);
                TDiffractionPattern* shown = pattern.release();
                ShowInFrontDisplayWindow(shown);
                ListenLikeSimulation(shown, *sim);
                front->QWidget::update();
                first = false;
                continue;
            }
            // Every result shown here is a simulated image with its name record, as those
            // a calculation shows: the live control and the atom overlay act on them.
            std::unique_ptr<TImage> image = NewResultImage(*sim, array, error, true);
            if (!image) {
                ShowAlert(error);
                finish();
                return;
            }
            // A failed repeat says nothing more: TImage::Tile reports a memory shortage itself.
            if (!RepeatResultImage(*image, nx, ny, error)) {
                finish();
                return;
            }
            AttachResultRecord(*image, *sim, kind, index);
            image->SetName(collect && !stack ? StackName(*sim, kind, cells.Count()) : ResultName(*sim, kind, index));
            image->FlipVertical();
            // The image is not handed the simulation's settings record as shared display
            // settings: the window outlives the simulation the user may close, and a
            // borrowed pointer into it would dangle.
            if (collect) {
                if (!stack) {
                    stack = std::make_unique<TImageStack>();
                }
                if (!stack->Add(image.get())) {
                    finish();
                    return;
                }
                image.release();
                continue;
            }
            QRect place;
            if (montage) {
                if (!placer.Place(image->Width(), image->Height(), c, place)) {
                    ShowAlert("Not all images did fit on the page");
                    finish();
                    return;
                }
            } else {
                const QSize size = SingleResultSize(image->Width(), image->Height(), pageW, pageH, true);
                place = QRect(0, 0, size.width(), size.height());
                place.moveCenter(QPoint((client.left() + client.right()) / 2, (client.top() + client.bottom()) / 2));
            }
            image->SetZoom(float(place.height()) / std::max(1, image->Height()));
            image->SetSurveyMode(kEntireImage);
            if (montage)
                place.translate(client.topLeft());
            image->SetRect(place);
            ShowInFrontDisplayWindow(image.release());
            front->QWidget::update();
            first = false;
        }
    if (stack && settings.fixedImage) {
        stack->Display();
        stack.release(); // its window keeps it
    } else if (stack) {
        ShowStackAsVolume(std::move(stack), StackName(*sim, kind, cells.Count()), *sim, kind, client);
        front->QWidget::update();
    }
    finish();
}
