#pragma once
// "Analyze Propagate Wave": the exit wave of an image window (copied) with
// its peaks (copied, or found here as maxima of the phase) in an image view
// beside the trajectory plot. The wave is propagated from the starting to
// the ending focus and sampled at every peak. A peak picked in the plot is
// selected in the image view and the other way round; a peak deleted there
// (Alt-click) or here (Delete) loses its row in every result; a new peak
// search discards the results, which no longer describe the peaks.
#include <memory>

#include "reconstruction/ui/propagation/TPropagationWindow.h"

class TImage;
class TImageWidget;
class TImageWindow;
class TPeakList;

class TPropagatePeaksWindow : public TPropagationWindow {
    Q_OBJECT
public:
    enum { kVoltage = 0, kSampling = 1, kStartFocus = 2, kEndFocus = 3, kFocusStep = 5 };
    // peaks may be null.
    TPropagatePeaksWindow(const TImage& wave, const TPeakList* peaks, QWidget* parent = nullptr);
    ~TPropagatePeaksWindow() override;

    const TImage& Wave() const { return *fWave; }
    // The peaks shown in the image view, or null.
    TPeakList* PeakList() const;
    TImageWidget* ImageView() const { return fImageView; }
    int SelectedPeak() const { return fSelectedPeak; }

    bool HandleMessage(TMessage* message) override;

protected:
    bool Propagate(QString* message) override;
    bool CanPropagate() const override;
    TFocusSeries CurrentSeries() const override { return fSeries; }
    void PlateGeometry(int* width, int* height, float* sampling) const override;
    bool HandleOwnCommand(int command) override;
    void PeakPicked(int row) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowPeakList(std::unique_ptr<TPeakList> list);
    // Results made for other peaks than the list's are dropped.
    void CheckPeaksMatch();
    std::unique_ptr<TImage> fWave;
    TPeakList* fPeakList = nullptr; // owned by the image view's display list
    TImageWidget* fImageView = nullptr;
    TFocusSeries fSeries;
    int fSelectedPeak = -1;
};

// The image window's "Analyze Wave Propagation at Peaks..." ('ApPk'): the
// window on its wave and its first peak list.
TPropagatePeaksWindow* OpenPropagatePeaksWindow(TImageWindow& window);
