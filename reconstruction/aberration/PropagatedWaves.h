#pragma once
// What the window comparing propagated waves with the measured amplitudes
// computes: the reconstructed exit wave propagated to a focus through the
// microscope's partially coherent linear transfer function T = A Et Es
// exp(-i chi) (defocus and Cs, Cs5; no astigmatism), as an amplitude, and
// two figures of merit of a propagated amplitude against a measured one.
#include <QRect>
#include <memory>

#include "core/ValueTypes.h"
#include "reconstruction/focalseries/LensTransfer.h"

class TImage;
struct TIERecord;

// The focus-independent tables of the record's microscope (record units)
// for w x h images.
TLensArrays PropagationTables(const TIERecord& record, int width, int height);

// |IFFT(FFT(exitWave) T(focus))|, named "Propagated Wave: F = %.1f".
std::unique_ptr<TImage> PropagatedAmplitude(const TImage& exitWave, const TLensArrays& tables, float focus);

// The centred three-quarter rectangle of a w x h image (right and bottom
// exclusive): (32, 32, 224, 224) for 256 x 256.
TIntRect ComparisonRectangle(int width, int height);

// The maximum of the cross-correlation (each image normalised by its norm)
// of the two images cut to the rectangle; 0 when they cannot be compared.
float MaxCrossCorrelation(const TImage& image, const TImage& other, const TIntRect& rect);
