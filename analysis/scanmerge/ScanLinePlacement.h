#pragma once
// The initial placement of the scan lines (eight passes): every line of every
// image is placed again, walking outward from the line that passes closest to
// the anchor, against a reference rendered from the band of lines of the
// most nearly perpendicular image that pass within bandHalfWidth of the
// anchor; each new line goes a quarter cell towards the best of five moves
// from its prediction (its placed neighbour plus the mean line step). After
// each pass the line positions of every image are smoothed along the line
// index about their straight-line trend.
//
// Progress text after each round of the walk:
// "\rInitial refinement p/8 of image i/n is q% complete".
#include <vector>

struct TScanMergeData;
struct TScanMergeProgress;

// False when stopped. The fractions reported run from `from` to `to`.
bool PlaceScanLines(TScanMergeData& data, int numLines, int lineLength, double bandHalfWidth,
                    const TScanMergeProgress* progress = nullptr, double from = 0.0, double to = 0.0);

// Smooths lineOrigins[e] along the line index with the weights w[0 .. 2r]
// (w[r] the centre), cut and renormalised at the ends, about the
// least-squares straight line through each coordinate over j + offset.
void SmoothLineOrigins(TScanMergeData& data, int e, const std::vector<double>& w, int r, int offset);
