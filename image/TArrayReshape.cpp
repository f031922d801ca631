// Resizing, tiling, cyclic shifts, rotational averages, the wrapped-window
// product and conversion of raw typed pixel data.
#include "image/TArray.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "image/ArrayKernels.h"

namespace {

// The raw buffer need not be aligned for T, so the bytes are copied with memcpy instead of being
// read through a cast pointer. The index counts elements, not bytes: element 3 of 16-bit data
// starts at byte 6.
template <typename T>
inline T ReadElement(const unsigned char* base, std::size_t index)
{
    T v;
    std::memcpy(&v, base + index * sizeof(T), sizeof(T));
    return v;
}

// Value of raw element k (types 1 to 8 and 11).
float RawRealValue(const unsigned char* d, PixelDataType type, std::size_t k)
{
    switch (type) {
    case kPixelInt8: return float(ReadElement<std::int8_t>(d, k));
    case kPixelUInt8: return float(ReadElement<std::uint8_t>(d, k));
    case kPixelInt16: return float(ReadElement<std::int16_t>(d, k));
    case kPixelUInt16: return float(ReadElement<std::uint16_t>(d, k));
    case kPixelInt32: return float(ReadElement<std::int32_t>(d, k));
    case kPixelUInt32: return float(ReadElement<std::uint32_t>(d, k));
    case kPixelFloat32: return ReadElement<float>(d, k);
    case kPixelFloat64: return float(ReadElement<double>(d, k));
    // Byte 0 of the four is left out. The weights of the other three add up to 1, so the result
    // stays between 0 and 255: p[1] = 100, p[2] = 200 and p[3] = 50 give 30 + 118 + 5.5 = 153.5.
    case kPixelRGBA32: {
        const unsigned char* p = d + 4 * k;
        return float(0.59 * p[2] + 0.3 * p[1] + 0.11 * p[3]);
    }
    default: return 0.0f;
    }
}

} // namespace

// Fills the pixels without changing the kind of the array, so a complex type needs an array that
// already holds two floats per pixel; SetData sees to that. The length of data is not known here,
// so the caller must supply fWidth * fHeight elements. Null data, an array without a buffer or a
// type out of range leaves the pixels as they were.
void TArray::ConvertRaw(const void* data, PixelDataType type, bool transposed)
{
    if (!data || !fData)
        return;
    const auto* d = static_cast<const unsigned char*>(data);
    const bool complexType = type == kPixelComplex32 || type == kPixelComplex64;
    if (!complexType && (type < kPixelInt8 || type > kPixelRGBA32))
        return;
    for (int i = 0; i < fHeight; ++i) {
        for (int j = 0; j < fWidth; ++j) {
            // Transposed data lies column after column, so a step of one in j skips fHeight
            // elements. In an array 4 wide and 3 high, pixel j = 2, i = 1 is element 1 + 2 * 3 = 7
            // when transposed and 1 * 4 + 2 = 6 otherwise.
            const std::size_t k = transposed ? std::size_t(i) + std::size_t(j) * std::size_t(fHeight)
                                             : std::size_t(i) * std::size_t(fWidth) + std::size_t(j);
            float* p = fData + PixelOffset(j, i);
            if (type == kPixelComplex32) {
                p[0] = ReadElement<float>(d, 2 * k);
                p[1] = ReadElement<float>(d, 2 * k + 1);
            } else if (type == kPixelComplex64) {
                p[0] = float(ReadElement<double>(d, 2 * k));
                p[1] = float(ReadElement<double>(d, 2 * k + 1));
            } else {
                p[0] = RawRealValue(d, type, k);
            }
        }
    }
}

void TArray::SetData(const void* data, PixelDataType type, bool transposed)
{
    // The kind has to be settled before the conversion, because ConvertRaw writes a second float
    // per pixel for complex types. This step runs even when ConvertRaw then returns early, for
    // instance on null data.
    if (type == kPixelComplex32 || type == kPixelComplex64)
        ToComplex();
    else
        Real();
    ConvertRaw(data, type, transposed);
}

