#pragma once
// The window comparing the reconstructed exit wave, propagated to the focus
// of each image of the series, with the image's measured amplitude (left
// and right views, zoom and pan shared), with the cross-correlation maximum
// and the chi-square of the pair; the propagated focus can be moved away
// from the assigned one to see which fits best. In supplied mode (the run's
// last cycles were non-linear, which the linear transfer cannot reproduce)
// the waves come with the window and a focus change only records the focus.
#include <QWidget>
#include <memory>
#include <vector>

#include "core/ValueTypes.h"
#include "fileformats/open/TIERecord.h"
#include "reconstruction/focalseries/LensTransfer.h"

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TImage;
class TImageWidget;

class TPropagatedImagesWindow : public QWidget {
    Q_OBJECT
public:
    // waves: one per image in supplied mode (copied), else ignored;
    // amplitudes: one per image (copied); the exit wave is taken over.
    TPropagatedImagesWindow(const TIERecord& record, const std::vector<const TImage*>& waves,
                            const std::vector<const TImage*>& amplitudes, std::unique_ptr<TImage> exitWave,
                            bool wavesSupplied, QWidget* parent = nullptr);
    ~TPropagatedImagesWindow() override;

    int CurrentSet() const { return fCurrentSet; }
    int SetCount() const { return int(fAmplitudes.size()); }
    TImage* PropagatedWave(int set) const;
    float PropagatedFocus(int set) const { return fPropagatedFocus[std::size_t(set)]; }
    TIntRect ComparisonRect() const { return fComparisonRect; }

public slots:
    void displayNextSet();
    void displayPreviousSet();
    void propagatedFocusChanged(double value);
    void resetFocus();
    void createStackFromWaves();
    void createStackFromImageAmplitudes();

private:
    void Build(const std::vector<const TImage*>& waves, const std::vector<const TImage*>& amplitudes);
    void ComputePropagatedWave(float focus);
    // Stores a set's wave, in its list entry too, freeing the old one.
    void SetWave(int set, std::unique_ptr<TImage> wave);
    void ReleaseWaveView();
    void ShowMeasures();
    void ShowSet();
    void RenameWave();
    TIERecord fRecord;
    std::unique_ptr<TImage> fExitWave;
    std::vector<std::unique_ptr<TImage>> fWaves;
    std::vector<std::unique_ptr<TImage>> fAmplitudes;
    std::vector<TImage*> fWaveList, fAmplitudeList; // the views' lists
    bool fWaveListBound = false; // a set without a wave leaves the left view empty
    std::vector<float> fPropagatedFocus;
    int fCurrentSet = 0;
    int fWidth = 0, fHeight = 0;
    TIntRect fComparisonRect;
    bool fWavesSupplied = false;
    bool fInitialised = false;
    TLensArrays fTables;
    TImageWidget* fWaveView = nullptr;
    TImageWidget* fAmplitudeView = nullptr;
    QPushButton *fNext = nullptr, *fPrevious = nullptr;
    QDoubleSpinBox* fFocus = nullptr;
    QLineEdit* fAssigned = nullptr;
    QLabel *fXcf = nullptr, *fChi = nullptr;
};
