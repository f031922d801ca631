// New images and volumes, and the size and kind of existing ones. The
// creators that take an image expression set the interpreter's target size
// before the expression is evaluated, so implicit coordinates get that size.
#include "core/numerics/Random.h"
#include "core/numerics/ScriptError.h"
#include "core/numerics/TString.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "script/builtins/ScriptBuiltinArgumentRecords.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/interpreter/ScriptInterpreterState.h"
#include "script/interpreter/TScriptVariable.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"
#include "stack/TSectionImage.h"
#include <cmath>

namespace ScriptBuiltinsCreationRows {

// Without a message a non-number fails with the number reader's own.
float SizeNumber(const TScriptVariable& v, const char* message)
{
    if (message && !IsScalarType(v.Type()))
        BuiltinError(QLatin1String(message));
    // Cuts towards zero, so 12.9 becomes 12 and 0.7 becomes 0. Range is not judged here; callers
    // pass the sizes on to BuiltinCheckImageSize.
    return std::trunc(GetNumberArgument(v));
}

// [title,] width, height [, depth] [, expression], each evaluated in turn so
// the expression sees the size. Returns the new image or volume in result.
void CreateSized(TScriptBuiltinCall& call, bool volume, bool complexByTarget, const char* function,
                 TScriptVariable& result)
{
    TScriptInterpreterState& state = call.State();
    const int count = call.Count();
    const int sizes = volume ? 3 : 2;
    // The two extra places are for a title and an expression, which allows at most 4 arguments for
    // an image and 5 for a volume.
    if (count > sizes + 2)
        call.Arguments(sizes + 2); // the syntax error for too many arguments
    TScriptVariable first;
    if (count == 0)
        return;
    // createimage checks its leading sizes itself; exprsize leaves it to the number reader.
    const char* typeMessage = complexByTarget ? nullptr : "Wrong type of arguments to createImage/newimage";
    // The first argument decides the form. A string is the title and moves the sizes one place on
    // (next = 1); otherwise it is already the width.
    call.EvaluateArgument(0, first);
    QString title;
    int next = 0;
    if (first.Type() == kScriptString) {
        title = first.String()->ToQString();
        next = 1;
    } else {
        // Read only for its check, before the argument count is judged, so a first size of the
        // wrong kind is reported even in an incomplete form. The size loop below reads the value
        // again.
        SizeNumber(first, typeMessage);
    }
    // An untitled image needs 2 arguments here and a titled volume 4. The loop starts at 1 in
    // either form, because argument 0 has been evaluated already.
    if (count < next + sizes) {
        // An incomplete form makes nothing and reports nothing; the given sizes are still read.
        for (int k = next == 0 ? 1 : next; k < count; ++k) {
            TScriptVariable v;
            call.EvaluateArgument(k, v);
            SizeNumber(v, typeMessage);
        }
        return;
    }
    // The depth stays 1 for an image, so the size check below can be given three values in both
    // cases.
    double size[3] = {1, 1, 1};
    for (int k = 0; k < sizes; ++k) {
        TScriptVariable v;
        // The width of the untitled form is taken from first rather than evaluated again, since a
        // second evaluation would repeat the argument's side effects.
        if (k == 0 && next == 0)
            v = first;
        else
            call.EvaluateArgument(next + k, v);
        // The titled form's height is read as a plain number.
        size[k] = SizeNumber(v, next == 1 && k == 1 ? nullptr : typeMessage);
    }
    // Comes before the casts to int and before the target size is changed, so a refused size
    // leaves the interpreter's target as it was.
    BuiltinCheckImageSize(call, size[0], size[1], function, size[2]);
    // Only the exprsize forms take the kind from the interpreter's target; createimage makes a
    // real image in any case.
    const bool complex = complexByTarget && state.fTargetComplex;
    state.fTargetWidth = int(size[0]);
    state.fTargetHeight = int(size[1]);
    // An image form writes 0 instead of leaving the depth of an earlier volume in place.
    // ComplexRandom refuses to make a volume while this depth is 0.
    state.fTargetDepth = volume ? int(size[2]) : 0;
    if (volume) {
        auto* v = BuiltinMadeVolume([&] {
            return new TImage3D(int(size[0]), int(size[1]), int(size[2]), complex ? TArray3D::kComplex : TArray3D::kReal);
        });
        if (!title.isEmpty()) {
            v->SetName(title);
            // The section image has a name of its own and may be absent, so it is named
            // separately.
            if (v->GetSectionImage())
                v->GetSectionImage()->SetName(title);
        }
        // Adopted before the expression is evaluated, so the new volume already has an owner if
        // the expression ends in an error.
        result.AdoptImage3D(v);
    } else {
        auto* image = new TImage(int(size[0]), int(size[1]), complex ? kPixelComplex32 : kPixelFloat32);
        if (!title.isEmpty())
            image->SetName(title);
        result.AdoptImage(image);
    }
    // Index of the optional expression: for ("t", 64, 32, e) it is 1 + 2 = 3, for (64, 32, e) it
    // is 2.
    const int expression = next + sizes;
    if (count > expression) {
        TScriptVariable value;
        call.EvaluateArgument(expression, value);
        // Assigned as by "=": a value of another size ends the run with the
        // assignment's own message; a string or other kind leaves the new image.
        result = value;
        // The title is set once more because the assignment may have changed what result holds.
        // The two pointers are tested since result can hold an image or a volume.
        if (!title.isEmpty()) {
            if (TImage* image = result.Image())
                image->SetName(title);
            if (TImage3D* v = result.Image3D())
                v->SetName(title);
        }
    }
    // An argument after the untitled form's expression is evaluated and ignored.
    for (int k = expression + 1; k < count; ++k) {
        TScriptVariable ignored;
        call.EvaluateArgument(k, ignored);
    }
}

// The creators' common end: the made image or volume becomes the result.
int CreateInto(TScriptBuiltinCall& call, bool volume, bool complexByTarget, const char* function)
{
    TScriptVariable made;
    CreateSized(call, volume, complexByTarget, function, made);
    // Without arguments, or with too few, CreateSized leaves made empty. The handler then returns
    // 0 and does not touch the script result.
    if (!made.HoldsValue())
        return 0;
    ScriptResult().AssignFromTemporary(made);
    return 1;
}

int CreateImage(TScriptBuiltinCall& call) { return CreateInto(call, false, false, "createimage"); }
int ExprSize(TScriptBuiltinCall& call) { return CreateInto(call, false, true, "ExprSize"); }
int ExprSize3(TScriptBuiltinCall& call) { return CreateInto(call, true, true, "ExprSize3"); }

int CreateComplexImage(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 3, "createcompleximage");
    // The sizes are the last two arguments: w is 0 for (width, height) and 1 for (name, width,
    // height).
    const int w = args.Count() - 2;
    const float width = SizeNumber(args[w], "The dimensions must be numbers");
    const float height = SizeNumber(args[w + 1], "The dimensions must be numbers");
    BuiltinCheckImageSize(call, width, height, "createcompleximage");
    // The name is read first: a refused name must not leave an image behind.
    const QString name = args.Count() == 3 ? BuiltinString(args, 0, "createcompleximage") : QString();
    auto* image = new TImage(int(width), int(height), kPixelComplex32);
    if (args.Count() == 3)
        image->SetName(name);
    return BuiltinReturnImage(image);
}

