/*
 * Filters a complex image in place: transform, take a median modulus per frequency ring as the
 * model of the background or noise, lower each modulus accordingly, and transform back with the
 * phases kept. Subtract and Wiener are the two pipelines, and the public filters select the plans
 * and which floats get the final scaling. Both pipelines clear the real part of the zero frequency
 * before the statistics and put it back just before the inverse transform, so that the filter
 * leaves the mean level alone.
 */
#include "image/SpectrumFilters.h"
#include "image/FourierIndex.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Rounding.h"
#include "image/FFTPlans.h"

void ToPolarStrided(const float* s, int ss, float* d, int ds, int n)
{
    for (int i = 0; i < n; ++i) {
        // Both parts are read before either is written, so source and destination may be the same
        // buffer with the same step.
        const float re = s[2 * std::size_t(i) * ss], im = s[2 * std::size_t(i) * ss + 1];
        d[2 * std::size_t(i) * ds] = std::sqrt(re * re + im * im);
        d[2 * std::size_t(i) * ds + 1] = std::atan2(im, re);
    }
}

void FromPolarStrided(const float* s, int ss, float* d, int ds, int n)
{
    for (int i = 0; i < n; ++i) {
        const float m = s[2 * std::size_t(i) * ss], p = s[2 * std::size_t(i) * ss + 1];
        d[2 * std::size_t(i) * ds] = m * std::cos(p);
        d[2 * std::size_t(i) * ds + 1] = m * std::sin(p);
    }
}

void CopyStrided(const float* s, int ss, float* d, int ds, int n)
{
    for (int i = 0; i < n; ++i)
        d[std::size_t(i) * ds] = s[std::size_t(i) * ss];
}

void ScaleStrided(const float* s, int ss, float f, float* d, int ds, int n)
{
    for (int i = 0; i < n; ++i)
        d[std::size_t(i) * ds] = f * s[std::size_t(i) * ss];
}

// Factors and values may be the same array, which squares it; the Wiener filter relies on this.
void MultiplyStrided(const float* f, int fs, float* v, int vs, int n)
{
    for (int i = 0; i < n; ++i)
        v[std::size_t(i) * vs] *= f[std::size_t(i) * fs];
}

namespace {


// Ring of each pixel (-1 outside the rings), shared by the passes.
std::vector<int> RingIndices(int width, int height)
{
    std::vector<int> rings(std::size_t(width) * height);
    const int limit = width / 2;
    for (int i = 0; i < height; ++i) {
        const int v = SignedFrequencyIndex(i, height);
        for (int j = 0; j < width; ++j) {
            const int u = SignedFrequencyIndex(j, width);
            const int r = RoundFloatToInt(std::sqrt(float(u * u + v * v)));
            // In an 8 x 8 transform, row 7 and column 6 are v = -1 and u = -2, at distance 2.24
            // and so in ring 2. Row 4 and column 4 lie at 5.66, which rounds to 6, beyond the last
            // ring 3, and get -1.
            rings[std::size_t(i) * width + j] = r < limit ? r : -1;
        }
    }
    return rings;
}

} // namespace

bool RadialMedianModulusProfile(const float* polar, int width, int height, float* profile, bool positiveOnly)
{
    const int n = width / 2;
    // Rows of non-negative frequency below width/2 (the height's own
    // frequencies, so non-square images stay inside the buffer).
    const int rows = std::min(n, height / 2 + 1);
    std::vector<int> counts(n, 0);
    auto ringOf = [&](int i, int j) {
        // The row index serves as v directly, since the rows visited do not go past height / 2.
        const int u = SignedFrequencyIndex(j, width);
        const int r = RoundFloatToInt(std::sqrt(float(u * u + i * i)));
        return r < n ? r : -1;
    };
    // Counting first lets each ring reserve its full size, so the second pass can append without
    // reallocating.
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < width; ++j) {
            const int r = ringOf(i, j);
            if (r >= 0)
                ++counts[r];
        }
    std::vector<std::vector<float>> rings(n);
    for (int r = 0; r < n; ++r)
        rings[r].reserve(std::max(counts[r], 16));
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < width; ++j) {
            const int r = ringOf(i, j);
            if (r < 0)
                continue;
            const float m = polar[2 * (std::size_t(i) * width + j)];
            // With positiveOnly, zero moduli stay out of the ring and cannot pull its median down.
            if (!positiveOnly || m > 0.0f)
                rings[r].push_back(m);
        }
    for (int r = 0; r < n; ++r) {
        auto& v = rings[r];
        const std::size_t c = v.size();
        if (c == 0) {
            // A ring without samples gets 0, which makes the later subtraction leave its moduli as
            // they are.
            profile[r] = 0.0f;
            continue;
        }
        std::sort(v.begin(), v.end());
        // An even count takes the mean of the middle two: 1, 3, 4, 10 gives 3.5.
        profile[r] = c % 2 ? v[c / 2] : 0.5f * (v[c / 2 - 1] + v[c / 2]);
    }
    return true;
}

bool SubtractRadialProfile(float* polar, float* profile, int width, int height, float strength)
{
    // Ring 0 holds just the zero frequency, so clearing its entry protects that modulus. The
    // change is made in the caller's profile. Below width 2 there are no rings and nothing may be
    // written.
    if (width >= 2)
        profile[0] = 0.0f;
    const std::vector<int> rings = RingIndices(width, height);
    for (std::size_t p = 0; p < rings.size(); ++p) {
        float& m = polar[2 * p];
        // With strength 1 and median 3, a modulus of 5 becomes 2 and one of 2 becomes 0. Without
        // the limit at 0, a negative modulus would turn the phase by half a turn on conversion
        // back. Pixels outside the rings are cleared, so the corners of the spectrum are lost.
        if (rings[p] >= 0 && m > 0.0f)
            m = std::max(0.0f, m - strength * profile[rings[p]]);
        else
            m = 0.0f;
    }
    return true;
}

