#include "analysis/gpa/GeometricPhaseImages.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "analysis/gpa/ColumnBandInverse.h"
#include "analysis/gpa/GeometricPhaseState.h"
#include "analysis/gpa/PhaseGradientRows.h"
#include "analysis/gpa/PhaseRowKernels.h"
#include "core/numerics/MathConstants.h"
#include "image/ArrayMemory.h"
#include "image/TArray.h"
#include "image/TImage.h"

TPhaseImageResults::TPhaseImageResults() = default;
TPhaseImageResults::~TPhaseImageResults() = default;

QString PhaseImageName(int reflection) { return QStringLiteral("Phase Image %1").arg(reflection + 1); }

float GeometricPhaseMask(int maskType, float radius, float dx, float dy)
{
    const float d2 = dx * dx + dy * dy;
    switch (maskType) {
    case TGeometricPhaseOptions::kSharpCircularMask: return d2 <= radius * radius ? 1.0f : 0.0f;
    case TGeometricPhaseOptions::kSoftCircularMask: {
        const float d = std::sqrt(d2);
        const float inner = float(0.8 * radius), edge = float(0.2 * radius);
        if (d < inner)
            return 1.0f;
        const float t = (d - inner) / edge;
        return t < 6.0f ? std::exp(-t * t) : 0.0f; // below 3e-16 beyond 2 r
    }
    default: return d2 < float(4.0 * double(radius) * double(radius)) ? std::exp(-d2 / (radius * radius)) : 0.0f;
    }
}

namespace {

using GPAComplex = std::complex<float>;

// exp(sign 2 pi i k t / n) for k = 0 .. n - 1.
std::vector<GPAComplex> GPAPhaseFactors(int n, double t, double sign)
{
    std::vector<GPAComplex> f(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double a = sign * 2.0 * kPi * double(k) * t / double(n);
        f[std::size_t(k)] = GPAComplex(float(std::cos(a)), float(std::sin(a)));
    }
    return f;
}

int GPAWrapIndex(int v, int n)
{
    const int r = v % n;
    return r < 0 ? r + n : r;
}

} // namespace

