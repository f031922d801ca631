// Storage, construction, assignment, change of kind and byte accounting.
#include "image/TArray.h"

#include <cstring>
#include <utility>

#include "core/Alerts.h"
#include "image/ParallelBands.h"

// Manages the life of a pixel buffer: getting it, filling it from rows, raw data or another array,
// replacing it when the kind changes, and giving it back. Constructors that make pixels go through
// Allocate, later changes of buffer go through ReplaceBuffer, and Release ends it. These three
// keep fAllocatedFloats, fCountedBytes and the shared memory counter in step, so an owned buffer
// put into fData by other means would upset the count. Allocate frees nothing and therefore needs
// an array that holds no buffer yet.
bool TArray::Allocate(int width, int height, bool complex, bool zeroed)
{
    if (!ValidArraySize(width, height))
        return false;
    const std::int64_t count = std::int64_t(width) * height;
    const std::int64_t floats = complex ? 2 * count : count;
    fData = zeroed ? AllocateZeroedFloats(std::size_t(floats)) : AllocateFloats(std::size_t(floats));
    fWidth = width;
    fHeight = height;
    fCount = int(count);
    fComplex = complex;
    fAllocatedFloats = floats;
    fCountedBytes = floats * 4;
    AdjustArrayMemory(fCountedBytes);
    return true;
}

// Frees the old buffer, so callers must have read what they need from it before the call. The
// counter gets just the difference: going from 100 real to 100 complex pixels adds 800 - 400 = 400
// bytes, while a view, with 0 counted bytes, adds the full size. fCount and fComplex are left for
// the caller to set.
void TArray::ReplaceBuffer(float* newData, std::int64_t floats)
{
    if (!fExternal)
        FreeFloats(fData, std::size_t(fAllocatedFloats));
    fExternal = false;
    AdjustArrayMemory(floats * 4 - fCountedBytes);
    fData = newData;
    fAllocatedFloats = floats;
    fCountedBytes = floats * 4;
}

// Width, height, count and kind stay as they were; a viewed buffer is left to its owner.
void TArray::Release()
{
    if (!fExternal)
        FreeFloats(fData, std::size_t(fAllocatedFloats));
    fExternal = false;
    AdjustArrayMemory(-fCountedBytes);
    fData = nullptr;
    fAllocatedFloats = 0;
    fCountedBytes = 0;
}

TArray::TArray(const std::vector<std::vector<double>>& rows)
{
    if (rows.empty()) {
        // Called only for its alert; the array stays empty.
        ValidArraySize(0, 0);
        return;
    }
    const std::int64_t width = std::int64_t(rows.front().size());
    // Both sizes are capped before the cast, so a huge one reaches the size check as INT32_MAX
    // instead of wrapping to a small or negative number.
    if (!Allocate(int(std::min<std::int64_t>(width, INT32_MAX)), int(std::min<std::size_t>(rows.size(), INT32_MAX)),
                  false, true))
        return;
    for (int y = 0; y < fHeight; ++y) {
        const auto& row = rows[std::size_t(y)];
        // With a first row of 3 values, a row of 2 keeps the zero from Allocate in its last pixel
        // and a row of 5 loses its last two.
        const int n = int(std::min<std::size_t>(row.size(), std::size_t(fWidth)));
        float* dst = At(0, y);
        for (int x = 0; x < n; ++x)
            dst[x] = float(row[std::size_t(x)]);
    }
}

TArray::TArray(const TArray& realPart, const TArray& imaginaryPart)
{
    if (!realPart.HasData() || !Allocate(realPart.fWidth, realPart.fHeight, true, true))
        return;
    fStorage = realPart.fStorage;
    // On unequal counts the array still comes out complex, with the real parts filled in and every
    // imaginary part 0.
    const bool imagOk = imaginaryPart.fCount == fCount;
    if (!imagOk)
        ShowAlert(QString("Trying to combine two arrays of unequal size [%1,%2] + i[%3,%4]")
                      .arg(realPart.fWidth).arg(realPart.fHeight).arg(imaginaryPart.fWidth).arg(imaginaryPart.fHeight));
    // A stride of 2 steps over imaginary parts, so a complex input contributes only its real
    // parts.
    const int rs = realPart.fComplex ? 2 : 1;
    const int is = imaginaryPart.fComplex ? 2 : 1;
    for (int i = 0; i < fCount; ++i) {
        fData[2 * i] = realPart.fData[std::size_t(i) * rs];
        fData[2 * i + 1] = imagOk ? imaginaryPart.fData[std::size_t(i) * is] : 0.0f;
    }
}

