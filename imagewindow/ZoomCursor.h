#pragma once
// The zoom tool's cursors (tools/make_zoom_cursor.py draws them): a
// magnifying glass with a plus, or with a minus while Alt is held.
#include <QCursor>

// Bitmap ":/Images/zoomUpCursor.png" (":/Images/zoomDownCursor.png" when
// zooming out), mask ":/Images/zoomCursorMask.png", hot spot in the middle;
// Qt's arrow when the pictures are not compiled in.
QCursor ZoomCursor(bool zoomOut);

// The cursor of a window or view showing an image for a tool of the palette.
QCursor ImageCursorForTool(int tool);
