/*
 * Turns raw bytes into an image's pixels and back, and rewrites pixels as display levels. Loading
 * checks the file length against the image's current size, reads one block, reverses its bytes if
 * asked and hands it on to fill the array; exporting builds the whole output in memory and then
 * writes it in one go. The level scaling works in place and trades black, white, contrast and
 * brightness with fShared when that is set. The two packed readers unfold half a spectrum into the
 * full complex array by conjugate symmetry and end in the same marking step.
 */
#include "image/TImage.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/Alerts.h"


namespace {

// The count is in elements, so p must cover count * size bytes. With size 4 the bytes 1 2 3 4
// become 4 3 2 1.
void ReverseEach(unsigned char* p, std::size_t count, int size)
{
    for (std::size_t i = 0; i < count; ++i, p += size)
        std::reverse(p, p + size);
}

} // namespace

// Works in place and ignores a null pointer. An RGBA pixel is reversed as one four-byte unit, so
// its channels change order.
void SwapDataBytes(void* data, unsigned count, int type)
{
    auto* p = static_cast<unsigned char*>(data);
    if (!p)
        return;
    switch (type) {
    case kPixelInt16:
    case kPixelUInt16: ReverseEach(p, count, 2); break;
    case kPixelInt32:
    case kPixelUInt32:
    case kPixelFloat32:
    case kPixelRGBA32: ReverseEach(p, count, 4); break;
    case kPixelFloat64: ReverseEach(p, count, 8); break;
    // A complex pixel is two numbers, each reversed by itself, so the real part stays in front.
    case kPixelComplex32: ReverseEach(p, 2 * std::size_t(count), 4); break;
    case kPixelComplex64: ReverseEach(p, 2 * std::size_t(count), 8); break;
    default: break;
    }
}

// A type outside the range or an image without pixels leaves everything as it was. The statistics
// come last so that they describe the new values.
void TImage::SetData(const void* data, int type, bool columnOrder)
{
    if (!HasPixels() || type < kPixelInt8 || type > kPixelRGBA32)
        return;
    fArray->SetData(data, PixelDataType(type), columnOrder);
    SyncWithArray();
    RecountImageMemory();
    ComputeStatistics();
}

bool TImage::LoadRawFile(const QString& path, PixelDataType type, int headerOffset, bool swapBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowInformation(QStringLiteral("Unable to open file"), file.errorString() + QLatin1Char('\n') + path);
        return false;
    }
    const int elementBytes = PixelTypeBytes(type);
    if (elementBytes == 0) {
        ShowAlert(QStringLiteral("Unknown pixel data type %1 for the raw file\n%2").arg(int(type)).arg(path));
        return false;
    }
    // Widened before multiplying, since 50000 x 50000 pixels would already overflow a 32-bit int.
    const std::int64_t pixels = std::int64_t(fWidth) * fHeight;
    const std::int64_t dataBytes = pixels * elementBytes;
    const std::int64_t fileBytes = file.size();
    // Extra bytes after the pixels are accepted, too few are not: 100 x 100 pixels of 2 bytes
    // behind a 512-byte header need at least 20512.
    if (headerOffset < 0 || fileBytes - headerOffset < dataBytes) {
        ShowAlert(QStringLiteral("The raw file\n%1\nholds %2 bytes; %3 x %4 pixels of %5 bytes after a header of "
                                 "%6 bytes need %7.")
                      .arg(path)
                      .arg(fileBytes)
                      .arg(fWidth)
                      .arg(fHeight)
                      .arg(elementBytes)
                      .arg(headerOffset)
                      .arg(std::int64_t(headerOffset) + dataBytes));
        return false;
    }
    QByteArray buffer;
    // A failed seek skips the read, and a short read counts as a failure, so partial data do not
    // reach the image.
    if (!file.seek(headerOffset) || (buffer = file.read(dataBytes)).size() != dataBytes) {
        ShowAlert(QStringLiteral("Unable to read the raw file\n%1\n%2").arg(path, file.errorString()));
        return false;
    }
    if (swapBytes)
        SwapDataBytes(buffer.data(), unsigned(pixels), type);
    SetData(buffer.constData(), type, false);
    return true;
}

// ------------------------------------------------------------------ raw export

