/*
 * Moves one peak to the centre of a round Gaussian fitted to the pixels about it.
 * FitGaussianToPeak reads a real copy of the image, takes pixels in the order given by SpiralOrder
 * until it has enough values and flank pixels (found by Marker), and passes them with their box
 * coordinates to FitGaussianModel, which drives MRQMIN. The lists run in step: entry i of the
 * values belongs to entry i of both coordinate lists. Numerical failure is reported through the
 * global gFitFailed. The peak is written after the last test has passed, so a refused fit leaves
 * it unchanged.
 */
#include "peaks/PeakFitting.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "core/numerics/LevenbergMarquardt.h"
#include "image/TImage.h"

namespace {

// Box cells winding outwards from the centre, each once; row and column 0
// of the box are never visited.
void SpiralOrder(int box, int capacity, std::vector<int>& first, std::vector<int>& second)
{
    const std::size_t cells = std::size_t(std::max(box * box, capacity));
    first.clear();
    second.clear();
    std::vector<char> taken(std::size_t(box) * box, 0);
    // The radius grows by 1/box^2 per step and the angle by atan(1/box). For box 26 a turn takes
    // about 163 steps and widens the spiral by about 0.24 pixel, fine enough to meet the cells
    // near the centre in order of distance.
    const double c = box * 0.5, s = 1.0 / box, theta = std::atan(s);
    const long long steps = RoundToInt(box / (s * s));
    for (long long j = 0; j < steps && first.size() < cells; ++j) {
        const double r = double(j) * s * s;
        const int u = int(c + r * std::sin(double(j) * theta));
        const int v = int(c + r * std::cos(double(j) * theta));
        // int() truncates toward zero, so a coordinate between -1 and 0 also becomes 0; refusing 0
        // drops those false hits together with the real row and column 0.
        if (u < 1 || u > box - 1 || v < 1 || v > box - 1)
            continue;
        char& t = taken[std::size_t(v) * box + u];
        if (t)
            continue;
        t = 1;
        first.push_back(u);
        second.push_back(v);
    }
}

// 1 for a pixel not below its four neighbours, 2 where it is not above both
// neighbours along one axis (the flanks), else 0. Neighbours wrap round.
int Marker(const TArray& a, int x, int y)
{
    auto v = [&](int i, int j) { return *a.AtWrapped(i, j); };
    const float c = v(x, y), l = v(x - 1, y), r = v(x + 1, y), u = v(x, y - 1), d = v(x, y + 1);
    int m = (c >= l && c >= r && c >= u && c >= d) ? 1 : 0;
    // This test comes second and wins: on a plateau with c = l = r both tests hold and the result
    // is 2.
    if ((c <= l && c <= r) || (c <= u && c <= d))
        m = 2;
    return m;
}

// Levenberg-Marquardt on the gathered values with one weight for all: the
// mean absolute step between successive values. Ends after two small
// changes of chi-square or maxIterations steps. False on a numerical error.
bool FitGaussianModel(const std::vector<float>& data, const std::vector<int>& bx, const std::vector<int>& by,
                      double* a, int maxIterations, double* chisq)
{
    const int n = int(data.size()), ma = 5;
    std::vector<double> xs(n + 1), ys(n + 1), sig(n + 1);
    float steps = 0.0f;
    for (int i = 1; i < n; ++i)
        steps += std::fabs(data[i] - data[i - 1]);
    // For the values 10, 12, 9 the steps are 2 and 3, so s is 2.5. As the weight is the same for
    // all points it scales chi-square, and with it the caller's limit, without favouring any
    // pixel.
    const float s = n > 1 ? steps / float(n - 1) : 0.0f;
    for (int i = 1; i <= n; ++i) {
        // MRQMIN counts from 1, the lists from 0. The abscissa is merely the list index, from
        // which the model looks up the pixel's box coordinates.
        xs[i] = i - 1;
        ys[i] = data[i - 1];
        sig[i] = s;
    }
    const TFitModel model = [&](double k, const double* p, double* y, double* dyda, int) {
        const int i = int(k);
        const double dx = bx[i] - p[1], dy = by[i] - p[2], r2 = dx * dx + dy * dy;
        // The width enters as a square, so a negative p[3] gives the same curve; its derivative
        // divides by w2 * p[3] and keeps the matching sign.
        const double w2 = p[3] * p[3];
        const double e = std::exp(-r2 / w2);
        *y = p[5] * e + p[4];
        dyda[1] = p[5] * e * 2.0 * dx / w2;
        dyda[2] = p[5] * e * 2.0 * dy / w2;
        dyda[3] = p[5] * e * 2.0 * r2 / (w2 * p[3]);
        dyda[4] = 1.0;
        dyda[5] = e;
    };
    int lista[ma + 1];
    for (int j = 1; j <= ma; ++j)
        lista[j] = j;
    double** covar = matrix(1, ma, 1, ma);
    double** alpha = matrix(1, ma, 1, ma);
    bool ok = covar && alpha;
    if (ok) {
        // A negative lambda tells MRQMIN to initialise itself; later calls carry on with the
        // lambda it left behind.
        double lambda = -1.0, previous = 0.0;
        *chisq = 0.0;
        int small = 0;
        // The two small changes need not be adjacent. With chi-square 50.00, 49.95, 40.00, 39.95
        // the large drop leaves the count at 1 and the last step ends the loop, whereas a rise
        // starts the count again.
        for (int it = 0; it < std::int16_t(maxIterations); ++it) {
            MRQMIN(xs.data(), ys.data(), sig.data(), n, a, ma, lista, ma, covar, alpha, chisq, model, &lambda);
            if (gFitFailed)
                break;
            if (*chisq > previous)
                small = 0;
            if (std::fabs(*chisq - previous) < 0.1 && ++small > 1)
                break;
            previous = *chisq;
        }
        if (!gFitFailed) {
            // A lambda of 0 is the closing call of the Numerical Recipes scheme, which leaves the
            // covariance in covar. It is skipped once a step has failed.
            lambda = 0.0;
            MRQMIN(xs.data(), ys.data(), sig.data(), n, a, ma, lista, ma, covar, alpha, chisq, model, &lambda);
        }
        ok = !gFitFailed;
    }
    if (covar)
        free_matrix(covar, 1, ma, 1, ma);
    if (alpha)
        free_matrix(alpha, 1, ma, 1, ma);
    return ok;
}

} // namespace

