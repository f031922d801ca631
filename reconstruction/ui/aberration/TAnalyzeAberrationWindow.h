#pragma once
// "Analyze Aberrations for <image>": the whole exit wave ("exitWave") with
// its analysis region as the selection, which the region ("WaveFunction")
// follows, made square. Atoms are found as peaks of the wave over the whole
// image, valued as the wave's display mode shows it, between "minPeakValue"
// and "maxPeakValue" (set from the display mode and the current peaks); a
// change of display mode revalues the peaks. Their values are plotted as a
// histogram ("peakHistogram") whose ruler ranges become peak groups (atom
// species, coloured). From the typed peaks the distance matrix, the round
// shape of each species ("atomicShapeWidget", radial profile in
// "RealPartS"/"ImagPartS", species chosen with "spinBox") and the
// symmetrized motif ("SymmetrizedWaveFunction") are built step by step
// (TAtomicShapeModel); the phase between region and motif gives the ticked
// aberrations (AberrationFit.h). "checkFocus" first scans the focus of the
// corrected wave, then applies the proposed focus; editing the range arms
// the scan again. The fitted corrections can be applied to the wave.
#include "app/window/TWindow.h"
#include "reconstruction/ui/aberration/AnalyzeAberrationForm.h"
#include <array>
#include <memory>
#include <vector>

#include "core/ValueTypes.h"
#include "fileformats/open/TIERecord.h"
#include "peaks/TPeak.h"
#include "reconstruction/aberration/AberrationCoefficients.h"
#include "reconstruction/aberration/AberrationFit.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QToolButton;
class TAtomicShapeModel;
class TGraphWidget;
class TImage;
class TImageWidget;
class TImageWindow;
class TPeakHistogramDisplay;
class TPeakList;

class TAnalyzeAberrationWindow : public TWindow {
    Q_OBJECT
public:
    // The wave (copied), its region (pixels; null: the default square), the
    // microscope voltage of the program's record and the wave's peaks
    // (copied; null: none yet, "findPeaks" finds them).
    TAnalyzeAberrationWindow(const TImage& wave, const TIntRect* region, float kilovolts,
                             const TPeakList* peaks = nullptr);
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
    // The window's copy of the program's reconstruction record: each fit
    // stores its sampling, voltage and fitted aberrations here.
    const TIERecord& Record() const { return fRecord; }
    QString LastMessage() const { return fMessage; }
    QString ResultText() const;
    double Wavelength() const { return fWavelength; }
    bool CheckFocusArmed() const { return fCheckFocusArmed; }
    float BestFocus() const { return fBestFocus; }
    int ScanPoints() const { return fScanPoints; }
    // The image last shown by "Apply Focus" (owned by its own window).
    const TImage* FocusCorrectedWave() const { return fFocusCorrected; }

    // 'EPks' (peaks edited), 'chCM' (a view's display mode), 'chIM' (the
    // wave's image), 'chsl' (the wave view's selection).
    bool HandleMessage(TMessage* message) override;
    // Re-reads the peak values at their places by the wave's display mode.
    void RefreshPeakValues();

public slots:
    void doFindPeaks();
    void doUpdatePeaks();
    // "minPeakValue" and "maxPeakValue" for the next search.
    void setPeakSearchCriteria(bool findMinima);
    bool generateDistanceMatrix();
    bool generateShapeFunctions();
    bool generateSymmetrizedMotif();
    void createSymmetrizedWave();
    void doFitAberrations();
    void applyAberrationsToWave();
    // The exit wave corrected by the fitted coefficients, in a window of its own.
    void correctAberratedWaveFunction();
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
    // The region of the exit wave corrected with the fitted coefficients (no
    // defocus) replaces the region shown; the exit wave stays as it is.
    void updateExitWave();
    // Copy, Paste, Paste Into and Save are those of the profile plot that
    // has the focus; the window itself has none.
    void doCommandCopy() override;
    void doCommandPaste() override;
    void doCommandPasteInto() override;
    void doCommandSave() override;
    void on_actionFileMenuAboutToShow() override;
    void on_actionEditMenuAboutToShow() override;
    // Standard deviation of the amplitude of the wave's central square
    // (side up to 256) after a focus change (A).
    double amplitudeSigma(float focus);

private:
    TGraphWidget* FocusedPlot() const;
    void Fail(const QString& message);
    void DisplayModeChanged(const TImage* changed);
    void RenewPeakState();
    void RebuildHistogram();
    // Peaks of the wave (wave pixels) become the analysis' peaks: region
    // peaks, histogram, types, and the model steps made available; given
    // peaks keep their values, types and colours; found ones are read by the
    // display mode and typed by the peak groups.
    void TakePeaks(std::vector<TPeak> wavePeaks, bool found);
    void ListenToPeaks();
    void SetRegion(const TIntRect& rect);
    void ShowRegion();
    void ShowPeaks();
    void AssignPeakTypes();
    void DropModel();
    // The reference, the profiles and the steps that need a solved model.
    void DropStepsAfterModel();
    // The region's peaks in the pixels of the model's image (its corner in
    // the region subtracted), and the model given them.
    std::vector<TPeak> ModelPeaks() const;
    void GiveModelPeaks();
    // The shape picture and radial profile of a type (oversampled by a factor above 1).
    void ShowShape(int type, int oversampling);
    void SetFocusButton(bool armed);
    // What every fit leaves, whether it ended, stopped or failed.
    void FitEnded();
    // The "calibration" and "voltage" fields into the sampling, voltage and
    // wavelength, and the images calibrated; false after a message.
    bool Calibrate();
    void SetEnabled(const char* name, bool on);
    std::unique_ptr<TImage> CorrectedExitWave(QString* message) const;
    std::unique_ptr<TImage> fWave, fInitialWave;
    std::unique_ptr<TImage> fRegion;
    std::unique_ptr<TImage> fReference;
    std::unique_ptr<TAtomicShapeModel> fShapeModel;
    TIntRect fRect{};
    // The part of the region (its pixels) the next shape model covers.
    TIntRect fRegionSize{};
    std::vector<TPeak> fPeaks, fWavePeaks;
    TAberrationFitTables fTables;
    TIERecord fRecord;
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
    TAnalyzeAberrationForm fForm;
    QLineEdit *fMinPeak = nullptr, *fMaxPeak = nullptr, *fMinDistance = nullptr, *fMaxRadius = nullptr, *fMinFocus = nullptr,
              *fMaxFocus = nullptr, *fFocusValue = nullptr;
    std::array<QCheckBox*, kFittableAberrationCount> fFit{};
    QCheckBox* fSingleType = nullptr;
    QCheckBox* fFindMinima = nullptr;
    QComboBox* fSearchMode = nullptr;
    QListWidget* fPeakTypes = nullptr;
    QSpinBox* fShapeNumber = nullptr;
    QToolButton* fRangeTool = nullptr;
    QPushButton* fCheckFocus = nullptr;
    QListWidget *fFitted = nullptr, *fAccumulated = nullptr;
};

// The image window's command: refused with an alert for a wave that is not
// complex or not calibrated; else the window on its selection.
TAnalyzeAberrationWindow* OpenAnalyzeAberrationWindow(TImageWindow& window);
