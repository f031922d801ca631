#include "reconstruction/ui/aberration/TAnalyzeAberrationWindow.h"

#include "core/Alerts.h"
#include "core/RectConversions.h"
#include "fileformats/open/TIERecord.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "imagewindow/TImageWidget.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/selections/TSelection.h"
#include "reconstruction/aberration/AberrationAnalysis.h"
#include "reconstruction/aberration/AberrationAnnealing.h"
#include "reconstruction/aberration/AberrationCorrection.h"
#include "reconstruction/focalseries/ReconstructionSink.h"
#include "reconstruction/focalseries/SeriesPreparation.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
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
    const int W = wave.Width(), H = wave.Height();
    fRect = {0, 0, W, H};
    if (region) {
        const TIntRect r{std::max(0, region->left), std::max(0, region->top), std::min(W, region->right),
                         std::min(H, region->bottom)};
        if (r.right - r.left >= 16 && r.bottom - r.top >= 16)
            fRect = r;
    }
    const QRect cut = AberrationRegionRect(fRect);
    fRegion = std::make_unique<TImage>(*fWave, &cut);

    auto* top = new QHBoxLayout(this);
    auto* views = new QVBoxLayout;
    fWaveView = new TImageWidget(this);
    fWaveView->setObjectName(QStringLiteral("exitWave"));
    fReferenceView = new TImageWidget(this);
    fReferenceView->setObjectName(QStringLiteral("symmetrizedWave"));
    for (TImageWidget* v : {fWaveView, fReferenceView}) {
        v->setFixedSize(300, 300);
        views->addWidget(v);
    }
    top->addLayout(views);
    auto* controls = new QVBoxLayout;
    auto* grid = new QGridLayout;
    fThreshold = Field("peakThreshold", "0.5", this);
    fMinDistance = Field("minPeakDistance", "5", this);
    fMaxRadius = Field("maxR", "4", this);
    fMinFocus = Field("minFocus", "-40", this);
    fMaxFocus = Field("maxFocus", "40", this);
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
    controls->addLayout(grid);
    fPeakCount = new QLabel(QStringLiteral("0 peaks"), this);
    fPeakCount->setObjectName(QStringLiteral("peakCount"));
    controls->addWidget(fPeakCount);
    auto* boxes = new QGridLayout;
    for (int i = 0; i < kFittableAberrationCount; ++i) {
        const TFittableAberration& a = kFittableAberrations[i];
        fFit[std::size_t(i)] = new QCheckBox(QString::fromLatin1(a.listPrefix), this);
        fFit[std::size_t(i)]->setObjectName(QLatin1String(a.checkBox));
        fFit[std::size_t(i)]->setChecked(i < 2);
        boxes->addWidget(fFit[std::size_t(i)], i / 5, i % 5);
    }
    controls->addLayout(boxes);
    const std::pair<QPushButton*, void (TAnalyzeAberrationWindow::*)()> buttons[] = {
        {Button("findPeaks", "Find Peaks", this), &TAnalyzeAberrationWindow::doFindPeaks},
        {Button("symmetrize", "Build Symmetrized Wave", this), &TAnalyzeAberrationWindow::doBuildReference},
        {Button("fitAberrations", "Fit Aberrations", this), &TAnalyzeAberrationWindow::doFitAberrations},
        {Button("checkFocus", "Check Focus", this), &TAnalyzeAberrationWindow::doCheckFocus},
        {Button("applyFocus", "Apply Focus", this), &TAnalyzeAberrationWindow::doApplyFocus},
        {Button("resetAnalysis", "Reset", this), &TAnalyzeAberrationWindow::doResetAnalysis},
    };
    for (const auto& b : buttons) {
        controls->addWidget(b.first);
        connect(b.first, &QPushButton::clicked, this, b.second);
    }
    fResults = new QPlainTextEdit(this);
    fResults->setObjectName(QStringLiteral("aberrations2"));
    fResults->setReadOnly(true);
    controls->addWidget(fResults);
    top->addLayout(controls);
    resize(760, 640);
    ShowRegion();
}

TAnalyzeAberrationWindow::~TAnalyzeAberrationWindow()
{
    fWaveView->SetImage(nullptr, false);
    fReferenceView->SetImage(nullptr, false);
}

void TAnalyzeAberrationWindow::Unbind()
{
    // The views read their images when rebound: let go before they change.
    fWaveView->SetImage(nullptr, false);
    fReferenceView->SetImage(nullptr, false);
}

