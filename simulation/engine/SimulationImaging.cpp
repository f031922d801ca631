#include "simulation/engine/SimulationImaging.h"

#include <algorithm>
#include <cmath>

#include "image/TArray.h"
#include "simulation/engine/LensModel.h"
#include "simulation/engine/ParallelBlocks.h"

void SelectBeams(const TArray& spectrum, const TLensModel& lens, TBeamList& beams)
{
    beams = TBeamList{};
    const int w = spectrum.Width(), h = spectrum.Height();
    const double scale = 1.0 / (double(w) * h);
    for (int i = -w / 2; i < w - w / 2; ++i) {
        for (int j = -h / 2; j < h - h / 2; ++j) {
            if (!lens.InAperture(i, j))
                continue;
            const float* s = spectrum.AtWrapped(i, j);
            const std::complex<double> c(s[0] * scale, s[1] * scale);
            if (std::norm(c) <= lens.minimumIntensity)
                continue;
            beams.h.push_back(i);
            beams.k.push_back(j);
            beams.c.push_back(c);
        }
    }
}

bool FormImageWave(const TBeamList& beams, const TLensModel& lens, int width, int height, TArray& spectrum)
{
    TArray out(width, height, TArray::kComplex);
    if (!out.HasData())
        return false;
    for (int b = 0; b < beams.Count(); ++b) {
        const int h = beams.h[std::size_t(b)], k = beams.k[std::size_t(b)];
        const std::complex<double> v =
            beams.c[std::size_t(b)] * lens.Transfer(h, k) * lens.BeamEnvelope(h - lens.h0, k - lens.k0);
        float* o = out.AtWrapped(h, k);
        o[0] = float(v.real());
        o[1] = float(v.imag());
    }
    out.SetStorage(1);
    spectrum.Swap(out);
    return true;
}

bool FormLinearImage(const TBeamList& beams, const TLensModel& lens, int width, int height, TArray& image)
{
    TArray wave(1, 1, TArray::kComplex);
    if (!FormImageWave(beams, lens, width, height, wave))
        return false;
    wave.IFFT(true, false);
    TArray out(width, height, TArray::kReal);
    const float* s = wave.Data();
    float* d = out.Data();
    for (int p = 0; p < width * height; ++p)
        d[p] = s[2 * p] * s[2 * p] + s[2 * p + 1] * s[2 * p + 1];
    image.Swap(out);
    return true;
}

bool FormNonLinearImage(const TBeamList& beams, const TLensModel& lens, int width, int height, TArray& image,
                        int threads, const std::atomic<bool>* stop, QString& error)
{
    const int count = beams.Count();
    std::vector<std::complex<double>> a(static_cast<std::size_t>(count));
    for (int b = 0; b < count; ++b)
        a[std::size_t(b)] = beams.c[std::size_t(b)] * lens.Transfer(beams.h[std::size_t(b)], beams.k[std::size_t(b)]);
    // Small blocks of first beams, taken in turn, keep the threads evenly busy.
    const int nThreads = std::max(1, std::min(ParallelBlockCount(threads), std::max(1, count)));
    const int blockSize = std::max(1, count / (8 * nThreads));
    const int blocks = (count + blockSize - 1) / blockSize;
    std::vector<TArray> parts;
    for (int t = 0; t < nThreads; ++t)
        parts.emplace_back(width, height, TArray::kComplex);
    std::atomic<int> nextBlock{0};
    // Worker t sums into parts[t] and takes blocks of first beams in turn.
    const bool done = RunParallelBlocks(nThreads, nThreads, [&](int t) {
        float* sum = parts[std::size_t(t)].Data();
        for (int block = nextBlock.fetch_add(1); block < blocks; block = nextBlock.fetch_add(1)) {
            if (stop && stop->load())
                return;
            const int begin = block * blockSize, end = std::min(count, begin + blockSize);
            for (int i = begin; i < end; ++i) {
                const int hi = beams.h[std::size_t(i)], ki = beams.k[std::size_t(i)];
                const double ui = hi - lens.h0, vi = ki - lens.k0;
                for (int j = 0; j < count; ++j) {
                    const int hj = beams.h[std::size_t(j)], kj = beams.k[std::size_t(j)];
                    const int qh = hi - hj, qk = ki - kj;
                    if (2 * qh <= -width || 2 * qh >= width || 2 * qk <= -height || 2 * qk >= height)
                        continue;
                    const double e = lens.PairEnvelope(ui, vi, hj - lens.h0, kj - lens.k0) * lens.Vibration(qh, qk);
                    const std::complex<double> v = a[std::size_t(i)] * std::conj(a[std::size_t(j)]) * e;
                    const int x = qh < 0 ? qh + width : qh, y = qk < 0 ? qk + height : qk;
                    float* o = sum + 2 * (std::size_t(y) * std::size_t(width) + std::size_t(x));
                    o[0] += float(v.real());
                    o[1] += float(v.imag());
                }
            }
        }
    }, stop) && !(stop && stop->load());
    if (!done) {
        error = QStringLiteral("Calculation Canceled");
        return false;
    }
    TArray total(width, height, TArray::kComplex);
    for (const TArray& part : parts)
        total += part;
    total.IFFT(true, false);
    TArray out(width, height, TArray::kReal);
    const float* s = total.Data();
    float* d = out.Data();
    for (int p = 0; p < width * height; ++p)
        d[p] = s[2 * p];
    image.Swap(out);
    return true;
}
