#pragma once
// The selected region of an image window: a rectangle ('tsel'), an oval
// ('osel') or a polygon ('psel'). The image commands read its bounding
// rectangle in image pixels; the oval and polygon forms also answer which
// pixels lie inside them.
#include <QPointF>
#include <cstdint>
#include <vector>

#include "core/TObject.h"
#include "core/ValueTypes.h"

class TSelection : public TObject {
public:
    static constexpr std::uint32_t kRectKind = 'tsel';

    // A finished selection of the rectangle (image pixels).
    explicit TSelection(const TDoubleRect& objectRect);

    const TDoubleRect& ObjectRect() const { return fObjectRect; }
    void SetObjectRect(const TDoubleRect& r) { fObjectRect = r; }
    bool IsFinished() const { return fFinished; }
    bool IsCompleted() const { return fCompleted; }
    bool IsChanged() const { return fChanged; }
    void SetChanged(bool on) { fChanged = on; }

    // Whether the image pixel (x, y) belongs to the region; the test is made
    // at the pixel's centre.
    virtual bool ContainsPixel(int x, int y) const;

protected:
    TDoubleRect fObjectRect;
    bool fFinished = true;
    bool fCompleted = true;
    bool fChanged = false;
};

class TOvalSelection : public TSelection {
public:
    static constexpr std::uint32_t kOvalKind = 'osel';
    // The oval inscribed in the rectangle.
    explicit TOvalSelection(const TDoubleRect& objectRect);
    bool ContainsPixel(int x, int y) const override;
};

class TPolygonSelection : public TSelection {
public:
    static constexpr std::uint32_t kPolygonKind = 'psel';
    // A closed polygon (image pixels); its bounding rectangle follows.
    explicit TPolygonSelection(const std::vector<QPointF>& vertices);
    const std::vector<QPointF>& Vertices() const { return fVertices; }
    bool ContainsPixel(int x, int y) const override;

private:
    std::vector<QPointF> fVertices;
};
