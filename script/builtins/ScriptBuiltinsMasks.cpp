// Masks multiplied into an image in place: annulus, disc, cosine and
// Hanning windows; and a feathered copy.
#include "image/TImage.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinPeakSupport.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/interpreter/ScriptImageSupport.h"
#include "script/interpreter/TScriptVariable.h"

#include <algorithm>

namespace ScriptBuiltinsMasksRows {

// The variable's own image (masks change it), checked as the masks need.
TImage* MaskedImage(const TScriptArguments& args, const char* function, const char* errorName)
{
    // The two names serve different messages: errorName appears when the argument is not an image,
    // function when the image is 1D.
    if (!IsImageType(BuiltinArgumentType(args, 0)))
        BuiltinError(QStringLiteral("Argument %1 to %2 is not an image").arg(ScriptArgumentName(args, 0), QLatin1String(errorName)));
    TImage* image = ArgumentImageInPlace(args, 0);
    // An image without a pixel array is treated as missing, so the masks can count on having
    // pixels to work on.
    if (!image || !image->GetArray())
        BuiltinError(QStringLiteral("The Image %1 does not exist").arg(ScriptArgumentName(args, 0)));
    if (image->Height() == 1)
        BuiltinError(QStringLiteral("%1 is not implemented on a 1D image").arg(QLatin1String(function)));
    return image;
}

std::int16_t Pixels(const TScriptArguments& args, int i, const char* function, const char* what)
{
    // Clamping is done while the value is still a float, because converting a float beyond the int
    // range is undefined. The conversion then drops the fraction: 12.9 gives 12, -3.7 gives -3,
    // and 40000 gives 32767.
    return ClampToShort(int(std::clamp(BuiltinFiniteNumber(args, i, function, what), -32768.0f, 32767.0f)));
}

int ApplyAnnularMask(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 3, 5,
                                              "ApplyAnnularMask(Image theImage,inner radius, outer radius [, edgewidth = 0] [, opaque = false])");
    TImage* image = MaskedImage(args, "ApplyAnnularMask", "ApplyAnnularMask");
    const std::int16_t inner = Pixels(args, 1, "ApplyAnnularMask", "the inner radius");
    const std::int16_t outer = Pixels(args, 2, "ApplyAnnularMask", "the outer radius");
    const std::int16_t edge = args.Count() > 3 ? Pixels(args, 3, "ApplyAnnularMask", "the edge width") : 0;
    // A number other than zero, negative ones included, turns the flag on.
    const bool opaque = args.Count() > 4 && BuiltinNumber(args, 4) != 0.0f;
    image->ApplyAnnularMask(inner, outer, edge, opaque);
    // The change is reported after the pixels have been altered; the other in-place masks keep the
    // same order.
    BuiltinImageChanged(*image);
    return 0;
}

int ApplyCircularMask(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(
        call, 1, 3,
        "ApplyCircularMask(image theimage [, number radius = 0.5*min(width,height)] [, number edgewidth=0])");
    TImage* image = MaskedImage(args, "ApplyCircularMask", "ApplyCircularMask");
    // The default is half the shorter side in whole pixels: an image of 512 by 301 gets a radius
    // of 150.
    const std::int16_t radius = args.Count() > 1 ? Pixels(args, 1, "ApplyCircularMask", "the radius")
                                                 : ClampToShort(std::min(image->Width(), image->Height()) / 2);
    const std::int16_t edge = args.Count() > 2 ? Pixels(args, 2, "ApplyCircularMask", "the edge width") : 0;
    // The first argument of Mask picks the shape: 2 is the disc, while ApplyWindowMask passes 0
    // for cosine and 1 for Hanning.
    image->Mask(2, radius, edge);
    BuiltinImageChanged(*image);
    return 0;
}

int ApplyWindowMask(TScriptBuiltinCall& call, int kind, const char* function, const char* usage, const char* errorName)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, usage);
    TImage* image = MaskedImage(args, function, errorName);
    // These windows take no sizes from the script, so radius and edge are passed as 0.
    image->Mask(kind, 0, 0);
    BuiltinImageChanged(*image);
    return 0;
}

int ApplyCosineMask(TScriptBuiltinCall& call)
{
    return ApplyWindowMask(call, 0, "ApplyCosineMask", "ApplyCosineMask(image theimage", "ApplyCosineMask");
}

int ApplyHanningMask(TScriptBuiltinCall& call)
{
    // The last name differs from the function's, so a wrong argument is reported against
    // "HanningMask" and a 1D image against "ApplyHanningMask".
    return ApplyWindowMask(call, 1, "ApplyHanningMask", "ApplyHanningMask(image theimage)", "HanningMask");
}

int FeatherToMean(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 2, "FeatherToMean(Image, number borderWidthInPercent)");
    if (!IsImageType(BuiltinArgumentType(args, 0)))
        BuiltinError(QStringLiteral("Argument %1 to FeatherToMean is not an image").arg(ScriptArgumentName(args, 0)));
    const TImage* image = BuiltinExistingImage(args, 0);
    if (image->IsComplex())
        BuiltinError(QStringLiteral("FeatherToMean needs a real image"));
    const float percent = BuiltinFiniteNumber(args, 1, "FeatherToMean", "the border width");
    // Both 0 and 50 are accepted. The condition is written as a negated range so that a NaN, which
    // fails both comparisons, would be refused too.
    if (!(percent >= 0.0f && percent <= 50.0f))
        BuiltinError(QStringLiteral("FeatherToMean: the border width must be between 0 and 50 percent"));
    // The work is done on a copy that becomes the result. The script's image stays as it was, so
    // no BuiltinImageChanged call follows as it does after the masks.
    auto* copy = new TImage(*image);
    copy->FeatherToMean(percent);
    return BuiltinReturnImage(copy);
}

const ScriptBuiltinHandlerRow kRows[] = {
    {"applyannularmask", ApplyAnnularMask}, {"applycircularmask", ApplyCircularMask},
    {"applycosinemask", ApplyCosineMask},   {"applyhanningmask", ApplyHanningMask},
    {"feathertomean", FeatherToMean},
};

} // namespace ScriptBuiltinsMasksRows

ScriptBuiltinFamily ScriptBuiltinsMasks() { return ScriptBuiltinsMasksRows::kRows; }
