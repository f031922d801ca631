// Padding, tiling, flips, quarter turns, free rotation, cyclic shifts and
// merging. Every size or kind change goes through AdoptPixelArray so the
// image-memory counter moves exactly once.
#include "image/TImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/Alerts.h"
#include "core/Rounding.h"

namespace {

// A new array of the image's kind, or null (after the array's own alert).
std::unique_ptr<TArray> NewArrayLike(const TImage& image, int width, int height)
{
    // The memory is uninitialised, so each caller must write every pixel before the array is
    // handed to the image.
    auto a = std::make_unique<TArray>(TArray::Uninitialised(width, height, image.IsComplex()));
    if (!a->HasData())
        return nullptr;
    return a;
}

} // namespace

bool TImage::Tile(int nx, int ny)
{
    if (nx == 1 && ny == 1)
        return true;
    // Each side is checked on its own first, in 64 bits. The full pixel count is then formed only
    // from sides already within the limit.
    if (!HasPixels() || nx <= 0 || ny <= 0 || std::int64_t(nx) * fWidth > kMaxArrayPixels
        || std::int64_t(ny) * fHeight > kMaxArrayPixels
        || std::int64_t(nx) * fWidth * std::int64_t(ny) * fHeight > kMaxArrayPixels) {
        ShowAlert(QStringLiteral("Unable to allocate sufficient memory"));
        return false;
    }
    // The old size is kept in locals because adopting the new array changes fWidth and fHeight.
    const int W = fWidth, H = fHeight, per = fComplex ? 2 : 1;
    auto a = NewArrayLike(*this, nx * W, ny * H);
    if (!a) {
        ShowAlert(QStringLiteral("Unable to allocate sufficient memory"));
        return false;
    }
    const float* src = fArray->Data();
    float* dst = a->Data();
    const std::size_t rowFloats = std::size_t(W) * per;
    for (int y = 0; y < ny * H; ++y) {
        // The modulo walks the source rows again for each vertical tile: with H = 3, target row 4
        // is filled from source row 1, nx times side by side.
        const float* from = src + std::size_t(y % H) * rowFloats;
        float* to = dst + std::size_t(y) * rowFloats * nx;
        for (int i = 0; i < nx; ++i)
            std::memcpy(to + i * rowFloats, from, rowFloats * sizeof(float));
    }
    // The physical size grows with the pixel count, so the size of one pixel stays the same.
    fPhysicalWidth *= nx;
    fPhysicalHeight *= ny;
    // release() hands ownership to the image; the unique_ptr must not free the array afterwards.
    AdoptPixelArray(a.release());
    SetSize(fWidth, fHeight);
    SetRectToExtent();
    return true;
}

void TImage::Repeat(int nx, int ny)
{
    if ((nx == 1 && ny == 1) || !HasPixels())
        return;
    // The array enlarges itself here. If it reports failure, the image's physical size and
    // rectangle stay as they were.
    if (!fArray->Repeat(nx, ny))
        return;
    fPhysicalWidth *= nx;
    fPhysicalHeight *= ny;
    // The image already holds this array; adopting it again brings the image's own bookkeeping up
    // to the new size.
    AdoptPixelArray(fArray);
    SetRectToExtent();
}

