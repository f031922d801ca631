/*
 * Samples a microscope's complex transfer function over a grid of spatial frequencies, and can
 * wrap the samples as an image marked as a transform. The image maker calls the sampler, so both
 * keep the same frequency order, and unusable spacings give an image of zeros.
 */
#include "analysis/maxent/WPOTransferFunction.h"

#include <cmath>

#include "core/ElectronWavelength.h"
#include "image/TImage.h"

std::vector<std::complex<float>> WPOTransferFunction(const TWPOMicroscope& m, int width, int height, double sx,
                                                     double sy)
{
    std::vector<std::complex<float>> t(std::size_t(std::max(0, width)) * std::size_t(std::max(0, height)));
    const double lambda = ElectronWavelength(m.voltage);
    // Written as negated comparisons so that a NaN spacing is caught too; the values are then all
    // still zero.
    if (t.empty() || !(sx > 0.0) || !(sy > 0.0) || !std::isfinite(lambda))
        return t;
    const double pi = 2.0 * std::asin(1.0);
    // Millimetres to Angstrom, and milliradians to radians below, to match the other lengths in
    // the phase.
    const double K = double(m.cs) * 1.0e7;
    const double a = double(m.divergence) * 0.001;
    const double df = m.defocus, spread = m.delta;
    for (int row = 0; row < height; ++row) {
        // Each axis by its own spacing: rows 1 / (height sy), columns 1 / (width sx).
        const double qy = (row <= height / 2 ? row : row - height) / (height * sy);
        for (int column = 0; column < width; ++column) {
            // Indices past the middle wrap to negative frequencies: a width of 4 gives 0, 1, 2, -1
            // over width sx.
            const double qx = (column <= width / 2 ? column : column - width) / (width * sx);
            const double q2 = qx * qx + qy * qy;
            const double chi = pi * lambda * q2 * (df + 0.5 * K * lambda * lambda * q2);
            // The slope of chi in q is 2 pi lambda q times this, hence the whole K here and half
            // of it in chi.
            const double focusTerm = df + K * lambda * lambda * q2;
            const double es = std::exp(-pi * pi * a * a * q2 * focusTerm * focusTerm);
            const double et = std::exp(-0.5 * pi * pi * lambda * lambda * spread * spread * q2 * q2);
            t[std::size_t(row) * width + column] =
                std::complex<float>(float(es * et * std::cos(chi)), float(es * et * std::sin(chi)));
        }
    }
    return t;
}

std::unique_ptr<TImage> CreateWPOTransferImage(const TWPOMicroscope& microscope, int width, int height, double sx,
                                               double sy)
{
    const std::vector<std::complex<float>> t = WPOTransferFunction(microscope, width, height, sx, sy);
    auto image = std::make_unique<TImage>(width, height, kPixelComplex32, t.data(), 90.0f);
    if (!image->HasPixels())
        return nullptr;
    image->GetArray()->SetStorage(1);
    image->SetFourier(true);
    image->SetRealSpace(false);
    image->SetName(QStringLiteral("CTF"));
    return image;
}
