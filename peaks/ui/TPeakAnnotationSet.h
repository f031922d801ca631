#pragma once
// The peaks of a list shown as coloured square markers by analysis views
// that do not hold the list itself: one rectangle annotation per peak,
// coloured by the peak's state (0 yellow, 1 green, 2 red; another state
// keeps the colour before it), with the set's own copy of the list so that
// a press on a marker can report its peak. The view owns the set, draws it
// from its paint handler and deletes it with itself.
#include <memory>
#include <vector>

#include "overlays/annotations/TAnnotation.h"

class QPainter;
class TObjectHost;
class TPeakAnnotationSet;
class TPeakList;

class TPeakAnnotationRect : public TAnnotation {
public:
    TPeakAnnotationRect(TPeakAnnotationSet* set, QPointF topLeft, QPointF bottomRight);
    // Selects the marker and logs the peak of the set's copy under its
    // centre; always false, so the press reaches other objects too.
    bool MouseDown(QMouseEvent* event, int tool) override;
    bool MouseMove(QMouseEvent*, int) override { return true; }

private:
    TPeakAnnotationSet* fSet; // not owned
};

class TPeakAnnotationSet {
public:
    // Markers of half-size halfSize around each peak from the list's head
    // (centres rounded half away from zero), attached to the view.
    TPeakAnnotationSet(TObjectHost* view, const TPeakList* list, int halfSize);
    ~TPeakAnnotationSet();
    TPeakAnnotationSet(const TPeakAnnotationSet&) = delete;
    TPeakAnnotationSet& operator=(const TPeakAnnotationSet&) = delete;

    int Count() const { return int(fMarkers.size()); }
    TPeakAnnotationRect* Marker(int i) const { return fMarkers[std::size_t(i)].get(); }
    // The copy the set was built from (null for an empty list); it holds the
    // peaks in reverse order, so markers find their peak by position.
    const TPeakList* Peaks() const { return fPeaks.get(); }
    void Draw(QPainter* painter);
    // Offers a press to every marker: the hit ones are selected and log their
    // peak, the others deselected. The press stays free for other objects.
    void MouseDown(QMouseEvent* event, int tool);

private:
    std::vector<std::unique_ptr<TPeakAnnotationRect>> fMarkers;
    std::unique_ptr<TPeakList> fPeaks;
};