namespace {

struct TExportRule {
    double factor;    // full scale of a scaled export
    // A quarter of the factor for the 8- and 16-bit types, a plain 10 for the 32-bit ones.
    double threshold; // smaller ranges are stretched
    double lowest;    // the type's range
    double highest;
};

bool ExportRuleFor(int type, TExportRule& rule)
{
    switch (type) {
    case kPixelInt8: rule = {127, 31.75, -128, 127}; return true;
    case kPixelUInt8: rule = {255, 63.75, 0, 255}; return true;
    case kPixelInt16: rule = {32767, 8191.75, -32768, 32767}; return true;
    case kPixelUInt16: rule = {65535, 16383.75, 0, 65535}; return true;
    // The 32-bit types scale to 65535 and not to their own limit, so a range of 100000 is
    // compressed although it would fit.
    case kPixelInt32: rule = {65535, 10, -2147483648.0, 2147483647.0}; return true;
    case kPixelUInt32: rule = {65535, 10, 0, 4294967295.0}; return true;
    default: return false;
    }
}

// The index counts elements of T, and out must already have its final size.
template <class T> void PutValue(QByteArray& out, std::size_t i, T value, bool swap)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    if (swap)
        std::reverse(bytes, bytes + sizeof(T));
    std::memcpy(out.data() + i * sizeof(T), bytes, sizeof(T));
}

} // namespace

