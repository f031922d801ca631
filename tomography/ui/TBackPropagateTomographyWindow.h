#pragma once
// "Back Propagation Tomography": an exit wave propagated through a range of
// depths into a complex volume (or a volume opened as it is), shown section by
// section in the centre, with a dock of numbered controls: the planes and
// optics, the g-square Wilson filter, the value range and peak limits, the
// 3D peak search, the peak motif and its correlation filter, the depth
// cross-sections and the model made of the peaks.
#include "app/window/TWindow.h"
#include "core/ValueTypes.h"
#include "core/ui/DialogResponder.h"

#include <memory>

class TBackPropagation;
class TBackPropagateTomographyWidget;
class TCrossSectionImageWidget;
class TImage;
class TImage3D;
class TImageWidget;
struct TPeak3D;

// Control numbers of the form.
enum TTomographyControl : int {
    kTomoVoltage = 0,
    kTomoSamplingX = 1,
    kTomoSamplingY = 2,
    kTomoFocusIncrement = 3,
    kTomoPropagateStart = 4,
    kTomoPropagateEnd = 5,
    kTomoPropagatePhase = 7,
    kTomoSave = 8,
    kTomoZeroModulus = 9,
    kTomoScatteredWave = 10,
    kTomoWilsonFilter = 11,
    kTomoWilsonGMax = 12,
    kTomoMinValue = 13,
    kTomoMaxValue = 14,
    kTomoMinPeakValue = 15,
    kTomoMaxPeakValue = 16,
    kTomoShowPeaks = 17,
    kTomoFindPeaks = 18,
    kTomoPeaksAtCurrentDepth = 19,
    kTomoPeakModulus = 20,
    kTomoPeakPhase = 21,
    kTomoAnalyzeTilt = 24,
    kTomoGrayPalette = 25,
    kTomoRainbowPalette = 26,
    kTomoTemperaturePalette = 27,
    kTomoPeakHistogram = 28,
    kTomoDisplayMotif = 29,
    kTomoCCThreshold = 30,
    kTomoCCThresholdValue = 31,
    kTomoCC3D = 32,
    kTomoEllipsoidRadius = 33,
    kTomoIntensityRange = 34,
    kTomoCreateModel = 35,
    kTomoColumnView = 36,
    kTomoStartingPlane = 37,
    kTomoEndingPlane = 38,
    kTomoPropagateGroup = 39,
    kTomoPeakGroup = 40,
    kTomoDisplayGroup = 41,
    kTomoFindPeakMotif = 42,
    kTomoPeakMotifSize = 43,
    kTomoSquareModulus = 44,
    kTomoHighestPeak = 45,
    kTomoHighestPeakRadius = 46,
    kTomoThresholdPhase = 47,
};

class TBackPropagateTomographyWindow : public TWindow, public TDialogResponder {
    Q_OBJECT
public:
    // On a copy of the wave.
    explicit TBackPropagateTomographyWindow(const TImage& wave);
    // On a copy of the volume.
    explicit TBackPropagateTomographyWindow(TImage3D* volume);
    ~TBackPropagateTomographyWindow() override;

    TBackPropagation* Model() const { return fModel.get(); }
    TBackPropagateTomographyWidget* View() const { return fView; }
    TCrossSectionImageWidget* ModulusView() const { return fModulusView; }
    TCrossSectionImageWidget* PhaseView() const { return fPhaseView; }
    TImageWidget* MotifView() const { return fMotifView; }
    bool ShowPeaks() const { return fShowPeaks; }
    bool ShowPeaksAtCurrentDepth() const { return fShowPeaksAtCurrentDepth; }
    // The checked palette button: 25 grey, 26 rainbow, 27 temperature, 0 none.
    int CheckedPalette() const;

    // Numbered controls first; other codes go to the window base.
    bool handleCommand(int code) override;
    bool HandleMessage(TMessage* message) override;

public slots:
    void peakSelected(TPeak3D* peak);
    void focusIncrementEdited(const QString& text);
    void startingPlaneEdited(const QString& text);
    void endingPlaneEdited(const QString& text);
    void imageIndexChanged(int index);

private:
    void BuildForm();
    void CommonSetup();
    void AfterModelChanged();
    void WriteValueRange();
    void WritePlanes(const char* format);
    void ShowCrossSections();
    void ReadPropagationFields();
    void UpdateControlWindow();

    void PropagatePhase();
    void SaveVolume();
    void ZeroModulus();
    void ToggleScatteredWave();
    void WilsonFilter();
    void FindPeaks();
    void Palette(int command);
    void PeakHistogram();
    void BuildMotifWhenAbsent();
    void DisplayMotif();
    void CCThreshold();
    void CreateModel();
    void ColumnView();
    void FindPeakMotif();
    void SquareModulus();

    std::unique_ptr<TBackPropagation> fModel;
    TBackPropagateTomographyWidget* fView = nullptr;
    TCrossSectionImageWidget* fModulusView = nullptr;
    TCrossSectionImageWidget* fPhaseView = nullptr;
    TImageWidget* fMotifView = nullptr;
    bool fShowPeaks = true;
    bool fShowPeaksAtCurrentDepth = false;
};

// Opens the window from the image window's Back Propagation Tomography.
void InstallTomographyWindows();
