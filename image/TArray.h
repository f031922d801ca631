#pragma once
// Two-dimensional pixel array of 32-bit floats, real or complex (interleaved
// real and imaginary parts), with cached statistics and a storage-order flag.
//
// Pixel (x, y) is element y * width + x. Storage order 0 is real-space
// order; 1 is the order a forward transform leaves (zero frequency first).
// The four caches hold -99999 when not computed. The array's own in-place
// arithmetic, functions, conversions and transforms leave them alone: code
// that changes pixel values through them calls ResetCaches() afterwards.
//
// Every pixel buffer is counted in ArrayMemory() (ArrayMemory.h). Sizes that
// are not positive or exceed kMaxArrayPixels are refused with an alert: the
// array is then empty (no buffer, HasData() false).
#include <complex>
#include <cstdint>
#include <vector>

#include <fftw3.h>

#include "core/ValueTypes.h"
#include "image/ArrayMemory.h"
#include "image/PixelDataType.h"

class TKernel;

constexpr double kNoStatistic = -99999.0;

class TArray {
public:
    enum Kind { kReal = 1, kComplex = 2 };

    // ---- construction ----
    // Rows of doubles: width = length of the first row (shorter rows are
    // padded with 0), height = number of rows.
    explicit TArray(const std::vector<std::vector<double>>& rows);
    // Complex array from two real arrays of equal count (real parts of the
    // first, imaginary parts from the second); shape and storage of the first.
    TArray(const TArray& realPart, const TArray& imaginaryPart);
    // Whole copy: values, kind, caches and storage flag.
    TArray(const TArray& source);
    explicit TArray(const TArray* source);
    // Region copy: columns left..right-1 of rows top..bottom-1; caches
    // -99999, storage 0. An empty region gives an array without buffer.
    TArray(const TArray& source, const TIntRect& region);
    TArray(const TArray* source, const TIntRect* region);
    // Converted from raw pixel data (null data gives zeros).
    TArray(int width, int height, const void* data, PixelDataType type);
    // kind 1 real, 2 complex; copies count (or 2 x count) floats, or zeros.
    TArray(int width, int height, int kind, const float* data = nullptr);
    // One row of n pixels.
    TArray(int n, int kind, const float* data = nullptr);
    TArray(TArray&& other) noexcept;
    ~TArray();
    // A counted array whose values are not set: for code that fills every
    // value at once. Width or height 0 gives an empty array without alert.
    static TArray Uninitialised(int width, int height, bool complex);

    // Equal counts required (shape kept); otherwise an alert and no change.
    TArray& operator=(const TArray& other);
    TArray& operator=(std::complex<float> c); // makes a real array complex
    TArray& operator=(float v);               // imaginary parts become 0
    TArray& operator=(double v);
    void Swap(TArray& other) noexcept;        // exchanges everything

    // ---- views of storage owned elsewhere ----
    // Shows width x height values of a buffer the array does not own (a
    // volume's section): nothing is counted or freed for it. Operations that
    // need a buffer of another size or kind give the array one of its own.
    void AttachExternalBuffer(float* data, int width, int height, bool complex);
    // Forgets the viewed buffer; the array is then empty.
    void DetachExternalBuffer();
    bool IsView() const { return fExternal; }

    // ---- fields ----
    float* Data() { return fData; }
    const float* Data() const { return fData; }
    bool HasData() const { return fData != nullptr; }
    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    int Count() const { return fCount; }
    bool IsComplex() const { return fComplex; }
    int FloatCount() const { return fComplex ? 2 * fCount : fCount; }
    std::int64_t Bytes() const { return std::int64_t(FloatCount()) * 4; }
    int Storage() const { return fStorage; }
    void SetStorage(int storage) { fStorage = storage; }

    double CachedMean() const { return fMean; }
    float CachedMinimum() const { return fMinimum; }
    float CachedMaximum() const { return fMaximum; }
    double CachedStandardDeviation() const { return fSigma; }
    void SetCaches(double mean, float minimum, float maximum, double sigma);
    void ResetCaches(); // all four back to -99999

    // ---- kind ----
    void ToComplex();
    // Real parts moved to the front of the same buffer; the buffer keeps its
    // complex size and the counter is unchanged.
    void KeepRealPartInPlace();
    // Sets the complex flag by hand (after KeepRealPartInPlace). Refused with
    // an alert when the buffer is too small for a complex array.
    bool SetComplexFlag(bool complex);

    // ---- arithmetic (kinds promote to complex) ----
    TArray& operator*=(const TArray& other);
    TArray& operator*=(std::complex<float> c);
    TArray& operator*=(float x);
    TArray& operator+=(const TArray& other);
    TArray& operator+=(std::complex<float> c);
    TArray& operator+=(float x);
    TArray& operator-=(const TArray& other);
    TArray& operator-=(std::complex<float> c);
    TArray& operator-=(float x);
    TArray& operator/=(const TArray& other);
    TArray& operator/=(std::complex<float> c);
    TArray& operator/=(float x); // x = 0 changes nothing
    // Remainder of whole-number parts, sign of the dividend; a divisor whose
    // whole-number part is 0 leaves the value. Complex arrays part by part.
    TArray& operator%=(const TArray& other);
    TArray& operator%=(float x);
    TArray& operator^=(const TArray& exponents);
    TArray& operator^=(float p);

