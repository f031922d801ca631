// Storage, construction, access, statistics, transforms, conversions and
// operators of the three-dimensional array.
#include "stack/TArray3D.h"
#include "stack/ComplexExtremaAccumulator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "core/Alerts.h"
#include "image/ArrayMemory.h"
#include "image/FFTPlans.h"
#include "image/ParallelBands.h"

namespace {

// At this limit complex data take 2^43 bytes, so the float and byte counts derived from an
// accepted voxel count fit easily in 64 bits.
constexpr std::int64_t kMaxVoxels = std::int64_t(1) << 40;

// Display coordinate to stored coordinate in reciprocal-space order.
int Centred(int c, int n)
{
    // The display centre n / 2 goes to stored index 0. With n = 8, c = 4 gives 0 and c = 0 gives
    // -4 + 8 = 4. One addition is enough only for c from 0 to n - 1.
    int s = c - n / 2;
    return s < 0 ? s + n : s;
}

// Takes coordinates any number of periods away. The C++ remainder keeps the sign of v, so -9 % 8
// is -1 and needs n added to become 7.
int WrapFully(std::int64_t v, int n)
{
    std::int64_t r = v % n;
    return int(r < 0 ? r + n : r);
}

} // namespace

// ------------------------------------------------------------------ storage

void TArray3D::Allocate(int nx, int ny, int nz, bool complex, bool zeroed)
{
    // A caller's error, not a failure to report like memory running out: an
    // exception every handler of standard errors takes.
    if (nx <= 0 || ny <= 0 || nz <= 0)
        throw std::invalid_argument("A 3D array needs at least one voxel along every axis");
    // Widened before the first multiplication; an int product would already overflow for 2048 x
    // 2048 x 512 voxels.
    const std::int64_t count = std::int64_t(nx) * ny * nz;
    if (count > kMaxVoxels)
        throw "Out of Memory";
    const std::int64_t floats = complex ? 2 * count : count;
    try {
        fData = zeroed ? AllocateZeroedFloats(std::size_t(floats)) : AllocateFloats(std::size_t(floats));
    } catch (const std::bad_alloc&) {
        throw "Out of Memory";
    }
    // The fields are set only after the allocation succeeded, so a throw leaves them unchanged. An
    // earlier buffer is not released here, which makes this a step for constructors; later
    // exchanges go through ReplaceBuffer.
    fNx = nx;
    fNy = ny;
    fNz = nz;
    fCount = count;
    fComplex = complex;
    AdjustArrayMemory(floats * 4);
}

// Takes ownership of data, which must hold one float per voxel, or two if complex, for the
// unchanged voxel count. The old byte and float counts are read before fComplex changes, because
// they depend on it and FreeFloats needs the size of the old buffer.
void TArray3D::ReplaceBuffer(float* data, bool complex)
{
    const std::int64_t before = Bytes();
    FreeFloats(fData, std::size_t(FloatCount()));
    fData = data;
    fComplex = complex;
    AdjustArrayMemory(Bytes() - before);
}

TArray3D::TArray3D(int nx, int ny, int nz, int kind, const float* data)
{
    // The buffer is zeroed only when there are no data to copy over it. Given data must supply
    // FloatCount() floats, real and imaginary parts alternating for complex kind, and stay the
    // caller's.
    Allocate(nx, ny, nz, kind == kComplex, data == nullptr);
    if (data)
        std::memcpy(fData, data, std::size_t(FloatCount()) * sizeof(float));
}

TArray3D::TArray3D(const TArray3D& re, const TArray3D& im)
{
    // Zeroed, so voxels that a shorter operand does not reach keep a zero part.
    Allocate(re.fNx, re.fNy, re.fNz, true, true);
    fStorage = re.fStorage;
    // The first count stored floats of each operand, as the caller promises
    // two real arrays of one size; a shorter operand contributes what it has.
    const std::int64_t nr = std::min(fCount, re.FloatCount());
    const std::int64_t ni = std::min(fCount, im.FloatCount());
    for (std::int64_t i = 0; i < nr; ++i)
        fData[2 * i] = re.fData[i];
    for (std::int64_t i = 0; i < ni; ++i)
        fData[2 * i + 1] = im.fData[i];
}

