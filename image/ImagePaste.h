#pragma once
// Copying one image's values into another at a position.
class TImage;

// Copies the source's values into target with the source's top-left pixel at
// (x, y), clipped to both images. The target keeps its kind: a complex
// source gives its real parts to a real target, a real source gives zero
// imaginary parts to a complex one.
void PasteImage(TImage& target, const TImage* source, int x, int y);
