// Element-wise arithmetic with promotion to complex, wrapped region copies,
// kernel convolution and the inner product.
#include "image/TArray.h"

#include <cmath>
#include <cstring>

#include "core/Alerts.h"
#include "image/ArrayKernels.h"
#include "image/TKernel.h"

// Hot element loops; scoped so that files sharing a unity batch keep their own flags.
#pragma GCC push_options
#pragma GCC optimize("O3")

namespace {

// Combines arrays with arrays or scalars element by element, and also copies wrapped regions,
// convolves and correlates. The array operators check that the counts agree, then Combine picks a
// loop from the operation and the kinds of both operands. In-place forms write over their own
// buffer unless a real array must become complex; then a new buffer is filled from the old one and
// handed to ReplaceBuffer. The free operators write into a fresh array from Uninitialised instead,
// so their loops must set every value. Arrays without a buffer pass through the arithmetic
// operators unharmed on the left-hand side.
enum class Op { Multiply, Add, Subtract, Divide };

// out = a op b over n pixels; out is complex when either operand is. out may
// be a when a already has the result's kind (everything is read before it
// is written at each index).
void Combine(Op op, const float* a, bool ac, const float* b, bool bc, float* out, int n)
{
    if (!ac && !bc) {
        switch (op) {
        case Op::Multiply: ArrayMultiply(a, b, out, n); break;
        case Op::Add:
#pragma GCC ivdep
            for (int i = 0; i < n; ++i)
                out[i] = a[i] + b[i];
            break;
        case Op::Subtract: ArraySubtract(a, b, out, n); break;
        case Op::Divide: ArrayDivide(a, b, out, n); break;
        }
        return;
    }
    if (ac && bc) {
        switch (op) {
        case Op::Multiply: ComplexMultiplyArrays(a, b, out, n); break;
        case Op::Add:
#pragma GCC ivdep
            // Real and imaginary parts add independently, so the pairs are treated as 2 * n plain
            // floats.
            for (int i = 0; i < 2 * n; ++i)
                out[i] = a[i] + b[i];
            break;
        case Op::Subtract:
#pragma GCC ivdep
            for (int i = 0; i < 2 * n; ++i)
                out[i] = a[i] - b[i];
            break;
        case Op::Divide:
#pragma GCC ivdep
            // Multiplies above and below by the conjugate of the divisor. For (1 + 2i) / (3 + 4i),
            // m is 25 and the result is 11/25 + 2/25 i = 0.44 + 0.08i. All four parts are loaded
            // first, because out may be a and the first store would otherwise spoil ar for the
            // second.
            for (int i = 0; i < n; ++i) {
                const float ar = a[2 * i], ai = a[2 * i + 1], c = b[2 * i], d = b[2 * i + 1];
                const float m = c * c + d * d;
                out[2 * i] = (ar * c + ai * d) / m;
                out[2 * i + 1] = (ai * c - ar * d) / m;
            }
            break;
        }
        return;
    }
    if (ac) { // complex a, real b
        switch (op) {
        case Op::Multiply: ComplexMultiplyRealArray(a, b, out, n); break;
        case Op::Add:
#pragma GCC ivdep
            // A real operand touches only the real part, but the imaginary part is still copied,
            // since out may be a separate, unset buffer.
            for (int i = 0; i < n; ++i) {
                const float r = a[2 * i] + b[i], im = a[2 * i + 1];
                out[2 * i] = r;
                out[2 * i + 1] = im;
            }
            break;
        case Op::Subtract: ComplexSubtractRealArray(a, b, out, n); break;
        case Op::Divide:
#pragma GCC ivdep
            for (int i = 0; i < n; ++i) {
                const float r = b[i], ar = a[2 * i], ai = a[2 * i + 1];
                out[2 * i] = ar / r;
                out[2 * i + 1] = ai / r;
            }
            break;
        }
        return;
    }
    // real a, complex b: out is a different (complex) buffer
    switch (op) {
    // Multiplication gives the same result in either order, so the operands are swapped to put the
    // complex one first.
    case Op::Multiply: ComplexMultiplyRealArray(b, a, out, n); break;
    case Op::Add:
#pragma GCC ivdep
        for (int i = 0; i < n; ++i) {
            out[2 * i] = a[i] + b[2 * i];
            out[2 * i + 1] = b[2 * i + 1];
        }
        break;
    case Op::Subtract:
#pragma GCC ivdep
        // Subtracting a complex number from a real one flips the sign of its imaginary part: 5 -
        // (2 + 3i) = 3 - 3i.
        for (int i = 0; i < n; ++i) {
            out[2 * i] = a[i] - b[2 * i];
            out[2 * i + 1] = -b[2 * i + 1];
        }
        break;
    case Op::Divide:
#pragma GCC ivdep
        // Here v / (c + di) becomes v * (c - di) / m; 10 / (3 + 4i) gives 30/25 - 40/25 i = 1.2 -
        // 1.6i.
        for (int i = 0; i < n; ++i) {
            const float v = a[i], c = b[2 * i], d = b[2 * i + 1];
            const float m = c * c + d * d;
            out[2 * i] = v * c / m;
            out[2 * i + 1] = -v * d / m;
        }
        break;
    }
}

// The word completes the alert text "Trying to ... two arrays". The empty string after the switch
// serves only a value outside the enumeration.
const char* Verb(Op op)
{
    switch (op) {
    case Op::Multiply: return "multiply";
    case Op::Add: return "add";
    case Op::Subtract: return "subtract";
    case Op::Divide: return "divide";
    }
    return "";
}

char Symbol(Op op)
{
    switch (op) {
    case Op::Multiply: return '*';
    case Op::Add: return '+';
    case Op::Subtract: return '-';
    case Op::Divide: return '/';
    }
    return ' ';
}

void UnequalAlert(const char* verb, char symbol, const TArray& a, const TArray& b)
{
    ShowAlert(QString::asprintf("Trying to %s two arrays of unequal size [%d,%d] %c [%d,%d]", verb, a.Width(),
                                a.Height(), symbol, b.Width(), b.Height()));
}

// Allocation of a promoted result, reported as the array operators report it.
float* AllocateChecked(std::size_t floats)
{
    // Callers allocate before they change any member, so the array still holds its old values when
    // the exception leaves here.
    try {
        return AllocateFloats(floats);
    } catch (const std::bad_alloc&) {
        // The size is capped at INT32_MAX because it is passed on as an int.
        CheckAllocation(false, int(std::min<std::size_t>(floats, INT32_MAX)));
        throw;
    }
}

} // namespace