    // Rectangle (left, top, right, bottom; right and bottom exclusive) with
    // wrap-around at every edge.
    TArray CopyRegionWrapped(const TIntRect& rect) const;
    // In place, periodic edges, kernel not mirrored.
    TArray& Convolute(const TKernel& kernel);
    // Real: sum of products; complex: |sum of this x conj(other)|; mixed: 0.
    double InnerProduct(const TArray& other) const;

    // ---- Fourier transforms and storage order ----
    void FFT();
    void IFFT(bool keepComplex, bool normalize);
    void InverseFFT(bool keepComplex, bool normalize) { IFFT(keepComplex, normalize); }
    // With a caller's plan for in-place transforms of this size and direction.
    void FFTWithPlan(fftwf_plan plan);
    void IFFTWithPlan(fftwf_plan plan, bool keepComplex, bool normalize);
    void ConvertToReciprocalSpaceStorage();
    void ConvertToRealSpaceStorage(); // exact inverse of the above
    void ConvertStorage(int mode);    // reorder with a vertical mirror
    void FlipVertically();
    // Normalised autocorrelation (1 at zero shift, row height-1 after the
    // flip); an array of zeros correlates to zeros. Returns false and leaves
    // zeros when there is no data or a value is not finite.
    bool AutoCorrelation();
    // Phase correlation with other (same size) at a fixed cut-off of a third
    // of a cycle per pixel. Both arrays are transformed in place: this one
    // ends as the masked cross-power spectrum, other as its masked transform.
    // A new real array with zero lag at (W/2, H/2), or null.
    TArray* PhaseCorrelation(TArray* other);

    // Addresses into the buffer (the real part when complex).
    float* At(int x, int y) { return fData + PixelOffset(x, y); }
    const float* At(int x, int y) const { return fData + PixelOffset(x, y); }
    // Coordinates wrap round the size (any value, any multiple).
    float* AtWrapped(int x, int y) { return fData + PixelOffset(WrapX(x), WrapY(y)); }
    const float* AtWrapped(int x, int y) const { return fData + PixelOffset(WrapX(x), WrapY(y)); }
    float* RealAtWrapped(int x, int y) { return AtWrapped(x, y); }
    float* ImaginaryAtWrapped(int x, int y) { return AtWrapped(x, y) + 1; }
    int WrapX(int x) const { return Wrap(x, fWidth); }
    int WrapY(int y) const { return Wrap(y, fHeight); }

    float InterpolatedReal(float x, float y) const;
    float InterpolatedImaginary(float x, float y) const;
    // At display positions (zero frequency centred in reciprocal storage).
    float ValueAt(float x, float y) const; // modulus when complex
    float PhaseAt(float x, float y) const; // 0 for a real array

    // ---- statistics (region: fractions top, left, bottom, right) ----
    double GetMean(const TDoubleRect* region = nullptr);
    float GetMaximum(const TDoubleRect* region = nullptr);
    float GetMinimum(const TDoubleRect* region = nullptr);
    double GetStandardDeviation(const TDoubleRect* region = nullptr); // population
    double GetRMS(const TDoubleRect* region = nullptr) const;
    double GetSum() const;
    double GetNorm() const;
    float FindMaximum(int* x, int* y);
    float FindMinimum(int* x, int* y);
    float GetMedian(bool ignoreZeros) const; // moduli when complex; 0 when empty
    void GetComplexMean(float out[2], const TDoubleRect* region = nullptr) const;
    void GetComplexMaximum(float out[2], const TDoubleRect* region = nullptr) const;
    void GetComplexMinimum(float out[2], const TDoubleRect* region = nullptr) const;
    void GetComplexRMS(float out[2], const TDoubleRect* region = nullptr) const;
    void GetComplexStandardDeviation(float out[2], const TDoubleRect* region = nullptr) const;

    // ---- element-wise functions (complex forms are the complex functions) ----
    void Abs(); // complex: |re| and |im| separately
    void Acos();
    void Acosh();
    void Asin();
    void Asinh();
    void Atan();
    void Atanh();
    void Cos();
    void Cosh();
    void Sin();
    void Sinh();
    void Tan();
    void Tanh();
    void Exp();
    void Log();
    void Log10();
    void Log2();
    void Pow10();
    void Pow2();
    void Pow(float p);
    void Sqr();
    void Sqrt();
    void Ceiling(float maximum);
    void Floor(float minimum);
    void Clip(float minimum, float maximum);
    // Takes other's value where it is smaller; counts and kinds must agree.
    void ElementwiseMinimum(const TArray& other);
    void Conjugate();
    void Sort(); // values ascending in place