void TImage::PadWithConstant(int newWidth, int newHeight, int where, float realValue, float imaginaryValue)
{
    if (!HasPixels())
        return;
    // Both sides must be at least as large as before; equal sizes are accepted, so padding one
    // direction only is possible.
    if (newWidth < fWidth || newHeight < fHeight) {
        ShowAlert(QStringLiteral("New Dimensions must be greater than the original image dimension"));
        return;
    }
    // The range test relies on the placement constants being consecutive, from centred to bottom
    // right.
    if (where < kPadCentred || where > kPadBottomRight)
        where = kPadCentred;
    auto a = NewArrayLike(*this, newWidth, newHeight);
    if (!a)
        return;
    // The new array takes over the storage order, because the copy below depends on whether the
    // pixels are an image or a spectrum.
    a->SetStorage(fArray->Storage());
    const int W = fWidth, H = fHeight, per = fComplex ? 2 : 1;
    float* d = a->Data();
    const std::size_t n = std::size_t(a->Count());
    // The whole grid is filled first and the old pixels are then copied over it, so the constant
    // remains only in the border.
    if (fComplex) {
        for (std::size_t i = 0; i < n; ++i) {
            d[2 * i] = realValue;
            d[2 * i + 1] = imaginaryValue;
        }
    } else {
        std::fill(d, d + n, realValue);
    }
    if (fArray->Storage() == 0) {
        const int dw = newWidth - W, dh = newHeight - H;
        int cx = 0, cy = 0;
        switch (where) {
        // An odd difference puts the extra pixel on the right or at the bottom: growing from 4 to
        // 7 columns gives cx = 1, with one column on the left and two on the right.
        case kPadCentred: cx = dw / 2; cy = dh / 2; break;
        case kPadTopRight: cx = dw; break;
        case kPadBottomLeft: cy = dh; break;
        case kPadBottomRight: cx = dw; cy = dh; break;
        default: break;
        }
        for (int y = 0; y < H; ++y)
            std::memcpy(a->At(cx, cy + y), fArray->At(0, y), std::size_t(W) * per * sizeof(float));
    } else {
        // A spectrum keeps each frequency where it belongs whatever the
        // placement asked for (placing it in a corner would lose it).
        for (int i = 0; i < H; ++i) {
            // Row indices become signed frequencies: for H = 8, rows 0 to 4 stay and rows 5 to 7
            // become -3 to -1. AtWrapped then puts them at the matching end of the larger grid.
            const int t = i <= H / 2 ? i : i - H;
            for (int j = 0; j < W; ++j) {
                const int r = j <= W / 2 ? j : j - W;
                std::memcpy(a->AtWrapped(r, t), fArray->At(j, i), std::size_t(per) * sizeof(float));
            }
        }
    }
    a->ResetCaches();
    AdoptPixelArray(a.release());
    fRect = QRect(0, 0, fWidth, fHeight);
    if (fShown)
        RebuildDisplay(true);
}

void TImage::FlipHorizontal()
{
    if (!HasPixels())
        return;
    float* d = fArray->Data();
    for (int y = 0; y < fHeight; ++y) {
        // Complex rows are reversed as pairs. Reversing the floats themselves would also swap each
        // real part with its imaginary part.
        if (fComplex) {
            auto* row = reinterpret_cast<std::complex<float>*>(d + 2 * std::size_t(y) * fWidth);
            std::reverse(row, row + fWidth);
        } else {
            float* row = d + std::size_t(y) * fWidth;
            std::reverse(row, row + fWidth);
        }
    }
    // Mirroring turns the cell angle into its supplement, 60 into 120; a second flip restores it.
    fCellAngle = 180.0f - fCellAngle;
}

void TImage::FlipVertical()
{
    if (!HasPixels())
        return;
    fArray->FlipVertically();
    fCellAngle = 180.0f - fCellAngle;
}

namespace {

// new(x, y) = old(map(x, y)) on a new grid of nw x nh.
template <class Map>
std::unique_ptr<TArray> Remap(const TImage& image, int nw, int nh, Map map)
{
    auto a = NewArrayLike(image, nw, nh);
    if (!a)
        return nullptr;
    const TArray& old = *image.GetArray();
    const int per = image.IsComplex() ? 2 : 1;
    for (int y = 0; y < nh; ++y) {
        float* to = a->At(0, y);
        for (int x = 0; x < nw; ++x) {
            int sx, sy;
            // The map goes from the new pixel back to the old one, so each new pixel is written
            // exactly once and no gaps appear. Nothing checks the result, so a map must stay
            // inside the old grid.
            map(x, y, sx, sy);
            const float* from = old.At(sx, sy);
            to[per * x] = from[0];
            if (per == 2)
                to[2 * x + 1] = from[1];
        }
    }
    return a;
}

} // namespace

void TImage::RotateLeft()
{
    if (!HasPixels())
        return;
    const int W = fWidth, H = fHeight;
    // A quarter turn counter-clockwise: for a 3 x 2 image the new grid is 2 x 3, and its top-left
    // pixel comes from the old top-right one at (2, 0).
    auto a = Remap(*this, H, W, [&](int x, int y, int& sx, int& sy) { sx = W - 1 - y; sy = x; });
    if (!a)
        return;
    // The axes trade places, so their scales and physical lengths must do so too.
    std::swap(fXScale, fYScale);
    std::swap(fPhysicalWidth, fPhysicalHeight);
    AdoptPixelArray(a.release());
    fRect = QRect(0, 0, fWidth, fHeight);
    // A square image keeps its size after a quarter turn, so the flag is raised only when the
    // sides differ.
    if (W != H)
        fSizeChanged = true;
}

