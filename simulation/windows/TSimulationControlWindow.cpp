/*
 * Builds the output palette and turns button presses into a selection that the Display command
 * later reads. A press on a source button flips it, then goes through PressSource and one of four
 * slots into SelectSource, which checks the simulation, releases the previous source and settles
 * result kind, index and transform. The Fourier button only adjusts a selection already made.
 * Cancel and the end of a command clear the selection, but the last index of each series stays, so
 * the next press can propose the following result.
 */
#include "simulation/windows/TSimulationControlWindow.h"

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/NumberDialogs.h"
#include "fileformats/save/SimulationOutput.h"
#include "simulation/dialogs/ComplexOutputDialog.h"
#include "simulation/dialogs/SimulatedImageSettings.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/windows/SimulationResults.h"
#include "simulation/windows/TDisplayWindow.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <algorithm>

namespace TSimulationControlWindowForm {
TSimulationControlWindow* gPalette = nullptr;

constexpr const char* kNoSimulation = "There is no Simulation Object Selected";

} // namespace TSimulationControlWindowForm

using namespace TSimulationControlWindowForm;

TSimulationControlWindow* SimulationControlWindow() { return gPalette; }

bool SimulationControlShowsPotentials() { return gPalette && gPalette->fResultKind == kResultPotential; }

void TSourcePushButton::mousePressEvent(QMouseEvent* event)
{
    // The flip must come before PressSource, because SelectSource reads the new state to tell
    // choosing from deselecting. The base handler is not called, so Qt neither toggles the button
    // a second time on release nor emits clicked.
    setChecked(!isChecked());
    const bool alt = event->modifiers() & Qt::AltModifier;
    if (fPalette)
        fPalette->PressSource(fSource, alt);
    event->accept();
}