TArray3D::TArray3D(const TArray3D& src) : TArray3D(&src, nullptr) {}

TArray3D::TArray3D(const TArray3D* src, const TIntBox* box)
{
    // Without a box the whole array is copied in its stored order. With one, the upper corner is
    // exclusive, and the storage order decides whether the box is clipped or wrapped.
    if (!box) {
        Allocate(src->fNx, src->fNy, src->fNz, src->fComplex, false);
        fStorage = src->fStorage;
        CopyFloats(fData, src->fData, std::size_t(FloatCount()));
        return;
    }
    const int w = src->fComplex ? 2 : 1;
    if (src->fStorage != 1) {
        // In real-space order the box is clipped to the source: x from -2 to 5 on 4 columns
        // becomes 0 to 4. A box entirely outside leaves a size of zero or less, and Allocate
        // throws.
        const int x0 = std::max(box->x0, 0), y0 = std::max(box->y0, 0), z0 = std::max(box->z0, 0);
        const int x1 = std::min(box->x1, src->fNx), y1 = std::min(box->y1, src->fNy), z1 = std::min(box->z1, src->fNz);
        Allocate(x1 - x0, y1 - y0, z1 - z0, src->fComplex, false);
        fStorage = src->fStorage;
        const std::size_t rowFloats = std::size_t(fNx) * w;
        // Voxels of a row are adjacent, so each row is one copy.
        for (int k = 0; k < fNz; ++k)
            for (int j = 0; j < fNy; ++j)
                std::memcpy(At(0, j, k), src->At(x0, y0 + j, z0 + k), rowFloats * sizeof(float));
        return;
    }
    // In reciprocal-space order the box is not clipped; positions beyond the source wrap around it
    // periodically.
    Allocate(box->x1 - box->x0, box->y1 - box->y0, box->z1 - box->z0, src->fComplex, false);
    fStorage = 1;
    const int sx = src->fNx, sy = src->fNy, sz = src->fNz;
    for (int k = 0; k < fNz; ++k) {
        const int kc = box->z0 - sz / 2 + k;
        for (int j = 0; j < fNy; ++j) {
            const int jc = box->y0 - sy / 2 + j;
            for (int i = 0; i < fNx; ++i) {
                // The signed distance from the source centre, wrapped once by the source size and
                // once by the new size. Cutting 2 to 6 out of 8 columns gives -2, -1, 0, 1: read
                // from 6, 7, 0, 1 and stored at 2, 3, 0, 1. The centre voxel therefore stays at
                // index 0, as this storage order requires.
                const int ic = box->x0 - sx / 2 + i;
                const float* s = src->At(WrapFully(ic, sx), WrapFully(jc, sy), WrapFully(kc, sz));
                float* d = At(WrapFully(ic, fNx), WrapFully(jc, fNy), WrapFully(kc, fNz));
                d[0] = s[0];
                if (w == 2)
                    d[1] = s[1];
            }
        }
    }
}

TArray3D::~TArray3D()
{
    // Takes back the bytes that the allocation and later buffer changes added to the memory total.
    AdjustArrayMemory(-Bytes());
    FreeFloats(fData, std::size_t(FloatCount()));
}

// ------------------------------------------------------------------ access

double TArray3D::GetValue(int x, int y, int z) const
{
    // Callers give display coordinates whatever the storage order. Centred corrects by a single
    // period, so they must lie inside the array.
    if (fStorage == 1) {
        x = Centred(x, fNx);
        y = Centred(y, fNy);
        z = Centred(z, fNz);
    }
    const float* p = At(x, y, z);
    if (!fComplex)
        return p[0];
    // Squared in double, so large float components do not overflow before the root.
    return std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1]);
}

