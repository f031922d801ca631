#include "analysis/maxent/MaxEntDeconvolution.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include <fftw3.h>

#include "core/Alerts.h"
#include "core/platform/ProcessorCount.h"
#include "core/platform/ParallelBlocks.h"
#include "image/FFTRealPlans.h"
#include "image/VectorMath.h"
#include "simulation/engine/ThreadedFFTPlans.h"

namespace maxent_engine {

using Complex = std::complex<float>;

// Pixels per block of a parallel pass: a few blocks per thread, none tiny.
int BlockCount(std::size_t n)
{
    const int threads = UsableThreadCount();
    const std::size_t byWork = std::max<std::size_t>(1, n / 16384);
    return int(std::min<std::size_t>(byWork, std::size_t(threads) * 4));
}

// body(begin, end) over [0, n) in blocks on the kept threads.
template <class Body>
void ParallelPass(std::size_t n, const Body& body)
{
    const int blocks = BlockCount(n);
    if (blocks <= 1) {
        body(std::size_t(0), n);
        return;
    }
    RunParallelBlocks(blocks, UsableThreadCount(), [&](int b) {
        body(n * std::size_t(b) / std::size_t(blocks), n * std::size_t(b + 1) / std::size_t(blocks));
    });
}

// Per-block partial sums, kept per calling thread so that an iteration
// allocates nothing.
std::vector<double>& BlockSums(int slot, int blocks)
{
    thread_local std::vector<double> sums[2];
    std::vector<double>& v = sums[slot];
    v.assign(std::size_t(blocks), 0.0);
    return v;
}

// body(begin, end) summed over [0, n), one double per block, added in block
// order.
template <class Body>
double ParallelSum(std::size_t n, const Body& body)
{
    const int blocks = BlockCount(n);
    if (blocks <= 1)
        return body(std::size_t(0), n);
    std::vector<double>& partial = BlockSums(0, blocks);
    RunParallelBlocks(blocks, UsableThreadCount(), [&](int b) {
        partial[std::size_t(b)] =
            body(n * std::size_t(b) / std::size_t(blocks), n * std::size_t(b + 1) / std::size_t(blocks));
    });
    double sum = 0.0;
    for (double p : partial)
        sum += p;
    return sum;
}

// Runs of element passes: whole runs have a length the compiler knows
// (std::integral_constant), which lets it put their float loops on the
// vector registers without a scalar tail; the rest of a block is one run of
// its own length.
constexpr std::size_t kPassRun = 1024;
template <class Run>
void InRuns(std::size_t b, std::size_t e, const Run& run)
{
    std::size_t r = b;
    for (; r + kPassRun <= e; r += kPassRun)
        run(r, std::integral_constant<std::size_t, kPassRun>{});
    if (r < e)
        run(r, e - r);
}

// The sums of a[k] b[k] over m values into four running sums (pixel k into
// sum k % 4), in double.
template <class Len>
void AddProducts(const float* a, const float* b, Len m, double* lanes)
{
    double l0 = lanes[0], l1 = lanes[1], l2 = lanes[2], l3 = lanes[3];
    std::size_t k = 0;
    for (; k + 4 <= std::size_t(m); k += 4) {
        l0 += double(a[k]) * double(b[k]);
        l1 += double(a[k + 1]) * double(b[k + 1]);
        l2 += double(a[k + 2]) * double(b[k + 2]);
        l3 += double(a[k + 3]) * double(b[k + 3]);
    }
    if constexpr (std::is_same_v<Len, std::size_t>) // whole runs leave no rest
        for (; k < m; ++k)
            l0 += double(a[k]) * double(b[k]);
    lanes[0] = l0;
    lanes[1] = l1;
    lanes[2] = l2;
    lanes[3] = l3;
}

// The float parts of the passes, on m values.
template <class Len>
void ResidualRun(const float* c, float offset, const float* data, float* rf, float* r, Len m)
{
    const std::size_t count = m;
#pragma GCC ivdep
    for (std::size_t k = 0; k < count; ++k) {
        const float v = c[k] + offset;
        rf[k] = v;
        r[k] = v - data[k];
    }
}
template <class Len>
void MisfitRun(const float* c, float offset, const float* data, float* misfit, Len m)
{
    const std::size_t count = m;
#pragma GCC ivdep
    for (std::size_t k = 0; k < count; ++k)
        misfit[k] = c[k] + offset - data[k];
}
template <class Len>
void OffsetRun(const float* c, float offset, float* rf, Len m)
{
    const std::size_t count = m;
#pragma GCC ivdep
    for (std::size_t k = 0; k < count; ++k)
        rf[k] = c[k] + offset;
}
template <class Len>
void DirectionRun(const float* r, float beta, float* d, Len m)
{
    const std::size_t count = m;
#pragma GCC ivdep
    for (std::size_t k = 0; k < count; ++k)
        d[k] = r[k] + beta * d[k];
}

inline double LanesTotal(const double* l) { return (l[0] + l[1]) + (l[2] + l[3]); }

// An in-place complex buffer of the library's alignment, kept for the run.
struct TWorkspace {
    fftwf_complex* data = nullptr;
    std::size_t size = 0;
    ~TWorkspace()
    {
        if (data)
            fftwf_free(data);
    }
};

TWorkspace& Workspace(std::size_t n)
{
    thread_local TWorkspace w;
    if (w.size != n) {
        if (w.data)
            fftwf_free(w.data);
        w.data = fftwf_alloc_complex(n);
        w.size = w.data ? n : 0;
    }
    return w;
}

void Transform(fftwf_complex* data, int width, int height, int sign)
{
    fftwf_plan plan = ThreadedFFTPlan(width, height, sign, UsableThreadCount());
    if (plan)
        fftwf_execute_dft(plan, data, data);
}

// A real image and its half spectrum, both of the library's alignment, kept
// for the run: the iterations' convolutions run on real transforms.
struct TRealWorkspace {
    float* real = nullptr;
    float* direction = nullptr; // d ⊛ g of the current iteration
    fftwf_complex* half = nullptr;
    std::size_t size = 0;
    void Free()
    {
        for (float* p : {real, direction})
            if (p)
                fftwf_free(p);
        if (half)
            fftwf_free(half);
        real = direction = nullptr;
        half = nullptr;
        size = 0;
    }
    ~TRealWorkspace() { Free(); }
};

std::size_t HalfSize(int width, int height) { return std::size_t(width / 2 + 1) * std::size_t(height); }

TRealWorkspace* RealWorkspace(const TMaxEntState& s)
{
    thread_local TRealWorkspace w;
    const std::size_t n = s.Pixels();
    if (w.size != n) {
        w.Free();
        w.real = fftwf_alloc_real(n);
        w.direction = fftwf_alloc_real(n);
        w.half = fftwf_alloc_complex(HalfSize(s.width, s.height));
        if (!w.real || !w.direction || !w.half)
            w.Free();
        else
            w.size = n;
    }
    return w.size == n && n > 0 ? &w : nullptr;
}

// The half transfer from the whole one (see TMaxEntState::halfTransfer).
void MakeHalfTransfer(TMaxEntState& s)
{
    const int w = s.width, h = s.height, hw = w / 2 + 1;
    s.halfTransfer.resize(HalfSize(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < hw; ++x) {
            const Complex k = s.transfer[std::size_t(y) * w + x];
            const Complex m = s.transfer[std::size_t((h - y) % h) * w + std::size_t((w - x) % w)];
            s.halfTransfer[std::size_t(y) * hw + x] = 0.5f * (k + std::conj(m));
        }
}

// Runs of the spectrum's products of a length the compiler knows, which
// lets it use the vector registers without a scalar tail. On the float
// pairs: the products complex arithmetic forms for finite values, without
// its check for a NaN result, which keeps the loop from the vector registers.
constexpr std::size_t kSpectrumRun = 512;
template <std::size_t M>
void MultiplySpectrumRun(float* v, const float* h, float norm)
{
#pragma GCC ivdep
    for (std::size_t i = 0; i < M; ++i) {
        const float hr = h[2 * i] * norm, hi = h[2 * i + 1] * norm, re = v[2 * i], im = v[2 * i + 1];
        v[2 * i] = re * hr - im * hi;
        v[2 * i + 1] = re * hi + im * hr;
    }
}
// The weak phase object's: the real part of the transfer alone.
template <std::size_t M>
void ScaleSpectrumRun(float* v, const float* h, float norm)
{
#pragma GCC ivdep
    for (std::size_t i = 0; i < M; ++i) {
        const float k = h[2 * i] * norm;
        v[2 * i] *= k;
        v[2 * i + 1] *= k;
    }
}

// The workspace's real image convolved: F^-1[F(.) H] x scale / P into `to`
// (the real image itself unless given), H the state's transfer (complex for
// a blur, its real part for the weak phase object), of which a real image
// keeps the real part.
void ConvolveWorkspace(const TMaxEntState& s, TRealWorkspace& ws, float scale, float* to = nullptr)
{
    const std::size_t n = s.Pixels(), half = HalfSize(s.width, s.height);
    const int threads = UsableThreadCount();
    fftwf_plan forward = CachedRealForwardFFTPlan(s.width, s.height, threads);
    fftwf_plan inverse = CachedRealInverseFFTPlan(s.width, s.height, threads);
    if (!forward || !inverse)
        return;
    fftwf_execute_dft_r2c(forward, ws.real, ws.half);
    const float norm = scale / float(n);
    float* v = reinterpret_cast<float*>(ws.half);
    const float* h = reinterpret_cast<const float*>(s.halfTransfer.data());
    if (s.weakPhase) {
        ParallelPass(half, [&](std::size_t b, std::size_t e) {
            std::size_t i = b;
            for (; i + kSpectrumRun <= e; i += kSpectrumRun)
                ScaleSpectrumRun<kSpectrumRun>(v + 2 * i, h + 2 * i, norm);
            for (; i < e; ++i)
                ScaleSpectrumRun<1>(v + 2 * i, h + 2 * i, norm);
        });
    } else {
        ParallelPass(half, [&](std::size_t b, std::size_t e) {
            std::size_t i = b;
            for (; i + kSpectrumRun <= e; i += kSpectrumRun)
                MultiplySpectrumRun<kSpectrumRun>(v + 2 * i, h + 2 * i, norm);
            for (; i < e; ++i)
                MultiplySpectrumRun<1>(v + 2 * i, h + 2 * i, norm);
        });
    }
    fftwf_execute_dft_c2r(inverse, ws.half, to ? to : ws.real);
}

// λ ⊛ g from λ, into the state.
void ConvolveMultipliers(TMaxEntState& s, TRealWorkspace& w)
{
    const std::size_t n = s.Pixels();
    std::copy(s.multipliers.begin(), s.multipliers.end(), w.real);
    ConvolveWorkspace(s, w, 1.0f);
    s.convolvedMultipliers.assign(w.real, w.real + n);
}

// The arrays of one image pass (see ImageFromExponent).
struct TImageRunArrays {
    const float* model;
    float* image;
    float* multipliers;
    float* convolved;
    const float* direction;
    const float* convolvedDirection;
    float* c;
    float* exponent; // kImageRun values of scratch
};
constexpr std::size_t kImageRun = 1024;

// M pixels from r: the exponent, its exponential, f and f's sum (in four
// running sums, added to `lanes`).
template <std::size_t M>
void ImageRun(const TImageRunArrays& a, std::size_t r, float x, bool step, bool store, double* lanes)
{
    float* ex = a.exponent;
    float* c = a.c + r;
    if (!step) {
#pragma GCC ivdep
        for (std::size_t k = 0; k < M; ++k)
            ex[k] = std::min(-c[k], 20.0f);
    } else if (x == 0.0f) { // no step: d ⊛ g need not be made yet
        const float* g = a.convolved + r;
#pragma GCC ivdep
        for (std::size_t k = 0; k < M; ++k)
            ex[k] = std::min(-g[k], 20.0f);
    } else if (!store) {
        const float* g = a.convolved + r;
        const float* dg = a.convolvedDirection + r;
#pragma GCC ivdep
        for (std::size_t k = 0; k < M; ++k)
            ex[k] = std::min(-(g[k] + x * dg[k]), 20.0f);
    } else {
        float* g = a.convolved + r;
        float* l = a.multipliers + r;
        const float* dg = a.convolvedDirection + r;
        const float* d = a.direction + r;
#pragma GCC ivdep
        for (std::size_t k = 0; k < M; ++k) {
            const float v = g[k] + x * dg[k];
            g[k] = v;
            l[k] += x * d[k];
            ex[k] = std::min(-v, 20.0f);
        }
    }
    VectorExp(ex, int(M), ex);
    const float* model = a.model + r;
#pragma GCC ivdep
    for (std::size_t k = 0; k < M; ++k)
        c[k] = model[k] * ex[k];
    if (store)
        std::copy(c, c + M, a.image + r);
    double l0 = 0.0, l1 = 0.0, l2 = 0.0, l3 = 0.0;
    if constexpr (M % 4 == 0) {
        for (std::size_t k = 0; k < M; k += 4) {
            l0 += double(c[k]);
            l1 += double(c[k + 1]);
            l2 += double(c[k + 2]);
            l3 += double(c[k + 3]);
        }
    } else {
        for (std::size_t k = 0; k < M; ++k)
            l0 += double(c[k]);
    }
    lanes[0] += l0;
    lanes[1] += l1;
    lanes[2] += l2;
    lanes[3] += l3;
}

// f = S exp(min(-h, 20)) into the workspace `c` (and into the state
// unless a trial), with h the exponent: λ ⊛ g + x d ⊛ g when `step` (then,
// with `store`, λ and λ ⊛ g take the step), else the workspace's own values.
// One pass: the exponent of a short run of pixels is made in a buffer that
// stays in the first-level cache and exponentiated there by the vector
// function. The flux scale is set.
void ImageFromExponent(TMaxEntState& s, TRealWorkspace* w, float* c, float x, bool step, bool store)
{
    const std::size_t n = s.Pixels();
    s.image.resize(n);
    const double z = ParallelSum(n, [&](std::size_t b, std::size_t e) {
        alignas(32) float exponent[kImageRun];
        const TImageRunArrays a{s.model.data(),
                                s.image.data(),
                                s.multipliers.data(),
                                s.convolvedMultipliers.data(),
                                s.direction.data(),
                                step ? w->direction : nullptr,
                                c,
                                exponent};
        double lanes[4] = {};
        std::size_t r = b;
        // Whole runs have a length the compiler knows, which lets it use
        // the vector registers without a scalar tail.
        for (; r + kImageRun <= e; r += kImageRun)
            ImageRun<kImageRun>(a, r, x, step, store, lanes);
        for (; r < e; ++r)
            ImageRun<1>(a, r, x, step, store, lanes);
        return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    });
    // The scale is kept beside the values: the prediction takes it along.
    s.imageScale = s.flux > 0.0f && z > 0.0 ? float(double(s.flux) / z) : 1.0f;
}

// f from the exponent already in the workspace `c`.
void ImageFromWorkspace(TMaxEntState& s, float* c, bool store = true)
{
    ImageFromExponent(s, nullptr, c, 0.0f, false, store);
}

// Rf from f ⊛ g (or 1 + f ⊛ t) in the workspace; with the residual (and
// the mean square moved on) or the line-search derivative on the way.
enum class TPredictionUse { None, Residual, Derivative };
double PredictionFromWorkspace(TMaxEntState& s, const float* c, TPredictionUse use)
{
    const std::size_t n = s.Pixels();
    const float offset = s.weakPhase ? 1.0f : 0.0f;
    s.predicted.resize(n);
    s.residual.resize(n);
    const double sum = ParallelSum(n, [&](std::size_t b, std::size_t e) {
        float* rf = s.predicted.data();
        const float* data = s.data.data();
        float* r = s.residual.data();
        const float* d = s.direction.data();
        double lanes[4] = {};
        alignas(32) float misfit[kPassRun];
        InRuns(b, e, [&](std::size_t o, auto m) {
            switch (use) {
            case TPredictionUse::Residual:
                ResidualRun(c + o, offset, data + o, rf + o, r + o, m);
                AddProducts(r + o, r + o, m, lanes);
                break;
            case TPredictionUse::Derivative: // a trial's prediction is not kept
                MisfitRun(c + o, offset, data + o, misfit, m);
                AddProducts(d + o, misfit, m, lanes);
                break;
            default: OffsetRun(c + o, offset, rf + o, m);
            }
        });
        return LanesTotal(lanes);
    });
    if (use == TPredictionUse::Residual) {
        s.previousMeanSquare = s.meanSquare;
        s.meanSquare = sum / double(n);
    }
    return sum;
}

// f from λ + x d, then Rf from f: two transforms (d ⊛ g is in the
// workspace). The line search's trial (TPredictionUse::Derivative) leaves λ,
// λ ⊛ g, f and Rf of the state as they were.
double ImageAndPrediction(TMaxEntState& s, float x, TPredictionUse use)
{
    TRealWorkspace& w = *RealWorkspace(s);
    const bool trial = use == TPredictionUse::Derivative;
    ImageFromExponent(s, &w, w.real, x, true, !trial);
    ConvolveWorkspace(s, w, s.imageScale);
    return PredictionFromWorkspace(s, w.real, use);
}

// The default model: Re F^-1[F(D) conj(H) / (|H|^2 + 0.25)], less its
// minimum (flat when nothing is left). Its sum, the flux every f keeps, is
// the one the data imply: sum D / sum g for a blur (so that f (*) g can
// reach the data's level), and for a weak phase object, whose transfer
// function passes no mean, the model's own sum (its detail at the data's
// contrast). A fixed flux would leave the prediction at the wrong level and
// the iterations chasing the level instead of the detail.
void DefaultModel(TMaxEntState& s)
{
    const std::size_t n = s.Pixels();
    TWorkspace& w = Workspace(n);
    s.model.assign(n, 0.0f);
    if (!w.data)
        return;
    Complex* c = reinterpret_cast<Complex*>(w.data);
    for (std::size_t i = 0; i < n; ++i)
        c[i] = Complex(s.data[i], 0.0f);
    Transform(w.data, s.width, s.height, FFTW_FORWARD);
    for (std::size_t i = 0; i < n; ++i) {
        const Complex h = s.weakPhase ? Complex(s.transfer[i].real(), 0.0f) : s.transfer[i];
        c[i] = c[i] * std::conj(h) / (std::norm(h) + 0.25f);
    }
    Transform(w.data, s.width, s.height, FFTW_BACKWARD);
    float low = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < n; ++i) {
        s.model[i] = c[i].real() / float(n);
        low = std::min(low, s.model[i]);
    }
    double sum = 0.0, dataSum = 0.0;
    for (float& v : s.model) {
        v -= low;
        sum += v;
    }
    for (float v : s.data)
        dataSum += v;
    const double blurSum = s.transfer.empty() ? 0.0 : double(s.transfer[0].real());
    double flux = s.weakPhase ? sum : (blurSum > 0.0 ? dataSum / blurSum : 0.0);
    if (!(flux > 0.0) || !std::isfinite(flux))
        flux = 7500.0; // a blur without a positive sum: the customary flux
    if (sum > 0.0 && std::isfinite(sum)) {
        const float f = float(flux / sum);
        for (float& v : s.model)
            v *= f;
    } else {
        // Uniform data leave nothing to shape the model: a flat one.
        std::fill(s.model.begin(), s.model.end(), float(flux / double(n)));
    }
    double total = 0.0;
    for (float v : s.model)
        total += v;
    s.flux = float(total);
}

bool Prepare(TMaxEntState& s, const std::vector<float>& data, int width, int height, const TMaxEntSettings& settings,
             QString& error)
{
    const std::size_t n = std::size_t(std::max(0, width)) * std::size_t(std::max(0, height));
    if (width <= 0 || height <= 0 || data.size() != n || s.transfer.size() != n) {
        error = QStringLiteral("The data and the blurring function differ in size");
        return false;
    }
    if (!ValidateMaxEntSettings(settings, error))
        return false;
    s.width = width;
    s.height = height;
    s.settings = settings;
    double sum = 0.0;
    for (float v : data)
        sum += v;
    const double mean = sum / double(n);
    s.data = data;
    if (mean != 0.0 && std::isfinite(mean))
        for (float& v : s.data)
            v = float(v / mean);
    DefaultModel(s);
    MakeHalfTransfer(s);
    s.multipliers.assign(n, 0.0f);
    s.convolvedMultipliers.clear();
    s.image.assign(n, 0.0f);
    s.imageScale = 1.0f;
    s.predicted.assign(n, 0.0f);
    s.residual.assign(n, 0.0f);
    s.direction.assign(n, 0.0f);
    s.meanSquare = s.previousMeanSquare = 0.0;
    s.conjugateCount = 0;
    s.stepScale = 0.0;
    return true;
}

} // namespace maxent_engine

