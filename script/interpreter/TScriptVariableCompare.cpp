// Comparison and logical operators of script values: scalars give 1 or 0,
// images and volumes a new image or volume of 1 and 0 values.
#include "script/interpreter/TScriptVariable.h"

#include <cmath>
#include <cstring>

#include "core/numerics/TString.h"
#include "image/TImage.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"

namespace {

enum CompareOp { kEq, kNe, kLt, kLe, kGt, kGe, kAnd, kOr };

// One pair of values goes through the test of one operator. The logical operators first cut each
// side toward zero, so 0.9 and -0.9 count as false and 1.2 as true, while the comparisons take the
// values as they are. NaN follows the floating-point rules: it equals nothing, itself included, so
// != holds for it.
template <class T>
bool TestScriptPair(CompareOp op, T l, T r)
{
    switch (op) {
    case kEq: return l == r;
    case kNe: return l != r;
    case kLt: return l < r;
    case kLe: return l <= r;
    case kGt: return l > r;
    case kGe: return l >= r;
    case kAnd: return std::trunc(double(l)) != 0.0 && std::trunc(double(r)) != 0.0;
    case kOr: return std::trunc(double(l)) != 0.0 || std::trunc(double(r)) != 0.0;
    }
    // Reached only with a value that is none of the enumerators.
    return false;
}

// Scalar pairs. Equality between an int and a number cuts the number toward
// zero (3 == 3.7 holds); the ordered comparisons compare by value. The
// result is an int for an int on the left (except int != number and int and
// number), a number otherwise.
bool CompareScalars(CompareOp op, const TScriptVariable& l, const TScriptVariable& r, TScriptVariable& result)
{
    const int lt = l.Type(), rt = r.Type();
    if (IsScalarType(lt) && IsScalarType(rt)) {
        bool test;
        // Two ints are compared as long long, so a comparison does not round large values as a
        // conversion to float would.
        if (lt == kScriptInt && rt == kScriptInt)
            test = TestScriptPair<long long>(op, l.IntValue(), r.IntValue());
        else if (op == kAnd || op == kOr)
            test = TestScriptPair<double>(op, double(GetNumberArgument(l)), double(GetNumberArgument(r)));
        else {
            double a = lt == kScriptInt ? double(l.IntValue()) : double(l.NumberValue());
            double b = rt == kScriptInt ? double(r.IntValue()) : double(r.NumberValue());
            // Only the side that is not the int is cut, and only when the types differ: 3 != 3.7
            // becomes 3 != 3 and gives 0, whereas the two numbers 3.2 and 3.7 stay unequal. For
            // the ordered operators nothing is cut, so 3 < 3.7 gives 1.
            if ((op == kEq || op == kNe) && lt != rt) {
                if (lt == kScriptInt)
                    b = std::trunc(b);
                else
                    a = std::trunc(a);
            }
            test = TestScriptPair<double>(op, a, b);
        }
        // Swapping the operands can change the type of the result: 3 == 3.7 gives an int, 3.7 == 3
        // a number.
        const bool intResult = lt == kScriptInt && (rt == kScriptInt || (op != kNe && op != kAnd));
        if (intResult)
            result.SetInt(test ? 1 : 0);
        else
            result.SetNumber(test ? 1.0f : 0.0f);
        return true;
    }
    if (lt == kScriptComplex && rt == kScriptComplex && (op == kEq || op == kNe)) {
        const bool equal = l.ComplexValue() == r.ComplexValue();
        // One equality test serves both operators: for != on unequal values this reads false ==
        // false, hence 1.
        result.SetNumber((op == kEq) == equal ? 1.0f : 0.0f);
        return true;
    }
    if (lt == kScriptString && rt == kScriptString && (op == kEq || op == kNe)) {
        const TString* a = l.String();
        const TString* b = r.String();
        // A null string object or null text compares as an empty string. The size comes from
        // Length(), so bytes after an embedded zero take part in the comparison too.
        const QByteArray ta = a && a->Text() ? QByteArray(a->Text(), a->Length()) : QByteArray();
        const QByteArray tb = b && b->Text() ? QByteArray(b->Text(), b->Length()) : QByteArray();
        result.SetNumber((op == kEq) == (ta == tb) ? 1.0f : 0.0f);
        return true;
    }
    // False leaves result untouched and tells CompareScriptValues to go on to images and volumes.
    // An ordered comparison of two strings ends here as well.
    return false;
}

// 1 or 0 per stored value of a copy of the left object; the right operand
// is a number or an object of at least as many stored values.
template <class StoreResult>
void CompareStoredValues(CompareOp op, const float* left, std::int64_t count, float* out, const TScriptVariable& r,
                         const float* right, std::int64_t rightCount, StoreResult&& storeNothing)
{
    // The right scalar becomes one float for the whole run. Equality does not cut here as it does
    // in CompareScalars: a stored 3.7 is not equal to the scalar 3. The logical operators still
    // cut both sides in TestScriptPair.
    if (IsScalarType(r.Type())) {
        const float x = GetNumberArgument(r);
        for (std::int64_t i = 0; i < count; ++i)
            out[i] = TestScriptPair<float>(op, left[i], x) ? 1.0f : 0.0f;
        return;
    }
    // The right side is checked before anything is written to out, so the caller can drop its copy
    // as a whole. With a count of 6, a right side of 8 values is read up to index 5 and one of 4
    // values is refused.
    if (!right || rightCount < count) {
        storeNothing();
        return;
    }
    for (std::int64_t i = 0; i < count; ++i)
        out[i] = TestScriptPair<float>(op, left[i], right[i]) ? 1.0f : 0.0f;
}

// The left operand selects the branch, and operands are not swapped: a scalar on the left of an
// image matches no branch and gives the default-constructed result.
TScriptVariable CompareScriptValues(CompareOp op, const TScriptVariable& l, const TScriptVariable& r)
{
    TScriptVariable result;
    if (CompareScalars(op, l, r, result))
        return result;
    if (IsImageType(l.Type())) {
        const TImage* image = l.Image();
        // A left image without pixels, or a right operand that is neither scalar nor image, gives
        // a result that was handed a null image, not one left as constructed.
        if (!image || !image->HasPixels()) {
            result.AdoptImage(nullptr);
            return result;
        }
        const bool rightImage = IsImageType(r.Type());
        if (!IsScalarType(r.Type()) && !rightImage) {
            result.AdoptImage(nullptr);
            return result;
        }
        // A right image of another size is read value by value in storage order.
        const TImage* other = rightImage ? r.Image() : nullptr;
        // Reading from the original and writing into a copy leaves both operands unchanged. The
        // result takes the copy at once; the raw pointer serves only to fill it.
        auto* copy = CopyScriptImage(*image);
        result.AdoptImage(copy);
        result.SetType(kScriptImage);
        const std::int64_t n = copy->GetArray()->FloatCount();
        // A right image without an array counts as 0 values, which makes CompareStoredValues
        // refuse it for a left image that has values. For a scalar on the right this count is not
        // used.
        const std::int64_t rn = other && other->GetArray() ? other->GetArray()->FloatCount() : 0;
        bool failed = false;
        CompareStoredValues(op, image->GetData(), n, copy->GetData(), r, other ? other->GetData() : nullptr, rn,
                            [&] { failed = true; });
        // On failure null takes the place of the copy, which must not be used after that. On
        // success the values were written through the bare data pointer, so anything the array had
        // cached from the copied values has to go.
        if (failed)
            result.AdoptImage(nullptr);
        else
            copy->GetArray()->ResetCaches();
        return result;
    }
    // Volumes enter here for != and the ordered comparisons; with ==, && and || they go on to the
    // default-constructed result at the end.
    if (IsVolumeType(l.Type()) && op != kEq && op != kAnd && op != kOr) {
        const TImage3D* volume = l.Image3D();
        const bool rightVolume = IsVolumeType(r.Type());
        if (!volume || !volume->GetData() || (!IsScalarType(r.Type()) && !rightVolume)) {
            result.AdoptImage3D(nullptr);
            return result;
        }
        const TImage3D* other = rightVolume ? r.Image3D() : nullptr;
        // The cast gives the null a definite pointer type for choosing the constructor.
        auto* copy = new TImage3D(*volume, static_cast<TIntBox*>(nullptr));
        result.AdoptImage3D(copy);
        result.SetType(kScriptImage3D);
        const std::int64_t n = copy->GetData()->FloatCount();
        const std::int64_t rn = other && other->GetData() ? other->GetData()->FloatCount() : 0;
        bool failed = false;
        CompareStoredValues(op, volume->GetData()->Data(), n, copy->GetData()->Data(), r,
                            other && other->GetData() ? other->GetData()->Data() : nullptr, rn,
                            [&] { failed = true; });
        // As with images, the values changed through a bare pointer, so the section image is reset
        // to match them.
        if (failed)
            result.AdoptImage3D(nullptr);
        else
            copy->ResetSectionImage();
        return result;
    }
    return result;
}

} // namespace

// Overloaded && and || do not short-circuit as the built-in ones do: both operands are evaluated
// before the call, so a right-hand expression with side effects runs in any case.
TScriptVariable TScriptVariable::operator==(const TScriptVariable& right) const { return CompareScriptValues(kEq, *this, right); }
TScriptVariable TScriptVariable::operator!=(const TScriptVariable& right) const { return CompareScriptValues(kNe, *this, right); }
TScriptVariable TScriptVariable::operator<(const TScriptVariable& right) const { return CompareScriptValues(kLt, *this, right); }
TScriptVariable TScriptVariable::operator<=(const TScriptVariable& right) const { return CompareScriptValues(kLe, *this, right); }
TScriptVariable TScriptVariable::operator>(const TScriptVariable& right) const { return CompareScriptValues(kGt, *this, right); }
TScriptVariable TScriptVariable::operator>=(const TScriptVariable& right) const { return CompareScriptValues(kGe, *this, right); }
TScriptVariable TScriptVariable::operator&&(const TScriptVariable& right) const { return CompareScriptValues(kAnd, *this, right); }
TScriptVariable TScriptVariable::operator||(const TScriptVariable& right) const { return CompareScriptValues(kOr, *this, right); }
