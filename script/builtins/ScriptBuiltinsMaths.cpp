// Elementary maths over numbers, complex numbers, images and volumes. A
// function never changes its argument: image and volume results are new copies.
#include "core/Rounding.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "script/builtins/ScriptBuiltinArgumentRecords.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/builtins/ScriptBuiltinWindowSupport.h"
#include "script/interpreter/TScriptVariable.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace ScriptBuiltinsMathsRows {

using Complex = std::complex<float>;

// One element-wise function in all its forms; null members mark forms the
// function refuses.
struct TElementFunction {
    const char* name;  // as in messages
    // Must be set in each table below: ApplyElementFunction calls it for a number without testing
    // it, while the three members that follow are tested for null first.
    float (*number)(float);
    // Setting this does more than accept complex numbers. It also lets complex images and volumes
    // through to the two members below, so those operations must then handle complex data.
    Complex (*complex)(Complex);
    // Works in place and returns nothing; the caller hands it the array of a fresh copy, which is
    // how the script's own image stays unchanged. The same holds for the volume form.
    void (*image)(TArray&);
    void (*volume)(TArray3D&);
    const char* usage = nullptr; // the count message's text when not the name
    // Complex images and volumes are taken although complex numbers are not
    // (abs makes each part non-negative).
    bool complexArrays = false;
    // A volume variable holding nothing is named "3D Image" (real-only functions too).
    bool missingVolume3D = false;
};

// Tries the forms in turn: number, complex number, image, volume. A type whose form is null fails
// its test and falls through to the error at the end. The code relies on BuiltinError not
// returning: pointers are used straight after the checks, and no return follows the last call.
int ApplyElementFunction(TScriptBuiltinCall& call, const TElementFunction& f)
{
    // Held in a named local so that the characters behind constData stay alive during the call
    // below.
    const QByteArray usage = f.usage ? QByteArray(f.usage) : QByteArray(f.name);
    TScriptArguments& args = BuiltinArguments(call, 1, 1, usage.constData());
    const TScriptVariable& a = args[0];
    const int type = BuiltinArgumentType(args, 0);
    if (IsScalarType(type))
        return BuiltinReturnNumber(f.number(GetNumberArgument(a)));
    if (type == kScriptComplex && f.complex)
        return BuiltinReturnComplex(f.complex(a.ComplexValue()));
    // Without a complex form, complex data are refused: their parts taken as
    // reals would give a wrong result.
    const bool complexArrays = f.complex || f.complexArrays;
    if (IsImageType(type) && f.image) {
        const TImage* source = BuiltinExistingImage(args, 0);
        // The pixels themselves are asked, not the type code, and this happens before the copy is
        // allocated, so a refusal leaves nothing to free.
        if (source->IsComplex() && !complexArrays)
            BuiltinError(QStringLiteral("Wrong type of arguments to %1: a complex image").arg(QLatin1String(f.name)));
        // The order matters: copy, change the copy's pixels, announce the change with
        // BuiltinImageChanged, then hand the image over as the result. Nothing here deletes it
        // afterwards.
        auto* copy = new TImage(*source);
        f.image(*copy->GetArray());
        BuiltinImageChanged(*copy);
        return BuiltinReturnImage(copy);
    }
    if (IsVolumeType(type) && f.volume) {
        // The functions of complex volumes name a missing one "3D Image".
        const TImage3D* source = BuiltinExistingVolume(args, 0, complexArrays || f.missingVolume3D);
        if (source->IsComplex() && !complexArrays)
            BuiltinError(QStringLiteral("Wrong type of arguments to %1: a complex 3D image").arg(QLatin1String(f.name)));
        auto* copy = BuiltinVolumeCopy(*source);
        f.volume(*copy->GetData());
        // Comes after the voxels have changed, in the place BuiltinImageChanged has in the image
        // branch.
        copy->ResetSectionImage();
        return BuiltinReturnVolume(copy);
    }
    // Reached by types with no form as well as by unrelated ones. For example, sin of a complex
    // number arrives here, because kSin has a null complex member and a complex number is neither
    // image nor volume.
    BuiltinError(QStringLiteral("Wrong type of arguments to %1").arg(QLatin1String(f.name)));
}

// Argument i as an image: another type stops with typeMessage (%1: the
// argument's name), an image variable holding none with "The Image %1 does
// not exist".
const TImage* TypedImage(const TScriptArguments& args, int i, const char* typeMessage)
{
    // The type is tested before existence, so a number passed by mistake gets the caller's own
    // message and not the one about a missing image.
    if (!IsImageType(BuiltinArgumentType(args, i)))
        BuiltinError(QString::fromLatin1(typeMessage).arg(BuiltinArgumentName(args, i)));
    return BuiltinExistingImage(args, i);
}

// Logarithms of a complex number: the modulus in the base, the phase in radians.
Complex LogIn(Complex z, float (*logOfModulus)(float)) { return {logOfModulus(std::abs(z)), std::arg(z)}; }

// The lambdas in these tables capture nothing, which is what lets them convert to the plain
// function pointers of TElementFunction. Here the complex member is null but complexArrays is
// true: a complex number is refused, while a complex image or volume goes on to the array's own
// operation.
const TElementFunction kAbs{"Abs",   [](float x) { return std::fabs(x); }, nullptr, [](TArray& a) { a.Abs(); },
                            [](TArray3D& a) { a.abs(); }, nullptr, true};
