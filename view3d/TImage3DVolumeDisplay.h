#pragma once
// The volume renderer of the volume display window: the volume as an 8-bit
// indexed 3D texture in a scatter graph, at three detail levels (the coarse
// one made at once, the finer ones a few planes per turn of a 0 ms timer),
// coloured through a 256-entry table assembled from a base table's alpha,
// the brightness/contrast level map and the window's output colour scale,
// with X, Y and Z slices drawn in the graph and as pictures.
//
// A child of its window: the timer goes with it. The graph belongs to the
// window's container, never to the renderer. Without a graph (no OpenGL) or
// on OpenGL ES (no volume item) the tables, levels and slice pictures still
// follow the controls; only the 3D drawing is missing.
#include <QList>
#include <QObject>
#include <QRgb>
#include <memory>

#include "tomography/VolumeRendering.h"

class QAbstractButton;
class QAbstractSlider;
class QLabel;
class QSlider;
class QTimer;
class TImage3D;
class TImage3DVolumeDisplayWindow;

class Q3DScatter;
class QCustom3DVolume;

class TImage3DVolumeDisplay : public QObject {
    Q_OBJECT
public:
    TImage3DVolumeDisplay(Q3DScatter* graph, TImage3D* volume, TImage3DVolumeDisplayWindow* window);
    ~TImage3DVolumeDisplay() override;

    // The view a window opens with: the front, turned this far to the side
    // and from above (degrees).
    static constexpr float kStartTurnDegrees = 25.0f;
    static constexpr float kStartTiltDegrees = 15.0f;

    void SetMediumDetailButton(QAbstractButton* button) { fMediumButton = button; }
    void SetHighDetailButton(QAbstractButton* button) { fHighButton = button; }
    void SetSliceLabels(QLabel* x, QLabel* y, QLabel* z);
    void SetBlackLevel(double value);
    void SetWhiteLevel(double value);
    void SelectColorTable1(bool enabled) { SelectColorTable(1, enabled); }
    void SelectColorTable2(bool enabled) { SelectColorTable(2, enabled); }
    void SelectColorTable3(bool enabled) { SelectColorTable(3, enabled); }
    void UpdateVolume();

    // What the window and the tests read.
    const TVolumeTextureLevels& Levels() const { return *fLevels; }
    int CurrentLevel() const;
    const QList<QRgb>& WorkingTable() const { return fWorking; }
    const int* LevelMap() const { return fMap; }
    double Brightness() const { return fBrightness; }
    double Contrast() const { return fContrast; }
    int SliceIndex(int axis) const { return fSliceIndex[axis]; }
    bool SliceShown(int axis) const { return fSliceOn[axis]; }
    bool TransparentLevels() const { return fTransparent; }
    bool TimerActive() const;
    QCustom3DVolume* VolumeItem() const { return fItem; }
    Q3DScatter* Graph() const { return fGraph; }

public slots:
    void sliceX(int enabled) { SetSlicing(0, enabled != 0); }
    void sliceY(int enabled) { SetSlicing(1, enabled != 0); }
    void sliceZ(int enabled) { SetSlicing(2, enabled != 0); }
    void adjustSliceX(int value) { AdjustSlice(0, value); }
    void adjustSliceY(int value) { AdjustSlice(1, value); }
    void adjustSliceZ(int value) { AdjustSlice(2, value); }
    void handleTimeout();
    void toggleLowDetail(bool enabled) { ShowLevel(kVolumeLow, enabled); }
    void toggleMediumDetail(bool enabled) { ShowLevel(kVolumeMedium, enabled); }
    void toggleHighDetail(bool enabled) { ShowLevel(kVolumeHigh, enabled); }
    void setSliceSliders(QSlider* sliderX, QSlider* sliderY, QSlider* sliderZ);
    void setPreserveOpacity(bool enabled);
    void adjustAlphaMultiplier(int value);
    void setDrawSliceFrames(int enabled);
    void setLogScale(int enabled) { fLogScale = enabled != 0; }
    void setBrightnessValue(int value);
    void setContrastValue(int value);
    void toggleTransparentBlackWhiteLevels(bool enabled);
    void setComplexDisplayMode(int mode);
    void invertLUT();
    void resetLUT();
    void toggleShowGrid(int enabled);
    void outputColorTableChanged();

private:
    void SetupGraph();
    void SelectColorTable(int table, bool enabled);
    void SetSlicing(int axis, bool on);
    void AdjustSlice(int axis, int value);
    void ShowLevel(int level, bool enabled);
    void RebuildCurrentTexture();
    void GiveTexture(int level);
    void UpdateTableAlpha();
    void ApplyColorTable();
    void UpdateSliceDisplay();
    void RenderSlices();
    const QList<QRgb>& OutputColours() const;

    TImage3D* fVolume;
    TImage3DVolumeDisplayWindow* fWindow;
    Q3DScatter* fGraph;
    QCustom3DVolume* fItem = nullptr;
    std::unique_ptr<TVolumeTextureLevels> fLevels;
    QTimer* fTimer = nullptr;
    QAbstractButton* fMediumButton = nullptr;
    QAbstractButton* fHighButton = nullptr;
    QAbstractSlider* fSliders[3] = {};
    QLabel* fSliceLabels[3] = {};
    int fSliceIndex[3] = {0, 0, 0};
    bool fSliceOn[3] = {false, false, false};
    bool fTransparent = false;
    bool fLogScale = false;
    double fBrightness = 0.5;
    double fContrast = 1.0;
    int fMap[256];
    QList<QRgb> fWorking, fTable[3];
    int fCurrentBase = 0;
};
