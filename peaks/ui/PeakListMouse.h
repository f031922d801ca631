#pragma once
// A press on a peak list and on a marker of a peak marker set.
//
// On a selected list a plain press selects the peak within 5 pixels (the
// one nearest the head first), toggles it when it was the selected one, and
// deselects the list when it hits nothing. Alt deletes the peak within 4
// pixels and Alt+Shift adds one at the press (snapped to the nearest extreme
// within 5 pixels when the list snaps). Window managers often take Alt with
// a press, so Ctrl and Ctrl+Shift do the same.
class QMouseEvent;
class TPeakList;

enum class TPeakPressGesture { Select, Delete, Add };

// Alt or Ctrl without Shift deletes, with Shift adds; Shift alone selects.
TPeakPressGesture PeakPressGesture(const QMouseEvent* event);

// True when the list took the press (the window repaints).
bool PeakListMouseDown(TPeakList* list, QMouseEvent* event, int tool);