// The number form gives NaN outside -1 to 1, as std::acos does; no range check turns that into a
// script error. asin behaves alike.
const TElementFunction kAcos{"acos", [](float x) { return std::acos(x); }, nullptr, [](TArray& a) { a.Acos(); },
                             [](TArray3D& a) { a.acos(); }};
// For numbers below 1 std::acosh gives NaN, which is returned as the result.
const TElementFunction kAcosh{"acosh", [](float x) { return std::acosh(x); }, nullptr, [](TArray& a) { a.Acosh(); },
                              [](TArray3D& a) { a.acosh(); }, "acosh(image)"};
const TElementFunction kAsin{"asin", [](float x) { return std::asin(x); }, nullptr, [](TArray& a) { a.Asin(); },
                             [](TArray3D& a) { a.asin(); }};
const TElementFunction kAsinh{"asinh", [](float x) { return std::asinh(x); }, nullptr, [](TArray& a) { a.Asinh(); },
                              [](TArray3D& a) { a.asinh(); }, "asinh(image)"};
const TElementFunction kAtan{"atan", [](float x) { return std::atan(x); }, nullptr, [](TArray& a) { a.Atan(); },
                             [](TArray3D& a) { a.atan(); }, "atan(number)"};
// The number form is infinite at 1 and -1 and NaN beyond them.
const TElementFunction kAtanh{"atanh", [](float x) { return std::atanh(x); }, nullptr, [](TArray& a) { a.Atanh(); },
                              [](TArray3D& a) { a.atanh(); }, "atanh(image)"};
const TElementFunction kCos{"cos", [](float x) { return std::cos(x); }, nullptr, [](TArray& a) { a.Cos(); },
                            [](TArray3D& a) { a.cos(); }};
const TElementFunction kCosh{"cosh", [](float x) { return std::cosh(x); }, nullptr, [](TArray& a) { a.Cosh(); },
                             [](TArray3D& a) { a.cosh(); }};
// A number above about 88.7 overflows float and gives infinity. The complex member is set, so
// complex images and volumes are accepted too.
const TElementFunction kExp{"exp", [](float x) { return std::exp(x); }, [](Complex z) { return std::exp(z); },
                            [](TArray& a) { a.Exp(); }, [](TArray3D& a) { a.exp(); }};
// expm1 keeps the digits of small numbers: for x = 1e-8 it returns about 1e-8, whereas a float exp
// would round to 1 and leave 0 after the subtraction.
const TElementFunction kExp1{"exp1", [](float x) { return std::expm1(x); },
                             [](Complex z) { return std::exp(z) - Complex(1.0f, 0.0f); },
                             [](TArray& a) {
                                 // The exponential must come before the subtraction; the other way
                                 // round the pixels would hold exp(x - 1). The volume form keeps
                                 // the same order.
                                 a.Exp();
                                 a -= 1.0f;
                             },
                             [](TArray3D& a) {
                                 a.exp();
                                 a -= 1.0f;
                             }};
// A real zero gives minus infinity and a negative number NaN. A complex number has a logarithm
// there too: -1 + 0i has modulus 1 and phase pi, so the result is 0 + 3.1416i.
const TElementFunction kLog{"log", [](float x) { return std::log(x); },
                            [](Complex z) { return LogIn(z, [](float m) { return std::log(m); }); },
                            [](TArray& a) { a.Log(); }, [](TArray3D& a) { a.log(); }};
// The complex form shifts by one before splitting into modulus and phase. For z = -2 + 0i the sum
// is -1, its modulus 1 has logarithm 0, and the result is 0 + 3.1416i.
const TElementFunction kLog1{"log1", [](float x) { return float(std::log1p(double(x))); },
                             [](Complex z) { return LogIn(z + Complex(1.0f, 0.0f), [](float m) { return std::log(m); }); },
                             [](TArray& a) {
                                 // One is added before the logarithm is taken; swapped, the pixels
                                 // would hold log(x) + 1. The volume form follows the same order.
                                 a += 1.0f;
                                 a.Log();
                             },
                             [](TArray3D& a) {
                                 a += 1.0f;
                                 a.log();
                             }};
// Not interchangeable with std::log10 of a complex number, which scales the phase as well. Here
// 100i has modulus 100 and phase pi/2, so the result is 2 + 1.571i.
const TElementFunction kLog10{"log10", [](float x) { return std::log10(x); },
                              [](Complex z) { return LogIn(z, [](float m) { return std::log10(m); }); },
                              [](TArray& a) { a.Log10(); }, [](TArray3D& a) { a.log10(); }};
// As with log10, only the modulus is taken in the base: 8i gives 3 + 1.571i.
const TElementFunction kLog2{"log2", [](float x) { return std::log2(x); },
                             [](Complex z) { return LogIn(z, [](float m) { return std::log2(m); }); },
                             [](TArray& a) { a.Log2(); }, [](TArray3D& a) { a.log2(); }};

