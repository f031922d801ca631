#pragma once
// The scale bar of a calibrated image: a bar one calibrated unit
// long with a tick across each end and the label "1" and the unit, below a
// horizontal bar or right of a vertical one.
#include <QColor>
#include <QPointF>
#include <QString>
#include <cstdint>

#include "core/TObject.h"

class TImage;

class TScaleMarker : public TObject {
public:
    // Its object kind is the annotations' ('anot'), so that every look-up,
    // count and removal of annotations takes it; this is its annotation kind.
    static constexpr std::uint32_t kMarkerKind = 'mrkr';

    // Centred on (x, y) in image pixels, length pixels long.
    TScaleMarker(int x, int y, int length, int unit, int orientation);
    // One unit of the image at its centre; false with a message when the
    // image has no usable x scale (the bar would have no length).
    static TScaleMarker* ForImage(const TImage& image, QString& error);
    // One unit of the image at its centre whatever the x scale, as scripts
    // ask for it; a unit under a pixel or past the image is cut to fit.
    static TScaleMarker* ForImageFitted(const TImage& image);
    static QString LabelForUnit(int unit);

    QPointF Start() const { return fStart; }
    QPointF End() const { return fEnd; }
    int Length() const { return fLength; }
    const QString& Label() const { return fLabel; }
    int Orientation() const { return fOrientation; }
    // 0 horizontal, 1 vertical; keeps the middle and the length.
    void SetOrientation(int orientation);
    QColor Color() const { return fColor; }
    void SetColor(const QColor& c) { fColor = c; }
    float LineWidth() const { return fLineWidth; }
    void SetLineWidth(float w) { fLineWidth = w > 0.0f ? w : 1.0f; }
    int TextSize() const { return fTextSize; }
    void SetTextSize(int size) { fTextSize = size < 1 ? 1 : size; }

    // A press on the bar takes it for a move (drag mode 1); a press on an
    // end selects it without a drag (modes 10, 11); the label is not a hit.
    bool HitTest(QPointF screen);
    bool Contains(QPoint p) override { return HitTest(QPointF(p)); }
    // Moves the whole bar (the ends do not stretch), only while selected;
    // both ends stay inside the owner's drawing rectangle.
    void DragTo(QPointF screen);
    // The callback when one is set, else the overlay menu handler.
    bool ContextMenu(QContextMenuEvent* event) override;
    // Screen pixels; the bar stops at the border of its owner's drawing rectangle.
    void Offset(int dx, int dy) override;
    void Draw(QPainter* painter) override;
    // The bare bar: a line annotation with the same ends, colour and line
    // width, without ticks or label, numbered ten times this one's number
    // (its user data, by which scripts find it).
    TObject* Clone() override;

private:
    QPointF ToScreen(QPointF p);
    QPointF ToObject(QPointF p);
    // The screen step the bar can take with both ends inside the limit.
    QPointF KeptStep(QPointF step);
    // The object rectangle (bar, ticks and label on screen once drawn), whole pixels.
    void SetObjectRect(double left, double top, double right, double bottom);

    QPointF fStart, fEnd;
    int fLength = 1;
    int fUnit = 0;
    int fOrientation = 0;
    QString fLabel;
    QColor fColor = Qt::green;
    int fTextSize = 14;
    float fLineWidth = 2.0f;
    QPointF fAnchor;
};