    // ---- conversions ----
    void Real(bool toRealSpace);
    void Real();
    void Imaginary(bool toRealSpace);
    void Modulus(bool toRealSpace);
    void ModulusSquared(bool toRealSpace);
    void Phase(bool fullCircle); // fullCircle: [0, 2pi), else (-pi, pi]
    void Atan2();
    void Polar();
    void Rect();
    void LogPolar();
    void LogRect();

    // ---- resizing, shifting, rotational averages, raw import ----
    bool Resize(int newWidth, int newHeight);
    bool Repeat(int nx, int ny);
    void Shift(float dx, float dy);
    void RotationalAverage(float gammaDegrees);
    void RotationalSum(float gammaDegrees);
    // out = this x the window of source of this size centred at
    // (centreX, centreY), wrapping round source's edges. out may be this.
    bool MultiplyWithWrappedWindow(const TArray& source, int centreX, int centreY, TArray* out) const;
    // Converts width x height elements into the array (types 1 to 11);
    // transposed reads the data column by column.
    void SetData(const void* data, PixelDataType type, bool transposed);

    // ---- projections (image processing) ----
    // Sums every pixel (in quarters) into the sinogram: columns are the
    // angles k x 180 / width, rows the detector bins. The caller zeroes it.
    void RadonTransform(TArray* sinogram) const;
    // One projection at an angle in degrees into a one-row array (zeroed).
    void RadonProjection(TArray* row, float degrees) const;
    // Unfiltered back-projection of the sinogram held by this array; angles
    // along x: the columns are the angles. A new real array, or null.
    TArray* BackProjectSinogram(int width, int height, bool anglesAlongX) const;

private:
    TArray() = default; // empty, uncounted

    float* fData = nullptr;
    double fMean = kNoStatistic;
    float fMinimum = float(kNoStatistic);
    float fMaximum = float(kNoStatistic);
    double fSigma = kNoStatistic;
    bool fComplex = false;
    int fCount = 0;
    int fWidth = 0;
    int fHeight = 0;
    int fStorage = 0;
    std::int64_t fAllocatedFloats = 0; // buffer size (may exceed FloatCount)
    std::int64_t fCountedBytes = 0;    // what this array added to the counter
    bool fExternal = false;            // fData belongs to someone else

    static int Wrap(int v, int n) { int r = v % n; return r < 0 ? r + n : r; }
    std::size_t PixelOffset(int x, int y) const
    {
        const std::size_t i = std::size_t(y) * std::size_t(fWidth) + std::size_t(x);
        return fComplex ? 2 * i : i;
    }

    // Allocates a buffer for width x height of the given kind (zeroed when
    // asked) and counts it. False (with an alert) for an invalid size.
    bool Allocate(int width, int height, bool complex, bool zeroed);
    // Replaces the buffer by `floats` new floats, adjusting the counter.
    void ReplaceBuffer(float* newData, std::int64_t floats);
    void Release();
    void ConvertRaw(const void* data, PixelDataType type, bool transposed);
    bool SameCount(const TArray& other, const char* verb, char symbol) const;
    void StoreRealParts(float scale);
    void TransformInPlace(fftwf_plan plan, int sign);
    void FinishInverse(bool keepComplex, bool normalize);
    void ReorderQuadrants(int shiftX, int shiftY);
    void RegionBounds(const TDoubleRect& region, int& row0, int& row1, int& col0, int& col1) const;
    template <typename F> void ForEachRegionValue(const TDoubleRect& region, F&& f) const;
    float DisplayPart(int x, int y, int part) const;
    float InterpolateStored(float x, float y, int part) const;
    float InterpolateDisplay(float x, float y, int part) const;
    void RotationalRings(float gammaDegrees, bool sum);
    template <typename F> void ApplyComplex(F&& f);
    void ResampleReal(int mode);

    friend TArray operator*(const TArray& a, const TArray& b);
    friend TArray operator+(const TArray& a, const TArray& b);
    friend TArray operator-(const TArray& a, const TArray& b);
    friend TArray operator/(const TArray& a, const TArray& b);
    friend TArray operator/(float x, const TArray& a);
    friend TArray operator*(float x, const TArray& a);
    friend TArray ExpI(const TArray& x);
    friend bool ReleaseEmptyArray(TArray*& slot);
};

// New arrays, promoted to complex when either operand is; unequal counts
// show an alert and give a whole copy of a.
TArray operator*(const TArray& a, const TArray& b);
TArray operator+(const TArray& a, const TArray& b);
TArray operator-(const TArray& a, const TArray& b);
TArray operator/(const TArray& a, const TArray& b);
TArray operator*(float x, const TArray& a);
TArray operator/(float x, const TArray& a);

// exp(i x) as a new complex array; x is untouched.
TArray ExpI(const TArray& x);

// For code that creates arrays and tests them at once: false when the slot
// is empty, or when its array has no buffer (the array is then deleted and
// the slot cleared); true otherwise.
bool ReleaseEmptyArray(TArray*& slot);
