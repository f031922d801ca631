/*
 * Measures the aberrations of a complex exit wave from the surroundings of its peaks and takes
 * them out. Peaks enter through TakePeaks; the distance matrix, the shape functions and the
 * symmetrized motif follow in that order, and the motif is the reference the fit compares the
 * region with. The fitted table then feeds the correction, the new windows and the focus check.
 * Buttons are switched on and off to keep this order. The steps share the wave, the region cut
 * from it at fRect, the peaks in wave and in region pixels, and the tables. The image views borrow
 * the wave, region and reference, so a view must let go before its image is replaced.
 */
#include "reconstruction/ui/aberration/TAnalyzeAberrationWindow.h"

#include "app/floating/ToolWindow.h"
#include "core/Alerts.h"
#include "core/RectConversions.h"
#include "core/TDisplayObjectList.h"
#include "core/TMessage.h"
#include "core/ui/ProgressDialogs.h"
#include "fileformats/open/TIERecord.h"
#include "image/CalibrationUnit.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/TImageWidget.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/selections/TSelection.h"
#include "peaks/PeakSearch.h"
#include "peaks/TPeakList.h"
#include "core/Rounding.h"
#include "plots/TGraphWidget.h"
#include "plots/TGraphWindow.h"
#include "reconstruction/aberration/AberrationAnalysis.h"
#include "reconstruction/aberration/AberrationAnnealing.h"
#include "reconstruction/aberration/AberrationCorrection.h"
#include "reconstruction/aberration/AtomicShapeModel.h"
#include "reconstruction/focalseries/ReconstructionSink.h"
#include "reconstruction/focalseries/SeriesPreparation.h"
#include "reconstruction/ui/aberration/FocusScanPlot.h"
#include "reconstruction/ui/aberration/TPeakHistogramDisplay.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QIcon>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace analyzeaberrationwindow {

constexpr TCommandCode kPeaksEdited = TPeakList::kPeaksEditedCode;

// The time bars of the shape solve and the fit are not advanced.
const QString kNoTimeEstimate = QStringLiteral("No Time estimate available. Be patient or Cancel");

// Gives null when the form has no such child or it has another type. The callers mostly use the
// result at once, so a name here and in the form must change together.
template <class T> T* Find(QWidget* window, const char* name) { return window->findChild<T*>(QLatin1String(name)); }

// The microscope's magnitude and angle of each fittable aberration, in the
// fit's order.
std::array<std::pair<float*, float*>, kFittableAberrationCount> FittedFields(TMicroscope& m)
{
    // The position in this list is the link to kFittableAberrations: StoreFittedAberrations uses
    // one index for both, so an entry out of place would put one aberration's result into
    // another's fields. The pointers lead into the microscope passed in and last no longer than it
    // does.
    return {{{&m.astigmatism2FoldMagnitude, &m.astigmatism2FoldAngle},
             {&m.astigmatism3FoldMagnitude, &m.astigmatism3FoldAngle},
             {&m.comaMagnitude, &m.comaAngle},
             {&m.astigmatism4FoldMagnitude, &m.astigmatism4FoldAngle},
             {&m.star3Magnitude, &m.star3Angle},
             {&m.astigmatism5FoldMagnitude, &m.astigmatism5FoldAngle},
             {&m.threeLobeMagnitude, &m.threeLobeAngle},
             {&m.coma4Magnitude, &m.coma4Angle},
             {&m.astigmatism6FoldMagnitude, &m.astigmatism6FoldAngle},
             {&m.star5Magnitude, &m.star5Angle}}};
}

// The microscope's fields the fit fills, back to no aberration.
void ZeroFittedAberrations(TMicroscope& microscope)
{
    for (const auto& [magnitude, angle] : FittedFields(microscope))
        *magnitude = *angle = 0;
    ZeroAberrationValues(microscope.aberrationTable);
}

// The fitted aberrations, from the table as the window's lists report it,
// become the microscope's values.
void StoreFittedAberrations(TMicroscope& microscope, const TAberrationTable& table,
                            const std::array<bool, kFittableAberrationCount>& fitted, double lambda)
{
    const auto fields = FittedFields(microscope);
    for (int i = 0; i < kFittableAberrationCount; ++i) {
        // An aberration that was not ticked for the fit keeps the value it had. With the first two
        // ticked, just the two-fold and three-fold astigmatism are written.
        if (!fitted[std::size_t(i)])
            continue;
        const TFittableAberration& a = kFittableAberrations[i];
        const TAberrationValue v = AberrationMagnitudeAngle(table[std::size_t(a.n)][std::size_t(a.m)], a.m, a.factor,
                                                            lambda);
        *fields[std::size_t(i)].first = float(v.magnitude);
        *fields[std::size_t(i)].second = float(v.angle);
    }
}

// The view's peak list replaced by the peaks (none: removed).
void ShowPeakList(TImageWidget* view, const std::vector<TPeak>* peaks)
{
    // Index 0 is asked for again after each removal, since the next list moves up to that place;
    // the loop ends when no peak list is left.
    if (const TDisplayObjectList* objects = view->DisplayObjects())
        while (TObject* old = objects->FindOfType(TPeakList::kPeakListKind, 0))
            view->RemoveDisplayObject(old);
    if (peaks && !peaks->empty()) {
        // Peaks are added first to last and the list keeps its newest in front, which is why the
        // code that reads a list back walks it from the end to recover this order.
        auto* list = new TPeakList;
        for (const TPeak& p : *peaks)
            list->AddPeak(&p);
        view->AddDisplayObject(list);
    }
    view->update();
}

// Both limits belong to a group, and where groups overlap the earlier one wins: with groups 1 to 2
// and 2 to 3, a value of 2 goes to the first. Null means that the value lies in no group.
const TPeakGroup* GroupOf(float value, const std::vector<TPeakGroup>& groups)
{
    for (const TPeakGroup& g : groups)
        if (g.lower <= value && value <= g.upper)
            return &g;
    return nullptr;
}

QString RangeText(float lower, float upper) { return QString::asprintf("%.2f - %.2f", double(lower), double(upper)); }

} // namespace analyzeaberrationwindow

using namespace analyzeaberrationwindow;