// Compares pixel counts, not shapes: a 2 x 6 and a 3 x 4 array are combined index by index.
bool TArray::SameCount(const TArray& other, const char* verb, char symbol) const
{
    if (fCount == other.fCount)
        return true;
    UnequalAlert(verb, symbol, *this, other);
    return false;
}


// The count is checked before the buffer, so unequal sizes raise the alert even when this array is
// empty. Only real op complex needs a larger buffer, and Combine must finish reading fData before
// ReplaceBuffer frees it. In the other cases the result has this array's kind and goes straight
// over fData, which Combine allows.
#define QUOREL_IN_PLACE_ARRAY_OP(symbolOp, op)                                                        \
    TArray& TArray::operator symbolOp(const TArray& other)                                            \
    {                                                                                                 \
        if (!SameCount(other, Verb(op), Symbol(op)) || !fData)                                       \
            return *this;                                                                             \
        if (!fComplex && other.fComplex) {                                                            \
            float* out = AllocateChecked(2 * std::size_t(fCount));                                   \
            Combine(op, fData, false, other.fData, true, out, fCount);                                \
            ReplaceBuffer(out, 2 * std::int64_t(fCount));                                             \
            fComplex = true;                                                                          \
        } else {                                                                                      \
            Combine(op, fData, fComplex, other.fData, other.fComplex, fData, fCount);                 \
        }                                                                                             \
        return *this;                                                                                 \
    }

QUOREL_IN_PLACE_ARRAY_OP(*=, Op::Multiply)
QUOREL_IN_PLACE_ARRAY_OP(+=, Op::Add)
QUOREL_IN_PLACE_ARRAY_OP(-=, Op::Subtract)
QUOREL_IN_PLACE_ARRAY_OP(/=, Op::Divide)

