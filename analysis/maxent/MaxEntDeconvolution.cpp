#include "analysis/maxent/MaxEntDeconvolution.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <fftw3.h>

#include "analysis/maxent/RowColumnConvolution.h"
#include "core/Alerts.h"
#include "core/platform/ParallelBlocks.h"
#include "core/platform/ProcessorCount.h"
#include "core/platform/WideKernels.h"
#include "image/VectorMath.h"
#include "simulation/engine/ThreadedFFTPlans.h"

namespace maxent_engine {

using Complex = std::complex<float>;

// Blocks of a parallel pass over n pixels: set by n alone, so that sums
// added block by block do not depend on the thread count.
int BlockCount(std::size_t n) { return int(std::clamp<std::size_t>(n / 16384, 1, 256)); }

// body(begin, end) over [0, n) in blocks on the kept threads.
template <class Body>
void ParallelPass(std::size_t n, const Body& body)
{
    const int blocks = BlockCount(n);
    RunParallelBlocks(blocks, UsableThreadCount(), [&](int b) {
        body(n * std::size_t(b) / std::size_t(blocks), n * std::size_t(b + 1) / std::size_t(blocks));
    });
}

// body(begin, end) summed over [0, n), one double per block, added in block
// order.
template <class Body>
double ParallelSum(std::size_t n, const Body& body)
{
    const int blocks = BlockCount(n);
    std::vector<double> partial(std::size_t(blocks), 0.0);
    RunParallelBlocks(blocks, UsableThreadCount(), [&](int b) {
        partial[std::size_t(b)] =
            body(n * std::size_t(b) / std::size_t(blocks), n * std::size_t(b + 1) / std::size_t(blocks));
    });
    double sum = 0.0;
    for (double p : partial)
        sum += p;
    return sum;
}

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

} // namespace maxent_engine

// The element work of the iterations' row passes, on one row of w pixels.
// Sums are in double: pixel k into running sum k % 8, the eight added
// pairwise, so a row's sum does not depend on where the row is worked on.
// The float work is one loop, the sums a second over the same row while it
// is in the first-level cache: each loop then fills the vector registers.
#pragma GCC push_options
#pragma GCC optimize("O3")