// Works on its own copy of the wave, so corrections made here leave the caller's image as it was.
// The order matters: calibration before the copies and cuts, widgets before the connections, the
// given peaks before the search range.
TAnalyzeAberrationWindow::TAnalyzeAberrationWindow(const TImage& wave, const TIntRect* region, float kilovolts,
                                                   const TPeakList* peaks)
    : fWave(std::make_unique<TImage>(wave)), fRecord(ApplicationIERecord())
{
    fForm.setupUi(this);
    ZeroFittedAberrations(fRecord.microscope);
    // A voltage that is zero, negative, NaN or infinite is replaced by 300 kV, so the wavelength
    // is computed from a usable number.
    fKilovolts = kilovolts > 0 && std::isfinite(kilovolts) ? kilovolts : 300.0f;
    fWavelength = ReconstructionWavelength(fKilovolts);
    // Lengths are kept in ångström from here on: a scale of 0.02 in nanometres becomes 0.2. Other
    // units are taken over unconverted, and a scale that is not a positive finite number becomes
    // 0.2.
    fSampling = wave.GetCalibrationUnit() == kUnitNanometre ? 10.0f * wave.XScale() : wave.XScale();
    if (!(fSampling > 0) || !std::isfinite(fSampling))
        fSampling = 0.2f;
    fWave->SetScale(fSampling, fSampling);
    fWave->SetCalibrationUnit(kUnitAngstrom);
    fWave->UpdateUnitStrings();
    fWave->SetSurveyMode(kEntireImage);
    // Copied after the calibration, so that doResetAnalysis returns to a wave already scaled in
    // ångström but without any correction.
    fInitialWave = std::make_unique<TImage>(*fWave);
    const int W = wave.Width(), H = wave.Height();
    fRect = DefaultAnalysisRegion(W, H);
    if (region) {
        // The selection is clipped to the wave. On a wave 512 wide, a selection from -10 to 100
        // becomes 0 to 100; one from 600 to 700 becomes 600 to 512, which is empty, and the
        // default region stays.
        const TIntRect r{std::max(0, region->left), std::max(0, region->top), std::min(W, region->right),
                         std::min(H, region->bottom)};
        // Used as given; an empty one (or one outside the wave) has no pixels to cut.
        if (r.right > r.left && r.bottom > r.top)
            fRect = r;
    }
    const QRect cut = AberrationRegionRect(fRect);
    fRegion = std::make_unique<TImage>(*fWave, &cut);
    // Counted from the region's own corner, not the wave's. It is the part of the region that the
    // next shape model covers, at first the whole of it.
    fRegionSize = {0, 0, fRect.right - fRect.left, fRect.bottom - fRect.top};

    fWaveView = Find<TImageWidget>(this, "exitWave");
    fRegionView = Find<TImageWidget>(this, "WaveFunction");
    fReferenceView = Find<TImageWidget>(this, "SymmetrizedWaveFunction");
    fShapeView = Find<TImageWidget>(this, "atomicShapeWidget");
    fRealPart = Find<TGraphWidget>(this, "RealPartS");
    fImagPart = Find<TGraphWidget>(this, "ImagPartS");
    fHistogram = Find<TPeakHistogramDisplay>(this, "peakHistogram");
    fMinPeak = Find<QLineEdit>(this, "minPeakValue");
    fMaxPeak = Find<QLineEdit>(this, "maxPeakValue");
    fMinDistance = Find<QLineEdit>(this, "minPeakDistance");
    fMaxRadius = Find<QLineEdit>(this, "maxR");
    fMinFocus = Find<QLineEdit>(this, "minFocus");
    fMaxFocus = Find<QLineEdit>(this, "maxFocus");
    fFocusValue = Find<QLineEdit>(this, "dFocus");
    fSingleType = Find<QCheckBox>(this, "useSinglePeakType");
    fFindMinima = Find<QCheckBox>(this, "findMinima");
    fSearchMode = Find<QComboBox>(this, "searchMode");
    fPeakTypes = Find<QListWidget>(this, "peakTypes");
    fShapeNumber = Find<QSpinBox>(this, "spinBox");
    fRangeTool = Find<QToolButton>(this, "selectPeakRange");
    fCheckFocus = Find<QPushButton>(this, "checkFocus");
    fFitted = Find<QListWidget>(this, "aberrations");
    fAccumulated = Find<QListWidget>(this, "aberrations2");
    for (int i = 0; i < kFittableAberrationCount; ++i) {
        fFit[std::size_t(i)] = Find<QCheckBox>(this, kFittableAberrations[i].checkBox);
        // The two-fold and three-fold astigmatism, the first two in the fit's order, start ticked.
        fFit[std::size_t(i)]->setChecked(i < 2);
    }
    // The histogram's counts need no labels; the profiles neither.
    fHistogram->Options().yTickLabels = false;
    fHistogram->SetMouseToolsEnabled(true);
    for (TGraphWidget* g : {fRealPart, fImagPart}) {
        g->Options().xTickLabels = false;
        g->Options().yTickLabels = false;
        g->Options().viewport = {0.05f, 0.1f, 0.95f, 0.9f};
    }
    QIcon rangeIcon;
    rangeIcon.addFile(QStringLiteral(":/Images/rangeSelect.png"), QSize(32, 32), QIcon::Normal, QIcon::Off);
    rangeIcon.addFile(QStringLiteral(":/Images/rangeSelect2.png"), QSize(32, 32), QIcon::Normal, QIcon::On);
    fRangeTool->setIcon(rangeIcon);
    fRangeTool->setToolTip(QStringLiteral("Select a range of peak values in the histogram"));
    Find<QPushButton>(this, "updatePeaks")->hide();
    fShapeNumber->setRange(1, 1);
    fShapeNumber->setEnabled(false);
    fSingleType->setChecked(true);
    fMinDistance->setText(QStringLiteral("0"));
    // The radius field counts pixels, so 3 Å is divided by the sampling: at 0.2 Å per pixel it
    // starts at 15.
    fMaxRadius->setText(QString::number(RoundToInt(3.0f / fSampling)));
    // Wide enough for six digits.
    Find<QLineEdit>(this, "calibration")->setMaximumWidth(64);
    Find<QLineEdit>(this, "calibration")->setText(QString::number(double(fSampling), 'g', 6));
    Find<QLineEdit>(this, "voltage")->setText(QString::number(double(fKilovolts), 'g', 6));
    Find<QGroupBox>(this, "mask")->setChecked(true);
    Find<QRadioButton>(this, "cosine")->setChecked(true);
    Find<QCheckBox>(this, "butterWorth")->setChecked(true);

    const std::pair<const char*, void (TAnalyzeAberrationWindow::*)()> buttons[] = {
        {"findPeaks", &TAnalyzeAberrationWindow::doFindPeaks},
        {"updatePeaks", &TAnalyzeAberrationWindow::doUpdatePeaks},
        {"createSymmetrizedWave", &TAnalyzeAberrationWindow::createSymmetrizedWave},
        {"fitAberrations", &TAnalyzeAberrationWindow::doFitAberrations},
        {"fitAberrations2", &TAnalyzeAberrationWindow::doFitAberrations},
        {"applyAberrations", &TAnalyzeAberrationWindow::applyAberrationsToWave},
        {"correctAberrations", &TAnalyzeAberrationWindow::applyAberrationsToWave},
        {"printAberrations", &TAnalyzeAberrationWindow::printAberrations},
        {"createAberratedWave", &TAnalyzeAberrationWindow::correctAberratedWaveFunction},
        {"resetAnalysis", &TAnalyzeAberrationWindow::doResetAnalysis},
        {"addPeakGroup", &TAnalyzeAberrationWindow::createPeakGroup},
        {"clear", &TAnalyzeAberrationWindow::clearPeakGroups},
        {"apply", &TAnalyzeAberrationWindow::applyPeakGroups},
    };
    // clicked also carries a checked flag; these slots take no argument, so it is dropped.
    for (const auto& b : buttons) {
        auto* button = Find<QPushButton>(this, b.first);
        // The step buttons start a step; they do not stay pressed.
        button->setCheckable(false);
        connect(button, &QPushButton::clicked, this, b.second);
    }
    // These three steps return bool so that createSymmetrizedWave can chain them. That keeps them
    // out of the table above, whose slots return nothing.
    connect(Find<QPushButton>(this, "distanceMatrix"), &QPushButton::clicked, this,
            &TAnalyzeAberrationWindow::generateDistanceMatrix);
    connect(Find<QPushButton>(this, "shapeFunction"), &QPushButton::clicked, this,
            &TAnalyzeAberrationWindow::generateShapeFunctions);
    connect(Find<QPushButton>(this, "symmetrize"), &QPushButton::clicked, this,
            &TAnalyzeAberrationWindow::generateSymmetrizedMotif);
    for (const char* name : {"distanceMatrix", "shapeFunction", "symmetrize"})
        Find<QPushButton>(this, name)->setCheckable(false);
    fCheckFocus->setCheckable(false);
    connect(fSingleType, &QCheckBox::clicked, this, &TAnalyzeAberrationWindow::useSingleAtomPeak);
    connect(fRangeTool, &QToolButton::clicked, this, &TAnalyzeAberrationWindow::selectRulerTool);
    connect(fShapeNumber, &QSpinBox::valueChanged, this, &TAnalyzeAberrationWindow::showAtomicShape);
    connect(fMinFocus, &QLineEdit::textEdited, this, &TAnalyzeAberrationWindow::activateCheckFocus);
    connect(fMaxFocus, &QLineEdit::textEdited, this, &TAnalyzeAberrationWindow::activateCheckFocus);
    // The tick state arrives as the slot's argument and chooses between a range at the low end of
    // the values and one at the high end.
    connect(fFindMinima, &QCheckBox::clicked, this, &TAnalyzeAberrationWindow::setPeakSearchCriteria);
    connect(fHistogram, &TPeakHistogramDisplay::peakTypeAdded, this, &TAnalyzeAberrationWindow::activateAddPeakType);
    connect(fHistogram, &TPeakHistogramDisplay::peakTypeModified, this, &TAnalyzeAberrationWindow::updatePeakGroup);
    SetFocusButton(true);
    // The later steps start switched off. TakePeaks opens the first of them, and each step that
    // succeeds opens what can follow it.
    for (const char* name : {"distanceMatrix", "createSymmetrizedWave", "shapeFunction", "symmetrize", "fitAberrations",
                             "fitAberrations2", "applyAberrations", "correctAberrations", "createAberratedWave",
                             "printAberrations", "resetAnalysis", "checkFocus", "addPeakGroup", "apply",
                             "loadAberrations", "saveAberrations", "updatePeaks", "dFocus", "dFocusText"})
        SetEnabled(name, false);

    fWaveView->SetImage(fWave.get(), false);
    fWaveView->ImageChanged(1);
    // The first selection is set before the window starts to listen, so it does not come back
    // through updateSelectionRect.
    TIntRect selection = fRect;
    fWaveView->SetSelectionRect(selection);
    fWaveView->ZoomToSelection();
    // The region follows the selection of the whole wave's view; the views
    // share one display mode.
    for (TImageWidget* view : {fWaveView, fRegionView, fReferenceView})
        view->AddListener(this);
    // The search values follow the wave's display mode.
    fSearchMode->setCurrentIndex(std::clamp(fWave->GetComplexDisplayMode(), 1, 5) - 1);
    // activated reports just the user's own choice, so the setCurrentIndex calls in this file do
    // not come back here. Display modes count from 1 and the list from 0: the third entry, index
    // 2, sets mode 3.
    connect(fSearchMode, &QComboBox::activated, this, [this](int index) {
        fWave->SetComplexDisplayMode(index + 1);
        fWave->RebuildDisplay(true);
        fWaveView->ImageChanged(1);
        DisplayModeChanged(fWave.get());
    });
    fRegion->SetComplexDisplayMode(fWave->GetComplexDisplayMode());
    // A placeholder line; TakePeaks replaces it with the real range when the histogram receives
    // its first values.
    fPeakTypes->addItem(RangeText(0, 0));
    move(180, 160);
    ShowRegion();
    if (peaks && peaks->GetCount() > 0) {
        std::vector<TPeak> given;
        // The list keeps its newest peak first.
        for (int i = peaks->GetCount() - 1; i >= 0; --i)
            if (const TPeak* p = peaks->GetPeak(i))
                given.push_back(*p);
        // False keeps the values and types these peaks came with; peaks found by the search are
        // valued and typed anew.
        TakePeaks(std::move(given), false);
    }
    // After the peaks: the range starts just below the lowest of them.
    setPeakSearchCriteria(false);
    SetupMenuCallBacks();
}