// Trilinear: four voxels are blended in each of two neighbouring sections, then the two results
// along z. At x = 2.25 column 2 weighs 0.75 and column 3 weighs 0.25. Reading through GetValue
// means display coordinates, and for complex data a blend of moduli rather than of complex values.
// Coordinates must be at least 0 and below the size of their axis.
float TArray3D::GetInterpolatedValue(float x, float y, float z) const
{
    const int x0 = int(x), y0 = int(y), z0 = int(z);
    // On the last plane the neighbour is the voxel itself, so both weights fall on one value and
    // nothing is read past the end.
    const int x1 = x0 + 1 == fNx ? x0 : x0 + 1;
    const int y1 = y0 + 1 == fNy ? y0 : y0 + 1;
    const int z1 = z0 + 1 == fNz ? z0 : z0 + 1;
    const float fx = x - x0, fy = y - y0, fz = z - z0;
    auto V = [&](int a, int b, int c) { return float(GetValue(a, b, c)); };
    const float lower = (1 - fy) * ((1 - fx) * V(x0, y0, z0) + fx * V(x1, y0, z0))
                        + fy * ((1 - fx) * V(x0, y1, z0) + fx * V(x1, y1, z0));
    const float upper = (1 - fy) * ((1 - fx) * V(x0, y0, z1) + fx * V(x1, y0, z1))
                        + fy * ((1 - fx) * V(x0, y1, z1) + fx * V(x1, y1, z1));
    return (1 - fz) * lower + fz * upper;
}

void TArray3D::SetInterpolatedValue(float x, float y, float z, float value)
{
    SetInterpolatedValue(x, y, z, Complex(value, 0.0f));
}

void TArray3D::SetInterpolatedValue(float x, float y, float z, Complex value)
{
    // The first test is written as a negation so that NaN fails it too; converting NaN to int
    // below would be undefined.
    if (!(x >= 0 && y >= 0 && z >= 0) || x > fNx - 1 || y > fNy - 1 || z > fNz - 1)
        return;
    const int x0 = int(x), y0 = int(y), z0 = int(z);
    const float fx = x - x0, fy = y - y0;
    auto put = [&](int a, int b, float weight) {
        float* p = At(a, b, z0);
        p[0] = weight * value.real();
        if (fComplex)
            p[1] = weight * value.imag();
    };
    // On the last column or row no neighbour exists. The guard above caps x at fNx - 1, so fx is 0
    // there and the skipped write would have carried no weight; the same holds for y.
    const bool right = x0 < fNx - 1, down = y0 < fNy - 1;
    put(x0, y0, (1 - fx) * (1 - fy));
    if (right)
        put(x0 + 1, y0, fx * (1 - fy));
    if (down)
        put(x0, y0 + 1, (1 - fx) * fy);
    if (right && down)
        put(x0 + 1, y0 + 1, fx * fy);
}

// ------------------------------------------------------------------ statistics

void TArray3D::Extrema(double out[2]) const
{
    // For real data, one float per voxel. NaN fails both comparisons and is passed over; if
    // nothing else is present, the start values 1e20 and -1e20 come back.
    double lo = 1e20, hi = -1e20;
    for (std::int64_t i = 0; i < fCount; ++i) {
        const double v = fData[i];
        if (v < lo) lo = v;
        if (v > hi) hi = v;
    }
    out[0] = lo;
    out[1] = hi;
}

void TArray3D::ComplexExtrema(TComplexExtrema& e) const
{
    // Per band of sections over the cores, merged after.
    const std::int64_t perSection = std::int64_t(fNx) * fNy;
    // Guards the division; for an allocated array the quotient is fNz.
    const int sections = fCount > 0 && perSection > 0 ? int(fCount / perSection) : 0;
    const int bands = ParallelBandCount(sections, perSection * 20, std::int64_t(1) << 20);
    // At least one accumulator exists, so the merge below works even when no band runs.
    std::vector<TComplexExtremaAccumulator> parts(std::size_t(std::max(bands, 1)));
    if (sections > 0)
        RunInBands(sections, bands, [&](int band, int begin, int end) {
            // Each band fills its own accumulator, so the threads need no lock. The factor 2 steps
            // over real and imaginary floats; the data must be complex.
            parts[std::size_t(band)].Add(fData + 2 * begin * perSection, (end - begin) * perSection);
        });
    TComplexExtremaAccumulator all;
    for (const TComplexExtremaAccumulator& p : parts)
        all.Merge(p);
    e = all.Result();
}

