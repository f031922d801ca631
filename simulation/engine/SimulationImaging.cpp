#include "simulation/engine/SimulationImaging.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <cstring>

#include "image/TArray.h"
#include "simulation/engine/LensModel.h"
#include "core/platform/ParallelBlocks.h"
#include "image/ParallelBands.h"
#include "simulation/engine/BlockedFFT.h"

namespace simulation_imaging {

// Narrows [first, end) to the rows k of column h that can lie inside the outer
// edge of the aperture: |g|^2 = a*^2 u^2 + 2 a* b* cos(gamma*) u v + b*^2 v^2
// <= R^2 in v = k - centre has its roots in closed form. Two rows of margin
// each way; the aperture test itself still decides every pixel left.
void ApertureRowsOfColumn(const TLensModel& lens, int h, int& first, int& end)
{
    const double a = lens.grid.aStar, b = lens.grid.bStar, c = lens.grid.cosGammaStar, r = lens.apertureOuter;
    const double u = h - lens.apertureH;
    const double qa = b * b, qb = 2.0 * a * b * c * u, qc = a * a * u * u - r * r;
    if (!(qa > 0.0) || !std::isfinite(qb) || !std::isfinite(qc))
        return;
    const double disc = qb * qb - 4.0 * qa * qc;
    if (disc < 0.0) {
        first = end;  // the column misses the aperture
        return;
    }
    const double root = std::sqrt(disc);
    const double v1 = (-qb - root) / (2.0 * qa) + lens.apertureK, v2 = (-qb + root) / (2.0 * qa) + lens.apertureK;
    const double lo = double(first), hi = double(end);
    if (v1 > lo + 2.0)
        first = int(std::floor(std::min(v1, hi))) - 2;
    if (v2 + 3.0 < hi)
        end = int(std::ceil(std::max(v2, lo))) + 3;
    if (end < first)
        end = first;
}

} // namespace simulation_imaging

void SelectBeams(const TArray& spectrum, const TLensModel& lens, TBeamList& beams)
{
    using simulation_imaging::ApertureRowsOfColumn;
    beams = TBeamList{};
    const int w = spectrum.Width(), h = spectrum.Height();
    const double scale = 1.0 / (double(w) * h);
    // The aperture test of every pixel runs in bands of columns over all cores;
    // the bands' beams join in column order, the order of one pass. Only the
    // columns that meet the aperture are banded, so every band has work.
    int first = 0, last = w;
    const auto meets = [&](int c) {
        int jFirst = -h / 2, jEnd = h - h / 2;
        ApertureRowsOfColumn(lens, c - w / 2, jFirst, jEnd);
        return jFirst < jEnd;
    };
    while (first < last && !meets(first))
        ++first;
    while (last > first && !meets(last - 1))
        --last;
    const int bands = ParallelBandCount(last - first, 1 << 11, 1 << 14);  // eight columns or more a band
    std::vector<TBeamList> found(static_cast<std::size_t>(bands));
    RunInBands(last - first, bands, [&](int band, int begin, int end) {
        TBeamList& out = found[std::size_t(band)];
        for (int i = first + begin - w / 2; i < first + end - w / 2; ++i) {
            int jFirst = -h / 2, jEnd = h - h / 2;
            ApertureRowsOfColumn(lens, i, jFirst, jEnd);
            for (int j = jFirst; j < jEnd; ++j) {
                if (!lens.InAperture(i, j))
                    continue;
                const float* s = spectrum.AtWrapped(i, j);
                const std::complex<double> c(s[0] * scale, s[1] * scale);
                if (std::norm(c) <= lens.minimumIntensity)
                    continue;
                out.h.push_back(i);
                out.k.push_back(j);
                out.c.push_back(c);
            }
        }
    });
    for (const TBeamList& part : found) {
        beams.h.insert(beams.h.end(), part.h.begin(), part.h.end());
        beams.k.insert(beams.k.end(), part.k.begin(), part.k.end());
        beams.c.insert(beams.c.end(), part.c.begin(), part.c.end());
    }
}