void TAnalyzeAberrationWindow::ShowRegion()
{
    fWaveView->SetImage(fRegion.get(), false);
    fWaveView->ImageChanged(1);
    fReferenceView->SetImage(fReference.get(), false);
    if (fReference)
        fReferenceView->ImageChanged(1);
}

void TAnalyzeAberrationWindow::Fail(const QString& message)
{
    fMessage = message;
    ShowAlert(message);
}

QString TAnalyzeAberrationWindow::ResultText() const { return fResults->toPlainText(); }

void TAnalyzeAberrationWindow::doFindPeaks()
{
    Unbind();
    bool ok1 = false, ok2 = false;
    TWavePeakSearch search;
    search.threshold = fThreshold->text().toFloat(&ok1);
    search.minDistance = fMinDistance->text().toInt(&ok2);
    if (!ok1 || !ok2 || !(search.threshold >= 0 && search.threshold <= 1) || search.minDistance < 0) {
        Fail(QStringLiteral("The threshold must be a fraction from 0 to 1 and the distance a whole number"));
        return;
    }
    QString message;
    if (!FindWavePeaks(*fRegion, search, fPeaks, &message)) {
        Fail(message);
        return;
    }
    fPeakCount->setText(QStringLiteral("%1 peaks").arg(fPeaks.size()));
    fReference.reset();
    ShowRegion();
}

void TAnalyzeAberrationWindow::doBuildReference()
{
    Unbind();
    bool ok = false;
    const int radius = fMaxRadius->text().toInt(&ok);
    if (!ok || radius < 2) {
        Fail(QStringLiteral("The maximum radius must be a whole number of at least 2 pixels"));
        return;
    }
    if (fPeaks.empty())
        doFindPeaks();
    Unbind();
    QString message;
    fReference = SymmetrizedReference(*fRegion, fPeaks, {}, radius, &message);
    if (!fReference) {
        Fail(message);
        return;
    }
    ShowRegion();
}

void TAnalyzeAberrationWindow::doFitAberrations()
{
    Unbind();
    if (!fReference) {
        doBuildReference();
        if (!fReference)
            return;
    }
    TAberrationFitOptions options;
    for (int i = 0; i < kFittableAberrationCount; ++i)
        options.fit[std::size_t(i)] = fFit[std::size_t(i)]->isChecked();
    options.sampling = fSampling;
    options.wavelength = fWavelength;
    TLogSink sink(fResults);
    const TAberrationFitRun run = RunAberrationFit(*fWave, fRect, *fRegion, *fReference, options, fTables, sink);
    if (run.failed) {
        Fail(run.message);
        return;
    }
    for (const QString& line : run.summary)
        fResults->appendPlainText(line);
    // The region as the fit corrects it.
    QString message;
    if (auto corrected = CorrectedRegion(*fWave, fRect, fTables.fitted, fWavelength, &message)) {
        Unbind();
        fRegion = std::move(corrected);
        fReference.reset();
        fPeaks.clear();
        ShowRegion();
    }
}

void TAnalyzeAberrationWindow::doResetAnalysis()
{
    Unbind();
    fTables = TAberrationFitTables{};
    const QRect cut = AberrationRegionRect(fRect);
    fRegion = std::make_unique<TImage>(*fWave, &cut);
    fReference.reset();
    fPeaks.clear();
    fPeakCount->setText(QStringLiteral("0 peaks"));
    fResults->clear();
    ShowRegion();
}

void TAnalyzeAberrationWindow::doCheckFocus()
{
    bool ok1 = false, ok2 = false;
    const float a = fMinFocus->text().toFloat(&ok1), b = fMaxFocus->text().toFloat(&ok2);
    TFocusScan scan;
    QString message;
    if (!ok1 || !ok2) {
        Fail(QStringLiteral("The focus range must be two numbers"));
        return;
    }
    if (!ScanFocus(*fRegion, a, b, fKilovolts, fSampling, scan, &message)) {
        Fail(message);
        return;
    }
    fBestFocus = scan.focus[std::size_t(scan.best)];
    fResults->appendPlainText(QString::asprintf("dFocus = %.0f A", double(fBestFocus)));
}

void TAnalyzeAberrationWindow::doApplyFocus()
{
    Unbind();
    QString message;
    auto changed = ApplyFocusToWave(*fRegion, fBestFocus, fWavelength, &message);
    if (!changed) {
        Fail(message);
        return;
    }
    fRegion = std::move(changed);
    fBestFocus = 0;
    fReference.reset();
    fPeaks.clear();
    ShowRegion();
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