// These one-line handlers give each function the plain signature that kRows stores; all they add
// is the choice of table, so a change to one function's behaviour belongs in its table.
int Abs(TScriptBuiltinCall& c) { return ApplyElementFunction(c, kAbs); }
int Acos(TScriptBuiltinCall& c) { return ApplyElementFunction(c, kAcos); }
int Acosh(TScriptBuiltinCall& c) { return ApplyElementFunction(c, kAcosh); }
int Asin(TScriptBuiltinCall& c) { return ApplyElementFunction(c, kAsin); }
int Asinh(TScriptBuiltinCall& c) { return ApplyElementFunction(c, kAsinh); }
int Atan(TScriptBuiltinCall& c) { return ApplyElementFunction(c, kAtan); }
int Atanh(TScriptBuiltinCall& c) { return ApplyElementFunction(c, kAtanh); }
int Cos(TScriptBuiltinCall& c) { return ApplyElementFunction(c, kCos); }
int Cosh(TScriptBuiltinCall& c) { return ApplyElementFunction(c, kCosh); }
int Exp(TScriptBuiltinCall& c) { return ApplyElementFunction(c, kExp); }
int Exp1(TScriptBuiltinCall& c) { return ApplyElementFunction(c, kExp1); }
int Log(TScriptBuiltinCall& c) { return ApplyElementFunction(c, kLog); }
int Log1(TScriptBuiltinCall& c) { return ApplyElementFunction(c, kLog1); }
int Log10(TScriptBuiltinCall& c) { return ApplyElementFunction(c, kLog10); }
int Log2(TScriptBuiltinCall& c) { return ApplyElementFunction(c, kLog2); }

// Values above (ceiling) or below (floor) the limit moved to it.
int Clip(TScriptBuiltinCall& call, bool ceiling)
{
    const char* name = ceiling ? "Ceiling" : "floor";
    TScriptArguments& args =
        BuiltinArguments(call, 2, 2, ceiling ? "ceiling(image,number)" : "floor(image,number)");
    // The limit is read before the first argument's type is looked at, so when both are wrong the
    // message is about the number.
    const float limit = BuiltinNumber(args, 1);
    // The %1 survives the concatenation and is filled with the argument's name only when an error
    // is raised. The array is kept in a local because TypedImage is given a pointer into it.
    const QByteArray typeMessage = "Argument %1 to " + QByteArray(name) + " is not an image";
    // Complex images and volumes have no order to clip by.
    const int type = BuiltinArgumentType(args, 0);
    if (type == kScriptComplexImage || type == kScriptComplexImage3D)
        BuiltinError(QString::fromLatin1(typeMessage).arg(BuiltinArgumentName(args, 0)));
    // Neither function rounds. With a limit of 5, ceiling turns 7 into 5 and leaves 3, while floor
    // turns 3 into 5 and leaves 7.
    if (IsVolumeType(type)) {
        TImage3D* copy = BuiltinVolumeCopy(*BuiltinExistingVolume(args, 0, false));
        if (ceiling)
            copy->GetData()->ceiling(limit);
        else
            copy->GetData()->floor(limit);
        copy->ResetSectionImage();
        return BuiltinReturnVolume(copy);
    }
    // Numbers, complex numbers and other remaining types also arrive here, and TypedImage stops
    // them before anything is copied.
    auto* copy = new TImage(*TypedImage(args, 0, typeMessage.constData()));
    if (ceiling)
        copy->GetArray()->Ceiling(limit);
    else
        copy->GetArray()->Floor(limit);
    BuiltinImageChanged(*copy);
    return BuiltinReturnImage(copy);
}

int Ceiling(TScriptBuiltinCall& c) { return Clip(c, true); }
int Floor(TScriptBuiltinCall& c) { return Clip(c, false); }

// cos x + i sin x of a number or of every pixel.
int Cexp(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "complex");
    if (IsScalarType(args[0].Type())) {
        const float x = GetNumberArgument(args[0]);
        // For example, x = 0 gives 1 + 0i, and x = pi gives about -1 + 0i.
        return BuiltinReturnComplex({std::cos(x), std::sin(x)});
    }
    // Types other than a number or a plain image end quietly with no value; only a plain image
    // variable that holds no pixels raises an error.
    if (BuiltinArgumentType(args, 0) != kScriptImage)
        return BuiltinReturnNoValue();
    // The image is fetched directly from the argument, so both the null pointer and the image
    // without pixels must be excluded here, in that order, before the pixel format is asked.
    const TImage* source = args[0].Image();
    if (!source || !source->HasPixels())
        BuiltinError(QStringLiteral("Image %1 does not exist").arg(BuiltinArgumentName(args, 0)));
    // Cosine and sine of the stored parts of complex pixels would be a wrong
    // result: complex pixels give no value, as a complex image does.
    if (source->IsComplex())
        return BuiltinReturnNoValue();
    // Each part needs its own copy of the source, since Cos and Sin overwrite the pixels they
    // read. The two are locals and go away on return; only the combined image is allocated for the
    // result.
    TImage cosine(*source);
    TImage sine(*source);
    cosine.GetArray()->Cos();
    sine.GetArray()->Sin();
    BuiltinImageChanged(cosine);
    BuiltinImageChanged(sine);
    return BuiltinReturnImage(new TImage(cosine, sine));
}

// n! in double precision: exact to 22!, the largest float-representable
// values up to 34!, infinite beyond (never a wrapped 32-bit value).
double FactorialOf(double x)
{
    // The argument is rounded to the nearest whole number, halves away from zero: 3.4 gives 3! = 6
    // and 2.5 also gives 6. -0.4 rounds to minus zero, which is not below 0, and so gives 1.
    const double n = std::round(x);
    // NaN passes both range tests below, as comparisons with it are false, and would then reach
    // the conversion to int, which has no defined result for it.
    if (std::isnan(n))
        return n;
    if (n < 0)
        return 0;
    // 170! is about 7.26e306 and the last factorial a double can hold. The test also keeps
    // infinity and huge values away from the int conversion and bounds the loop.
    if (n > 170)
        return std::numeric_limits<double>::infinity();
    double f = 1;
    // For 0 and 1 the loop does not run, and the starting value 1 is the answer.
    for (int k = 2; k <= int(n); ++k)
        f *= k;
    return f;
}