int RealImage(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 4, 4, "RealImage(string,number,number,number)");
    // The second argument is the number of bytes per pixel. It is only compared with 4 and does
    // not select a pixel type, which is fixed below.
    if (BuiltinNumber(args, 1) != 4.0f)
        BuiltinError(QStringLiteral("Quorel only supports real images of 4 bytes"));
    const float width = SizeNumber(args[2], "The dimensions must be numbers");
    const float height = SizeNumber(args[3], "The dimensions must be numbers");
    BuiltinCheckImageSize(call, width, height, "RealImage");
    // Read before the image is made, for the same reason as the name in CreateComplexImage.
    const QString title = BuiltinString(args, 0, "RealImage");
    auto* image = new TImage(int(width), int(height), kPixelFloat32);
    image->SetName(title);
    return BuiltinReturnImage(image);
}

// Image and volume arguments of complex(): present, then real.
const TImage& ExistingImageArgument(const TScriptArguments& args, int i)
{
    const TImage* image = args[i].Image();
    if (!image || !image->HasPixels())
        BuiltinError(QStringLiteral("Image %1 does not exist").arg(BuiltinArgumentName(args, i)));
    // The reference is to the image held by the argument, not to a copy, so it may be used only
    // while args still holds that image.
    return *image;
}

const TImage& RealImageArgument(const TScriptArguments& args, int i)
{
    // Presence is tested first, so IsComplex is not asked of a null pointer and a missing image
    // gets the message about its absence.
    const TImage& image = ExistingImageArgument(args, i);
    if (image.IsComplex())
        BuiltinError(
            QStringLiteral("Image %1 used as argument to the function Complex is complex").arg(BuiltinArgumentName(args, i)));
    return image;
}