TAnalyzeAberrationWindow::~TAnalyzeAberrationWindow()
{
    // The members are destroyed before the base class deletes the child widgets. Without this the
    // views would outlive the images they borrow, and messages could reach a window half taken
    // down.
    StopListening();
    for (TImageWidget* v : {fWaveView, fRegionView, fReferenceView})
        v->SetImage(nullptr, false);
}

void TAnalyzeAberrationWindow::SetEnabled(const char* name, bool on)
{
    if (auto* w = findChild<QWidget*>(QLatin1String(name)))
        w->setEnabled(on);
}

// Hands the current region and reference to their views again and redraws the peaks. Call it after
// either image has been replaced; without a reference its view is emptied.
void TAnalyzeAberrationWindow::ShowRegion()
{
    fRegionView->SetImage(fRegion.get(), false);
    fRegionView->ImageChanged(1);
    fReferenceView->SetImage(fReference.get(), false);
    if (fReference)
        fReferenceView->ImageChanged(1);
    ShowPeaks();
}

// The three views count pixels from different corners. With the region at (100, 50) in the wave
// and the model's part at (10, 10) in the region, a peak at (130, 90) in the wave is drawn at (30,
// 40) in the region and at (20, 30) in the reference.
void TAnalyzeAberrationWindow::ShowPeaks()
{
    ShowPeakList(fWaveView, &fWavePeaks);
    ShowPeakList(fRegionView, &fPeaks);
    const std::vector<TPeak> modelPeaks = ModelPeaks();
    ShowPeakList(fReferenceView, fReference ? &modelPeaks : nullptr);
    // ShowPeakList has just built a new list object, so listening to the former one no longer
    // helps.
    ListenToPeaks();
}

void TAnalyzeAberrationWindow::ListenToPeaks()
{
    // Peaks edited in the wave's view (moved, added, deleted) say so by 'EPks'.
    if (const TDisplayObjectList* objects = fWaveView->DisplayObjects())
        if (auto* list = dynamic_cast<TPeakList*>(objects->FindOfType(TPeakList::kPeakListKind, 0)))
            ListenForCode(list, kPeaksEdited);
}

// fMessage holds the latest failure alone. Where two are reported in a row, as in
// generateDistanceMatrix, the second text is the one that remains.
void TAnalyzeAberrationWindow::Fail(const QString& message)
{
    fMessage = message;
    ShowAlert(message);
}

QString TAnalyzeAberrationWindow::ResultText() const
{
    QStringList lines;
    for (const QListWidget* list : {fFitted, fAccumulated})
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text();
    return lines.join(QLatin1Char('\n'));
}

// Both texts are checked before anything is stored, so a refused entry leaves the former sampling,
// voltage and wavelength in force. The steps that call it stop when it returns false.
bool TAnalyzeAberrationWindow::Calibrate()
{
    // Each step works with the calibration and the voltage as the fields
    // show them: a user may correct either before the step.
    bool samplingOk = false, voltageOk = false;
    const float sampling = Find<QLineEdit>(this, "calibration")->text().trimmed().toFloat(&samplingOk);
    const float kilovolts = Find<QLineEdit>(this, "voltage")->text().trimmed().toFloat(&voltageOk);
    if (!samplingOk || !voltageOk || !(sampling > 0) || !(kilovolts > 0) || !std::isfinite(sampling) ||
        !std::isfinite(kilovolts)) {
        Fail(QStringLiteral("The calibration and the voltage must be positive numbers"));
        return false;
    }
    fSampling = sampling;
    fKilovolts = kilovolts;
    fWavelength = ReconstructionWavelength(fKilovolts);
    // The region and the reference are separate images and do not follow the wave's scale by
    // themselves. The scale is set, not multiplied, so calling this before each step changes
    // nothing further.
    for (TImage* image : {fWave.get(), fRegion.get(), fReference.get()}) {
        if (!image)
            continue;
        image->SetScale(fSampling, fSampling);
        image->SetCalibrationUnit(kUnitAngstrom);
        image->UpdateUnitStrings();
    }
    return true;
}

// Called when the peaks or the wave no longer match the model. It also ends the steps that were
// built on the model.
void TAnalyzeAberrationWindow::DropModel()
{
    fShapeModel.reset();
    fShapeView->SetImage(nullptr, false);
    // Narrowing the range can change the number and would call showAtomicShape; the signals are
    // held back because there is no shape left to show.
    fShapeNumber->blockSignals(true);
    fShapeNumber->setRange(1, 1);
    fShapeNumber->blockSignals(false);
    fShapeNumber->setEnabled(false);
    DropStepsAfterModel();
}