int Factorial(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "factorial");
    if (IsScalarType(args[0].Type()))
        return BuiltinReturnNumber(FactorialOf(GetNumberArgument(args[0])));
    auto* copy = new TImage(*TypedImage(args, 0, "The argument %1 to factorial is not an image or a number"));
    if (!copy->IsComplex()) {
        // The loop below steps one float for each pixel, which fits real pixels only; complex
        // pixels store two.
        float* p = copy->GetData();
        // Infinities and NaN are kept as they are. Without the test, minus infinity would take the
        // negative branch of FactorialOf and become 0.
        for (std::int64_t i = 0, n = copy->PixelCount(); i < n; ++i)
            p[i] = std::isfinite(p[i]) ? float(FactorialOf(p[i])) : p[i];
        BuiltinImageChanged(*copy);
    }
    return BuiltinReturnImage(copy);
}

// Numbers: the first argument is y and the second x. Images: per pixel the
// phase of first + i second, so atan2(A, B) is atan2(B, A) pixel by pixel.
int Atan2(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 2, "atan2(number,number) or atan2(image,image)");
    if (args.Count() == 1) {
        // With a single argument, one that is not an image is reported as a wrong number of
        // arguments, because the number form needs two.
        const TImage* source =
            TypedImage(args, 0, "Wrong number of arguments to atan2(number,number) or atan2(image,image)");
        if (!source->IsComplex())
            BuiltinError(QStringLiteral("Argument to atan2(image) must be a complex image"));
        // The pixels already hold a real and an imaginary part, so their phase is taken directly,
        // with the same call that ends the two-image form.
        auto* copy = new TImage(*source);
        copy->GetArray()->Phase(false);
        BuiltinImageChanged(*copy);
        return BuiltinReturnImage(copy);
    }
    const bool image0 = IsImageType(BuiltinArgumentType(args, 0));
    const bool image1 = IsImageType(BuiltinArgumentType(args, 1));
    // The argument order differs between the forms. For numbers atan2(1, 0) is pi/2; for images
    // holding 1 and 0 the phase is that of 1 + 0i, which is 0.
    if (!image0 && !image1)
        return BuiltinReturnNumber(std::atan2(BuiltinNumber(args, 0), BuiltinNumber(args, 1)));
    // Real images of one size (a number becomes a constant image); the
    // first is the real part and the second the imaginary part of the
    // complex image whose phase is the result: atan2(second, first).
    const TImage* first = image0 ? BuiltinExistingImage(args, 0) : nullptr;
    // At least one argument is an image at this point, so when the first is a number the second
    // must be the one that sets the size.
    const TImage* shape = first ? first : BuiltinExistingImage(args, 1);
    // Builds argument i as a real image of the common size. It returns by value, so the script's
    // images are only read.
    auto part = [&](int i) {
        // Starting from a copy of the shape gives the right size and format before the content is
        // replaced, either by the other image or by the constant.
        TImage part(*shape);
        if (IsImageType(BuiltinArgumentType(args, i))) {
            const TImage* source = BuiltinExistingImage(args, i);
            if (source->IsComplex())
                BuiltinError(QStringLiteral("Argument %1 to atan2 must be a real image").arg(args[i].NameText()));
            if (source->Width() != shape->Width() || source->Height() != shape->Height())
                BuiltinError(QStringLiteral("The images given to atan2 differ in size"));
            part = *source;
        } else {
            // When argument i is a number, the shape comes from the other argument, which is why
            // the message names args[1 - i]. For atan2(number, image) this is where a complex
            // image is caught, as part(0) runs first.
            if (part.IsComplex())
                BuiltinError(QStringLiteral("Argument %1 to atan2 must be a real image").arg(args[1 - i].NameText()));
            *part.GetArray() = BuiltinNumber(args, i);
        }
        return part;
    };
    const TImage x = part(0);
    const TImage y = part(1);
    auto* result = new TImage(x, y); // x + i y: its phase is atan2(y, x)
    result->GetArray()->Phase(false);
    BuiltinImageChanged(*result);
    return BuiltinReturnImage(result);
}