const TImage3D& ExistingVolumeArgument(const TScriptArguments& args, int i)
{
    const TImage3D* volume = args[i].Image3D();
    // A volume without a data array counts as missing, just as an image without pixels does.
    if (!volume || !volume->GetData())
        BuiltinError(QStringLiteral("Volume Image %1 does not exist").arg(BuiltinArgumentName(args, i)));
    return *volume;
}

const TImage3D& RealVolumeArgument(const TScriptArguments& args, int i)
{
    const TImage3D& volume = ExistingVolumeArgument(args, i);
    if (volume.IsComplex())
        BuiltinError(QStringLiteral("Volume Image %1 used as argument to the function Complex is complex")
                         .arg(BuiltinArgumentName(args, i)));
    return volume;
}

int Complex(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 2, "complex");
    const int t0 = BuiltinArgumentType(args, 0);
    if (args.Count() == 1) {
        // A single number is taken as a phase in radians and gives cos x + i sin x: 0 becomes 1 +
        // 0i. This differs from two numbers, which are the real and imaginary parts themselves.
        if (IsScalarType(t0)) {
            const float x = GetNumberArgument(args[0]);
            return BuiltinReturnComplex({std::cos(x), std::sin(x)});
        }
        // A complex image has no one-argument form; an image variable must
        // hold a real image.
        if (t0 != kScriptImage)
            return BuiltinReturnNoValue();
        const TImage& source = RealImageArgument(args, 0);
        // Cos and Sin work in place, so each needs its own copy of the source. The pair is then
        // joined as real and imaginary part, and a pixel of 0 becomes (1, 0).
        TImage c(source), s(source);
        c.GetArray()->Cos();
        s.GetArray()->Sin();
        return BuiltinReturnImage(new TImage(c, s));
    }
    const int t1 = BuiltinArgumentType(args, 1);
    if (IsScalarType(t0) && IsScalarType(t1))
        return BuiltinReturnComplex({GetNumberArgument(args[0]), GetNumberArgument(args[1])});
    // Pairs other than those below give no value.
    const auto pairOf = [&](auto isKind) {
        // True for two values of the kind, or for one of them with a number on either side. An
        // image paired with a volume fails both tests below and gives no value.
        return (isKind(t0) && (isKind(t1) || IsScalarType(t1))) || (IsScalarType(t0) && isKind(t1));
    };
    if (pairOf(IsImageType)) {
        // Both images must be present before either is tested for being complex, so a missing
        // second image is reported ahead of a complex first one.
        if (IsImageType(t0) && IsImageType(t1)) {
            ExistingImageArgument(args, 0);
            ExistingImageArgument(args, 1);
        }
        // The first argument that is an image sets the size of the result. In complex(0, img) that
        // is argument 1, and the real part is filled to match it.
        const TImage& shape = RealImageArgument(args, IsImageType(t0) ? 0 : 1);
        auto part = [&](int i) {
            if (IsScalarType(args[i].Type())) {
                // The copy is made for its size; its pixels are then overwritten by the number.
                // complex(img, 2) thus gets an imaginary part of 2 throughout.
                TImage filled(shape);
                *filled.GetArray() = GetNumberArgument(args[i]);
                return filled;
            }
            const TImage& image = RealImageArgument(args, i);
            if (image.Width() != shape.Width() || image.Height() != shape.Height())
                BuiltinError(QStringLiteral("The images given to complex differ in size"));
            return TImage(image);
        };
        // The parts are made in argument order, so argument 0 is the real part and its errors are
        // reported first.
        const TImage re = part(0);
        const TImage im = part(1);
        return BuiltinReturnImage(new TImage(re, im));
    }
    if (pairOf(IsVolumeType)) {
        // As for images, both volumes must be present before either is tested for being complex.
        if (IsVolumeType(t0) && IsVolumeType(t1)) {
            ExistingVolumeArgument(args, 0);
            ExistingVolumeArgument(args, 1);
        }
        const TImage3D& shape = RealVolumeArgument(args, IsVolumeType(t0) ? 0 : 1);
        auto part = [&](int i) {
            // Owned from the start: a refused argument stops the script here.
            auto v = std::make_unique<TImage3D>(shape, static_cast<TIntBox*>(nullptr));
            if (IsScalarType(args[i].Type())) {
                *v->GetData() = GetNumberArgument(args[i]);
            } else {
                // v already has the size of shape, so the source must match in all three
                // dimensions before its array is assigned to v.
                const TImage3D& source = RealVolumeArgument(args, i);
                if (source.Nx() != shape.Nx() || source.Ny() != shape.Ny() || source.Nz() != shape.Nz())
                    BuiltinError(QStringLiteral("The 3D images given to complex differ in size"));
                *v->GetData() = *source.GetData();
            }
            return v;
        };
        const auto re = part(0);
        const auto im = part(1);
        // The joined volume is a new object. re and im keep their owners here and are freed on
        // return.
        return BuiltinReturnVolume(new TImage3D(*re, *im));
    }
    return BuiltinReturnNoValue();
}

