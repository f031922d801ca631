// How an image is drawn (palette, colour table, limits, zoom, survey mode)
// and what its pixels measure (scale, unit). Each acts on the variable's own
// image and checks everything before it changes anything.
#include "core/Rounding.h"
#include "image/TImage.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/builtins/ScriptBuiltinWindowSupport.h"
#include "script/interpreter/ScriptException.h"
#include "script/interpreter/ScriptImageSupport.h"
#include "script/interpreter/TScriptVariable.h"
#include <cmath>

namespace ScriptBuiltinsDisplaySettingsRows {

// One row of pixels is what counts as 1D here. The palette, colour table and magnification setters
// call this; limits, scale and survey mode accept such an image.
void RequireNot1D(const TImage* image, const char* function)
{
    if (image->Height() == 1)
        BuiltinError(QStringLiteral("%1 is not implemented on a 1D image").arg(QLatin1String(function)));
}

// Refresh for palette changes (a surface view takes the new table too).
void PaletteChanged(TImage* image) { RefreshShownImage(image); }

// Argument 0 is the image to recolour, argument 1 the table. All refusals come before
// SetPaletteFromImage, so a rejected table leaves the old palette in place.
int SetClut(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 2, "'SetColorLookupTable(image,image colorTable)'");
    TImage* image = ExistingShownImage(args, "SetColorLookupTable", false);
    RequireNot1D(image, "SetColorLookupTable");
    const TScriptVariable& table = args[1];
    // A null here has two meanings, separated by the next test: an argument of image type that
    // holds nothing is an error, while an argument of another type, such as a number, passes on as
    // "no table".
    const TImage* held = IsImageType(table.Type()) && table.HoldsValue() ? table.Image() : nullptr;
    if (IsImageType(table.Type()) && (!held || !held->HasPixels()))
        BuiltinError(QStringLiteral("The Image %1 does not exist").arg(ShownArgumentName(args, 1)));
    // Only a real image is a table; anything else sets none, the display is still rebuilt.
    const TImage* lut = held && table.Type() == kScriptImage && !held->IsComplex() ? held : nullptr;
    if (lut) {
        // Three rows are needed, one for each colour, so a table 256 wide and 3 high passes and
        // one of 256 by 2 is refused. Rows beyond the third are not an error.
        if (lut->Height() < 3)
            BuiltinError(QStringLiteral("SetColorLookupTable: the colour table must be a real image with red, green and blue rows"));
        image->SetPaletteFromImage(lut);
    }
    PaletteChanged(image);
    return 0;
}

// The palette may be given as text or as a number. Both end as one palette number, which
// ApplyScriptPalette puts on the image before the display is refreshed.
int SetPalette(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 2, "'SetPalette(image,number)'");
    TImage* image = ExistingShownImage(args, "SetPalette", false);
    RequireNot1D(image, "SetPalette");
    int palette = -1;
    if (args[1].Type() == kScriptString) {
        palette = ScriptPaletteOfText(BuiltinString(args, 1, "SetPalette"));
    } else {
        const float p = BuiltinNumber(args, 1);
        // Infinite, undefined and very large numbers become -1 instead of being cast, since the
        // cast to int would be undefined for them. Other values lose their fraction towards zero:
        // 2.7 gives 2, and -0.5 gives 0 rather than -1.
        palette = std::isfinite(p) && std::abs(p) < 1e6f ? int(p) : -1;
    }
    ApplyScriptPalette(image, palette);
    PaletteChanged(image);
    return 0;
}

// Both limits are read before either is stored, so a bad high limit leaves the earlier pair
// untouched. They are kept on the image even when it is in no window.
int SetLimits(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 3, 3, "'SetLimits(image,number,number)'");
    TImage* image = ExistingShownImage(args, "SetLimits", false);
    const float low = BuiltinFiniteNumber(args, 1, "SetLimits", "the low limit");
    const float high = BuiltinFiniteNumber(args, 2, "SetLimits", "the high limit");
    image->SetBlackWhite(low, high);
    if (image->GetWindow())
        RefreshShownImage(image);
    return 0;
}

int SetMagnification(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 2, "'setmagnification(image,number)'");
    TImage* image = ExistingShownImage(args, "SetMagnification", false);
    RequireNot1D(image, "SetMagnification");
    const float m = BuiltinFiniteNumber(args, 1, "SetMagnification", "the magnification");
    // The range is written as a negated "inside" test so that a value which compares false with
    // everything is refused too. 0.5 and 64 pass; 0 and 65 do not.
    if (!(m > 0.0f && m <= 64.0f))
        BuiltinError(QStringLiteral("SetMagnification: the magnification must be above 0 and at most 64"));
    image->SetInitialZoom(m);
    if (image->GetWindow())
        RefreshShownImage(image);
    return 0;
}

// Returns the same initial zoom that SetMagnification stores, so the image needs no window to
// answer.
int GetMagnification(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "'getmagnification(image)'");
    return BuiltinReturnNumber(ExistingShownImage(args, "GetMagnification", false)->InitialZoom());
}