// max and min in their forms: of an image, of numbers, pixel by pixel of two
// images, with the position of the extreme pixel, over a rectangle.
int Extreme(TScriptBuiltinCall& call, bool maximum)
{
    const char* name = maximum ? "Max" : "Min";
    TScriptArguments& args = call.Arguments(5);
    const int n = args.Count();
    // Counts of 1, 2, 3 and 5 each have a form below; none takes no arguments or four.
    if (n == 0 || n == 4)
        BuiltinError(QStringLiteral("Wrong number of arguments to %1").arg(maximum ? "max" : "min"));
    // The running value goes in as a, and the standard functions return a when the comparison is
    // false. A NaN in first place therefore stays the result, and a later NaN is passed over.
    auto pick = [maximum](float a, float b) { return maximum ? std::max(a, b) : std::min(a, b); };
    // A missing image is shown in an alert before the run stops.
    auto existing = [&](int i, const char* missing) {
        if (!IsImageType(BuiltinArgumentType(args, i)))
            BuiltinError(QStringLiteral("Argument %1 to %2 is not an image").arg(BuiltinArgumentName(args, i), QLatin1String(name)));
        return AlertedExistingImage(args, i, missing);
    };
    // A single number is refused here, since this branch needs an image; numbers are compared from
    // two arguments upwards.
    if (n == 1 || n == 5) {
        TImage* image = existing(0, "The Image %1 does not exist");
        TArray* a = image->GetArray();
        // Stays null in the one-argument form, so the queries below get a rectangle only when the
        // script gave one.
        TDoubleRect* regionPointer = nullptr;
        TDoubleRect region{};
        if (n == 5) {
            const double top = BuiltinFiniteNumber(args, 1, name, "top");
            const double left = BuiltinFiniteNumber(args, 2, name, "left");
            const double bottom = BuiltinFiniteNumber(args, 3, name, "bottom");
            const double right = BuiltinFiniteNumber(args, 4, name, "right");
            // Clamped in double: sides far outside the image must not overflow an int.
            const double h = image->Height(), w = image->Width();
            // After clamping, the conversion drops the fraction: in an image 100 high, a top of -5
            // becomes 0, 2.7 becomes 2, and a bottom of 1e12 becomes 100.
            const int t = int(std::clamp(top, 0.0, h)), l = int(std::clamp(left, 0.0, w));
            const int b = int(std::clamp(bottom, 0.0, h)), r = int(std::clamp(right, 0.0, w));
            // Equal sides count as empty, and the test is made after truncation: a top of 10.2 and
            // a bottom of 10.9 both become 10 and are refused. An image with no height or width
            // also stops here, which protects the divisions below.
            if (b <= t || r <= l)
                BuiltinError(QStringLiteral("%1: the rectangle holds no pixel of the image").arg(QLatin1String(name)));
            // The rectangle is passed as fractions of the image's size in the order top, left,
            // bottom, right. Row 25 of 100 becomes 0.25, and the full height runs from 0 to 1.
            region = TDoubleRect{double(t) / image->Height(), double(l) / image->Width(), double(b) / image->Height(),
                                 double(r) / image->Width()};
            regionPointer = &region;
        }
        if (image->IsComplex()) {
            float out[2];
            if (maximum)
                a->GetComplexMaximum(out, regionPointer);
            else
                a->GetComplexMinimum(out, regionPointer);
            return BuiltinReturnComplex({out[0], out[1]});
        }
        // The reset has to come before the extreme is read in the next line.
        a->ResetCaches();
        return BuiltinReturnNumber(maximum ? a->GetMaximum(regionPointer) : a->GetMinimum(regionPointer));
    }
    // Only two or three arguments get this far. Testing for numbers first means that three numbers
    // are compared with each other and never taken for the position form.
    const bool scalars = [&] {
        for (int i = 0; i < n; ++i)
            if (!IsScalarType(args[i].Type()))
                return false;
        return true;
    }();
    if (scalars) {
        float v = BuiltinNumber(args, 0);
        for (int i = 1; i < n; ++i)
            v = pick(v, BuiltinNumber(args, i));
        return BuiltinReturnNumber(v);
    }
    // Both arguments must be plain images. One image with one number matches no form and ends at
    // the bottom with no value.
    if (n == 2 && BuiltinArgumentType(args, 0) == kScriptImage && BuiltinArgumentType(args, 1) == kScriptImage) {
        const TImage* a = existing(0, "Image %1 does not exist");
        const TImage* b = existing(1, "Image %1 does not exist");
        if (a->Width() != b->Width() || a->Height() != b->Height())
            BuiltinError(QStringLiteral("%1: the images differ in size").arg(QLatin1String(name)));
        // Comparing the stored halves of complex pixels would be a wrong
        // result: complex pixels give no value, as complex images do.
        if (a->IsComplex() || b->IsComplex())
            return BuiltinReturnNoValue();
        return BuiltinReturnImage(maximum ? a->PixelwiseMaximum(b) : a->PixelwiseMinimum(b));
    }
    // The position of a real image's extreme goes into two variables holding
    // numbers; other values leave them as they are and give no value. Computed values name no
    // variable to set and are refused.
    if (n == 3 && BuiltinArgumentType(args, 0) == kScriptImage) {
        TImage* image = existing(0, "The Image %1 does not exist");
        // The order is column, then row. A null pointer here means the argument is a computed
        // value with no variable behind it.
        TScriptVariable* column = args.Variable(1);
        TScriptVariable* row = args.Variable(2);
        if (!column || !row)
            BuiltinError(QStringLiteral("%1: the position must go into two number variables").arg(QLatin1String(name)));
        // Tested before the search, so that neither variable is touched when one of them holds
        // something other than a number.
        if (!IsScalarType(column->Type()) || !IsScalarType(row->Type()))
            return BuiltinReturnNoValue();
        int x = 0, y = 0;
        const float v = maximum ? image->GetArray()->FindMaximum(&x, &y) : image->GetArray()->FindMinimum(&x, &y);
        // An extreme in column 12 of row 3 stores 12 in the second argument and 3 in the third.
        // Both are written as floats, which are exact for whole numbers up to 16777216.
        column->SetNumber(float(x));
        row->SetNumber(float(y));
        return BuiltinReturnNumber(v);
    }
    // Combinations of no form give no value.
    return BuiltinReturnNoValue();
}

