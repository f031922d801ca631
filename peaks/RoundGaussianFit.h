#pragma once
// A round Gaussian on a flat baseline, b + A exp(-((x - x0)^2 + (y - y0)^2) / w^2)
// (the box fits' Gaussian model, PeakFitModels.h), fitted by Levenberg-Marquardt
// to points given by their coordinates and iterated until it settles: the fit
// ends at the first accepted step that moves the centre less than 1e-3 (in the
// units of the coordinates) and changes the width by less than 1e-3 of itself,
// or once no step lowers chi-square any more. All points share one weight, the
// mean absolute step between successive values, as the fit drivers weigh them
// (PeakFitDrivers.h), so chi-square is on their scale. The fit keeps a copy of
// the points grouped by row in buffers of its thread and may run on any
// number of threads.
struct TRoundGaussianParameters {
    double x0 = 0.0, y0 = 0.0; // centre
    double width = 1.0;        // w (may come out negative: only w^2 counts)
    double baseline = 0.0;     // b
    double amplitude = 0.0;    // A
};

// Steps taken at most (each one computes the model and its derivatives at
// every point once).
constexpr int kMaxRoundGaussianSteps = 60;

// The widest and tallest spread of the points' coordinates (a box fit's box is at most 256).
constexpr int kMaxRoundGaussianSpan = 512;

// p holds the start in and the fit out; chisq receives the final chi-square.
// False for fewer than 6 points, points spread wider than kMaxRoundGaussianSpan, flat values (no weight), a start or a fit
// that is not finite, or a fit still moving after kMaxRoundGaussianSteps.
bool FitRoundGaussian(const int* xs, const int* ys, const float* values, int n, TRoundGaussianParameters& p,
                      double* chisq);
