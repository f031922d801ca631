/*
 * Carries a focussed probe through a stack of gratings at given grid positions and either sums its
 * diffraction intensity on a detector or keeps the wave after each slice. The propagator and
 * detector are packed into column blocks once per job, and TProbeSteps applies them in row and
 * column passes that RunProbe alternates. Between slices the wave rests with its rows still in
 * Fourier order, because the next row pass begins with their inverse transform. The output must be
 * allocated before positions are calculated, and each position then adds only to its own elements.
 */
#include "simulation/stemcbed/STEMScan.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include <fftw3.h>

#include "core/Rounding.h"
#include "core/platform/ProcessorCount.h"
#include "simulation/engine/BlockedFFT.h"
#include "image/ArrayKernels.h"
#include "simulation/engine/ComplexKernels.h"
#include "core/platform/WorkerPool.h"
#include "core/platform/PhysicalMemory.h"
#include "simulation/engine/Potential3D.h"

// The result is strictly ascending and can be shorter than count. CalculatePositionWith depends on
// the order: it compares each slice with the current output only, so a repeated index would never
// match and would block the outputs behind it.
std::vector<int> STEMOutputSlices(double start, double step, int count, double dz, int total)
{
    std::vector<int> out;
    for (int k = 0; k < count; ++k) {
        const double t = start + k * step;
        int j = RoundToInt(t / dz) - 1;
        j = std::clamp(j, 0, std::max(0, total - 1));
        // Steps finer than a slice are pushed on to the next free slice. With dz = 2, start = 4
        // and step = 0.5, the second output at 4.5 also rounds to index 1 and becomes 2.
        if (!out.empty() && j <= out.back())
            j = out.back() + 1;
        // Also ends the loop at once when total is 0, where the clamp above still gives j = 0.
        if (j >= total)
            break;
        out.push_back(j);
    }
    return out;
}

void STEMAreaScanSize(int Nx, int Ny, double left, double top, double right, double bottom, int increment,
                      int& c0, int& r0, int& nX, int& nY)
{
    c0 = RoundToInt(Nx * left);
    r0 = RoundToInt(Ny * top);
    nX = nY = 0;
    // An increment of 0 or less would never let the loops below end; the size stays 0 x 0.
    if (increment < 1)
        return;
    // The right edge is exclusive: Nx = 100, left = 0.1, right = 0.5 and increment = 10 give
    // columns 10, 20, 30 and 40, so nX = 4.
    while (Nx * right > c0 + nX * increment)
        ++nX;
    while (Ny * bottom > r0 + nY * increment)
        ++nY;
}

bool AllocateSTEMScanOutput(const TSTEMScanJob& job, int nX, int nY, TSTEMScanOutput& out)
{
    out.nX = nX;
    out.nY = nY;
    // The cast comes first so that the whole product is formed in size_t and not in int.
    const size_t per = size_t(nX) * nY * (job.rings ? size_t(std::max(1, job.numRings)) : 1);
    try {
        out.values.assign(job.outputAfter.size(), std::vector<float>(per, 0.0f));
    } catch (const std::bad_alloc&) {
        out.values.clear();
        return false;
    }
    return true;
}

// Columns per block of a column pass (two cache lines of each row).
constexpr int kSTEMColumnBlock = 16;

// The two source pointers record which arrays were packed. ColumnFactorsOf compares addresses, not
// contents, so an array changed in place after packing still counts as the same one.
struct TSTEMColumnFactors {
    const TArray* propagatorSource = nullptr;
    const TArray* detectorSource = nullptr;
    int N = 0;
    // Block b holds rows 0..N-1 of columns b*16.. b*16+15 as [row][16]; the
    // tail block's missing columns are 0.
    std::vector<float> propagator;   // complex
    std::vector<float> detector;     // real: mask weight or ring number
};