int Max(TScriptBuiltinCall& c) { return Extreme(c, true); }
int Min(TScriptBuiltinCall& c) { return Extreme(c, false); }

int Remainder(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "remainder(number value))");
    if (!IsScalarType(args[0].Type()))
        BuiltinError(QStringLiteral("Arguments to remainder(number value) must be a number)"));
    const float x = GetNumberArgument(args[0]);
    // The result keeps the sign of x: 2.75 gives 0.75 and -2.75 gives -0.75. Whole numbers give 0,
    // and an infinite x gives NaN, being infinity minus infinity.
    return BuiltinReturnNumber(x - std::trunc(x));
}

int Distance(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(2);
    if (args.Count() != 2)
        BuiltinError(QStringLiteral("Wrong number of arguments to:  number distance(number,number)"));
    const float x = BuiltinNumber(args, 0);
    const float y = BuiltinNumber(args, 1);
    // hypot avoids overflow in the squares: 3e30 and 4e30 give 5e30, although either square is
    // beyond float range. The plain case 3 and 4 gives 5.
    return BuiltinReturnNumber(std::hypot(x, y));
}

// The real parts of a 3 x 1 image.
void ThreeVector(const TScriptArguments& args, int i, const char* typeMessage, float v[3])
{
    const TImage* image = TypedImage(args, i, typeMessage);
    // The shape is checked before any pixel is read, because the loop addresses columns 0 to 2 of
    // row 0 unconditionally. A column of three pixels is refused.
    if (image->Width() != 3 || image->Height() != 1)
        BuiltinError(QStringLiteral("Images do not have dimensions 3 by 1"));
    for (int k = 0; k < 3; ++k)
        v[k] = image->GetArray()->At(k, 0)[0];
}

int CrossProduct(TScriptBuiltinCall& call)
{
    TScriptArguments& args =
        BuiltinArguments(call, 2, 3, "void CrossProduct(Image,Image,Image) orimage  CrossProduct(Image,Image)");
    // Both vectors are copied out before anything is stored, so the third argument may be the same
    // variable as one of the inputs.
    float a[3], b[3];
    ThreeVector(args, 0, "First argument to CrossProduct is not an image", a);
    ThreeVector(args, 1, "Second argument to CrossProduct is not an image", b);
    // The order of the arguments decides the sign: (1,0,0) and (0,1,0) give (0,0,1), and swapping
    // them gives (0,0,-1).
    const float c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    auto* result = new TImage(3, 1, kPixelFloat32);
    for (int k = 0; k < 3; ++k)
        result->GetArray()->At(k, 0)[0] = c[k];
    BuiltinImageChanged(*result);
    if (args.Count() == 3) {
        TScriptVariable* out = args.Variable(2);
        if (!out) {
            // The image is freed first because BuiltinError does not come back, and no one else
            // owns it yet.
            delete result;
            BuiltinError(QStringLiteral("The third argument to CrossProduct must be a variable"));
        }
        // The variable takes the image over, so it must be neither deleted nor returned here as
        // well.
        out->AdoptImage(result);
        return 0;
    }
    return BuiltinReturnImage(result);
}

int DotProduct(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 3, "DotProduct(Image,Image [,number normalize = false])");
    const TImage* a = TypedImage(args, 0, "First argument to DotProduct is not an image");
    const TImage* b = TypedImage(args, 1, "Second argument to DotProduct is not an image");
    if (a->Width() != b->Width())
        BuiltinError(QStringLiteral("Images have different width"));
    if (a->Height() != b->Height())
        BuiltinError(QStringLiteral("Images have different height"));
    // The count is tested first so that the third argument is read only when present. Any value
    // other than zero, including -1 or 0.5, turns normalising on.
    const bool normalise = args.Count() == 3 && BuiltinNumber(args, 2) != 0.0f;
    return BuiltinReturnNumber(a->DotProduct(b, normalise));
}


// Powers, trigonometric and rounding forms. Complex forms are the principal
// values of the complex functions.
const TElementFunction kPow10{"pow10/exp10", [](float x) { return float(std::pow(10.0, double(x))); },
                              [](Complex z) { return std::pow(Complex(10.0f, 0.0f), z); },
                              [](TArray& a) { a.Pow10(); }, [](TArray3D& a) { a.pow10(); }, "pow10/exp10"};
// The number form is worked out in double and then narrowed to float: 10 gives 1024, while 128
// exceeds the float range.
const TElementFunction kPow2{"pow2/exp2", [](float x) { return float(std::pow(2.0, double(x))); },
                             [](Complex z) { return std::pow(Complex(2.0f, 0.0f), z); },
                             [](TArray& a) { a.Pow2(); }, [](TArray3D& a) { a.pow2(); }, "pow2/exp2"};
// The last two members are set apart on purpose: complex volumes are still refused, yet a volume
// variable that holds nothing is named "3D Image" in the message. The same pair is used for sinh,
// tan and tanh.
const TElementFunction kSin{"sin", [](float x) { return std::sin(x); }, nullptr, [](TArray& a) { a.Sin(); },
                            [](TArray3D& a) { a.sin(); }, "sin", false, true};
const TElementFunction kSinh{"sinh", [](float x) { return std::sinh(x); }, nullptr, [](TArray& a) { a.Sinh(); },
                             [](TArray3D& a) { a.sinh(); }, "sinh", false, true};
const TElementFunction kTan{"tan", [](float x) { return std::tan(x); }, nullptr, [](TArray& a) { a.Tan(); },
                            [](TArray3D& a) { a.tan(); }, "tan", false, true};
