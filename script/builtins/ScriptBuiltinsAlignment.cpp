// The shift between two images, measured or applied.
#include "analysis/alignment/ImageSeriesAlignment.h"
#include "analysis/alignment/ShiftEstimation.h"
#include "image/TImage.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinPeakSupport.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/interpreter/TScriptVariable.h"

namespace ScriptBuiltinsAlignmentRows {

// These defaults stand for whatever trailing arguments the script leaves out.
struct ShiftSettings {
    int method = 0;
    float cutoff = 0.65f;
    float focusShift = 0.0f;
    float kilovolts = 300.0f;
};

// Arguments 2 to 5 are positional, so a voltage can only be given along with the three before it.
// The values are checked once all are read, defaults included.
ShiftSettings ReadShiftSettings(const TScriptArguments& args, const char* function)
{
    ShiftSettings s;
    if (args.Count() > 2)
        s.method = BuiltinFiniteInt(args, 2, function, "method");
    if (args.Count() > 3)
        s.cutoff = BuiltinFiniteNumber(args, 3, function, "freqCutoff");
    if (args.Count() > 4)
        s.focusShift = BuiltinFiniteNumber(args, 4, function, "focusShift");
    if (args.Count() > 5)
        s.kilovolts = BuiltinFiniteNumber(args, 5, function, "Voltage");
    // The method was already cut to a whole number, so 1.9 passes as 1 while 2 stops the script.
    if (s.method != 0 && s.method != 1)
        BuiltinError(QStringLiteral("Invalid type for method for clculating image shifts. Must be 0 or 1"));
    // Zero and negative voltages stop here, before AlignmentWavelength is given the value; NaN and
    // infinity were refused while reading.
    if (!(s.kilovolts > 0.0f))
        BuiltinError(QStringLiteral("%1: Voltage must be above 0").arg(QLatin1String(function)));
    return s;
}

// Checks the type first, then that an image with a pixel array is present, so callers may
// dereference the result at once.
TImage* ShiftImage(const TScriptArguments& args, int i, const char* function)
{
    if (!IsImageType(args[i].Type()))
        BuiltinError(QStringLiteral("Argument %1 to %2 is not an image").arg(ScriptArgumentName(args, i), QLatin1String(function)));
    TImage* image = ArgumentImageInPlace(args, i);
    if (!image || !image->GetArray())
        BuiltinError(QStringLiteral("The Image %1 does not exist").arg(ScriptArgumentName(args, i)));
    return image;
}

// Compares width and height only; both callers run it before any measuring, so unequal images stop
// the script with nothing changed.
void RequireSameSize(const TImage& a, const TImage& b, const char* function)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        BuiltinError(QStringLiteral("%1: the images must have the same size").arg(QLatin1String(function)));
}

int CalculateImageShift(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(
        call, 2, 6, "CalculateImageShift(Image i1,Image i2 [number method] [number freqCutoff] [,number focusShift] [number Voltage])");
    const TImage* a = ShiftImage(args, 0, "CalculateImageShift");
    const TImage* b = ShiftImage(args, 1, "CalculateImageShift");
    RequireSameSize(*a, *b, "CalculateImageShift");
    const ShiftSettings s = ReadShiftSettings(args, "CalculateImageShift");
    // Method 0 uses none of cutoff, focus shift and voltage, yet an invalid one still stops the
    // script because ReadShiftSettings has run. Both images are only read here.
    const FPoint shift = s.method == 0 ? FindShiftByCrossCorrelation(a, b, nullptr, nullptr, true)
                                       : FindShiftByPhaseCorrelation(a, b, nullptr, nullptr, s.cutoff, s.focusShift,
                                                                     AlignmentWavelength(s.kilovolts));
    return BuiltinReturnComplex({float(shift.x), float(shift.y)});
}

int AlignTwoImages(TScriptBuiltinCall& call)
{
    // The upper limit is passed to Arguments, while the lower one is tested by hand to give this
    // built-in its own message.
    TScriptArguments& args = call.Arguments(6);
    if (args.Count() < 2)
        BuiltinError(QStringLiteral("Wrong number of arguments to AlignTwoImages(Image,Image,[number method=0(CrossCorr=default),1(Phase-Corr)],[number],[number],[number]) "));
    TImage* a = ShiftImage(args, 0, "AlignTwoImages");
    TImage* b = ShiftImage(args, 1, "AlignTwoImages");
    RequireSameSize(*a, *b, "AlignTwoImages");
    const ShiftSettings s = ReadShiftSettings(args, "AlignTwoImages");
    const FPoint shift = AlignImagePairAt(a, b, s.method, s.cutoff, s.focusShift, AlignmentWavelength(s.kilovolts));
    // Only the second image is refreshed, after the alignment call, so its statistics, display
    // levels and window follow the new pixels. The shift is returned as a complex number, x as the
    // real part and y as the imaginary part.
    BuiltinImageChanged(*b);
    return BuiltinReturnComplex({float(shift.x), float(shift.y)});
}

// AlignTwoImages is reached from scripts as "align"; the longer name appears only in its messages.
const ScriptBuiltinHandlerRow kRows[] = {
    {"calculateimageshift", CalculateImageShift},
    {"align", AlignTwoImages},
};

} // namespace ScriptBuiltinsAlignmentRows

ScriptBuiltinFamily ScriptBuiltinsAlignment() { return ScriptBuiltinsAlignmentRows::kRows; }