namespace STEMScanHelpers {

std::shared_ptr<const TSTEMColumnFactors> MakeColumnFactors(int N, const TArray* propagator, const TArray* detector)
{
    auto f = std::make_shared<TSTEMColumnFactors>();
    f->propagatorSource = propagator;
    f->detectorSource = detector;
    f->N = N;
    // The packed arrays stay empty here, which TProbeSteps::Ready later reports as not ready.
    if (N <= 0 || !propagator || !detector)
        return f;
    // Rounded up: N = 40 gives 3 blocks, the last with 8 real columns and 8 of padding.
    const int blocks = (N + kSTEMColumnBlock - 1) / kSTEMColumnBlock;
    const size_t perBlock = size_t(N) * kSTEMColumnBlock;
    f->propagator.assign(2 * perBlock * blocks, 0.0f);
    f->detector.assign(perBlock * blocks, 0.0f);
    for (int b = 0; b < blocks; ++b)
        for (int y = 0; y < N; ++y)
            for (int c = 0; c < kSTEMColumnBlock && b * kSTEMColumnBlock + c < N; ++c) {
                // For N = 40, row 2, column 35 lies in block 2 at c = 3: it is read from 2 * 40 +
                // 35 = 115 and stored at 2 * 640 + 2 * 16 + 3 = 1315.
                const size_t from = size_t(y) * N + b * kSTEMColumnBlock + c;
                const size_t to = perBlock * b + size_t(y) * kSTEMColumnBlock + c;
                f->propagator[2 * to] = propagator->Data()[2 * from];
                f->propagator[2 * to + 1] = propagator->Data()[2 * from + 1];
                f->detector[to] = detector->Data()[from];
            }
    return f;
}

std::shared_ptr<const TSTEMColumnFactors> ColumnFactorsOf(const TSTEMScanJob& job)
{
    const auto& f = job.columnFactors;
    if (f && f->N == job.N && f->propagatorSource == job.propagator && f->detectorSource == job.detector)
        return f;
    return MakeColumnFactors(job.N, job.propagator, job.detector);
}

// An aligned complex buffer of a thread's own.
struct TBuffer {
    explicit TBuffer(size_t count) : data(fftwf_alloc_complex(count))
    {
        // The padding columns of a column block may never be written before they are multiplied by
        // 0. Starting from zeros keeps stray NaN or infinite values, which would survive that
        // product, out of the detector sums.
        if (data)
            std::fill_n(&data[0][0], 2 * count, 0.0f);
    }
    ~TBuffer() { fftwf_free(data); }
    TBuffer(const TBuffer&) = delete;
    TBuffer& operator=(const TBuffer&) = delete;
    fftwf_complex* data;
};

// One probe through the slices: the window's row and column passes with
// their one-dimensional plans.
class TProbeSteps {
public:
    TProbeSteps(const TSTEMScanJob& job, const TSTEMColumnFactors& factors)
        : fJob(job), fFactors(factors), fN(job.N), fColumns(size_t(job.N) * kSTEMColumnBlock)
    {
        const int N = fN;
        // The tail is the size of the last block and is never 0 for a positive N. For blocks of
        // 16, N = 40 gives 40 - 32 = 8, while N = 32 gives 32 - 16 = 16, a full block.
        const int rows = std::min(kFFTRowBlock, N), rowTail = N - (N - 1) / kFFTRowBlock * kFFTRowBlock;
        const int columns = std::min(kSTEMColumnBlock, N);
        const int columnTail = N - (N - 1) / kSTEMColumnBlock * kSTEMColumnBlock;
        const bool aligned = N % 8 == 0;  // every row block then keeps the buffer's alignment
        for (int sign : {-1, +1}) {
            fftwf_plan* row = sign < 0 ? fRowForward : fRowInverse;
            fftwf_plan* column = sign < 0 ? fColumnForward : fColumnInverse;
            row[0] = BlockedFFTPlan(N, rows, 1, N, aligned, sign);
            row[1] = BlockedFFTPlan(N, rowTail, 1, N, aligned, sign);
            column[0] = BlockedFFTPlan(N, columns, kSTEMColumnBlock, 1, true, sign);
            column[1] = BlockedFFTPlan(N, columnTail, kSTEMColumnBlock, 1, true, sign);
        }
    }
    bool Ready() const
    {
        for (int i = 0; i < 2; ++i)
            if (!fRowForward[i] || !fRowInverse[i] || !fColumnForward[i] || !fColumnInverse[i])
                return false;
        return fColumns.data != nullptr && fFactors.propagator.size() > 0;
    }