namespace me = maxent_engine;

bool ValidateMaxEntSettings(const TMaxEntSettings& s, QString& error)
{
    if (!(s.changeLambda > 0.0f) || !std::isfinite(s.changeLambda)) {
        error = QStringLiteral("Improper Value for Size change in Lagrangian Multipliers");
        return false;
    }
    if (s.conjugateSteps < 0) {
        error = QStringLiteral("Improper Value for # Successive conjugate steps");
        return false;
    }
    if (s.iterations < 0) {
        error = QStringLiteral("Improper Value for # Iterations");
        return false;
    }
    return true;
}

std::vector<float> TMaxEntState::ScaledImage() const
{
    std::vector<float> out(image);
    for (float& v : out)
        v *= imageScale;
    return out;
}

bool PrepareMaxEnt(TMaxEntState& state, const std::vector<float>& data, const std::vector<float>& blur, int width,
                   int height, const TMaxEntSettings& settings, QString& error)
{
    const std::size_t n = std::size_t(std::max(0, width)) * std::size_t(std::max(0, height));
    if (blur.size() != n || data.size() != n || n == 0) {
        error = QStringLiteral("The data and the blurring function differ in size");
        return false;
    }
    state.weakPhase = false;
    // B = F(g), kept for the run.
    me::TWorkspace& w = me::Workspace(n);
    if (!w.data) {
        error = QStringLiteral("Unable to allocate sufficient memory");
        return false;
    }
    // The blur is used at unit sum: the result then does not depend on how
    // the function was scaled (the Gaussian is 1 at its centre and sums to
    // about 4.5 hw^2), and the step sizes keep their meaning.
    double sum = 0.0;
    for (float v : blur)
        sum += v;
    if (!(sum > 0.0) || !std::isfinite(sum)) {
        error = QStringLiteral("The blurring function must have a positive sum");
        return false;
    }
    auto* c = reinterpret_cast<std::complex<float>*>(w.data);
    for (std::size_t i = 0; i < n; ++i)
        c[i] = std::complex<float>(float(blur[i] / sum), 0.0f);
    me::Transform(w.data, width, height, FFTW_FORWARD);
    state.transfer.assign(c, c + n);
    if (!me::Prepare(state, data, width, height, settings, error))
        return false;
    // The size change c means a change for a blur of peak 1 (as the
    // Gaussian is made): at unit sum the multipliers move sum / peak as far.
    const float peak = *std::max_element(blur.begin(), blur.end());
    state.changeScale = peak > 0.0f ? sum / double(peak) : 1.0;
    return true;
}