#undef QUOREL_IN_PLACE_ARRAY_OP

namespace {

TArray NewArrayOp(Op op, const TArray& a, const TArray& b)
{
    if (a.Count() != b.Count()) {
        UnequalAlert(Verb(op), Symbol(op), a, b);
        return TArray(a);
    }
    const bool complex = a.IsComplex() || b.IsComplex();
    // The result takes the shape of a and starts with storage order 0 and unset caches; neither is
    // carried over from the operands.
    TArray result = TArray::Uninitialised(a.Width(), a.Height(), complex);
    if (result.HasData() && a.HasData())
        Combine(op, a.Data(), a.IsComplex(), b.Data(), b.IsComplex(), result.Data(), a.Count());
    return result;
}

} // namespace

TArray operator*(const TArray& a, const TArray& b) { return NewArrayOp(Op::Multiply, a, b); }
TArray operator+(const TArray& a, const TArray& b) { return NewArrayOp(Op::Add, a, b); }
TArray operator-(const TArray& a, const TArray& b) { return NewArrayOp(Op::Subtract, a, b); }
TArray operator/(const TArray& a, const TArray& b) { return NewArrayOp(Op::Divide, a, b); }

TArray operator*(float x, const TArray& a)
{
    TArray result = TArray::Uninitialised(a.Width(), a.Height(), a.IsComplex());
    // FloatCount() covers both parts of each pixel, so a complex array is scaled as a whole.
    if (result.HasData() && a.HasData())
        ArrayScale(a.Data(), x, result.Data(), a.FloatCount());
    return result;
}

TArray operator/(float x, const TArray& a)
{
    TArray result = TArray::Uninitialised(a.Width(), a.Height(), a.IsComplex());
    if (!result.HasData() || !a.HasData())
        return result;
    const float* s = a.Data();
    float* d = result.Data();
    const int n = a.Count();
    if (!a.IsComplex()) {
#pragma GCC ivdep
        for (int i = 0; i < n; ++i)
            d[i] = x / s[i];
    } else {
#pragma GCC ivdep
        // The same conjugate rule as in Combine, with x as the real dividend: 10 over a pixel of 3
        // + 4i gives 1.2 - 1.6i.
        for (int i = 0; i < n; ++i) {
            const float c = s[2 * i], e = s[2 * i + 1];
            const float m = c * c + e * e;
            d[2 * i] = x * c / m;
            d[2 * i + 1] = -x * e / m;
        }
    }
    return result;
}

// ---- scalars ----

TArray& TArray::operator*=(float x)
{
    if (fData)
        ArrayScale(fData, x, fData, FloatCount());
    return *this;
}

TArray& TArray::operator+=(float x)
{
    if (x == 0.0f || !fData)
        return *this;
    // A stride of 2 reaches only the real parts of a complex array, so (1 + 2i) += 3 gives 4 + 2i.
    StridedAddScalar(fData, fComplex ? 2 : 1, &x, fData, fComplex ? 2 : 1, fCount);
    return *this;
}

TArray& TArray::operator-=(float x)
{
    return *this += -x;
}

TArray& TArray::operator/=(float x)
{
    if (x == 0.0f)
        return *this;
    // Multiplies by the reciprocal rounded to float, so the last bit can differ from a direct
    // division; for powers of two such as 4 the reciprocal 0.25 is exact.
    return *this *= float(1.0f / x);
}

TArray& TArray::operator*=(std::complex<float> c)
{
    if (!fData)
        return *this;
    const float s[2] = {c.real(), c.imag()};
    if (!fComplex) {
        float* out = AllocateChecked(2 * std::size_t(fCount));
        // A real v becomes v * c: 2 times (3 + 4i) is stored as the pair 6, 8. This needs twice
        // the floats, hence the separate buffer.
        for (int i = 0; i < fCount; ++i) {
            out[2 * i] = fData[i] * s[0];
            out[2 * i + 1] = fData[i] * s[1];
        }
        ReplaceBuffer(out, 2 * std::int64_t(fCount));
        fComplex = true;
    } else {
        ComplexMultiplyScalar(fData, s, fData, fCount);
    }
    return *this;
}