namespace simulation_imaging {

// The image-wave coefficients of the beams into `spectrum` (complex, zero
// elsewhere), in Fourier order.
void PutImageWaveBeams(const TBeamList& beams, const TLensModel& lens, TArray& spectrum)
{
    for (int b = 0; b < beams.Count(); ++b) {
        const int h = beams.h[std::size_t(b)], k = beams.k[std::size_t(b)];
        const std::complex<double> v =
            beams.c[std::size_t(b)] * lens.Transfer(h, k) * lens.BeamEnvelope(h - lens.h0, k - lens.k0);
        float* o = spectrum.AtWrapped(h, k);
        o[0] = float(v.real());
        o[1] = float(v.imag());
    }
    spectrum.SetStorage(1);
}

} // namespace simulation_imaging

bool CalculateImageWaveFromBeams(const TBeamList& beams, const TLensModel& lens, int width, int height,
                                 TArray& spectrum)
{
    TArray out(width, height, TArray::kComplex);
    if (!out.HasData())
        return false;
    simulation_imaging::PutImageWaveBeams(beams, lens, out);
    spectrum.Swap(out);
    return true;
}

bool FormLinearImageInto(const TBeamList& beams, const TLensModel& lens, int width, int height,
                         TLinearImageWork& work, float* image, bool flipRows, int threads, float* copy)
{
    if (!image || width < 1 || height < 1)
        return false;
    TArray& wave = work.wave;
    if (!wave.HasData() || !wave.IsComplex() || wave.Width() != width || wave.Height() != height) {
        TArray fresh = TArray::Uninitialised(width, height, true);
        if (!fresh.HasData())
            return false;
        wave.Swap(fresh);
        work.clean = false;
    }
    float* w = wave.Data();
    TBlockedInversePlans plans;
    if (!BlockedInversePlans(width, height, BlockedFFTAligned(w, width), plans))
        return false;
    if (!work.clean) {
        RunInBands(height, ParallelBandCount(height, width, 1 << 14), [&](int, int begin, int end) {
            std::fill(w + 2 * std::size_t(begin) * width, w + 2 * std::size_t(end) * width, 0.0f);
        });
        work.clean = true;
    }
    // The beams by block of columns, in list order within a block.
    constexpr int kRows = kFFTRowBlock, kColumns = kFFTColumnBlock;
    const int rowBlocks = (height + kRows - 1) / kRows, columnBlocks = (width + kColumns - 1) / kColumns;
    const auto wrap = [](int v, int n) { const int r = v % n; return r < 0 ? r + n : r; };
    std::vector<int> start(std::size_t(columnBlocks) + 1, 0), order(static_cast<std::size_t>(beams.Count()));
    for (int b = 0; b < beams.Count(); ++b)
        ++start[std::size_t(wrap(beams.h[std::size_t(b)], width) / kColumns) + 1];
    std::vector<int> filled;  // blocks holding beams
    for (int q = 0; q < columnBlocks; ++q) {
        if (start[std::size_t(q) + 1] > 0)
            filled.push_back(q);
        start[std::size_t(q) + 1] += start[std::size_t(q)];
    }
    {
        std::vector<int> next(start.begin(), start.end() - 1);
        for (int b = 0; b < beams.Count(); ++b)
            order[std::size_t(next[std::size_t(wrap(beams.h[std::size_t(b)], width) / kColumns)]++)] = b;
    }
    auto* c = reinterpret_cast<fftwf_complex*>(w);
    work.clean = false;  // until the row pass has cleared every block again
    // The transfer function and envelopes of each beam first, in even shares
    // of the beams: they cost more than the transforms, and the aperture puts
    // most beams in a few column blocks.
    std::vector<std::complex<float>>& values = work.beamValues;
    values.resize(std::size_t(beams.Count()));
    constexpr int kBeamShare = 256;
    RunParallelBlocks((beams.Count() + kBeamShare - 1) / kBeamShare, threads, [&](int share) {
        const int end = std::min(beams.Count(), (share + 1) * kBeamShare);
        for (int i = share * kBeamShare; i < end; ++i) {
            const std::size_t b = std::size_t(i);
            const int h = beams.h[b], k = beams.k[b];
            const std::complex<double> v = beams.c[b] * lens.Transfer(h, k) * lens.BeamEnvelope(h - lens.h0, k - lens.k0);
            values[b] = std::complex<float>(float(v.real()), float(v.imag()));
        }
    });
    // Columns: the beams of each block put in place, then the transforms of
    // the column blocks holding beams; the others stay zero.
    RunParallelBlocks(int(filled.size()), threads, [&](int i) {
        const int q = filled[std::size_t(i)];
        for (int j = start[std::size_t(q)]; j < start[std::size_t(q) + 1]; ++j) {
            const std::size_t b = std::size_t(order[std::size_t(j)]);
            float* o = w + 2 * (std::size_t(wrap(beams.k[b], height)) * width + std::size_t(wrap(beams.h[b], width)));
            o[0] = values[b].real();
            o[1] = values[b].imag();
        }
        if (height > 1) {
            fftwf_complex* p = c + std::size_t(q) * kColumns;
            fftwf_execute_dft(q == columnBlocks - 1 ? plans.columnTail : plans.column, p, p);
        }
    });
    // Rows: each block's transform, its intensity, and the block cleared for
    // the next image while it is still in cache.
    RunParallelBlocks(rowBlocks, threads, [&](int r) {
        const int y0 = r * kRows, n = std::min(kRows, height - y0);
        fftwf_complex* p = c + std::size_t(y0) * width;
        fftwf_execute_dft(r == rowBlocks - 1 ? plans.rowTail : plans.row, p, p);
        for (int y = y0; y < y0 + n; ++y) {
            float* from = w + 2 * std::size_t(y) * width;
            const std::size_t row = std::size_t(flipRows ? height - 1 - y : y) * width;
            float* to = image + row;
            // Four pixels at a time, squares first, in a form the compiler
            // turns into vector code (the plain loop stays scalar at -O2).
            int x = 0;
            for (; x + 4 <= width; x += 4) {
                float q[8];
                for (int j = 0; j < 8; ++j)
                    q[j] = from[2 * x + j] * from[2 * x + j];
                to[x] = q[0] + q[1];
                to[x + 1] = q[2] + q[3];
                to[x + 2] = q[4] + q[5];
                to[x + 3] = q[6] + q[7];
            }
            for (; x < width; ++x)
                to[x] = from[2 * x] * from[2 * x] + from[2 * x + 1] * from[2 * x + 1];
            if (copy)
                std::memcpy(copy + row, to, std::size_t(width) * sizeof(float));
            std::fill(from, from + 2 * std::size_t(width), 0.0f);
        }
    });
    work.clean = true;
    return true;
}

