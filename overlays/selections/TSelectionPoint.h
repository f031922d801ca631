#pragma once
// A single marked point ('Psel') shown as a cross (red, black, red), used by
// drawing widgets that ask for one position. It follows the pointer, also
// beyond the limit; its object point is the truth across zooms.
#include <QPointF>
#include <cstdint>

#include "core/TObject.h"
#include "core/ValueTypes.h"

class TSelectionPoint : public TObject {
public:
    static constexpr std::uint32_t kPointKind = 'Psel';

    // At an object point (image pixels).
    explicit TSelectionPoint(QPointF objectPoint, TObjectHost* host = nullptr);
    // At a screen point of the host.
    static TSelectionPoint* AtScreen(QPoint screen, TObjectHost* host);

    QPointF ObjectPoint() const { return fObjectPoint; }
    QPointF ScreenPoint();
    // The screen point +-4 on each side.
    TDoubleRect ScreenBox();

    bool Contains(QPoint point) override;
    bool MouseDown(QMouseEvent* event, int tool) override;
    bool MouseMove(QMouseEvent* event, int tool) override;
    void MoveTo(QPointF screen); // the move step
    void Offset(int dx, int dy) override; // screen pixels
    void Draw(QPainter* painter) override;
    void GetDescription(char* text) override;

private:
    QPointF fObjectPoint;
};
