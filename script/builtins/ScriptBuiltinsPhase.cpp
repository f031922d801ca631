// Phase unwrapping of real images along a row, or over rows and columns from
// a start point.
#include "analysis/phase/PhaseUnwrap.h"
#include "image/TImage.h"
#include "script/builtins/ScriptBuiltinArgumentRecords.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/interpreter/TScriptVariable.h"
#include <cmath>

namespace ScriptBuiltinsPhaseRows {

const TImage& RealImage(const TScriptArguments& args, const char* function)
{
    const TImage* image = BuiltinImage(args, 0, function);
    if (image->IsComplex())
        BuiltinError(QStringLiteral("%1: the phase image must be real").arg(QLatin1String(function)));
    return *image;
}

float Tolerance(const TScriptArguments& args, int i, const char* function)
{
    if (args.Count() <= i)
        return 1.0f;
    const float t = BuiltinFiniteNumber(args, i, function, "tolerance");
    if (!(t > 0.0f))
        BuiltinError(QStringLiteral("%1: tolerance must be above 0").arg(QLatin1String(function)));
    return t;
}

int UnwrapRow(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(3);
    if (args.Count() < 1)
        BuiltinError(QStringLiteral(
            "Wrong number of arguments to image UnwrapPhase(image, [number startingplace = 0] [, number tolerance=0.4])"));
    const TImage& row = RealImage(args, "UnwrapPhase");
    if (row.Height() != 1)
        BuiltinError(QStringLiteral("The Image %1 does not have a height of 1").arg(BuiltinArgumentName(args, 0)));
    const int start = args.Count() > 1 ? BuiltinIntInRange(args, 1, 0, row.Width() - 1, "UnwrapPhase", "start") : 0;
    return BuiltinReturnNewImage(UnwrapPhase(row, start, Tolerance(args, 2, "UnwrapPhase")), "UnwrapPhase");
}

int Unwrap2D(TScriptBuiltinCall& call, bool rowsFirst)
{
    TScriptArguments& args = call.Arguments(4);
    const char* function = rowsFirst ? "UnwrapPhaseXY" : "UnwrapPhaseYX";
    if (args.Count() < 2)
        BuiltinError(QStringLiteral("Wrong number of arguments to image %1(image[,number x = width/2] [, number y = "
                                    "height/2] [, number tolerance=0.4])")
                         .arg(QLatin1String(function)));
    const TImage& image = RealImage(args, function);
    const int x = BuiltinIntInRange(args, 1, 0, image.Width() - 1, function, "startx");
    const int y = args.Count() > 2 ? BuiltinIntInRange(args, 2, 0, image.Height() - 1, function, "starty")
                                   : image.Height() / 2;
    const float tolerance = Tolerance(args, 3, function);
    return BuiltinReturnNewImage(rowsFirst ? UnwrapPhaseXY(image, x, y, tolerance) : UnwrapPhaseYX(image, x, y, tolerance), function);
}

int UnwrapXY(TScriptBuiltinCall& call) { return Unwrap2D(call, true); }
int UnwrapYX(TScriptBuiltinCall& call) { return Unwrap2D(call, false); }

const ScriptBuiltinHandlerRow kRows[] = {
    {"unwrapphase", UnwrapRow},
    {"unwrapphasexy", UnwrapXY},
    {"unwrapphaseyx", UnwrapYX},
};

} // namespace ScriptBuiltinsPhaseRows

ScriptBuiltinFamily ScriptBuiltinsPhase() { return ScriptBuiltinsPhaseRows::kRows; }