bool PrepareWPOMaxEnt(TMaxEntState& state, const std::vector<float>& data, const std::vector<float>& transfer,
                      int width, int height, const TMaxEntSettings& settings, QString& error)
{
    const std::size_t n = std::size_t(std::max(0, width)) * std::size_t(std::max(0, height));
    if (transfer.size() != n || data.size() != n || n == 0) {
        error = QStringLiteral("The data and the transfer function differ in size");
        return false;
    }
    state.weakPhase = true;
    state.transfer.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        state.transfer[i] = std::complex<float>(transfer[i], 0.0f);
    return me::Prepare(state, data, width, height, settings, error);
}

void ComputeMaxEntImage(TMaxEntState& s)
{
    me::TRealWorkspace* w = me::RealWorkspace(s);
    if (!w)
        return;
    me::ConvolveMultipliers(s, *w);
    std::copy(s.convolvedMultipliers.begin(), s.convolvedMultipliers.end(), w->real);
    me::ImageFromWorkspace(s, w->real);
}

void ComputePredictedData(TMaxEntState& s)
{
    me::TRealWorkspace* w = me::RealWorkspace(s);
    if (!w)
        return;
    std::copy(s.image.begin(), s.image.end(), w->real);
    me::ConvolveWorkspace(s, *w, s.imageScale);
    me::PredictionFromWorkspace(s, w->real, me::TPredictionUse::None);
}