// Takes back what was derived from the model but leaves the model itself, since SetRegion keeps
// it. The button for the shape functions goes off as well, so the way on leads through a new
// distance matrix. Printing and the corrected wave's new window stay as they are, because they use
// the tables and need no reference.
void TAnalyzeAberrationWindow::DropStepsAfterModel()
{
    // The view lets go first; reset would otherwise leave it with a pointer to a deleted image.
    fReferenceView->SetImage(nullptr, false);
    fReference.reset();
    fRealPart->SetImage(nullptr);
    fImagPart->SetImage(nullptr);
    fRealPart->update();
    fImagPart->update();
    for (const char* name :
         {"shapeFunction", "symmetrize", "fitAberrations", "fitAberrations2", "applyAberrations", "correctAberrations"})
        SetEnabled(name, false);
}

void TAnalyzeAberrationWindow::doFindPeaks()
{
    ShowPeakList(fWaveView, nullptr);
    bool ok1 = false, ok2 = false, ok3 = false;
    const float lower = fMinPeak->text().toFloat(&ok1), upper = fMaxPeak->text().toFloat(&ok2);
    const float separation = fMinDistance->text().toFloat(&ok3);
    if (!ok1 || !ok2 || !ok3 || !std::isfinite(lower) || !std::isfinite(upper) || !(separation >= 0) ||
        separation > 1000) {
        Fail(QStringLiteral("The peak values and the separation must be numbers (separation 0 to 1000 pixels)"));
        return;
    }
    // The whole wave, valued as its display mode shows it.
    const TArray values = RealValuesForSearch(*fWave);
    TPeakFindParameters p;
    p.lowerThreshold = lower;
    p.upperThreshold = upper;
    // The limit of 1000 checked above keeps this conversion within 16 bits. The fraction is cut
    // off: 2.7 pixels become 2.
    p.minDistance = std::int16_t(separation);
    p.edgeDistance = 0;
    p.cmRadius = 0;
    p.findMaxima = fFindMinima->isChecked() ? 0 : 1;
    QString message;
    std::vector<TPeak> found;
    if (!FindPeaksInArray(values, p, nullptr, found, &message)) {
        Fail(message);
        return;
    }
    if (found.empty()) {
        Fail(QStringLiteral("Failed to find any peaks for the specified parameters"));
        return;
    }
    TakePeaks(std::move(found), true);
}

// Entry point for a new set of peaks, found by the search or handed over by another window. The
// peaks arrive in wave pixels; whatever was computed from the former set is dropped.
void TAnalyzeAberrationWindow::TakePeaks(std::vector<TPeak> wavePeaks, bool found)
{
    fWavePeaks = std::move(wavePeaks);
    fPeaks = fWavePeaks;
    // The peaks are shifted, not filtered: with the region starting at x = 100, a peak at 90 stays
    // in the list at -10. Both lists therefore have the same length and order.
    for (TPeak& peak : fPeaks) {
        peak.x -= fRect.left;
        peak.y -= fRect.top;
    }
    // Asked before the histogram is rebuilt, because afterwards it has values. Just the first set
    // of peaks replaces the list of ranges, so groups defined by the user survive a second search.
    const bool hadValues = fHistogram->HasValues();
    RebuildHistogram();
    if (!hadValues) {
        fPeakTypes->clear();
        fPeakTypes->addItem(RangeText(fHistogram->MinValue(), fHistogram->MaxValue()));
    }
    // A model of the former peaks would solve shapes of peaks no longer shown.
    DropModel();
    ShowPeaks();
    SetEnabled("distanceMatrix", true);
    SetEnabled("createSymmetrizedWave", true);
    // The search's peaks get the value of their nearest pixel in the current display mode, then
    // their type from the groups.
    if (found) {
        RefreshPeakValues();
        AssignPeakTypes();
    }
}

void TAnalyzeAberrationWindow::RebuildHistogram()
{
    std::vector<float> values;
    values.reserve(fWavePeaks.size());
    for (const TPeak& p : fWavePeaks)
        values.push_back(p.value);
    fHistogram->SetPeakValues(values);
}

// Answers an edit in the wave's view. A model that exists is kept and given the edited peaks, so
// the shapes can be solved again without starting over.
void TAnalyzeAberrationWindow::doUpdatePeaks()
{
    // The wave view's list as the user left it, added and deleted peaks
    // included, replaces the wave's peaks; the region's peaks follow it.
    const TPeakList* shown = nullptr;
    if (const TDisplayObjectList* objects = fWaveView->DisplayObjects())
        shown = dynamic_cast<const TPeakList*>(objects->FindOfType(TPeakList::kPeakListKind, 0));
    // When the view holds no list, the wave's peaks stay as they are and the region's are derived
    // from them again.
    if (shown) {
        std::vector<TPeak> edited;
        // The list keeps its newest peak first.
        for (int i = shown->GetCount() - 1; i >= 0; --i)
            if (const TPeak* p = shown->GetPeak(i))
                edited.push_back(*p);
        fWavePeaks = std::move(edited);
    }
    fPeaks = fWavePeaks;
    // The start values lie far outside the expected range so that the first peak replaces both.
    // With no peaks they stay, and the test below keeps them out of the label.
    float smallest = 1e10f, largest = -1e10f;
    for (TPeak& p : fPeaks) {
        p.x -= fRect.left;
        p.y -= fRect.top;
        smallest = std::min(smallest, p.value);
        largest = std::max(largest, p.value);
    }
    if (fShapeModel)
        GiveModelPeaks();
    RebuildHistogram();
    if (fSingleType->isChecked() && !fPeaks.empty()) {
        fPeakTypes->clear();
        fPeakTypes->addItem(RangeText(smallest, largest));
    }
    // The wave view's own list is left in place: it is the one just edited and the one being
    // listened to.
    ShowPeakList(fRegionView, &fPeaks);
    if (fReference) {
        const std::vector<TPeak> modelPeaks = ModelPeaks();
        ShowPeakList(fReferenceView, &modelPeaks);
    }
}

// Proposes the value range for the next search. Suppose the wave runs from 0 to 10 and its lowest
// peak has 6: the margin is 0.1, and a search for maxima gets 5.9 to 10. Without peaks the top
// quarter is taken, 7.5 to 10, or for minima the bottom quarter, 0 to 2.5.
void TAnalyzeAberrationWindow::setPeakSearchCriteria(bool findMinima)
{
    const TArray v = RealValuesForSearch(*fWave);
    const int n = v.Count(), W = fWave->Width(), H = fWave->Height();
    if (n == 0)
        return;
    const float* d = v.Data();
    float lo = d[0], hi = d[0];
    for (int i = 1; i < n; ++i) {
        lo = std::min(lo, d[i]);
        hi = std::max(hi, d[i]);
    }
    float pmin = 0, pmax = 0;
    bool inside = false;
    for (const TPeak& p : fWavePeaks) {
        const int x = RoundToInt(p.x), y = RoundToInt(p.y);
        // A peak outside the wave has no pixel to read and would index past the array, so it does
        // not count.
        if (x < 0 || y < 0 || x >= W || y >= H)
            continue;
        // Read from the displayed values and not from the peak, whose stored value may belong to
        // another display mode.
        const float value = d[std::size_t(y) * std::size_t(W) + std::size_t(x)];
        pmin = inside ? std::min(pmin, value) : value;
        pmax = inside ? std::max(pmax, value) : value;
        inside = true;
    }
    if (inside) {
        const float margin = (hi - lo) * 0.01f;
        if (findMinima)
            hi = pmax + margin;
        else
            lo = pmin - margin;
    } else {
        const float quarter = (hi - lo) * 0.25f;
        if (findMinima)
            hi = lo + quarter;
        else
            lo = hi - quarter;
    }
    fMinPeak->setText(QString::number(double(lo), 'g', 6));
    fMaxPeak->setText(QString::number(double(hi), 'g', 6));
}

