#pragma once
// An outline oval over an image or a drawing widget (a circle when its
// aspect is 1), optionally filled. It is no selection: it cuts or masks no
// data. The centre stays put; the outline and the four handles resize it
// through the pointer. Centre and radius are in object coordinates (image
// pixels), the vertical half axis is aspect x radius.
//
// Handle codes: 0 nothing, 1 the outline (found by Contains), 3 top, 5 right,
// 7 bottom or the outline (found by the handle test), 9 left.
#include <QColor>
#include <QPointF>
#include <QRect>
#include <array>
#include <cstdint>

#include "core/TObject.h"

class TOval : public TObject {
public:
    static constexpr std::uint32_t kOvalKind = 'tovl';
    enum HandleCode : int { kNone = 0, kOutline = 1, kTopHandle = 3, kRightHandle = 5, kBottomHandle = 7,
                            kLeftHandle = 9 };

    // A non-positive aspect would divide by zero in the hit tests: it is taken as 1.
    TOval(float cx, float cy, float radius, float aspect, const QColor& color, TObjectHost* host = nullptr);

    QPointF Center() const { return {fCx, fCy}; }
    float Radius() const { return fRadius; }
    // The object rectangle follows and the host repaints.
    void SetRadius(float r);
    float Aspect() const { return fAspect; }
    QColor Color() const { return fColor; }
    void SetColor(const QColor& c) { fColor = c; }
    bool IsFilled() const { return fFilled; }
    void SetFilled(bool on) { fFilled = on; }
    int HandleCode() const { return fHandleCode; }

    // (round(cx - r), round(cy - aspect r), round(cx + r), round(cy + aspect r)),
    // halves away from zero, as a QRect from corner to corner.
    QRect ObjectBox() const;
    // Left, right, top, bottom, object coordinates.
    std::array<QPointF, 4> HandlePoints() const;

    bool HitTestHandle(QPoint* point) override;
    bool Contains(QPoint point) override;
    bool MouseDown(QMouseEvent* event, int tool) override;
    bool MouseMove(QMouseEvent* event, int tool) override;
    // The resize step: the outline passes through the screen point.
    void ResizeTo(QPointF screen);
    void Draw(QPainter* painter) override;
    virtual void DrawDragFrame(QPainter* painter);
    virtual void DrawHandles(QPainter* painter);
    void GetDescription(char* text) override;
    TObject* Clone() override;

protected:
    QPointF ScreenCenter();
    double ScreenRho(QPointF p);

    float fCx, fCy, fRadius, fAspect;
    int fHandleCode = kNone;
    QColor fColor;
    bool fFilled = false;
};

// The same oval with aspect 1.
class TCircle : public TOval {
public:
    TCircle(float cx, float cy, float radius, const QColor& color, TObjectHost* host = nullptr)
        : TOval(cx, cy, radius, 1.0f, color, host) {}
    TObject* Clone() override { return new TCircle(*this); }
};
