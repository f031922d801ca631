/*
 * Shared argument checks and result setters for the script built-ins. A handler fetches its
 * arguments with a count check, converts each through a reader that raises a script error naming
 * the argument or function, and ends by storing one value in the script result. The readers return
 * plain values or pointers, so a handler needs no error path of its own. Helpers also limit image
 * sizes, refresh an image whose pixels were changed, and turn a failed volume allocation into a
 * script error.
 */
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/builtins/ScriptBuiltinWindowSupport.h"
#include "core/numerics/NumericHelpers.h"
#include "core/numerics/ScriptError.h"
#include "core/numerics/TString.h"
#include "image/ArrayMemory.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "script/interpreter/ScriptInterpreterState.h"
#include "script/interpreter/TScriptVariable.h"
#include "stack/TImage3D.h"
#include <algorithm>
#include <cmath>

namespace {

QString ArgumentName(const TScriptArguments& args, int i)
{
    const TScriptVariable* named = args.Variable(i);
    return named ? named->NameText() : args[i].NameText();
}

} // namespace

// maxCount serves both the fetch and the check, and usage is the text shown to the script's author
// when the count is wrong.
TScriptArguments& BuiltinArguments(TScriptBuiltinCall& call, int minCount, int maxCount, const char* usage)
{
    TScriptArguments& args = call.Arguments(maxCount);
    if (args.Count() < minCount || args.Count() > maxCount)
        BuiltinError(QStringLiteral("Wrong number of arguments to %1").arg(QLatin1String(usage)));
    return args;
}

// Callers rely on this not returning: several readers end with it in place of a return value, and
// others use a pointer right after testing it.
void BuiltinError(const QString& message) { ScriptRuntimeError(message); }

float BuiltinNumber(const TScriptArguments& args, int i)
{
    // A missing argument is read as an empty record, so the number check names it.
    return i < args.Count() ? GetNumberArgument(args[i]) : GetNumberArgument(TScriptVariable());
}

// Argument i must exist, as the count is not checked here. NaN and infinities are refused.
float BuiltinFiniteNumber(const TScriptArguments& args, int i, const char* function, const char* what)
{
    const float x = GetNumberArgument(args[i]);
    if (!std::isfinite(x))
        BuiltinError(QStringLiteral("%1: %2 must be a finite number").arg(QLatin1String(function), QLatin1String(what)));
    return x;
}

// The finite check comes first, so NaN does not reach the conversion to int.
int BuiltinFiniteInt(const TScriptArguments& args, int i, const char* function, const char* what)
{
    return SaturatingInt(BuiltinFiniteNumber(args, i, function, what));
}

namespace {

double ArgumentAsDouble(const TScriptArguments& args, int i)
{
    // An int is read directly because a float holds whole numbers exactly just up to 16777216;
    // 16777217 would come back as 16777216.
    return args[i].Type() == kScriptInt ? double(args[i].IntValue()) : double(GetNumberArgument(args[i]));
}

int CheckedInt(double x, int minimum, int maximum, const char* function, const char* what)
{
    // Written as a negated test so that NaN, which fails both comparisons, is refused. It must
    // precede the cast, since converting a double outside the range of int is undefined.
    if (!(x >= minimum && x <= maximum))
        BuiltinError(QStringLiteral("%1: %2 must be between %3 and %4")
                         .arg(QLatin1String(function), QLatin1String(what))
                         .arg(minimum)
                         .arg(maximum));
    return int(x);
}

} // namespace

int BuiltinIntInRange(const TScriptArguments& args, int i, int minimum, int maximum, const char* function,
                      const char* what)
{
    // The fraction is cut off before the range test: for 1 to 4096, a value of 4096.7 passes as
    // 4096 and 0.9 becomes 0 and is refused.
    return CheckedInt(std::trunc(ArgumentAsDouble(args, i)), minimum, maximum, function, what);
}

int BuiltinRoundedIntInRange(const TScriptArguments& args, int i, int minimum, int maximum, const char* function,
                             const char* what)
{
    // Halves round away from zero before the range test: for 1 to 4096, a value of 0.5 passes as 1
    // and 4096.5 becomes 4097 and is refused.
    return CheckedInt(std::round(ArgumentAsDouble(args, i)), minimum, maximum, function, what);
}

// Keeps two errors apart: an argument of another type is not an image, while an image without
// pixels does not exist.
TImage* BuiltinImage(const TScriptArguments& args, int i, const char* function)
{
    if (IsImageType(BuiltinArgumentType(args, i)))
        return BuiltinExistingImage(args, i);
    BuiltinError(QStringLiteral("Argument %1 to %2 is not an image").arg(ArgumentName(args, i), QLatin1String(function)));
}

TImage3D* BuiltinVolume(const TScriptArguments& args, int i, const char* function)
{
    TImage3D* volume = IsVolumeType(args[i].Type()) ? args[i].Image3D() : nullptr;
    if (!volume || !volume->GetData())
        BuiltinError(
            QStringLiteral("Argument %1 to %2 is not a 3D Image").arg(ArgumentName(args, i), QLatin1String(function)));
    return volume;
}

