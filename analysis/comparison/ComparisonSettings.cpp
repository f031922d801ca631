/*
 * Keeps the one shared settings record and converts a compared region between image fractions and
 * pixel bounds. The truncating and rounding variants run through one template and differ only in
 * the function that turns a product into an integer. The remaining functions derive titles, limits
 * and the result cell layout from a method number or a settings record.
 */
#include "analysis/comparison/ComparisonSettings.h"

#include <algorithm>

#include "core/Rounding.h"

TComparisonSettings& ComparisonSettings()
{
    // Built on the first call and handed out by reference, so a change made through one caller is
    // seen by the next.
    static TComparisonSettings settings;
    return settings;
}

bool IsWholeImageRegion(const TDoubleRect& r)
{
    return r.top == 0.0 && r.left == 0.0 && r.bottom == 1.0 && r.right == 1.0;
}

namespace {

template <class Bound>
TIntRect RegionPixels(const TDoubleRect* region, int width, int height, Bound bound)
{
    if (!region)
        return TIntRect{0, 0, width, height};
    // With a width of 101 and right at 0.5 the product is 50.5, which truncates to 50 and rounds
    // to 51.
    TIntRect r{bound(region->left * width), bound(region->top * height), bound(region->right * width),
               bound(region->bottom * height)};
    r.left = std::clamp(r.left, 0, width);
    // Left is clamped first because it is the lower limit here; an inverted region ends up empty
    // instead of having a negative width.
    r.right = std::clamp(r.right, r.left, width);
    r.top = std::clamp(r.top, 0, height);
    r.bottom = std::clamp(r.bottom, r.top, height);
    return r;
}

int Truncated(double v)
{
    // Beyond the int range (or NaN) the clamp that follows decides.
    if (!(v > -2.0e9))
        return -2000000000;
    if (v > 2.0e9)
        return 2000000000;
    return int(v);
}

} // namespace

TIntRect RegionPixelsTruncated(const TDoubleRect* region, int width, int height)
{
    return RegionPixels(region, width, height, Truncated);
}

TIntRect RegionPixelsRounded(const TDoubleRect* region, int width, int height)
{
    return RegionPixels(region, width, height, [](double v) { return RoundToInt(v); });
}

// QRect built from two corner points counts the second as inside, so width() is one more than
// right minus left.
QRect ImageCopyRect(const TIntRect& b) { return QRect(QPoint(b.left, b.top), QPoint(b.right, b.bottom)); }

TDoubleRect RegionFractions(const TIntRect* rect, int width, int height)
{
    if (!rect || width <= 0 || height <= 0)
        return WholeImageRegion();
    const float w = float(width), h = float(height);
    return TDoubleRect{float(rect->top) / h, float(rect->left) / w, float(rect->bottom) / h, float(rect->right) / w};
}

bool HasShiftCells(const TComparisonSettings& s)
{
    return s.method == kCompareFourierXCF && !s.exact && s.estimateShift;
}

QString ComparisonTitle(int method, bool exact)
{
    switch (method) {
    case kCompareXCF: return QStringLiteral("XCF");
    case kCompareFourierXCF: return exact ? QStringLiteral("FTXCF") : QStringLiteral("FTXCF-Amplitudes");
    case kCompareChiSquare:
    case kCompareDifferenceImage: return QStringLiteral("Chi-Square");
    case kCompareRMSD: return QStringLiteral("RMSD");
    case kCompareFMAD: return QStringLiteral("FMAD");
    default: return QString();
    }
}

TMeritLimits MeritLimits(int method)
{
    switch (method) {
    case kCompareChiSquare:
    case kCompareDifferenceImage: return {0.0f, 4.0f};
    case kCompareRMSD:
    case kCompareFMAD: return {0.0f, 0.1f};
    default: return {1.0f, 0.9f};
    }
}