TArray& TArray::operator+=(std::complex<float> c)
{
    if (!fData)
        return *this;
    // The array becomes complex even when c has no imaginary part.
    ToComplex();
    const float s[2] = {c.real(), c.imag()};
    ComplexAddScalar(fData, s, fData, fCount);
    return *this;
}

TArray& TArray::operator-=(std::complex<float> c)
{
    return *this += -c;
}

TArray& TArray::operator/=(std::complex<float> c)
{
    if (!fData)
        return *this;
    ToComplex();
    const float m = c.real() * c.real() + c.imag() * c.imag();
    const float cr = c.real(), ci = c.imag();
    // Both parts are read before either is written, because the division runs in place. With c = 3
    // + 4i, the pixel 1 + 2i becomes 0.44 + 0.08i.
    for (int i = 0; i < fCount; ++i) {
        const float a = fData[2 * i], b = fData[2 * i + 1];
        fData[2 * i] = (a * cr + b * ci) / m;
        fData[2 * i + 1] = (b * cr - a * ci) / m;
    }
    return *this;
}

// ---- remainder and power ----

namespace {

// Remainder of the whole-number parts with the dividend's sign; done on
// doubles so no value can overflow an integer. A zero divisor leaves v.
inline float WholeRemainder(float v, float divisor)
{
    // Both numbers lose their fraction first: 7.8 with divisor 3.5 gives 7 mod 3 = 1, and -7.8
    // gives -1. A divisor such as 0.9 truncates to 0 and leaves v, as do infinite and not-a-number
    // operands.
    const double d = std::trunc(double(divisor));
    if (d == 0.0 || !std::isfinite(d) || !std::isfinite(v))
        return v;
    return float(std::fmod(std::trunc(double(v)), d));
}

} // namespace

TArray& TArray::operator%=(const TArray& other)
{
    if (fCount != other.fCount) {
        ShowAlert(QString::asprintf("Trying to perform a mod of two arrays of unequal size [%d,%d] 'ModEqual [%d,%d]",
                                    fWidth, fHeight, other.fWidth, other.fHeight));
        return *this;
    }
    if (!fData)
        return *this;
    const int per = fComplex ? 2 : 1;
    // For a real array with a complex divisor, p stays 0 and only the divisor's real part is used.
    // The divisor is copied into d before v is written, so an array can be its own divisor.
    for (int i = 0; i < fCount; ++i) {
        for (int p = 0; p < per; ++p) {
            // part by part when both are complex; a real divisor serves both parts
            const float d = other.fComplex ? other.fData[2 * i + (fComplex ? p : 0)] : other.fData[i];
            float& v = fData[std::size_t(i) * per + p];
            v = WholeRemainder(v, d);
        }
    }
    return *this;
}

TArray& TArray::operator%=(float x)
{
    if (x == 0.0f || !fData)
        return *this;
    const int n = FloatCount();
    // Treats the two parts of a complex pixel as separate numbers. With x = 0.5 the loop runs but
    // changes nothing, since the divisor truncates to 0.
    for (int i = 0; i < n; ++i)
        fData[i] = WholeRemainder(fData[i], x);
    return *this;
}

TArray& TArray::operator^=(float p)
{
    if (!fData)
        return *this;
    if (!fComplex) {
        // A zero pixel stays 0 for every power, where std::pow would give 1 for p = 0 and infinity
        // for a negative p.
        for (int i = 0; i < fCount; ++i)
            fData[i] = fData[i] == 0.0f ? 0.0f : std::pow(fData[i], p);
        return *this;
    }
    // Works in polar form: the modulus is raised to p and the angle multiplied by p. For 2i
    // squared, r = 2 and theta = pi/2, so m = 4 at angle pi, which is -4 up to rounding.
    for (int i = 0; i < fCount; ++i) {
        const float re = fData[2 * i], im = fData[2 * i + 1];
        const float r = std::sqrt(re * re + im * im);
        const float theta = std::atan2(im, re);
        const float m = float(std::pow(double(r), double(p)));
        fData[2 * i] = std::cos(theta * p) * m;
        fData[2 * i + 1] = std::sin(theta * p) * m;
    }
    return *this;
}

