#pragma once
// Unwrapping phase images by walking from a start pixel. The tolerance says
// how far short of a whole turn a step between neighbours may fall and still
// be a wrap: a step d with |d| > 2 pi - tolerance loses d / 2 pi turns
// (rounded half away from zero), and the corrected value is the predecessor
// of the next one. A 2-D unwrapping unwraps every line of its first pass from
// the start, then every line of the second pass from the start's line.
// Results are new real images; null for an image without pixels, a complex
// image, or a start outside the image.
class TImage;

// Along the one row of an image one pixel high.
TImage* UnwrapPhase(const TImage& row, int start, float tolerance);
// The row through the start, then every column from that row.
TImage* UnwrapPhaseXY(const TImage& image, int startX, int startY, float tolerance);
// The column through the start, then every row from that column.
TImage* UnwrapPhaseYX(const TImage& image, int startX, int startY, float tolerance);
