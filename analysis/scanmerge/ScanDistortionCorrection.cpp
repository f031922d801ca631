/*
 * Chains the steps of a scan merge over one shared data record, and converts between images and
 * matrices. Origin alignment fills the record, refinement continues from it and the merge draws
 * its output from it, so the order is fixed. The remaining code samples one image twice with a
 * sideways drift to make test scans.
 */
#include "analysis/scanmerge/ScanDistortionCorrection.h"

#include <algorithm>
#include <cmath>

#include "analysis/scanmerge/ScanMergeData.h"
#include "analysis/scanmerge/ScanMergeRefinement.h"
#include "analysis/scanmerge/ScanMergedImage.h"
#include "analysis/scanmerge/ScanOriginAlignment.h"
#include "image/TImage.h"

bool RunScanMerge(const std::vector<RealMatrix>& scans, const std::vector<double>& angles, TScanMergeResult* result,
                  const TScanMergeProgress* progress, QString* message)
{
    // Only the alignment step is given the message, so a stop in refinement or merging returns
    // false without a text.
    message->clear();
    TScanMergeData data;
    if (!AlignScanOrigins(angles, scans, data, progress, message))
        return false;
    if (!RefineScanMerge(data, 32, progress))
        return false;
    TScanMergeResult r;
    if (!MergeScanImages(data, r.finalImage, r.signalArray, r.densityArray, progress))
        return false;
    // The lines are moved out only after the merge has used them; the caller's result is written
    // last, so a failed run leaves it unchanged.
    r.scanLines = std::move(data.scanLines);
    *result = std::move(r);
    return true;
}

RealMatrix ScanMatrixFromImage(const TImage& image)
{
    const int w = image.Width(), h = image.Height();
    RealMatrix m(h, w);
    if (!image.HasPixels())
        return m;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m[y][x] = image.GetPixelValue(x, y);
    return m;
}

std::unique_ptr<TImage> ImageFromScanMatrix(const RealMatrix& m, const QString& name)
{
    std::vector<float> values(m.Size());
    for (std::size_t i = 0; i < m.Size(); ++i)
        values[i] = float(m.Data()[i]);
    auto image = std::make_unique<TImage>(m.Columns(), m.Rows(), kPixelFloat32, values.data());
    image->SetName(name);
    return image;
}

namespace {

// Bilinear on the real part; positions beyond the image take its border.
float ScanTestSample(const TImage& image, float x, float y)
{
    const int w = image.Width(), h = image.Height();
    x = std::clamp(x, 0.0f, float(w - 1));
    y = std::clamp(y, 0.0f, float(h - 1));
    // At the right border x is w - 1, so x1 equals x0 and fx is 0: no pixel outside is read.
    const int x0 = int(x), y0 = int(y);
    const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const float fx = x - float(x0), fy = y - float(y0);
    return (1 - fy) * ((1 - fx) * image.GetPixelValue(x0, y0) + fx * image.GetPixelValue(x1, y0))
           + fy * ((1 - fx) * image.GetPixelValue(x0, y1) + fx * image.GetPixelValue(x1, y1));
}

std::unique_ptr<TImage> DriftedScan(const TImage& image, int n, float drift, float top)
{
    auto out = std::make_unique<TImage>(n, n, kPixelFloat32);
    float offset = 20.0f;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c)
            out->SetPixel(c, r, ScanTestSample(image, offset + float(c), top + float(r)));
        // The offset grows per row: with drift 30 and n = 512 it gains about 0.059 pixel a row,
        // from 20 to nearly 50.
        offset += drift / float(n);
    }
    return out;
}

} // namespace

void MakeScanDistortionTestImages(const TImage& image, std::unique_ptr<TImage>* first, std::unique_ptr<TImage>* second)
{
    const int n = image.Width() > 900 && image.Height() > 900 ? 900 : 512;
    *first = DriftedScan(image, n, 30.0f, 20.0f);
    TImage turned(image);
    // A counterclockwise turn takes column x to row height - 1 - x, so columns 20 to n + 19 become
    // the n rows starting at height - n - 20.
    turned.RotateLeft();
    *second = DriftedScan(turned, n, 25.0f, float(turned.Height() - n - 20));
}
