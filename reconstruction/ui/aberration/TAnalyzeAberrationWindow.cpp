#include "reconstruction/ui/aberration/TAnalyzeAberrationWindow.h"

#include "app/floating/ToolWindow.h"
#include "core/Alerts.h"
#include "core/RectConversions.h"
#include "core/TDisplayObjectList.h"
#include "core/TMessage.h"
#include "fileformats/open/TIERecord.h"
#include "image/CalibrationUnit.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/TImageWidget.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/selections/TSelection.h"
#include "peaks/TPeakList.h"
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

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace analyzeaberrationwindow {

QLineEdit* Field(const char* name, const char* text, QWidget* parent)
{
    auto* e = new QLineEdit(QLatin1String(text), parent);
    e->setObjectName(QLatin1String(name));
    e->setFixedWidth(60);
    return e;
}

QPushButton* Button(const char* name, const char* text, QWidget* parent)
{
    auto* b = new QPushButton(QLatin1String(text), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

class TLogSink : public TReconstructionSink {
public:
    explicit TLogSink(QPlainTextEdit* text) : fText(text) {}
    void Log(const QString& text) override
    {
        TReconstructionSink::Log(text);
        fText->appendPlainText(text.trimmed());
    }

private:
    QPlainTextEdit* fText;
};

// The view's peak list replaced by the peaks (none: removed).
void ShowPeakList(TImageWidget* view, const std::vector<TPeak>* peaks)
{
    if (const TDisplayObjectList* objects = view->DisplayObjects())
        while (TObject* old = objects->FindOfType(TPeakList::kPeakListKind, 0))
            view->RemoveDisplayObject(old);
    if (peaks && !peaks->empty()) {
        auto* list = new TPeakList;
        for (const TPeak& p : *peaks)
            list->AddPeak(&p);
        view->AddDisplayObject(list);
    }
    view->update();
}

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

TAnalyzeAberrationWindow::TAnalyzeAberrationWindow(const TImage& wave, const TIntRect* region, float kilovolts,
                                                   QWidget* parent)
    : QWidget(parent), fWave(std::make_unique<TImage>(wave))
{
    setObjectName(QStringLiteral("TAnalyzeAberrationWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);
    fKilovolts = kilovolts > 0 && std::isfinite(kilovolts) ? kilovolts : 300.0f;
    fWavelength = ReconstructionWavelength(fKilovolts);
    fSampling = wave.GetCalibrationUnit() == kUnitNanometre ? 10.0f * wave.XScale() : wave.XScale();
    if (!(fSampling > 0) || !std::isfinite(fSampling))
        fSampling = 0.2f;
    fWave->SetScale(fSampling, fSampling);
    fWave->SetCalibrationUnit(kUnitAngstrom);
    fWave->UpdateUnitStrings();
    fInitialWave = std::make_unique<TImage>(*fWave);
    const int W = wave.Width(), H = wave.Height();
    fRect = DefaultAnalysisRegion(W, H);
    if (region) {
        const TIntRect r{std::max(0, region->left), std::max(0, region->top), std::min(W, region->right),
                         std::min(H, region->bottom)};
        if (r.right - r.left >= 16 && r.bottom - r.top >= 16)
            fRect = r;
    }
    const QRect cut = AberrationRegionRect(fRect);
    fRegion = std::make_unique<TImage>(*fWave, &cut);

    auto* top = new QHBoxLayout(this);
    auto* views = new QGridLayout;
    auto makeView = [this](const char* name, int side) {
        auto* v = new TImageWidget(this);
        v->setObjectName(QLatin1String(name));
        v->setFixedSize(side, side);
        return v;
    };
    fWaveView = makeView("exitWave", 300);
    fRegionView = makeView("WaveFunction", 300);
    fReferenceView = makeView("SymmetrizedWaveFunction", 300);
    fShapeView = makeView("atomicShapeWidget", 140);
    fRealPart = new TGraphWidget(this);
    fRealPart->setObjectName(QStringLiteral("RealPartS"));
    fImagPart = new TGraphWidget(this);
    fImagPart->setObjectName(QStringLiteral("ImagPartS"));
    for (TGraphWidget* g : {fRealPart, fImagPart})
        g->setFixedSize(150, 110);
    views->addWidget(new QLabel(QStringLiteral("Exit Wave"), this), 0, 0);
    views->addWidget(new QLabel(QStringLiteral("Analysis Region"), this), 0, 1);
    views->addWidget(fWaveView, 1, 0);
    views->addWidget(fRegionView, 1, 1);
    views->addWidget(new QLabel(QStringLiteral("Symmetrized Wave"), this), 2, 0);
    views->addWidget(new QLabel(QStringLiteral("Atomic Shape"), this), 2, 1);
    views->addWidget(fReferenceView, 3, 0);
    auto* shapeColumn = new QVBoxLayout;
    auto* shapeRow = new QHBoxLayout;
    shapeRow->addWidget(fShapeView);
    fShapeNumber = new QSpinBox(this);
    fShapeNumber->setObjectName(QStringLiteral("spinBox"));
    fShapeNumber->setRange(1, 1);
    fShapeNumber->setEnabled(false);
    shapeRow->addWidget(fShapeNumber);
    shapeColumn->addLayout(shapeRow);
    auto* profiles = new QHBoxLayout;
    profiles->addWidget(fRealPart);
    profiles->addWidget(fImagPart);
    shapeColumn->addLayout(profiles);
    views->addLayout(shapeColumn, 3, 1);
    top->addLayout(views);

    auto* controls = new QVBoxLayout;
    auto* grid = new QGridLayout;
    fThreshold = Field("peakThreshold", "0.5", this);
    fMinDistance = Field("minPeakDistance", "5", this);
    fMaxRadius = Field("maxR", "4", this);
    fMinFocus = Field("minFocus", "-40", this);
    fMaxFocus = Field("maxFocus", "+40", this);
    fFocusValue = Field("dFocus", "0", this);
    fFocusValue->setEnabled(false);
    auto* focusLabel = new QLabel(QStringLiteral("dFocus [\u00c5]"), this);
    focusLabel->setObjectName(QStringLiteral("dFocusText"));
    focusLabel->setEnabled(false);
    const std::pair<const char*, QLineEdit*> fields[] = {{"Peak threshold (phase fraction)", fThreshold},
                                                         {"Min. peak distance [px]", fMinDistance},
                                                         {"Max. shape radius [px]", fMaxRadius},
                                                         {"Focus scan min [\u00c5]", fMinFocus},
                                                         {"max [\u00c5]", fMaxFocus}};
    int row = 0;
    for (const auto& f : fields) {
        grid->addWidget(new QLabel(QString::fromUtf8(f.first), this), row, 0);
        grid->addWidget(f.second, row++, 1);
    }
    grid->addWidget(focusLabel, row, 0);
    grid->addWidget(fFocusValue, row, 1);
    controls->addLayout(grid);
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(QStringLiteral("Peaks of"), this));
    fSearchMode = new QComboBox(this);
    fSearchMode->setObjectName(QStringLiteral("searchMode"));
    // Items in the order of the complex display modes 1 to 5.
    fSearchMode->addItems({QStringLiteral("Modulus"), QStringLiteral("Phase"), QStringLiteral("Modulus Squared"),
                           QStringLiteral("Real Part"), QStringLiteral("Imaginary Part")});
    fSearchMode->setCurrentIndex(1);
    searchRow->addWidget(fSearchMode);
    fFindMinima = new QCheckBox(QStringLiteral("Find Minima"), this);
    fFindMinima->setObjectName(QStringLiteral("findMinima"));
    searchRow->addWidget(fFindMinima);
    controls->addLayout(searchRow);
    auto* peakRow = new QHBoxLayout;
    auto* find = Button("findPeaks", "Find Peaks", this);
    peakRow->addWidget(find);
    fPeakCount = new QLabel(QStringLiteral("0 peaks"), this);
    fPeakCount->setObjectName(QStringLiteral("peakCount"));
    peakRow->addWidget(fPeakCount);
    controls->addLayout(peakRow);

    fHistogram = new TPeakHistogramDisplay(this);
    fHistogram->setFixedSize(330, 130);
    fHistogram->SetMouseToolsEnabled(true);
    controls->addWidget(fHistogram);
    auto* groupRow = new QHBoxLayout;
    fRangeTool = new QToolButton(this);
    fRangeTool->setObjectName(QStringLiteral("selectPeakRange"));
    fRangeTool->setText(QStringLiteral("Range"));
    fRangeTool->setToolTip(QStringLiteral("Select a range of peak values in the histogram"));
    fRangeTool->setCheckable(true);
    groupRow->addWidget(fRangeTool);
    auto* addGroup = Button("addPeakGroup", "Add Type", this);
    addGroup->setEnabled(false);
    auto* clear = Button("clear", "Clear", this);
    auto* apply = Button("apply", "Finalize", this);
    apply->setEnabled(false);
    for (QPushButton* b : {addGroup, clear, apply})
        groupRow->addWidget(b);
    fSingleType = new QCheckBox(QStringLiteral("Single Type"), this);
    fSingleType->setObjectName(QStringLiteral("useSinglePeakType"));
    fSingleType->setChecked(true);
    groupRow->addWidget(fSingleType);
    controls->addLayout(groupRow);
    fPeakTypes = new QListWidget(this);
    fPeakTypes->setObjectName(QStringLiteral("peakTypes"));
    fPeakTypes->setFixedHeight(60);
    controls->addWidget(fPeakTypes);

    auto* modelRow = new QHBoxLayout;
    auto* distance = Button("distanceMatrix", "Distance Matrix", this);
    auto* shapes = Button("shapeFunction", "Shape Functions", this);
    auto* motif = Button("symmetrize", "Symmetrize", this);
    auto* whole = Button("createSymmetrizedWave", "Create Symmetrized Wave", this);
    for (QPushButton* b : {distance, shapes, motif})
        modelRow->addWidget(b);
    controls->addLayout(modelRow);
    controls->addWidget(whole);

    auto* boxes = new QGridLayout;
    for (int i = 0; i < kFittableAberrationCount; ++i) {
        const TFittableAberration& a = kFittableAberrations[i];
        fFit[std::size_t(i)] = new QCheckBox(QString::fromLatin1(a.listPrefix), this);
        fFit[std::size_t(i)]->setObjectName(QLatin1String(a.checkBox));
        fFit[std::size_t(i)]->setChecked(i < 2);
        boxes->addWidget(fFit[std::size_t(i)], i / 5, i % 5);
    }
    controls->addLayout(boxes);
    auto* fitRow = new QHBoxLayout;
    auto* fit = Button("fitAberrations", "Fit Aberrations", this);
    auto* applyAberrations = Button("applyAberrations", "Apply Aberrations", this);
    auto* print = Button("printAberrations", "Print", this);
    auto* reset = Button("resetAnalysis", "Reset", this);
    for (QPushButton* b : {fit, applyAberrations, print, reset})
        fitRow->addWidget(b);
    controls->addLayout(fitRow);
    fCheckFocus = Button("checkFocus", "Check Focus", this);
    controls->addWidget(fCheckFocus);
    fResults = new QPlainTextEdit(this);
    fResults->setObjectName(QStringLiteral("aberrations2"));
    fResults->setReadOnly(true);
    controls->addWidget(fResults);
    top->addLayout(controls);

    const std::pair<QPushButton*, void (TAnalyzeAberrationWindow::*)()> buttons[] = {
        {find, &TAnalyzeAberrationWindow::doFindPeaks},
        {whole, &TAnalyzeAberrationWindow::createSymmetrizedWave},
        {fit, &TAnalyzeAberrationWindow::doFitAberrations},
        {applyAberrations, &TAnalyzeAberrationWindow::applyAberrationsToWave},
        {print, &TAnalyzeAberrationWindow::printAberrations},
        {reset, &TAnalyzeAberrationWindow::doResetAnalysis},
        {addGroup, &TAnalyzeAberrationWindow::createPeakGroup},
        {clear, &TAnalyzeAberrationWindow::clearPeakGroups},
        {apply, &TAnalyzeAberrationWindow::applyPeakGroups},
    };
    for (const auto& b : buttons)
        connect(b.first, &QPushButton::clicked, this, b.second);
    connect(distance, &QPushButton::clicked, this, &TAnalyzeAberrationWindow::generateDistanceMatrix);
    connect(shapes, &QPushButton::clicked, this, &TAnalyzeAberrationWindow::generateShapeFunctions);
    connect(motif, &QPushButton::clicked, this, &TAnalyzeAberrationWindow::generateSymmetrizedMotif);
    connect(fSingleType, &QCheckBox::clicked, this, &TAnalyzeAberrationWindow::useSingleAtomPeak);
    connect(fRangeTool, &QToolButton::clicked, this, &TAnalyzeAberrationWindow::selectRulerTool);
    connect(fShapeNumber, &QSpinBox::valueChanged, this, &TAnalyzeAberrationWindow::showAtomicShape);
    connect(fMinFocus, &QLineEdit::textEdited, this, &TAnalyzeAberrationWindow::activateCheckFocus);
    connect(fMaxFocus, &QLineEdit::textEdited, this, &TAnalyzeAberrationWindow::activateCheckFocus);
    connect(fHistogram, &TPeakHistogramDisplay::peakTypeAdded, this, &TAnalyzeAberrationWindow::activateAddPeakType);
    connect(fHistogram, &TPeakHistogramDisplay::peakTypeModified, this, &TAnalyzeAberrationWindow::updatePeakGroup);
    SetFocusButton(true);
    for (const char* name : {"distanceMatrix", "createSymmetrizedWave", "shapeFunction", "symmetrize",
                             "fitAberrations", "applyAberrations", "printAberrations", "resetAnalysis", "checkFocus"})
        SetEnabled(name, false);

    fWaveView->SetImage(fWave.get(), false);
    fWaveView->ImageChanged(1);
    TIntRect selection = fRect;
    fWaveView->SetSelectionRect(selection);
    // The region follows the selection of the whole wave's view.
    fWaveView->AddListener(this);
    move(160, 50);
    resize(1024, 770);
    ShowRegion();
}

TAnalyzeAberrationWindow::~TAnalyzeAberrationWindow()
{
    StopListening();
    for (TImageWidget* v : {fWaveView, fRegionView, fReferenceView})
        v->SetImage(nullptr, false);
}

void TAnalyzeAberrationWindow::SetEnabled(const char* name, bool on)
{
    if (auto* w = findChild<QWidget*>(QLatin1String(name)))
        w->setEnabled(on);
}

void TAnalyzeAberrationWindow::ShowRegion()
{
    fRegionView->SetImage(fRegion.get(), false);
    fRegionView->ImageChanged(1);
    fReferenceView->SetImage(fReference.get(), false);
    if (fReference)
        fReferenceView->ImageChanged(1);
    ShowPeaks();
}

void TAnalyzeAberrationWindow::ShowPeaks()
{
    ShowPeakList(fWaveView, &fWavePeaks);
    ShowPeakList(fRegionView, &fPeaks);
    ShowPeakList(fReferenceView, fReference ? &fPeaks : nullptr);
}

void TAnalyzeAberrationWindow::Fail(const QString& message)
{
    fMessage = message;
    ShowAlert(message);
}

QString TAnalyzeAberrationWindow::ResultText() const { return fResults->toPlainText(); }

void TAnalyzeAberrationWindow::Calibrate()
{
    for (TImage* image : {fWave.get(), fRegion.get()}) {
        image->SetScale(fSampling, fSampling);
        image->SetCalibrationUnit(kUnitAngstrom);
        image->UpdateUnitStrings();
    }
}

void TAnalyzeAberrationWindow::DropModel()
{
    fShapeModel.reset();
    fReferenceView->SetImage(nullptr, false);
    fReference.reset();
    fShapeView->SetImage(nullptr, false);
    fRealPart->SetImage(nullptr);
    fImagPart->SetImage(nullptr);
    fRealPart->update();
    fImagPart->update();
    fShapeNumber->blockSignals(true);
    fShapeNumber->setRange(1, 1);
    fShapeNumber->blockSignals(false);
    fShapeNumber->setEnabled(false);
    for (const char* name : {"shapeFunction", "symmetrize", "fitAberrations", "applyAberrations"})
        SetEnabled(name, false);
}

void TAnalyzeAberrationWindow::doFindPeaks()
{
    bool ok1 = false, ok2 = false;
    TWavePeakSearch search;
    search.threshold = fThreshold->text().toFloat(&ok1);
    search.minDistance = fMinDistance->text().toInt(&ok2);
    search.mode = fSearchMode->currentIndex() + 1;
    search.findMinima = fFindMinima->isChecked();
    if (!ok1 || !ok2 || !(search.threshold >= 0 && search.threshold <= 1) || search.minDistance < 0) {
        Fail(QStringLiteral("The threshold must be a fraction from 0 to 1 and the distance a whole number"));
        return;
    }
    QString message;
    std::vector<TPeak> found;
    if (!FindWavePeaks(*fRegion, search, found, &message)) {
        Fail(message);
        return;
    }
    if (found.empty()) {
        Fail(QStringLiteral("Failed to find any peaks for the specified parameters"));
        return;
    }
    fPeaks = std::move(found);
    fWavePeaks = fPeaks;
    for (TPeak& p : fWavePeaks) {
        p.x += fRect.left;
        p.y += fRect.top;
    }
    fPeakCount->setText(QStringLiteral("%1 peaks").arg(fPeaks.size()));
    std::vector<float> values;
    values.reserve(fWavePeaks.size());
    for (const TPeak& p : fWavePeaks)
        values.push_back(p.value);
    fHistogram->SetPeakValues(values);
    if (fSingleType->isChecked() || fHistogram->PeakGroups().empty()) {
        fPeakTypes->clear();
        fPeakTypes->addItem(RangeText(fHistogram->MinValue(), fHistogram->MaxValue()));
    }
    DropModel();
    AssignPeakTypes();
    SetEnabled("distanceMatrix", true);
    SetEnabled("createSymmetrizedWave", true);
    ShowRegion();
}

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

void TAnalyzeAberrationWindow::selectRulerTool(bool checked)
{
    fRangeTool->setChecked(checked);
    SetCurrentTool(checked ? 5 : 0);
}

void TAnalyzeAberrationWindow::createPeakGroup()
{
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
    for (std::vector<TPeak>* list : {&fPeaks, &fWavePeaks})
        for (TPeak& p : *list)
            if (g.lower <= p.value && p.value <= g.upper) {
                p.third = g.type;
                p.colour = g.colour;
            }
    SetEnabled("apply", true);
    ShowPeaks();
}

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

bool TAnalyzeAberrationWindow::generateDistanceMatrix()
{
    DropModel();
    if (fPeaks.empty()) {
        Fail(QStringLiteral("There is no peak list associated with the image"));
        return false;
    }
    Calibrate();
    TPeakList list;
    for (const TPeak& p : fPeaks)
        list.AddPeak(&p);
    fShapeModel = std::make_unique<TAtomicShapeModel>(*fRegion, &list, nullptr);
    // Text that is no number gives radius 0, which the model refuses.
    fShapeModel->maxRadius = fMaxRadius->text().toInt();
    QString message;
    if (!fShapeModel->BuildDistanceMatrix(fHistogram->PeakGroups(), &message)) {
        fShapeModel.reset();
        Fail(message);
        return false;
    }
    SetEnabled("shapeFunction", true);
    SetEnabled("resetAnalysis", true);
    return true;
}

bool TAnalyzeAberrationWindow::generateShapeFunctions()
{
    if (!fShapeModel)
        return false;
    Calibrate();
    QString message;
    if (!fShapeModel->SolveShapeFunctions(&message)) {
        Fail(message);
        return false;
    }
    const int types = fShapeModel->TypeCount();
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

void TAnalyzeAberrationWindow::showAtomicShape(int shape)
{
    if (shape < 1 || !fShapeModel || fShapeModel->TypeCount() < 2 || fShapeModel->TypeCount() < shape)
        return;
    ShowShape(shape - 1, 1);
    update();
}

bool TAnalyzeAberrationWindow::generateSymmetrizedMotif()
{
    if (!fShapeModel || !fShapeModel->HasShapes())
        return false;
    Calibrate();
    fReferenceView->SetImage(nullptr, false);
    fReference.reset();
    if (!fShapeModel->BuildMotif() || !fShapeModel->Motif())
        return false;
    fReference = std::make_unique<TImage>(*fShapeModel->Motif());
    fReference->SetScale(fRegion->XScale(), fRegion->XScale());
    fReference->SetCalibrationUnit(fRegion->GetCalibrationUnit());
    fReference->UpdateUnitStrings();
    fReference->SetComplexDisplayMode(fWave->GetComplexDisplayMode());
    fReference->SetName(QStringLiteral("Symmetrized Wave"));
    ShowRegion();
    SetEnabled("fitAberrations", true);
    return true;
}

void TAnalyzeAberrationWindow::createSymmetrizedWave()
{
    if (generateDistanceMatrix() && generateShapeFunctions())
        generateSymmetrizedMotif();
}

void TAnalyzeAberrationWindow::doFitAberrations()
{
    if (!fReference)
        return;
    TAberrationFitOptions options;
    for (int i = 0; i < kFittableAberrationCount; ++i)
        options.fit[std::size_t(i)] = fFit[std::size_t(i)]->isChecked();
    options.sampling = fSampling;
    options.wavelength = fWavelength;
    TLogSink sink(fResults);
    const TAberrationFitRun run =
        RunAberrationFit(*fWave, fRect, *fRegion, *fReference, options, fTables, sink, [this](const TImage& region) {
            if (fShapeModel)
                fShapeModel->SetModelImage(region);
        });
    if (run.failed) {
        Fail(run.message);
        return;
    }
    for (const QString& line : run.summary)
        fResults->appendPlainText(line);
    // The region as the fit corrects it.
    QString message;
    if (auto corrected = CorrectedRegion(*fWave, fRect, fTables.fitted, fWavelength, &message)) {
        fRegionView->SetImage(nullptr, false);
        fRegion = std::move(corrected);
        ShowRegion();
    }
    for (const char* name : {"applyAberrations", "printAberrations"})
        SetEnabled(name, true);
    SetFocusButton(true);
}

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
    fWaveView->SetImage(corrected.get(), false);
    fWave = std::move(corrected);
    fWaveView->ImageChanged(1);
    const QRect cut = AberrationRegionRect(fRect);
    fRegionView->SetImage(nullptr, false);
    fRegion = std::make_unique<TImage>(*fWave, &cut);
    ZeroAberrationValues(fTables.fitted);
    ShowRegion();
    SetEnabled("checkFocus", true);
}

void TAnalyzeAberrationWindow::printAberrations()
{
    AppendToLog(AberrationReportText(fTables.accumulated, fWavelength));
    ShowLog();
}

void TAnalyzeAberrationWindow::doResetAnalysis()
{
    fWaveView->SetImage(nullptr, false);
    fWave = std::make_unique<TImage>(*fInitialWave);
    fWaveView->SetImage(fWave.get(), false);
    fWaveView->ImageChanged(1);
    fTables = TAberrationFitTables{};
    DropModel();
    for (const char* name : {"printAberrations", "checkFocus"})
        SetEnabled(name, false);
    fFocusValue->setEnabled(false);
    SetEnabled("dFocusText", false);
    const QRect cut = AberrationRegionRect(fRect);
    fRegionView->SetImage(nullptr, false);
    fRegion = std::make_unique<TImage>(*fWave, &cut);
    clearPeakGroups();
    fResults->clear();
    ShowRegion();
}

void TAnalyzeAberrationWindow::SetFocusButton(bool armed)
{
    fCheckFocusArmed = armed;
    fCheckFocus->disconnect(this);
    if (armed) {
        fCheckFocus->setText(QStringLiteral("Check Focus"));
        connect(fCheckFocus, &QPushButton::clicked, this, &TAnalyzeAberrationWindow::doCheckFocus);
    } else {
        fCheckFocus->setText(QStringLiteral("Apply Focus"));
        connect(fCheckFocus, &QPushButton::clicked, this, &TAnalyzeAberrationWindow::doApplyFocus);
    }
}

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
    corrected.reset();
    TFocusScan scan;
    if (!ScanFocus(square, a, b, fKilovolts, fSampling, scan, &message)) {
        Fail(message);
        return;
    }
    fScanPoints = int(scan.focus.size());
    ShowFocusScanPlot(scan);
    fBestFocus = scan.focus[std::size_t(scan.best)];
    fFocusValue->setText(QString::asprintf("%.0f", double(fBestFocus)));
    fFocusValue->setEnabled(true);
    SetEnabled("dFocusText", true);
    fResults->appendPlainText(QString::asprintf("dFocus = %.0f A", double(fBestFocus)));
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

double TAnalyzeAberrationWindow::amplitudeSigma(float focus) { return AmplitudeSigmaAtFocus(*fWave, focus, fWavelength); }

void TAnalyzeAberrationWindow::SetRegion(const TIntRect& rect)
{
    fRect = rect;
    const QRect cut = AberrationRegionRect(fRect);
    fRegionView->SetImage(nullptr, false);
    fRegion = std::make_unique<TImage>(*fWave, &cut);
    fPeaks = fWavePeaks;
    for (TPeak& p : fPeaks) {
        p.x -= fRect.left;
        p.y -= fRect.top;
    }
    DropModel();
    for (const char* name : {"checkFocus"})
        SetEnabled(name, false);
    fFocusValue->setEnabled(false);
    SetEnabled("dFocusText", false);
    ShowRegion();
}

void TAnalyzeAberrationWindow::updateSelectionRect()
{
    const auto* s = dynamic_cast<const TSelection*>(fWaveView->Selection());
    if (!s || fFollowing)
        return;
    TIntRect r = DoubleRectToIntRect(s->ObjectRect());
    const int W = fWave->Width(), H = fWave->Height();
    // A square with the larger side, kept inside the wave.
    const int side = std::min({std::max(r.right - r.left, r.bottom - r.top), W, H});
    if (side < 16)
        return;
    r.left = std::clamp(r.left, 0, W - side);
    r.top = std::clamp(r.top, 0, H - side);
    r.right = r.left + side;
    r.bottom = r.top + side;
    if (r.left == fRect.left && r.top == fRect.top && r.right == fRect.right && r.bottom == fRect.bottom)
        return;
    fFollowing = true;
    TIntRect shown = r;
    fWaveView->SetSelectionRect(shown);
    fFollowing = false;
    SetRegion(r);
}

bool TAnalyzeAberrationWindow::HandleMessage(TMessage* message)
{
    if (!message || message->code != TImageWidget::kSelectionChanged)
        return false;
    updateSelectionRect();
    return true;
}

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
    auto* analysis = new TAnalyzeAberrationWindow(*image, hasRegion ? &region : nullptr,
                                                  ApplicationIERecord().microscope.voltage);
    analysis->setWindowTitle(QStringLiteral("Analyze Aberrations for ") + image->GetName());
    analysis->show();
    analysis->raise();
    return analysis;
}
