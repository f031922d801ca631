#pragma once
// The steps of the ruler tool and of the pointer's picking of display
// objects on a plot host's display-object list, shared by the plot window
// and the plot widget so that both behave alike.
#include <QList>
#include <QPoint>

class QContextMenuEvent;
class TDisplayObjectList;
class TGraphRuler;
class TObject;

// Rulers in the list, newest first.
QList<TGraphRuler*> GraphRulersIn(const TDisplayObjectList* list);

// The release of the ruler tool: the newest ruler, when not yet placed, is
// removed (deleted) when its ends are equal, else selected and placed.
// Answers the ruler kept, or null (none, already placed or removed); sets
// *removed when one was removed.
TGraphRuler* FinishNewGraphRuler(TDisplayObjectList* list, bool* removed = nullptr);

// A press with any tool selects the topmost object holding the point (the
// others keep their state). Null when none holds it.
TObject* SelectObjectAt(TDisplayObjectList* list, QPoint point);

// The pointer press on display objects: the selected object when it holds
// the point, else the topmost one that does, becomes the only selected
// object, the handle under the point choosing what a drag moves. Null when
// none holds the point (every object is deselected then, and *deselected
// tells whether one was).
TObject* PickPlotObject(TDisplayObjectList* list, QPoint point, bool* deselected = nullptr);

// A right click at a point of the plot: the object there gets the event for
// its own menu when it is selected. True when one did; the host opens its
// options window otherwise.
bool RunPlotObjectMenu(TDisplayObjectList* list, QPoint point, QContextMenuEvent* event);
