#pragma once
// Image formation from the exit wave of a simulation: the beam list that
// passes the objective aperture, and the image by strong-central-beam
// (linear) or non-linear (transmission-cross-coefficient) imaging on the
// oblique reciprocal grid of the simulation cell.
//
// Beam indices (h, k) count from the centre of the transform; coefficients
// are divided by width x height. The non-linear sum costs beams^2 and runs
// over all cores; each thread sums into its own array.
#include <atomic>
#include <functional>
#include <complex>
#include <vector>

#include <QString>

#include "image/TArray.h"

struct TLensModel;

struct TBeamList {
    std::vector<int> h, k;
    std::vector<std::complex<double>> c;
    int Count() const { return int(h.size()); }
};

// Every Fourier sample once (h from -w/2 to w/2 - 1, k likewise) inside the
// objective aperture and above the lens's smallest intensity.
void SelectBeams(const TArray& spectrum, const TLensModel& lens, TBeamList& beams);

// The strong-central-beam image wave spectrum (Fourier order, absolute
// indices) and the image (|inverse transform|^2, real) of a beam list.
bool CalculateImageWaveFromBeams(const TBeamList& beams, const TLensModel& lens, int width, int height,
                                 TArray& spectrum);
bool FormLinearImage(const TBeamList& beams, const TLensModel& lens, int width, int height, TArray& image,
                     int threads = 1);
// The work of linear images of one size made one after another: the image
// wave's array, all zero between images once `clean` (the first image clears
// it), so each image writes only the columns holding beams.
struct TLinearImageWork {
    TArray wave = TArray::Uninitialised(0, 0, true);
    bool clean = false;
    std::vector<std::complex<float>> beamValues;  // each beam's coefficient in the image wave
};

// The same image into buffers the caller keeps, for image after image of one
// size: the intensity goes to `image` (width x height floats), image row y to
// row height - 1 - y with flipRows. The inverse transform runs as blocks of
// columns (only those holding beams: the rest are zero) and blocks of rows
// (the intensity taken from each block as it is transformed), on `threads`
// threads (0: all cores; 1: the calling thread); the blocks do not depend on
// the thread count, so neither do the values. `copy`, when given, receives
// the same pixels as `image` in the same pass.
bool FormLinearImageInto(const TBeamList& beams, const TLensModel& lens, int width, int height,
                         TLinearImageWork& work, float* image, bool flipRows, int threads = 1,
                         float* copy = nullptr);

// The envelope factors of non-linear imaging: g = pi s_a df, h = pi s_a Cs
// lambda^2, l = -pi^2 lambda^2 s_f^2 / 2 (s_f = spread / sqrt(2 ln 2), s_a =
// divergence / sqrt(ln 2)), and the metric m = a*^2, o = b*^2, r = a* b* cos g*.
struct TPairEnvelopeFactors {
    double g = 0, h = 0, l = 0, m = 0, o = 0, r = 0;
};
TPairEnvelopeFactors PairEnvelopeFactors(const TLensModel& lens);
// Partial coherence of beams (x1, y1) and (x2, y2) (indices from the optic
// axis) with squared lengths q1s, q2s:
// exp(l (q1s - q2s)^2 - [q2s (h q2s + g)^2 + q1s (h q1s + g)^2 - 2 (h q1s + g)(h q2s + g) P]),
// P = x1 x2 m + y1 y2 o + (y1 x2 + x1 y2) r.
double MixedCoherenceEnvelope(double x1, double y1, double x2, double y2, double q1s, double q2s,
                              const TPairEnvelopeFactors& f);
// The beams of work item `index` of `chunks`: n / chunks each, the last takes the rest.
void ImagePairChunk(int beams, int chunks, int index, int& begin, int& end);
// Adds to `sum` (complex, width x height, Fourier order) the pairs of beams
// [begin, end) with every beam of the list: at q = b1 - b2, z1 conj(z2) E D
// with z = value exp(-i chi), E the pair's coherence and D the vibration
// damping. Pairs whose difference reaches half the size are skipped.
void AccumulateImagePairs(const TBeamList& beams, const TLensModel& lens, int begin, int end, TArray& sum);

// The non-linear image (real). False with "Calculation Canceled" on a stop.
// `progress` hears (first beams done, beams) from the worker threads, one
// call at a time, after each block of first beams.
bool FormNonLinearImage(const TBeamList& beams, const TLensModel& lens, int width, int height, TArray& image,
                        int threads, const std::atomic<bool>* stop, QString& error,
                        const std::function<void(int done, int beams)>& progress = {});