void ComputeResidual(TMaxEntState& s)
{
    const std::size_t n = s.Pixels();
    s.previousMeanSquare = s.meanSquare;
    s.residual.resize(n);
    const double squares = me::ParallelSum(n, [&](std::size_t b, std::size_t e) {
        double sum = 0.0;
        for (std::size_t i = b; i < e; ++i) {
            const float r = s.predicted[i] - s.data[i];
            s.residual[i] = r;
            sum += double(r) * r;
        }
        return sum;
    });
    s.meanSquare = squares / double(n);
}

namespace maxent_engine {

// The conjugate update d = r + β d, with |d|^2 and sum d r on the way.
void UpdateDirection(int iteration, TMaxEntState& s, double* squares, double* alongResidual, float* copy = nullptr)
{
    double beta = 0.0;
    if (iteration == 1 || s.conjugateCount >= s.settings.conjugateSteps || s.previousMeanSquare == 0.0) {
        s.conjugateCount = 0;
    } else {
        ++s.conjugateCount;
        beta = s.meanSquare / s.previousMeanSquare;
        if (std::fabs(beta) > 1000.0) {
            beta = 0.0;
            s.conjugateCount = 0;
        }
    }
    const float b = float(beta);
    const std::size_t n = s.Pixels();
    s.direction.resize(n);
    const int blocks = BlockCount(n);
    std::vector<double>& dd = BlockSums(0, blocks);
    std::vector<double>& dr = BlockSums(1, blocks);
    auto body = [&](int k) {
        const std::size_t lo = n * std::size_t(k) / std::size_t(blocks),
                          hi = n * std::size_t(k + 1) / std::size_t(blocks);
        double a1[4] = {}, a2[4] = {};
        float* d = s.direction.data();
        const float* r = s.residual.data();
        InRuns(lo, hi, [&](std::size_t o, auto m) {
            DirectionRun(r + o, b, d + o, m);
            if (copy)
                std::copy(d + o, d + o + std::size_t(m), copy + o);
            AddProducts(d + o, d + o, m, a1);
            AddProducts(d + o, r + o, m, a2);
        });
        dd[std::size_t(k)] = LanesTotal(a1);
        dr[std::size_t(k)] = LanesTotal(a2);
    };
    if (blocks <= 1)
        body(0);
    else
        RunParallelBlocks(blocks, UsableThreadCount(), body);
    *squares = 0.0;
    *alongResidual = 0.0;
    for (int k = 0; k < blocks; ++k) {
        *squares += dd[std::size_t(k)];
        *alongResidual += dr[std::size_t(k)];
    }
}

} // namespace maxent_engine

