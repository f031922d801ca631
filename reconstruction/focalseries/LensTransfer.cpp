/*
 * Turns a microscope's settings into tables of lens quantities per frequency pixel, then combines
 * the tables into the transfer function for one focus at a time. MakeLensArrays derives the
 * constants, evaluates the pixels from them and multiplies in the phase plate last. None of that
 * depends on the focus, so ComputeLensTransferFunction can be called for focus after focus on the
 * same tables, which hold only for the size, sampling and microscope they were made from.
 */
#include "reconstruction/focalseries/LensTransfer.h"

#include <cmath>
#include <cstdint>

#include "fileformats/open/TIERecord.h"
#include "image/ParallelBands.h"
#include "image/TArray.h"
#include "microscope/PhasePlateImage.h"
#include "reconstruction/focalseries/SeriesPreparation.h"

// Lengths are brought to Angstrom and angles to radians, and products are taken in double before
// the one rounding to float. Width, height and sampling must not be zero, as the pixel steps
// divide by them: 512 pixels of 0.5 A give a dqx of 1 / 256, about 0.0039 1/A.
TLensConstants LensConstants(const TIERecord& r, int w, int h, TLensWidths widths)
{
    const TMicroscope& m = r.microscope;
    const double pi = 2.0 * std::asin(1.0);
    const double lambda = ReconstructionWavelength(m.voltage);
    const double cs = double(m.cs3) * 1e7, cs5 = double(m.cs5) * 1e7; // mm -> A
    double alpha = double(m.divergence) * 0.001;                        // mrad -> rad
    double delta = m.focusSpread;
    if (widths == TLensWidths::HalfMaximum) {
        alpha /= std::sqrt(std::log(2.0));
        delta /= std::sqrt(2.0 * std::log(2.0));
    }
    TLensConstants c;
    c.width = w;
    c.height = h;
    c.a2 = m.astigmatism2FoldMagnitude;
    c.a3 = m.astigmatism3FoldMagnitude;
    c.coma = m.comaMagnitude;
    c.phi2 = m.astigmatism2FoldAngle * pi / 180.0;
    c.phi3 = m.astigmatism3FoldAngle * pi / 180.0;
    c.phiB = m.comaAngle * pi / 180.0;
    c.cF = float(pi * lambda);
    c.cCs = float(0.5 * pi * cs * std::pow(lambda, 3));
    c.cCs5 = float(pi / 3.0 * cs5 * std::pow(lambda, 5));
    c.cA2 = float(c.a2 * pi * lambda / 2.0);
    c.cA3 = float(c.a3 * 2.0 * pi / 3.0 * lambda * lambda);
    c.cB = float(c.coma * pi * lambda * lambda);
    c.cEt = float(-(pi * pi * lambda * lambda / 2.0) * delta * delta);
    // The next three are the spatial envelope's exponent multiplied out: f^2 goes with k^2, f with
    // k^4, and the focus-free rest with k^6. They must change together.
    c.cS2 = float(-pi * pi * alpha * alpha);
    c.cS1 = float(-2.0 * pi * pi * cs * lambda * lambda * alpha * alpha);
    c.cS0 = float(-pi * pi * cs * cs * std::pow(lambda, 4) * alpha * alpha);
    // Squared radii let LensPixelAt compare with k^2 directly.
    c.inner2 = m.objectiveApertureInner * m.objectiveApertureInner;
    c.outer2 = m.objectiveApertureOuter * m.objectiveApertureOuter;
    c.phasePlate = bool(m.phasePlate);
    c.mirrorSymmetric = c.a2 == 0.0 && c.a3 == 0.0 && c.coma == 0.0 && !c.phasePlate;
    c.dqx = float(1.0 / (double(w) * r.sampling));
    c.dqy = float(1.0 / (double(h) * r.sampling));
    return c;
}

std::unique_ptr<TArray> LensPhasePlate(const TIERecord& r, const TLensConstants& c)
{
    if (!r.microscope.phasePlate)
        return nullptr;
    std::unique_ptr<TArray> plate = CreatePhasePlateImage(c.width, c.height, c.dqx, c.dqy, 90.0f, *r.microscope.phasePlate);
    if (!plate || !plate->IsComplex())
        return nullptr;
    plate->ConvertToReciprocalSpaceStorage();
    return plate;
}

TLensArrays MakeLensArrays(const TIERecord& r, int w, int h, TLensWidths widths)
{
    const TLensConstants c = LensConstants(r, w, h, widths);
    TLensArrays lens;
    lens.width = w;
    lens.height = h;
    const std::size_t n = std::size_t(w) * std::size_t(h);
    lens.k2.resize(n);
    lens.defocus.resize(n);
    lens.aberration.resize(n);
    lens.temporal.resize(n);
    lens.spatial2.resize(n);
    lens.spatial1.resize(n);
    lens.spatial0.resize(n);
    lens.aperture.resize(n);
    lens.mirrorSymmetric = c.mirrorSymmetric;
    // The resized tables hold unset values, so this pass must write every element. On a mirror
    // axis a copy is the pixel itself, which just gets its value again.
    ForEachMirroredPixel(w, h, c.mirrorSymmetric, 64, [&](std::size_t i, int x, int y, const std::size_t* copies, int count) {
        const TLensPixel p = LensPixelAt(c, x, y);
        auto put = [&](std::size_t j) {
            lens.k2[j] = p.k2;
            lens.defocus[j] = p.defocus;
            lens.aberration[j] = p.aberration;
            lens.temporal[j] = p.temporal;
            lens.spatial2[j] = p.spatial2;
            lens.spatial1[j] = p.spatial1;
            lens.spatial0[j] = p.spatial0;
            lens.aperture[j] = p.aperture;
        };
        put(i);
        for (int k = 0; k < count; ++k)
            put(copies[k]);
    });
    if (const std::unique_ptr<TArray> plate = LensPhasePlate(r, c)) {
        const auto* p = reinterpret_cast<const std::complex<float>*>(plate->Data());
        for (std::size_t i = 0; i < n; ++i)
            lens.aperture[i] *= p[i];
    }
    return lens;
}

// `out` needs no initial values: mirrored pixels get the value computed for their source pixel.
void ComputeLensTransferFunction(const TLensArrays& lens, float f, std::complex<float>* out)
{
    const float f2 = f * f;
    ForEachLensPixel(lens, 48, [&](std::size_t i, const std::size_t* copies, int count) {
        const std::complex<float> t = LensTransferAt(lens, i, f, f2);
        out[i] = t;
        for (int c = 0; c < count; ++c)
            out[copies[c]] = t;
    });
}