bool FitGaussianToPeak(TPeak* peak, const TImage* image, float maxChiSquare, short peakSize, short minPixels,
                       short maxIterations, int shape)
{
    if (!peak || !image || !image->HasPixels() || shape != 0)
        return false;
    if (peakSize <= 3) {
        ShowAlert(QStringLiteral("Peak Size is too small"));
        return false;
    }
    if (minPixels <= 9) {
        ShowAlert(QStringLiteral("Number of pixels per Peak is too small"));
        return false;
    }
    const int box = peakSize, h = box / 2;
    // Three quarters of the area of the circle inscribed in the box, 398 pixels for box 26. This
    // is a hard cap: a larger minPixels does not extend the gathering.
    const int target = RoundToInt(std::numbers::pi * 0.75 * box * box * 0.25);
    const int W = image->Width(), H = image->Height();
    const int x = RoundToInt(peak->x), y = RoundToInt(peak->y);
    // Keeps the visited cells inside the image. With W = 100 and box 26, h is 13 and x may run
    // from 14 to 86.
    if (!(h < x && x < W - h && h < y && y < H - h))
        return false;

    // Real parts only: a complex image is read through a real copy.
    TArray values(*image->GetArray());
    if (values.IsComplex())
        values.Real();
    if (!values.HasData())
        return false;

    // The mean of the 8 by 8 pixels from 4 before to 3 after the peak; a mean equal to the peak's
    // value still passes.
    double sum = 0.0;
    int count = 0;
    for (int j = std::max(0, y - 4); j < std::min(H, y + 4); ++j)
        for (int i = std::max(0, x - 4); i < std::min(W, x + 4); ++i, ++count)
            sum += *values.At(i, j);
    if (count > 0 && sum / count > peak->value) {
        ShowAlert(QStringLiteral("Badly Formed Peak. Is this a Minima instead of a Maxima?"));
        return false;
    }

    std::vector<int> ox, oy;
    SpiralOrder(box, target, ox, oy);
    std::vector<float> data;
    std::vector<int> bx, by;
    // Starting from the peak's own value keeps lowest at or below it, so the starting amplitude
    // cannot be negative.
    float lowest = peak->value;
    int flanks = 0;
    for (std::size_t k = 0; k < ox.size() && int(data.size()) < target; ++k) {
        const int n = int(data.size());
        // Both conditions must be met to stop early: minPixels values and four flank pixels.
        if (!(n < minPixels || flanks < 4))
            break;
        const int px = x + ox[k] - h, py = y + oy[k] - h;
        if (px < 0 || px >= W || py < 0 || py >= H)
            break;
        const float v = *values.At(px, py);
        data.push_back(v);
        bx.push_back(ox[k]);
        by.push_back(oy[k]);
        if (Marker(values, px, py) == 2)
            ++flanks;
        lowest = std::min(lowest, v);
    }
    // Five parameters need at least six values to leave a degree of freedom.
    if (data.size() < 6)
        return false;

    const double c = h;
    // Start at the middle of the box with a width of 5 pixels. A value of 200 over a lowest pixel
    // of 40 gives baseline 40 and amplitude 160.
    double a[6] = {0.0, c, c, 5.0, lowest, double(peak->value - lowest)};
    double chisq = 0.0;
    const bool fitted = FitGaussianModel(data, bx, by, a, maxIterations, &chisq);
    const double perPixel = chisq / double(data.size());
    const double ddx = std::fabs(a[1] - h), ddy = std::fabs(a[2] - h);
    if (!fitted) {
        AppendToLog(QString::asprintf(" Peak at (%d,%d) NOT FITTED  - NR_ERROR\n", x, y));
        return false;
    }
    if (ddx > 4.0) {
        AppendToLog(QString::asprintf(
            " Peak at (%d,%d) NOT FITTED - Shift in x-position dx = %.4f greater than allowed\n", x, y, ddx));
        return false;
    }
    if (ddy > 4.0) {
        AppendToLog(QString::asprintf(
            " Peak at (%d,%d) NOT FITTED - Shift in y-position dy = %.4f greater than allowed\n", x, y, ddy));
        return false;
    }
    // Written as a negated comparison so that a NaN chi-square is refused too. A value exactly at
    // the limit is refused without a message.
    if (!(perPixel < maxChiSquare)) {
        if (maxChiSquare < perPixel || !std::isfinite(perPixel))
            AppendToLog(QString::asprintf(" Peak at (%d,%d) NOT FITTED - Chi-square = %.2f too large (%.2f)\n", x,
                                          y, perPixel, double(maxChiSquare)));
        return false;
    }
    // Exactly 4 pixels off is refused without a message.
    if (!(ddx < 4.0 && ddy < 4.0))
        return false;
    // Box coordinates go back to image coordinates: x = 120, h = 13 and a[1] = 13.4 give 120.4.
    peak->x = x + a[1] - h;
    peak->y = y + a[2] - h;
    // The value changes meaning here: on entry it was compared with raw pixels, now it is the
    // height above the baseline in aux1.
    peak->value = float(a[5]);
    peak->aux1 = float(a[4]);
    peak->aux2 = float(perPixel);
    return true;
}