void UpdateSearchDirection(int iteration, TMaxEntState& s)
{
    double squares = 0.0, along = 0.0;
    me::UpdateDirection(iteration, s, &squares, &along);
}

double LineSearchDerivative(const TMaxEntState& s)
{
    const std::size_t n = s.Pixels();
    const double sum = me::ParallelSum(n, [&](std::size_t b, std::size_t e) {
        double acc = 0.0;
        for (std::size_t i = b; i < e; ++i)
            acc += double(s.direction[i]) * (s.predicted[i] - s.data[i]);
        return acc;
    });
    return -sum / double(n);
}

void AddScaledImage(std::vector<float>& a, const std::vector<float>& b, float x)
{
    me::ParallelPass(std::min(a.size(), b.size()), [&](std::size_t lo, std::size_t hi) {
        for (std::size_t i = lo; i < hi; ++i)
            a[i] += x * b[i];
    });
}

int MaxEntIteration(int iteration, TMaxEntState& s)
{
    using me::TPredictionUse;
    const double n = double(s.Pixels());
    me::TRealWorkspace* w = me::RealWorkspace(s);
    if (!w)
        return kMaxEntNoProgress;
    // λ ⊛ g, unless the state already carries that of its multipliers.
    if (iteration == 1 || s.convolvedMultipliers.size() != s.Pixels())
        me::ConvolveMultipliers(s, *w);
    if (iteration == 1)
        me::ImageAndPrediction(s, 0.0f, TPredictionUse::Residual);
    // d, its length and the derivative at the start in one pass (r = Rf -
    // D), d also into the workspace for d ⊛ g.
    double squares = 0.0, along = 0.0;
    me::UpdateDirection(iteration, s, &squares, &along, w->real);
    me::ConvolveWorkspace(s, *w, 1.0f, w->direction);
    const double u = std::sqrt(squares) / n;
    // A direction of zero length (the data fitted exactly): nothing to move.
    if (!(u > 0.0) || !std::isfinite(u))
        return kMaxEntNoProgress;
    double q = u * s.stepScale;
    if (iteration == 1) {
        s.stepScale = s.settings.changeLambda * s.changeScale / u;
        q = u;
    }
    const double delta1 = -along / n;
    double s1 = 1.0, sMax = 10.0;
    if (q > 0.0) {
        const double a = s.settings.changeLambda * s.changeScale / q;
        s1 = std::min(a, 1.0);
        sMax = std::clamp(a, 1.0, 10.0);
    }
    // Trial step, then the secant estimate of the derivative's zero.
    const float trialStep = float(s1 * s.stepScale);
    const double delta2 = -me::ImageAndPrediction(s, trialStep, TPredictionUse::Derivative) / n;
    int status = kMaxEntNormal;
    double s2 = 1.0;
    if (delta1 == delta2) {
        status = kMaxEntNoProgress;
    } else {
        s2 = std::clamp(s1 * delta1 / (delta1 - delta2), 0.0, sMax);
        if (!(s2 > 0.0)) {
            s2 = 1.0;
            status = kMaxEntWrongCurvature;
        }
    }
    const double before = s.meanSquare, beforePrevious = s.previousMeanSquare;
    const float step = float(s2 * s.stepScale);
    me::ImageAndPrediction(s, step, TPredictionUse::Residual);
    if (s.meanSquare > before) {
        // A step that raises chi^2 is taken back: the multipliers, the image
        // and the prediction return to where the iteration began, the next
        // steps are a quarter as long and the next direction is the residual.
        me::ImageAndPrediction(s, -step, TPredictionUse::Residual);
        s.previousMeanSquare = beforePrevious;
        s.stepScale *= 0.25;
        s.conjugateCount = s.settings.conjugateSteps;
        return kMaxEntChiSquareRose;
    }
    s.stepScale = s.stepScale * (s2 + 3.0) / 4.0;
    return status;
}