bool CalculatePhaseImage(const TGeometricPhaseState& state, int reflection, const TGeometricPhaseOptions& options,
                         TPhaseImageResults* results, QString* log, QString* message)
{
    const float r = options.maskRadius;
    if (!(r > 0.0f) || !std::isfinite(r)) {
        *message = QStringLiteral("The mask radius must be a number above 0");
        return false;
    }
    const TImage* ft = state.fourierTransform.get();
    if (!ft || !ft->HasPixels() || !ft->IsComplex() || ft->Width() != state.width || ft->Height() != state.height) {
        *message = QStringLiteral("There is no Fourier transform to analyse");
        return false;
    }
    const int w = state.width, h = state.height;
    const FPoint g = state.Center(reflection);
    // The mask's box is found in whole pixels from the centre.
    if (!std::isfinite(g.x) || !std::isfinite(g.y) || std::fabs(g.x) > 1e9 || std::fabs(g.y) > 1e9) {
        *message = QStringLiteral("The position of reflection %1 is not a finite number").arg(reflection + 1);
        return false;
    }
    const double Gx = state.Gx(reflection), Gy = state.Gy(reflection);
    const float gx = float(g.x), gy = float(g.y);
    // ky/kx scales Fourier rows into Fourier columns of the same physical length.
    const float ratio = state.reciprocalSamplingX > 0.0f ? state.reciprocalSamplingY / state.reciprocalSamplingX : 1.0f;
    if (log)
        *log += QString::asprintf("\n G used for calculating phase image G (Gx,Gy) : (%.2f,%.2f) \n", double(float(Gx)),
                                  double(float(Gy)));

    // The masked reflection, moved by the whole part of G to the zero frequency.
    const int gix = int(std::lround(Gx)), giy = int(std::lround(Gy));
    const double fx = Gx - gix, fy = Gy - giy;
    const float reach = options.maskType == TGeometricPhaseOptions::kSharpCircularMask ? r : 2.0f * r;
    // The mask's box, clipped to the transform.
    const int x0 = std::max(0, int(std::floor(gx - reach))), x1 = std::min(w - 1, int(std::ceil(gx + reach)));
    const double reachY = ratio > 0.0f ? double(reach) / ratio : double(h);
    const int y0 = int(std::max(0.0, std::floor(double(gy) - reachY)));
    const int y1 = int(std::min(double(h - 1), std::ceil(double(gy) + reachY)));
    // Only the columns the mask touches are kept, as a band starting at the
    // box's first column once moved by the whole part of G.
    // A box outside the transform leaves the band (and B) zero.
    const int first = GPAWrapIndex(x0 - w / 2 - gix, w), count = ColumnBandWidth(x1 - x0 + 1, w);
    const std::size_t bandFloats = 2 * std::size_t(count) * std::size_t(h);
    std::unique_ptr<float, std::function<void(float*)>> band(nullptr, [bandFloats](float* q) { FreeFloats(q, bandFloats); });
    try {
        band.reset(AllocateZeroedFloats(bandFloats));
    } catch (const std::bad_alloc&) {
        *message = QStringLiteral("There is no memory for the phase image");
        return false;
    }
    const float* src = ft->GetArray()->Data();
    float* dst = band.get();
    for (int y = y0; y <= y1; ++y) {
        const float dy = (float(y) - gy) * ratio;
        const int sy = GPAWrapIndex(y - h / 2, h), ty = GPAWrapIndex(y - h / 2 - giy, h);
        for (int x = x0; x <= x1; ++x) {
            // The zero frequency (the image's mean, by far the largest
            // coefficient) is never part of a reflection: the default mask
            // (half g, cut at twice that) ends right at it.
            if (x == w / 2 && y == h / 2)
                continue;
            const float m = GeometricPhaseMask(options.maskType, r, float(x) - gx, dy);
            if (m == 0.0f)
                continue;
            const std::size_t s = 2 * (std::size_t(sy) * w + std::size_t(GPAWrapIndex(x - w / 2, w)));
            const std::size_t t = 2 * (std::size_t(x - x0) * h + std::size_t(ty));
            dst[t] = src[s] * m;
            dst[t + 1] = src[s + 1] * m;
        }
    }

    const bool wantPhase = options.showPhaseImage || options.showLocalGVector;
    const QString n = QString::number(reflection + 1);
    std::unique_ptr<TImage> phase = wantPhase ? NewGeometricPhaseImage(w, h, PhaseImageName(reflection)) : nullptr;
    std::unique_ptr<TImage> amplitude, bragg;
    if (options.showAmplitudeImage) {
        amplitude = NewGeometricPhaseImage(w, h, QStringLiteral("Amplitude Image ") + n);
        SetAnalysedCalibration(state, *amplitude);
    }
    if (options.showBraggFilteredImage) {
        bragg = NewGeometricPhaseImage(w, h, QStringLiteral("Bragg Filtered Image ") + n);
        SetAnalysedCalibration(state, *bragg);
    }
    // B'' = B' exp(-2 pi i (x fx/w + y fy/h)) has the argument P; B' exp(2 pi i
    // (x gix/w + y giy/h)) is B itself.
    const std::vector<GPAComplex> ex = GPAPhaseFactors(w, fx, -1.0), ey = GPAPhaseFactors(h, fy, -1.0);
    const std::vector<GPAComplex> bx = GPAPhaseFactors(w, gix, 1.0), by = GPAPhaseFactors(h, giy, 1.0);
    const float scale = float(1.0 / (double(w) * double(h)));
    float* p = phase ? phase->GetData() : nullptr;
    float* a = amplitude ? amplitude->GetData() : nullptr;
    float* f = bragg ? bragg->GetData() : nullptr;
    // Complex products written out: std::complex's product checks for NaNs
    // per pixel and keeps the loops from becoming vector code.
    auto times = [](const float* v, GPAComplex u, GPAComplex e, float* re, float* im) {
        const float er = u.real() * e.real() - u.imag() * e.imag(), ei = u.real() * e.imag() + u.imag() * e.real();
        *re = v[0] * er - v[1] * ei;
        *im = v[0] * ei + v[1] * er;
    };
    // Each row of B is turned into the results as soon as it is transformed.
    InverseTransformOfColumnBand(dst, first, count, w, h, [&](int y, const float* v) {
        thread_local std::vector<float> re, im;
        re.resize(static_cast<std::size_t>(w));
        im.resize(static_cast<std::size_t>(w));
        const std::size_t row = std::size_t(y) * w;
        if (p)
            ReferencedPhaseRow(v, ex.data(), ey[std::size_t(y)], w, p + row);
        if (a)
            for (int x = 0; x < w; ++x)
                a[row + x] = std::sqrt(v[2 * x] * v[2 * x] + v[2 * x + 1] * v[2 * x + 1]) * scale;
        if (f) {
            for (int x = 0; x < w; ++x)
                times(v + 2 * x, bx[std::size_t(x)], by[std::size_t(y)], &re[x], &im[x]);
            for (int x = 0; x < w; ++x)
                f[row + x] = 2.0f * scale * re[x];
        }
    });
    band.reset();
    if (options.showLocalGVector) {
        auto gxImage = NewGeometricPhaseImage(w, h, QStringLiteral("G%1x").arg(n));
        auto gyImage = NewGeometricPhaseImage(w, h, QStringLiteral("G%1y").arg(n));
        float* ox = gxImage->GetData();
        float* oy = gyImage->GetData();
        const float* P = phase->GetData();
        const double cx = double(w) / (2.0 * kPi), cy = double(h) / (2.0 * kPi);
        ForEachRowBand(w, h, [&](int ya, int yb) {
            TPhaseGradientRows s(w);
            for (int y = ya; y < yb; ++y) {
                s.Fill(P, nullptr, w, h, y);
                for (int x = 0; x < w; ++x) {
                    ox[std::size_t(y) * w + x] = float(cx * s.p1x[x] + Gx);
                    oy[std::size_t(y) * w + x] = float(-(cy * s.p1y[x] + Gy));
                }
            }
        });
        results->localGx = std::move(gxImage);
        results->localGy = std::move(gyImage);
    }
    for (TImage* image : {phase.get(), amplitude.get(), bragg.get()})
        if (image)
            image->GetArray()->ResetCaches();
    if (options.showPhaseImage)
        results->phase = std::move(phase);
    results->amplitude = std::move(amplitude);
    results->braggFiltered = std::move(bragg);
    return true;
}