// An untyped argument takes the type of its variable when that is an image or volume type.
// BuiltinImage thus reports a declared but empty image as not existing, rather than as no image.
int BuiltinArgumentType(const TScriptArguments& args, int i)
{
    const TScriptVariable* v = args.Variable(i);
    if (v && args[i].Type() == kScriptUntyped && (IsImageType(v->Type()) || IsVolumeType(v->Type())))
        return v->Type();
    return args[i].Type();
}

TImage* BuiltinExistingImage(const TScriptArguments& args, int i)
{
    TImage* image = IsImageType(args[i].Type()) ? args[i].Image() : nullptr;
    if (!image || !image->HasPixels())
        BuiltinError(QStringLiteral("The Image %1 does not exist").arg(ArgumentName(args, i)));
    return image;
}

// threeD changes the wording of the error, not the check.
TImage3D* BuiltinExistingVolume(const TScriptArguments& args, int i, bool threeD)
{
    TImage3D* volume = IsVolumeType(args[i].Type()) ? args[i].Image3D() : nullptr;
    if (!volume || !volume->GetData())
        BuiltinError((threeD ? QStringLiteral("The 3D Image %1 does not exist") : QStringLiteral("The Image %1 does not exist"))
                         .arg(ArgumentName(args, i)));
    return volume;
}

QString BuiltinString(const TScriptArguments& args, int i, const char* function)
{
    const TString* s = args[i].Type() == kScriptString ? args[i].String() : nullptr;
    if (!s)
        BuiltinError(QStringLiteral("Argument %1 to %2 is not a string").arg(ArgumentName(args, i), QLatin1String(function)));
    return s->ToQString();
}

// A plain number becomes a complex one with a zero imaginary part.
std::complex<float> BuiltinComplex(const TScriptArguments& args, int i, const char* function)
{
    if (args[i].Type() == kScriptComplex)
        return args[i].ComplexValue();
    if (IsScalarType(args[i].Type()))
        return {GetNumberArgument(args[i]), 0.0f};
    BuiltinError(QStringLiteral("Argument %1 to %2 is not a number").arg(ArgumentName(args, i), QLatin1String(function)));
}

void BuiltinCheckImageSize(TScriptBuiltinCall& call, double width, double height, const char* function,
                           double depth)
{
    // NaN fails the comparison with its own floor. An infinity passes here and is caught by the
    // limit below.
    const bool whole = width == std::floor(width) && height == std::floor(height) && depth == std::floor(depth);
    if (!whole || !(width >= 1 && height >= 1 && depth >= 1))
        BuiltinError(QStringLiteral("%1: image sizes must be whole numbers of at least 1").arg(QLatin1String(function)));
    // Complex pixels take two floats; keep within what one array may hold.
    const double limit = std::min(double(kMaxArrayPixels) / 2, double(call.State().fMaxObjectElements));
    // The product is formed in doubles, so a large size such as 100000 x 100000 gives 1e10 and is
    // refused instead of overflowing an int.
    if (width * height * depth > limit)
        BuiltinError(QStringLiteral("%1: image size %2 x %3 is too large").arg(QLatin1String(function)).arg(width).arg(height));
}

// Call after writing into an image's pixels. The refresh comes last, so the window is drawn with
// caches, contrast and levels already reset.
void BuiltinImageChanged(TImage& image)
{
    image.SyncWithArray();
    if (TArray* a = image.GetArray())
        a->ResetCaches();
    image.SetContrastBrightness(1.0f, 0.5f);
    image.ClearFixedLevels(); // new values get their own black and white levels
    if (image.IsShown())
        RefreshShownImage(&image);
}

// Runs make and returns its volume, which the caller then owns. Memory failure and a thrown text
// both end in the same script error; other exceptions pass through.
TImage3D* BuiltinMadeVolume(const std::function<TImage3D*()>& make)
{
    try {
        return make();
    } catch (const std::bad_alloc&) {
    } catch (const char*) { // a volume's array tells it so
    }
    BuiltinError(QStringLiteral("Unable to create a new 3D Image"));
}

TImage3D* BuiltinVolumeCopy(const TImage3D& source)
{
    // The typed null picks the constructor that takes a box, with no box given.
    return BuiltinMadeVolume([&] { return new TImage3D(source, static_cast<TIntBox*>(nullptr)); });
}

int BuiltinReturnNoValue()
{
    // Clearing keeps an earlier call's result from being taken for this one's.
    ClearScriptVariable(ScriptResult());
    return 0;
}

int BuiltinReturnNumber(double value)
{
    // The value is narrowed to float, so whole numbers above 16777216 may lose their last digits;
    // BuiltinReturnInt passes an int unchanged.
    ScriptResult().SetNumber(float(value));
    return 1;
}

int BuiltinReturnInt(int value)
{
    ScriptResult().SetInt(value);
    return 1;
}

int BuiltinReturnComplex(std::complex<float> value)
{
    ScriptResult().SetComplex(value);
    return 1;
}

int BuiltinReturnString(const QString& text)
{
    ScriptResult().SetString(text);
    return 1;
}

// The script result takes over the image, so the caller must not delete it. Handlers pass null to
// give an empty result.
int BuiltinReturnImage(TImage* image)
{
    ScriptResult().AdoptImage(image);
    return 1;
}

int BuiltinReturnVolume(TImage3D* volume)
{
    ScriptResult().AdoptImage3D(volume);
    return 1;
}
