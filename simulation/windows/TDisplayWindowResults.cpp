// Showing the results of a finished calculation in the display window: a
// single result as a simulated image 300 pixels high, centred; a series as
// volumes shown by their section images: potentials one volume over the
// slices, exit waves one over thickness, images and image-plane waves one
// over focus per thickness, the volumes one under the other.
#include "simulation/windows/TDisplayWindow.h"

#include "core/Alerts.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/ImageControlTarget.h"
#include "simulation/dialogs/SimulatedImageSettings.h"
#include "simulation/engine/SimulatedRecords.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/windows/CBEDCommands.h"
#include "simulation/windows/MontageLayout.h"
#include "simulation/windows/SimulationResultImages.h"
#include "simulation/windows/SimulationResults.h"
#include "simulation/windows/STEMCommands.h"
#include "simulation/windows/VariantCommands.h"
#include "stack/TImage3D.h"
#include "stack/TSectionImage.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace TDisplayWindowResultText {

// What the display says about one kind of result.
struct TResultTexts {
    const char* singleFailure; // the one result could not be read
    const char* itemFailure;   // result # n of a series could not be read
    const char* noResult;      // nothing to show
    const char* singleLog;
    const char* stackLog;      // with the count (and the thickness number for images)
};

const TResultTexts& TextsOf(int kind)
{
    static const TResultTexts potential{"Unable to load the Potential for Display", "Unable to load the Potential # %d",
                                        "Error occurred attempting to display the calculated Potentials",
                                        "\nDisplaying 1x1 Unit Cells of Calculated Projected Potential\n",
                                        "\nDisplaying Stack of 1x1 Unit Cells of %d Calculated Projected Potentials\n"};
    static const TResultTexts exitWave{"Unable to load the Exit Wave for Display",
                                       "Unable to load the Wavefunction for thickness # %d",
                                       "Error occurred attempting to display the calculated Exit Waves",
                                       "\nDisplaying 1x1 Unit Cells of the Calculated Exit Wavefunction\n",
                                       "\nDisplaying Stack of 1x1 Unit Cells of %d Calculated Exit Wavefunctions\n"};
    static const TResultTexts image{"Unable to load the Image for Display", "Unable to load the Image # %d",
                                    "Error Displaying Calculated Images",
                                    "\nDisplaying 1x1 Unit Cells of the Calculated Image\n",
                                    "\nDisplaying Stack of 1x1 Unit Cells of %d Calculated Images at Thickness #%d\n"};
    static const TResultTexts imageWave{
        "Unable to load the Image Plane Wavefunctions for Display", "Unable to load the Image Plane Wavefunction # %d",
        "Error Displaying Calculated Image-Plane Waves",
        "\nDisplaying 1x1 Unit Cells of the Calculated Image Plane Wavefunction\n",
        "\nDisplaying Stack of 1x1 Unit Cells of %d Calculated Image Plane Wavefunctions at Thickness #%d"};
    switch (kind) {
    case kResultPotential: return potential;
    case kResultImage: return image;
    case kResultImagePlaneWave: return imageWave;
    default: return exitWave;
    }
}

// Name of the volume of results first .. first + count - 1.
QString StackName(const TSimulation& sim, int kind, int first, int count)
{
    const QByteArray base = sim.mBaseName.toLocal8Bit();
    switch (kind) {
    case kResultPotential: return QString::asprintf("%s Potential 1-%d", base.constData(), count);
    case kResultImage:
        return QString::asprintf("%s Images T%.0fA 1-%d", base.constData(), double(ResultThickness(sim, kind, first)),
                                 count);
    case kResultImagePlaneWave:
        return QString::asprintf("%s ImagePlane Waves T%.0fA 1-%d", base.constData(),
                                 double(ResultThickness(sim, kind, first)), count);
    default: return QString::asprintf("%s ExitWaves 1-%d", base.constData(), count);
    }
}

} // namespace TDisplayWindowResultText

using namespace TDisplayWindowResultText;

namespace TDisplayWindowResultSteps {

// Sized to the target height (no wider than the window less 40), whole
// image in view, centred on `centre`.
void Fit(TImage& image, int target, int windowWidth, QPoint centre)
{
    const QSize size = CalculatedResultSize(image.Width(), image.Height(), target, windowWidth);
    image.SetZoom(float(size.height()) / float(std::max(1, image.Height())));
    image.SetSurveyMode(kEntireImage);
    QRect place(0, 0, std::max(1, size.width()), std::max(1, size.height()));
    place.moveCenter(centre);
    image.SetRect(place);
}

// Results first .. first + count - 1 as one volume (90 degrees between its
// pixel axes, sampled as the first result); null with the alert's text when
// one cannot be read or the volume cannot be held.
std::unique_ptr<TImage3D> ReadResultVolume(TSimulation& sim, int kind, int first, int count, QString& error)
{
    std::unique_ptr<TImage3D> volume;
    for (int z = 0; z < count; ++z) {
        const int index = first + z;
        TArray array(1, 1, TArray::kReal);
        QString why;
        std::unique_ptr<TImage> image;
        if (ReadSimulationResult(sim, kind, index, false, array, why))
            image = MakeResultImage(sim, array, 1, 1, why);
        if (!image) {
            error = QString::asprintf(TextsOf(kind).itemFailure, index + 1) + QStringLiteral("\n") + why;
            return nullptr;
        }
        image->FlipVertical();
        if (!volume) {
            try {
                volume = std::make_unique<TImage3D>(image->Width(), image->Height(), count, image->IsComplex() ? 2 : 0,
                                                    90.0f);
            } catch (const std::bad_alloc&) {
            } catch (const char*) {
            }
            if (!volume) {
                error = QString::fromLatin1(TextsOf(kind).noResult) + QStringLiteral("\nOut of memory");
                return nullptr;
            }
            volume->SetPhysicalSize(image->PhysicalWidth(), image->PhysicalHeight(), volume->PhysicalZ());
            volume->SetUnits(1);
        }
        if (volume->SetImage(image.get(), z) != 0) {
            error = QString::asprintf(TextsOf(kind).itemFailure, index + 1) +
                    QStringLiteral("\nIts size differs from the first result's");
            return nullptr;
        }
    }
    return volume;
}

} // namespace TDisplayWindowResultSteps