// Values the peaks again after the display mode has changed: a peak found in the modulus needs
// another number once the phase is shown. A peak outside the wave keeps its old value. The
// region's list is copied from the wave's afterwards, so types and colours go with it.
void TAnalyzeAberrationWindow::RefreshPeakValues()
{
    const int W = fWave->Width(), H = fWave->Height(), mode = fWave->GetComplexDisplayMode();
    // The wave as its display mode shows it (modulus, phase, squared modulus, real or imaginary part).
    const TArray values = RealValuesForSearch(*fWave);
    for (TPeak& p : fWavePeaks) {
        const int x = RoundToInt(p.x), y = RoundToInt(p.y);
        if (x >= 0 && y >= 0 && x < W && y < H)
            p.value = *values.At(x, y);
    }
    fPeaks = fWavePeaks;
    for (TPeak& p : fPeaks) {
        p.x -= fRect.left;
        p.y -= fRect.top;
    }
    fRegion->SetComplexDisplayMode(mode);
    fRegion->RebuildDisplay(true);
    fRegionView->ImageChanged(1);
    ShowPeaks();
    setPeakSearchCriteria(fFindMinima->isChecked());
}

// The order counts: the histogram and the model's list are both filled from the peaks, so the
// values must be renewed first.
void TAnalyzeAberrationWindow::RenewPeakState()
{
    RefreshPeakValues();
    RebuildHistogram();
    if (fShapeModel)
        GiveModelPeaks();
}

// Brings the three images to one display mode. The image passed in already has the mode and is
// skipped; with null, the wave's mode is applied to the others.
void TAnalyzeAberrationWindow::DisplayModeChanged(const TImage* changed)
{
    const int mode = changed ? changed->GetComplexDisplayMode() : fWave->GetComplexDisplayMode();
    const std::pair<TImage*, TImageWidget*> shown[] = {
        {fWave.get(), fWaveView}, {fRegion.get(), fRegionView}, {fReference.get(), fReferenceView}};
    for (const auto& [image, view] : shown)
        if (image && image != changed) {
            image->SetComplexDisplayMode(mode);
            image->RebuildDisplay(true);
            view->ImageChanged(1);
        }
    // A mode outside 1 to 5 is shown as the nearest entry, so mode 7 selects the last one, index
    // 4.
    fSearchMode->setCurrentIndex(std::clamp(mode, 1, 5) - 1);
    // With peaks the search range is renewed too, through RefreshPeakValues; without them it is
    // the one thing left to update.
    if (!fWavePeaks.empty())
        RenewPeakState();
    else
        setPeakSearchCriteria(fFindMinima->isChecked());
}

// Type and colour go back to their defaults before the groups are asked, so a peak that a changed
// group no longer covers loses its former type.
void TAnalyzeAberrationWindow::AssignPeakTypes()
{
    SetEnabled("addPeakGroup", false);
    const std::vector<TPeakGroup>& groups = fHistogram->PeakGroups();
    for (std::vector<TPeak>* list : {&fPeaks, &fWavePeaks})
        for (TPeak& p : *list) {
            // The type travels in the peak's third index.
            p.third = 0;
            p.colour = TPeak{}.colour;
            if (const TPeakGroup* g = GroupOf(p.value, groups)) {
                p.third = g->type;
                p.colour = g->colour;
            }
        }
    ShowPeaks();
}

void TAnalyzeAberrationWindow::activateAddPeakType(bool on) { SetEnabled("addPeakGroup", on); }

// Setting the button from code does not emit clicked, so createPeakGroup can call this to release
// the tool without coming back here.
void TAnalyzeAberrationWindow::selectRulerTool(bool checked)
{
    fRangeTool->setChecked(checked);
    SetCurrentTool(checked ? 5 : 0);
}

void TAnalyzeAberrationWindow::createPeakGroup()
{
    // The single-type line has to go before the first group is added, because updatePeakGroup
    // takes row and group number to be the same. Unticking from code does not run
    // useSingleAtomPeak.
    if (fSingleType->isChecked()) {
        fPeakTypes->clear();
        AssignPeakTypes();
        fSingleType->setChecked(false);
    }
    selectRulerTool(false);
    if (!fHistogram->AddPeakGroup())
        return;
    const TPeakGroup& g = fHistogram->PeakGroups().back();
    fPeakTypes->addItem(RangeText(g.lower, g.upper));
    SetEnabled("addPeakGroup", false);
    // Peaks within the new range, limits included, take its type in both lists; the others keep
    // theirs.
    for (std::vector<TPeak>* list : {&fPeaks, &fWavePeaks})
        for (TPeak& p : *list)
            if (g.lower <= p.value && p.value <= g.upper) {
                p.third = g.type;
                p.colour = g.colour;
            }
    SetEnabled("apply", true);
    ShowPeaks();
}

// Renews the text of a group's line while its range is being changed in the histogram. The peaks
// keep their types until applyPeakGroups runs, whose button is switched on here. A group without a
// line is ignored.
void TAnalyzeAberrationWindow::updatePeakGroup(int group)
{
    const std::vector<TPeakGroup>& groups = fHistogram->PeakGroups();
    if (group < 0 || group >= int(groups.size()) || group >= fPeakTypes->count())
        return;
    fPeakTypes->item(group)->setText(RangeText(groups[std::size_t(group)].lower, groups[std::size_t(group)].upper));
    SetEnabled("apply", true);
}

void TAnalyzeAberrationWindow::applyPeakGroups()
{
    AssignPeakTypes();
    SetEnabled("apply", false);
    fHistogram->RemoveRulers();
}

void TAnalyzeAberrationWindow::clearPeakGroups()
{
    // The groups go first, so that AssignPeakTypes finds none and returns the peaks to type 0. One
    // line with the histogram's full range then stands for the single type.
    fHistogram->ClearPeakGroups();
    fHistogram->RemoveRulers();
    fPeakTypes->clear();
    AssignPeakTypes();
    fSingleType->setChecked(true);
    fPeakTypes->addItem(RangeText(fHistogram->MinValue(), fHistogram->MaxValue()));
}

void TAnalyzeAberrationWindow::useSingleAtomPeak()
{
    if (fSingleType->isChecked())
        clearPeakGroups();
    else
        fPeakTypes->clear();
}

// Returns a shifted copy, so the region's peaks stay in region pixels. Without a model the two are
// the same.
std::vector<TPeak> TAnalyzeAberrationWindow::ModelPeaks() const
{
    std::vector<TPeak> peaks = fPeaks;
    if (fShapeModel)
        for (TPeak& p : peaks) {
            p.x -= fShapeModel->Region().left;
            p.y -= fShapeModel->Region().top;
        }
    return peaks;
}

// The model must exist; the callers test for it or have just built it.
void TAnalyzeAberrationWindow::GiveModelPeaks()
{
    TPeakList list;
    for (const TPeak& p : ModelPeaks())
        list.AddPeak(&p);
    fShapeModel->SetPeakList(&list);
}

bool TAnalyzeAberrationWindow::generateDistanceMatrix()
{
    const QString solveError = QStringLiteral("Error returned from solving for the Linear Equations Ax = b");
    // Starts by discarding the former model, so a step that fails here leaves none behind and the
    // later buttons off.
    DropModel();
    if (fPeaks.empty()) {
        Fail(QStringLiteral("There is no peak list associated with the image"));
        Fail(solveError);
        return false;
    }
    if (!Calibrate())
        return false;
    // Uses the part of the region fixed before this call; the selection read further down takes
    // effect at the next one.
    fShapeModel = std::make_unique<TAtomicShapeModel>(*fRegion, nullptr, &fRegionSize);
    GiveModelPeaks();
    // Text that is no number gives radius 0, which the model refuses.
    fShapeModel->maxRadius = fMaxRadius->text().toInt();
    // A selection in the region's view gives the part of the region the
    // next model covers.
    if (const auto* s = dynamic_cast<const TSelection*>(fRegionView->Selection())) {
        const TDoubleRect d = s->ObjectRect();
        const int w = fRegion->Width(), h = fRegion->Height();
        // Clipped to the region: on one 256 wide, a selection from -5 to 300 becomes 0 to 256. A
        // selection that ends up empty leaves the former part in place.
        const TIntRect r{std::clamp(RoundToInt(d.left), 0, w), std::clamp(RoundToInt(d.top), 0, h),
                         std::clamp(RoundToInt(d.right), 0, w), std::clamp(RoundToInt(d.bottom), 0, h)};
        if (r.right > r.left && r.bottom > r.top)
            fRegionSize = r;
    }
    QString message;
    if (!fShapeModel->BuildDistanceMatrix(fHistogram->PeakGroups(), &message)) {
        // Dropping the model keeps to the rule that a model present after this step has its
        // distance matrix.
        fShapeModel.reset();
        if (gStopCalculation) {
            // The stop flag is global, so it is cleared here lest the next calculation find it
            // set.
            gStopCalculation = false;
            Fail(QStringLiteral("Calculation Aborted"));
        } else {
            Fail(message);
            Fail(solveError);
        }
        return false;
    }
    SetEnabled("shapeFunction", true);
    SetEnabled("resetAnalysis", true);
    return true;
}