namespace {
// One scan shared by Maximum and Minimum; better decides the direction. Complex voxels are
// compared by squared modulus, which orders them like the modulus and saves a root per voxel.
// Callers pass a strict comparison, so the first of several equal voxels wins.
template <class Better>
float Extreme(const float* d, std::int64_t count, bool complex, int nx, int ny, double start, Better better, int* x,
              int* y, int* z)
{
    double best = start;
    std::int64_t at = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        const double v = complex ? double(d[2 * i]) * d[2 * i] + double(d[2 * i + 1]) * d[2 * i + 1] : d[i];
        if (better(v, best)) {
            best = v;
            at = i;
        }
    }
    // Back from squared modulus to modulus, unless no voxel beat the start value.
    if (complex && best >= 0 && best != start)
        best = std::sqrt(best);
    // Undoes index = x + nx * (y + ny * z). With nx = 4 and ny = 3, index 17 gives x = 1, y = 4 %
    // 3 = 1 and z = 17 / 12 = 1. These are stored positions, not display coordinates.
    if (x) *x = int(at % nx);
    if (y) *y = int((at / nx) % ny);
    if (z) *z = int(at / (std::int64_t(nx) * ny));
    return float(best);
}
} // namespace

float TArray3D::Maximum(int* x, int* y, int* z) const
{
    // Complex arrays compare squared moduli, so start from -1e20 as well.
    return Extreme(fData, fCount, fComplex, fNx, fNy, -1e20, [](double v, double b) { return v > b; }, x, y, z);
}

float TArray3D::Minimum(int* x, int* y, int* z) const
{
    // A modulus of 1e11 already squares to 1e22, above the start value for real data, hence the
    // larger one.
    const double start = fComplex ? 1e40 : 1e20; // squared moduli for complex data
    float r = Extreme(fData, fCount, fComplex, fNx, fNy, start, [](double v, double b) { return v < b; }, x, y, z);
    // Left at its start value the complex search would return a huge number; it is brought to the
    // 1e20 that a real array gives in that case.
    return fComplex && r > 1e30f ? 1e20f : r;
}

float TArray3D::Mean() const
{
    // Summed in double: a float sum over millions of voxels would lose the small contributions.
    // Complex voxels enter with their modulus.
    double sum = 0.0;
    for (std::int64_t i = 0; i < fCount; ++i)
        sum += fComplex ? std::sqrt(double(fData[2 * i]) * fData[2 * i] + double(fData[2 * i + 1]) * fData[2 * i + 1])
                        : double(fData[i]);
    return float(sum / double(fCount));
}

double TArray3D::StandardDeviation() const
{
    // A first pass for the mean, a second for the squared distances from it, divided by the full
    // voxel count: values 1 and 3 have mean 2 and deviation 1.
    const float mean = Mean();
    double sum = 0.0;
    for (std::int64_t i = 0; i < fCount; ++i) {
        const double v = fComplex
                             ? std::sqrt(double(fData[2 * i]) * fData[2 * i] + double(fData[2 * i + 1]) * fData[2 * i + 1])
                             : double(fData[i]);
        sum += (v - mean) * (v - mean);
    }
    return std::sqrt(sum / double(fCount));
}

double TArray3D::GetNorm() const
{
    double sum = 0.0;
    // Runs over all floats, so a complex voxel adds the square of its modulus without a separate
    // case.
    const std::int64_t n = FloatCount();
    for (std::int64_t i = 0; i < n; ++i)
        sum += double(fData[i]) * fData[i];
    return std::sqrt(sum);
}

// ------------------------------------------------------------------ transforms

