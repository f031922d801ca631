#pragma once
// The volume display window: a volume (its own copy) rendered as a textured
// volume in a 3D graph, with a control dock (black and white levels, texture
// detail, colour tables, complex display mode, colour scales with the
// brightness/contrast lookup display, grid) and a slice dock (X, Y and Z
// slices with their pictures and Extract Slice). Print and Save Screen take
// the rendered graph. Without OpenGL the graph is replaced by a notice; the
// controls and slices still work.
#include "app/window/TWindow.h"

#include <QList>
#include <QRgb>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class Q3DScatter;
class TColorTableDisplayFrame;
class TColorTableFrame;
class TImage3D;
class TImage3DVolumeDisplay;
class TImageControlDockWidget;
class TImageStack;
class TLUTDisplay;

class TImage3DVolumeDisplayWindow : public TWindow {
    Q_OBJECT
public:
    explicit TImage3DVolumeDisplayWindow(TImage3D* volume);
    explicit TImage3DVolumeDisplayWindow(TImageStack* stack);
    ~TImage3DVolumeDisplayWindow() override;

    // Whether a volume of this size can be shown (its copy and textures fit
    // memory); the message names the size when not.
    static bool CanDisplay(int nx, int ny, int nz, bool complex, QString* message);

    TImage3D* Volume() const { return fVolume.get(); }
    TImage3DVolumeDisplay* Renderer() const { return fRenderer; }
    TColorTableDisplayFrame* OutputScale() const { return fOutputScale; }
    Q3DScatter* Graph() const { return fGraph; }
    double Minimum() const { return fMinimum; }
    double Maximum() const { return fMaximum; }
    double BlackValue() const { return fBlackValue; }
    double WhiteValue() const { return fWhiteValue; }
    double BlackPercent() const { return fBlackPercent; }
    double WhitePercent() const { return fWhitePercent; }
    int CurrentColorTable() const { return fCurrentColorTable; }
    QRgb PickColor() const { return fPickColor; }

    // Called by the renderer once it knows the data range.
    void SetMaximumValue(double value);
    void SetMinimumValue(double value);
    // The slice under a slider as a new image, shown; returns it (null when none).
    TImage* ExtractSlice(int axis);
    void SetupMenuCallBacks() override;

public slots:
    void toggleColorTable1(bool enabled) { ToggleColorTable(1, enabled); }
    void toggleColorTable2(bool enabled) { ToggleColorTable(2, enabled); }
    void toggleColorTable3(bool enabled) { ToggleColorTable(3, enabled); }
    void invertLUT();
    void resetLUT();
    void setPickColor(QRgb pickColor);
    void on_actionFileMenuAboutToShow() override;
    void doCommandSaveScreen() override;
    void doCommandPrint() override;
    void displayBlackLevel(double value);
    void displayWhiteLevel(double value);
    void blackLevelEdited(const QString& text);
    void whiteLevelEdited(const QString& text);
    void blackLevelMoved(int levelInPercent);
    void whiteLevelMoved(int levelInPercent);
    void extractXSlice() { ExtractSlice(0); }
    void extractYSlice() { ExtractSlice(1); }
    void extractZSlice() { ExtractSlice(2); }
    void updateVolumeDisplay();

private:
    void Construct(TImage3D* volume, const QString& name);
    void BuildForm();
    void SetupDisplay();
    void BuildColorTables();
    void ToggleColorTable(int table, bool enabled);
    QImage RenderPicture() const;

    std::unique_ptr<TImage3D> fVolume;
    TImage3DVolumeDisplay* fRenderer = nullptr;
    TImageControlDockWidget* fControlDock = nullptr;
    QWidget* fContainer = nullptr;
    Q3DScatter* fGraph = nullptr;
    TColorTableFrame* fInputScale = nullptr;
    TColorTableDisplayFrame* fOutputScale = nullptr;
    TColorTableFrame* fColorScale = nullptr;
    TColorTableFrame* fPickColors = nullptr;
    TColorTableFrame* fTableFrames[3] = {};
    TLUTDisplay* fLUT = nullptr;
    QRgb fPickColor = qRgba(0, 0, 0, 255);
    int fCurrentColorTable = 1;
    double fMinimum = 0.0, fMaximum = 1.0;
    double fBlackValue = 0.0, fWhiteValue = 1.0;
    double fBlackPercent = 0.0, fWhitePercent = 100.0;
    QList<QRgb> fColorTable[3], fInputTable, fOutputTable;

    // Controls, by the names their object names carry.
    QLabel* fMinValueLabel = nullptr;
    QLabel* fMaxValueLabel = nullptr;
    QLineEdit* fMinEdit = nullptr;
    QLineEdit* fMaxEdit = nullptr;
    QSlider* fMinSlider = nullptr;
    QSlider* fMaxSlider = nullptr;
    QCheckBox* fTransparent = nullptr;
    QRadioButton* fDetail[3] = {};
    QRadioButton* fSelectTable[3] = {};
    QComboBox* fComplexMode = nullptr;
    QPushButton* fInvert = nullptr;
    QPushButton* fReset = nullptr;
    QCheckBox* fLogScale = nullptr;
    QSlider* fBrightness = nullptr;
    QSlider* fContrast = nullptr;
    QCheckBox* fShowGrid = nullptr;
    QPushButton* fUpdate = nullptr;
    QCheckBox* fSliceCheck[3] = {};
    QPushButton* fExtract[3] = {};
    QSlider* fSliceSlider[3] = {};
    QLabel* fSliceLabel[3] = {};
    QCheckBox* fDrawSliceFrames = nullptr;
};
