#pragma once
// The cross-hair cursor of the spot- and reflection-marking tools of the
// analysis views (tools/make_crosshair_cursor.py draws it).
#include <QCursor>

// Bitmap ":/Images/crossHairCursor.png", mask ":/Images/crossHairCursorMask.png",
// hot spot in the middle; Qt's cross when the pictures are not compiled in.
QCursor CrossHairCursor();
