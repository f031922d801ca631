#pragma once
// "Analyze Aberrations for <image>": the whole exit wave ("exitWave") with
// its analysis region as the selection, which the region ("WaveFunction")
// follows, made square. Atoms are found as peaks of the phase; their values
// are plotted as a histogram ("peakHistogram") whose ruler ranges become
// peak groups (atom species, coloured). From the typed peaks the distance
// matrix, the round shape of each species ("atomicShapeWidget", radial
// profile in "RealPartS"/"ImagPartS", species chosen with "spinBox") and
// the symmetrized motif ("SymmetrizedWaveFunction") are built step by step
// (TAtomicShapeModel); the phase between region and motif gives the ticked
// aberrations (AberrationFit.h). "checkFocus" first scans the focus of the
// corrected wave, then applies the proposed focus; editing the range arms
// the scan again. The fitted corrections can be applied to the wave.
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "core/TListener.h"
#include "core/ValueTypes.h"
#include "peaks/TPeak.h"
#include "reconstruction/aberration/AberrationCoefficients.h"
#include "reconstruction/aberration/AberrationFit.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class TAtomicShapeModel;
class TGraphWidget;
class TImage;
class TImageWidget;
class TImageWindow;
class TPeakHistogramDisplay;

class TAnalyzeAberrationWindow : public QWidget, public TListener {
    Q_OBJECT
public:
    // The wave (copied), its region (pixels; null: the default square) and
    // the microscope voltage of the program's record.
    TAnalyzeAberrationWindow(const TImage& wave, const TIntRect* region, float kilovolts, QWidget* parent = nullptr);
    ~TAnalyzeAberrationWindow() override;

    // Peaks of the region (region pixels) and of the wave (wave pixels).
    const std::vector<TPeak>& Peaks() const { return fPeaks; }
    const std::vector<TPeak>& WavePeaks() const { return fWavePeaks; }
    const TImage* Reference() const { return fReference.get(); }
    const TImage& Region() const { return *fRegion; }
    const TImage& ExitWave() const { return *fWave; }
    TIntRect AnalysisRegion() const { return fRect; }
    const TAtomicShapeModel* ShapeModel() const { return fShapeModel.get(); }
    const TAberrationFitTables& Tables() const { return fTables; }
    QString LastMessage() const { return fMessage; }
    QString ResultText() const;
    double Wavelength() const { return fWavelength; }
    bool CheckFocusArmed() const { return fCheckFocusArmed; }
    float BestFocus() const { return fBestFocus; }
    int ScanPoints() const { return fScanPoints; }
    // The image last shown by "Apply Focus" (owned by its own window).
    const TImage* FocusCorrectedWave() const { return fFocusCorrected; }

    bool HandleMessage(TMessage* message) override;

public slots:
    void doFindPeaks();
    bool generateDistanceMatrix();
    bool generateShapeFunctions();
    bool generateSymmetrizedMotif();
    void createSymmetrizedWave();
    void doFitAberrations();
    void applyAberrationsToWave();
    void printAberrations();
    void doResetAnalysis();
    void doCheckFocus();
    void doApplyFocus();
    void activateCheckFocus();
    void activateAddPeakType(bool on);
    void createPeakGroup();
    void updatePeakGroup(int group);
    void applyPeakGroups();
    void clearPeakGroups();
    void useSingleAtomPeak();
    void selectRulerTool(bool checked);
    void showAtomicShape(int shape);
    void updateSelectionRect();
    // Standard deviation of the amplitude of the wave's central square
    // (side up to 256) after a focus change (A).
    double amplitudeSigma(float focus);

private:
    void Fail(const QString& message);
    void SetRegion(const TIntRect& rect);
    void ShowRegion();
    void ShowPeaks();
    void AssignPeakTypes();
    void DropModel();
    // The shape picture and radial profile of a type (oversampled by a factor above 1).
    void ShowShape(int type, int oversampling);
    void SetFocusButton(bool armed);
    void Calibrate();
    void SetEnabled(const char* name, bool on);
    std::unique_ptr<TImage> CorrectedExitWave(QString* message) const;
    std::unique_ptr<TImage> fWave, fInitialWave;
    std::unique_ptr<TImage> fRegion;
    std::unique_ptr<TImage> fReference;
    std::unique_ptr<TAtomicShapeModel> fShapeModel;
    TIntRect fRect{};
    std::vector<TPeak> fPeaks, fWavePeaks;
    TAberrationFitTables fTables;
    double fWavelength = 0.0196865;
    float fSampling = 0.2f;
    float fKilovolts = 300;
    QString fMessage;
    float fBestFocus = 0;
    int fScanPoints = 0;
    bool fCheckFocusArmed = true;
    bool fFollowing = false;
    const TImage* fFocusCorrected = nullptr;
    TImageWidget *fWaveView = nullptr, *fRegionView = nullptr, *fReferenceView = nullptr, *fShapeView = nullptr;
    TGraphWidget *fRealPart = nullptr, *fImagPart = nullptr;
    TPeakHistogramDisplay* fHistogram = nullptr;
    QLineEdit *fThreshold = nullptr, *fMinDistance = nullptr, *fMaxRadius = nullptr, *fMinFocus = nullptr,
              *fMaxFocus = nullptr, *fFocusValue = nullptr;
    std::array<QCheckBox*, kFittableAberrationCount> fFit{};
    QCheckBox* fSingleType = nullptr;
    QCheckBox* fFindMinima = nullptr;
    QComboBox* fSearchMode = nullptr;
    QListWidget* fPeakTypes = nullptr;
    QSpinBox* fShapeNumber = nullptr;
    QToolButton* fRangeTool = nullptr;
    QPushButton* fCheckFocus = nullptr;
    QLabel* fPeakCount = nullptr;
    QPlainTextEdit* fResults = nullptr;
};

// The image window's command: refused with an alert for a wave that is not
// complex or not calibrated; else the window on its selection.
TAnalyzeAberrationWindow* OpenAnalyzeAberrationWindow(TImageWindow& window);