int WPOMaxEntIteration(int iteration, TMaxEntState& state)
{
    // The predicted data already carry the constant 1 of the weak phase
    // object (ComputePredictedData looks at the state's kind).
    state.weakPhase = true;
    return MaxEntIteration(iteration, state);
}

double MaxEntUnpassedNoiseLevel(const TMaxEntState& s)
{
    const std::size_t n = s.Pixels();
    if (n == 0 || s.transfer.size() != n || s.data.size() != n)
        return 0.0;
    me::TWorkspace& w = me::Workspace(n);
    if (!w.data)
        return 0.0;
    auto* c = reinterpret_cast<std::complex<float>*>(w.data);
    for (std::size_t i = 0; i < n; ++i)
        c[i] = std::complex<float>(s.data[i], 0.0f);
    me::Transform(w.data, s.width, s.height, FFTW_FORWARD);
    // White noise of variance v gives every coefficient a mean power P v.
    double power = 0.0;
    std::size_t count = 0;
    for (std::size_t i = 1; i < n; ++i) {
        const std::complex<float> h = s.weakPhase ? std::complex<float>(s.transfer[i].real(), 0.0f) : s.transfer[i];
        if (std::norm(h) < 1e-4f) {
            power += std::norm(c[i]);
            ++count;
        }
    }
    if (count < n / 100)
        return 0.0;
    const double variance = power / double(count) / double(n);
    return std::isfinite(variance) ? variance * double(n) : 0.0;
}

