/*
 * Refines peaks of a one-row profile by fitting a model curve around each in turn. One window
 * length and one sampling order are set up for the whole list, and markers taken from a smoothed
 * copy of the profile decide how far the sampling for a peak reaches. The fit itself uses the
 * unsmoothed values. A fit that passes the tests on height, position and chi-square adds a table
 * row and a moved copy of its peak; a rejected one is only logged.
 */
#include "peaks/ProfilePeakFits.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/FitPixelOrder.h"
#include "peaks/FitResultTable.h"
#include "peaks/PeakFitDrivers.h"
#include "peaks/TPeakList.h"

namespace {

// Equal-weight smoothing over `taps` samples, wrapping at the ends like the
// shifted copies the markers compare with.
std::vector<float> Smoothed(const std::vector<float>& v, int taps)
{
    const int n = int(v.size()), r = taps / 2;
    std::vector<float> out(v.size());
    for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (int k = -r; k <= r; ++k)
            s += v[std::size_t(((i + k) % n + n) % n)];
        // The sum is not divided by the number of taps: the markers only compare neighbouring
        // samples, so a common factor changes nothing.
        out[std::size_t(i)] = float(s);
    }
    return out;
}

// 1 on a sample not below either neighbour, else 2 on one not above either.
std::vector<std::uint8_t> ProfileMarkers(const std::vector<float>& v)
{
    const int n = int(v.size());
    std::vector<std::uint8_t> m(v.size(), 0);
    for (int i = 0; i < n; ++i) {
        const float c = v[std::size_t(i)], l = v[std::size_t((i + n - 1) % n)], r = v[std::size_t((i + 1) % n)];
        // On a flat stretch both tests hold, and the order of the tests makes it 1, so a plateau
        // never counts as a minimum.
        if (c >= l && c >= r)
            m[std::size_t(i)] = 1;
        else if (c <= l && c <= r)
            m[std::size_t(i)] = 2;
    }
    return m;
}

} // namespace

