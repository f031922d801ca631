/*
 * Builds four red, unselected lines from the corner points and then treats them as one object:
 * drawing, window and drawing-area calls are each passed on to all four.
 */
#include "analysis/ui/symmetry/TUnitCellOutline.h"

#include "overlays/lines/TLine.h"

TUnitCellOutline::TUnitCellOutline(const double p1[2], const double p2[2], const double p3[2], const double p4[2])
{
    const QPointF a(p1[0], p1[1]), b(p2[0], p2[1]), c(p3[0], p3[1]), d(p4[0], p4[1]);
    // Opposite sides run the same way, a to b beside d to c and b to c beside a to d.
    const QPointF ends[4][2] = {{a, b}, {b, c}, {d, c}, {a, d}};
    for (int i = 0; i < 4; ++i) {
        fLines[std::size_t(i)] = std::make_unique<TLine>(ends[i][0], ends[i][1]);
        fLines[std::size_t(i)]->SetLineColor(QColor::fromRgbF(1, 0, 0, 1));
        fLines[std::size_t(i)]->SetSelected(false);
    }
}

TUnitCellOutline::~TUnitCellOutline() = default;

void TUnitCellOutline::Draw(QPainter* painter)
{
    for (auto& line : fLines)
        line->Draw(painter);
}

void TUnitCellOutline::SetWindow(TObjectHost* window)
{
    TObject::SetWindow(window);
    for (auto& line : fLines)
        line->SetWindow(window);
}

void TUnitCellOutline::SetDrawingArea(TObjectHost* area)
{
    TObject::SetDrawingArea(area);
    for (auto& line : fLines)
        line->SetDrawingArea(area);
}