TSimulationControlWindow::TSimulationControlWindow(QWidget* parent) : TControlWindow(parent)
{
    setMinimumSize(152, 176);
    setMaximumSize(152, 176);
    QFont small = font();
    small.setPointSize(8);
    fNumY = new QLineEdit(QStringLiteral("1"), this);
    fNumY->setObjectName(QStringLiteral("numY"));
    fNumY->setGeometry(113, 92, 36, 21);
    fNumY->setFont(small);
    fNumX = new QLineEdit(QStringLiteral("1"), this);
    fNumX->setObjectName(QStringLiteral("numX"));
    fNumX->setGeometry(74, 92, 36, 21);
    fNumX->setFont(small);
    auto* label = new QLabel(QStringLiteral("# Unit Cells   "), this);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(4, 94, 69, 16);
    label->setFont(small);
    for (const auto& [name, y, w] : {std::tuple{"line", 52, 147}, std::tuple{"line_2", 108, 148}}) {
        auto* line = new QFrame(this);
        line->setObjectName(QLatin1String(name));
        // The fifth character tells the lines apart: "line" ends there and starts at x = 2, while
        // "line_2" has an underscore there and starts at x = 0.
        line->setGeometry(name[4] ? 0 : 2, y, w, 16);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
    }
    const char* names[4] = {"potential", "exitWave", "diffractionPattern", "image"};
    const char* texts[4] = {"Potential", "Exit Wave", "Diffr. Patt", "Image"};
    const QRect places[4] = {{-3, 4, 85, 29}, {70, 4, 85, 29}, {-3, 33, 85, 29}, {70, 33, 85, 29}};
    // The position in the three arrays is also the source number, which PressSource switches on
    // and fSources is indexed by, so the order must stay the same in all of them.
    for (int i = 0; i < 4; ++i) {
        auto* b = new TSourcePushButton(QLatin1String(texts[i]), this);
        b->setObjectName(QLatin1String(names[i]));
        b->setCheckable(true);
        b->setGeometry(places[i]);
        b->fSource = i;
        b->fPalette = this;
        fSources[size_t(i)] = b;
    }
    auto operand = [this](const char* name, const char* text, QRect g, void (TSimulationControlWindow::*slot)(bool)) {
        auto* b = new TOperandPushButton(QLatin1String(text), this);
        b->setObjectName(QLatin1String(name));
        b->setCheckable(true);
        b->setGeometry(g);
        b->fPalette = this;
        // Qt has already toggled a checkable button when clicked arrives, so a slot that refuses
        // the press has to raise the button itself.
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    fFourier = operand("fourierTransform", "Fourier Transform", {-3, 62, 158, 29},
                       &TSimulationControlWindow::selectFourierTransform);
    fFile = operand("file", "->File", {-3, 147, 85, 29}, &TSimulationControlWindow::selectFile);
    fCancel = operand("cancel", "Cancel", {70, 147, 85, 29}, &TSimulationControlWindow::selectCancel);
    fDisplay = operand("display", "Display", {-3, 118, 158, 29}, &TSimulationControlWindow::selectDisplay);
    setTabOrder(fNumX, fNumY);
    gPalette = this;
}

TSimulationControlWindow::~TSimulationControlWindow()
{
    // Clears the pointer only if it still refers to this palette, so that destroying an older one
    // does not lose a newer one.
    if (gPalette == this)
        gPalette = nullptr;
}

void TSimulationControlWindow::ReadUnitCells(int& x, int& y)
{
    auto read = [](const QLineEdit* edit) {
        bool ok = false;
        const long long v = edit->text().trimmed().toLongLong(&ok, 10);
        // Text that does not parse counts as 0 and is raised to 1: "2.5" gives 1, "-3" gives 1 and
        // "250" gives 100. Clamping before the cast to int keeps large entries from overflowing.
        return int(std::clamp<long long>(ok ? v : 0, 1, 100));
    };
    fUnitCellsX = x = read(fNumX);
    fUnitCellsY = y = read(fNumY);
}

// Does not flip the button: its checked state must already be the new one, since a button that is
// up is taken as a deselection.
void TSimulationControlWindow::PressSource(int source, bool alt)
{
    switch (source) {
    case 0: selectPotential(alt); break;
    case 1: selectExitWave(alt); break;
    case 2: selectDiffractionPattern(alt); break;
    case 3: selectImage(alt); break;
    default: break;
    }
}

bool TSimulationControlWindow::SelectSource(int source, bool alt, int kind, int stateBit, const char* notCalculated,
                                            int counter, int count, const char* prompt, bool withSelectAll,
                                            bool askEvenInMontage)
{
    TSimulation* sim = CurrentSimulation();
    if (!sim) {
        ShowAlert(kNoSimulation);
        return false;
    }
    fAlt = alt;
    // With Alt held, the selection goes on even when the state bit for this result is not set.
    if (!alt && !(PresentResults(*sim) & stateBit)) {
        ShowAlert(notCalculated);
        return false;
    }
    TSourcePushButton* button = fSources[size_t(source)];
    // The press raised the button, so the user is dropping this source; no result number is asked
    // for.
    if (!button->isChecked()) {
        fResultKind = 0;
        button->setChecked(false);
        fCheckedSource = -1;
        return false;
    }
    // The source buttons exclude each other by hand here, as each one is toggled independently.
    if (fResultKind != 0 && fCheckedSource >= 0 && fCheckedSource != source)
        fSources[size_t(fCheckedSource)]->setChecked(false);
    fCheckedSource = source;
    button->setChecked(true);
    fResultKind = kind;
    // Has to follow the assignment of fResultKind, which an Alt press replaces with the kind
    // picked in the dialog.
    if (source == 1)
        ChooseComplexPart(alt);
    fSelectAll = false;
    const int n = std::max(1, count);
    const bool montage = ImageSettingsOf(sim).automaticMontage;
    // A montage shows the whole series, so no number is needed. Diffraction patterns still ask,
    // because Display draws a transform for the single chosen index even when the montage is on.
    if (n < 2 || (montage && !askEvenInMontage)) {
        fChosenIndex = 0;
    } else {
        // Proposes the result after the last one and stops at the end of the series. With n = 5, a
        // last index of 2 proposes index 3, shown as 4; a last index of 4 stays at 4, shown as 5.
        // The initial -1 proposes the first result.
        int proposal = fLastIndex[size_t(counter)] + 1;
        if (proposal >= n)
            proposal = n - 1;
        proposal = std::max(0, proposal);
        const QByteArray text = QString::asprintf(prompt, n).toLocal8Bit();
        int answer = proposal + 1;
        if (withSelectAll) {
            bool all = false;
            int value = proposal + 1;
            // If this returns false, the proposed number stands and Select All stays off; the
            // selection is still completed.
            if (EditIntegerOrAll(" Check 'Select All' to display as 3D Image Volume", text.constData(), &value, &all,
                                 this)) {
                answer = value;
                fSelectAll = all;
            }
        } else {
            answer = AskIntegerValue(text.constData(), proposal + 1, this);
        }
        // Numbers count from 1: an entry of 0 or below means the first result.
        fChosenIndex = std::clamp(answer - 1, 0, n - 1);
    }
    // Exit waves and diffraction patterns share counter 1, so stepping through one also moves the
    // proposal of the other.
    fLastIndex[size_t(counter)] = fChosenIndex;
    fTransform = source == 2 ? 1 : 0;
    fAlt = false;
    return true;
}

void TSimulationControlWindow::ChooseComplexPart(bool alt)
{
    if (!alt) {
        fComplexPart = 3;
    } else {
        // The dialog starts from the previous choice; Cancel hands it back unchanged.
        TSimulation* sim = CurrentSimulation();
        const float gMax = sim && sim->mSpecimen ? sim->mSpecimen->gMax : 0.0f;
        TComplexOutputDialog dialog(std::int16_t(fComplexChoice), gMax, this);
        dialog.setWindowTitle(QStringLiteral("Complex Exit-Wave Output Options"));
        dialog.adjustPosition(this);
        dialog.move(dialog.pos() + QPoint(200, 0));
        RunModalDialog(&dialog);
        // The clamp keeps the code a valid index into the two four-element arrays below.
        fComplexChoice = std::clamp<int>(dialog.Code(), 0, 3);
        static constexpr int kKinds[4] = {kResultExitWave, kResultExitWaveIntensity, kResultExitWaveAmplitude,
                                          kResultExitWavePhase};
        // Runs parallel to kKinds: choice 1 gives the intensity kind with part 1, choice 2 the
        // amplitude kind with part 0. Reordering one array requires the same change in the other.
        static constexpr int kParts[4] = {3, 1, 0, 2};
        fResultKind = kKinds[fComplexChoice];
        fComplexPart = kParts[fComplexChoice];
    }
    // Runs for plain presses too, which puts the process-wide mode back to 3 after an earlier Alt
    // choice.
    SetComplexOutputMode(fComplexPart);
}

void TSimulationControlWindow::selectPotential(bool alt)
{
    TSimulation* sim = CurrentSimulation();
    // A missing simulation gives a count of 0 here and is reported by SelectSource.
    const int n = sim ? ResultCount(*sim, kResultPotential) : 0;
    SelectSource(0, alt, kResultPotential, kStatePotentials, "The Potential needs to be Calculated", 0, n,
                 "Display which potential (total of %d) ", true, false);
}

void TSimulationControlWindow::selectExitWave(bool alt)
{
    TSimulation* sim = CurrentSimulation();
    const int n = sim ? ThicknessCount(*sim) : 0;
    SelectSource(1, alt, kResultExitWave, kStateExitWaves, "The Exit Wave needs to be Calculated", 1, n,
                 "Display which exit wavefunction (total of %d) ", true, false);
}

void TSimulationControlWindow::selectDiffractionPattern(bool alt)
{
    TSimulation* sim = CurrentSimulation();
    const int n = sim ? ThicknessCount(*sim) : 0;
    // A diffraction pattern is no result of its own: it is the exit wave with fTransform set to 1,
    // hence the exit-wave kind and state bit.
    SelectSource(2, alt, kResultExitWave, kStateExitWaves, "The Exit Wave needs to be Calculated", 1, n,
                 "Display which diffraction pattern (total of %d) ", false, true);
}

void TSimulationControlWindow::selectImage(bool alt)
{
    TSimulation* sim = CurrentSimulation();
    // One image per thickness and focus: 3 thicknesses and 4 focus values give 12 numbers to
    // choose from.
    const int n = sim ? ThicknessCount(*sim) * FocusCount(*sim) : 0;
    SelectSource(3, alt, alt ? kResultImagePlaneWave : kResultImage, kStateImages, "The Image needs to be Calculated",
                 2, n, "Display which image (total of %d) ", true, false);
}

void TSimulationControlWindow::selectFourierTransform(bool)
{
    if (fCheckedSource < 0) {
        fFourier->setChecked(false);
        return;
    }
    if (!CurrentSimulation()) {
        ShowAlert(kNoSimulation);
        return;
    }
    // Display shows a transform for one index only, so a pending Select All is dropped.
    fSelectAll = false;
    // For the complex exit wave this switches both ways between the wave and its diffraction
    // pattern.
    if (fResultKind == kResultExitWave)
        fTransform = fTransform ? 0 : 1;
    else if (fResultKind != 0)
        fTransform = 1;
}

void TSimulationControlWindow::ClearSelection()
{
    // setChecked() does not emit clicked, so raising the buttons runs none of the slots.
    for (auto* b : fSources)
        b->setChecked(false);
    // With -1 here, Display and Fourier Transform only raise their own button until a source is
    // chosen again.
    fCheckedSource = -1;
    fResultKind = 0;
    for (auto* b : {fFourier, fDisplay, fFile, fCancel})
        b->setChecked(false);
}

void TSimulationControlWindow::selectCancel(bool) { ClearSelection(); }

// Display ends here after showing its results and also after a failed read, so the next output
// needs a new source choice.
void TSimulationControlWindow::EndCommand() { ClearSelection(); }
