#pragma once
// Figures of merit of an experimental image against every simulated image of
// a focus x thickness series, or every exit-wave amplitude or phase of a
// thickness series, and of one image against another. The result is a real
// image: column c and row r hold the figure for focus value c and thickness
// r (three pixels per cell, the figure and the negated shift, for the
// amplitudes-only Fourier coefficient with the shift estimate).
//
// A result that could not be read leaves NaN in its cell (and a log line),
// never a value that reads as a match; a stop leaves NaN in the cells not
// reached and says so in the outcome. The loop logs one line per item and
// lets pending events run after each, as long runs on the interface thread do.
#include <functional>
#include <memory>

#include <QString>

#include "analysis/comparison/ComparisonSettings.h"

class TArray;
class TImage;

// The simulated results compared, read one at a time by index (images
// thickness by thickness, the focus values within a thickness; exit waves
// by thickness) as real arrays of width x height.
struct TSimulatedSeries {
    int focusCount = 1;
    int thicknessCount = 1;
    bool waves = false;       // one result per thickness
    int width = 0;            // the simulation's sampling
    int height = 0;
    float cellAngle = 90.0f;  // of the simulated images, degrees
    float cellWidth = 0.0f;   // a sin(beta), Angstrom: the residual images' calibration
    float cellHeight = 0.0f;  // b sin(alpha)
    std::function<bool(int index, TArray& out, QString& error)> read;

    int ItemCount() const { return waves ? thicknessCount : focusCount * thicknessCount; }
    int Columns() const { return waves ? 1 : focusCount; }
};

struct TComparisonOutcome {
    std::unique_ptr<TImage> figures; // null when the comparison could not start
    int missing = 0;                 // results that could not be read
    bool stopped = false;            // the stop flag ended the loop early
    bool cancelled = false;          // the stop flag was seen (the last item included)
};

// Takes one residual image of the difference-image method (in order of
// comparison); false when it cannot (the comparison then ends with
// "Memory Failure !" and no figures).
using TResidualSink = std::function<bool(std::unique_ptr<TImage> residual)>;

// experimental and sigma: copies at the simulated images' size
// (MatchExperimentToSimulation).
TComparisonOutcome CompareWithSimulatedImages(const TImage& experimental, const TImage* sigma,
                                              const TSimulatedSeries& series, const TComparisonSettings& settings,
                                              const TResidualSink& residuals);
// The same over exit waves (series.waves set; the reader gives amplitudes
// or phases).
TComparisonOutcome CompareWithSimulatedWaves(const TImage& experimental, const TImage* sigma,
                                             const TSimulatedSeries& series, const TComparisonSettings& settings,
                                             const TResidualSink& residuals);

// The image less its mean, Fourier transformed (a copy): the form
// FourierCrossCorrelation takes. Null for an image without pixels.
namespace simulation_comparison {
std::unique_ptr<TImage> MeanFreeTransform(const TImage& image);
}

// One image against another over the region (rounded bounds on the first):
// a 1 x 1 (or 3 x 1) result image without matching of RMSD and FMAD. For the
// difference-image method the thresholded difference goes to `residual`.
// Null when the pair cannot be compared.
std::unique_ptr<TImage> CompareTwoImages(const TImage& first, const TImage& second, const TDoubleRect& region,
                                         const TComparisonSettings& settings, const TImage* sigma,
                                         std::unique_ptr<TImage>* residual);
