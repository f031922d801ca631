#pragma once
// The coherent transfer function of a weak phase object that the
// weak-phase maximum-entropy deconvolution uses: T = E_s E_t exp(i chi) with
// chi = pi lambda q^2 (df + Cs lambda^2 q^2 / 2), the spatial-coherence
// envelope of the divergence and the temporal one of the focus spread.
#include <complex>
#include <memory>
#include <vector>

class TImage;

struct TWPOMicroscope {
    float voltage = 300.0f;  // kV
    float cs = 0.65f;        // mm
    float defocus = -400.0f; // Angstrom
    float delta = 20.0f;     // focus spread, Angstrom
    float divergence = 0.2f; // mrad
};

// T over width x height in reciprocal order (zero frequency at (0, 0),
// negative frequencies wrapped to the far end), for pixels sx x sy
// Angstrom: column i stands for i / (width sx), row j for j / (height sy).
std::vector<std::complex<float>> WPOTransferFunction(const TWPOMicroscope& microscope, int width, int height, double sx,
                                                     double sy);
// The same as a complex image "CTF", marked as a transform.
std::unique_ptr<TImage> CreateWPOTransferImage(const TWPOMicroscope& microscope, int width, int height, double sx,
                                               double sy);