void TImage::RotateRight()
{
    if (!HasPixels())
        return;
    const int W = fWidth, H = fHeight;
    // The clockwise counterpart of RotateLeft: the new top-left pixel comes from the old
    // bottom-left one at (0, H - 1).
    auto a = Remap(*this, H, W, [&](int x, int y, int& sx, int& sy) { sx = y; sy = H - 1 - x; });
    if (!a)
        return;
    std::swap(fXScale, fYScale);
    std::swap(fPhysicalWidth, fPhysicalHeight);
    AdoptPixelArray(a.release());
    fRect = QRect(0, 0, fWidth, fHeight);
    if (W != H)
        fSizeChanged = true;
}

// Mirrors the image at its main diagonal: the new pixel (2, 0) is the old (0, 2).
void TImage::Transpose()
{
    if (!HasPixels())
        return;
    const int W = fWidth, H = fHeight;
    auto a = Remap(*this, H, W, [](int x, int y, int& sx, int& sy) { sx = y; sy = x; });
    if (!a)
        return;
    AdoptPixelArray(a.release());
    fRect = QRect(0, 0, fWidth, fHeight);
    if (W != H)
        fSizeChanged = true;
}

// Positive angles turn clockwise. Quarter and half turns given exactly are done by moving pixels
// without loss; other angles are interpolated onto a grid large enough for the turned image.
void TImage::Rotate(float degrees)
{
    if (!HasPixels())
        return;
    if (degrees == 90.0f) {
        RotateRight();
        return;
    }
    if (degrees == -90.0f) {
        RotateLeft();
        return;
    }
    if (degrees == 180.0f || degrees == -180.0f) {
        const int W = fWidth, H = fHeight;
        auto a = Remap(*this, W, H, [&](int x, int y, int& sx, int& sy) { sx = W - 1 - x; sy = H - 1 - y; });
        if (a)
            AdoptPixelArray(a.release());
        return;
    }
    // asin(1) is half of pi, so this converts degrees to radians: 45 becomes pi / 4.
    const float angle = float(std::asin(1.0) * degrees / 90.0);
    const float c = std::cos(angle), s = std::sin(angle);
    const int W = fWidth, H = fHeight;
    // Sides of the box around the turned image: 100 x 50 turned by 30 degrees needs 25 + 86.6
    // columns and 43.3 + 50 rows, rounded to 112 x 93.
    const int nw = RoundFloatToInt(std::fabs(H * s) + std::fabs(W * c));
    const int nh = RoundFloatToInt(std::fabs(H * c) + std::fabs(W * s));
    auto a = nw > 0 && nh > 0 ? NewArrayLike(*this, nw, nh) : nullptr;
    if (!a) {
        ShowAlert(QStringLiteral("Memory allocation error in 'TImage::Rotate'"));
        return;
    }
    // Integer division makes both centres whole pixels, so the centre pixel lands on a pixel and
    // is not blended. It also makes the offsets in the spectrum branch whole numbers.
    const float ex = float((nw - 1) / 2), ey = float((nh - 1) / 2);
    const float ox = float((W - 1) / 2), oy = float((H - 1) / 2);
    const TArray& old = *fArray;
    const int per = fComplex ? 2 : 1;
    float* out = a->Data();
    if (!fComplex || fRealSpace) {
        double sum = 0.0;
        std::int64_t counted = 0;
        float lo = 1e27f, hi = -1e27f;
        // Neighbours outside the old image count as 0, which lets the border pixels blend into the
        // empty corners without reading out of bounds.
        auto value = [&](int x, int y, int part) -> float {
            if (x < 0 || y < 0 || x >= W || y >= H)
                return 0.0f;
            return old.At(x, y)[part];
        };
        for (int i = 0; i < nh; ++i) {
            for (int j = 0; j < nw; ++j) {
                // Each new pixel is turned back into the old image, and the value there is
                // interpolated from four neighbours.
                const float ty = (i - ey) * c - (j - ex) * s + oy;
                const float tx = (j - ex) * c + (i - ey) * s + ox;
                const int kx = int(std::floor(tx)), ky = int(std::floor(ty));
                float* to = out + per * (std::size_t(i) * nw + j);
                // Positions up to one pixel outside are still computed because one of their
                // neighbours may lie inside. Farther out the result is 0.
                if (ky < -1 || ky > H - 1 || kx < -1 || kx > W - 1) {
                    to[0] = 0.0f;
                    if (per == 2)
                        to[1] = 0.0f;
                    continue;
                }
                const float fx = tx - kx, fy = ty - ky;
                for (int p = 0; p < per; ++p) {
                    to[p] = (1 - fx) * (1 - fy) * value(kx, ky, p) + fx * (1 - fy) * value(kx + 1, ky, p)
                            + (1 - fx) * fy * value(kx, ky + 1, p) + fx * fy * value(kx + 1, ky + 1, p);
                }
                // The empty corners were skipped by the continue above, so they do not pull down
                // the minimum or the mean.
                if (!fComplex) {
                    lo = std::min(lo, to[0]);
                    hi = std::max(hi, to[0]);
                    sum += to[0];
                    ++counted;
                }
            }
        }
        if (!fComplex) {
            fMinimum = lo;
            fMaximum = hi;
            fMean = counted ? sum / double(counted) : 0.0;
        }
    } else {
        // The loop skips frequencies that have no source, so they must be zero beforehand.
        std::fill(out, out + 2 * std::size_t(a->Count()), 0.0f);
        for (int i = 0; i < nh; ++i) {
            for (int j = 0; j < nw; ++j) {
                // A spectrum turns about its zero frequency, so dx and dy are signed frequencies
                // and pixels are addressed through AtWrapped. Using plain grid positions would
                // turn it about the wrong point.
                const int dx = int(j - ex), dy = int(i - ey);
                const float sx = dx * c + dy * s, sy = dy * c - dx * s;
                const int kx = int(std::floor(sx)), ky = int(std::floor(sy));
                // Tests the lower neighbour with room for the upper one: kx + 1 and ky + 1 stay
                // below ox and oy too, so interpolation does not wrap round to the opposite
                // frequencies.
                if (!(ky >= -oy && ky < oy - 1 && kx >= -ox && kx < ox - 1))
                    continue;
                const float fx = sx - kx, fy = sy - ky;
                float* to = a->AtWrapped(dx, dy);
                for (int p = 0; p < 2; ++p) {
                    to[p] = (1 - fx) * (1 - fy) * old.AtWrapped(kx, ky)[p]
                            + fx * (1 - fy) * old.AtWrapped(kx + 1, ky)[p]
                            + (1 - fx) * fy * old.AtWrapped(kx, ky + 1)[p]
                            + fx * fy * old.AtWrapped(kx + 1, ky + 1)[p];
                }
            }
        }
        a->SetStorage(fArray->Storage());
    }
    a->ResetCaches();
    AdoptPixelArray(a.release());
    fXScale = fPhysicalWidth / float(fWidth);
    fYScale = fPhysicalHeight / float(fHeight);
    if (fWidth != W || fHeight != H)
        fSizeChanged = true;
    fRect = QRect(0, 0, fWidth, fHeight);
}