double MaxEntChiSquare(const TMaxEntState& s)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < s.Pixels(); ++i) {
        const double d = double(s.data[i]) - s.predicted[i];
        sum += d * d;
    }
    return double(float(sum));
}

std::vector<float> GaussianBlurFunction(int width, int height, float halfWidth)
{
    std::vector<float> g(std::size_t(std::max(0, width)) * std::size_t(std::max(0, height)), 0.0f);
    const double sigma2 = double(halfWidth) * halfWidth / std::log(2.0);
    if (!(sigma2 > 0.0))
        return g;
    for (int y = 0; y < height; ++y) {
        const int dy = ((y + height / 2) % height) - height / 2;
        for (int x = 0; x < width; ++x) {
            const int dx = ((x + width / 2) % width) - width / 2;
            g[std::size_t(y) * width + x] = float(std::exp(-(double(dx) * dx + double(dy) * dy) / sigma2));
        }
    }
    return g;
}

std::vector<float> CyclicShift(const std::vector<float>& v, int width, int height, int dx, int dy)
{
    std::vector<float> out(v.size());
    for (int y = 0; y < height; ++y) {
        const int sy = (((y + dy) % height) + height) % height;
        for (int x = 0; x < width; ++x) {
            const int sx = (((x + dx) % width) + width) % width;
            out[std::size_t(y) * width + x] = v[std::size_t(sy) * width + sx];
        }
    }
    return out;
}