bool FormLinearImage(const TBeamList& beams, const TLensModel& lens, int width, int height, TArray& image,
                     int threads)
{
    TLinearImageWork work;
    TArray out = TArray::Uninitialised(width, height, false);
    if (!out.HasData() || !FormLinearImageInto(beams, lens, width, height, work, out.Data(), false, threads))
        return false;
    image.Swap(out);
    return true;
}

namespace SimulationImagingHelpers {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLn2 = 0.69314718055994530942;

// A beam as the pair sum uses it: indices, position from the optic axis, its
// squared length, its spatial-coherence factor h q^2 + g and z = c exp(-i chi).
struct TPairBeam {
    int h, k;
    double x, y, q2, p;
    std::complex<double> z;
};

std::vector<TPairBeam> PrepareBeams(const TBeamList& beams, const TLensModel& lens, const TPairEnvelopeFactors& f)
{
    std::vector<TPairBeam> out(static_cast<std::size_t>(beams.Count()));
    for (int b = 0; b < beams.Count(); ++b) {
        TPairBeam& o = out[std::size_t(b)];
        o.h = beams.h[std::size_t(b)];
        o.k = beams.k[std::size_t(b)];
        o.x = o.h - lens.h0;
        o.y = o.k - lens.k0;
        o.q2 = lens.G2(o.x, o.y);
        o.p = f.h * o.q2 + f.g;
        o.z = beams.c[std::size_t(b)] * lens.Transfer(o.h, o.k);
    }
    return out;
}

void AccumulatePairs(const std::vector<TPairBeam>& all, const TLensModel& lens, const TPairEnvelopeFactors& f,
                     int begin, int end, TArray& sum)
{
    const int w = sum.Width(), ht = sum.Height();
    float* out = sum.Data();
    const bool vibration = lens.sigmaA != 0.0 || lens.sigmaB != 0.0;
    const bool isotropic = lens.sigmaA == lens.sigmaB;
    const double kv = isotropic ? kPi * kPi * lens.sigmaA * lens.sigmaA : kPi * kPi;
    const double a = lens.grid.aStar, b = lens.grid.bStar;
    const double cv = std::cos(lens.vibrationAngle), sv = std::sin(lens.vibrationAngle);
    const double sa2 = lens.sigmaA * lens.sigmaA, sb2 = lens.sigmaB * lens.sigmaB;
    for (int i = begin; i < end; ++i) {
        const TPairBeam& b1 = all[std::size_t(i)];
        for (const TPairBeam& b2 : all) {
            const int dx = b1.h - b2.h, dy = b1.k - b2.k;
            if (2 * dx <= -w || 2 * dx >= w || 2 * dy <= -ht || 2 * dy >= ht)
                continue;
            const double d = b1.q2 - b2.q2;
            const double P = b1.x * b2.x * f.m + b1.y * b2.y * f.o + (b1.y * b2.x + b1.x * b2.y) * f.r;
            double exponent = f.l * d * d - (b2.q2 * b2.p * b2.p + b1.q2 * b1.p * b1.p - 2.0 * b1.p * b2.p * P);
            if (vibration) {
                double s;
                if (isotropic) {
                    s = (dy * dy * f.o + dx * dx * f.m + 2.0 * dx * dy * f.r) * kv;
                } else {
                    const double u = dx * a + dy * b * lens.grid.cosGamma, v = dy * b * lens.grid.sinGamma;
                    const double u2 = u * cv - v * sv, v2 = u * sv + v * cv;
                    s = (sb2 * v2 * v2 + sa2 * u2 * u2) * kv;
                }
                if (s >= 9.0)
                    continue;
                exponent -= s;
            }
            const double e = std::exp(exponent);
            const double re = (b1.z.real() * b2.z.real() + b1.z.imag() * b2.z.imag()) * e;
            const double im = (b1.z.imag() * b2.z.real() - b1.z.real() * b2.z.imag()) * e;
            const int x = dx < 0 ? dx + w : dx, y = dy < 0 ? dy + ht : dy;
            float* o = out + 2 * (std::size_t(y) * std::size_t(w) + std::size_t(x));
            o[0] += float(re);
            o[1] += float(im);
        }
    }
}

} // namespace SimulationImagingHelpers

