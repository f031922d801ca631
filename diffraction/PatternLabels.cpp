/*
 * Places text labels on a pattern so that they do not overlap each other and avoid the spots where
 * possible. Add queues labels with their candidate positions, and Draw handles them in that order,
 * so earlier labels have first choice. Each drawn box then blocks the later ones. Draw empties the
 * queue but keeps the lines and spots.
 */
#include "diffraction/PatternLabels.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace {

// Whether a segment meets a rectangle: an end inside, or a crossing of an edge.
bool SegmentMeetsRect(const QLineF& line, const QRectF& box)
{
    if (box.contains(line.p1()) || box.contains(line.p2()))
        return true;
    const QLineF edges[4] = {{box.topLeft(), box.topRight()},
                             {box.topRight(), box.bottomRight()},
                             {box.bottomRight(), box.bottomLeft()},
                             {box.bottomLeft(), box.topLeft()}};
    // Needed for a line that passes right through with both ends outside. BoundedIntersection
    // counts only crossings within both segments, not on their extensions.
    for (const QLineF& e : edges)
        if (line.intersects(e, nullptr) == QLineF::BoundedIntersection)
            return true;
    return false;
}

} // namespace

void TPatternLabels::Add(const QString& text, const QFont& font, const QColor& colour, std::vector<QPointF> candidates)
{
    // A label without text or candidates is dropped here and gets no entry in the result of Draw.
    if (!text.isEmpty() && !candidates.empty())
        fLabels.push_back(TLabel{text, font, colour, std::move(candidates)});
}

bool TPatternLabels::CrossesLine(const QRectF& box) const
{
    return std::any_of(fLines.begin(), fLines.end(), [&](const QLineF& l) { return SegmentMeetsRect(l, box); });
}

bool TPatternLabels::CoversSpot(const QRectF& box) const
{
    return std::any_of(fSpots.begin(), fSpots.end(), [&](const QRectF& s) { return s.intersects(box); });
}

std::vector<TPlacedLabel> TPatternLabels::Draw(QPainter* painter, const QColor& background)
{
    std::vector<QRectF> placed;  // boxes of the labels drawn so far
    std::vector<TPlacedLabel> out;
    out.reserve(fLabels.size());
    for (const TLabel& label : fLabels) {
        const QFontMetricsF metrics(label.font);
        const double w = metrics.horizontalAdvance(label.text), ascent = metrics.ascent(), descent = metrics.descent();
        // A candidate is the left end of the text's baseline. At (10,50) with ascent 12 and
        // descent 4 the box spans y from 38 to 54.
        const auto boxAt = [&](const QPointF& at) { return QRectF(at.x(), at.y() - ascent, w, ascent + descent); };
        const auto free = [&](const QRectF& box) {
            return std::none_of(placed.begin(), placed.end(), [&](const QRectF& p) { return p.intersects(box); });
        };
        // The first free place clear of the spots, else the first free place.
        int chosen = -1;
        // The first pass refuses places over a spot, the second accepts them. Overlap with a drawn
        // label is refused in both.
        for (int pass = 0; pass < 2 && chosen < 0; ++pass)
            for (size_t c = 0; c < label.candidates.size() && chosen < 0; ++c) {
                const QRectF box = boxAt(label.candidates[c]);
                if (free(box) && (pass == 1 || !CoversSpot(box)))
                    chosen = int(c);
            }
        // A label with no free place is not drawn but is still reported, with a null box.
        if (chosen < 0) {
            out.push_back({label.text, QRectF()});
            continue;
        }
        const QPointF at = label.candidates[size_t(chosen)];
        const QRectF box = boxAt(at);
        painter->save();
        // The background has to be filled before the text, and only where a line would run through
        // it.
        if (CrossesLine(box))
            painter->fillRect(box.adjusted(-1, 0, 1, 0), background);
        painter->setFont(label.font);
        painter->setPen(label.colour);
        painter->drawText(at, label.text);
        painter->restore();
        placed.push_back(box);
        out.push_back({label.text, box});
    }
    fLabels.clear();
    return out;
}
