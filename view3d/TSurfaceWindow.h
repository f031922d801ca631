#pragma once
// The surface-plot window of an image: the pixel values as heights over the
// (column, row) grid (the top row at the largest z), coloured by the image's
// colour table; display limits of the three axes, palettes, copy, print and
// Save Screen of the rendered plot. The window owns its image until the image
// drops it. Without OpenGL it keeps the data and says that it cannot draw.
#include "app/window/TImageHolderWindow.h"
#include "view3d/SurfaceData.h"
#include <QPoint>
#include <cstdint>

class TImage;
class TImageColorTable;
class TSurfaceSettingsDialog;
class Q3DSurface;
class QContextMenuEvent;
class QImage;

class TSurfaceWindow : public TImageHolderWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'srfc';

    explicit TSurfaceWindow(TImage* image);
    ~TSurfaceWindow() override;

    const TSurfaceData& Data() const { return fData; }
    // Null where no OpenGL context can be made (the data are kept anyway).
    Q3DSurface* Graph() const { return fGraph; }
    // The graph's colour ramp from a colour table (null: nothing changes); no repaint.
    void SetPalette(const TImageColorTable* table);
    const std::vector<std::pair<double, QColor>>& PaletteStops() const { return fStops; }
    // Shown ranges of the graph's axes: 0 X (columns), 1 Y (values), 2 Z (rows).
    void AxisRange(int axis, float* minimum, float* maximum) const;
    void SetAxisRange(int axis, float minimum, float maximum);
    TSurfaceSettingsDialog* SettingsDialog() const { return fSettings; }
    // The rendered plot at the graph's size; a null picture without a graph.
    QImage RenderPicture() const;

    void UpdateDisplay() override;
    bool handleCommand(int code) override;
    void SetupMenuCallBacks() override;

public slots:
    void doCommandPrint() override;
    void doCommandCopy() override;
    void doCommandSaveScreen() override;
    void on_actionFileMenuAboutToShow() override;
    void on_actionViewMenuAboutToShow() override;
    void on_actionDisplayTypeMenuAboutToShow() override;
    void on_actionColorModeMenuAboutToShow() override;
    void on_actionEditMenuAboutToShow() override;
    void doSetGrayScalePalette();
    void doSetBlackBodyPalette();
    void doSetRGB() {}
    void doSetRainbowPalette();
    // The display-limits dialog, made once, shown and raised.
    void setDisplayLimits();

protected:
    void HeldImageChanged() override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Creates the display-limits dialog at `global` the first time; shows and raises it.
    void ShowDisplayLimitsAt(QPoint global);

private:
    void Rebuild();
    void ApplyPalette(int code);

    TSurfaceData fData;
    Q3DSurface* fGraph = nullptr;
    class QSurface3DSeries* fSeries = nullptr;
    TSurfaceSettingsDialog* fSettings = nullptr;
    std::vector<std::pair<double, QColor>> fStops;
    float fRange[3][2] = {{0, 0}, {0, 0}, {0, 0}};
};

// Whether a 3D graph or an OpenGL view can be shown here (an OpenGL context
// can be made and the platform is not a headless one).
bool CanShowSurfaceGraph();

// A copy of the image, named like it, shown in a new surface window.
TSurfaceWindow* ShowSurfacePlot(const TImage& image);