// Type and pixels are checked before the file is opened, because opening empties an existing file.
// A failure to open or to write everything is told by the return value alone, without an alert.
bool TImage::ExportRaw(const QString& path, int type, bool swapBytes)
{
    if (type < kPixelInt8 || type > kPixelComplex64) {
        ShowAlert(QStringLiteral("Raw export: unknown pixel data type %1").arg(type));
        return false;
    }
    if (!HasPixels()) {
        ShowAlert(QStringLiteral("Raw export: the image holds no pixels"));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;

    const float* d = fArray->Data();
    const std::size_t pixels = std::size_t(fArray->Count());
    const bool complexSource = fArray->IsComplex();
    QByteArray out;

    if (type == kPixelFloat32 || type == kPixelComplex32 || type == kPixelFloat64 || type == kPixelComplex64) {
        // Complex images write both parts; a real image written as a complex
        // type gets zero imaginary parts so the file is whole.
        const bool writeComplex = complexSource || type == kPixelComplex32 || type == kPixelComplex64;
        // Counts numbers, not pixels: a real 10 x 10 image written as kPixelComplex64 gives 200
        // numbers and 1600 bytes.
        const std::size_t n = writeComplex ? 2 * pixels : pixels;
        const bool wide = type == kPixelFloat64 || type == kPixelComplex64;
        out.resize(qsizetype(n * (wide ? 8 : 4)));
        for (std::size_t i = 0; i < n; ++i) {
            float v;
            if (complexSource)
                v = d[i];
            else if (writeComplex)
                v = (i % 2) ? 0.0f : d[i / 2];
            else
                v = d[i];
            if (wide)
                PutValue<double>(out, i, double(v), swapBytes);
            else
                PutValue<float>(out, i, v, swapBytes);
        }
    } else {
        TExportRule rule{};
        ExportRuleFor(type, rule);
        const std::size_t n = complexSource ? 2 * pixels : pixels;
        const float maxV = fArray->GetMaximum();
        const float minV = fArray->GetMinimum();
        const float range = maxV - minV;
        // Scaled when the values do not fit the type or their range is far
        // from its full scale; a flat image is written as it is (clamped).
        bool scaled = range > rule.factor || range < rule.threshold || minV < rule.lowest || maxV > rule.highest;
        // A zero range would divide by zero, and an infinite one gives no usable scale. The
        // negated comparison also catches NaN.
        if (!(range > 0.0f) || !std::isfinite(range))
            scaled = false;
        const int size = PixelTypeBytes(type);
        out.resize(qsizetype(n * std::size_t(size)));
        for (std::size_t i = 0; i < n; ++i) {
            const float v = d[i];
            // With kPixelUInt8 and values from 100 to 400 the range 300 exceeds 255, so 250
            // becomes 150 * 255 / 300 = 127.5 and is cut to 127. Scaled levels start at 0 for
            // signed types too.
            double level = scaled ? double(std::trunc((v - minV) * float(rule.factor) / range)) : std::trunc(double(v));
            // std::clamp lets NaN through, and converting NaN to an integer is undefined.
            if (std::isnan(level))
                level = 0.0;
            // Keeps the integer casts below defined: a flat image of 300 is written as 255 in
            // kPixelUInt8.
            level = std::clamp(level, rule.lowest, rule.highest);
            switch (type) {
            case kPixelInt8: PutValue<std::int8_t>(out, i, std::int8_t(level), false); break;
            case kPixelUInt8: PutValue<std::uint8_t>(out, i, std::uint8_t(level), false); break;
            case kPixelInt16: PutValue<std::int16_t>(out, i, std::int16_t(level), swapBytes); break;
            case kPixelUInt16: PutValue<std::uint16_t>(out, i, std::uint16_t(level), swapBytes); break;
            case kPixelInt32: PutValue<std::int32_t>(out, i, std::int32_t(level), swapBytes); break;
            case kPixelUInt32: PutValue<std::uint32_t>(out, i, std::uint32_t(level), swapBytes); break;
            default: break;
            }
        }
    }
    const bool ok = file.write(out) == out.size();
    file.close();
    return ok;
}

// ------------------------------------------------------------------ display levels

void TImage::ScaleToDisplayLevels(int maxLevel)
{
    if (!HasPixels())
        return;
    const float m = float(maxLevel);
    const std::size_t n = std::size_t(fArray->Count());
    // Complex data are interleaved pairs, so a stride of 2 visits the real parts and leaves the
    // imaginary ones as they are.
    const int stride = fArray->IsComplex() ? 2 : 1;
    float* d = fArray->Data();
    float minV = 1e20f, maxV = -1e20f;
    double sum = 0.0;
    // A NaN pixel loses both comparisons and leaves the extremes alone, but it does turn the sum
    // and the mean into NaN.
    for (std::size_t i = 0; i < n; ++i) {
        const float v = d[i * stride];
        minV = std::min(minV, v);
        maxV = std::max(maxV, v);
        sum += v;
    }
    const double mean = n ? sum / double(n) : 0.0;
    fMinimum = minV;
    fMaximum = maxV;
    fMean = mean;
    // A transform is scaled from its mean instead of its minimum.
    if (fFourier) {
        minV = float(mean);
        fMinimum = minV;
    }
    const float range = maxV - minV;

    // Shared settings override the image's own, but black and white are taken from them only while
    // automatic levels are off.
    if (fShared) {
        fFixedLevels = fShared->automaticLevels == 0;
        if (fFixedLevels) {
            fBlack = fShared->black;
            fWhite = fShared->white;
        }
        fContrast = fShared->contrast;
        fBrightness = fShared->brightness;
    } else if (!fFixedLevels) {
        fBlack = minV;
        fWhite = maxV;
    }

    const float c = fContrast, b = fBrightness;
    // Fixed levels ignore contrast and brightness and return early, so nothing is written back to
    // fShared. With black 100, white 300 and a top level of 255, a value of 150 becomes 63.75;
    // black above white inverts the picture.
    if (fFixedLevels) {
        const float span = fWhite - fBlack;
        for (std::size_t i = 0; i < n; ++i) {
            float& v = d[i * stride];
            const float f = span != 0.0f ? std::clamp((v - fBlack) / span, 0.0f, 1.0f) : 0.0f;
            v = m * (std::isnan(f) ? 0.0f : f);
        }
        fArray->ResetCaches();
        return;
    }

    // These settings make the general formula below the identity, so a plain linear scale is
    // enough.
    if (c == 1.0f && b == 0.5f) {
        for (std::size_t i = 0; i < n; ++i) {
            float& v = d[i * stride];
            if (v < minV)
                v = 0.0f;
            else if (range != 0.0f)
                v = (v - minV) * m / range;
            // A flat image keeps its values, held to the level range.
            v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, m);
        }
    } else if (c == 0.0f || std::isnan(c)) {
        // Zero contrast shows everything at the top level (as the level table).
        for (std::size_t i = 0; i < n; ++i)
            d[i * stride] = m;
    } else {
        double t, u;
        if (c >= 0.0f) {
            t = (1.0 - double((c + 1.0f) * b)) / double(c) + 1.0;
            u = (c + 1.0f) * b - c >= 0.0f ? 0.0 : 1.0 - double((c + 1.0f) * b / c);
        } else {
            // With negative contrast the line falls: contrast -1 and brightness 0.5 give 1 - x, an
            // inverted picture.
            t = double((c - 1.0f) * b) / double(c);
            u = (1.0f - c) * b <= 1.0f ? 0.0 : double(((c - 1.0f) * b + 1.0f) / c);
        }
        t = std::min(t, 1.0);
        for (std::size_t i = 0; i < n; ++i) {
            float& v = d[i * stride];
            const float x = range != 0.0f ? (v - minV) / range : 0.0f;
            const float dd = std::min(float(t), std::max(float(u), x));
            float e = c >= 0.0f ? (dd - 1.0f) * c + (c + 1.0f) * b : (1.0f - c) * b + c * dd;
            if (float(u) > e)
                e = 0.0f;
            if (e > float(t))
                e = 1.0f;
            v = std::isnan(e) ? 0.0f : m * e;
        }
    }
    fWhite = fMaximum;
    fBlack = fMinimum;
    if (fShared) {
        fShared->black = fBlack;
        fShared->white = fWhite;
    }
    fArray->ResetCaches();
}

