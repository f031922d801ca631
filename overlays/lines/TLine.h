#pragma once
// Measuring lines drawn over an image: the line ('line'), the ruler ('rulr',
// cyan), the arrow ('arow') and the line vector ('vect', only its tip is
// dragged). End points are image pixels; the length and angle are shown in
// the image's calibrated unit (x scale alone).
//
// Drag modes: 0 none, 1 the whole line, 10 the start, 11 the end. A new line
// starts in mode 11 so that press-drag-release draws it.
#include <QColor>
#include <QPointF>
#include <QString>
#include <cstdint>

#include "core/TObject.h"
#include "core/ValueTypes.h"

class TImage;

class TLine : public TObject {
public:
    static constexpr std::uint32_t kLineKind = 'line';
    static constexpr std::uint32_t kRulerKind = 'rulr';
    static constexpr std::uint32_t kArrowKind = 'arow';
    static constexpr std::uint32_t kVectorKind = 'vect';
    enum DragMode : int { kNoDrag = 0, kMoveLine = 1, kStartPoint = 10, kEndPoint = 11 };

    // A finished line between two image points.
    TLine(QPointF start, QPointF end, std::uint32_t kind = kLineKind);
    // Drawing starts at a screen point of the host.
    TLine(QPointF startScreen, TObjectHost* host, std::uint32_t kind = kLineKind);

    // Starts drawing at a screen point (both ends there, the end follows).
    void BeginDrawingAt(QPointF screen);

    QPointF Start() const { return fStart; }
    QPointF End() const { return fEnd; }
    void SetEndPoints(QPointF start, QPointF end);
    // Calibration of the image the line lies on (units per pixel, unit code).
    void SetCalibration(float xScale, int unit);
    void SetCalibrationFrom(const TImage& image);
    // Both ends from two screen points, the one further left first (the
    // second when their x are equal).
    void SetEndPointsFromScreen(QPointF p1, QPointF p2);
    float XScale() const { return fXScale; }
    int Unit() const { return fUnit; }

    double Length() const; // pixels
    // Degrees in (-90, 90], rising to the right positive; independent of
    // which end is the start.
    virtual double Angle() const;
    virtual QString Description() const;
    void GetDescription(char* text) override;

    // Screen hit test: ends (+-4 px) then the line (within 4 px).
    bool HitTest(QPointF screen);
    bool Contains(QPoint point) override { return HitTest(QPointF(point)); }
    // One drag step; Shift snaps an end to 0, 45 and 90 degrees. False when
    // nothing is being dragged.
    virtual bool DragTo(QPointF screen, Qt::KeyboardModifiers modifiers);
    bool MouseMove(QMouseEvent* event, int tool) override;
    // The callback when one is set, else the overlay menu handler.
    bool ContextMenu(QContextMenuEvent* event) override;
    // Image pixels, both ends stay inside the limit; the description is
    // shown either way.
    void Offset(int dx, int dy) override;
    // The description in the information window.
    void ReportInfo() override;
    void Draw(QPainter* painter) override;
    TObject* Clone() override;
    void SetLimitRect(const TDoubleRect& screen) { SetLimits(screen); }

    // Look.
    float LineWidth() const { return fLineWidth; }
    void SetLineWidth(float w) { fLineWidth = w > 0.0f ? w : 1.0f; }
    float HandleSize() const { return fHandleSize; }
    void SetHandleSize(float s) { fHandleSize = s > 0.0f ? s : 1.0f; }
    QColor LineColor() const { return fLineColor; }
    void SetLineColor(const QColor& c) { fLineColor = c; }
    QColor HandleColor() const { return fHandleColor; }
    void SetHandleColor(const QColor& c) { fHandleColor = c; }

protected:
    QString DescriptionWithPrefix(const QString& prefix, double angle) const;
    QPointF ToScreen(QPointF p);
    QPointF ToObject(QPointF p);
    bool InLimit(QPointF screen) const;

    QPointF fStart, fEnd;
    QPointF fAnchor; // screen
    float fLineWidth = 2.0f;
    float fHandleSize = 4.0f;
    QColor fLineColor = Qt::red;
    QColor fHandleColor = Qt::green;
    float fXScale = 1.0f;
    int fUnit = 0;
};