// Pixel j receives the old pixel j + x, so a positive shift moves the content towards smaller
// coordinates. What leaves on one side comes back on the other.
void TImage::Shift(float x, float y)
{
    if (!HasPixels())
        return;
    // The result is written into the image's own array, so the source must be a copy; otherwise
    // later pixels would read values already shifted.
    TArray copy(*fArray);
    if (!copy.HasData())
        return;
    const int W = fWidth, H = fHeight, per = fComplex ? 2 : 1;
    float* d = fArray->Data();
    if (!std::isfinite(x) || !std::isfinite(y))
        return; // no period to wrap an infinite shift into
    // Wrapped into one period in double: a whole shift of 1e30 is no long long.
    auto wrap = [](double v, int n) { return std::fmod(std::fmod(v, n) + n, n); };
    // Whole shifts only move memory and keep the values exact; fractional ones have to
    // interpolate. A shift of -3 on width 8 wraps to 5, because fmod keeps the sign and n is added
    // before the second fmod.
    if (x == std::floor(x) && y == std::floor(y)) {
        const int sx = int(wrap(x, W)) % W, sy = int(wrap(y, H)) % H;
        for (int i = 0; i < H; ++i) {
            const float* from = copy.At(0, (i + sy) % H);
            float* to = d + std::size_t(per) * std::size_t(i) * W;
            // Each row is copied in two pieces: with W = 8 and sx = 5, old columns 5 to 7 come
            // first, followed by columns 0 to 4.
            const std::size_t first = std::size_t(W - sx) * per;
            std::memcpy(to, from + std::size_t(sx) * per, first * sizeof(float));
            std::memcpy(to + first, from, std::size_t(sx) * per * sizeof(float));
        }
    } else {
        // Wrap into one period first so any shift stays in bounds.
        const double px = wrap(x, W), py = wrap(y, H);
        // Splits the shift into whole and fractional parts: 2.25 gives kx = 2 and fx = 0.25, so
        // column 0 becomes 0.75 of old column 2 plus 0.25 of column 3. The modulo below wraps the
        // neighbour past the last column.
        const int kx = int(std::floor(px)), ky = int(std::floor(py));
        const float fx = float(px - kx), fy = float(py - ky);
        for (int i = 0; i < H; ++i) {
            const int l0 = (i + ky) % H, l1 = (i + ky + 1) % H;
            float* to = d + std::size_t(per) * std::size_t(i) * W;
            for (int j = 0; j < W; ++j) {
                const int k0 = (j + kx) % W, k1 = (j + kx + 1) % W;
                for (int p = 0; p < per; ++p) {
                    to[per * j + p] = (1 - fx) * (1 - fy) * copy.At(k0, l0)[p] + fx * (1 - fy) * copy.At(k1, l0)[p]
                                      + (1 - fx) * fy * copy.At(k0, l1)[p] + fx * fy * copy.At(k1, l1)[p];
                }
            }
        }
    }
    fArray->ResetCaches();
}

