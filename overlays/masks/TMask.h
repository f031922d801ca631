#pragma once
// A Fourier mask drawn over an image (kind 'mask'). Each kind builds a real
// weight array of the image's size; masks tell their listeners with 'cMsk'
// when they were made or changed.
//
// Geometry is kept in displayed image pixels about the image centre
// (width div 2, height div 2), the origin of a Fourier transform; screen
// positions go through the object's conversions (the owner window).
#include <QPointF>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/TCommander.h"
#include "core/TObject.h"

class QPainter;
class TArray;
class TImage;
struct TMaskFrame;

// The image a mask lies on (its window's image), installed by the window
// layer; without one masks know no image.
class TMask;
using TMaskImageFinder = TImage* (*)(const TMask* mask);
void SetMaskImageFinder(TMaskImageFinder finder);
TImage* FindMaskImage(const TMask* mask);

class TMask : public TObject, public TCommander {
public:
    static constexpr std::uint32_t kMaskKind = 'mask';
    static constexpr std::uint32_t kChangedCode = 'cMsk';
    enum MaskKind : int { kCircle = 0, kSpot = 1, kLattice = 2, kWedge = 3, kLine = 4 };
    // Parts a hit test finds.
    enum Handle : int { kNoHandle = 0, kBody = 1, kWest = 9, kEast = 5, kNorth = 3, kSouth = 7, kFirst = 10, kSecond = 11 };

    explicit TMask(MaskKind kind);
    // Centred on the image.
    TMask(MaskKind kind, const TImage& image);
    ~TMask() override;
    MaskKind GetMaskKind() const { return fMaskKind; }

    // A new real array of the image's size holding the weights (0 to 1);
    // null when the mask's values describe no shape.
    virtual std::unique_ptr<TArray> CreateMaskArray(const TImage& image) const = 0;
    // Multiplies the image's pixels by the mask; false with a message when
    // the mask cannot be built.
    bool ApplyToImage(TImage& image, QString& error) const;

    // Sends 'cMsk' (no data) to the listeners.
    void NotifyChanged();

    bool IsOpaque() const { return fOpaque; }
    void SetOpaque(bool on) { fOpaque = on; }
    // The soft edge's width as typed; kept while the edge is switched off.
    float EdgeWidth() const { return fEdgeWidth; }
    // A width above 0 switches the soft edge on, 0 (or less) off.
    void SetEdgeWidth(float w)
    {
        fEdgeWidth = w > 0.0f ? w : 0.0f;
        fUseSoftEdge = fEdgeWidth > 0.0f;
    }
    bool UsesSoftEdge() const { return fUseSoftEdge; }
    void SetUseSoftEdge(bool on) { fUseSoftEdge = on; }
    // The edge the mask arrays are built with: none while it is switched off.
    float SoftEdgeWidth() const { return fUseSoftEdge ? fEdgeWidth : 0.0f; }
    float CenterX() const { return fCenterX; }
    float CenterY() const { return fCenterY; }
    int DragHandle() const { return fDragHandle; }
    // The calibration that labels the description: the current one of the
    // image under the mask (it may be recalibrated while the mask lives),
    // else the values taken from the image the mask was made on.
    void SetDescribedImage(const TImage* image);
    float DescribedScale() const;
    int DescribedUnit() const;

    // Mouse protocol in screen coordinates. HitTest records the part found
    // and answers whether the point hits the mask.
    virtual bool HitTest(QPointF /*screen*/) { return false; }
    // One drag step of the recorded part towards the pointer.
    virtual void DragTo(QPointF /*screen*/, Qt::KeyboardModifiers /*modifiers*/) {}
    // Alt-click: multiplicities and widths by the handle under the point.
    virtual void AltClick(QPointF /*screen*/, bool /*shift*/) {}
    // Press: selects (or deselects on a miss); with Alt also AltClick and
    // 'cMsk'. True when the press hit the mask.
    bool Press(QPointF screen, Qt::KeyboardModifiers modifiers);
    // The text shown in the information window.
    virtual QString Description() const { return QString(); }
    void GetDescription(char* text) override;
    bool Contains(QPoint point) override;
    // The callback when one is set, else the overlay menu handler.
    bool ContextMenu(QContextMenuEvent* event) override;
    bool IsDataObject() override { return true; }

    // Called after each edit (the option windows listen).
    void SetEditedHandler(std::function<void()> handler) { fEdited = std::move(handler); }
    // Called once from the destructor (the option window closes).
    void SetDestroyedHandler(std::function<void()> handler) { fDestroyed = std::move(handler); }
    void ReportEdited() const
    {
        if (fEdited)
            fEdited();
    }

protected:
    // After a copy: no handler, no active handle, not shown anywhere.
    void ResetCopy()
    {
        fEdited = nullptr;
        fDestroyed = nullptr;
        fDragHandle = kNoHandle;
    }
    TMaskFrame FrameFor(const TImage& image) const;
    QPointF ToScreen(double x, double y);   // image pixel -> screen
    QPointF ToImage(QPointF screen);        // screen -> image pixel
    QPointF CenterOnScreen() { return ToScreen(fCenterX, fCenterY); }
    double ScreenZoom();
    // Handles: 8 x 8 green squares; hit squares of +-half pixels.
    static void DrawHandle(QPainter* painter, QPointF at);
    static bool NearHandle(QPointF at, QPointF p, double half) { return std::abs(at.x() - p.x()) <= half && std::abs(at.y() - p.y()) <= half; }
    static void DrawArrow(QPainter* painter, QPointF from, QPointF to);

    // The infinite line through (x, y) along (dx, dy), clipped to the image;
    // false when it misses the image or has no direction.
    bool ClipToImage(double x, double y, double dx, double dy, QPointF* a, QPointF* b) const;

    MaskKind fMaskKind;
    int fImageWidth = 0, fImageHeight = 0;
    float fCenterX = 0.0f, fCenterY = 0.0f;
    bool fOpaque = false;
    float fEdgeWidth = 0.0f;
    bool fUseSoftEdge = false;
    int fDragHandle = kNoHandle;
    float fDescribedScale = 1.0f;
    int fDescribedUnit = 0;
    std::function<void()> fEdited;
    std::function<void()> fDestroyed;
};