TArray::TArray(const TArray& source)
{
    // The copy gets exactly FloatCount() floats, even if the source has spare space left by
    // KeepRealPartInPlace. Without a buffer only shape and kind are taken, and fCount stays 0.
    if (source.HasData() && Allocate(source.fWidth, source.fHeight, source.fComplex, false)) {
        std::memcpy(fData, source.fData, std::size_t(FloatCount()) * sizeof(float));
    } else {
        fWidth = source.fWidth;
        fHeight = source.fHeight;
        fComplex = source.fComplex;
    }
    fMean = source.fMean;
    fMinimum = source.fMinimum;
    fMaximum = source.fMaximum;
    fSigma = source.fSigma;
    fStorage = source.fStorage;
}

TArray::TArray(const TArray* source) : TArray(*source) {}

TArray::TArray(const TArray& source, const TIntRect& region)
{
    // Taken in 64 bits, since right - left can overflow an int for extreme coordinates.
    const std::int64_t w = std::int64_t(region.right) - region.left;
    const std::int64_t h = std::int64_t(region.bottom) - region.top;
    fComplex = source.fComplex;
    if (w == 0 || h == 0) { // an empty region: no buffer, as callers expect
        fWidth = int(std::max<std::int64_t>(w, 0));
        fHeight = int(std::max<std::int64_t>(h, 0));
        return;
    }
    // The right and bottom edges are exclusive, so a region may end exactly at the source's width
    // or height.
    if (region.left < 0 || region.top < 0 || w < 0 || h < 0 || region.right > source.fWidth
        || region.bottom > source.fHeight) {
        ShowAlert(QString("The region [%1,%2,%3,%4] lies outside the array of %5 x %6 pixels")
                      .arg(region.left).arg(region.top).arg(region.right).arg(region.bottom)
                      .arg(source.fWidth).arg(source.fHeight));
        return;
    }
    if (!source.HasData() || !Allocate(int(w), int(h), source.fComplex, false))
        return;
    const std::size_t rowFloats = std::size_t(w) * (fComplex ? 2 : 1);
    for (int y = 0; y < fHeight; ++y)
        std::memcpy(At(0, y), source.At(region.left, region.top + y), rowFloats * sizeof(float));
}

// A null region means a whole copy, which also brings the caches and storage order along.
TArray::TArray(const TArray* source, const TIntRect* region)
    : TArray(region ? TArray(*source, *region) : TArray(*source))
{
}

TArray::TArray(int width, int height, const void* data, PixelDataType type)
{
    const bool complex = type == kPixelComplex32 || type == kPixelComplex64;
    if (!Allocate(width, height, complex, true))
        return;
    if (data)
        ConvertRaw(data, type, false);
}

TArray::TArray(int width, int height, int kind, const float* data)
{
    // Zeroing is asked for only without data, since the memcpy below writes every float anyway. A
    // kind other than kComplex makes a real array.
    if (!Allocate(width, height, kind == kComplex, data == nullptr))
        return;
    if (data)
        std::memcpy(fData, data, std::size_t(FloatCount()) * sizeof(float));
}

TArray::TArray(int n, int kind, const float* data) : TArray(n, 1, kind, data) {}

TArray TArray::Uninitialised(int width, int height, bool complex)
{
    TArray a;
    if (width == 0 || height == 0) // an empty operand gives an empty result
        return a;
    a.Allocate(width, height, complex, false);
    return a;
}

// The new array starts from the member defaults, so the swap leaves other empty with 0 counted
// bytes and its destructor takes nothing off the counter.
TArray::TArray(TArray&& other) noexcept
{
    Swap(other);
}

TArray::~TArray()
{
    Release();
}

// The counted bytes and the view flag travel with their buffer, so the counter needs no change. A
// new data member must be added here too, or moved arrays lose it.
void TArray::Swap(TArray& other) noexcept
{
    std::swap(fData, other.fData);
    std::swap(fMean, other.fMean);
    std::swap(fMinimum, other.fMinimum);
    std::swap(fMaximum, other.fMaximum);
    std::swap(fSigma, other.fSigma);
    std::swap(fComplex, other.fComplex);
    std::swap(fCount, other.fCount);
    std::swap(fWidth, other.fWidth);
    std::swap(fHeight, other.fHeight);
    std::swap(fStorage, other.fStorage);
    std::swap(fAllocatedFloats, other.fAllocatedFloats);
    std::swap(fCountedBytes, other.fCountedBytes);
    std::swap(fExternal, other.fExternal);
}

// Release comes first, as it frees the array's own buffer and brings fCountedBytes to 0, where it
// stays while the view lasts.
void TArray::AttachExternalBuffer(float* data, int width, int height, bool complex)
{
    Release();
    fData = data;
    fWidth = width;
    fHeight = height;
    fCount = width * height;
    fComplex = complex;
    fAllocatedFloats = std::int64_t(fCount) * (complex ? 2 : 1);
    fExternal = data != nullptr;
}

// Once ReplaceBuffer has given a former view its own buffer, fExternal is false and this does
// nothing, so that buffer survives.
void TArray::DetachExternalBuffer()
{
    if (!fExternal)
        return;
    fData = nullptr;
    fAllocatedFloats = 0;
    fExternal = false;
}