bool ApplyWienerWeights(float* polar, float* noise, const float* power, int width, int height, float strength)
{
    if (width >= 2)
        noise[0] = 0.0f;
    // Kept because even with no noise the weight P / (P + 1) would shrink the centre.
    const float zero = polar[0];
    const std::vector<int> rings = RingIndices(width, height);
    for (std::size_t p = 0; p < rings.size(); ++p) {
        float& m = polar[2 * p];
        // Power and noise must both be squared moduli. With P = 25, noise 9 and strength 1 the
        // weight is 16 / 26, so a modulus of 5 becomes about 3.08.
        const double P = power[p];
        if (rings[p] >= 0 && P > 0.0)
            m = float(m * std::max(0.0, (P - double(strength) * noise[rings[p]]) / (P + 1.0)));
        else
            m = 0.0f;
    }
    polar[0] = zero;
    return true;
}

namespace {

// RealParts leaves the imaginary floats as the inverse transform wrote them, so only the real ones
// are on the scale of the input.
enum class Scaling { AllFloats, RealParts };

void Forward(float* data, int w, int h, fftwf_plan plan)
{
    // A null plan selects the transform by size; otherwise the caller's plan must fit this buffer
    // and size.
    if (plan)
        ExecutePlanOnBuffer(data, plan);
    else
        ForwardFFTOfBuffer(data, w, h);
}

void Backward(float* data, int w, int h, fftwf_plan plan, Scaling scaling)
{
    if (plan)
        ExecutePlanOnBuffer(data, plan);
    else
        InverseFFTOfBuffer(data, w, h);
    // FFTW transforms are not normalised: forward and back multiply the data by the number of
    // pixels, which this factor removes.
    const std::size_t n = std::size_t(w) * h;
    const float f = float(1.0 / double(n));
    if (scaling == Scaling::AllFloats)
        ScaleStrided(data, 1, f, data, 1, int(2 * n));
    else
        ScaleStrided(data, 2, f, data, 2, int(n));
}

bool Subtract(float* data, int w, int h, float s, fftwf_plan fwd, fftwf_plan bwd, Scaling scaling)
{
    if (!data || w <= 0 || h <= 0)
        return false;
    const std::size_t n = std::size_t(w) * h;
    Forward(data, w, h, fwd);
    const float re0 = data[0];
    data[0] = 0.0f;
    std::vector<float> polar(2 * n);
    ToPolarStrided(data, 1, polar.data(), 1, int(n));
    // At least one entry, so that the buffer is not empty at width 1, where there are no rings.
    std::vector<float> profile(std::max(w / 2, 1), 0.0f);
    RadialMedianModulusProfile(polar.data(), w, h, profile.data(), true);
    SubtractRadialProfile(polar.data(), profile.data(), w, h, s);
    FromPolarStrided(polar.data(), 1, data, 1, int(n));
    data[0] = re0;
    Backward(data, w, h, bwd, scaling);
    return true;
}

bool Wiener(float* data, int w, int h, float s, fftwf_plan fwd, fftwf_plan bwd)
{
    if (!data || w <= 0 || h <= 0)
        return false;
    const std::size_t n = std::size_t(w) * h;
    Forward(data, w, h, fwd);
    const float re0 = data[0];
    data[0] = 0.0f;
    std::vector<float> polar(2 * n);
    ToPolarStrided(data, 1, polar.data(), 1, int(n));
    std::vector<float> noise(std::max(w / 2, 1), 0.0f);
    RadialMedianModulusProfile(polar.data(), w, h, noise.data(), true);
    // The median modulus is squared to be comparable with the power, which is squared below.
    MultiplyStrided(noise.data(), 1, noise.data(), 1, w / 2);
    std::vector<float> power(n);
    // Source step 2 picks the moduli out of the pairs. The copy is needed because the weights
    // change the moduli while the power must stay that of the input.
    CopyStrided(polar.data(), 2, power.data(), 1, int(n));
    MultiplyStrided(power.data(), 1, power.data(), 1, int(n));
    ApplyWienerWeights(polar.data(), noise.data(), power.data(), w, h, s);
    FromPolarStrided(polar.data(), 1, data, 1, int(n));
    data[0] = re0;
    Backward(data, w, h, bwd, Scaling::RealParts);
    return true;
}

} // namespace

bool BackgroundSubtractSpectrum(float* data, int width, int height, float strength)
{
    return Subtract(data, width, height, strength, nullptr, nullptr, Scaling::AllFloats);
}

bool BackgroundSubtractSpectrumWithPlans(float* data, int width, int height, float strength, fftwf_plan forward,
                                         fftwf_plan backward)
{
    return Subtract(data, width, height, strength, forward, backward, Scaling::RealParts);
}

bool ThresholdSpectrum(float* data, int width, int height, float threshold)
{
    // The threshold is a multiplier of the ring median, as strength is, and not an absolute level.
    return Subtract(data, width, height, threshold, nullptr, nullptr, Scaling::RealParts);
}

bool WienerFilterSpectrum(float* data, int width, int height, float strength)
{
    return Wiener(data, width, height, strength, nullptr, nullptr);
}

bool WienerFilterSpectrumWithPlans(float* data, int width, int height, float strength, fftwf_plan forward,
                                   fftwf_plan backward)
{
    return Wiener(data, width, height, strength, forward, backward);
}