std::vector<float> PlaceBlurFunction(const std::vector<float>& blur, int w, int h, int width, int height,
                                     bool shiftToOrigin)
{
    std::vector<float> out(std::size_t(width) * std::size_t(height), 0.0f);
    // Centred: padded when smaller, cropped to its middle when larger.
    const int ox = (width - w) / 2, oy = (height - h) / 2;
    for (int y = 0; y < h; ++y) {
        const int ty = y + oy;
        if (ty < 0 || ty >= height)
            continue;
        for (int x = 0; x < w; ++x) {
            const int tx = x + ox;
            if (tx >= 0 && tx < width)
                out[std::size_t(ty) * width + tx] = blur[std::size_t(y) * w + x];
        }
    }
    return shiftToOrigin ? CyclicShift(out, width, height, width / 2, height / 2) : out;
}

std::vector<float> SquaringStep(const std::vector<float>& image, int width, int height)
{
    const std::size_t n = image.size();
    std::vector<std::complex<float>> a(n), b(n);
    for (std::size_t i = 0; i < n; ++i) {
        a[i] = image[i];
        b[i] = image[i] * image[i];
    }
    me::TWorkspace& w = me::Workspace(n);
    if (!w.data)
        return image;
    auto* c = reinterpret_cast<std::complex<float>*>(w.data);
    std::copy(a.begin(), a.end(), c);
    me::Transform(w.data, width, height, FFTW_FORWARD);
    std::copy(c, c + n, a.begin());
    std::copy(b.begin(), b.end(), c);
    me::Transform(w.data, width, height, FFTW_FORWARD);
    for (std::size_t i = 0; i < n; ++i) {
        const float modulus = std::abs(a[i]);
        const float phase = std::arg(c[i]);
        c[i] = std::polar(modulus, phase);
    }
    me::Transform(w.data, width, height, FFTW_BACKWARD);
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = c[i].real() / float(n);
    return out;
}

QString MaxEntLogLine(bool weakPhase, int iteration, int status, double chi)
{
    if (weakPhase) {
        switch (status) {
        case kMaxEntWrongCurvature:
            return QString::asprintf("Iter # %d, Chisq  = %.0f (Incorr. Curvature)", iteration, chi);
        case kMaxEntNoProgress: return QString::asprintf("Iter # %d, Chisq  = %.0f (No Progress)", iteration, chi);
        case kMaxEntChiSquareRose:
            return QString::asprintf("Iter # %d, Chisq  = %.0f (Chisq Rose, Step Refused)", iteration, chi);
        default: return QString::asprintf("Iter # %d, Chisq = %.0f", iteration, chi);
        }
    }
    switch (status) {
    case kMaxEntWrongCurvature: return QString::asprintf("Iter#%d,Chi2=%.0f(Wrong Curv.)", iteration, chi);
    case kMaxEntNoProgress: return QString::asprintf("Iter#%d,Chi2=%.0f(No Progress)", iteration, chi);
    case kMaxEntChiSquareRose: return QString::asprintf("Iter#%d,Chi2=%.0f(Chi2 Rose, Step Refused)", iteration, chi);
    default: return QString::asprintf("Iter# %d,Chi2=%.0f", iteration, chi);
    }
}

TMaxEntRun RunMaxEnt(TMaxEntState& state, const std::function<bool(int)>& afterIteration)
{
    TMaxEntRun run;
    for (int i = 1; i <= state.settings.iterations; ++i) {
        const int status = state.weakPhase ? WPOMaxEntIteration(i, state) : MaxEntIteration(i, state);
        run.iterations = i;
        const double chi = MaxEntChiSquare(state);
        AppendLineToLog(MaxEntLogLine(state.weakPhase, i, status, chi));
        if (status == kMaxEntChiSquareRose)
            ++run.refused;
        if (state.noiseLevel > 0.0 && chi <= state.noiseLevel) {
            // Fitting closer than the noise would fit the noise.
            AppendLineToLog(QString::asprintf("Chi2 reached the noise level (%.0f): finished after iteration %d",
                                              state.noiseLevel, i));
            run.reachedNoise = true;
            break;
        }
        if (afterIteration && !afterIteration(i)) {
            run.stopped = i < state.settings.iterations;
            break;
        }
    }
    return run;
}