bool TAnalyzeAberrationWindow::generateShapeFunctions()
{
    if (!fShapeModel || !Calibrate())
        return false;
    QString message;
    // Declared outside the block so that the progress bar is gone before an alert can appear.
    bool solved = false;
    {
        // The solve can take long: its Stop ends it with "Calculation Aborted".
        TTimeBar bar(QStringLiteral("Generating Radial Shape Functions. This might take a while"), kNoTimeEstimate, this);
        bar.show();
        solved = fShapeModel->SolveShapeFunctions(&message);
    }
    // Cleared after a success too, in case Stop was pressed just as the solve ended.
    gStopCalculation = false;
    if (!solved) {
        Fail(message);
        return false;
    }
    const int types = fShapeModel->TypeCount();
    // Without this, setting the range and the value could call showAtomicShape, which draws
    // without oversampling and replaces the profile shown here.
    fShapeNumber->blockSignals(true);
    fShapeNumber->setRange(1, std::max(1, types));
    fShapeNumber->setValue(1);
    fShapeNumber->blockSignals(false);
    fShapeNumber->setEnabled(types > 1);
    // The first species is shown whatever the count, its profile from the centre outwards.
    ShowShape(0, 4);
    SetEnabled("symmetrize", true);
    return true;
}

// The type counts from 0. An oversampling above 1 turns a complex shape's parts into radial
// profiles, while 1 passes them on unchanged; a real shape is passed on unchanged in both cases.
void TAnalyzeAberrationWindow::ShowShape(int type, int oversampling)
{
    if (auto picture = fShapeModel->CopyShapeImage(type)) {
        picture->SetSurveyMode(kEntireImage);
        fShapeView->SetImage(picture.release(), true);
        fShapeView->ImageChanged(1);
    }
    // The radial profile: real and imaginary part (a real model has only the first).
    auto profileOf = [oversampling](const TImage& part) {
        return oversampling > 1 ? RadialProfileImage(part, oversampling).release() : new TImage(part);
    };
    if (const TArray* shape = fShapeModel->ShapeArray(type)) {
        TImage profile(*shape, 90.0f);
        if (profile.IsComplex()) {
            // Each part is reduced inside its own copy, because taking the real part overwrites
            // the array that the imaginary part would be read from.
            TImage re(profile), im(profile);
            re.GetArray()->Real(false);
            im.GetArray()->Imaginary(false);
            fRealPart->SetImage(profileOf(re));
            fImagPart->SetImage(profileOf(im));
        } else {
            fRealPart->SetImage(new TImage(profile));
            fImagPart->SetImage(nullptr);
        }
    }
    fRealPart->update();
    fImagPart->update();
}

// The spin box counts from 1 and the model from 0, so number 2 shows type 1. A model with a single
// type is left alone: generateShapeFunctions has already drawn it.
void TAnalyzeAberrationWindow::showAtomicShape(int shape)
{
    if (shape < 1 || !fShapeModel || fShapeModel->TypeCount() < 2 || fShapeModel->TypeCount() < shape)
        return;
    ShowShape(shape - 1, 1);
    update();
}

bool TAnalyzeAberrationWindow::generateSymmetrizedMotif()
{
    if (!fShapeModel || !fShapeModel->HasShapes() || !Calibrate())
        return false;
    fReferenceView->SetImage(nullptr, false);
    fReference.reset();
    if (!fShapeModel->BuildMotif() || !fShapeModel->Motif())
        return false;
    // The window keeps its own copy, so the reference does not depend on the model's lifetime.
    fReference = std::make_unique<TImage>(*fShapeModel->Motif());
    // Calibrate has just given the region the sampling in the field, and the motif takes it over
    // from there.
    fReference->SetScale(fRegion->XScale(), fRegion->XScale());
    fReference->SetCalibrationUnit(fRegion->GetCalibrationUnit());
    fReference->UpdateUnitStrings();
    fReference->SetComplexDisplayMode(fWave->GetComplexDisplayMode());
    fReference->SetName(QStringLiteral("Symmetrized Wave"));
    ShowRegion();
    SetEnabled("fitAberrations", true);
    SetEnabled("fitAberrations2", true);
    return true;
}

void TAnalyzeAberrationWindow::createSymmetrizedWave()
{
    // The chain ends at the first step that returns false, so a later step does not run on an
    // incomplete model.
    if (generateDistanceMatrix() && generateShapeFunctions())
        generateSymmetrizedMotif();
}

// Fits the ticked aberrations by comparing the measured region with the symmetrized reference,
// pass by pass. While it runs, the callbacks redraw the region and give the model its corrected
// part; afterwards the lists, the tables and the microscope record take the result.
void TAnalyzeAberrationWindow::doFitAberrations()
{
    if (!fReference)
        return;
    if (!Calibrate())
        return;
    // The fit's sampling and voltage become the window's record's.
    fRecord.sampling = fSampling;
    fRecord.microscope.SetVoltage(fKilovolts);
    TAberrationFitOptions options;
    for (int i = 0; i < kFittableAberrationCount; ++i)
        options.fit[std::size_t(i)] = fFit[std::size_t(i)]->isChecked();
    options.sampling = fSampling;
    options.wavelength = fWavelength;
    options.butterworth = Find<QCheckBox>(this, "butterWorth")->isChecked();
    options.mask = Find<QGroupBox>(this, "mask")->isChecked();
    options.cosineMask = Find<QRadioButton>(this, "cosine")->isChecked();
    options.showPhaseDifference = Find<QCheckBox>(this, "testSpiral")->isChecked();
    // The fit compares the part of the region that the model covers.
    const TIntRect m = fShapeModel ? fShapeModel->Region() : TIntRect{0, 0, fRegion->Width(), fRegion->Height()};
    // The model's part is counted from the region's corner and the fit's rectangle from the
    // wave's: a region at 100 with a model part at 10 starts at 110.
    const TIntRect fitRect{fRect.left + m.left, fRect.top + m.top, fRect.left + m.right, fRect.top + m.bottom};
    const QRect modelCut = AberrationRegionRect(m);
    // Cut out as a separate image, because updateExitWave replaces fRegion while the run is still
    // using the measured data.
    const TImage measured(*fRegion, &modelCut);
    TReconstructionSink sink;
    auto bar = std::make_unique<TTimeBar>(QStringLiteral("Solving for Aberration Coefficients. This might take a while"),
                                          kNoTimeEstimate, this);
    bar->show();
    const TAberrationFitRun run =
        RunAberrationFit(
            *fWave, fitRect, measured, *fReference, options, fTables, sink,
            [this](const TImage&) {
                // Each pass shows its corrected region while the run goes on.
                updateExitWave();
                // A later shape solve works on the corrected wave of the
                // model's own part of the region.
                if (fShapeModel) {
                    const QRect part = AberrationRegionRect(fShapeModel->Region());
                    fShapeModel->SetModelImage(TImage(*fRegion, &part));
                }
                ProcessEvents();
            },
            [](std::unique_ptr<TImage> phase) {
                // A window of its own owns each pass's image.
                phase.release()->Display();
                ProcessEvents();
            });
    bar.reset();
    // A run that ends before completing a pass leaves the former lists and record values
    // untouched.
    if (run.passes > 0) {
        // The lists show the last pass; a completed run then its summary.
        fFitted->clear();
        fFitted->addItems(run.lastPass.coefficients);
        fAccumulated->clear();
        fAccumulated->addItems(run.failed || run.stopped ? run.lastPass.summary : run.summary);
        CopyAberrationValues(fTables.fitted, fRecord.microscope.aberrationTable);
        // A completed run stores the accumulated aberrations. One that failed or was stopped
        // stores those of its last pass, matching what the lists show.
        StoreFittedAberrations(fRecord.microscope,
                               run.failed || run.stopped ? fTables.fitted : fTables.accumulated, options.fit,
                               fWavelength);
    }
    // The tables keep the passes before a failed one; the window ends as
    // after any fit.
    if (run.failed)
        Fail(run.message);
    FitEnded();
}

