#pragma once
// Lines and rulers drawn with the mouse in a document window: made at the
// press, dragged by their end, placed at the release when long enough.
class TLine;
class TWindow;

// Adds a line that starts drawing to the window, in the line look of the
// settings and selected.
void AddDrawnLine(TWindow* window, TLine* line);
// Ends the drawing at the release: a line shorter than 5 pixels is removed
// from the window and deleted (false); otherwise it is placed, stays
// selected and the tool returns to the pointer.
bool PlaceDrawnLine(TWindow* window, TLine* line);
