/*
 * Turns an image's pixels into an 8-bit indexed picture and manages its colours.
 * UpdateDisplayRange measures the pixels, prepares the array to be shown and chooses black and
 * white. BuildDisplayImage then scales that array between those levels to a grey of 0 to 255 and
 * sends each grey through the contrast table fLookup to get the stored index. Palettes only change
 * the colours behind the indices, so a new palette needs no new pixel values. Levels and fLookup
 * must be set before painting, because painting reads both.
 */
#include "image/TImage.h"

#include <QColor>
#include <algorithm>
#include <cmath>
#include <new>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "image/ImageSeams.h"

// ------------------------------------------------------------------ statistics

void TImage::ComputeStatistics()
{
    // Without pixels the minimum lies above the maximum, an inverted range that marks the
    // statistics as empty.
    if (!HasPixels()) {
        fMean = 0.0;
        fSigma = 0.0;
        fMinimum = 1e30f;
        fMaximum = -1e30f;
        return;
    }
    const float* d = fArray->Data();
    const std::size_t n = std::size_t(fArray->Count());
    const bool complex = fArray->IsComplex();
    // Complex pixels are measured by their modulus, whatever component is selected for display.
    auto value = [&](std::size_t i) {
        return complex ? std::sqrt(d[2 * i] * d[2 * i] + d[2 * i + 1] * d[2 * i + 1]) : d[i];
    };
    double sum = 0.0;
    float lo = 1e30f, hi = -1e30f;
    for (std::size_t i = 0; i < n; ++i) {
        const float v = value(i);
        sum += v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    const double mean = sum / double(n);
    double squares = 0.0;
    const float meanF = float(mean);
    // The deviation needs the finished mean, hence a second pass over the pixels. The sum is
    // divided by n, not n - 1.
    for (std::size_t i = 0; i < n; ++i) {
        const float diff = value(i) - meanF;
        squares += double(diff) * double(diff);
    }
    fMean = mean;
    fSigma = std::sqrt(squares / double(n));
    fMinimum = lo;
    fMaximum = hi;
    fArray->SetCaches(fMean, lo, hi, fSigma);
    if (fMean != 0.0)
        fMeanSubtracted = false;
}

void TImage::ResetStatisticsCaches()
{
    if (fArray)
        fArray->ResetCaches();
}

// ------------------------------------------------------------------ display range

namespace {

// Black of a spectrum's automatic range: this many standard deviations of the
// displayed values below their mean.
constexpr double kSpectrumFloorSigmas = 3.0;

// Replaces complex pixels by the single quantity to be shown, with the modulus for modes not
// listed. It overwrites its argument, so it is given a copy of the image data.
void ReduceToDisplayQuantity(TArray& a, int mode)
{
    if (!a.IsComplex())
        return;
    switch (mode) {
    case kShowPhase: a.Phase(false); break;
    case kShowModulusSquared: a.ModulusSquared(false); break;
    case kShowRealPart: a.Real(false); break;
    case kShowImaginaryPart: a.Imaginary(false); break;
    default: a.Modulus(false); break;
    }
}

// Reads one float per pixel and therefore needs a real array; callers reduce complex data first.
float PlainMinimum(const TArray& a)
{
    const float* d = a.Data();
    float m = 1e30f;
    for (int i = 0; i < a.Count(); ++i)
        m = std::min(m, d[i]);
    return m;
}

} // namespace

// Prepares fDisplayArray and proposes two black and white ranges, one from the central row and
// column and one from the entire image. The range in use follows fSurveyMode unless the levels are
// fixed. It ends by rebuilding the contrast table, since shared settings may have changed contrast
// or brightness.
void TImage::UpdateDisplayRange()
{
    ComputeStatistics();
    if (!HasPixels()) {
        ReleaseDisplayArray();
        return;
    }
    // Values spanning more than a million would leave most of a linear picture nearly black, so
    // such an image is switched to the logarithmic display. Nothing in this method clears the flag
    // again.
    if (double(fMaximum) - double(fMinimum) > 1000000.0)
        fFourier = true;
    fArray->ResetCaches();
    ReleaseDisplayArray();

    // A copy is needed whenever the shown values differ from the stored ones. Otherwise
    // fDisplayArray points at fArray itself and is marked as not owned, so it must be neither
    // changed nor deleted through that pointer.
    const bool needsCopy = !fRealSpace || fFourier || fArray->IsComplex();
    if (needsCopy) {
        TArray* copy = nullptr;
        try {
            copy = new TArray(*fArray);
        } catch (const std::bad_alloc&) {
            copy = nullptr;
        }
        if (!copy || !copy->HasData()) {
            delete copy;
            ShowAlert("Memory Allocation Error");
            return;
        }
        ReduceToDisplayQuantity(*copy, fComplexDisplayMode);
        if (!fRealSpace) {
            copy->SetStorage(1);
            copy->ConvertToRealSpaceStorage();
            if (fFourier) {
                // The logarithm needs positive input. A minimum of -4 is lifted to 0 and then to
                // 1, so the darkest value becomes log 1 = 0. A positive minimum is not lowered,
                // only raised by 1.
                const float m = PlainMinimum(*copy);
                if (m < 0.0f)
                    *copy -= m;
                *copy += 1.0f;
                copy->Log();
            }
        } else if (fFourier) {
            // A real-space image is moved only if its minimum is not positive: -4 adds 5 and 0
            // adds 1, both ending at 1. Positive data goes into the logarithm unchanged.
            const float m = PlainMinimum(*copy);
            if (m < 0.0f)
                *copy += 1.0f - m;
            else if (m == 0.0f)
                *copy += 1.0f;
            copy->Log();
        }
        copy->ResetCaches();
        fDisplayArray = copy;
        fOwnsDisplayArray = true;
    } else {
        fDisplayArray = fArray;
        fOwnsDisplayArray = false;
    }

    // Range proposals.
    const TArray& da = *fDisplayArray;
    const float* d = da.Data();
    const int w = da.Width(), h = da.Height();
    const int cy = h / 2, cx = w / 2;
    // The limits start inverted so that the first pixel visited replaces them.
    float crossLo = 1e25f, crossHi = -1e25f, imageLo = 1e25f, imageHi = -1e25f;
    float lo = 1e25f, hi = -1e25f;
    if (fRealSpace && !fFourier) {
        for (int y = 0; y < h; ++y) {
            const float* row = d + std::size_t(y) * w;
            for (int x = 0; x < w; ++x) {
                const float v = row[x];
                lo = std::min(lo, v);
                hi = std::max(hi, v);
                if (y == cy || x == cx) {
                    crossLo = std::min(crossLo, v);
                    crossHi = std::max(crossHi, v);
                }
            }
        }
        imageLo = lo;
        imageHi = hi;
        if (!fArray->IsComplex()) {
            const double mean = fArray->GetMean();
            const double sigma = fArray->GetStandardDeviation();
            fMean = mean;
            fSigma = sigma;
            // Three deviations either side of the mean keep a few extreme pixels from using up the
            // grey scale, and the real extremes bound the result. With mean 100, deviation 10 and
            // values from 0 to 120 the range becomes 70 to 120, not 70 to 130.
            imageLo = std::max(lo, float(mean - 3.0 * sigma));
            imageHi = std::min(hi, float(mean + 3.0 * sigma));
        }
    } else {
        double sumAll = 0.0, sumSquares = 0.0, sumCross = 0.0;
        std::int64_t nAll = 0, nCross = 0;
        for (int y = 0; y < h; ++y) {
            const float* row = d + std::size_t(y) * w;
            for (int x = 0; x < w; ++x) {
                const float v = row[x];
                lo = std::min(lo, v);
                // The centre pixel is left out of the maximum. In a centred spectrum it is the
                // zero frequency, usually far stronger than the rest, and would push all other
                // spots towards black.
                if (!(x == cx && y == cy))
                    hi = std::max(hi, v);
                // Values at or near zero are kept out of the averages, so empty areas do not pull
                // down the estimated mean and spread.
                if (v > 0.01f) {
                    sumAll += v;
                    sumSquares += double(v) * v;
                    ++nAll;
                    if (y == cy || x == cx) {
                        sumCross += v;
                        ++nCross;
                    }
                }
            }
        }
        if (hi < lo) // a single pixel: nothing but the centre
            hi = lo;
        const float a = nAll ? float(sumAll / double(nAll)) : 0.0f;
        crossLo = nCross ? float(sumCross / double(nCross)) : 0.0f;
        crossHi = hi;
        // The bulk of a (logarithmic) spectrum is its noise floor, with the
        // Thon rings a small modulation on it; black just below the floor's
        // spread keeps both grey while the spots still reach white. Black
        // a fifth of the way from the mean to the strongest spot left ~98 %
        // of a real lattice image's spectrum black.
        const double spread = nAll ? std::sqrt(std::max(0.0, sumSquares / double(nAll) - double(a) * a)) : 0.0;
        imageLo = std::max(lo, float(double(a) - kSpectrumFloorSigmas * spread));
        if (!(imageLo < hi))
            imageLo = lo;
        imageHi = hi;
    }
    fCrossRange[0] = crossLo;
    fCrossRange[1] = crossHi;
    fImageRange[0] = imageLo;
    fImageRange[1] = imageHi;
    // From here on the minimum and maximum describe the displayed values, for example logarithms,
    // and no longer the stored pixels that ComputeStatistics measured.
    fMinimum = lo;
    fMaximum = hi;

    if (!fFixedLevels) {
        if (fSurveyMode == kEntireImage) {
            fBlack = imageLo;
            fWhite = imageHi;
        } else {
            fBlack = crossLo;
            fWhite = crossHi;
        }
        // If the central cross is almost flat while the image as a whole is not, the whole-image
        // range takes over and the survey mode records the change.
        if (fWhite - fBlack < 0.0001f && fSurveyMode == kCrossHair && imageHi - imageLo > 0.001f) {
            fBlack = imageLo;
            fWhite = imageHi;
            fSurveyMode = kEntireImage;
        }
    }
    // This check also applies to fixed levels. The difference is signed, so a white below black is
    // replaced by the image range just like an empty span.
    if (fWhite - fBlack < 0.00001f) {
        fBlack = imageLo;
        fWhite = imageHi;
        fSurveyMode = kEntireImage;
    }
    // Shared settings come last so that they override the levels chosen above. Contrast and
    // brightness are taken over in either case, black and white only when automatic levels are
    // off.
    if (fShared) {
        fFixedLevels = fShared->automaticLevels == 0;
        if (fFixedLevels) {
            fBlack = fShared->black;
            fWhite = fShared->white;
        }
        fContrast = fShared->contrast;
        fBrightness = fShared->brightness;
    }
    BuildLevelTable();
}

void TImage::BuildLevelTable()
{
    const float c = fContrast, b = fBrightness;
    for (int i = 0; i < 256; ++i) {
        double entry;
        // The table is a straight line with slope c. Contrast 1 and brightness 0.5 give entry i =
        // i, and contrast 2 gives 2i - 127.5, steeper around the same middle. Contrast -1 at
        // brightness 0.5 gives 255 - i, an inverted picture. Contrast 0 sets each entry to 255.
        if (c > 0.0f)
            entry = double((c + 1.0f) * b - c) * 255.0 + double(i) * c;
        else if (c < 0.0f)
            entry = double(1.0f - c) * double(b * 255.0f) + double(i) * c;
        else
            entry = 255.0;
        // Steep slopes leave the range at both ends; clamping keeps each entry valid as an 8-bit
        // picture index.
        entry = std::clamp(entry, 0.0, 255.0);
        fLookup[i] = RoundFloatToInt(float(entry));
    }
}

// Marks the levels as fixed so that the next UpdateDisplayRange does not replace them with its own
// proposal. Nothing is redrawn here.
void TImage::SetBlackWhite(float black, float white)
{
    fBlack = black;
    fWhite = white;
    fFixedLevels = true;
}

// ------------------------------------------------------------------ picture

void TImage::OrientedForDisplay(double& c, double& s, double& u) const
{
    double a = fCellAngle;
    DegreesToRadians(a);
    c = std::cos(a);
    s = std::sin(a);
    // Beyond 90 degrees the cosine is negative and the rows lean to the left. The offset moves
    // them back to non-negative columns: at 120 degrees and height 100 it is 50.
    u = fCellAngle > 90.0f ? -double(fHeight) * c : 0.0;
}

// Replaces the display array with a W by H array that shows the cell as a parallelogram.
// Real-space data is looked up backwards from each target pixel and interpolated, which leaves no
// gaps. Other data is carried forward to the nearest target pixel, so values are not blended. If
// the allocation fails the old display array stays.
void TImage::BuildObliqueDisplayArray(int W, int H)
{
    double c, s, o;
    OrientedForDisplay(c, s, o);
    TArray* out = new TArray(W, H, TArray::kReal);
    if (!out->HasData()) {
        delete out;
        return;
    }
    float* dst = out->Data();
    const int w = fWidth, h = fHeight;
    if (fRealSpace) {
        std::fill(dst, dst + std::size_t(W) * H, fMaximum);
        const bool fromOwn = fOwnsDisplayArray && fDisplayArray;
        const TArray& src = fromOwn ? *fDisplayArray : *fArray;
        const int stride = src.IsComplex() ? 2 : 1;
        const float* sd = src.Data();
        const float maxV = fMaximum;
        // Positions outside the cell read as the maximum, the same value as the background, so the
        // slanted edges blend into it.
        auto P = [&](int col, int row) -> float {
            if (col < 0 || row < 0 || col >= w || row >= h)
                return maxV;
            return sd[(std::size_t(row) * w + col) * stride];
        };
        for (int i = 0; i < H; ++i) {
            // Undoes the slant: display row i lies at row i / s of the cell, and its start is
            // shifted by (c / s) * i. At 60 degrees row 10 reads from row 11.55, shifted by 5.77
            // columns.
            const double y = double(i) / s;
            const int r = int(std::floor(y));
            if (r + 1 < 0 || r + 1 > h)
                continue;
            const double fy = y - r;
            for (int j = 0; j < W; ++j) {
                const double x = double(j) - (c / s) * double(i) - o;
                const int k = int(x);
                if (k + 1 < 0 || k + 1 > w)
                    continue;
                const double fx = x - k;
                // Bilinear interpolation: the two pixels on row k are not mixed alone, but each
                // row pair is weighted by fx and then the two rows by fy.
                const double v = (1.0 - fy) * ((1.0 - fx) * P(k, r) + fx * P(k + 1, r))
                               + fy * ((1.0 - fx) * P(k, r + 1) + fx * P(k + 1, r + 1));
                dst[std::size_t(i) * W + j] = std::clamp(float(v), fBlack, fWhite);
            }
        }
    } else {
        std::fill(dst, dst + std::size_t(W) * H, fWhite);
        const TArray& src = *fDisplayArray;
        const int stride = src.IsComplex() ? 2 : 1;
        const float* sd = src.Data();
        for (int i = 0; i < src.Height(); ++i) {
            // At 60 degrees source row 10 goes to display row 9 (8.66 rounded) and moves right by
            // 5 columns. Rows are squeezed together, so two may land on the same display row and
            // the later one wins.
            const int row = RoundToInt(double(i) * s);
            if (row < 0 || row >= H)
                continue;
            for (int j = 0; j < src.Width(); ++j) {
                const int col = RoundToInt(double(j) + double(i) * c + o);
                if (col >= 0 && col < W)
                    dst[std::size_t(row) * W + col] = sd[(std::size_t(i) * src.Width() + j) * stride];
            }
        }
    }
    // The old array is the source of the loops above, so it can be released only after they have
    // finished.
    ReleaseDisplayArray();
    fDisplayArray = out;
    fOwnsDisplayArray = true;
}

// Writes an index for each pixel that the picture and the display array have in common; the
// smaller size limits the loops. Histogram counting is optional so that a repaint with unchanged
// levels does not count the same pixels twice.
void TImage::PaintPicturePixels(bool countHistogram)
{
    if (!fPicture || !fDisplayArray || !fDisplayArray->HasData())
        return;
    const int W = std::min(fPicture->width(), fDisplayArray->Width());
    const int H = std::min(fPicture->height(), fDisplayArray->Height());
    const int dw = fDisplayArray->Width();
    const int stride = fDisplayArray->IsComplex() ? 2 : 1;
    const float* d = fDisplayArray->Data();
    const float black = fBlack, span = fWhite - fBlack;
    for (int y = 0; y < H; ++y) {
        uchar* line = fPicture->scanLine(y);
        const float* row = d + std::size_t(y) * dw * stride;
        for (int x = 0; x < W; ++x) {
            const float v = row[std::size_t(x) * stride];
            // With black 10 and white 30 the value 15 gives t = 0.25, histogram bin 8 and grey 64.
            // Values beyond the levels are clamped to 0 or 1.
            float t = (v - black) / span;
            int bin = 0, grey = 0;
            // NaN passes through clamp and has no defined conversion to an integer, so such pixels
            // keep bin 0 and grey 0.
            if (!std::isnan(t)) {
                t = std::clamp(t, 0.0f, 1.0f);
                // There are 32 bins, and t = 1 would give bin 32, so white is counted in bin 31.
                bin = std::min(31, int(32.0f * t));
                grey = std::clamp(RoundFloatToInt(255.0f * t), 0, 255);
            }
            if (countHistogram)
                ++fHistogram[bin];
            line[x] = uchar(fLookup[grey]);
        }
    }
}

// Creates the picture in a fixed order: range, empty picture, slanted array if the cell is not
// orthogonal, pixels, colours. Without pixels or a display array it ends with fPicture null, which
// callers have to check.
void TImage::BuildDisplayImage(bool updateRange)
{
    if (updateRange)
        UpdateDisplayRange();
    delete fPicture;
    fPicture = nullptr;
    if (!HasPixels() || !fDisplayArray)
        return;
    const TIntRect extent = DisplayRect();
    const int W = extent.right, H = extent.bottom;
    fPicture = new QImage(W, H, QImage::Format_Indexed8);
    if (fPicture->isNull()) {
        delete fPicture;
        fPicture = nullptr;
        ShowAlert("Memory Allocation Error");
        return;
    }
    std::fill(std::begin(fHistogram), std::end(fHistogram), 0);
    const bool oblique = !IsOrthogonal();
    // Equal levels leave no span to divide by, so the picture is filled with a single index
    // instead of being scaled.
    if (fBlack != fWhite) {
        if (oblique)
            BuildObliqueDisplayArray(W, H);
        PaintPicturePixels(true);
    } else {
        const uchar index = uchar(fLookup[fFlatImageColor ? 255 : 0]);
        if (oblique && fRealSpace) {
            double c, s, o;
            OrientedForDisplay(c, s, o);
            fMaximum = 0.0f;
            for (int i = 0; i < H; ++i) {
                uchar* line = fPicture->scanLine(i);
                for (int j = 0; j < W; ++j) {
                    // The same slant as in BuildObliqueDisplayArray decides whether a picture
                    // pixel belongs to the cell; those outside get the last table entry.
                    const int k = int(double(j) - (c / s) * double(i) - o);
                    line[j] = (k >= 0 && k < fWidth) ? index : uchar(fLookup[255]);
                }
            }
        } else {
            for (int i = 0; i < H; ++i)
                std::fill(fPicture->scanLine(i), fPicture->scanLine(i) + W, index);
            fHistogram[0] += fWidth * fHeight;
        }
    }
    ApplyColorTableToPicture();
}

void TImage::SetDisplayLevels(float contrast, float brightness, float black, float white)
{
    fContrast = contrast;
    fBrightness = brightness;
    fBlack = black;
    fWhite = white;
    if (!fPicture)
        BuildDisplayImage(true);
    // The table has to be rebuilt before painting, which reads fLookup, and the histogram cleared
    // because painting only adds to it.
    BuildLevelTable();
    std::fill(std::begin(fHistogram), std::end(fHistogram), 0);
    if (fPicture) {
        if (fBlack != fWhite) {
            PaintPicturePixels(true);
        } else {
            for (int i = 0; i < fPicture->height(); ++i)
                std::fill(fPicture->scanLine(i), fPicture->scanLine(i) + fPicture->width(), uchar(fLookup[0]));
            fHistogram[0] += fPicture->width() * fPicture->height();
        }
    }
    Repaint();
}

// Repaints with the levels and the fLookup already in place and leaves the histogram as it is,
// since contrast does not alter the bins. It does not rebuild the table itself when a picture
// exists.
void TImage::ApplyLevelTable()
{
    if (!fPicture)
        BuildDisplayImage(true);
    if (fPicture) {
        if (fBlack != fWhite)
            PaintPicturePixels(false);
        else
            for (int i = 0; i < fPicture->height(); ++i)
                std::fill(fPicture->scanLine(i), fPicture->scanLine(i) + fPicture->width(), uchar(fLookup[0]));
    }
    Repaint();
}

void TImage::RebuildDisplay(bool updateRange)
{
    if (!fShown)
        return;
    const TIntRect extent = DisplayRect();
    // The size comparison needs the old picture, so it comes before the deletion below. A missing
    // picture counts as a change of size.
    if (!fPicture || fPicture->width() != extent.right || fPicture->height() != extent.bottom) {
        fRect = QRect(0, 0, extent.right, extent.bottom);
        fSizeChanged = true;
    }
    delete fPicture;
    fPicture = nullptr;
    BuildDisplayImage(updateRange);
    // An image without a colour table gets the grey palette, so the picture has colours from its
    // first display.
    if (!fColorTable)
        SetGrayScalePalette();
    ApplyColorTableToPicture();
    if (fSelection && ImageWindowHooks().selectionImageChanged)
        ImageWindowHooks().selectionImageChanged(this);
}

void TImage::Repaint() { Invalidate(); }

// ------------------------------------------------------------------ palettes

void TImage::ApplyColorTableToPicture()
{
    if (!fPicture || !fColorTable)
        return;
    const QList<QRgb>& colours = fColorTable->Colors();
    // An existing table is overwritten entry by entry, and entries beyond the new list keep their
    // colours. Only a picture without a table takes over the whole list.
    if (fPicture->colorCount() > 0) {
        const int n = std::min<int>(fPicture->colorCount(), int(colours.size()));
        for (int i = 0; i < n; ++i)
            fPicture->setColor(i, colours[i]);
    } else {
        fPicture->setColorTable(colours);
    }
}

void TImage::BroadcastPaletteChanged()
{
    TMessage message(kPaletteChanged, this);
    BroadcastMessage(message);
}

// Takes a copy of the colours and makes it the image's table. The new table is built before the
// old one is deleted, so the input may point into the old entries. The picture is updated before
// the broadcast, so listeners find the new colours in it.
void TImage::SetPaletteColors(const TRGB16Color* colours, int count)
{
    auto* table = new TImageColorTable(colours, count);
    // A count the table cannot hold leaves every colour 0, so the picture
    // does not keep the colours it had.
    if (table->Colors().isEmpty())
        table->Colors() = QList<QRgb>(256, 0u);
    delete fColorTable;
    fColorTable = table;
    ApplyColorTableToPicture();
    BroadcastPaletteChanged();
    Repaint();
}

// The array must hold 256 entries, since that many are read. The kind is recorded before the
// palette is spread to the stack.
void TImage::InstallPalette(const TRGB16Color* colours, int kind)
{
    SetPaletteColors(colours, 256);
    fPaletteKind = kind;
    SpreadPaletteToStack();
}

void TImage::SetGrayScalePalette()
{
    TRGB16Color entries[256];
    for (int i = 0; i < 256; ++i) {
        // Multiplying by 257 spans the 16-bit range exactly: 255 x 257 = 65535.
        const auto v = std::uint16_t(257 * i);
        entries[i] = {v, v, v};
    }
    InstallPalette(entries, kGrayPalette);
}

void TImage::SetBlackBodyPalette()
{
    TRGB16Color entries[256];
    for (int i = 0; i < 256; ++i) {
        // Red, green and blue rise one after another, over entries 0 to 84, 85 to 169 and 170 to
        // 255, which runs from black through red and yellow to white. Entry 127 has full red,
        // green 65535 x 42 / 84 = 32767 and no blue.
        const unsigned red = i <= 84 ? 65535u * unsigned(i) / 84u : 65535u;
        const unsigned green = i <= 84 ? 0u : (i <= 169 ? 65535u * unsigned(i - 85) / 84u : 65535u);
        const unsigned blue = i < 170 ? 0u : 65535u * unsigned(i - 170) / 85u;
        entries[i] = {std::uint16_t(red), std::uint16_t(green), std::uint16_t(blue)};
    }
    InstallPalette(entries, kBlackBodyPalette);
}

namespace {

// Gives the fully saturated, fully bright colour of a hue between 0 and 1 in 16-bit channels.
TRGB16Color HueEntry(double hue)
{
    const QColor c = QColor::fromHsvF(float(hue), 1.0f, 1.0f);
    float r, g, b;
    c.getRgbF(&r, &g, &b);
    return {std::uint16_t(r * 65535.0f), std::uint16_t(g * 65535.0f), std::uint16_t(b * 65535.0f)};
}

} // namespace

void TImage::SetRainbowPalette()
{
    TRGB16Color entries[256];
    for (int i = 0; i < 256; ++i)
        entries[i] = HueEntry(i == 255 ? 0.0 : double(i) / 255.0); // hue 1 is red again
    InstallPalette(entries, kRainbowPalette);
}

// Fills the table from the top down: entry 255 has hue 0, red, and entry 0 has hue 0.65, blue.
// Stopping at 0.65 keeps the two ends apart, since a full turn would return to red.
void TImage::SetSpectrumPalette()
{
    TRGB16Color entries[256];
    for (int i = 0; i < 256; ++i)
        entries[255 - i] = HueEntry(0.65 * double(i) / 255.0);
    InstallPalette(entries, kCustomPalette);
}

void TImage::SetSpectrumPaletteWithBlack()
{
    TRGB16Color entries[256];
    for (int i = 0; i < 256; ++i)
        entries[255 - i] = HueEntry(0.65 * double(i) / 255.0);
    // Overwrites the blue of the lowest entry, so pixels with index 0 stand out as black.
    entries[0] = {0, 0, 0};
    InstallPalette(entries, kCustomPalette);
}

void TImage::SetDivergingPalette()
{
    // Ends of equal lightness in blue and red, a light grey between them.
    constexpr double low[3] = {0.13, 0.40, 0.67}, middle[3] = {0.97, 0.97, 0.97}, high[3] = {0.70, 0.09, 0.17};
    TRGB16Color entries[256];
    for (int i = 0; i < 256; ++i) {
        const double t = double(i) / 255.0;
        const double* from = t < 0.5 ? low : middle;
        const double* to = t < 0.5 ? middle : high;
        // Each half of the table runs from 0 to 1 between its two end colours. Entry 51 has t =
        // 0.2 and f = 0.4, so its red is 0.13 + 0.4 x 0.84 = 0.466.
        const double f = t < 0.5 ? t / 0.5 : (t - 0.5) / 0.5;
        std::uint16_t c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = std::uint16_t(std::lround(65535.0 * (from[k] + f * (to[k] - from[k]))));
        entries[i] = {c[0], c[1], c[2]};
    }
    InstallPalette(entries, kCustomPalette);
}

void TImage::SetPaletteFromImage(const TImage* table)
{
    if (!table || !table->HasPixels() || table->Height() < 3) {
        ShowAlert("A colour table image needs three rows (red, green, blue)");
        return;
    }
    const int n = std::min(table->Width(), 256);
    // One maximum over the whole table image selects the scale, so red, green and blue are
    // converted alike.
    const float M = const_cast<TArray*>(table->GetArray())->GetMaximum();
    TRGB16Color entries[256];
    auto channel = [&](int x, int row) {
        const float v = table->GetPixelValue(x, row);
        float out;
        // A maximum between 256 and 65536 means 16-bit values, used as they are. One between 1 and
        // 256 means 8-bit values times 255, so 200 becomes 51000. Otherwise values are taken as
        // fractions, and 0.5 becomes 32768.
        if (M > 256.0f && M < 65536.0f)
            out = float(RoundFloatToInt(v));
        else if (M > 1.0f && M < 256.0f)
            out = v * 255.0f;
        else
            out = v * 65535.0f;
        return std::uint16_t(RoundFloatToInt(std::clamp(out, 0.0f, 65535.0f))); // each rounded
    };
    for (int x = 0; x < n; ++x)
        entries[x] = {channel(x, 0), channel(x, 1), channel(x, 2)};
    SetPaletteColors(entries, n);
    fPaletteKind = kCustomPalette;
    SpreadPaletteToStack();
}

void TImage::SetColorList(const QList<QRgb>& colours)
{
    // With an equal count the existing table object is updated in place, using the same factor of
    // 255 as the constructor. Otherwise a new table is built before the old one goes. The palette
    // kind is not changed and nothing is spread to the stack.
    if (fColorTable && fColorTable->Count() == colours.size()) {
        fColorTable->Colors() = colours;
        const int n = std::min<int>(int(colours.size()), 256);
        for (int i = 0; i < n; ++i) {
            const QRgb c = colours[i];
            fColorTable->Entries()[i] = {std::uint16_t(qRed(c) * 255), std::uint16_t(qGreen(c) * 255),
                                         std::uint16_t(qBlue(c) * 255)};
        }
    } else {
        auto* table = new TImageColorTable(colours);
        delete fColorTable;
        fColorTable = table;
    }
    ApplyColorTableToPicture();
    BroadcastPaletteChanged();
    Repaint();
}

void TImage::ResetIndexedPalette()
{
    SetGrayScalePalette();
    // Set after the call because SetGrayScalePalette records the grey kind itself.
    fPaletteKind = kCustomPalette;
}

// Rebuilds a palette from its kind alone. A custom kind does not say which colours it had, so it
// falls to the grey palette, which also changes the recorded kind to grey.
void TImage::ApplyPaletteByKind()
{
    switch (fPaletteKind) {
    case kBlackBodyPalette: SetBlackBodyPalette(); break;
    case kRainbowPalette: SetRainbowPalette(); break;
    default: SetGrayScalePalette(); break;
    }
}