void TImage::ShiftAndUpdate(float dx, float dy)
{
    Shift(dx, dy);
    RebuildDisplay(true);
}

// Copies the other image over this one with its top-left corner at (x, y), replacing pixels
// without blending. Parts outside this image are cut off, and the size never changes.
void TImage::Merge(const TImage* other, int x, int y)
{
    if (!other || !other->HasPixels() || !HasPixels() || other == this)
        return;
    // A real image cannot hold imaginary parts, so it becomes complex first. The mixed case in the
    // loop is therefore a real image merged into a complex one.
    if (!fComplex && other->fComplex) {
        MakeComplex();
        SyncWithArray();
        RecountImageMemory();
    }
    // Clipped in 64 bits: a position far off the grid must not overflow.
    const std::int64_t y0 = std::max<std::int64_t>(y, 0), x0 = std::max<std::int64_t>(x, 0);
    // The end is exclusive. A 4-wide image at x = -1 on a 10-wide one gives x0 = 0 and x1 = 3, so
    // its columns 1 to 3 are copied.
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t(y) + other->fHeight, fHeight);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t(x) + other->fWidth, fWidth);
    if (y0 >= y1 || x0 >= x1)
        return;
    // The other image is read as it is (a real one counts as imaginary 0);
    // it is not converted.
    for (std::int64_t r = y0; r < y1; ++r) {
        const float* from = other->fArray->At(int(x0 - x), int(r - y));
        float* to = fArray->At(int(x0), int(r));
        const std::int64_t n = x1 - x0;
        if (fComplex == other->fComplex) {
            std::memcpy(to, from, std::size_t(n) * (fComplex ? 2 : 1) * sizeof(float));
        } else {
            for (int i = 0; i < n; ++i) {
                to[2 * i] = from[i];
                to[2 * i + 1] = 0.0f;
            }
        }
    }
    fArray->ResetCaches();
}

// Copies the part after the last '/', or the whole path if there is none. A path ending in '/'
// gives an empty name.
void FileNameFromPath(const char* path, char* out, std::size_t outSize)
{
    if (!out || outSize == 0)
        return;
    // Terminated at once, so a null path leaves an empty string and not whatever the buffer held.
    out[0] = '\0';
    if (!path)
        return;
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    // One byte is reserved for the terminator: "scan.tif" in a buffer of 5 is cut to "scan".
    const std::size_t n = std::min(std::strlen(name), outSize - 1);
    std::memcpy(out, name, n);
    out[n] = '\0';
}
