#include "simulation/stemcbed/STEMScan.h"

#include <algorithm>
#include <cmath>

#include <fftw3.h>

#include <QThread>

#include "core/Rounding.h"
#include "image/FFTPlans.h"
#include "simulation/engine/WorkerPool.h"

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
    return job;
}

std::vector<int> STEMOutputSlices(double start, double step, int count, double dz, int total)
{
    std::vector<int> out;
    for (int k = 0; k < count; ++k) {
        const double t = start + k * step;
        int j = RoundToInt(t / dz) - 1;
        j = std::clamp(j, 0, std::max(0, total - 1));
        if (!out.empty() && j <= out.back())
            j = out.back() + 1;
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
    if (increment < 1)
        return;
    while (Nx * right > c0 + nX * increment)
        ++nX;
    while (Ny * bottom > r0 + nY * increment)
        ++nY;
}

bool AllocateSTEMScanOutput(const TSTEMScanJob& job, int nX, int nY, TSTEMScanOutput& out)
{
    out.nX = nX;
    out.nY = nY;
    const size_t per = size_t(nX) * nY * (job.rings ? size_t(std::max(1, job.numRings)) : 1);
    try {
        out.values.assign(job.outputAfter.size(), std::vector<float>(per, 0.0f));
    } catch (const std::bad_alloc&) {
        out.values.clear();
        return false;
    }
    return true;
}

namespace STEMScanHelpers {

struct TWave {
    explicit TWave(int n) : data(static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * size_t(n) * n))) {}
    ~TWave() { fftwf_free(data); }
    TWave(const TWave&) = delete;
    TWave& operator=(const TWave&) = delete;
    fftwf_complex* data;
};

// a *= b over n complex values (interleaved floats); straight loops vectorise.
inline void MultiplyComplex(float* __restrict a, const float* __restrict b, int n)
{
    for (int i = 0; i < n; ++i) {
        const float re = a[2 * i] * b[2 * i] - a[2 * i + 1] * b[2 * i + 1];
        const float im = a[2 * i] * b[2 * i + 1] + a[2 * i + 1] * b[2 * i];
        a[2 * i] = re;
        a[2 * i + 1] = im;
    }
}

// wave *= the grating window whose corner is (x0, y0), wrapping round the grid.
void MultiplyWindow(fftwf_complex* wave, int N, const TArray& grating, int Nx, int Ny, int x0, int y0)
{
    const float* g = grating.Data();
    int gx0 = x0 % Nx;
    if (gx0 < 0)
        gx0 += Nx;
    for (int y = 0; y < N; ++y) {
        int gy = (y0 + y) % Ny;
        if (gy < 0)
            gy += Ny;
        const float* row = g + 2 * size_t(gy) * Nx;
        float* w = &wave[size_t(y) * N][0];
        // The window's row in at most a few straight runs along the periodic row.
        int x = 0, gx = gx0;
        while (x < N) {
            const int run = std::min(N - x, Nx - gx);
            MultiplyComplex(w + 2 * x, row + 2 * gx, run);
            x += run;
            gx = 0;
        }
    }
}

void MultiplyArray(fftwf_complex* wave, const TArray& factor, size_t count)
{
    MultiplyComplex(&wave[0][0], factor.Data(), int(count));
}