TPairEnvelopeFactors PairEnvelopeFactors(const TLensModel& lens)
{
    using SimulationImagingHelpers::kLn2;
    using SimulationImagingHelpers::kPi;
    const double sigmaF = lens.spread / std::sqrt(2.0 * kLn2);
    const double sigmaA = lens.divergence / std::sqrt(kLn2);
    TPairEnvelopeFactors f;
    f.g = kPi * sigmaA * lens.focus;
    f.h = kPi * sigmaA * lens.cs * lens.lambda * lens.lambda;
    f.l = -0.5 * kPi * kPi * lens.lambda * lens.lambda * sigmaF * sigmaF;
    f.m = lens.grid.aStar * lens.grid.aStar;
    f.o = lens.grid.bStar * lens.grid.bStar;
    f.r = lens.grid.aStar * lens.grid.bStar * lens.grid.cosGammaStar;
    return f;
}

// Formed wholly in double precision: the bracket is a difference of nearly
// equal terms for neighbouring beams (it is 0 for equal ones), which single
// precision would leave with a relative error far above its own.
double MixedCoherenceEnvelope(double x1, double y1, double x2, double y2, double q1s, double q2s,
                              const TPairEnvelopeFactors& f)
{
    const double P = x1 * x2 * f.m + y1 * y2 * f.o + (y1 * x2 + x1 * y2) * f.r;
    const double p1 = f.h * q1s + f.g, p2 = f.h * q2s + f.g;
    const double d = q1s - q2s;
    return std::exp(f.l * d * d - (q2s * p2 * p2 + q1s * p1 * p1 - 2.0 * p1 * p2 * P));
}