namespace maxent_engine {

typedef float TFloat4 __attribute__((vector_size(16)));
typedef double TDouble4 __attribute__((vector_size(32)));

// (Vectors pass by reference: their registers differ between the clones.)
inline void AddDouble4(const float* p, TDouble4& sum)
{
    TFloat4 v;
    std::memcpy(&v, p, sizeof v);
    sum += __builtin_convertvector(v, TDouble4);
}
inline void AddProducts4(const float* p, const float* q, TDouble4& sum)
{
    TFloat4 u, v;
    std::memcpy(&u, p, sizeof u);
    std::memcpy(&v, q, sizeof v);
    sum += __builtin_convertvector(u, TDouble4) * __builtin_convertvector(v, TDouble4);
}

inline double LanesTotal(const TDouble4& a, const TDouble4& b)
{
    return ((a[0] + a[1]) + (a[2] + a[3])) + ((b[0] + b[1]) + (b[2] + b[3]));
}

// sum a[k] b[k] (b null: sum a[k]).
inline double RowSum(const float* a, const float* b, int w)
{
    TDouble4 low = {0.0, 0.0, 0.0, 0.0}, high = low;
    int k = 0;
    for (; k + 8 <= w; k += 8) {
        if (b) {
            AddProducts4(a + k, b + k, low);
            AddProducts4(a + k + 4, b + k + 4, high);
        } else {
            AddDouble4(a + k, low);
            AddDouble4(a + k + 4, high);
        }
    }
    double rest[8] = {};
    for (int j = 0; k < w; ++k, ++j)
        rest[j] = b ? double(a[k]) * double(b[k]) : double(a[k]);
    low += TDouble4{rest[0], rest[1], rest[2], rest[3]};
    high += TDouble4{rest[4], rest[5], rest[6], rest[7]};
    return LanesTotal(low, high);
}

// d = r + beta d into d and `row`; sums[0] = sum d^2, sums[1] = sum d r.
QUOREL_WIDE_KERNEL void DirectionRow(const float* __restrict r, float beta, float* __restrict d,
                                           float* __restrict row, int w, double* sums)
{
#pragma GCC ivdep
    for (int k = 0; k < w; ++k) {
        const float v = r[k] + beta * d[k];
        d[k] = v;
        row[k] = v;
    }
    sums[0] = RowSum(row, row, w);
    sums[1] = RowSum(row, r, w);
}

// The exponent min(-h, 20) of h = g into `row`.
QUOREL_WIDE_KERNEL void ExponentRow(const float* __restrict g, float* __restrict row, int w)
{
#pragma GCC ivdep
    for (int k = 0; k < w; ++k)
        row[k] = std::min(-g[k], 20.0f);
}

// `row` into `to` past the caches: arrays written whole and not read again
// on the same pass need not have their lines read first, nor take the
// cache from the arrays that are. (The row's caller fences.)
inline void StreamRow(const float* __restrict row, float* __restrict to, int w)
{
#if defined(__SSE2__)
    int k = 0;
    for (; k < w && (reinterpret_cast<std::uintptr_t>(to + k) & 15) != 0; ++k)
        to[k] = row[k];
    for (; k + 4 <= w; k += 4)
        _mm_stream_ps(to + k, _mm_loadu_ps(row + k));
    for (; k < w; ++k)
        to[k] = row[k];
#else
    std::copy(row, row + w, to);
#endif
}
inline void FenceStreamedRows()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

// `row` holds d ⊛ g: kept in dg, and row = min(-(g + x dg), 20).
QUOREL_WIDE_KERNEL void TrialExponentRow(const float* __restrict g, float x, float* __restrict row,
                                               float* __restrict dg, int w)
{
    StreamRow(row, dg, w);
#pragma GCC ivdep
    for (int k = 0; k < w; ++k)
        row[k] = std::min(-(g[k] + x * row[k]), 20.0f);
}

// The step x along d: g += x dg, l += x d, and row = min(-g, 20).
QUOREL_WIDE_KERNEL void StepExponentRow(float* __restrict g, const float* __restrict dg, float* __restrict l,
                                              const float* __restrict d, float x, float* __restrict row, int w)
{
#pragma GCC ivdep
    for (int k = 0; k < w; ++k) {
        const float v = g[k] + x * dg[k];
        g[k] = v;
        l[k] += x * d[k];
        row[k] = std::min(-v, 20.0f);
    }
}

// f = S exp(exponent) in `row` (the exponential there already), into
// `image` too when given; the sum of f.
QUOREL_WIDE_KERNEL double ModelRow(const float* __restrict model, float* __restrict row, float* __restrict image,
                                         int w)
{
#pragma GCC ivdep
    for (int k = 0; k < w; ++k)
        row[k] *= model[k];
    if (image)
        StreamRow(row, image, w);
    return RowSum(row, nullptr, w);
}

// Rf = v + offset into rf, r = Rf - D into r (v left holding r); the sum
// of r^2.
QUOREL_WIDE_KERNEL double ResidualRow(float* __restrict v, float offset, const float* __restrict data,
                                            float* __restrict rf, float* __restrict r, int w)
{
#pragma GCC ivdep
    for (int k = 0; k < w; ++k)
        v[k] += offset;
    StreamRow(v, rf, w);
#pragma GCC ivdep
    for (int k = 0; k < w; ++k)
        v[k] -= data[k];
    StreamRow(v, r, w);
    return RowSum(v, v, w);
}

// The sum of d (v + offset - D), the misfit made in `v`: the line search's
// derivative, nothing kept.
QUOREL_WIDE_KERNEL double DerivativeRow(float* __restrict v, float offset, const float* __restrict data,
                                              const float* __restrict d, int w)
{
#pragma GCC ivdep
    for (int k = 0; k < w; ++k)
        v[k] = v[k] + offset - data[k];
    return RowSum(d, v, w);
}

} // namespace maxent_engine