int GetSurveyMode(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "GetSurveyMode(SurveyMode kCrossHair=0, kEntireImage = 1 ");
    TScriptVariable& record = ShownArgument(args, 0);
    if (!IsImageType(record.Type()))
        BuiltinError(QStringLiteral("Argument %1 to GetSurveyMode is not an image").arg(record.NameText()));
    const TImage* image = record.HoldsValue() ? record.Image() : nullptr;
    // An image without pixels stops the script through AlertAndStop here, whereas SetSurveyMode
    // reports the same state through BuiltinError.
    if (!image || !image->HasPixels())
        AlertAndStop(QStringLiteral("%1 is not an image").arg(record.NameText()));
    return BuiltinReturnNumber(image->GetSurveyMode());
}

int SetSurveyMode(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 2,
                 "SetSurveyMode(image. SurveyMode kCrossHair=0, kEntireImage = 1 ");
    TScriptVariable& record = ShownArgument(args, 0);
    if (!IsImageType(record.Type()))
        BuiltinError(QStringLiteral("Argument %1 to SetSurveyMode is not an image").arg(record.NameText()));
    TImage* image = record.HoldsValue() ? record.Image() : nullptr;
    if (!image || !image->HasPixels())
        BuiltinError(QStringLiteral("%1 is not an image").arg(record.NameText()));
    // Only the two modes the display knows.
    const int mode = BuiltinRoundedIntInRange(args, 1, kCrossHair, kEntireImage, "SetSurveyMode", "the mode");
    // The mode is stored on the image whether or not it is shown; a window, if there is one, is
    // then refreshed to follow it.
    image->SetSurveyMode(mode);
    if (image->GetWindow())
        RefreshShownImage(image);
    return 0;
}

// One number calibrates both axes alike: 0.5 sets a scale of 0.5 in x and in y. An optional third
// argument names the unit, also for both axes.
int SetCalibration(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 3,
                 "'setcalibration(image,number)' or 'setcalibration(image,number,string)'");
    TImage* image = ExistingShownImage(args, "SetCalibration", false);
    const float c = BuiltinFiniteNumber(args, 1, "SetCalibration", "the calibration");
    if (!(c > 0.0f))
        BuiltinError(QStringLiteral("SetCalibration: the calibration must be above 0"));
    // The unit is read before SetScale runs. Read afterwards, a wrong third argument would leave
    // the image with the new scale and the old unit.
    const QString unit = args.Count() == 3 ? BuiltinString(args, 2, "SetCalibration") : QString();
    image->SetScale(c, c);
    // The argument count decides, not the text. A script that passes an empty string does set
    // empty unit texts, while one that passes no unit keeps those the image has.
    if (args.Count() == 3)
        image->SetUnitTexts(unit, unit);
    return 0;
}

// The checks are ordered by the message they give: first the type of a lone argument, then the
// image, and the missing unit number last.
int SetCalibrationUnit(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 2, "'setcalibrationunit(image,number)'");
    // The single argument is read as the unit number, under the name a computed value has.
    if (args.Count() == 1 && !IsScalarType(args[0].Type()))
        ThrowScriptText(QStringLiteral("Variable 'arg' is expected to be of type NUMBER"));
    TImage* image = ExistingShownImage(args, "SetCalibrationUnit", false);
    if (args.Count() == 1)
        BuiltinError(QStringLiteral("Wrong number of arguments to 'setcalibrationunit(image,number)'"));
    // Units run from 0 to 6, and a number outside that range is refused before the image changes.
    // The unit strings are updated after the number is stored so that they follow the new unit.
    image->SetCalibrationUnit(BuiltinRoundedIntInRange(args, 1, 0, 6, "SetCalibrationUnit", "the unit"));
    image->UpdateUnitStrings();
    return 0;
}

int SetScale(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 3, "'SetScale(image,number)' or 'SetScale(image,number,number)'");
    TImage* image = ExistingShownImage(args, "SetScale", false);
    const float dx = BuiltinFiniteNumber(args, 1, "SetScale", "dx");
    // A missing dy repeats dx, so SetScale(img, 0.5) gives square pixels of 0.5 by 0.5, while
    // SetScale(img, 0.5, 2) sets the axes apart.
    const float dy = args.Count() == 3 ? BuiltinFiniteNumber(args, 2, "SetScale", "dy") : dx;
    // Both values are tested together before the image is touched; one bad axis refuses the whole
    // call.
    if (!(dx > 0.0f && dy > 0.0f))
        BuiltinError(QStringLiteral("SetScale: the scale must be above 0"));
    image->SetScale(dx, dy);
    return 0;
}

// The script name setclut reports its errors as SetColorLookupTable; the other rows use the row's
// name in their messages.
const ScriptBuiltinHandlerRow kRows[] = {
    {"setclut", SetClut},
    {"setpalette", SetPalette},
    {"setlimits", SetLimits},
    {"setmagnification", SetMagnification},
    {"getmagnification", GetMagnification},
    {"getsurveymode", GetSurveyMode},
    {"setsurveymode", SetSurveyMode},
    {"setcalibration", SetCalibration},
    {"setcalibrationunit", SetCalibrationUnit},
    {"setscale", SetScale},
};

} // namespace ScriptBuiltinsDisplaySettingsRows

// The array converts to the family type on return and stays valid for the whole run of the
// program.
ScriptBuiltinFamily ScriptBuiltinsDisplaySettings() { return ScriptBuiltinsDisplaySettingsRows::kRows; }