void ImagePairChunk(int beams, int chunks, int index, int& begin, int& end)
{
    chunks = std::max(1, chunks);
    const int k = beams / chunks;
    begin = index * k;
    end = index == chunks - 1 ? beams : (index + 1) * k;
}

void AccumulateImagePairs(const TBeamList& beams, const TLensModel& lens, int begin, int end, TArray& sum)
{
    const TPairEnvelopeFactors f = PairEnvelopeFactors(lens);
    const auto all = SimulationImagingHelpers::PrepareBeams(beams, lens, f);
    SimulationImagingHelpers::AccumulatePairs(all, lens, f, std::max(0, begin), std::min(end, beams.Count()), sum);
}

bool FormNonLinearImage(const TBeamList& beams, const TLensModel& lens, int width, int height, TArray& image,
                        int threads, const std::atomic<bool>* stop, QString& error,
                        const std::function<void(int done, int beams)>& progress)
{
    const int count = beams.Count();
    const TPairEnvelopeFactors f = PairEnvelopeFactors(lens);
    const auto all = SimulationImagingHelpers::PrepareBeams(beams, lens, f);
    // Small blocks of first beams, dealt out in turn, keep the threads evenly
    // busy; each thread sums into an array of its own, always the same
    // blocks in the same order, so the image does not depend on which thread
    // ran first.
    // A thread pays for an image-sized array of its own: only large pair counts use them all.
    const double pairs = double(count) * double(count);
    const int nThreads = std::max(1, std::min(ParallelBlockCount(threads), int(pairs / 1.0e5)));
    const int blockSize = std::max(1, count / (8 * nThreads));
    const int blocks = (count + blockSize - 1) / blockSize;
    std::vector<TArray> parts;
    for (int t = 0; t < nThreads; ++t)
        parts.emplace_back(width, height, TArray::kComplex);
    std::mutex progressLock;
    int firstBeamsDone = 0;  // under progressLock
    const bool done = RunParallelBlocks(nThreads, nThreads, [&](int t) {
        for (int block = t; block < blocks; block += nThreads) {
            if (stop && stop->load())
                return;
            const int begin = block * blockSize, end = std::min(count, begin + blockSize);
            SimulationImagingHelpers::AccumulatePairs(all, lens, f, begin, end, parts[std::size_t(t)]);
            if (progress) {
                const std::lock_guard<std::mutex> hold(progressLock);
                firstBeamsDone += end - begin;
                progress(firstBeamsDone, count);
            }
        }
    }, stop) && !(stop && stop->load());
    if (!done) {
        error = QStringLiteral("Calculation Canceled");
        return false;
    }
    // The first part is the sum's start: a zero plus it is it, bit for bit
    // (a sum of floats from +0 never ends at -0).
    TArray total = std::move(parts.front());
    for (std::size_t t = 1; t < parts.size(); ++t)
        total += parts[t];
    total.IFFT(true, false);
    TArray out = TArray::Uninitialised(width, height, false);
    if (!out.HasData()) {
        error = QStringLiteral("Failed to allocate requested memory");
        return false;
    }
    const float* s = total.Data();
    float* d = out.Data();
    constexpr int kBandRows = 32;
    RunParallelBlocks((height + kBandRows - 1) / kBandRows, threads, [&](int band) {
        const std::size_t begin = std::size_t(band) * kBandRows * width;
        const std::size_t end = std::size_t(std::min(height, (band + 1) * kBandRows)) * width;
        for (std::size_t p = begin; p < end; ++p)
            d[p] = s[2 * p];
    });
    image.Swap(out);
    return true;
}
