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
#include <complex>
#include <vector>

#include <QString>

class TArray;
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
bool FormImageWave(const TBeamList& beams, const TLensModel& lens, int width, int height, TArray& spectrum);
bool FormLinearImage(const TBeamList& beams, const TLensModel& lens, int width, int height, TArray& image);

// The non-linear image (real). False with "Calculation Canceled" on a stop.
bool FormNonLinearImage(const TBeamList& beams, const TLensModel& lens, int width, int height, TArray& image,
                        int threads, const std::atomic<bool>* stop, QString& error);
