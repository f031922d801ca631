#pragma once
// The keys of images that page through a stack or the sections of a volume:
// while the image's selection is selected the keys act on it, otherwise the
// arrows step to the previous (Left, Down) or next (Up, Right) image,
// wrapping around at both ends.
class QKeyEvent;
class TImage;

// Control+X, Delete and Backspace delete the selected selection, the arrows
// move it by a pixel (a plain X does nothing); the image rebuilds its
// display. False when the image has no selected selection or the key is
// none of these.
bool HandleSelectionKey(TImage& image, QKeyEvent* event);

// +1 for Up and Right, -1 for Left and Down, 0 for any other key.
int PagingStep(int key);
// index + step wrapped into 0 .. count - 1 (count > 0).
int PagedIndex(int index, int step, int count);