// Resamples by bilinear interpolation into a new buffer. On a refused size or a failed allocation
// it returns false with the array unchanged; asking for the present size succeeds without touching
// anything.
bool TArray::Resize(int newWidth, int newHeight)
{
    if (newWidth == fWidth && newHeight == fHeight)
        return true;
    if (!fData || !ValidArraySize(newWidth, newHeight))
        return false;
    const int oldW = fWidth, oldH = fHeight;
    const int per = fComplex ? 2 : 1;
    float* out = nullptr;
    try {
        out = AllocateFloats(std::size_t(newWidth) * std::size_t(newHeight) * per);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Output pixel j reads position j * sx, and shrinking does no averaging: from 8 to 4 columns
    // sx is 2, so columns 0, 2, 4 and 6 are taken as they are.
    const float sx = float(oldW) / float(newWidth);
    const float sy = float(oldH) / float(newHeight);
    const float* old = fData;
    auto at = [&](int x, int y, int part) { return old[(std::size_t(y) * oldW + x) * per + part]; };
    for (int i = 0; i < newHeight; ++i) {
        const float yf = float(i) * sy;
        // The index is held to the last row in case the float product rounds up to oldH. The row
        // after the last is row 0, as the array counts as periodic: from 4 to 8 rows, i = 7 gives
        // yf = 3.5 and blends rows 3 and 0 equally.
        const int y0 = std::min(int(yf), oldH - 1);
        const float fy = yf - float(y0);
        const int y1 = y0 == oldH - 1 ? 0 : y0 + 1;
        for (int j = 0; j < newWidth; ++j) {
            const float xf = float(j) * sx;
            const int x0 = std::min(int(xf), oldW - 1);
            const float fx = xf - float(x0);
            const int x1 = x0 == oldW - 1 ? 0 : x0 + 1;
            for (int part = 0; part < per; ++part) {
                const float lower = fx * at(x1, y1, part) + (1.0f - fx) * at(x0, y1, part);
                const float upper = fx * at(x1, y0, part) + (1.0f - fx) * at(x0, y0, part);
                out[(std::size_t(i) * newWidth + j) * per + part] =
                    float(double(lower) * double(fy) + double(upper) * (1.0 - double(fy)));
            }
        }
    }
    // The loops read the old buffer and old sizes, so nothing in the array changes before this
    // point. fCount must be set before ReplaceBuffer, whose float count is worked out from it.
    fWidth = newWidth;
    fHeight = newHeight;
    fCount = newWidth * newHeight;
    ReplaceBuffer(out, std::int64_t(fCount) * per);
    return true;
}

bool TArray::Repeat(int nx, int ny)
{
    if (nx == 1 && ny == 1)
        return true;
    // The products are formed in 64 bits so that a large repeat count cannot overflow before the
    // size check sees it; the int products below rely on that check.
    if (!fData || nx < 1 || ny < 1 || !ValidArraySize(std::int64_t(nx) * fWidth, std::int64_t(ny) * fHeight))
        return false;
    const int per = fComplex ? 2 : 1;
    const int W = nx * fWidth, H = ny * fHeight;
    float* out = AllocateFloats(std::size_t(W) * std::size_t(H) * per);
    const std::size_t rowFloats = std::size_t(fWidth) * per;
    const std::size_t newRowFloats = std::size_t(W) * per;
    // Each source row is first laid down nx times side by side, which completes the top band of
    // the result. That band is then copied whole for the other ny - 1 repeats.
    for (int r = 0; r < fHeight; ++r)
        for (int t = 0; t < nx; ++t)
            std::memcpy(out + r * newRowFloats + t * rowFloats, fData + r * rowFloats, rowFloats * sizeof(float));
    const std::size_t bandFloats = newRowFloats * fHeight;
    for (int t = 1; t < ny; ++t)
        std::memcpy(out + t * bandFloats, out, bandFloats * sizeof(float));
    fWidth = W;
    fHeight = H;
    fCount = W * H;
    ReplaceBuffer(out, std::int64_t(fCount) * per);
    return true;
}

// Pixel (x, y) receives the old value at (x + dx, y + dy), so a positive distance moves the
// picture towards lower indices. What leaves on one side comes back on the other.
void TArray::Shift(float dx, float dy)
{
    if (!fData)
        return;
    // An infinite or not-a-number distance would pass through fmod as not-a-number, which has no
    // valid conversion to an int index.
    if (!std::isfinite(dx) || !std::isfinite(dy)) {
        ShowAlert("Cannot shift an array by a distance that is not a number");
        return;
    }
    float* copy = nullptr;
    try {
        copy = AllocateFloats(std::size_t(FloatCount()));
    } catch (const std::bad_alloc&) {
        ShowAlert("Out of Memory");
        return;
    }
    // The temporary copy is as large as the array itself, so it is booked for its lifetime and
    // taken off at the end. The size must not change in between, or the two amounts would differ.
    AdjustArrayMemory(Bytes());
    std::memcpy(copy, fData, std::size_t(FloatCount()) * sizeof(float));
    const int per = fComplex ? 2 : 1;
    const int w = fWidth, h = fHeight;
    auto old = [&](int x, int y, int part) { return copy[(std::size_t(y) * w + x) * per + part]; };
    if (dx == std::trunc(dx) && dy == std::trunc(dy)) {
        // Whole pixels: any distance, reduced by whole periods first.
        const int ix = int(std::fmod(double(dx), double(w)));
        const int iy = int(std::fmod(double(dy), double(h)));
        for (int y = 0; y < h; ++y) {
            const int sy = Wrap(y + iy, h);
            for (int x = 0; x < w; ++x) {
                const int sx = Wrap(x + ix, w);
                for (int part = 0; part < per; ++part)
                    fData[(std::size_t(y) * w + x) * per + part] = old(sx, sy, part);
            }
        }
    } else {
        // Positions are wrapped by any number of periods.
        auto wrapPos = [](double v, int n) {
            double r = std::fmod(v, double(n));
            if (r < 0.0)
                r += n;
            // Adding n to a tiny negative remainder can round to n itself, which is the same place
            // as 0.
            return r >= double(n) ? 0.0 : r;
        };
        for (int y = 0; y < h; ++y) {
            const float ys = float(wrapPos(double(y) + dy, h));
            // Narrowing to float can still round a position just below h up to h. Then y0 is held
            // at h - 1, fy becomes 1 and y1 is 0, so the value comes from row 0, as it should.
            const int y0 = std::min(int(ys), h - 1), y1 = (y0 + 1) % h;
            const float fy = ys - float(y0);
            for (int x = 0; x < w; ++x) {
                const float xs = float(wrapPos(double(x) + dx, w));
                const int x0 = std::min(int(xs), w - 1), x1 = (x0 + 1) % w;
                const float fx = xs - float(x0);
                for (int part = 0; part < per; ++part)
                    fData[(std::size_t(y) * w + x) * per + part] =
                        (1.0f - fy) * ((1.0f - fx) * old(x0, y0, part) + fx * old(x1, y0, part))
                        + fy * ((1.0f - fx) * old(x0, y1, part) + fx * old(x1, y1, part));
            }
        }
    }
    FreeFloats(copy, std::size_t(FloatCount()));
    AdjustArrayMemory(-Bytes());
}

// Gathers the pixels into rings around the centre pixel (fWidth / 2, fHeight / 2), then overwrites
// the array with the ring profile. With sum the rings keep their totals, otherwise they are
// divided by their counts.
void TArray::RotationalRings(float gammaDegrees, bool sum)
{
    if (!fData)
        return;
    const int per = fComplex ? 2 : 1;
    float c, s;
    // The cosine of 90 degrees computed in float is not exactly 0, so the sum sets the exact
    // values for a square cell.
    if (sum && gammaDegrees == 90.0f) {
        c = 0.0f;
        s = 1.0f;
    } else {
        float g = gammaDegrees;
        DegreesToRadiansF(g);
        c = std::cos(g);
        s = std::sin(g);
    }
    // The rings stay one pixel inside the shorter half side, scaled by the sine of the cell angle.
    // A 64 by 48 array at 90 degrees gives min(32, 24) - 1 = 23 rings.
    const float ringLimit = std::min(float(fHeight / 2) * s, float(fWidth / 2) * s) - 1.0f;
    // Fewer than one ring (small or degenerate cells): every pixel becomes 0.
    const int R = std::isfinite(ringLimit) && ringLimit >= 1.0f ? int(ringLimit) : 0;
    if (R <= 0) {
        std::fill(fData, fData + FloatCount(), 0.0f);
        return;
    }
    // Callers report a failed allocation from the text exception, as for a
    // volume's.
    std::vector<float> ring;
    std::vector<int> counts;
    try {
        ring.assign(std::size_t(R) * per, 0.0f);
        counts.assign(std::size_t(R), 0);
    } catch (const std::bad_alloc&) {
        throw "Out of Memory";
    }
    // The axes meet at the angle gamma, so the offsets are turned into right-angled coordinates
    // before the distance is taken. At 90 degrees, offsets 3 and 4 give radius 5.
    auto radius = [&](int x, int y) {
        const float v = float(y - fHeight / 2), u = float(x - fWidth / 2);
        const float X = u + v * c, Y = v * s;
        return std::sqrt(X * X + Y * Y);
    };
    for (int y = 0; y < fHeight; ++y) {
        for (int x = 0; x < fWidth; ++x) {
            const int k = int(radius(x, y) + 0.5f);
            if (k >= R)
                continue;
            const float* p = fData + PixelOffset(x, y);
            const float value = per == 2 ? std::sqrt(p[0] * p[0] + p[1] * p[1]) : p[0];
            // Pixels that are zero, negative or not-a-number add neither to the ring nor to its
            // count, so the average runs over positive pixels alone. A complex pixel is judged by
            // its modulus, but its two parts are summed separately.
            if (!(value > 0.0f))
                continue;
            for (int part = 0; part < per; ++part)
                ring[std::size_t(k) * per + part] += p[part];
            ++counts[std::size_t(k)];
        }
    }
    if (!sum)
        for (int k = 0; k < R; ++k)
            if (counts[std::size_t(k)] > 0)
                for (int part = 0; part < per; ++part)
                    ring[std::size_t(k) * per + part] /= float(counts[std::size_t(k)]);
    for (int y = 0; y < fHeight; ++y) {
        for (int x = 0; x < fWidth; ++x) {
            const float r = radius(x, y);
            float* p = fData + PixelOffset(x, y);
            if (r > float(R - 1)) {
                for (int part = 0; part < per; ++part)
                    p[part] = 0.0f;
                continue;
            }
            // The profile is interpolated between neighbouring rings: radius 5.25 takes 0.75 of
            // ring 5 and 0.25 of ring 6. At exactly R - 1 the clamp on k1 keeps the read inside
            // the profile.
            const int k = int(r);
            const float f = r - float(k);
            const int k1 = std::min(k + 1, R - 1);
            for (int part = 0; part < per; ++part)
                p[part] = (1.0f - f) * ring[std::size_t(k) * per + part] + f * ring[std::size_t(k1) * per + part];
        }
    }
}

void TArray::RotationalAverage(float gammaDegrees)
{
    RotationalRings(gammaDegrees, false);
}

void TArray::RotationalSum(float gammaDegrees)
{
    RotationalRings(gammaDegrees, true);
}

// Multiplies this array by an equally large window of source, pixel by pixel, into out. The window
// has its centre pixel at (centreX, centreY) and wraps round the edges of source, which may be of
// another size or kind.
bool TArray::MultiplyWithWrappedWindow(const TArray& source, int centreX, int centreY, TArray* out) const
{
    if (!out || out->fWidth != fWidth || out->fHeight != fHeight || out->fComplex != fComplex || !fData
        || !source.fData || !out->fData) {
        ShowAlert("The window product needs an output array of the same size and kind");
        return false;
    }
    const int x0 = centreX - fWidth / 2, y0 = centreY - fHeight / 2;
    const int sw = source.fWidth, sh = source.fHeight;
    std::vector<float> window(std::size_t(fWidth) * 2);
    for (int j = 0; j < fHeight; ++j) {
        // The 64-bit sum and remainder keep the index within one period before Wrap handles a
        // negative one. With fHeight = 8, centreY = 1 and sh = 10, y0 is -3 and the first window
        // row is source row 7.
        const int sy = Wrap(int((std::int64_t(y0) + j) % sh), sh);
        const float* srow = source.fData + source.PixelOffset(0, sy);
        const int sper = source.fComplex ? 2 : 1;
        // gather the wrapped window row in the source's layout
        for (int i = 0; i < fWidth; ++i) {
            const int sx = Wrap(int((std::int64_t(x0) + i) % sw), sw);
            window[std::size_t(i) * sper] = srow[std::size_t(sx) * sper];
            if (sper == 2)
                window[std::size_t(i) * 2 + 1] = srow[std::size_t(sx) * 2 + 1];
        }
        const float* row = fData + PixelOffset(0, j);
        float* dst = out->fData + out->PixelOffset(0, j);
        if (fComplex && source.fComplex) {
            ComplexMultiplyArrays(row, window.data(), dst, fWidth);
        } else if (fComplex) {
            ComplexMultiplyRealArray(row, window.data(), dst, fWidth);
        } else if (source.fComplex) {
            // A real result has no place for an imaginary part, so just the real part of the
            // source takes part in the product.
            for (int i = 0; i < fWidth; ++i)
                dst[i] = row[i] * window[std::size_t(i) * 2];
        } else {
            ArrayMultiply(row, window.data(), dst, fWidth);
        }
    }
    return true;
}