using namespace TDisplayWindowResultSteps;

void TDisplayWindow::ShowResultsOf(std::uint32_t code)
{
    switch (code) {
    case 'clpp': ShowPotentials(); break;
    case 'clxw': ShowExitWaves(); break;
    case 'ipwf': ShowImagePlaneWaves(); break;
    case 'phni': case 'ichi': case 'cwpo': case 'indp': case 'tilt': ShowVariantResults(*this, code); break;
    case 'stem': ShowSTEMResults(*this); break;
    case 'cbed': ShowCBEDResults(*this); break;
    default:
        // A new image series: the montage takes every focus value and thickness again.
        if (fSimulation) {
            TSimulatedImageSettings& s = ImageSettingsOf(fSimulation);
            s.focusStart = s.focusIncrement = 1;
            s.focusEnd = std::int16_t(std::min(FocusCount(*fSimulation), 32767));
            s.thicknessStart = s.thicknessIncrement = 1;
            s.thicknessEnd = std::int16_t(std::min(ThicknessCount(*fSimulation), 32767));
        }
        ShowImages();
        break;
    }
}

void TDisplayWindow::ShowPotentials() { ShowImageSeries(kResultPotential); }
void TDisplayWindow::ShowExitWaves() { ShowImageSeries(kResultExitWave); }
void TDisplayWindow::ShowImages() { ShowImageSeries(kResultImage); }
void TDisplayWindow::ShowImagePlaneWaves() { ShowImageSeries(kResultImagePlaneWave); }

void TDisplayWindow::ShowImageSeries(int kind)
{
    if (!fSimulation)
        return;
    TSimulation& sim = *fSimulation;
    if (fAutomaticErase)
        EraseAll();
    const TResultTexts& texts = TextsOf(kind);
    const int total = ResultCount(sim, kind);
    if (total <= 0) {
        ShowAlert(texts.noResult);
        return;
    }
    if (total == 1) {
        ShowSingleResult(kind);
        return;
    }
    const QRect client = ClientRect();
    const int W = client.width(), H = client.height();
    const bool perThickness = kind == kResultImage || kind == kResultImagePlaneWave;
    if (!perThickness) {
        ShowResultStack(kind, 0, total, 300, client.center(), QString::asprintf(texts.stackLog, total));
        QWidget::update();
        return;
    }
    // One volume over focus per thickness, one under the other; erasing
    // stays off until the last is placed, also when a read fails.
    const int N = ThicknessCount(sim), F = FocusCount(sim);
    const bool erase = fAutomaticErase;
    fAutomaticErase = false;
    const int target = std::min(300, int(std::floor(0.8 * H / (N + 1))));
    for (int k = 1; k <= N; ++k) {
        const QPoint centre(client.left() + W / 2, client.top() + int(std::floor(double(k) * H / (N + 1))));
        if (!ShowResultStack(kind, (k - 1) * F, F, target, centre, QString::asprintf(texts.stackLog, F, k)))
            break;
    }
    fAutomaticErase = erase;
    QWidget::update();
}

bool TDisplayWindow::ShowResultStack(int kind, int first, int count, int target, QPoint centre, const QString& log)
{
    QString error;
    std::unique_ptr<TImage3D> volume = ReadResultVolume(*fSimulation, kind, first, count, error);
    if (!volume) {
        ShowAlert(error);
        return false;
    }
    const QString name = StackName(*fSimulation, kind, first, count);
    volume->SetCurrentImage(0);
    volume->SetName(name);
    TSectionImage* section = volume->GetSectionImage();
    section->SetName(name);
    Fit(*section, target, ClientRect().width(), centre);
    volume.release()->SetWindow(this); // the section image owns its volume from here
    ShowObject(section);
    FollowImageInControlWindow(section, true);
    AppendToLog(log);
    return true;
}

void TDisplayWindow::ShowSingleResult(int kind)
{
    TSimulation& sim = *fSimulation;
    const TResultTexts& texts = TextsOf(kind);
    TArray array(1, 1, TArray::kReal);
    QString error;
    std::unique_ptr<TImage> image;
    if (ReadSimulationResult(sim, kind, 0, false, array, error))
        image = MakeResultImage(sim, array, 1, 1, error, true);
    if (!image) {
        ShowAlert(QString::fromLatin1(texts.singleFailure) + QStringLiteral("\n") + error);
        return;
    }
    image->FlipVertical();
    if (kind == kResultPotential) {
        image->SetName(QString::asprintf("%s Potential", sim.mBaseName.toLocal8Bit().constData()));
    } else {
        AttachResultRecord(*image, sim, kind, 0);
        image->SetName(ResultName(sim, kind, 0));
    }
    const QRect client = ClientRect();
    Fit(*image, 300, client.width(), client.center());
    TImage* shown = image.release();
    ShowObject(shown);
    FollowImageInControlWindow(shown, true);
    AppendToLog(QString::fromLatin1(texts.singleLog));
    QWidget::update();
}
