#pragma once
// How an experimental image is compared with simulated images or a second
// image: the figure of merit (ComparisonMethod), its options and the compared
// region. One record lives for the program run; the comparison dialogs
// write it when accepted, the comparisons and refinements read it. Regions
// are fractions {top, left, bottom, right} of the first image; {0, 0, 1, 1}
// is the whole image.
#include <QRect>
#include <QString>

#include "core/ValueTypes.h"

enum ComparisonMethod : int {
    kCompareXCF = 0,             // statistical cross-correlation, real space
    kCompareFourierXCF = 1,      // the same over the Fourier coefficients
    kCompareChiSquare = 2,
    kCompareRMSD = 3,            // root-mean-square difference
    kCompareDifferenceImage = 4, // chi-square, with the residual images shown
    kCompareFMAD = 5,            // fractional mean absolute difference
};

struct TComparisonSettings {
    int method = kCompareXCF;
    bool exact = true;          // Fourier coefficient over complex values; false: amplitudes only
    bool estimateShift = false; // amplitudes only: also the shift from Fourier phases
    bool entireImage = true;
    TDoubleRect region{0.0, 0.0, 1.0, 1.0};
};

// The record of the program run.
TComparisonSettings& ComparisonSettings();

bool IsWholeImageRegion(const TDoubleRect& region);
inline TDoubleRect WholeImageRegion() { return TDoubleRect{0.0, 0.0, 1.0, 1.0}; }

// Pixel bounds of a region over a width x height image, clamped to the
// image (right and bottom exclusive). The real-space measures truncate the
// products with the size; the entropies and the two-image comparison round
// them half away from zero. Null: the whole image.
TIntRect RegionPixelsTruncated(const TDoubleRect* region, int width, int height);
TIntRect RegionPixelsRounded(const TDoubleRect* region, int width, int height);

// The rectangle the image copies take for pixel bounds: they read right()
// and bottom() as the exclusive edges.
QRect ImageCopyRect(const TIntRect& bounds);

// A pixel rectangle as fractions of the image (each quotient in single
// precision); null gives the whole image.
TDoubleRect RegionFractions(const TIntRect* rect, int width, int height);

// A result cell of three values (figure, x and y shift) instead of one:
// the amplitudes-only Fourier coefficient with the shift estimate.
bool HasShiftCells(const TComparisonSettings& settings);

// "XCF", "FTXCF", "FTXCF-Amplitudes", "Chi-Square", "RMSD", "FMAD".
QString ComparisonTitle(int method, bool exact);

// The best value and the limit beyond which cells count as good, as the
// result tables colour them: (1, 0.9) for the correlations, (0, 4) for
// chi-square and (0, 0.1) for RMSD and FMAD.
struct TMeritLimits {
    float best = 1.0f;
    float worst = 0.9f;
};
TMeritLimits MeritLimits(int method);
