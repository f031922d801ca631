/*
 * Turns a press on a selected peak list into selecting, deleting or adding a peak.
 * PeakListMouseDown brings the press into the list's coordinates and picks the action from the
 * modifier keys. The actions keep two records of the selected peak in step, the list's
 * selectedIndex and the peak's own flag, with -1 for none. Listeners hear of selections and
 * deletions by separate codes, and of an edit when the number of peaks has changed.
 */
#include "peaks/ui/PeakListMouse.h"

#include <QMouseEvent>
#include <cmath>

#include "core/Alerts.h"
#include "core/TMessage.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/PeakSearch.h"
#include "peaks/TPeakList.h"
#include "peaks/ui/PeakOwnerImage.h"

namespace peak_list_mouse {

void Send(TPeakList* list, TCommandCode code, std::int32_t value)
{
    if (!list->HasListenerFor(code))
        return;
    // The message is given the address of the parameter, which is gone once this call returns.
    TMessage m(code, &value);
    list->BroadcastMessage(m);
}

void DeselectPeak(TPeakList* list)
{
    // Relies on GetPeak giving null for index -1, so this can be called with nothing selected.
    if (TPeak* p = list->GetPeak(list->selectedIndex))
        p->selected = false;
    list->selectedIndex = -1;
}

// A press on an unselected peak moves the selection there, and a second press clears it. With peak
// 4 selected, a press on peak 7 unmarks 4, marks 7 and sends 'sRow' 8 and 'slPk' 7.
bool Select(TPeakList* list, double x, double y)
{
    const int point[2] = {int(x), int(y)}; // truncated toward zero
    const int i = list->FindPeakIndexNear(point);
    if (i < 0) {
        // Listeners are told only when a peak really was selected; the list itself is deselected
        // in both cases.
        if (list->selectedIndex != -1) {
            DeselectPeak(list);
            AppendLineToLog("");
            Send(list, 'slPk', -1);
        }
        list->SetSelected(false);
        list->Invalidate();
        return true;
    }
    TPeak* hit = list->GetPeak(i);
    std::int32_t sent = i;
    if (list->selectedIndex == -1) {
        hit->selected = true;
        list->selectedIndex = i;
    } else if (list->selectedIndex == i) {
        const bool was = hit->selected;
        hit->selected = !was;
        if (was)
            list->selectedIndex = -1;
        sent = -1;
    } else {
        DeselectPeak(list);
        hit->selected = true;
        list->selectedIndex = i;
    }
    // Table rows count from 1, so peak 0 is row 1. With a row listener nothing is written to the
    // log.
    if (list->HasListenerFor('sRow'))
        Send(list, 'sRow', i + 1);
    else if (list->selectedIndex == -1)
        AppendLineToLog("");
    else
        AppendLineToLog(QString::asprintf("Peak at (%.2f, %.2f) : %.2f", hit->x, hit->y, double(hit->value)));
    Send(list, 'slPk', sent);
    list->Invalidate();
    return true;
}

bool Delete(TPeakList* list, double x, double y)
{
    // Before the deletion, since the index would no longer fit the shortened list.
    DeselectPeak(list);
    const int xi = int(x), yi = int(y);
    for (int i = 0; i < list->GetCount(); ++i) {
        const TPeak* p = list->GetPeak(i);
        // A square of 4 around the truncated press, and the first match in list order goes, not
        // the nearest. A press at (20.7, 30.2) tests from (20, 30), so a peak at (24, 26) is hit
        // and one at (24.5, 30) is not.
        if (std::fabs(p->x - xi) <= 4 && std::fabs(p->y - yi) <= 4) {
            // p is not valid after this, and the loop must end here. The message carries the index
            // the peak had before.
            list->DeletePeakAt(i);
            Send(list, 'dlPk', i);
            break;
        }
    }
    list->Invalidate();
    return true;
}

bool Add(TPeakList* list, double x, double y)
{
    DeselectPeak(list);
    // A graph's image is not asked for, so no peak can be added over a plot.
    TImage* image = PeakOwnerImage(list);
    if (!image || !image->HasPixels())
        return false;
    if (x < 0 || x >= image->Width() || y < 0 || y >= image->Height())
        return false;
    // Complex images give the part they show.
    const TArray values = RealValuesForSearch(*image);
    const float xf = float(x), yf = float(y);
    int px = int(xf), py = int(yf);
    float best = values.ValueAt(xf, yf);
    if (list->snapToExtremum) {
        for (int i = -5; i <= 5; ++i) {
            // Truncation can visit a row twice near the edge: with yf 4.5 both -5 and -4 lead to
            // row 0. The strict comparison below makes the repeat harmless.
            const int row = int(yf + float(i));
            if (row < 0 || row >= values.Height())
                continue;
            for (int j = -5; j <= 5; ++j) {
                const int column = int(xf + float(j));
                if (column < 0 || column >= values.Width())
                    continue;
                const float v = *values.At(column, row);
                // Strict, so among equal pixels the first in row order wins, and with none better
                // than the press its own pixel is kept.
                if (list->minima == 0 ? v > best : v < best) {
                    best = v;
                    px = column;
                    py = row;
                }
            }
        }
    }
    // The peak sits on a whole pixel and takes that pixel's value, not the one read at the exact
    // press.
    TPeak peak(px, py, *values.At(px, py));
    list->AddPeak(&peak);
    list->Invalidate();
    return true;
}

} // namespace peak_list_mouse

TPeakPressGesture PeakPressGesture(const QMouseEvent* event)
{
    const Qt::KeyboardModifiers m = event->modifiers();
    if (!(m & (Qt::AltModifier | Qt::ControlModifier)))
        return TPeakPressGesture::Select;
    return (m & Qt::ShiftModifier) ? TPeakPressGesture::Add : TPeakPressGesture::Delete;
}

bool PeakListMouseDown(TPeakList* list, QMouseEvent* event, int)
{
    using namespace peak_list_mouse;
    if (!list || !event)
        return false;
    QPointF p = event->position();
    list->ScreenToObject(p);
    if (!list->IsSelected()) {
        // A list that isn't selected must not keep a marked peak. False leaves the press to
        // others.
        if (list->selectedIndex != -1) {
            DeselectPeak(list);
            list->Invalidate();
        }
        return false;
    }
    switch (PeakPressGesture(event)) {
    case TPeakPressGesture::Select: return Select(list, p.x(), p.y());
    case TPeakPressGesture::Delete:
    case TPeakPressGesture::Add: {
        // Comparing counts means a deletion that hit nothing, or a refused addition, sends no edit
        // message.
        const int before = list->GetCount();
        const bool handled = PeakPressGesture(event) == TPeakPressGesture::Add ? Add(list, p.x(), p.y())
                                                                               : Delete(list, p.x(), p.y());
        // Windows that keep their own copy of the peaks read them again.
        if (list->GetCount() != before)
            Send(list, TPeakList::kPeaksEditedCode, list->GetCount());
        return handled;
    }
    }
    return false;
}
