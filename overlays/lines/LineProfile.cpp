/*
 * Samples an image along a line and averages each sample over a band across it. ComputeLineProfile
 * orders and clamps the end points, derives a unit step along the line and a unit normal, and
 * visits the band's pixels for each step. PixelValue turns each pixel into one number, taking the
 * display mode into account for complex images.
 */
#include "overlays/lines/LineProfile.h"

#include <algorithm>
#include <cmath>

#include "image/TArray.h"
#include "image/TImage.h"

namespace line_profile {

int ProfileRound(double v) { return int(v < 0.0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

int ProfileWrap(int v, int n)
{
    // The remainder takes the sign of v in C++, so -3 with n = 8 gives -3 and is lifted to 5.
    const int r = v % n;
    return r < 0 ? r + n : r;
}

float PixelValue(const TImage& image, int x, int y)
{
    const TArray* a = image.GetArray();
    if (!image.IsComplex())
        return *a->At(x, y);
    // With a width of 8, displayed column 4 reads stored column 0, the origin, and column 0 reads
    // column 4.
    const int w = image.Width(), h = image.Height();
    // A transform keeps its origin first and shows it at the centre.
    const float* v = image.IsRealSpace() ? a->At(x, y) : a->At(ProfileWrap(x - w / 2, w), ProfileWrap(y - h / 2, h));
    switch (image.GetComplexDisplayMode()) {
    case 2: return std::atan2(v[1], v[0]);
    case 3: return v[0] * v[0] + v[1] * v[1];
    case 4: return v[0];
    case 5: return v[1];
    default: return std::hypot(v[0], v[1]);
    }
}

} // namespace line_profile

bool ComputeLineProfile(const TImage& image, QPointF start, QPointF end, float integrationWidth, TLineProfile* out,
                        QString& error)
{
    using namespace line_profile;
    if (!image.HasPixels() || image.Width() <= 0 || image.Height() <= 0) {
        error = QStringLiteral("The line trace needs an image with pixels.");
        return false;
    }
    if (!(integrationWidth > 0.0f)) {
        error = QStringLiteral("The integration width must be greater than 0.");
        return false;
    }
    const int W = image.Width(), H = image.Height();
    if (start.x() > end.x())
        std::swap(start, end);
    auto clampPoint = [W, H](QPointF p) {
        double x = p.x(), y = p.y();
        if (x >= W) x = W - 1;
        if (x < 0) x = 0;
        if (y >= H) y = H - 1;
        if (y < 0) y = 0;
        return QPointF(x, y);
    };
    end = clampPoint(end);
    start = clampPoint(start);
    out->start = start;
    out->end = end;
    const float t = float(ProfileRound(end.x() - start.x())), u = float(ProfileRound(end.y() - start.y()));
    if (t == 0.0f && u == 0.0f) {
        error = QStringLiteral("The line trace is shorter than half a pixel.");
        return false;
    }
    // The normal for a steep or vertical line is (1, 0); otherwise it comes from the slope. For t
    // = 30, u = 40 and width 5 it is (2, -1.5), which normalises to (0.8, -0.6).
    const float v = integrationWidth * 0.5f;
    float nx = v, ny = 0.0f;
    if (t != 0.0f && std::fabs(u / t) < 1000.0f) {
        const float w = u / t;
        nx = w * v / std::sqrt(w * w + 1.0f);
        ny = -v / std::sqrt(w * w + 1.0f);
    }
    const float nl = std::hypot(nx, ny);
    nx /= nl;
    ny /= nl;
    const float F = std::sqrt(t * t + u * u);
    const int count = int(F + 0.5f);
    // The band has 2k + 1 samples: width 1 gives one, width 5 gives five.
    const int k = int(v);
    out->values.assign(std::size_t(count), 0.0f);
    for (int j = 0; j < count; ++j) {
        double sum = 0.0;
        int n = 0;
        for (int i = -k; i <= k; ++i) {
            const int x = ProfileRound(float(start.x()) + float(j) * t / F + float(i) * nx);
            const int y = ProfileRound(float(start.y()) + float(j) * u / F + float(i) * ny);
            // Still needed after the clamp: the band can cross the border, and at W = 8 an x of
            // 7.8 passes the clamp but rounds to 8. A sample with no pixel inside becomes 0.
            if (x >= 0 && x < W && y >= 0 && y < H) {
                sum += PixelValue(image, x, y);
                ++n;
            }
        }
        out->values[std::size_t(j)] = n > 0 ? float(sum / n) : 0.0f;
    }
    return true;
}
