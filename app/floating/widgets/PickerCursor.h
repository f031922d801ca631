#pragma once
// The colour-picker cursor of the colour-table frames.
#include <QCursor>

// Bitmap ":/Images/pickerCursor.png", mask ":/Images/pickerCursorMask.png",
// hot spot (8, 23); a cross when the pictures are not compiled in.
QCursor PickerCursor();
