// The fuzz target's steps for sinogram text files: the file read as the
// script's sinogram and backproject built-ins read it, then, for small
// sinograms, made an image, ramp filtered and back-projected through the
// quadrant recursion.
#include "fuzz/FuzzTargets.h"

#include <cstdlib>
#include <memory>

#include "image/FFTPlans.h"
#include "image/TImage.h"
#include "tomography/HierarchicalBackProjection.h"
#include "tomography/Sinogram.h"
#include "tomography/SinogramFilter.h"

void FuzzSinogramFile(const QString& path)
{
    // Plans estimated at once: every input brings new line lengths, and
    // measuring plans for them in the background took most of each run.
    static const bool estimated = (SetFFTPlanningRigor(FFTRigor::Estimate), true);
    (void)estimated;
    QString error;
    std::unique_ptr<TSinogram> sinogram = ReadSinogramFile(path, &error);
    if (!sinogram)
        return;
    if (sinogram->numProjections < 1 || sinogram->numBins < 1 || !(sinogram->binWidth > 0.0f)
        || sinogram->values.size() != std::size_t(sinogram->numProjections) * std::size_t(sinogram->numBins))
        std::abort();
    if (std::size_t(sinogram->numProjections) * std::size_t(sinogram->numBins) > 4096)
        return;
    std::unique_ptr<TImage> image(ReadSinogramImage(path, &error));
    if (!image || image->Width() != sinogram->numProjections || image->Height() != sinogram->numBins)
        std::abort();
    std::unique_ptr<TImage> filtered(FilterSinogram(*image, 0, &error));
    std::unique_ptr<TImage> direct(BackProjectSinogram(*sinogram, 9, 2, 4, &error));
    // Only a bin width below one pixel's worth of the projection may be refused.
    const bool widthRefusable = 1.0 / double(sinogram->binWidth) > double(sinogram->numBins);
    if (!direct && !widthRefusable)
        std::abort();
    // Quadrants of ten pixels: the leaves' eight-pixel gathers and the
    // first decimation's resampling.
    std::unique_ptr<TImage> leaves(BackProjectSinogram(*sinogram, 20, 10, 20, &error));
    if (!leaves && !widthRefusable)
        std::abort();
}
