#pragma once
// The graph ruler: a distance along the x axis of a plot, drawn as a
// double-headed arrow between two vertical lines with its length in the
// source image's calibration unit and in pixels. Ends live in data x and are
// kept inside the data's x extremes; the length is measured between the
// active curve's samples nearest to the ends. The host (plot window or
// widget) supplies the plot, its geometry and the line-trace marks.
#include "core/TObject.h"
#include "core/ValueTypes.h"
#include "plots/PlotData.h"
#include "plots/PlotView.h"
#include <QColor>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <vector>

class TImage;

class TGraphRulerHost {
public:
    virtual ~TGraphRulerHost() = default;
    virtual const TPlotData& RulerPlot() const = 0;
    virtual TPlotView RulerView() const = 0;
    // The widget's point list, when it plots one.
    virtual const std::vector<QPointF>* RulerPointList() const { return nullptr; }
    virtual const TImage* RulerSourceImage() const = 0;
    // Marks both ends on the bound line trace (nothing without one).
    virtual void RulerMarks(double x1, double x2) = 0;
    virtual void RulerClearMarks() = 0;
    virtual void RulerRepaint() = 0;
};

class TGraphRuler : public TObject {
public:
    static constexpr std::uint32_t kKind = 'RulR';
    enum : int { kDragNone = 0, kDragWhole = 1, kDragStart = 10, kDragEnd = 11 };

    // Both ends at the data x of the press point; the first drag moves the end.
    TGraphRuler(QPoint press, TGraphRulerHost* host, const TRGBAColor& lineColor);

    double StartX() const { return fStartX; }
    double EndX() const { return fEndX; }
    void SetEnds(double startX, double endX) { fStartX = startX; fEndX = endX; }
    double LineY() const { return fLineY; }
    bool WholeNumbers() const { return fWholeNumbers; }
    int UnitCode() const { return fUnitCode; }
    float UnitScale() const { return fUnitScale; }
    bool IsPlaced() const { return fPlaced; }
    void SetPlaced(bool placed) { fPlaced = placed; }
    bool IsFilled() const { return fFilled; }
    void SetFilled(bool filled) { fFilled = filled; }
    void SetFillColor(const QColor& colour) { fFillColor = colour; }
    int DragMode() const { return fHandleMode; }
    bool HasSource() const { return fSource != nullptr; }

    // Length between the samples nearest to the ends, in data units.
    float Length() const;
    // The label drawn above the line and the information-window text.
    QString LengthLabel() const;
    QString Description() const;
    // Label and description for a given length (exposed for tests).
    static QString LabelFor(float length, int unitCode, float unitScale, bool wholeNumbers);
    static QString DescriptionFor(float length, int unitCode, float unitScale, bool wholeNumbers);

    // Pixel points of the ends on the ruler line.
    QPoint StartPixel() const;
    QPoint EndPixel() const;

    void Draw(QPainter* painter) override;
    void Offset(int dx, int dy) override;
    bool Contains(QPoint point) override;
    bool MouseDown(QMouseEvent* event, int tool) override;
    bool MouseMove(QMouseEvent* event, int tool) override;
    void SetSelected(bool selected) override;
    bool HitTestHandle(QPoint* point) override;
    std::uint32_t GetType() override { return kKind; }
    void GetDescription(char* text) override;

    // Pointer forms of the event handlers (the events only give positions).
    bool PressAt(QPoint point);
    bool DragTo(QPoint point);

private:
    TGraphRulerHost* fHost;
    const TImage* fSource = nullptr;
    double fStartX = 0.0, fEndX = 0.0, fLineY = 0.0;
    bool fWholeNumbers = false, fFilled = false, fPlaced = false;
    int fHostIndex = -1;
    float fAnchorX = 0.0f;
    QColor fFillColor{255, 0, 0, 128};
    TRGBAColor fLineColor;
    int fUnitCode = 0;
    float fUnitScale = 1.0f;

    void UpdateLineY();
    double Clamp(double x) const;
    double DataXAt(QPoint p) const;
    float SnappedX(double x) const;
    void Mark();
};
