#pragma once
// The zoom tool's cursors (tools/make_zoom_cursor.py draws them): a
// magnifying glass with a plus, or with a minus while Alt is held.
#include <QCursor>

class QKeyEvent;

// Bitmap ":/Images/zoomUpCursor.png" (":/Images/zoomDownCursor.png" when
// zooming out), mask ":/Images/zoomCursorMask.png", hot spot in the middle;
// Qt's arrow when the pictures are not compiled in.
QCursor ZoomCursor(bool zoomOut);

// The cursor of a window or view showing an image for a tool of the palette.
QCursor ImageCursorForTool(int tool);

// The cursor of a plot for a tool after a key press or release: while Alt
// is held the zoom tool zooms out and the pointer becomes the open hand;
// letting Alt go brings the zoom-in cursor and the arrow back. False when
// the key or the tool leaves the cursor alone.
bool PlotCursorAfterKey(const QKeyEvent& event, int tool, QCursor* cursor);