void FillComplexRandom(float* data, std::int64_t pixels, double amplitude)
{
    // Each pixel is two floats with a draw of their own, so 3 pixels take 6 writes. data must
    // therefore belong to a complex array of at least that many pixels; a real one would be
    // overrun.
    for (std::int64_t i = 0; i < 2 * pixels; ++i)
        data[i] = float(UniformRandom(amplitude));
}

int ComplexRandom(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(3);
    TScriptInterpreterState& state = call.State();
    // The count selects the meaning: two or three arguments are sizes, with amplitude 1, while a
    // single one is an amplitude and the shape comes from the target. complexrandom(5) is
    // therefore no size.
    if (args.Count() >= 2) {
        const float w = SizeNumber(args[0], "complexrandom: the sizes must be numbers");
        const float h = SizeNumber(args[1], "complexrandom: the sizes must be numbers");
        const float d = args.Count() == 3 ? SizeNumber(args[2], "complexrandom: the sizes must be numbers") : 1.0f;
        BuiltinCheckImageSize(call, w, h, "complexrandom", d);
        // Decided by the count, not by the depth: complexrandom(64, 64, 1) makes a volume of depth
        // 1, complexrandom(64, 64) an image.
        if (args.Count() == 2) {
            auto* image = new TImage(int(w), int(h), kPixelComplex32);
            FillComplexRandom(image->GetData(), image->PixelCount(), 1.0);
            BuiltinImageChanged(*image);
            return BuiltinReturnImage(image);
        }
        auto* v = new TImage3D(int(w), int(h), int(d), TArray3D::kComplex);
        FillComplexRandom(v->GetData()->Data(), v->GetData()->Count(), 1.0);
        // Done after the fill, so the section image is reset with the random data already in
        // place.
        v->ResetSectionImage();
        return BuiltinReturnVolume(v);
    }
    const double amplitude = args.Count() == 1 ? BuiltinFiniteNumber(args, 0, "complexrandom", "the amplitude") : 1.0;
    const TScriptVariable* target = state.fTargetVariable;
    // With no target variable the result is a single complex number, as it is for a number or
    // complex target.
    const int t = target ? target->Type() : kScriptComplex;
    // The braces fix the order of the two draws, real part first, which keeps a given random
    // sequence reproducible.
    if (t == kScriptComplex || t == kScriptNumber || t == kScriptInt)
        return BuiltinReturnComplex({float(UniformRandom(amplitude)), float(UniformRandom(amplitude))});
    if (IsImageType(t)) {
        // Sizes of 0 or less mean that no target size is known. CreateSized is one place that sets
        // them, before it evaluates its expression.
        if (state.fTargetWidth <= 0 || state.fTargetHeight <= 0)
            BuiltinError(QStringLiteral("Unknown Image Dimensions"));
        auto* image = new TImage(state.fTargetWidth, state.fTargetHeight, kPixelComplex32);
        FillComplexRandom(image->GetData(), image->PixelCount(), amplitude);
        BuiltinImageChanged(*image);
        return BuiltinReturnImage(image);
    }
    if (IsVolumeType(t)) {
        // The depth is tested as well, because an image form of CreateSized leaves it at 0 while
        // width and height are valid.
        if (state.fTargetWidth <= 0 || state.fTargetHeight <= 0 || state.fTargetDepth <= 0)
            BuiltinError(QStringLiteral("Unknown Image Dimensions"));
        auto* v = new TImage3D(state.fTargetWidth, state.fTargetHeight, state.fTargetDepth, TArray3D::kComplex);
        FillComplexRandom(v->GetData()->Data(), v->GetData()->Count(), amplitude);
        v->ResetSectionImage();
        return BuiltinReturnVolume(v);
    }
    return BuiltinReturnNoValue(); // a target of another kind takes nothing
}

