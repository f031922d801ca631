#pragma once
// A simulated picture (projected potential, exit wave, image, image-plane
// wave, diffractogram): a TImage that remembers how it was tiled and scaled,
// can draw the specimen's atoms over itself and can own a live copy of the
// simulation that made it (TLiveImage), so focus, thickness and tilt changes
// recompute it in place. Its name record (SimulatedRecords.h) says what it is.
//
// The window layer reaches it through TSImageSeams: the current simulation,
// the palette's unit-cell counts, the live control window. Headless, every
// seam is empty. Interface thread only.
#include <functional>
#include <memory>

#include "core/ValueTypes.h"
#include "image/TImage.h"

class QPainter;
class TLiveImage;
class TMicroscope;
class TSimulation;
class TSpecimen;

class TSImage : public TImage {
public:
    static constexpr std::uint32_t kSImageKind = 'simg';

    TSImage(const TArray& array, float cellAngle);
    TSImage(const TSImage& source, const QRect* region = nullptr);
    ~TSImage() override;

    // ---- overrides ----
    void Draw(QPainter* painter) override;
    void Offset(int dx, int dy) override;
    bool MouseDoubleClick(QMouseEvent* event, int tool) override;
    void Zoom(float factor) override;
    void GetDescription(char* text) override;  // 256 bytes
    TObject* Clone() override;
    void RebuildDisplay(bool updateRange) override;
    bool ScaleBy(float factor) override;
    bool Tile(int nx, int ny) override;
    // Both as TImage's, then the atoms when `overlay` is set.
    using TImage::DrawImage;
    void DrawImage(QPainter* painter, const TIntRect* source, const TIntRect* target, bool overlay) override;
    void DrawImage(QPainter* painter, const TIntRect* target, bool overlay);

    // ---- pixels and overlay ----
    // A copy of `array` becomes the pixels; geometry, sampling and scale factor start afresh.
    void ReplacePixels(const TArray& array, float cellAngle);
    void DrawAtomOverlay(QPainter* painter);

    // ---- live recalculation ----
    // Makes this picture's own live copy of `simulation` from its record (kind
    // 6: image index; kind 5: exit-wave thickness). False with the message.
    bool PrepareLive(const TSimulation& simulation, QString& error);
    TLiveImage* Live() const { return fLive.get(); }
    TMicroscope* LiveMicroscope() const { return fLiveMicroscope; }
    // Each recomputes through the live copy, rebuilds the pixels and renames
    // the record; a failure leaves pixels and name as they were.
    bool RecalculateForMicroscope(QString& error);
    bool RecalculateForThickness(float thickness, QString& error);
    bool RecalculateForTilt(const double tilt[4], QString& error);

    // ---- fields ----
    int TileX() const { return fTileX; }
    int TileY() const { return fTileY; }
    float ScaleFactor() const { return fScaleFactor; }
    bool Overlay() const { return fOverlay; }
    void SetOverlay(bool on) { fOverlay = on; }
    TSpecimen* OverlaySpecimen() const { return fOverlaySpecimen; }
    void SetOverlaySpecimen(TSpecimen* specimen) { fOverlaySpecimen = specimen; }
    const TDoubleRect& DisplayRectangle() const { return fDisplayRect; }
    float Aspect() const { return fAspectRatio; }

private:
    void TakeDisplayRect();
    void ComputeAspect();
    void RebuildFromLive();
    void Rename();
    int fTileX = 1, fTileY = 1;
    float fScaleFactor = 1;
    TSpecimen* fOverlaySpecimen = nullptr;  // not owned
    std::unique_ptr<TLiveImage> fLive;
    TMicroscope* fLiveMicroscope = nullptr;  // the live copy's
    TDoubleRect fDisplayRect;
    bool fOverlay = false;
    float fAspectRatio = 1;
};

// What a simulated picture needs from the window layer.
struct TSImageSeams {
    std::function<TSimulation*()> currentSimulation;                 // null: none
    std::function<bool(int& nx, int& ny)> paletteUnitCells;          // false: not available
    std::function<void(TSImage* image)> showLiveControl;             // open or rebind the live window
    std::function<void(TSImage* image)> imageGoing;                  // the live window lets go
};
void SetSImageSeams(const TSImageSeams& seams);
const TSImageSeams& SImageSeams();

// Opens the live control for a simulated picture: makes its live copy from
// the current simulation when it has none, then shows the window. False
// (nothing shown) without a current simulation or when preparing fails.
bool ShowLiveMicroscopeControlWindow(TImage* image, QString& error);
