#pragma once
// The colour-mode items of the palette kinds only a file brings (an indexed
// colour table, kind 2; an RGB table, kind 3): nothing in the program makes
// such a palette, so a window that reports the palette kind of its image
// shows the item, checked, exactly while the image has that kind.
class TWindow;

void ShowFilePaletteKind(TWindow* window, int paletteKind);