fftwf_plan CachedVolumePlan(int nx, int ny, int nz, int sign, bool aligned)
{
    using Key = std::tuple<int, int, int, int, bool>;
    static std::mutex mapLock;
    // Never destroyed, as the 2D plan cache: destroying the map at exit would
    // drop the plans it holds while threads may still use them.
    static auto& plans = *new std::map<Key, fftwf_plan>;
    // Signs are reduced to -1 and 1 so that equal directions share a plan. Alignment is part of
    // the key because FFTW may run a plan only on data aligned like its planning buffer, unless it
    // was made with FFTW_UNALIGNED.
    const Key key{nx, ny, nz, sign < 0 ? -1 : 1, aligned};
    {
        // Held only for the lookup, so threads whose plan is ready do not wait while another plan
        // is being made.
        std::lock_guard g(mapLock);
        auto it = plans.find(key);
        if (it != plans.end())
            return it->second;
    }
    // FFTW's planner is not thread-safe, unlike the execution of plans, so planning takes the
    // shared mutex. The order is this mutex first and mapLock inside it; the reverse elsewhere
    // could deadlock.
    std::lock_guard planning(FFTPlannerMutex());
    {
        // Looks again, since another thread may have made the same plan while this one waited for
        // the planner.
        std::lock_guard g(mapLock);
        auto it = plans.find(key);
        if (it != plans.end())
            return it->second;
    }
    // The rigor matters only when a plan is made; plans already cached stay as they are if it
    // changes later.
    unsigned flags = FFTPlanningRigor() == FFTRigor::Estimate ? FFTW_ESTIMATE : FFTW_MEASURE;
    if (!aligned)
        flags |= FFTW_UNALIGNED;
    // Two floats per voxel. The allocation adds one more so that the unaligned case can start one
    // float in and still fit.
    const std::size_t floats = 2 * std::size_t(nx) * std::size_t(ny) * std::size_t(nz);
    // Planning may overwrite the buffer it sees: plan on a scratch buffer.
    float* scratch = AllocateZeroedFloats(floats + 1);
    auto* buf = reinterpret_cast<fftwf_complex*>(aligned ? scratch : scratch + 1);
    // FFTW names the slowest axis first and x runs fastest here, hence nz, ny, nx. Input and
    // output are the same buffer, so the plan may be executed only in place. It outlives the
    // scratch buffer because Transform passes its own data to it.
    fftwf_plan plan = fftwf_plan_dft_3d(nz, ny, nx, buf, buf, sign < 0 ? FFTW_FORWARD : FFTW_BACKWARD, flags);
    FreeFloats(scratch, floats + 1);
    std::lock_guard g(mapLock);
    plans.emplace(key, plan);
    return plan;
}

void TArray3D::Transform(int sign)
{
    // May replace the buffer, so the alignment and the data pointer are read only afterwards.
    MakeComplex();
    fftwf_plan plan = CachedVolumePlan(fNx, fNy, fNz, sign, fftwf_alignment_of(fData) == 0);
    auto* c = reinterpret_cast<fftwf_complex*>(fData);
    fftwf_execute_dft(plan, c, c);
}

void TArray3D::FFT()
{
    Transform(-1);
    // FFTW leaves the zero frequency at index 0, which is the order that storage 1 stands for. The
    // forward values are not scaled.
    fStorage = 1;
}

void TArray3D::InverseFFT(bool keepComplex, bool normalize)
{
    Transform(+1);
    // Dropped before scaling, so FloatCount() below already covers only the real values and half
    // the multiplications are saved.
    if (!keepComplex)
        RealPart();
    if (normalize) {
        // FFTW scales neither direction, so forward and back multiplies by the voxel count: for 4
        // x 4 x 4 voxels the factor is 1 / 64. Without normalize the caller gets the larger
        // values.
        const float f = float(1.0 / (double(fNx) * fNy * fNz));
        const std::int64_t n = FloatCount();
        for (std::int64_t i = 0; i < n; ++i)
            fData[i] *= f;
    }
    fStorage = 0;
}

void TArray3D::IFFT(bool keepComplex, bool normalize)
{
    InverseFFT(keepComplex, normalize);
    fStorage = 0;
}

// ------------------------------------------------------------------ conversions

void TArray3D::MakeComplex()
{
    if (fComplex)
        return;
    float* d = AllocateFloats(std::size_t(2 * fCount));
    // The new buffer is filled completely before ReplaceBuffer frees the old one it reads from.
    for (std::int64_t i = 0; i < fCount; ++i) {
        d[2 * i] = fData[i];
        d[2 * i + 1] = 0.0f;
    }
    ReplaceBuffer(d, true);
}

// Part 0 keeps the real floats, part 1 the imaginary ones. The array must be complex, which the
// callers test first; a real one would be read past its end.
void TArray3D::KeepPart(int part)
{
    float* d = AllocateFloats(std::size_t(fCount));
    for (std::int64_t i = 0; i < fCount; ++i)
        d[i] = fData[2 * i + part];
    ReplaceBuffer(d, false);
}

void TArray3D::RealPart()
{
    if (fComplex)
        KeepPart(0);
}