// Computes the region from the unchanged wave and the whole fitted table on each call. Starting
// from the region already shown would take out the same aberrations once more with each pass.
void TAnalyzeAberrationWindow::updateExitWave()
{
    QString message;
    auto corrected = CorrectedRegion(*fWave, fRect, fTables.fitted, fWavelength, &message);
    if (!corrected) {
        Fail(message);
        return;
    }
    corrected->SetComplexDisplayMode(fRegion->GetComplexDisplayMode());
    corrected->SetSurveyMode(kEntireImage);
    // The move below deletes the former region, so the view must release it first. When the
    // correction fails, the code returns earlier and the old region stays visible.
    fRegionView->SetImage(nullptr, false);
    fRegion = std::move(corrected);
    ShowRegion();
}

void TAnalyzeAberrationWindow::FitEnded()
{
    for (const char* name : {"createAberratedWave", "applyAberrations", "correctAberrations", "printAberrations"})
        SetEnabled(name, true);
    // A focus found before this fit no longer applies, so the button goes back to checking.
    SetFocusButton(true);
}

// Common source for applying, for the new window and for both focus steps. It reads the fitted
// table and leaves the wave unchanged; after applyAberrationsToWave has emptied that table, no
// fitted aberration is left to take out.
std::unique_ptr<TImage> TAnalyzeAberrationWindow::CorrectedExitWave(QString* message) const
{
    return CorrectWaveWithAberrations(*fWave, fTables.fitted, fWavelength, true, 1.5, message);
}

void TAnalyzeAberrationWindow::applyAberrationsToWave()
{
    QString message;
    auto corrected = CorrectedExitWave(&message);
    if (!corrected) {
        Fail(message);
        return;
    }
    corrected->SetComplexDisplayMode(fWave->GetComplexDisplayMode());
    corrected->SetName(fWave->GetName());
    // The view receives the new wave before the move deletes the old one.
    fWaveView->SetImage(corrected.get(), false);
    fWave = std::move(corrected);
    fWaveView->ImageChanged(1);
    const QRect cut = AberrationRegionRect(fRect);
    fRegionView->SetImage(nullptr, false);
    fRegion = std::make_unique<TImage>(*fWave, &cut);
    // The wave now contains the correction. If the table kept a magnitude of 50, the next call
    // would take out another 50. The accumulated table is left alone, so the report still names
    // the total.
    ZeroAberrationValues(fTables.fitted);
    ShowRegion();
    setPeakSearchCriteria(fFindMinima->isChecked());
    SetEnabled("checkFocus", true);
}

void TAnalyzeAberrationWindow::correctAberratedWaveFunction()
{
    QString message;
    auto corrected = CorrectedExitWave(&message);
    if (!corrected) {
        Fail(message);
        return;
    }
    corrected->SetName(QStringLiteral("Corrected ExitWave"));
    corrected->SetSurveyMode(kEntireImage);
    // The new window owns the image.
    corrected.release()->Display();
}

void TAnalyzeAberrationWindow::printAberrations()
{
    // The accumulated table is printed because the fitted one is zero once the correction has been
    // applied.
    AppendToLog(AberrationReportText(fTables.accumulated, fWavelength));
    ShowLog();
}

// Goes back to the calibrated wave as the window first received it and clears the tables, the
// model and the groups. The peaks themselves stay, so the analysis can start again at the distance
// matrix.
void TAnalyzeAberrationWindow::doResetAnalysis()
{
    fWaveView->SetImage(nullptr, false);
    fWave = std::make_unique<TImage>(*fInitialWave);
    fWaveView->SetImage(fWave.get(), false);
    fWaveView->ImageChanged(1);
    fTables = TAberrationFitTables{};
    ZeroFittedAberrations(fRecord.microscope);
    DropModel();
    for (const char* name : {"printAberrations", "checkFocus", "correctAberrations", "createAberratedWave"})
        SetEnabled(name, false);
    fFocusValue->setEnabled(false);
    SetEnabled("dFocusText", false);
    const QRect cut = AberrationRegionRect(fRect);
    // The fresh copy shows the initial mode; the region keeps the one it was viewed in.
    const int regionMode = fRegion->GetComplexDisplayMode();
    fRegionView->SetImage(nullptr, false);
    fRegion = std::make_unique<TImage>(*fWave, &cut);
    fRegion->SetComplexDisplayMode(regionMode);
    clearPeakGroups();
    fFitted->clear();
    fAccumulated->clear();
    ShowRegion();
}

void TAnalyzeAberrationWindow::SetFocusButton(bool armed)
{
    fCheckFocusArmed = armed;
    // connect adds to the connections that exist. Without this, one click would run the check and
    // the apply step together, or one of them twice.
    fCheckFocus->disconnect(this);
    if (armed) {
        fCheckFocus->setText(QStringLiteral("Check Focus"));
        connect(fCheckFocus, &QPushButton::clicked, this, &TAnalyzeAberrationWindow::doCheckFocus);
    } else {
        fCheckFocus->setText(QStringLiteral("Apply Focus"));
        connect(fCheckFocus, &QPushButton::clicked, this, &TAnalyzeAberrationWindow::doApplyFocus);
    }
}

// A changed range makes the focus already found obsolete, so the button offers the check again.
// textEdited reports typing alone, not texts set by code.
void TAnalyzeAberrationWindow::activateCheckFocus()
{
    if (!fCheckFocusArmed)
        SetFocusButton(true);
}

void TAnalyzeAberrationWindow::doCheckFocus()
{
    bool ok1 = false, ok2 = false;
    const float a = fMinFocus->text().toFloat(&ok1), b = fMaxFocus->text().toFloat(&ok2);
    if (!ok1 || !ok2) {
        Fail(QStringLiteral("The focus range must be two numbers"));
        return;
    }
    QString message;
    auto corrected = CorrectedExitWave(&message);
    if (!corrected) {
        Fail(message);
        return;
    }
    // The central square of side up to 256.
    const QRect cut = AberrationRegionRect(FocusCheckSquare(corrected->Width(), corrected->Height()));
    const TImage square(*corrected, &cut);
    // The full-size wave is released before the scan, which needs just the square.
    corrected.reset();
    TFocusScan scan;
    if (!ScanFocus(square, a, b, fKilovolts, fSampling, scan, &message)) {
        Fail(message);
        return;
    }
    fScanPoints = int(scan.focus.size());
    ShowFocusScanPlot(scan);
    fBestFocus = scan.focus[std::size_t(scan.best)];
    // Shown in whole ångström, and this text is what doApplyFocus reads: a best focus of -123.4 is
    // applied as -123 unless the user types another value.
    fFocusValue->setText(QString::asprintf("%.0f", double(fBestFocus)));
    fFocusValue->setEnabled(true);
    SetEnabled("dFocusText", true);
    AppendToLog(QString::asprintf("dFocus = %.0f A\n", double(fBestFocus)));
    // The same button now applies the focus, until the range is edited or another fit ends.
    SetFocusButton(false);
}