// Runs the slices of one probe; after slice j `after(j, spectrum)` sees the
// wave in Fourier order when it wants it (returns true to keep going).
template <class After>
void RunSlices(const TSTEMScanJob& job, int column, int row, int slices, fftwf_complex* wave, const After& after)
{
    const int N = job.N;
    const size_t count = size_t(N) * N;
    const bool aligned = fftwf_alignment_of(reinterpret_cast<float*>(wave)) == 0;
    fftwf_plan forward = CachedFFTPlan(N, N, -1, aligned);
    fftwf_plan backward = CachedFFTPlan(N, N, +1, aligned);
    const float* p = job.probe->Data();
    for (size_t i = 0; i < count; ++i) {
        wave[i][0] = p[2 * i];
        wave[i][1] = p[2 * i + 1];
    }
    const int x0 = column - N / 2, y0 = row - N / 2;
    const int n = int(job.gratings.size());
    for (int j = 0; j < slices; ++j) {
        MultiplyWindow(wave, N, *job.gratings[size_t(j % n)], job.Nx, job.Ny, x0, y0);
        fftwf_execute_dft(forward, wave, wave);
        MultiplyArray(wave, *job.propagator, count);
        if (!after(j, wave))
            return;
        if (j + 1 < slices)
            fftwf_execute_dft(backward, wave, wave);
    }
}

} // namespace STEMScanHelpers

void CalculateSTEMPosition(const TSTEMScanJob& job, const TSTEMPosition& pos, TSTEMScanOutput& out)
{
    using namespace STEMScanHelpers;
    if (job.outputAfter.empty() || job.gratings.empty())
        return;
    const int N = job.N;
    const size_t count = size_t(N) * N;
    TWave wave(N);
    if (!wave.data)
        return;
    const int last = job.outputAfter.back() + 1;
    const size_t plane = size_t(out.nX) * out.nY;
    const size_t pixel = size_t(pos.outRow) * out.nX + pos.outColumn;
    const float* mask = job.detector->Data();
    size_t k = 0;
    RunSlices(job, pos.column, pos.row, std::min(last, job.slicesToPropagate), wave.data,
              [&](int j, const fftwf_complex* w) {
                  if (k < job.outputAfter.size() && job.outputAfter[k] == j) {
                      std::vector<float>& values = out.values[k];
                      if (job.rings) {
                          for (size_t i = 0; i < count; ++i) {
                              const int r = int(mask[i]);
                              if (r < job.numRings)
                                  values[size_t(r) * plane + pixel] += w[i][0] * w[i][0] + w[i][1] * w[i][1];
                          }
                      } else {
                          double sum = 0.0;
                          for (size_t i = 0; i < count; ++i)
                              if (mask[i] != 0.0f)
                                  sum += double(w[i][0]) * w[i][0] + double(w[i][1]) * w[i][1];
                          values[pixel] += float(sum);
                      }
                      ++k;
                  }
                  return k < job.outputAfter.size();
              });
}

bool CalculateSTEMPositions(const TSTEMScanJob& job, const std::vector<TSTEMPosition>& positions,
                            TSTEMScanOutput& out)
{
    const int ran = RunBlocksOnWorkers(int(positions.size()), job.threads > 0 ? job.threads : std::max(1, QThread::idealThreadCount()), true,
                                       [&](int b) { CalculateSTEMPosition(job, positions[size_t(b)], out); },
                                       job.stop);
    return ran == int(positions.size()) && !(job.stop && job.stop->load());
}

bool PropagateSTEMProbe(const TSTEMScanJob& job, int column, int row, int slices, std::vector<TArray>& sections)
{
    using namespace STEMScanHelpers;
    const int N = job.N;
    const size_t count = size_t(N) * N;
    TWave wave(N), copy(N);
    if (!wave.data || !copy.data)
        return false;
    fftwf_plan backward = CachedFFTPlan(N, N, +1, fftwf_alignment_of(reinterpret_cast<float*>(copy.data)) == 0);
    sections.clear();
    bool stopped = false;
    RunSlices(job, column, row, slices, wave.data, [&](int, const fftwf_complex* w) {
        std::copy_n(&w[0][0], 2 * count, &copy.data[0][0]);
        fftwf_execute_dft(backward, copy.data, copy.data);
        TArray section(N, N, TArray::kComplex);
        std::copy_n(&copy.data[0][0], 2 * count, section.Data());
        sections.push_back(std::move(section));
        stopped = job.stop && job.stop->load();
        return !stopped;
    });
    return !stopped;
}