// ------------------------------------------------------------------ packed Fourier data

namespace {

// Reads pairs one after another without knowing where the data end, so the caller's loops must
// match the buffer. The memcpy allows an unaligned source.
struct TPackedReader {
    const unsigned char* p;
    bool single;
    std::size_t index = 0;
    void Next(float& re, float& im)
    {
        if (single) {
            float v[2];
            std::memcpy(v, p + index * 8, 8);
            re = v[0];
            im = v[1];
        } else {
            double v[2];
            std::memcpy(v, p + index * 16, 16);
            re = float(v[0]);
            im = float(v[1]);
        }
        ++index;
    }
};

} // namespace

// Packed spectra are transforms of real images, stored in reciprocal order.
void TImage::MarkAsTransformOfReal()
{
    fRealSpace = false;
    fArray->SetStorage(1);
    fFourier = true;
    fRealSource = true;
    fTransformOfReal = true;
    fArray->ResetCaches();
}

// For even sizes the input is h rows of w / 2 pairs, ky falling from h / 2 to -h / 2 + 1; an 8 x 8
// image takes 32 pairs, as many numbers as it has pixels. A type other than kPixelComplex32 is
// read as doubles.
void TImage::SetPackedComplexData(const void* data, int type)
{
    if (!HasPixels() || !data)
        return;
    if (!fComplex)
        MakeComplex();
    const int w = fWidth, h = fHeight;
    TArray& a = *fArray;
    TPackedReader in{static_cast<const unsigned char*>(data), type == kPixelComplex32};
    auto put = [&](int x, int y, float re, float im) {
        float* f = a.AtWrapped(x, y);
        f[0] = re;
        f[1] = im;
    };
    int r = 0;
    for (int ky = h / 2; ky >= -h / 2 + 1; --ky, ++r) {
        for (int j = 0; j < w / 2; ++j) {
            float re, im;
            in.Next(re, im);
            // Half of column 0 follows from the other half by symmetry, so its entries with ky
            // above 0 carry column w / 2 instead: for h = 8 the rows ky = 4, 3, 2, 1 bring that
            // column's frequencies 0, 1, 2, 3.
            if (j > 0 || ky <= 0) {
                put(-j, ky, re, im);
                put(j, -ky, re, -im);
            } else {
                put(w / 2, r, re, -im);
                put(w / 2, -r, re, im);
            }
        }
    }
    float* f00 = a.AtWrapped(0, 0);
    // This imaginary part carries the real value at (0, h / 2). The conjugate was written last at
    // this spot, so the sign is turned back below.
    const float imag00 = f00[1];
    f00[1] = 0.0f;
    put(0, h / 2, -imag00, 0.0f);
    float* fw0 = a.AtWrapped(w / 2, 0);
    // Here the unconjugated value was written last, so the value for (w / 2, h / 2) keeps its
    // sign.
    const float s = fw0[1];
    put(w / 2, h / 2, s, 0.0f);
    a.AtWrapped(w / 2, 0)[1] = 0.0f;
    MarkAsTransformOfReal();
}

// Each row has w / 2 + 1 pairs here, 40 in all for an 8 x 8 image, so column w / 2 comes with
// pairs of its own.
void TImage::SetPackedComplexDataFull(const void* data, int type)
{
    if (!HasPixels() || !data)
        return;
    if (!fComplex)
        MakeComplex();
    const int w = fWidth, h = fHeight;
    TArray& a = *fArray;
    TPackedReader in{static_cast<const unsigned char*>(data), type == kPixelComplex32};
    auto put = [&](int x, int y, float re, float im) {
        float* f = a.AtWrapped(x, y);
        f[0] = re;
        f[1] = im;
    };
    for (int r = 0; r < h; ++r) {
        const int ky = h / 2 - r;
        for (int j = 0; j <= w / 2; ++j) {
            float re, im;
            in.Next(re, im);
            if (j > 0 || ky <= 0) {
                put(-j, ky, re, im);
                put(j, -ky, re, -im);
            } else {
                put(w / 2, r, re, -im);
                put(w / 2, -r, re, im);
            }
        }
    }
    // With even sizes these four frequencies are their own opposites, so the transform of a real
    // image is real there.
    a.AtWrapped(0, 0)[1] = 0.0f;
    a.AtWrapped(0, h / 2)[1] = 0.0f;
    a.AtWrapped(w / 2, h / 2)[1] = 0.0f;
    a.AtWrapped(w / 2, 0)[1] = 0.0f;
    MarkAsTransformOfReal();
}
