// Arithmetic of script values: the left record changes in place. Whole
// images and volumes go through the array kernels; a scalar meeting an
// object becomes a new object of the object's kind (2 * img is an image).
#include "script/interpreter/TScriptVariable.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/numerics/FormatNumber.h"
#include "core/numerics/Matrix.h"
#include "core/numerics/ScriptError.h"
#include "core/numerics/TString.h"
#include "image/TImage.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"

namespace {

// The functions below that return bool share one contract: true means the pair of operands is
// dealt with, which includes deciding to leave the left record as it is, and false passes the pair
// on to the next function in ApplyScriptArithmetic.
enum ArithmeticOp { kAdd, kSub, kMul, kDiv, kMod };

using Complex = std::complex<float>;

// An int from a float result, refusing what an int cannot hold.
int ScriptIntFromFloat(double x)
{
    // Truncation is toward zero, so 2.9 gives 2 and -2.9 gives -2. It comes before the range test,
    // so 2147483647.5 still fits.
    const double t = std::trunc(x);
    // The test is written as a negated "inside the range" so that NaN, which fails both
    // comparisons, is refused as well. Both bounds are exact in a double. Converting a value
    // outside them to int would be undefined.
    if (!(t >= -2147483648.0 && t <= 2147483647.0))
        ScriptRuntimeError("The result is too large for an int");
    return int(t);
}

// Sums and differences of two ints are formed in 64 bits, where they cannot overflow, and are
// narrowed here: 2147483647 + 1 arrives as 2147483648 and stops the run instead of wrapping.
int ScriptIntFromWide(std::int64_t x)
{
    if (x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max())
        ScriptRuntimeError("The result is too large for an int");
    return int(x);
}

// An int quotient or remainder by zero has no int to give: the run stops.
// Numbers, complex numbers, vectors and matrices divide as floats do (an
// infinity or NaN).
[[noreturn]] void ScriptDivisionByZero()
{
    ScriptRuntimeError("Division by zero");
}

// The remainder takes the sign of the left operand, as in C++: -7 and 3 give -1, 7 and -3 give 1.
// Both special divisors must be sorted out before the hardware remainder is reached.
int IntRemainder(int l, int r)
{
    if (r == 0)
        ScriptDivisionByZero();
    if (r == -1)
        return 0; // also INT_MIN % -1, which the hardware traps
    return l % r;
}

// Widens a real value to a complex one with imaginary part 0. Callers check first that the record
// is a scalar or a complex number, because any other type goes straight to GetNumberArgument.
Complex ComplexOf(const TScriptVariable& v)
{
    if (v.Type() == kScriptComplex)
        return v.ComplexValue();
    return Complex(GetNumberArgument(v), 0.0f);
}

// The products are written out by parts: (1+2i) * (3+4i) is (3-8) + (4+6)i = -5+10i. A remainder
// has no complex meaning here and hands back the left value.
Complex CombineComplex(ArithmeticOp op, Complex a, Complex b)
{
    switch (op) {
    case kAdd: return a + b;
    case kSub: return a - b;
    case kMul: return Complex(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real());
    case kDiv: {
        // The squared length of the divisor scales both parts: for (-5+10i) / (3+4i) it is 25,
        // giving (-15+40)/25 = 1 and (30+20)/25 = 2, that is 1+2i. A zero divisor makes it 0, and
        // the parts follow float division.
        const float d = b.real() * b.real() + b.imag() * b.imag();
        return Complex((a.real() * b.real() + a.imag() * b.imag()) / d, (a.imag() * b.real() - a.real() * b.imag()) / d);
    }
    default: return a;
    }
}

// A string record without a string object reads as empty text, so callers can join texts without
// testing for null.
QString TextOf(const TScriptVariable& v)
{
    const TString* s = v.String();
    return s ? s->ToQString() : QString();
}

// Statistics unknown and default levels, so the next display derives them anew.
void ResetImageDisplay(TImage* image)
{
    image->GetArray()->ResetCaches();
    image->SetContrastBrightness(1.0f, 0.5f);
    image->ClearFixedLevels();
}

// The last step of each change to an image's pixels. The record's type is read off the image after
// the operation, so a real-image record turns into a complex-image record when the pixels have
// become complex.
void FinishImageChange(TScriptVariable& record, TImage* image)
{
    // The kernels may have worked on the array behind the image's back, so the image is brought
    // into line with it before it is asked whether it is complex.
    image->SyncWithArray();
    if (image->IsComplex())
        image->CountAsComplex();
    image->GetArray()->ResetCaches();
    image->SetModified(true);
    record.SetType(image->IsComplex() ? kScriptComplexImage : kScriptImage);
}

// The counterpart for volumes: complexity is read from the voxel data and passed on to the volume,
// which then decides the record's type. The section image is reset because it was made from the
// voxels before the change.
void FinishVolumeChange(TScriptVariable& record, TImage3D* volume)
{
    if (volume->GetData()->IsComplex())
        volume->SetComplex(true);
    volume->ResetSectionImage();
    record.SetType(volume->IsComplex() ? kScriptComplexImage3D : kScriptImage3D);
}

// Both sides must match, not just the pixel count: a 4 x 2 and a 2 x 4 image hold 8 pixels each
// and are still refused. Volumes follow a looser rule, see VolumeArithmetic.
void RequireSameImageSize(const TImage* a, const TImage* b)
{
    if (a->Width() != b->Width() || a->Height() != b->Height())
        ScriptRuntimeError("Images of different size cannot be combined");
}

// ---- scalars ----

bool ScalarArithmetic(ArithmeticOp op, TScriptVariable& l, const TScriptVariable& r)
{
    // The left type decides the type of the result: an int stays an int and a number stays a
    // number as long as the right side is a scalar. A complex number on either side makes the
    // result complex.
    const int lt = l.Type(), rt = r.Type();
    if (lt == kScriptInt && IsScalarType(rt)) {
        const int a = l.IntValue();
        if (rt == kScriptInt) {
            const int b = r.IntValue();
            switch (op) {
            case kAdd: l.SetInt(ScriptIntFromWide(std::int64_t(a) + b)); break;
            case kSub: l.SetInt(ScriptIntFromWide(std::int64_t(a) - b)); break;
            // The product is range-checked before it becomes an int, so 100000 * 100000 stops the
            // run. The quotient below is a float quotient cut toward zero: 7 / 2 is 3.5 and gives
            // 3, -7 / 2 gives -3.
            case kMul: l.SetInt(ScriptIntFromFloat(double(float(a) * float(b)))); break;
            case kDiv:
                if (b == 0)
                    ScriptDivisionByZero();
                l.SetInt(ScriptIntFromFloat(double(float(a) / float(b))));
                break;
            case kMod: l.SetInt(IntRemainder(a, b)); break;
            }
        } else {
            const float x = r.NumberValue();
            switch (op) {
            // For + and - the right number is truncated before it is combined, not the result
            // afterwards: 5 - 2.9 is 5 - 2 = 3, where truncating 2.1 would give 2. Multiplication
            // and division use the fraction: 5 * 2.9 is 14.5 and gives 14.
            case kAdd: l.SetInt(ScriptIntFromWide(std::int64_t(a) + ScriptIntFromFloat(x))); break;
            case kSub: l.SetInt(ScriptIntFromWide(std::int64_t(a) - ScriptIntFromFloat(x))); break;
            case kMul: l.SetInt(ScriptIntFromFloat(double(float(a) * x))); break;
            case kDiv:
                if (x == 0.0f)
                    ScriptDivisionByZero();
                l.SetInt(ScriptIntFromFloat(double(float(a) / x)));
                break;
            // The divisor loses its fraction first, so 7 % 2.9 is 7 % 2 = 1, and a divisor such as
            // 0.5 becomes 0 and stops the run as a division by zero.
            case kMod: l.SetInt(IntRemainder(a, ScriptIntFromFloat(x))); break;
            }
        }
        l.SetTemporary(true);
        return true;
    }
    if (lt == kScriptNumber && IsScalarType(rt)) {
        const float a = l.NumberValue();
        const float b = GetNumberArgument(r);
        switch (op) {
        case kAdd: l.SetNumber(a + b); break;
        case kSub: l.SetNumber(a - b); break;
        case kMul: l.SetNumber(a * b); break;
        case kDiv: l.SetNumber(a / b); break;
        // The remainder of two numbers is an int remainder stored as a float: 7.9 % 3.2 is 7 % 3 =
        // 1. Both operands must therefore fit an int, and a divisor that truncates to 0 stops the
        // run although / on numbers does not.
        case kMod: l.SetNumber(float(IntRemainder(ScriptIntFromFloat(a), ScriptIntFromFloat(b)))); break;
        }
        return true;
    }
    // Pairs of an int or number with a scalar have returned above, so a pair accepted here has at
    // least one complex side. An int left operand changes its type: 1 + (2+3i) leaves 3+3i in the
    // record.
    const bool lScalar = IsScalarType(lt) || lt == kScriptComplex;
    const bool rScalar = IsScalarType(rt) || rt == kScriptComplex;
    if (lScalar && rScalar) {
        if (op == kMod)
            return true; // no remainder of complex numbers: unchanged
        l.SetComplex(CombineComplex(op, ComplexOf(l), ComplexOf(r)));
        return true;
    }
    return false;
}

bool StringArithmetic(ArithmeticOp op, TScriptVariable& l, const TScriptVariable& r)
{
    const int lt = l.Type(), rt = r.Type();
    // A string on the right has a meaning for + alone. Some pairs stop the run with a message; for
    // the other operators a string, scalar or complex left side is reported as handled and stays
    // as it is.
    if (rt == kScriptString && op != kAdd) {
        if (op == kMul && IsScalarType(lt))
            ScriptRuntimeError("A string cannot be assigned to a number");
        if (op == kMul && lt == kScriptComplex)
            ScriptRuntimeError("A string cannot be assigned to a complex number");
        if ((op == kMul && (IsImageType(lt) || IsVolumeType(lt))) || (op == kSub && IsImageType(lt)))
            ScriptRuntimeError("A string cannot be assigned to an image");
        // False for object types on the left lets their own functions have the last word. An image
        // divided by a string, for instance, still has its display reset in ImageArithmetic.
        return lt == kScriptString || IsScalarType(lt) || lt == kScriptComplex;
    }
    if (op != kAdd)
        return lt == kScriptString;
    // A number or complex number plus a string becomes text, so the left record changes its type
    // to string. The number is formatted before SetString replaces the value it is read from.
    if (rt == kScriptString && (IsScalarType(lt) || lt == kScriptComplex)) {
        QString left;
        if (lt == kScriptComplex)
            left = FormatComplexNumber(l.ComplexValue().real(), l.ComplexValue().imag());
        else
            left = FormatNumber(GetNumberArgument(l));
        l.SetString(left + TextOf(r));
        return true;
    }
    // An object on the left is passed on even when the right side is a string; from here on the
    // left side is known to be a string.
    if (lt != kScriptString)
        return false;
    QString right;
    if (IsScalarType(rt))
        right = FormatNumber(GetNumberArgument(r));
    else if (rt == kScriptComplex)
        right = FormatComplexNumber(r.ComplexValue().real(), r.ComplexValue().imag());
    else if (rt == kScriptString)
        right = TextOf(r);
    else
        return true;
    // The flag is saved and put back so that appending text does not alter whether the record
    // counts as temporary. The joined text is complete before SetString replaces the old one, so s
    // += s doubles the text.
    const bool temporary = l.IsTemporary();
    l.SetString(TextOf(l) + right);
    l.SetTemporary(temporary);
    return true;
}

// ---- images ----

void ImageByNumber(ArithmeticOp op, TImage* image, float x)
{
    // The array is changed in place and the image is not told. Callers must follow with
    // FinishImageChange, which also drops the caches that belong to the old pixel values.
    TArray& a = *image->GetArray();
    switch (op) {
    case kAdd: a += x; break;
    case kSub: a -= x; break;
    case kMul: a *= x; break;
    case kDiv: a /= x; break; // 0 changes nothing
    // The fraction of the divisor is dropped, as in the scalar remainder: % 2.9 acts on each pixel
    // as % 2.
    case kMod: a %= std::trunc(x); break;
    }
}

void ImageByComplex(ArithmeticOp op, TImage* image, Complex c)
{
    TArray& a = *image->GetArray();
    switch (op) {
    case kAdd: a += c; break;
    case kSub: a -= c; break;
    case kMul: a *= c; break;
    case kDiv: a /= c; break;
    case kMod: return;
    }
}

void ImageByImage(ArithmeticOp op, TImage* image, TImage* other)
{
    // Checked before any operator runs, so a refused pair leaves the left pixels untouched.
    RequireSameImageSize(image, other);
    switch (op) {
    case kAdd: *image += *other; break;
    case kSub: *image -= *other; break;
    case kMul: *image *= *other; break;
    case kDiv: *image /= *other; break;
    case kMod: *image->GetArray() %= *other->GetArray(); break;
    }
}

bool ImageArithmetic(ArithmeticOp op, TScriptVariable& l, const TScriptVariable& r)
{
    if (!IsImageType(l.Type()))
        return false;
    const int rt = r.Type();
    TImage* image = l.Image();
    // The display is reset before the right operand is looked at in detail. Multiplying an image
    // by a vector therefore resets its display although the pixels stay, and a missing left image
    // stops the run even for operands that would be ignored.
    const bool scalingOp = op == kMul || op == kDiv;
    if (scalingOp && !IsImageType(rt)) {
        // * and / reset the display whatever the right operand is.
        if (!image)
            ScriptRuntimeError(QStringLiteral("The Image %1 does not exist").arg(l.NameText()));
        ResetImageDisplay(image);
    }
    if (IsImageType(rt)) {
        TImage* other = r.Image();
        if (!other)
            ScriptRuntimeError(QStringLiteral("The Image %1 does not exist").arg(r.NameText()));
        if (!image) {
            // A missing left image counts as zero for + and -: the result is a copy of the right
            // image, or its negative. For the other operators a missing left image is an error.
            if (op == kAdd || op == kSub) {
                // The declared kind is read before SetImage replaces the record's value, so that a
                // complex-image variable ends up with complex pixels even when the right image is
                // real.
                const bool complex = l.Type() == kScriptComplexImage;
                l.SetImage(other);
                TImage* copy = l.Image();
                if (complex && !copy->IsComplex())
                    copy->MakeComplex();
                if (op == kSub)
                    *copy->GetArray() *= -1.0f;
                FinishImageChange(l, copy);
                return true;
            }
            ScriptRuntimeError(QStringLiteral("The Image %1 does not exist").arg(l.NameText()));
        }
        // Two images combined by + or - also reset the display, whereas adding or subtracting a
        // number does not. A remainder keeps the display settings.
        if (op == kMul || op == kDiv || op == kAdd || op == kSub)
            ResetImageDisplay(image);
        ImageByImage(op, image, other);
        FinishImageChange(l, image);
        return true;
    }
    if (IsScalarType(rt) || rt == kScriptComplex) {
        if (!image)
            ScriptRuntimeError(QStringLiteral("The Image %1 does not exist").arg(l.NameText()));
        if (rt == kScriptComplex)
            ImageByComplex(op, image, r.ComplexValue());
        else
            ImageByNumber(op, image, GetNumberArgument(r));
        FinishImageChange(l, image);
        return true;
    }
    return true; // other right operands leave the image unchanged
}

// ---- volumes ----

bool VolumeArithmetic(ArithmeticOp op, TScriptVariable& l, const TScriptVariable& r)
{
    if (!IsVolumeType(l.Type()))
        return false;
    const int rt = r.Type();
    TImage3D* volume = l.Image3D();
    // This comes ahead of the missing-object tests, so % with a volume on the left changes nothing
    // and reports nothing.
    if (op == kMod)
        return true;
    if (IsVolumeType(rt)) {
        TImage3D* other = r.Image3D();
        if (!other)
            ScriptRuntimeError(QStringLiteral("The 3D Image %1 does not exist").arg(r.NameText()));
        if (!volume) {
            // Like an image, an empty volume variable that was declared complex stays complex: its
            // kind is noted before SetImage3D replaces it.
            const bool complex = l.Type() == kScriptComplexImage3D;
            l.SetImage3D(other);
            TImage3D* copy = l.Image3D();
            if (complex && !copy->IsComplex())
                copy->GetData()->MakeComplex();
            if (op == kSub) // every other operator keeps the copy as it is
                *copy->GetData() *= -1.0f;
            FinishVolumeChange(l, copy);
            return true;
        }
        // Volumes combine voxel by voxel in index order whatever their shape;
        // a different voxel count is the volume operator's own alert.
        switch (op) {
        case kAdd: *volume += *other; break;
        case kSub: *volume -= *other; break;
        case kMul: *volume *= *other; break;
        case kDiv: *volume /= *other; break;
        default: break;
        }
        FinishVolumeChange(l, volume);
        return true;
    }
    if (IsScalarType(rt) || rt == kScriptComplex) {
        if (!volume)
            ScriptRuntimeError(QStringLiteral("The Image %1 does not exist").arg(l.NameText()));
        TArray3D& a = *volume->GetData();
        if (rt == kScriptComplex) {
            const Complex c = r.ComplexValue();
            switch (op) {
            case kAdd: a += c; break;
            case kSub: a -= c; break;
            case kMul: a *= c; break;
            case kDiv: a /= c; break;
            default: break;
            }
        } else {
            const float x = GetNumberArgument(r);
            switch (op) {
            case kAdd: a += x; break;
            case kSub: a -= x; break;
            case kMul: a *= x; break;
            case kDiv: a /= x; break;
            default: break;
            }
        }
        FinishVolumeChange(l, volume);
        return true;
    }
    return true;
}

// ---- vectors and matrices ----

bool VectorArithmetic(ArithmeticOp op, TScriptVariable& l, const TScriptVariable& r)
{
    const int lt = l.Type();
    if (lt != kScriptVector && lt != kScriptComplexVector)
        return false;
    TDataVector* v = l.Vector();
    const int rt = r.Type();
    if (rt == kScriptVector || rt == kScriptComplexVector) {
        const TDataVector* w = r.Vector();
        if (!w)
            return true;
        // An empty left vector takes a copy of the right one, negated for a subtraction. Complex
        // vectors store real and imaginary parts in pairs, so a complex vector of length 3 has 6
        // doubles to negate.
        if (!v) {
            auto* copy = new TDataVector(*w);
            if (op == kSub)
                for (std::int64_t i = 0, n = copy->IsComplex() ? 2 * copy->Length() : copy->Length(); i < n; ++i)
                    copy->Data()[i] = -copy->Data()[i];
            l.AdoptVector(copy);
            return true;
        }
        switch (op) {
        case kAdd: *v += *w; break;
        case kSub: *v -= *w; break;
        case kMul: {
            // The factor is copied first, so v *= v multiplies by the old values and not by
            // elements already overwritten.
            TDataVector copy(*w);
            *v *= copy;
            break;
        }
        case kDiv: *v /= *w; break;
        default: break;
        }
        l.SetType(v->IsComplex() ? kScriptComplexVector : kScriptVector);
        return true;
    }
    if (!v || op == kMod)
        return true;
    if (IsScalarType(rt) || rt == kScriptComplex) {
        const Complex c = ComplexOf(r);
        // MakeComplex has to run before Data() is read: it changes the layout from one double per
        // element to a pair, and the loop below indexes by the new layout.
        if (rt == kScriptComplex)
            v->MakeComplex();
        double* d = v->Data();
        for (int i = 0; d && i < v->Length(); ++i) {
            if (v->IsComplex()) {
                const Complex e{float(d[2 * i]), float(d[2 * i + 1])};
                // A real operand has imaginary part 0, so adding 3 to 1+2i gives 4+2i, while
                // multiplying by 3 scales both parts to 3+6i.
                const Complex out = CombineComplex(op, e, rt == kScriptComplex ? c : (op == kAdd || op == kSub) ? Complex(c.real(), 0.0f) : c);
                d[2 * i] = out.real();
                d[2 * i + 1] = out.imag();
            } else {
                const float x = c.real();
                switch (op) {
                case kAdd: d[i] += x; break;
                case kSub: d[i] -= x; break;
                case kMul: d[i] *= x; break;
                case kDiv: d[i] /= x; break;
                default: break;
                }
            }
        }
        l.SetType(v->IsComplex() ? kScriptComplexVector : kScriptVector);
    }
    return true;
}

bool MatrixArithmetic(ArithmeticOp op, TScriptVariable& l, const TScriptVariable& r)
{
    const int lt = l.Type();
    if (lt != kScriptMatrix && lt != kScriptComplexMatrix)
        return false;
    TMatrix* m = l.Matrix();
    const int rt = r.Type();
    if (rt == kScriptMatrix || rt == kScriptComplexMatrix) {
        const TMatrix* w = r.Matrix();
        if (!w)
            return true;
        if (!m) {
            auto* copy = new TMatrix(*w);
            if (op == kSub)
                *copy *= -1.0f;
            l.AdoptMatrix(copy);
            return true;
        }
        switch (op) {
        case kAdd: *m += *w; break;
        case kSub: *m -= *w; break;
        case kMul: *m *= *w; break;
        case kDiv: *m /= *w; break;
        default: break;
        }
        return true;
    }
    if (!m)
        return true;
    // Matrix times vector leaves a vector in the record, so the variable changes its kind. The
    // product is finished before AdoptVector replaces the matrix it was computed from.
    if ((rt == kScriptVector || rt == kScriptComplexVector) && op == kMul && r.Vector()) {
        l.AdoptVector(new TDataVector(*m * *r.Vector()));
        return true;
    }
    if (IsScalarType(rt)) {
        const float x = GetNumberArgument(r);
        switch (op) {
        case kAdd: *m += x; break;
        case kSub: *m -= x; break;
        case kMul: *m *= x; break;
        case kDiv: *m /= x; break;
        default: break;
        }
    } else if (rt == kScriptComplex && op != kMod) {
        // As for vectors, the conversion precedes Data(). StoredCount counts real and imaginary
        // parts singly, so half of it is the number of elements: a full 2 x 2 matrix would have 8
        // stored values and 4 turns.
        m->MakeComplex();
        const Complex c = r.ComplexValue();
        double* d = m->Data();
        for (std::int64_t i = 0; d && i < m->StoredCount() / 2; ++i) {
            const Complex out = CombineComplex(op, Complex(float(d[2 * i]), float(d[2 * i + 1])), c);
            d[2 * i] = out.real();
            d[2 * i + 1] = out.imag();
        }
        l.SetType(kScriptComplexMatrix);
    }
    return true;
}

// ---- a scalar meeting an object ----

bool ScalarWithObject(ArithmeticOp op, TScriptVariable& l, const TScriptVariable& r)
{
    // Handles the operands in the order scalar, object. The right object is never changed: the
    // work is done on a copy, which the left record then adopts in place of its scalar.
    const int lt = l.Type(), rt = r.Type();
    if (!IsScalarType(lt) && lt != kScriptComplex)
        return false;
    const bool complex = lt == kScriptComplex;
    const Complex s = ComplexOf(l);
    if (IsImageType(rt)) {
        const TImage* other = r.Image();
        // Without a right object there is nothing to combine, and the scalar stays in the record
        // without a message.
        if (!other)
            return true;
        if (op == kMod && complex)
            return true;
        auto* copy = CopyScriptImage(*other);
        TArray& a = *copy->GetArray();
        // Addition and multiplication do not depend on the order of the operands, so they run
        // directly on the copy. The others do: 10 - R at a pixel of 3 must give 7, hence the copy
        // is filled with 10 first and 3 is subtracted.
        switch (op) {
        case kAdd: complex ? void(a += s) : void(a += s.real()); break;
        case kMul: complex ? void(a *= s) : void(a *= s.real()); break;
        case kSub:
        case kDiv:
        case kMod: {
            // s op R: a copy filled with s, then the operation with R.
            if (complex)
                a = s;
            else
                a = s.real();
            if (op == kSub)
                a -= *other->GetArray();
            else if (op == kDiv)
                a /= *other->GetArray();
            else
                a %= *other->GetArray();
            break;
        }
        }
        l.AdoptImage(copy);
        FinishImageChange(l, copy);
        return true;
    }
    if (IsVolumeType(rt)) {
        const TImage3D* other = r.Image3D();
        if (!other || op == kMod)
            return true;
        // The typed null picks the constructor that takes a box pointer; a bare nullptr would not
        // say which pointer type is meant.
        auto* copy = new TImage3D(*other, static_cast<TIntBox*>(nullptr));
        TArray3D& a = *copy->GetData();
        switch (op) {
        case kAdd: complex ? void(a += s) : void(a += s.real()); break;
        case kMul: complex ? void(a *= s) : void(a *= s.real()); break;
        case kSub:
        case kDiv:
            if (complex)
                a = s;
            else
                a = s.real();
            if (op == kSub)
                a -= *other->GetData();
            else
                a /= *other->GetData();
            break;
        default: break;
        }
        l.AdoptImage3D(copy);
        FinishVolumeChange(l, copy);
        return true;
    }
    if ((rt == kScriptVector || rt == kScriptComplexVector) && r.Vector() && !complex) {
        if (op == kMul || op == kMod)
            return true;
        auto* copy = new TDataVector(*r.Vector());
        double* d = copy->Data();
        // Complex elements lie two doubles apart, so step * i is the real part in either layout
        // and the imaginary part follows it.
        const int step = copy->IsComplex() ? 2 : 1;
        for (int i = 0; d && i < copy->Length(); ++i) {
            double& re = d[step * i];
            if (op == kAdd) {
                re += s.real();
            } else if (op == kSub) {
                // Subtracting from a real scalar negates the imaginary part too: 5 - (2+3i) =
                // 3-3i.
                re = s.real() - re;
                if (step == 2)
                    d[2 * i + 1] = -d[2 * i + 1];
            } else {
                // The element is taken by value before either part is written, since re refers
                // into the same storage. For 10 / (3+4i) the divisor's squared length is 25 and
                // the result 30/25 - 40/25 i = 1.2-1.6i.
                const Complex e(float(copy->At(i).real()), float(copy->At(i).imag()));
                const Complex out = CombineComplex(kDiv, Complex(s.real(), 0.0f), e);
                re = out.real();
                if (step == 2)
                    d[2 * i + 1] = out.imag();
            }
        }
        l.AdoptVector(copy);
        return true;
    }
    if ((rt == kScriptMatrix || rt == kScriptComplexMatrix) && r.Matrix() && !complex) {
        if (op == kMod)
            return true;
        auto* copy = new TMatrix(*r.Matrix());
        switch (op) {
        case kAdd: *copy += s.real(); break;
        case kMul: *copy *= s.real(); break;
        case kSub:
            *copy *= -1.0f;
            // The scalar stands for s times the identity, so it is added on the diagonal of the
            // negated matrix alone: 2 minus the rows (1 3) and (4 5) gives (1 -3) and (-4 -3). The
            // smaller dimension bounds the diagonal of a matrix that is not square.
            for (int i = 0; i < std::min(copy->Rows(), copy->Cols()); ++i) {
                const std::complex<double> e = copy->At(i, i);
                copy->Set(i, i, e.real() + s.real(), e.imag());
            }
            break;
        case kDiv: {
            // The diagonal receives s rather than 1, so the division that follows computes s / M
            // in one step. Shape, order and complexity are taken over from M.
            TMatrix identity(copy->Rows(), copy->Cols(), copy->Order(), copy->IsComplex());
            for (int i = 0; i < std::min(copy->Rows(), copy->Cols()); ++i)
                identity.Set(i, i, s.real());
            identity /= *r.Matrix();
            *copy = identity;
            break;
        }
        default: break;
        }
        l.AdoptMatrix(copy);
        return true;
    }
    // Reached for example by a complex number with a vector or matrix. The remaining functions
    // look for an object on the left, so such a pair leaves the scalar unchanged.
    return false;
}

// Tries the functions in turn until one accepts the pair. Strings come first so that a forbidden
// pair such as image * string stops the run before ImageArithmetic would reset the display. The
// scalar functions follow, then those that expect an object on the left. A pair that nobody
// accepts changes nothing.
void ApplyScriptArithmetic(ArithmeticOp op, TScriptVariable& l, const TScriptVariable& r)
{
    // An untyped left operand stays untyped: it holds no value to combine.
    if (l.Type() == kScriptUntyped)
        return;
    if (StringArithmetic(op, l, r))
        return;
    if (ScalarArithmetic(op, l, r))
        return;
    if (ScalarWithObject(op, l, r))
        return;
    if (ImageArithmetic(op, l, r))
        return;
    if (VolumeArithmetic(op, l, r))
        return;
    if (VectorArithmetic(op, l, r))
        return;
    MatrixArithmetic(op, l, r);
}

} // namespace

