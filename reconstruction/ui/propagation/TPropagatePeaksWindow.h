#pragma once
// "Analyze Propagate Wave": the exit wave of an image window (copied) with
// its peaks (copied, or found here) in an image view beside the trajectory
// plot. The image view takes the image window's peak and lattice commands
// (Image menu, and the panel's Find Peaks..., Extract Average Peak Motif and
// Find Peaks At Lattice Points), its statistics, colour tables and complex
// display modes (View menu). The wave is propagated from the starting to the
// ending focus and sampled at every peak, shown in the image view as it
// goes. A peak picked in the plot is selected in the image view and the
// other way round; a peak deleted there (Alt-click) or here (Delete) loses
// its row in every result; a command that replaces the peak list discards
// the results, which no longer describe the peaks. Control+Shift+W closes
// every window of this kind.
#include <memory>

#include "reconstruction/ui/propagation/TPropagationWindow.h"

class QMenu;
class TImage;
class TImageWidget;
class TImageWindow;
class TPeakList;
struct TPeakCommandView;

class TPropagatePeaksWindow : public TPropagationWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'Tomo';
    enum {
        kVoltage = 0,
        kSampling = 1,
        kStartFocus = 2,
        kEndFocus = 3,
        kFocusStep = 5,
        kAverageRadius = 6,
        kPlotPeakData = 7,
        kExtractPeakMotif = 12,
        kFindPeaksAtLattice = 13,
        kUseMotif = 14,
        kXcfValue = 15,
    };
    // peaks may be null.
    TPropagatePeaksWindow(const TImage& wave, const TPeakList* peaks);
    ~TPropagatePeaksWindow() override;

    const TImage& Wave() const { return *fWave; }
    // The peaks shown in the image view, or null.
    TPeakList* PeakList() const;
    TImageWidget* ImageView() const { return fImageView; }
    const TImage* PeakMotif() const { return fPeakMotif.get(); }
    int SelectedPeak() const { return fSelectedPeak; }
    // Brings the menus' enabled and checked states up to date.
    void RefreshMenus();
    // The document window's Processing and View items act on the image view.
    void SetupMenuCallBacks() override;
    // The rules of Calibrate... and Image Info.
    bool CanCalibrate() const;
    bool CanShowImageInfo() const;

    bool HandleMessage(TMessage* message) override;

public slots:
    void doFindPeaks();
    void doFitPeaksAsSingleGaussians();
    void doFitPeaksAsDoubleGaussians();
    void doAddLattice();
    void doEditLattice();
    void doFitLattice();
    void doKeepPeaksAtLattice();
    void doKeepPeaksNotAtLattice();
    void doKeepPeaksInSelection();
    void doKeepPeaksNotInSelection();
    void doSavePeaksToStructureFile();
    void doSavePeaksToTextFile();
    void doLoadPeaksFromTextFile();
    // Calibrates the wave from the ruler selected in the image view.
    void doCalibrate();
    // "Image Information" of the wave; a new calibration reaches "sampling".
    void doShowImageInfo();
    void on_actionImageMenuAboutToShow() override;
    void on_actionViewMenuAboutToShow() override;
    void on_actionColorModeMenuAboutToShow() override;

protected:
    bool Propagate(QString* message) override;
    bool CanPropagate() const override;
    TFocusSeries CurrentSeries() const override { return fSeries; }
    void PlateGeometry(int* width, int* height, float* sampling) const override;
    bool HandleOwnCommand(int command) override;
    bool CanOwnCommand(int command) const override
    {
        return command == kExtractPeakMotif || command == kFindPeaksAtLattice;
    }
    void OwnControlsChanged() override;
    const std::vector<TOrderStep>& OrderOfWork() const override;
    void PeakPicked(int row) override;
    void ShowPropagatedWave(const TImage& wave) override;
    void PropagationEnded() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TPeakCommandView PeakView();
    void ShowPeakList(std::unique_ptr<TPeakList> list);
    // After a command that replaced the view's peak list: the window follows it.
    void TakeOverPeakList();
    // Results made for other peaks than the list's are dropped.
    void CheckPeaksMatch();
    // "sampling" from the wave's calibration when it is in A or nm.
    void SamplingFromCalibration();
    std::unique_ptr<TImage> fWave;
    std::unique_ptr<TImage> fShownStep; // the wave at the focus reached, while propagating
    std::unique_ptr<TImage> fPeakMotif;
    // The peaks the window opened with: a search that leaves the view
    // without peaks falls back to them.
    std::unique_ptr<TPeakList> fOpeningPeaks;
    TPeakList* fPeakList = nullptr; // owned by the image view's display list
    TImageWidget* fImageView = nullptr;
    TImageWidget* fMotifView = nullptr;
    TFocusSeries fSeries;
    int fSelectedPeak = -1;
};

// The image window's "Analyze Wave Propagation at Peaks..." ('ApPk'): the
// window on its wave and its first peak list.
TPropagatePeaksWindow* OpenPropagatePeaksWindow(TImageWindow& window);
