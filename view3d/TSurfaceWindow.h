#pragma once
// The surface-plot window of an image: the pixel values as heights over the
// (column, row) grid, coloured from the image's colour table. The window
// owns its image until the image drops it.
#include "app/window/TImageHolderWindow.h"
#include "view3d/SurfaceData.h"
#include <cstdint>

class TImage;
class Q3DSurface;

class TSurfaceWindow : public TImageHolderWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'srfc';

    explicit TSurfaceWindow(TImage* image);
    ~TSurfaceWindow() override;

    const TSurfaceData& Data() const { return fData; }
    // Null where no OpenGL context can be made (the data are kept anyway).
    Q3DSurface* Graph() const { return fGraph; }

    void UpdateDisplay() override;

protected:
    void HeldImageChanged() override;

private:
    void Rebuild();

    TSurfaceData fData;
    Q3DSurface* fGraph = nullptr;
    class QSurface3DSeries* fSeries = nullptr;
};

// Whether a 3D graph can be shown here (an OpenGL context can be made and
// the platform is not a headless one).
bool CanShowSurfaceGraph();