#pragma GCC pop_options

namespace maxent_engine {

// What an iteration keeps between its passes, per calling thread: the
// convolution's spectrum, d ⊛ g and the rows' sums.
struct TIterationWork {
    TRowColumnConvolution convolution;
    std::vector<float> convolvedDirection;
    std::vector<double> rowSums[2];
};

TIterationWork* IterationWork(const TMaxEntState& s)
{
    thread_local TIterationWork w;
    const std::size_t n = s.Pixels();
    if (n == 0 || !w.convolution.Prepare(s.width, s.height))
        return nullptr;
    const std::size_t half = std::size_t(s.width / 2 + 1) * std::size_t(s.height);
    if (s.halfTransfer.size() != half || s.realHalfTransfer.size() != half)
        return nullptr;
    w.convolvedDirection.resize(n);
    for (auto& sums : w.rowSums)
        sums.resize(std::size_t(s.height));
    return &w;
}

// The next row of the arrays a pass reads, asked for into the second-level
// cache before this row's transform: the transforms leave the memory idle
// while the element work waits on it.
void PrefetchNextRow(const TMaxEntState& s, int y, std::initializer_list<const float*> arrays)
{
    if (y + 1 >= s.height)
        return;
    const std::size_t o = std::size_t(y + 1) * std::size_t(s.width);
    for (const float* a : arrays)
        for (int k = 0; k < s.width; k += 16)
            __builtin_prefetch(a + o + std::size_t(k), 0, 2);
}

// The rows' sums added in row order.
double RowTotal(const std::vector<double>& sums)
{
    double total = 0.0;
    for (double v : sums)
        total += v;
    return total;
}

// The spectrum's products with the state's transfer (complex for a blur,
// its real part for a weak phase object), times scale / P.
void ApplyTransfer(const TMaxEntState& s, TIterationWork& w, float scale)
{
    const float factor = scale / float(s.Pixels());
    if (s.weakPhase || s.realTransfer)
        w.convolution.Columns(s.realHalfTransfer.data(), factor);
    else
        w.convolution.Columns(s.halfTransfer.data(), factor);
}

// λ ⊛ g from λ, into the state.
void ConvolveMultipliers(TMaxEntState& s, TIterationWork& w)
{
    const std::size_t width = std::size_t(s.width);
    s.convolvedMultipliers.resize(s.Pixels());
    w.convolution.ForwardRows([&](int y, float* row) {
        const float* l = s.multipliers.data() + std::size_t(y) * width;
        std::copy(l, l + width, row);
    });
    ApplyTransfer(s, w, 1.0f);
    w.convolution.InverseRows(
        [&](int y, float* row) { std::copy(row, row + width, s.convolvedMultipliers.data() + std::size_t(y) * width); });
}

// The flux scale of an image of sum z.
void SetImageScale(TMaxEntState& s, double z)
{
    // The scale is kept beside the values: the prediction takes it along.
    s.imageScale = s.flux > 0.0f && z > 0.0 ? float(double(s.flux) / z) : 1.0f;
}

// f = S exp(min(-h, 20)) into the state and, row by row, into the spectrum:
// h = λ ⊛ g + x d ⊛ g, λ and λ ⊛ g taking the step (with x = 0, λ ⊛ g
// alone: d ⊛ g need not be made yet). The flux scale is set.
void ImageRows(TMaxEntState& s, TIterationWork& w, float x)
{
    const int width = s.width;
    s.image.resize(s.Pixels());
    w.convolution.ForwardRows([&](int y, float* row) {
        const std::size_t o = std::size_t(y) * std::size_t(width);
        float* g = s.convolvedMultipliers.data() + o;
        if (x != 0.0f)
            StepExponentRow(g, w.convolvedDirection.data() + o, s.multipliers.data() + o, s.direction.data() + o, x,
                            row, width);
        else
            ExponentRow(g, row, width);
        VectorExp(row, width, row);
        w.rowSums[0][std::size_t(y)] = ModelRow(s.model.data() + o, row, s.image.data() + o, width);
        FenceStreamedRows();
        if (x != 0.0f)
            PrefetchNextRow(s, y,
                            {s.convolvedMultipliers.data(), w.convolvedDirection.data(), s.multipliers.data(),
                             s.direction.data(), s.model.data()});
        else
            PrefetchNextRow(s, y, {s.convolvedMultipliers.data(), s.model.data()});
    });
    SetImageScale(s, RowTotal(w.rowSums[0]));
}

// d ⊛ g (the spectrum holding d's rows) into the work, and on the same pass
// the line search's trial image of λ + x d into the spectrum's rows; λ,
// λ ⊛ g and f of the state stay, the flux scale is the trial's.
void DirectionAndTrialRows(TMaxEntState& s, TIterationWork& w, float x)
{
    const int width = s.width;
    ApplyTransfer(s, w, 1.0f);
    w.convolution.InverseThenForwardRows([&](int y, float* row) {
        const std::size_t o = std::size_t(y) * std::size_t(width);
        const float* g = s.convolvedMultipliers.data() + o;
        float* dg = w.convolvedDirection.data() + o;
        if (x != 0.0f) {
            TrialExponentRow(g, x, row, dg, width);
        } else {
            std::copy(row, row + width, dg);
            ExponentRow(g, row, width);
        }
        VectorExp(row, width, row);
        w.rowSums[0][std::size_t(y)] = ModelRow(s.model.data() + o, row, nullptr, width);
        FenceStreamedRows();
        PrefetchNextRow(s, y, {s.convolvedMultipliers.data(), s.model.data()});
    });
    SetImageScale(s, RowTotal(w.rowSums[0]));
}

// Rf from f (its rows in the spectrum): f ⊛ g x scale, or 1 + f ⊛ t x
// scale; with the residual (and the mean square moved on) or the line
// search's derivative sum (nothing kept) on the way. The sum.
enum class TPredictionUse { None, Residual, Derivative };
double PredictionRows(TMaxEntState& s, TIterationWork& w, TPredictionUse use)
{
    const int width = s.width;
    const float offset = s.weakPhase ? 1.0f : 0.0f;
    s.predicted.resize(s.Pixels());
    s.residual.resize(s.Pixels());
    ApplyTransfer(s, w, s.imageScale);
    std::vector<double>& sums = w.rowSums[0];
    w.convolution.InverseRows([&](int y, float* row) {
        const std::size_t o = std::size_t(y) * std::size_t(width);
        const float* data = s.data.data() + o;
        double& sum = sums[std::size_t(y)];
        switch (use) {
        case TPredictionUse::Residual:
            sum = ResidualRow(row, offset, data, s.predicted.data() + o, s.residual.data() + o, width);
            break;
        case TPredictionUse::Derivative: sum = DerivativeRow(row, offset, data, s.direction.data() + o, width); break;
        default:
            sum = 0.0;
            for (int k = 0; k < width; ++k)
                s.predicted[o + std::size_t(k)] = row[k] + offset;
        }
        FenceStreamedRows();
        if (use == TPredictionUse::Derivative)
            PrefetchNextRow(s, y, {s.data.data(), s.direction.data()});
        else
            PrefetchNextRow(s, y, {s.data.data()});
    });
    const double total = RowTotal(sums);
    if (use == TPredictionUse::Residual) {
        s.previousMeanSquare = s.meanSquare;
        s.meanSquare = total / double(s.Pixels());
    }
    return total;
}

// f from λ + x d, then Rf and the residual from f: two transforms (d ⊛ g is
// in the work).
void ImageAndPrediction(TMaxEntState& s, TIterationWork& w, float x)
{
    ImageRows(s, w, x);
    PredictionRows(s, w, TPredictionUse::Residual);
}

// The conjugate factor beta of the update d = r + beta d (the count of
// conjugate steps moved on, or restarted).
double ConjugateFactor(int iteration, TMaxEntState& s)
{
    if (iteration == 1 || s.conjugateCount >= s.settings.conjugateSteps || s.previousMeanSquare == 0.0) {
        s.conjugateCount = 0;
        return 0.0;
    }
    ++s.conjugateCount;
    const double beta = s.meanSquare / s.previousMeanSquare;
    if (std::fabs(beta) > 1000.0) {
        s.conjugateCount = 0;
        return 0.0;
    }
    return beta;
}

// The conjugate update d = r + beta d, with |d|^2 and sum d r on the way
// and d's rows into the spectrum.
void DirectionRows(int iteration, TMaxEntState& s, TIterationWork& w, double* squares, double* alongResidual)
{
    const float b = float(ConjugateFactor(iteration, s));
    const int width = s.width;
    s.direction.resize(s.Pixels());
    w.convolution.ForwardRows([&](int y, float* row) {
        const std::size_t o = std::size_t(y) * std::size_t(width);
        double sums[2];
        DirectionRow(s.residual.data() + o, b, s.direction.data() + o, row, width, sums);
        w.rowSums[0][std::size_t(y)] = sums[0];
        w.rowSums[1][std::size_t(y)] = sums[1];
        PrefetchNextRow(s, y, {s.residual.data(), s.direction.data()});
    });
    *squares = RowTotal(w.rowSums[0]);
    *alongResidual = RowTotal(w.rowSums[1]);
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
    s.halfTransfer = ColumnBlockTransfer(s.transfer, width, height);
    s.realHalfTransfer.resize(s.halfTransfer.size());
    std::transform(s.halfTransfer.begin(), s.halfTransfer.end(), s.realHalfTransfer.begin(),
                   [](Complex v) { return v.real(); });
    s.realTransfer = false;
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
    // A blur symmetric about pixel (0, 0) has a real transfer: the
    // imaginary parts its transform leaves are rounding.
    state.realTransfer = true;
    for (int y = 0; y < height && state.realTransfer; ++y)
        for (int x = 0; x < width; ++x)
            if (blur[std::size_t(y) * width + x]
                != blur[std::size_t((height - y) % height) * width + std::size_t((width - x) % width)]) {
                state.realTransfer = false;
                break;
            }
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
    me::TIterationWork* w = me::IterationWork(s);
    if (!w)
        return;
    me::ConvolveMultipliers(s, *w);
    me::ImageRows(s, *w, 0.0f);
}

void ComputePredictedData(TMaxEntState& s)
{
    me::TIterationWork* w = me::IterationWork(s);
    if (!w)
        return;
    const std::size_t width = std::size_t(s.width);
    w->convolution.ForwardRows([&](int y, float* row) {
        const float* f = s.image.data() + std::size_t(y) * width;
        std::copy(f, f + width, row);
    });
    me::PredictionRows(s, *w, me::TPredictionUse::None);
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

void UpdateSearchDirection(int iteration, TMaxEntState& s)
{
    const float b = float(me::ConjugateFactor(iteration, s));
    s.direction.resize(s.Pixels());
    me::ParallelPass(s.Pixels(), [&](std::size_t lo, std::size_t hi) {
        for (std::size_t i = lo; i < hi; ++i)
            s.direction[i] = s.residual[i] + b * s.direction[i];
    });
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

// A steady iteration is five row passes and three column passes over the
// half spectrum: d made and transformed; d ⊛ g; d ⊛ g kept and the trial
// image made and transformed; its prediction; its derivative sum; the
// step's image made and transformed; its prediction; its residual.
int MaxEntIteration(int iteration, TMaxEntState& s)
{
    using me::TPredictionUse;
    const double n = double(s.Pixels());
    me::TIterationWork* w = me::IterationWork(s);
    if (!w)
        return kMaxEntNoProgress;
    // λ ⊛ g, unless the state already carries that of its multipliers.
    if (iteration == 1 || s.convolvedMultipliers.size() != s.Pixels())
        me::ConvolveMultipliers(s, *w);
    if (iteration == 1)
        me::ImageAndPrediction(s, *w, 0.0f);
    // d, its length and the derivative at the start in one pass (r = Rf -
    // D), d's rows transformed on the way.
    double squares = 0.0, along = 0.0;
    me::DirectionRows(iteration, s, *w, &squares, &along);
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
    me::DirectionAndTrialRows(s, *w, trialStep);
    const double delta2 = -me::PredictionRows(s, *w, TPredictionUse::Derivative) / n;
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
    me::ImageAndPrediction(s, *w, step);
    if (s.meanSquare > before) {
        // A step that raises chi^2 is taken back: the multipliers, the image
        // and the prediction return to where the iteration began, the next
        // steps are a quarter as long and the next direction is the residual.
        me::ImageAndPrediction(s, *w, -step);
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
    // Six significant digits: the data are at mean 1, so chi^2 is often a
    // few units that whole numbers would show as a constant.
    if (weakPhase) {
        switch (status) {
        case kMaxEntWrongCurvature:
            return QString::asprintf("Iter # %d, Chisq  = %.6g (Incorr. Curvature)", iteration, chi);
        case kMaxEntNoProgress: return QString::asprintf("Iter # %d, Chisq  = %.6g (No Progress)", iteration, chi);
        case kMaxEntChiSquareRose:
            return QString::asprintf("Iter # %d, Chisq  = %.6g (Chisq Rose, Step Refused)", iteration, chi);
        default: return QString::asprintf("Iter # %d, Chisq = %.6g", iteration, chi);
        }
    }
    switch (status) {
    case kMaxEntWrongCurvature: return QString::asprintf("Iter#%d,Chi2=%.6g(Wrong Curv.)", iteration, chi);
    case kMaxEntNoProgress: return QString::asprintf("Iter#%d,Chi2=%.6g(No Progress)", iteration, chi);
    case kMaxEntChiSquareRose: return QString::asprintf("Iter#%d,Chi2=%.6g(Chi2 Rose, Step Refused)", iteration, chi);
    default: return QString::asprintf("Iter# %d,Chi2=%.6g", iteration, chi);
    }
}

TMaxEntRun RunMaxEnt(TMaxEntState& state, const std::function<bool(int)>& afterIteration)
{
    TMaxEntRun run;
    int withoutProgress = 0;
    for (int i = 1; i <= state.settings.iterations; ++i) {
        const int status = state.weakPhase ? WPOMaxEntIteration(i, state) : MaxEntIteration(i, state);
        run.iterations = i;
        const double chi = MaxEntChiSquare(state);
        AppendLineToLog(MaxEntLogLine(state.weakPhase, i, status, chi));
        if (status == kMaxEntChiSquareRose)
            ++run.refused;
        withoutProgress = status == kMaxEntNoProgress ? withoutProgress + 1 : 0;
        if (withoutProgress >= kMaxEntNoProgressLimit) {
            AppendLineToLog(QString::asprintf("No progress in %d successive iterations: finished after iteration %d",
                                              withoutProgress, i));
            run.noProgress = true;
            break;
        }
        if (state.noiseLevel > 0.0 && chi <= state.noiseLevel) {
            // Fitting closer than the noise would fit the noise.
            AppendLineToLog(QString::asprintf("Chi2 reached the noise level (%.6g): finished after iteration %d",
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