void TArray3D::ImaginaryPart()
{
    if (fComplex)
        KeepPart(1);
}

void TArray3D::Modulus()
{
    if (!fComplex)
        return;
    // The result overwrites the real float, after both parts were read, and KeepPart(0) then
    // gathers these floats into a real buffer. Phase and Intensity use the same two steps.
    for (std::int64_t i = 0; i < fCount; ++i)
        fData[2 * i] = std::sqrt(fData[2 * i] * fData[2 * i] + fData[2 * i + 1] * fData[2 * i + 1]);
    KeepPart(0);
}

void TArray3D::Phase()
{
    if (!fComplex) {
        std::fill(fData, fData + fCount, 0.0f);
        return;
    }
    const float halfPi = float(M_PI / 2);
    for (std::int64_t i = 0; i < fCount; ++i) {
        const float re = fData[2 * i], im = fData[2 * i + 1];
        fData[2 * i] = re == 0.0f ? (im > 0 ? halfPi : -halfPi) : std::atan2(im, re);
    }
    KeepPart(0);
}

void TArray3D::Intensity()
{
    if (!fComplex) {
        for (std::int64_t i = 0; i < fCount; ++i)
            fData[i] *= fData[i];
        return;
    }
    // The squared modulus, without the root that Modulus takes: 3 + 4i becomes 25.
    for (std::int64_t i = 0; i < fCount; ++i)
        fData[2 * i] = fData[2 * i] * fData[2 * i] + fData[2 * i + 1] * fData[2 * i + 1];
    KeepPart(0);
}

void TArray3D::ConvertToReciprocalSpaceStorage()
{
    if (fStorage == 1)
        return;
    const int w = fComplex ? 2 : 1;
    // A second buffer, because moving voxels in place would overwrite ones not yet read.
    float* d = AllocateFloats(std::size_t(FloatCount()));
    for (int z = 0; z < fNz; ++z) {
        const int zs = Centred(z, fNz);
        for (int y = 0; y < fNy; ++y) {
            const int ys = Centred(y, fNy);
            for (int x = 0; x < fNx; ++x) {
                // Display position to stored position along each axis: with 5 columns, column 2
                // goes to 0 and column 0 to 3. GetValue applies the same mapping once fStorage is
                // 1, so it returns the same value at the same coordinates before and after.
                const std::int64_t to = w * (Centred(x, fNx) + std::int64_t(fNx) * (ys + std::int64_t(fNy) * zs));
                const float* s = At(x, y, z);
                d[to] = s[0];
                if (w == 2)
                    d[to + 1] = s[1];
            }
        }
    }
    ReplaceBuffer(d, fComplex);
    fStorage = 1;
}

void TArray3D::Repeat(int rx, int ry, int rz)
{
    if (rx == 1 && ry == 1 && rz == 1)
        return;
    if (rx < 1 || ry < 1 || rz < 1) {
        ShowAlert(QString("Cannot repeat a 3D array %1 x %2 x %3 times").arg(rx).arg(ry).arg(rz));
        return;
    }
    const std::int64_t nx = std::int64_t(fNx) * rx, ny = std::int64_t(fNy) * ry, nz = std::int64_t(fNz) * rz;
    // The new sizes go back into int fields, so each must fit one. Refusing here leaves the array
    // unchanged.
    if (nx > INT32_MAX || ny > INT32_MAX || nz > INT32_MAX || nx * ny * nz > kMaxVoxels) {
        ShowAlert(QString("The repeated 3D array would be too large (%1 x %2 x %3)").arg(nx).arg(ny).arg(nz));
        return;
    }
    const int w = fComplex ? 2 : 1;
    float* d;
    try {
        // Memory running out leaves the array intact, since its old buffer is still in place.
        d = AllocateFloats(std::size_t(nx * ny * nz * w));
    } catch (const std::bad_alloc&) {
        throw "Out of Memory";
    }
    const std::size_t rowFloats = std::size_t(fNx) * w;
    for (std::int64_t z = 0; z < nz; ++z)
        for (std::int64_t y = 0; y < ny; ++y) {
            // The remainder picks the source row, so the volume recurs in y and z; the inner loop
            // then sets rx copies side by side. With 4 columns and rx = 3 a new row has 12.
            const float* src = At(0, int(y % fNy), int(z % fNz));
            float* dst = d + w * (nx * (y + ny * z));
            for (int a = 0; a < rx; ++a)
                std::memcpy(dst + a * rowFloats, src, rowFloats * sizeof(float));
        }
    // ReplaceBuffer expects an unchanged voxel count, so the exchange is done by hand. The old
    // byte and float counts must be taken before the sizes change.
    const std::int64_t before = Bytes();
    FreeFloats(fData, std::size_t(FloatCount()));
    fData = d;
    fNx = int(nx);
    fNy = int(ny);
    fNz = int(nz);
    fCount = nx * ny * nz;
    AdjustArrayMemory(Bytes() - before);
}

