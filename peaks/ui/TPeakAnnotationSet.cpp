/*
 * Turns a peak list into square markers on a view and reports a peak when its marker is pressed.
 * The set's constructor copies the list and builds the markers, each with a pointer back to the
 * set. A press goes through the set to every marker, which then looks up its peak in the set's
 * copy by position, so the set must outlive its markers.
 */
#include "peaks/ui/TPeakAnnotationSet.h"

#include <QMouseEvent>
#include <cmath>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "peaks/TPeakList.h"

TPeakAnnotationRect::TPeakAnnotationRect(TPeakAnnotationSet* set, QPointF topLeft, QPointF bottomRight)
    : TAnnotation(kRect, topLeft, bottomRight), fSet(set)
{
}

bool TPeakAnnotationRect::MouseDown(QMouseEvent* event, int)
{
    if (!event || !Contains(event->position().toPoint())) {
        SetSelected(false);
        return false;
    }
    SetSelected(true);
    const QPointF a = PointA(), b = PointB();
    const int cx = int((a.x() + b.x()) / 2), cy = int((a.y() + b.y()) / 2);
    if (const TPeakList* peaks = fSet ? fSet->Peaks() : nullptr)
        for (int i = 0; i < peaks->GetCount(); ++i) {
            const TPeak* p = peaks->GetPeak(i);
            // The first peak within 4 pixels in both directions is taken, not the nearest. A
            // marker's own peak always passes the test: x = 10.6 gives a centre of 11, an offset
            // of 0.4.
            if (std::fabs(p->x - cx) <= 4 && std::fabs(p->y - cy) <= 4) {
                AppendToLog(QString::asprintf("Peak at %.2f, %.2f\n", p->x, p->y));
                break;
            }
        }
    return false;
}

TPeakAnnotationSet::TPeakAnnotationSet(TObjectHost* view, const TPeakList* list, int halfSize)
{
    if (!list || list->GetCount() == 0)
        return;
    // A copy holds the peaks in reverse order: a marker press finds the
    // oldest of close peaks.
    fPeaks = std::make_unique<TPeakList>(*list);
    // Black is used only until a peak with state 0, 1 or 2 has come: states 5, 1, 5 give black,
    // green, green.
    QColor colour(Qt::black);
    for (int i = 0; i < list->GetCount(); ++i) {
        const TPeak* p = list->GetPeak(i);
        switch (p->state) {
        case 0: colour = QColor(Qt::yellow); break;
        case 1: colour = QColor(Qt::green); break;
        case 2: colour = QColor(Qt::red); break;
        default: break; // the colour before it
        }
        // Whole pixels in int: more than 32 767 peaks or pixels stay exact.
        const int cx = RoundToInt(p->x), cy = RoundToInt(p->y);
        auto marker = std::make_unique<TPeakAnnotationRect>(this, QPointF(cx - halfSize, cy - halfSize),
                                                            QPointF(cx + halfSize, cy + halfSize));
        marker->SetColor(colour);
        if (view)
            marker->SetDrawingArea(view);
        fMarkers.push_back(std::move(marker));
    }
    if (view)
        fPeaks->SetDrawingArea(view);
}

TPeakAnnotationSet::~TPeakAnnotationSet() = default;

void TPeakAnnotationSet::Draw(QPainter* painter)
{
    for (const auto& m : fMarkers)
        m->Draw(painter);
}

void TPeakAnnotationSet::MouseDown(QMouseEvent* event, int tool)
{
    // There is no early exit: a marker that was missed must see the press too, or it would stay
    // selected.
    for (const auto& m : fMarkers)
        m->MouseDown(event, tool);
}