TScriptVariable& TScriptVariable::operator+=(const TScriptVariable& right)
{
    ApplyScriptArithmetic(kAdd, *this, right);
    return *this;
}

TScriptVariable& TScriptVariable::operator-=(const TScriptVariable& right)
{
    ApplyScriptArithmetic(kSub, *this, right);
    return *this;
}

TScriptVariable& TScriptVariable::operator*=(const TScriptVariable& right)
{
    ApplyScriptArithmetic(kMul, *this, right);
    return *this;
}

TScriptVariable& TScriptVariable::operator/=(const TScriptVariable& right)
{
    ApplyScriptArithmetic(kDiv, *this, right);
    return *this;
}

TScriptVariable& TScriptVariable::operator%=(const TScriptVariable& right)
{
    ApplyScriptArithmetic(kMod, *this, right);
    return *this;
}

void TScriptVariable::Negate()
{
    // fValue is untyped storage whose real type follows fType, so each cast must agree with its
    // case label. Writing through it changes the value alone and leaves the record's type in
    // place.
    switch (fType) {
    case kScriptInt:
        // The negative of -2147483648 is one more than the largest int, so it is refused before
        // the sign is changed.
        if (IntValue() == std::numeric_limits<int>::min())
            ScriptRuntimeError("The result is too large for an int");
        *static_cast<int*>(fValue) = -IntValue();
        break;
    case kScriptNumber: *static_cast<float*>(fValue) = -NumberValue(); break;
    case kScriptComplex: *static_cast<Complex*>(fValue) = -ComplexValue(); break;
    case kScriptImage:
    case kScriptComplexImage:
        if (TImage* image = Image()) {
            image->Negate();
            // The cached statistics belong to the old signs and would otherwise be used for the
            // negated pixels.
            image->GetArray()->ResetCaches();
        }
        break;
    case kScriptImage3D:
    case kScriptComplexImage3D:
        if (TImage3D* volume = Image3D()) {
            volume->Negate();
            volume->ResetSectionImage();
        }
        break;
    case kScriptVector:
    case kScriptComplexVector:
        if (TDataVector* v = Vector()) {
            double* d = v->Data();
            // Both parts of a complex element change sign, so the loop covers twice the length. It
            // does nothing when there is no data.
            for (int i = 0, n = v->IsComplex() ? 2 * v->Length() : v->Length(); d && i < n; ++i)
                d[i] = -d[i];
        }
        break;
    case kScriptMatrix:
    case kScriptComplexMatrix:
        if (TMatrix* m = Matrix())
            *m *= -1.0f;
        break;
    default: break;
    }
}