void TAnalyzeAberrationWindow::doApplyFocus()
{
    QString message;
    auto corrected = CorrectedExitWave(&message);
    if (!corrected) {
        Fail(message);
        return;
    }
    // A text that is no number counts as a focus change of 0.
    auto changed = ApplyFocusToWave(*corrected, fFocusValue->text().toFloat(), fWavelength, &message);
    if (!changed) {
        Fail(message);
        return;
    }
    changed->SetName(QStringLiteral("Focus Corrected ExitWave"));
    changed->SetSurveyMode(kEntireImage);
    TImage* shown = changed.release();
    fFocusCorrected = shown;
    shown->Display();
}

// Measures the wave as it stands, with the corrections already applied to it but not those still
// waiting in the fitted table.
double TAnalyzeAberrationWindow::amplitudeSigma(float focus) { return AmplitudeSigmaAtFocus(*fWave, focus, fWavelength); }

// Expects a rectangle that is not empty and lies inside the wave, as updateSelectionRect provides.
// The peaks are derived from the wave's list again rather than shifted from their last place, so
// repeated moves do not add up errors.
void TAnalyzeAberrationWindow::SetRegion(const TIntRect& rect)
{
    fRect = rect;
    const QRect cut = AberrationRegionRect(fRect);
    fRegionView->SetImage(nullptr, false);
    fRegion = std::make_unique<TImage>(*fWave, &cut);
    // A part selected for the former region is forgotten; the next model covers the whole new one.
    fRegionSize = {0, 0, fRect.right - fRect.left, fRect.bottom - fRect.top};
    fPeaks = fWavePeaks;
    for (TPeak& p : fPeaks) {
        p.x -= fRect.left;
        p.y -= fRect.top;
    }
    // The model takes the region's peaks; the steps after it start again.
    if (fShapeModel)
        GiveModelPeaks();
    DropStepsAfterModel();
    // A new region starts a new analysis.
    for (const char* name : {"checkFocus", "createAberratedWave"})
        SetEnabled(name, false);
    fFocusValue->setEnabled(false);
    SetEnabled("dFocusText", false);
    ShowRegion();
}

void TAnalyzeAberrationWindow::updateSelectionRect()
{
    const auto* s = dynamic_cast<const TSelection*>(fWaveView->Selection());
    // fFollowing is set while the squared selection is written back below. The view reports that
    // change as well, and without the flag the report would start this method again.
    if (!s || fFollowing)
        return;
    TIntRect r = DoubleRectToIntRect(s->ObjectRect());
    const int W = fWave->Width(), H = fWave->Height();
    // A square with the larger side, kept inside the wave.
    const int side = std::min({std::max(r.right - r.left, r.bottom - r.top), W, H});
    // A selection without extent has no pixels to cut a region from.
    if (side < 1)
        return;
    // On a wave of 512 by 512, a selection of 100 by 60 at (450, 20) has side 100: left is pulled
    // back to 412 and top stays at 20, which gives 412 to 512 and 20 to 120.
    r.left = std::clamp(r.left, 0, W - side);
    r.top = std::clamp(r.top, 0, H - side);
    r.right = r.left + side;
    r.bottom = r.top + side;
    // An unchanged square ends here; going on would drop the steps after the model for nothing.
    if (r.left == fRect.left && r.top == fRect.top && r.right == fRect.right && r.bottom == fRect.bottom)
        return;
    fFollowing = true;
    TIntRect shown = r;
    fWaveView->SetSelectionRect(shown);
    fFollowing = false;
    SetRegion(r);
}

// Turns the views' and the peak list's messages into steps of the analysis. True tells the
// sender's side that the message was dealt with; codes not named here go to the base class.
bool TAnalyzeAberrationWindow::HandleMessage(TMessage* message)
{
    if (!message)
        return false;
    switch (message->code) {
    case kPeaksEdited: doUpdatePeaks(); return true;
    case TImageWidget::kDisplayModeChanged: DisplayModeChanged(message->DataAs<const TImage>()); return true;
    case TImageWidget::kImageChanged: DisplayModeChanged(fWave.get()); return true;
    case TImageWidget::kSelectionChanged: updateSelectionRect(); return true;
    default: return TWindow::HandleMessage(message);
    }
}

// Returns null after an alert when the image is missing, not complex or still in pixels. Without a
// physical length the sampling in ångström, on which the fit and the focus depend, would be a
// guess.
TAnalyzeAberrationWindow* OpenAnalyzeAberrationWindow(TImageWindow& window)
{
    TImage* image = window.Image();
    if (!image || !image->IsComplex()) {
        ShowAlert(QStringLiteral("The Image is not Complex"));
        return nullptr;
    }
    if (image->GetCalibrationUnit() == kUnitPixels) {
        ShowAlert(QStringLiteral("Please Calibrate the Image first"));
        return nullptr;
    }
    TIntRect region{};
    bool hasRegion = false;
    if (const auto* s = dynamic_cast<const TSelection*>(window.CurrentSelection())) {
        region = DoubleRectToIntRect(s->ObjectRect());
        hasRegion = true;
    }
    // The wave window's peaks, when it shows some, are the analysis' first peaks.
    const TPeakList* peaks = nullptr;
    if (const TDisplayObjectList* objects = window.DisplayObjects())
        peaks = dynamic_cast<const TPeakList*>(objects->FindOfType(TPeakList::kPeakListKind, 0));
    auto* analysis = new TAnalyzeAberrationWindow(*image, hasRegion ? &region : nullptr,
                                                  ApplicationIERecord().microscope.voltage, peaks);
    analysis->SetTitle(QStringLiteral("Analyze Aberrations for ") + image->GetName());
    analysis->show();
    analysis->raise();
    return analysis;
}

// ---- the profile plots' clipboard and file commands

TGraphWidget* TAnalyzeAberrationWindow::FocusedPlot() const
{
    // focusWidget is the child that last had the focus inside this window, so the plot is still
    // found while a menu is open.
    QWidget* focus = focusWidget();
    for (TGraphWidget* plot : {fRealPart, fImagPart})
        if (plot && focus == plot)
            return plot;
    return nullptr;
}

void TAnalyzeAberrationWindow::doCommandCopy()
{
    if (TGraphWidget* plot = FocusedPlot())
        plot->doCommandCopy();
}

// Without a focused plot the paste goes to the window's general handling, whereas copy, paste into
// and save then do nothing.
void TAnalyzeAberrationWindow::doCommandPaste()
{
    if (TGraphWidget* plot = FocusedPlot())
        plot->doCommandPaste();
    else
        TWindow::doCommandPaste();
}

void TAnalyzeAberrationWindow::doCommandPasteInto()
{
    if (TGraphWidget* plot = FocusedPlot())
        plot->doCommandPasteInto();
}

void TAnalyzeAberrationWindow::doCommandSave()
{
    if (TGraphWidget* plot = FocusedPlot())
        plot->doCommandSave();
}

void TAnalyzeAberrationWindow::on_actionFileMenuAboutToShow()
{
    // The base class sets up the menu first; the plot's wording would be overwritten if it came
    // before. When no plot has data to save, the base class's entry stands.
    TWindow::on_actionFileMenuAboutToShow();
    if (TGraphWidget* plot = FocusedPlot(); plot && plot->CanSaveGraphData())
        if (QAction* a = FindAction("actionSave")) {
            a->setText(QStringLiteral("Save Graph Data..."));
            a->setEnabled(true);
        }
}

void TAnalyzeAberrationWindow::on_actionEditMenuAboutToShow()
{
    TWindow::on_actionEditMenuAboutToShow();
    TGraphWidget* plot = FocusedPlot();
    // Copy is switched off without a focused plot, since doCommandCopy serves the plots alone. The
    // paste entries then keep the state the base class gave them.
    const auto set = [this](const char* name, bool on) {
        if (QAction* a = FindAction(name))
            a->setEnabled(on);
    };
    set("actionCopy", plot && plot->CanCopy());
    if (plot) {
        set("actionPaste", plot->CanPaste());
        set("actionPasteInto", plot->CanPasteInto());
    }
}