const TElementFunction kTanh{"tanh", [](float x) { return std::tanh(x); }, nullptr, [](TArray& a) { a.Tanh(); },
                             [](TArray3D& a) { a.tanh(); }, "tanh", false, true};
// The complex form is the true square and not the squared modulus: 1 + 2i gives -3 + 4i, not 5.
const TElementFunction kSq{"sq/square", [](float x) { return x * x; }, [](Complex z) { return z * z; },
                           [](TArray& a) { a.Sqr(); }, [](TArray3D& a) { a.sqr(); }, "sq/square"};
// The data type decides what a negative value gives: the number -4 yields NaN, but the complex
// number -4 + 0i yields 2i.
const TElementFunction kSqrt{"sqrt", [](float x) { return std::sqrt(x); }, [](Complex z) { return std::sqrt(z); },
                             [](TArray& a) { a.Sqrt(); }, [](TArray3D& a) { a.sqrt(); }, "sqrt"};

int Pow10(TScriptBuiltinCall& c) { return ApplyElementFunction(c, kPow10); }
int Pow2(TScriptBuiltinCall& c) { return ApplyElementFunction(c, kPow2); }
int Sin(TScriptBuiltinCall& c) { return ApplyElementFunction(c, kSin); }
int Sinh(TScriptBuiltinCall& c) { return ApplyElementFunction(c, kSinh); }
int Tan(TScriptBuiltinCall& c) { return ApplyElementFunction(c, kTan); }
int Tanh(TScriptBuiltinCall& c) { return ApplyElementFunction(c, kTanh); }
int Sq(TScriptBuiltinCall& c) { return ApplyElementFunction(c, kSq); }
int Sqrt(TScriptBuiltinCall& c) { return ApplyElementFunction(c, kSqrt); }

// pow(base, p): the exponent is always a number.
int Pow(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 2, "pow");
    // Read ahead of the base, so a wrong exponent is reported whatever the base is.
    const float p = BuiltinNumber(args, 1);
    const int type = BuiltinArgumentType(args, 0);
    // A negative base needs a whole exponent: (-2) to the 3 is -8, but (-8) to the 0.5 is NaN.
    // Anything to the 0 is 1.
    if (IsScalarType(type))
        return BuiltinReturnNumber(std::pow(GetNumberArgument(args[0]), p));
    // A complex base has a value where the real form gives NaN: -1 + 0i to the 0.5 is about i.
    if (type == kScriptComplex)
        return BuiltinReturnComplex(std::pow(args[0].ComplexValue(), p));
    if (IsImageType(type)) {
        // Complex images are not refused here, unlike in rounding.
        auto* copy = new TImage(*BuiltinImage(args, 0, "pow"));
        copy->GetArray()->Pow(p);
        BuiltinImageChanged(*copy);
        return BuiltinReturnImage(copy);
    }
    if (IsVolumeType(type)) {
        auto* copy = BuiltinVolumeCopy(*BuiltinExistingVolume(args, 0, true));
        copy->GetData()->pow(p);
        copy->ResetSectionImage();
        return BuiltinReturnVolume(copy);
    }
    BuiltinError(QStringLiteral("Wrong type of arguments to pow"));
}

// round/near and int/trunc: real images keep their contrast, brightness and
// fixed limits (only the statistics are recomputed). A complex image is
// refused: an unchanged copy would pass for a rounded one.
int RoundOrTruncate(TScriptBuiltinCall& call, bool round)
{
    const char* name = round ? "round" : "trunc";
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "round");
    const int type = BuiltinArgumentType(args, 0);
    if (IsScalarType(type)) {
        const float x = GetNumberArgument(args[0]);
        // Rounding passes through an int, so it is meant for values within int range; trunc stays
        // in float throughout. Trunc drops the fraction towards zero, so -2.7 becomes -2.
        return BuiltinReturnNumber(round ? float(RoundFloatToInt(x)) : std::trunc(x));
    }
    if (IsImageType(type)) {
        const TImage* source = BuiltinImage(args, 0, name);
        if (source->IsComplex())
            BuiltinError(QStringLiteral("Wrong type of arguments to %1: a complex image").arg(QLatin1String(name)));
        // Rounding is done by the image's own methods and not on its array, and no
        // BuiltinImageChanged follows as it does in the other image functions. Keep it so, for the
        // sake of the display settings named above.
        auto* copy = new TImage(*source);
        if (round)
            copy->Round();
        else
            copy->Trunc();
        return BuiltinReturnImage(copy);
    }
    // Only round has a volume form; trunc of a volume goes on to the type error at the end.
    if (round && IsVolumeType(type)) {
        // The volume is fetched directly, so a null pointer and a volume without data are both
        // excluded here before its format is asked.
        const TImage3D* source = args[0].Image3D();
        if (!source || !source->GetData())
            BuiltinError(QStringLiteral("The Image3D %1 does not exist").arg(BuiltinArgumentName(args, 0)));
        if (source->IsComplex())
            BuiltinError(QStringLiteral("Wrong type of arguments to round: a complex 3D image"));
        auto* copy = BuiltinVolumeCopy(*source);
        copy->round();
        return BuiltinReturnVolume(copy);
    }
    BuiltinError(QStringLiteral("Wrong type of arguments to %1").arg(QLatin1String(name)));
}