TArray& TArray::operator=(const TArray& other)
{
    if (this == &other)
        return *this;
    // Only counts are compared: a 2 x 6 array accepts the values of a 3 x 4 one and stays 2 x 6.
    if (fCount != other.fCount) {
        ShowAlert(QString("Trying to equate two arrays of unequal size [%1,%2] = [%3,%4]")
                      .arg(fWidth).arg(fHeight).arg(other.fWidth).arg(other.fHeight));
        return *this;
    }
    // With a matching kind the buffer is reused, so assigning to a view writes into the viewed
    // memory. Otherwise the kind must be set before the memcpy, whose length comes from
    // FloatCount().
    if (fComplex != other.fComplex || fAllocatedFloats < other.FloatCount()) {
        ReplaceBuffer(AllocateFloats(std::size_t(other.FloatCount())), other.FloatCount());
        fComplex = other.fComplex;
    }
    if (fCount > 0)
        std::memcpy(fData, other.fData, std::size_t(FloatCount()) * sizeof(float));
    fMean = other.fMean;
    fMinimum = other.fMinimum;
    fMaximum = other.fMaximum;
    fSigma = other.fSigma;
    fStorage = other.fStorage;
    return *this;
}

TArray& TArray::operator=(std::complex<float> c)
{
    ToComplex();
    for (int i = 0; i < fCount; ++i) {
        fData[2 * i] = c.real();
        fData[2 * i + 1] = c.imag();
    }
    return *this;
}

TArray& TArray::operator=(float v)
{
    if (fComplex) {
        for (int i = 0; i < fCount; ++i) {
            fData[2 * i] = v;
            fData[2 * i + 1] = 0.0f;
        }
    } else {
        std::fill(fData, fData + fCount, v);
    }
    return *this;
}

TArray& TArray::operator=(double v)
{
    return *this = float(v);
}

void TArray::SetCaches(double mean, float minimum, float maximum, double sigma)
{
    fMean = mean;
    fMinimum = minimum;
    fMaximum = maximum;
    fSigma = sigma;
}

void TArray::ResetCaches()
{
    SetCaches(kNoStatistic, float(kNoStatistic), float(kNoStatistic), kNoStatistic);
}

void TArray::ToComplex()
{
    if (fComplex)
        return;
    // Set before the buffer test, so an array without data changes kind too.
    fComplex = true;
    if (!fData)
        return;
    float* pairs = AllocateFloats(2 * std::size_t(fCount));
    // On all cores for large arrays: a fresh buffer's pages are cleared by
    // the thread that first writes them.
    const float* from = fData;
    // Bands write separate ranges of pairs and only read the old buffer, which must outlive them
    // because ReplaceBuffer frees it.
    RunInBands(fCount, ParallelBandCount(fCount, 1, 1 << 20), [from, pairs](int, int begin, int end) {
        for (int i = begin; i < end; ++i) {
            pairs[2 * std::size_t(i)] = from[i];
            pairs[2 * std::size_t(i) + 1] = 0.0f;
        }
    });
    ReplaceBuffer(pairs, 2 * std::int64_t(fCount));
}

void TArray::KeepRealPartInPlace()
{
    if (!fComplex)
        return;
    // Must run upwards: slot i is written only after it has been read, as 2 * i is never below i.
    // The pairs (1,2) (3,4) (5,6) become 1, 3, 5, 4, 5, 6, of which the first three count as
    // pixels.
    for (int i = 0; i < fCount; ++i)
        fData[i] = fData[2 * i];
    fComplex = false;
}

bool TArray::SetComplexFlag(bool complex)
{
    // Only the reading of the buffer changes, no value moves. For 100 pixels a buffer of 100
    // floats is refused, while the 200 kept by KeepRealPartInPlace are accepted.
    if (complex && fAllocatedFloats < 2 * std::int64_t(fCount)) {
        ShowAlert("The array's buffer is too small to be read as complex");
        return false;
    }
    fComplex = complex;
    return true;
}

void TArray::StoreRealParts(float scale)
{
    // Complex to real: the real parts (scaled) go into a buffer of count floats.
    if (!fComplex)
        return;
    fComplex = false;
    if (!fData)
        return;
    float* real = AllocateFloats(std::size_t(fCount));
    const float* src = fData;
    if (scale == 1.0f) {
        for (int i = 0; i < fCount; ++i)
            real[i] = src[2 * i];
    } else {
        for (int i = 0; i < fCount; ++i)
            real[i] = src[2 * i] * scale;
    }
    ReplaceBuffer(real, fCount);
}

bool ReleaseEmptyArray(TArray*& slot)
{
    if (!slot)
        return false;
    if (!slot->HasData()) {
        delete slot; // the destructor takes its counted bytes off
        slot = nullptr;
        return false;
    }
    return true;
}