    // Row blocks: the previous slice's inverse row transforms (unless this is
    // the first slice), x the grating window with corner (x0, y0), forward
    // row transforms.
    void RowPass(fftwf_complex* wave, bool inverseFirst, const TArray& grating, int x0, int y0) const
    {
        const int N = fN, Nx = fJob.Nx, Ny = fJob.Ny;
        const float* g = grating.Data();
        // The second modulo brings negative corners into range, since % keeps the sign: x0 = -5 on
        // Nx = 64 gives -5, then 59.
        const int gx0 = ((x0 % Nx) + Nx) % Nx;
        const int blocks = (N + kFFTRowBlock - 1) / kFFTRowBlock;
        for (int b = 0; b < blocks; ++b) {
            const int first = b * kFFTRowBlock, count = std::min(kFFTRowBlock, N - first);
            const bool last = b == blocks - 1;
            fftwf_complex* rows = wave + size_t(first) * N;
            if (inverseFirst)
                fftwf_execute_dft(fRowInverse[last], rows, rows);
            for (int y = first; y < first + count; ++y) {
                const int gy = (((y0 + y) % Ny) + Ny) % Ny;
                const float* row = g + 2 * size_t(gy) * Nx;
                float* w = &wave[size_t(y) * N][0];
                // The window's row in at most a few straight runs along the periodic row.
                for (int x = 0, gx = gx0; x < N; gx = 0) {
                    // With Nx = 64, gx0 = 59 and N = 32 the first run covers 5 pixels up to the
                    // grid's edge, and the second takes the other 27 from column 0. A window wider
                    // than the grid simply wraps more often.
                    const int run = std::min(N - x, Nx - gx);
                    ComplexMultiplyArrays(w + 2 * x, row + 2 * gx, w + 2 * x, run);
                    x += run;
                }
            }
            fftwf_execute_dft(fRowForward[last], rows, rows);
        }
    }

    // Column blocks: forward column transforms, x propagator, then
    // spectrum(block, columns, first column) on the block (Fourier order,
    // [row][16]) when given, and the inverse column transforms back into
    // the wave when `inverse`.
    template <class Spectrum>
    void ColumnPass(fftwf_complex* wave, bool inverse, const Spectrum* spectrum) const
    {
        const int N = fN;
        const int blocks = (N + kSTEMColumnBlock - 1) / kSTEMColumnBlock;
        const size_t perBlock = size_t(N) * kSTEMColumnBlock;
        // This scratch block is overwritten although the method is const, so one TProbeSteps must
        // not be used by two threads at once.
        fftwf_complex* block = fColumns.data;
        for (int b = 0; b < blocks; ++b) {
            const int x = b * kSTEMColumnBlock, count = std::min(kSTEMColumnBlock, N - x);
            const bool last = b == blocks - 1;
            for (int y = 0; y < N; ++y)
                std::copy_n(wave[size_t(y) * N + x], 2 * count, block[size_t(y) * kSTEMColumnBlock]);
            fftwf_execute_dft(fColumnForward[last], block, block);
            // The product covers the padding too, whose zero factors clear whatever the previous
            // block left there. The 1/N^2 in the propagator also scales the sums: a probe of mean
            // intensity 1 has a summed spectrum of N^4 after unnormalised transforms, and the
            // squared factor 1/N^4 brings it to 1, so detector sums are fractions of the probe.
            ComplexMultiplyArrays(&block[0][0], fFactors.propagator.data() + 2 * perBlock * b, &block[0][0], int(perBlock));
            if (spectrum)
                (*spectrum)(&block[0][0], fFactors.detector.data() + perBlock * b, perBlock);
            // Without the inverse nothing is copied back: the wave keeps its row-transformed
            // values from before this pass, and the propagated block has served only the spectrum
            // call.
            if (!inverse)
                continue;
            fftwf_execute_dft(fColumnInverse[last], block, block);
            for (int y = 0; y < N; ++y)
                std::copy_n(block[size_t(y) * kSTEMColumnBlock], 2 * count, wave[size_t(y) * N + x]);
        }
    }