TArray& TArray::operator^=(const TArray& exponents)
{
    if (fCount != exponents.fCount) {
        ShowAlert(QString::asprintf("Trying to raise an array to the power of an array of unequal size [%d,%d] ^ [%d,%d]",
                                    fWidth, fHeight, exponents.fWidth, exponents.fHeight));
        return *this;
    }
    if (!fData)
        return *this;
    const float* e = exponents.fData;
    if (!fComplex && !exponents.fComplex) {
        for (int i = 0; i < fCount; ++i)
            fData[i] = fData[i] == 0.0f ? 0.0f : std::pow(fData[i], e[i]);
        return *this;
    }
    if (!fComplex) {
        float* out = AllocateChecked(2 * std::size_t(fCount));
        for (int i = 0; i < fCount; ++i) {
            const float v = fData[i], p = e[2 * i], q = e[2 * i + 1];
            if (v == 0.0f) { // as a real zero base: 0, not 0 x ln 0
                out[2 * i] = out[2 * i + 1] = 0.0f;
                continue;
            }
            // For a positive base, v^(p + iq) = v^p * exp(i q ln v), so p sets the modulus and q
            // only turns the angle. With q = 0 the angle is 0 and the plain real power remains.
            const float m = std::pow(v, p);
            const float angle = std::log(v) * q;
            out[2 * i] = m * std::cos(angle);
            out[2 * i + 1] = m * std::sin(angle);
        }
        ReplaceBuffer(out, 2 * std::int64_t(fCount));
        fComplex = true;
        return *this;
    }
    // Uses z^(p + iq) = exp((p + iq)(ln r + i theta)), which gives modulus r^p * exp(-q theta) and
    // angle q ln r + p theta. For i^i, r = 1, theta = pi/2, p = 0 and q = 1, so m = exp(-pi/2),
    // about 0.208, at angle 0. Base and exponent are both read before the pixel is written, so an
    // array can be its own exponent.
    for (int i = 0; i < fCount; ++i) {
        const double re = fData[2 * i], im = fData[2 * i + 1];
        const double r = std::sqrt(re * re + im * im), theta = std::atan2(im, re);
        if (r == 0.0) { // a zero base stays 0 (q ln 0 would make it not-a-number)
            fData[2 * i] = fData[2 * i + 1] = 0.0f;
            continue;
        }
        const double p = exponents.fComplex ? e[2 * i] : e[i];
        const double q = exponents.fComplex ? e[2 * i + 1] : 0.0;
        const double m = std::pow(r, p) * std::exp(-q * theta);
        const double angle = q * std::log(r) + p * theta;
        fData[2 * i] = float(m * std::cos(angle));
        fData[2 * i + 1] = float(m * std::sin(angle));
    }
    return *this;
}

// ---- regions, convolution, inner product ----

TArray TArray::CopyRegionWrapped(const TIntRect& rect) const
{
    // Widened to 64 bits so that far-apart edges cannot overflow before the size check sees them.
    const std::int64_t w = std::int64_t(rect.right) - rect.left;
    const std::int64_t h = std::int64_t(rect.bottom) - rect.top;
    if (!fData || !ValidArraySize(w, h))
        return TArray(); // refused: an empty array
    TArray result = Uninitialised(int(w), int(h), fComplex);
    if (!result.HasData())
        return result;
    const int per = fComplex ? 2 : 1;
    // A rectangle wholly within the array needs no wrapping, so its rows are contiguous and are
    // copied in one piece.
    const bool inside = rect.left >= 0 && rect.top >= 0 && rect.right <= fWidth && rect.bottom <= fHeight;
    for (int y = 0; y < result.fHeight; ++y) {
        float* dst = result.At(0, y);
        if (inside) {
            std::memcpy(dst, At(rect.left, rect.top + y), std::size_t(w) * per * sizeof(float));
            continue;
        }
        // The sum is taken in 64 bits and reduced before the cast, then WrapY lifts a negative
        // remainder into range. In a height of 10, top = -3 reads rows 7, 8, 9, 0, 1 and so on; a
        // rectangle larger than the array repeats it.
        const int sy = WrapY(int((std::int64_t(rect.top) + y) % fHeight));
        for (int x = 0; x < result.fWidth; ++x) {
            const float* src = At(WrapX(int((std::int64_t(rect.left) + x) % fWidth)), sy);
            dst[x * per] = src[0];
            if (per == 2)
                dst[x * per + 1] = src[1];
        }
    }
    return result;
}

