#pragma once
// "Analyze Aberrations for <image>": on a region of a complex exit wave (the
// image window's selection, else the whole wave) the atoms are found as
// peaks of the phase, a round shape per atom type is fitted and the wave
// rebuilt from those shapes as the symmetrized reference, and the phase
// between region and reference gives the ticked aberrations
// (AberrationAnalysis.h, AberrationFit.h). The region's focus can be
// scanned and changed, and the fitted corrections applied to the region.
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "core/ValueTypes.h"
#include "peaks/TPeak.h"
#include "reconstruction/aberration/AberrationCoefficients.h"
#include "reconstruction/aberration/AberrationFit.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TImage;
class TImageWidget;
class TImageWindow;

class TAnalyzeAberrationWindow : public QWidget {
    Q_OBJECT
public:
    // The wave (copied), its region (pixels; null: all of it) and the
    // microscope voltage of the program's record.
    TAnalyzeAberrationWindow(const TImage& wave, const TIntRect* region, float kilovolts, QWidget* parent = nullptr);
    ~TAnalyzeAberrationWindow() override;

    const std::vector<TPeak>& Peaks() const { return fPeaks; }
    const TImage* Reference() const { return fReference.get(); }
    const TImage& Region() const { return *fRegion; }
    const TAberrationFitTables& Tables() const { return fTables; }
    QString LastMessage() const { return fMessage; }
    QString ResultText() const;
    double Wavelength() const { return fWavelength; }

public slots:
    void doFindPeaks();
    void doBuildReference();
    void doFitAberrations();
    void doResetAnalysis();
    void doCheckFocus();
    void doApplyFocus();

private:
    void Fail(const QString& message);
    void ShowRegion();
    void Unbind();
    std::unique_ptr<TImage> fWave;
    std::unique_ptr<TImage> fRegion;
    std::unique_ptr<TImage> fReference;
    TIntRect fRect{};
    std::vector<TPeak> fPeaks;
    TAberrationFitTables fTables;
    double fWavelength = 0.0196865;
    float fSampling = 0.2f;
    float fKilovolts = 300;
    QString fMessage;
    float fBestFocus = 0;
    TImageWidget *fWaveView = nullptr, *fReferenceView = nullptr;
    QLineEdit *fThreshold = nullptr, *fMinDistance = nullptr, *fMaxRadius = nullptr, *fMinFocus = nullptr,
              *fMaxFocus = nullptr;
    std::array<QCheckBox*, kFittableAberrationCount> fFit{};
    QLabel* fPeakCount = nullptr;
    QPlainTextEdit* fResults = nullptr;
};

// The image window's command: refused with an alert for a wave that is not
// complex or not calibrated; else the window on its selection.
TAnalyzeAberrationWindow* OpenAnalyzeAberrationWindow(TImageWindow& window);