    // The wave after a column pass with its inverse, to real space.
    void FinishRows(fftwf_complex* wave) const
    {
        // Valid only after a ColumnPass with inverse set. It must not be followed by a RowPass
        // with inverseFirst, which would transform the rows back a second time.
        const int blocks = (fN + kFFTRowBlock - 1) / kFFTRowBlock;
        for (int b = 0; b < blocks; ++b) {
            fftwf_complex* rows = wave + size_t(b) * kFFTRowBlock * fN;
            fftwf_execute_dft(fRowInverse[b == blocks - 1], rows, rows);
        }
    }

private:
    // Both are held by reference, so the job and its factors must outlive this object.
    const TSTEMScanJob& fJob;
    const TSTEMColumnFactors& fFactors;
    int fN;
    TBuffer fColumns;
    // [0] full block, [1] the last block.
    fftwf_plan fRowForward[2] = {}, fRowInverse[2] = {}, fColumnForward[2] = {}, fColumnInverse[2] = {};
};

// Runs the slices of one probe. Slice j's spectrum is shown block by block
// to spectrum(block, detector, count) when wants(j); after each slice
// after(j) says whether to go on. The wave is in real space after the last
// slice when `toRealSpace` (else its columns are left in Fourier order).
template <class Wants, class Spectrum, class After>
bool RunProbe(const TSTEMScanJob& job, const TProbeSteps& steps, int column, int row, int slices,
              fftwf_complex* wave, const Wants& wants, const Spectrum& spectrum, const After& after, bool toRealSpace)
{
    if (!steps.Ready())
        return false;
    const size_t count = size_t(job.N) * job.N;
    std::copy_n(job.probe->Data(), 2 * count, &wave[0][0]);
    // Puts the probe's centre pixel (N/2, N/2) on (column, row). The corner may be negative, as
    // with N = 64 and column 10, where x0 = -22; RowPass wraps it.
    const int x0 = column - job.N / 2, y0 = row - job.N / 2;
    const int n = int(job.gratings.size());
    for (int j = 0; j < slices; ++j) {
        steps.RowPass(wave, j > 0, *job.gratings[size_t(j % n)], x0, y0);
        // The next slice needs the columns back in real space, so the inverse is saved only on the
        // last slice of a run that wants nothing but the spectrum.
        const bool back = j + 1 < slices || toRealSpace;
        steps.ColumnPass(wave, back, wants(j) ? &spectrum : nullptr);
        if (!after(j))
            return true;
    }
    // With no slices the wave is still the real-space probe and must not be transformed.
    if (toRealSpace && slices > 0)
        steps.FinishRows(wave);
    return true;
}

} // namespace STEMScanHelpers

TSTEMScanJob MakeSTEMScanJob(const TSTEMGrid& grid, const TArray& probe, const TArray& propagator,
                             const TArray& detector)
{
    TSTEMScanJob job;
    job.N = grid.N;
    job.Nx = grid.Nx;
    job.Ny = grid.Ny;
    job.probe = &probe;
    job.propagator = &propagator;
    job.detector = &detector;
    job.columnFactors = STEMScanHelpers::MakeColumnFactors(grid.N, &propagator, &detector);
    return job;
}

namespace STEMScanHelpers {

void CalculatePositionWith(const TSTEMScanJob& job, const TSTEMColumnFactors& factors, const TSTEMPosition& pos,
                           TSTEMScanOutput& out)
{
    // The code below reads outputAfter.back(), and RunProbe takes the slice index modulo the
    // number of gratings, so neither list may be empty.
    if (job.outputAfter.empty() || job.gratings.empty())
        return;
    const int N = job.N;
    TBuffer wave(size_t(N) * N);
    if (!wave.data)
        return;
    const TProbeSteps steps(job, factors);
    const size_t plane = size_t(out.nX) * out.nY;
    // Rings are stored as whole planes: on a 10 x 5 scan, column 3 of row 2 is pixel 23, and its
    // ring 4 lies at 4 * 50 + 23 = 223.
    const size_t pixel = size_t(pos.outRow) * out.nX + pos.outColumn;
    size_t k = 0;    // the output being summed
    double sum = 0;  // fixed detector
    std::vector<double> rings(job.rings ? size_t(std::max(0, job.numRings)) : 0);
    const auto wants = [&](int j) { return k < job.outputAfter.size() && job.outputAfter[k] == j; };
    const auto spectrum = [&](const float* block, const float* detector, size_t count) {
        if (!job.rings) {
            sum += WeightedIntensitySum(block, detector, count);
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            const int r = int(detector[i]);
            // Pixels beyond the last ring are dropped. Padding carries ring number 0 but adds
            // nothing, because its wave values were multiplied by 0.
            if (r < job.numRings)
                rings[size_t(r)] += double(block[2 * i]) * block[2 * i] + double(block[2 * i + 1]) * block[2 * i + 1];
        }
    };
    // An output's sums are complete once its slice's column pass is done.
    const auto after = [&](int j) {
        // This test must come before k moves on, as wants reads the current k. The sums are then
        // reset so that the next output starts from 0.
        if (!wants(j))
            return true;
        std::vector<float>& values = out.values[k];
        if (job.rings) {
            for (size_t r = 0; r < rings.size(); ++r) {
                values[r * plane + pixel] += float(rings[r]);
                rings[r] = 0;
            }
        } else {
            values[pixel] += float(sum);
            sum = 0;
        }
        ++k;
        // Ends the run after the last output, as later slices could not change a result.
        return k < job.outputAfter.size();
    };
    // The list is ascending, so its last entry sets the depth: outputs after slices 4 and 9 need
    // 10 slices. Outputs beyond slicesToPropagate are not reached and keep their initial values.
    const int slices = std::min(job.outputAfter.back() + 1, job.slicesToPropagate);
    RunProbe(job, steps, pos.column, pos.row, slices, wave.data, wants, spectrum, after, false);
}

} // namespace STEMScanHelpers

