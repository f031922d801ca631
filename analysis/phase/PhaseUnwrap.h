#pragma once
// Unwrapping phase images by walking from a start pixel: a step between
// neighbours larger than tolerance * pi is taken for a wrap and the nearest
// multiple of 2 pi is removed from it (tolerance 1: every step ends within
// (-pi, pi]; larger tolerances keep real steps up to tolerance * pi).
// Results are new real images; null for an image without pixels, a complex
// image, or a start outside the image.
class TImage;

// Along the one row of an image one pixel high.
TImage* UnwrapPhase(const TImage& row, int start, float tolerance);
// The row through the start, then every column from that row.
TImage* UnwrapPhaseXY(const TImage& image, int startX, int startY, float tolerance);
// The column through the start, then every row from that column.
TImage* UnwrapPhaseYX(const TImage& image, int startX, int startY, float tolerance);