// ------------------------------------------------------------------ operators

bool TArray3D::SameCount(const TArray3D& other, const char* alert) const
{
    // Compares total voxel counts, not the axes: 2 x 3 x 4 matches 4 x 3 x 2, and the operators
    // then pair voxels by stored index.
    if (other.fCount == fCount)
        return true;
    ShowAlert(alert);
    return false;
}

TArray3D& TArray3D::operator=(const TArray3D& other)
{
    // On a mismatch the alert is shown and the array stays as it was, as in the compound operators
    // below.
    if (this == &other || !SameCount(other, "trying to equate two different size 3D Arrays"))
        return *this;
    // Only a change of kind needs another buffer. Afterwards both hold equally many floats, so the
    // copy fits. The sizes along the axes remain those of this array.
    if (fComplex != other.fComplex)
        ReplaceBuffer(AllocateFloats(std::size_t(other.FloatCount())), other.fComplex);
    std::memcpy(fData, other.fData, std::size_t(FloatCount()) * sizeof(float));
    fStorage = other.fStorage;
    return *this;
}

TArray3D& TArray3D::operator=(Complex value)
{
    // Assigning a complex value turns a real array complex, even if its imaginary part is zero;
    // the float overload keeps the kind.
    MakeComplex();
    for (std::int64_t i = 0; i < fCount; ++i) {
        fData[2 * i] = value.real();
        fData[2 * i + 1] = value.imag();
    }
    return *this;
}

TArray3D& TArray3D::operator=(float value)
{
    if (fComplex)
        return *this = Complex(value, 0.0f);
    std::fill(fData, fData + fCount, value);
    return *this;
}

TArray3D& TArray3D::operator+=(const TArray3D& other)
{
    if (!SameCount(other, "Trying to add two different size 3D Arrays"))
        return *this;
    // A complex operand makes this array complex first, so three cases remain below: both complex,
    // only this one, or neither. A real operand added to complex data changes just the real
    // floats.
    if (other.fComplex)
        MakeComplex();
    if (fComplex && other.fComplex) {
        for (std::int64_t i = 0; i < 2 * fCount; ++i)
            fData[i] += other.fData[i];
    } else if (fComplex) {
        for (std::int64_t i = 0; i < fCount; ++i)
            fData[2 * i] += other.fData[i];
    } else {
        for (std::int64_t i = 0; i < fCount; ++i)
            fData[i] += other.fData[i];
    }
    return *this;
}

TArray3D& TArray3D::operator-=(const TArray3D& other)
{
    if (!SameCount(other, "Trying to subtract two different size 3D Arrays"))
        return *this;
    // Promotion before the subtraction, so the imaginary part of other has a place to go: 5 minus
    // 2 + 3i becomes 3 - 3i.
    if (other.fComplex)
        MakeComplex();
    if (fComplex && other.fComplex) {
        for (std::int64_t i = 0; i < 2 * fCount; ++i)
            fData[i] -= other.fData[i];
    } else if (fComplex) {
        for (std::int64_t i = 0; i < fCount; ++i)
            fData[2 * i] -= other.fData[i];
    } else {
        for (std::int64_t i = 0; i < fCount; ++i)
            fData[i] -= other.fData[i];
    }
    return *this;
}