void CalculateSTEMPosition(const TSTEMScanJob& job, const TSTEMPosition& pos, TSTEMScanOutput& out)
{
    const auto factors = STEMScanHelpers::ColumnFactorsOf(job);
    STEMScanHelpers::CalculatePositionWith(job, *factors, pos, out);
}

bool CalculateSTEMPositions(const TSTEMScanJob& job, const std::vector<TSTEMPosition>& positions,
                            TSTEMScanOutput& out)
{
    // Fetched once before the workers start, so that a job without matching factors packs them
    // once for the batch and not for each position.
    const auto factors = STEMScanHelpers::ColumnFactorsOf(job);
    const int ran = RunBlocksOnWorkers(
        int(positions.size()), job.threads > 0 ? job.threads : UsableThreadCount(), true,
        [&](int b) { STEMScanHelpers::CalculatePositionWith(job, *factors, positions[size_t(b)], out); }, job.stop);
    // A stop raised during the last positions also gives false, even if all of them ran.
    return ran == int(positions.size()) && !(job.stop && job.stop->load());
}

bool PropagateSTEMProbe(const TSTEMScanJob& job, int column, int row, int slices, TSTEMProbePropagation& out,
                        const std::function<void(int)>& starting)
{
    using namespace STEMScanHelpers;
    out.volume.reset();
    out.done = 0;
    out.error.clear();
    const int N = job.N;
    const size_t count = size_t(N) * N;
    const auto refuse = [&out] {
        out.volume.reset();
        out.error = QStringLiteral("Unable to allocate sufficient memory");
        return false;
    };
    const std::uint64_t bytes = ComplexVolumeBytes(N, N, slices);
    if (bytes == 0 || bytes > PhysicalMemoryBytes())
        return refuse();
    bool stopped = false, ran = false;
    try {
        out.volume = std::make_unique<TArray3D>(N, N, slices, TArray3D::kComplex);
        TBuffer wave(count), copy(count);
        if (!wave.data || !copy.data)
            return refuse();
        const auto factors = ColumnFactorsOf(job);
        const TProbeSteps steps(job, *factors);
        // Missing plans or empty factors are reported with the same memory message.
        if (!steps.Ready())
            return refuse();
        const auto none = [](const float*, const float*, size_t) {};
        if (starting)
            starting(0);
        // Each slice's wave, its rows taken back to real space on a copy.
        ran = RunProbe(
            job, steps, column, row, slices, wave.data, [](int) { return false; }, none,
            [&](int j) {
                // The rows are finished on a copy because the next RowPass applies the inverse row
                // transforms to the wave itself.
                std::copy_n(&wave.data[0][0], 2 * count, &copy.data[0][0]);
                steps.FinishRows(copy.data);
                std::copy_n(&copy.data[0][0], 2 * count, out.volume->Section(j));
                out.done = j + 1;
                // Tested after the section is stored, so a stopped run keeps its finished
                // sections, with done counting them and error left empty; a refusal drops the
                // volume and sets error.
                stopped = job.stop && job.stop->load();
                if (!stopped && starting && j + 1 < slices)
                    starting(j + 1);
                return !stopped;
            },
            true);
    } catch (const std::bad_alloc&) {
        return refuse();
    } catch (const char*) {  // the volume's own "Out of Memory"
        return refuse();
    }
    return ran && !stopped;
}
