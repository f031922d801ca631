#pragma once
// Dense nx x ny x nz block of single-precision values, real or complex
// (interleaved real and imaginary parts): the voxel store of every volume.
//
// Voxel (x, y, z) is element x + nx * (y + ny * z). Storage order 0 is
// real-space order; 1 is the order a forward transform leaves (the display
// centre nx/2, ny/2, nz/2 stored at index 0). Buffers are counted in the
// array-memory counter shared with TArray and are aligned for the FFT library.
//
// Constructors throw a plain character string ("Out of Memory", or
// "Invalid 3D array size" for sizes that are not positive) on failure.
#include <complex>
#include <cstdint>

#include <fftw3.h>

#include "core/TObject.h"
#include "stack/TIntBox.h"

// Extremes of a complex array: moduli, real parts, imaginary parts, phases.
struct TComplexExtrema {
    double minModulus = 0.0;
    double maxModulus = 0.0;
    double minReal = 0.0;
    double maxReal = 0.0;
    double minImaginary = 0.0;
    double maxImaginary = 0.0;
    float minPhase = 0.0f;
    float maxPhase = 0.0f;
};

class TArray3D : public TObject {
public:
    enum Kind { kReal = 1, kComplex = 2 };
    using Complex = std::complex<float>;

    // kind 2 complex, anything else real; data copied (count or 2 x count
    // floats), or zeros when null.
    TArray3D(int nx, int ny, int nz, int kind = kReal, const float* data = nullptr);
    // Complex array: real parts from re, imaginary parts from im (first
    // count values of each); storage order from re.
    TArray3D(const TArray3D& re, const TArray3D& im);
    // Whole copy, or the half-open box of src. Storage order 0: the box is
    // clamped to src. Storage order 1: the box is in display coordinates and
    // the copy keeps reciprocal-space order.
    TArray3D(const TArray3D* src, const TIntBox* box);
    TArray3D(const TArray3D& src);
    ~TArray3D() override;

    // ---- fields ----
    float* Data() { return fData; }
    const float* Data() const { return fData; }
    int Nx() const { return fNx; }
    int Ny() const { return fNy; }
    int Nz() const { return fNz; }
    std::int64_t Count() const { return fCount; }
    std::int64_t SectionCount() const { return std::int64_t(fNx) * fNy; }
    bool IsComplex() const { return fComplex; }
    std::int64_t FloatCount() const { return fComplex ? 2 * fCount : fCount; }
    std::int64_t Bytes() const { return FloatCount() * 4; }
    int Storage() const { return fStorage; }
    void SetStorage(int order) { fStorage = order; }

    // ---- access ----
    // Plain index rule, no wrapping, no bounds check (complex: real part).
    float* At(int x, int y, int z) { return fData + Offset(x, y, z); }
    const float* At(int x, int y, int z) const { return fData + Offset(x, y, z); }
    // Value (complex: modulus); in storage order 1 the coordinates are display
    // coordinates.
    double GetValue(int x, int y, int z) const;
    // Trilinear interpolation of GetValue; coordinates within 0 .. n-1.
    float GetInterpolatedValue(float x, float y, float z) const;
    // Overwrites the four neighbours in plane trunc(z) with bilinear weights;
    // out-of-range coordinates are ignored.
    void SetInterpolatedValue(float x, float y, float z, float value);
    void SetInterpolatedValue(float x, float y, float z, Complex value);

    // ---- statistics (never cached) ----
    void Extrema(double out[2]) const;
    void ComplexExtrema(TComplexExtrema& out) const;
    float Maximum(int* x, int* y, int* z) const;
    float Minimum(int* x, int* y, int* z) const;
    float Mean() const;
    double StandardDeviation() const;
    double GetNorm() const;

    // ---- Fourier transforms (all axes of size above 1) ----
    void FFT();
    void InverseFFT(bool keepComplex, bool normalize);
    void IFFT(bool keepComplex, bool normalize);

    // ---- conversions and reshaping ----
    void MakeComplex();
    void RealPart();
    void ImaginaryPart();
    void Modulus();
    void Phase();
    void Intensity();
    void ConvertToReciprocalSpaceStorage();
    void Repeat(int rx, int ry, int rz);

    // ---- operators ----
    TArray3D& operator=(const TArray3D& other);
    TArray3D& operator=(Complex value);
    TArray3D& operator=(float value);
    TArray3D& operator+=(const TArray3D& other);
    TArray3D& operator+=(Complex value);
    TArray3D& operator+=(float value);
    TArray3D& operator-=(const TArray3D& other);
    TArray3D& operator-=(Complex value);
    TArray3D& operator-=(float value);
    TArray3D& operator*=(const TArray3D& other);
    TArray3D& operator*=(Complex value);
    TArray3D& operator*=(float value);
    TArray3D& operator/=(const TArray3D& other);
    TArray3D& operator/=(Complex value);
    TArray3D& operator/=(float value);

    // ---- element-wise functions ----
    void abs();
    void acos();
    void acosh();
    void asin();
    void asinh();
    void atan();
    void atanh();
    void cos();
    void cosh();
    void sin();
    void sinh();
    void tan();
    void tanh();
    void exp();
    void log();
    void log10();
    void log2();
    void pow10();
    void pow2();
    void pow(float p);
    void sqr();
    void sqrt();
    void ceiling(float c);
    void floor(float f);
    void atan2();

    // ---- sections (for the volume image) ----
    float* Section(int z) { return fData + (fComplex ? 2 : 1) * SectionCount() * z; }
    const float* Section(int z) const { return fData + (fComplex ? 2 : 1) * SectionCount() * z; }

private:
    float* fData = nullptr;
    std::int64_t fCount = 0;
    int fNx = 0;
    int fNy = 0;
    int fNz = 0;
    bool fComplex = false;
    int fStorage = 0;

    std::int64_t Offset(int x, int y, int z) const
    {
        const std::int64_t i = x + std::int64_t(fNx) * (y + std::int64_t(fNy) * z);
        return fComplex ? 2 * i : i;
    }
    void Allocate(int nx, int ny, int nz, bool complex, bool zeroed);
    // Replaces the buffer by one of the given kind, adjusting the counter.
    void ReplaceBuffer(float* data, bool complex);
    void KeepPart(int part);
    void Transform(int sign);
    bool SameCount(const TArray3D& other, const char* alert) const;
    template <class RealOp, class ComplexOp> void Apply(RealOp r, ComplexOp c);
};

// Cached in-place plan for complex transforms of nz x ny x nx values
// (sign -1 forward, +1 inverse), made under the planner lock on a scratch
// buffer. Owned by the cache.
fftwf_plan CachedVolumePlan(int nx, int ny, int nz, int sign, bool aligned);
