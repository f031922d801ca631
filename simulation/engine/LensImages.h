#pragma once
// The objective lens of a microscope applied to arrays that belong to no
// simulation: the transfer function as an image, and the image of a complex
// wave in linear (strong central beam) or non-linear (pair) imaging.
//
// The grid is rectangular: frequency steps 1/(w s) and 1/(h s) for a
// real-space sampling s in A per pixel; the focus is the microscope's own;
// aperture and optic-axis centres are in pixels of that frequency grid.
// The non-linear image runs over all cores (cost grows with beams squared).
#include <QString>

class TArray;
class TMicroscope;

// The complex transfer function Et Es exp(-i chi) inside the objective
// aperture, zero frequency at (w/2, h/2), rows growing downwards with
// decreasing frequency index, in display order. A phase plate, when the
// microscope has one, is multiplied in. False for a non-positive sampling.
bool CalculateCTFImage(TArray& image, const TMicroscope& microscope, float sampling, QString& error);

// The image of a complex real-space wave into `result` (real, same size).
bool CalculateImageFromWave(const TArray& wave, const TMicroscope& microscope, float sampling, TArray& result,
                            bool linear, QString& error);

// The two modes on an already transformed wave (unnormalised forward
// transform, Fourier order). `result` becomes the real image.
bool CalculateLinearImageFromWave(const TArray& transformedWave, const TMicroscope& microscope, float sampling,
                                  TArray& result, QString& error);
bool CalculateNonLinearImageFromWave(const TArray& transformedWave, const TMicroscope& microscope, float sampling,
                                     TArray& result, QString& error, int threads = 0);