// Width (or height) of an image, a volume or a stack's current image.
int Extent(TScriptBuiltinCall& call, bool width)
{
    const char* name = width ? "GetWidth" : "GetHeight";
    TScriptArguments& args = BuiltinArguments(call, 1, 1, width ? "'getwidth(image)'" : "'getheight(image)'");
    // The variable is preferred to the value read from it: a declared image variable that is still
    // empty reads as untyped, but asked directly it keeps its kind and gets the message that the
    // image does not exist.
    const TScriptVariable& a = args.Variable(0) ? *args.Variable(0) : args[0];
    const int t = a.Type();
    if (IsImageType(t)) {
        const TImage* image = a.Image();
        if (!image)
            BuiltinError(QStringLiteral("The Image %1 does not exist").arg(a.NameText()));
        return BuiltinReturnNumber(width ? image->Width() : image->Height());
    }
    if (IsVolumeType(t)) {
        const TImage3D* v = a.Image3D();
        if (!v)
            BuiltinError(QStringLiteral("The Image %1 does not exist").arg(a.NameText()));
        return BuiltinReturnNumber(width ? v->Nx() : v->Ny());
    }
    if (t == kScriptImageStack) {
        const TImageStack* stack = a.ImageStack();
        // A missing stack and a stack without a current image both end as null, so one message
        // serves for both.
        const TImage* image = stack ? static_cast<const TImage*>(stack->GetCurrentImage()) : nullptr;
        if (!image)
            BuiltinError(QStringLiteral("The Image %1 does not exist").arg(a.NameText()));
        return BuiltinReturnNumber(width ? image->Width() : image->Height());
    }
    BuiltinError(QStringLiteral("Argument %1 to %2 is not an image").arg(a.NameText(), QLatin1String(name)));
}

int GetWidth(TScriptBuiltinCall& c) { return Extent(c, true); }
int GetHeight(TScriptBuiltinCall& c) { return Extent(c, false); }

int SizeInto(TScriptBuiltinCall& call, const char* name, const char* usage)
{
    TScriptArguments& args = BuiltinArguments(call, 3, 3, usage);
    const TImage* image = BuiltinImage(args, 0, name);
    TScriptVariable* w = args.Variable(1);
    TScriptVariable* h = args.Variable(2);
    // Variable() gives null where the argument is not a variable, such as a literal number. Both
    // outputs are checked before either is written, so a refused call changes nothing.
    if (!w || !h)
        BuiltinError(QStringLiteral("%1: the width and height must go into variables").arg(QLatin1String(name)));
    // Read before writing: an output may be the image's own variable.
    const float width = float(image->Width()), height = float(image->Height());
    w->SetNumber(width);
    h->SetNumber(height);
    // The answers are in the two variables, so there is no result value to announce.
    return 0;
}

int GetSize(TScriptBuiltinCall& c) { return SizeInto(c, "GetSize", "'getsize(image,number,number)'"); }
int Get2DSize(TScriptBuiltinCall& c) { return SizeInto(c, "Get2DSize", "'get2size(image,number,number)'"); }

int IsComplex(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "IsComplex(Image)");
    // Asked of the variable where there is one, as in Extent. An empty image or volume variable
    // therefore answers 0 here instead of raising an error.
    const TScriptVariable& a = args.Variable(0) ? *args.Variable(0) : args[0];
    if (IsImageType(a.Type()))
        return BuiltinReturnNumber(a.Image() && a.Image()->IsComplex() ? 1 : 0);
    if (IsVolumeType(a.Type()))
        return BuiltinReturnNumber(a.Image3D() && a.Image3D()->IsComplex() ? 1 : 0);
    BuiltinError(QStringLiteral("First argument to IsComplex is not an image/image3D"));
}

// The script name need not match the name used in messages: createfloatimage runs CreateImage,
// which calls itself createimage.
const ScriptBuiltinHandlerRow kRows[] = {
    {"createfloatimage", CreateImage}, {"createcompleximage", CreateComplexImage},
    {"realimage", RealImage},           {"exprsize", ExprSize},
    {"exprsize3", ExprSize3},           {"complex", Complex},
    {"complexrandom", ComplexRandom},   {"getwidth", GetWidth},
    {"getheight", GetHeight},           {"getsize", GetSize},
    {"get2dsize", Get2DSize},           {"iscomplex", IsComplex},
};

} // namespace ScriptBuiltinsCreationRows

ScriptBuiltinFamily ScriptBuiltinsCreation() { return ScriptBuiltinsCreationRows::kRows; }