std::unique_ptr<TImage> FitPeaksOnProfile(const TImage* profile, const TPeakList* list,
                                          std::unique_ptr<TPeakList>* fitted, float maxChiSquare,
                                          short estimateNumPixelsAcross, short minNumberOfPixelsInPeak,
                                          int maxNumIterations, int modelType, QString* message)
{
    auto fail = [&](const char* text) -> std::unique_ptr<TImage> {
        if (message)
            *message = QString::fromLatin1(text);
        return nullptr;
    };
    if (!profile || !profile->HasPixels() || !list)
        return fail("The peaks have no profile");
    const int ma = ProfileModelParameters(modelType);
    if (ma < 0)
        return fail("Unknown profile model");

    // The window: the smallest spacing of neighbouring peaks along x.
    int d = estimateNumPixelsAcross, b = minNumberOfPixelsInPeak, f = 10000;
    // Rounded positions 10, 25 and 32 have spacings 15 and 7, so f and d become 7. Two peaks on
    // the same rounded x give 0, which the window check below turns into a failure. With fewer
    // than two peaks f stays 10000.
    if (list->GetCount() >= 2) {
        std::vector<int> xs;
        for (int i = 0; i < list->GetCount(); ++i)
            xs.push_back(RoundToInt(list->GetPeak(i)->x));
        std::sort(xs.begin(), xs.end());
        f = xs[1] - xs[0];
        for (std::size_t i = 2; i < xs.size(); ++i)
            f = std::min(f, xs[i] - xs[i - 1]);
        d = f;
        b = 10;
    }
    if (d <= 3)
        return fail("Peak Size is too small");
    if (b <= 9)
        return fail("Number pf pixels per Peak is too small");

    const int width = profile->Width();
    const TArray* array = profile->GetArray();
    std::vector<float> values(static_cast<std::size_t>(width));
    for (int i = 0; i < width; ++i)
        values[std::size_t(i)] = *array->At(i, 0);

    const int target = width / 2;
    TFitPixelOrder order;
    BuildFitPixelOrder(&order, d, target, kLinePixelOrder);
    // At most 10 samples are required, fewer when the peaks are closer than that.
    const int minPixels = f < 10 ? f : 10;
    TFitWorkspace ws;
    ws.boxSize = d;
    ws.pixelTarget = target;
    ws.minPixels = short(minPixels);
    ws.numParameters = short(ma);
    ws.pixelOrder = &order;

    // Only the markers see the smoothing. A lone peak has f = 10000, so a profile of 101 or more
    // samples then gets the 5-tap sum.
    std::vector<float> smooth = values;
    if (width >= 101 && f > 15)
        smooth = Smoothed(values, 5);
    else if (width >= 101 && f >= 10)
        smooth = Smoothed(values, 3);
    std::vector<std::uint8_t> markers = ProfileMarkers(smooth);

    TFitResultTable table(modelType == kConeProfile || modelType == kCosineProfile ? 9 : 8);
    auto result = std::make_unique<TPeakList>();
    double shift = 4.0; // allowed shift of the centre, widened by wide Gaussians
    const int half = d / 2;
    for (int i = 0; i < list->GetCount(); ++i) {
        const TPeak* peak = list->GetPeak(i);
        // This is the place in the list; the number logged after the fit is the next table row, so
        // the two differ once a peak has been skipped or rejected.
        AppendToLog(QString::asprintf("\nPeak # %d\n", i + 1));
        const int o = RoundToInt(peak->x);
        if (!(minPixels / 2 < o && o < width - minPixels / 2))
            continue;
        std::vector<float> data;
        float v = peak->value;
        int minima = 0;
        for (int k = 0; k < order.Count(); ++k) {
            // Past minPixels samples, gathering ends at half the profile's width or after two
            // minima. Minima among the first samples count too, and the second one is itself still
            // included.
            if (k >= minPixels && (k >= target || minima >= 2))
                break;
            // The order's entries are window positions; subtracting half centres them on o. The
            // first one outside the profile ends the gathering.
            const int s = o + order.first[std::size_t(k)] - half;
            if (s < 0 || s >= width)
                break;
            std::uint8_t& m = markers[std::size_t(s)];
            if (m == 1)
                m = 0;
            else if (m == 2)
                ++minima;
            data.push_back(values[std::size_t(s)]);
            v = std::min(v, values[std::size_t(s)]);
        }
        const int n = int(data.size());
        const double L = values[std::size_t(o)], w = half;
        double a[5] = {};
        // Starting values, with the centre in window coordinates. For L = 10 and v = 2 the
        // Gaussian starts with baseline 2 and amplitude 8, the cosine with a[2] = -6 and a[3] = 4,
        // whose -a[3] - a[2] gives back 2.
        switch (modelType) {
        case kGaussianProfile: a[1] = w; a[2] = n * 0.25; a[3] = v; a[4] = L - v; break;
        case kParabolaProfile: a[1] = w; a[2] = 200.0; a[3] = -(L - v); break;
        case kConeProfile: a[1] = w + 0.1; a[2] = -20.0; a[3] = L; break;
        case kCosineProfile: a[1] = w + 0.1; a[2] = -(L + v) * 0.5; a[3] = (L - v) * 0.5; a[4] = 0.2; break;
        }
        double chisq = 0.0;
        const bool ok = FitProfileModel(ws, data.data(), n, &chisq, a, maxNumIterations, modelType);
        const double perPixel = chisq / double(std::max(1, n));
        // Every fit is logged, a failed one too.
        AppendLineToLog(QString::asprintf("Fitted Peak #%d (chisq=%.4f)", table.Rows() + 1, perPixel));
        // The fitted top must stay within half the peak's value of it (a zero
        // value leaves no room).
        bool height = true;
        // The parabola has no height test. For a Gaussian with |a[2]| = 20 the centre may move by
        // 10; below 10 the limit stays 4.
        if (modelType == kGaussianProfile) {
            height = std::fabs(a[4] + a[3] - L) <= 0.5 * std::fabs(L);
            if (height)
                shift = std::max(4.0, std::trunc(std::fabs(a[2]) * 0.5));
        } else if (modelType == kConeProfile || modelType == kCosineProfile) {
            height = std::fabs(a[3] - L) <= 0.5 * std::fabs(L);
        }
        if (modelType == kCosineProfile && a[4] == 0.0)
            height = false; // no period
        // The comparisons are written so that a NaN position or chi-square fails them and the peak
        // is skipped.
        if (!(height && ok && half - shift < a[1] && a[1] < half + shift && perPixel < double(maxChiSquare)))
            continue;
        // Back from window to profile coordinates: o = 50, half = 10 and a[1] = 11.5 give P =
        // 51.5.
        const double P = a[1] + o - half;
        switch (modelType) {
        case kGaussianProfile: table.AddRow({double(o), 0, P, 0, a[4], std::fabs(a[2]), a[3], perPixel}); break;
        case kParabolaProfile: table.AddRow({double(o), 0, P, 0, -a[3], a[2], 0, perPixel}); break;
        case kConeProfile: table.AddRow({double(o), 0, P, 0, a[3], 1, 0, a[2], perPixel}); break;
        case kCosineProfile:
            table.AddRow({double(o), 0, P, 0, (a[3] - a[2]) * 0.5, std::numbers::pi / (2.0 * a[4]), 0, -a[3] - a[2],
                          perPixel});
            break;
        }
        // Only x changes in the copy; its value stays that of the input peak, not the fitted top.
        TPeak moved = *peak;
        moved.x = P;
        result->AddPeak(&moved);
    }
    if (fitted)
        *fitted = std::move(result);
    return table.ToImage();
}