TArray& TArray::Convolute(const TKernel& kernel)
{
    if (!fData)
        return *this;
    // Rows are overwritten from the top while later rows, and wrapped ones, still need the
    // original pixels, so the sums are read from a copy.
    const TArray source(*this); // counted while it lives
    const int per = fComplex ? 2 : 1;
    const int kw = kernel.Width(), kh = kernel.Height();
    const std::size_t rowFloats = std::size_t(fWidth) * per;
    std::vector<float> acc(rowFloats);
    for (int y = 0; y < fHeight; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int j = 0; j < kh; ++j) {
            // The kernel is centred on element kh / 2. With kh = 3 and y = 0 the source rows are
            // -1, 0 and 1, and the first wraps to the bottom row; an even kh of 4 covers offsets
            // -2 to 1. The weights are not normalised, so a 3 x 3 kernel of ones multiplies a flat
            // image by 9.
            const float* srow = source.fData + std::size_t(WrapY(y + j - kh / 2)) * rowFloats;
            for (int i = 0; i < kw; ++i) {
                const float k = kernel.At(j, i);
                // Skipping a zero weight saves a pass over the row and also keeps an infinite
                // pixel under it from turning the sum into not-a-number.
                if (k == 0.0f)
                    continue;
                // acc[x] += k * srow[(x + s) mod width], as two straight runs
                const int s = WrapX(i - kw / 2);
                // With width 8 and offset -1, s is 7: the head run is one pixel, taking acc[0]
                // from column 7, and the tail run fills acc[1] to acc[7] from columns 0 to 6.
                // Splitting the row this way avoids a modulo for each pixel. For s = 0 the tail is
                // empty.
                const std::size_t head = std::size_t(fWidth - s) * per;
                const float* a = srow + std::size_t(s) * per;
                float* out = acc.data();
                for (std::size_t t = 0; t < head; ++t)
                    out[t] += k * a[t];
                out += head;
                const std::size_t tail = std::size_t(s) * per;
                for (std::size_t t = 0; t < tail; ++t)
                    out[t] += k * srow[t];
            }
        }
        std::memcpy(fData + std::size_t(y) * rowFloats, acc.data(), rowFloats * sizeof(float));
    }
    return *this;
}

double TArray::InnerProduct(const TArray& other) const
{
    if (fCount != other.fCount) {
        UnequalAlert("correlate", '.', *this, other);
        return 0.0;
    }
    // Mixed kinds give 0 without an alert, unlike unequal counts.
    if (!fData || fComplex != other.fComplex)
        return 0.0;
    if (!fComplex) {
        // Products and sum are kept in double, so small terms are not lost against a large running
        // total.
        double sum = 0.0;
        for (int i = 0; i < fCount; ++i)
            sum += double(fData[i]) * double(other.fData[i]);
        return sum;
    }
    float sr = 0.0f, si = 0.0f;
    // Each step adds (a + bi) * (c - di). For 1 + 2i against 3 + 4i that is 11 + 2i, and the
    // returned modulus is sqrt(125), about 11.18. Nothing is divided by the count or the norms.
    for (int i = 0; i < fCount; ++i) {
        const float a = fData[2 * i], b = fData[2 * i + 1], c = other.fData[2 * i], d = other.fData[2 * i + 1];
        sr += a * c + b * d;
        si += b * c - a * d;
    }
    return std::sqrt(double(sr) * sr + double(si) * si);
}

#pragma GCC pop_options
