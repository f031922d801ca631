#pragma once
// Transport-of-intensity phase reconstruction from three images of a focal
// series one focus step apart (below, at and above the middle focus): the
// intensity derivative along the beam, (I2 - I0) / (2 step), divided by the
// middle image and weighted by 2 pi / lambda, is integrated by the inverse
// Laplacian 1/k^2 in Fourier space (zero frequency left out). The phase is
// good at low spatial frequencies only.
//
// The intensity of the middle image is taken as smooth: the term of its
// gradient (grad I . grad phi) is left out. Pixels of the middle image at or
// below a thousandth of its mean count as that value.
#include <memory>
#include <vector>

class TImage;
class TReconstructionSink;
struct TIERecord;

struct TTIEResult {
    std::unique_ptr<TImage> phase;                // "Phase Image", real, Angstrom calibration
    std::vector<std::unique_ptr<TImage>> aligned; // the prepared images, when the record shows them
};

// Runs the reconstruction on the series of the record (a numbered series
// uses exactly imageCount images, from its first number by its increment).
// False when the user stopped, a file could not be read, or the series has
// fewer than three images; the reason is logged (and a series too short is
// also told as an alert). The record is not changed.
bool TIEReconstructLowResolutionExitWave(const TIERecord& record, TReconstructionSink& sink, TTIEResult& result);