int Round(TScriptBuiltinCall& c) { return RoundOrTruncate(c, true); }
int Trunc(TScriptBuiltinCall& c) { return RoundOrTruncate(c, false); }

int Sgn(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(1);
    if (args.Count() != 1)
        BuiltinError(QStringLiteral("Wrong number of arguments to:  number sgn(number)"));
    // There are two results only: zero, and minus zero too, counts as positive and gives 1.
    return BuiltinReturnNumber(BuiltinNumber(args, 0) >= 0.0f ? 1.0f : -1.0f);
}

// Degrees and radians in double precision, stored as a number.
int AngleConversion(TScriptBuiltinCall& call, bool toDegrees)
{
    const char* name = toDegrees ? "toDeg" : "toRad";
    TScriptArguments& args = call.Arguments(1);
    if (args.Count() != 1)
        BuiltinError(QStringLiteral("Wrong number of arguments to %1(number value))").arg(QLatin1String(name)));
    if (!IsScalarType(args[0].Type()))
        BuiltinError(QStringLiteral("Arguments to %1(number value) must be a number)").arg(QLatin1String(name)));
    const double x = GetNumberArgument(args[0]);
    // Multiplying before dividing, all in double, leaves a single narrowing at the end: toDeg of
    // 3.14159 gives about 180, and toRad of 180 about 3.14159.
    return BuiltinReturnNumber(toDegrees ? x * 180.0 / std::numbers::pi : x * std::numbers::pi / 180.0);
}

int ToDeg(TScriptBuiltinCall& c) { return AngleConversion(c, true); }
int ToRad(TScriptBuiltinCall& c) { return AngleConversion(c, false); }

int Pi(TScriptBuiltinCall& call)
{
    call.Arguments(0);
    // asin(1) is pi/2, so doubling it gives pi in double precision.
    return BuiltinReturnNumber(2.0 * std::asin(1.0));
}

// Modulus and phase (polar) or back to real and imaginary parts (rect) of a
// complex number or complex image; a real image is resampled onto polar or
// rectangular coordinates.
int PolarOrRect(TScriptBuiltinCall& call, bool polar)
{
    const char* name = polar ? "polar" : "rect";
    TScriptArguments& args =
        BuiltinArguments(call, 1, 1, polar ? "polar(image)" : "rect(image)");
    const int type = BuiltinArgumentType(args, 0);
    if (type == kScriptComplex) {
        const Complex z = args[0].ComplexValue();
        // Polar puts the modulus in the real part and the phase in radians in the imaginary part:
        // 3 + 4i becomes 5 + 0.927i. Rect reads the parts in that same layout, so it turns 5 +
        // 0.927i back into about 3 + 4i.
        return BuiltinReturnComplex(polar ? Complex(std::abs(z), std::arg(z)) : std::polar(z.real(), z.imag()));
    }
    if (!IsImageType(type))
        BuiltinError(QStringLiteral("Wrong type of arguments to %1").arg(QLatin1String(name)));
    const TImage* source = BuiltinImage(args, 0, name);
    // An image one row high is refused for real and complex pixels alike, before the copy is made.
    if (source->Height() == 1)
        BuiltinError(polar ? QStringLiteral("Polar is not implemented on a 1D image")
                           : QStringLiteral("TRect is not implemented on a 1D image"));
    auto* copy = new TImage(*source);
    // Real and complex images take the same call; the array's own operation tells them apart.
    if (polar)
        copy->GetArray()->Polar();
    else
        copy->GetArray()->Rect();
    BuiltinImageChanged(*copy);
    return BuiltinReturnImage(copy);
}

int Polar(TScriptBuiltinCall& c) { return PolarOrRect(c, true); }
int Rect(TScriptBuiltinCall& c) { return PolarOrRect(c, false); }

// The script's names, all in lower case here, and their handlers. Some differ from the names used
// in messages: Round is listed as near, Trunc as int, and Pow10 and Pow2 as exp10 and exp2. A new
// handler needs a row here to be part of the family.
const ScriptBuiltinHandlerRow kRows[] = {
    {"abs", Abs},       {"acos", Acos},         {"acosh", Acosh},         {"asin", Asin},
    {"asinh", Asinh},   {"atan", Atan},         {"atanh", Atanh},         {"cos", Cos},
    {"cosh", Cosh},     {"exp", Exp},           {"exp1", Exp1},           {"log", Log},
    {"log1", Log1},     {"log10", Log10},       {"log2", Log2},           {"ceiling", Ceiling},
    {"floor", Floor},   {"cexp", Cexp},         {"factorial", Factorial}, {"atan2", Atan2},
    {"max", Max},       {"min", Min},           {"remainder", Remainder}, {"distance", Distance},
    {"crossproduct", CrossProduct}, {"dotproduct", DotProduct},
    {"exp10", Pow10},   {"exp2", Pow2},         {"pow", Pow},             {"sin", Sin},
    {"sinh", Sinh},     {"tan", Tan},           {"tanh", Tanh},           {"sq", Sq},
    {"sqrt", Sqrt},     {"near", Round},        {"int", Trunc},           {"sgn", Sgn},
    {"todeg", ToDeg},   {"torad", ToRad},       {"pi", Pi},               {"polar", Polar},
    {"rect", Rect},
};

} // namespace ScriptBuiltinsMathsRows

// The table has static storage, so it outlives whatever the returned family refers to.
ScriptBuiltinFamily ScriptBuiltinsMaths() { return ScriptBuiltinsMathsRows::kRows; }
