#pragma once
// The Shiske filter: the projected potential from a focal series by a
// Wiener-type linear filter. The transform of every image is weighted by
// the phase-contrast transfer function T_j = A Et Es sin(chi) of its focus,
// the weighted transforms are summed and divided by sum T_j^2 plus the
// regularisation, and the result is turned into volts (divided by 38 sigma)
// and lifted so that its minimum is 0.
//
// Alignment of the filtered contributions against each other works on their
// lowest frequencies; a shift found is applied as a phase ramp to the
// transform (a translation of the image) and shifts add up along the series,
// so every image is registered to the first.
#include <complex>
#include <memory>
#include <vector>

#include "core/ValueTypes.h"

class TImage;
class TReconstructionSink;
struct TIERecord;

struct TShiskeResult {
    std::unique_ptr<TImage> potential; // "Reconstructed Potential", Angstrom calibration
    std::vector<FPoint> shifts;        // of the check on the contributions, per image
};

// Runs the filter on the series of the record (the command's own record:
// its last number and shifts are written, and its image stack, unless a
// window shows it, is freed once its images are read). False when the user stopped or
// an image could not be read; the reason is logged.
bool ApplyShiskeFilters(TIERecord& record, TReconstructionSink& sink, TShiskeResult& result);

// The transform (Fourier order, w x h) of an image translated as
// TImage::Shift(dx, dy) translates it, by multiplying with the phase ramp.
void ShiftTransformAsImage(std::complex<float>* transform, int w, int h, double dx, double dy);
// The same on a half spectrum of a real w x h image (h rows of w / 2 + 1
// values, as RealForwardTransform gives it): the real inverse transform of
// the result is the real part of the full transform's shifted inverse.
void ShiftHalfTransformAsImage(std::complex<float>* halfSpectrum, int w, int h, double dx, double dy);