TArray3D& TArray3D::operator*=(const TArray3D& other)
{
    if (!SameCount(other, "Trying to multiply two different size 3D Arrays"))
        return *this;
    if (other.fComplex)
        MakeComplex();
    if (fComplex && other.fComplex) {
        for (std::int64_t i = 0; i < fCount; ++i) {
            // Copied before either float is written: the second product needs the old real part,
            // and in x *= x the operand is this same buffer.
            const float a = fData[2 * i], b = fData[2 * i + 1];
            const float c = other.fData[2 * i], d = other.fData[2 * i + 1];
            fData[2 * i] = a * c - b * d;
            fData[2 * i + 1] = a * d + b * c;
        }
    } else if (fComplex) {
        for (std::int64_t i = 0; i < fCount; ++i) {
            // A real factor scales both parts of the voxel.
            fData[2 * i] *= other.fData[i];
            fData[2 * i + 1] *= other.fData[i];
        }
    } else {
        for (std::int64_t i = 0; i < fCount; ++i)
            fData[i] *= other.fData[i];
    }
    return *this;
}

TArray3D& TArray3D::operator/=(const TArray3D& other)
{
    if (!SameCount(other, "Trying to divide two different size 3D Arrays"))
        return *this;
    if (other.fComplex)
        MakeComplex();
    if (fComplex && other.fComplex) {
        for (std::int64_t i = 0; i < fCount; ++i) {
            const float a = fData[2 * i], b = fData[2 * i + 1];
            const float c = other.fData[2 * i], d = other.fData[2 * i + 1];
            // Multiplies by the conjugate and divides by the squared modulus of the divisor: (1 +
            // 2i) / (3 + 4i) has m = 25 and gives 11 / 25 = 0.44 and 2 / 25 = 0.08.
            const float m = c * c + d * d;
            fData[2 * i] = (a * c + b * d) / m;
            fData[2 * i + 1] = (b * c - a * d) / m;
        }
    } else if (fComplex) {
        for (std::int64_t i = 0; i < fCount; ++i) {
            fData[2 * i] /= other.fData[i];
            fData[2 * i + 1] /= other.fData[i];
        }
    } else {
        for (std::int64_t i = 0; i < fCount; ++i)
            fData[i] /= other.fData[i];
    }
    return *this;
}

TArray3D& TArray3D::operator+=(Complex v)
{
    MakeComplex();
    for (std::int64_t i = 0; i < fCount; ++i) {
        fData[2 * i] += v.real();
        fData[2 * i + 1] += v.imag();
    }
    return *this;
}

TArray3D& TArray3D::operator+=(float v)
{
    if (v == 0.0f)
        return *this;
    const int w = fComplex ? 2 : 1;
    // With w = 2 the step lands on real floats only, so a real number shifts complex data without
    // touching the imaginary part.
    for (std::int64_t i = 0; i < fCount; ++i)
        fData[w * i] += v;
    return *this;
}

TArray3D& TArray3D::operator-=(Complex v)
{
    // Goes through the complex addition, so a real array becomes complex here as well.
    return *this += -v;
}

TArray3D& TArray3D::operator-=(float v)
{
    return *this += -v;
}

TArray3D& TArray3D::operator*=(Complex v)
{
    MakeComplex();
    for (std::int64_t i = 0; i < fCount; ++i) {
        const float a = fData[2 * i], b = fData[2 * i + 1];
        fData[2 * i] = a * v.real() - b * v.imag();
        fData[2 * i + 1] = a * v.imag() + b * v.real();
    }
    return *this;
}

TArray3D& TArray3D::operator*=(float v)
{
    // Every float is scaled, which is right for both kinds because a real factor acts on both
    // parts alike.
    const std::int64_t n = FloatCount();
    for (std::int64_t i = 0; i < n; ++i)
        fData[i] *= v;
    return *this;
}

TArray3D& TArray3D::operator/=(Complex v)
{
    const float m = v.real() * v.real() + v.imag() * v.imag();
    // Multiplies by the reciprocal, conjugate over squared modulus: for v = 2i, m is 4 and the
    // factor is -0.5i. The array becomes complex in that multiplication.
    return *this *= Complex(v.real() / m, -v.imag() / m);
}

TArray3D& TArray3D::operator/=(float v)
{
    // Division by zero is skipped without an alert and leaves the values unchanged.
    if (v == 0.0f)
        return *this;
    return *this *= 1.0f / v;
}
