// Geometry of images: extraction, tiling, flips, rotations, scaling and
// cyclic shifts. Results are new images; sources are never changed. An
// argument that starts with a variable (img * 2) stands for that variable in
// the flips, turns, scale and shifts; extract and repeat take the value.
#include "image/TImage.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/builtins/ScriptBuiltinWindowSupport.h"
#include "script/interpreter/ScriptWindowServices.h"
#include "script/interpreter/TScriptVariable.h"
#include <cmath>
#include <memory>

namespace ScriptBuiltinsGeometryRows {

// The source image of a copy: the argument's value (extract, repeat), or the
// variable it starts with (the others). An image variable holding nothing
// stops with an alert first for repeat.
std::unique_ptr<TImage> CopyOf(const TScriptArguments& args, const char* name, bool refuse1D, bool byValue = false)
{
    const TImage* source = nullptr;
    if (byValue) {
        source = BuiltinAlertedImage(args, 0, name);
    } else {
        const TScriptVariable& record = ShownArgument(args, 0);
        if (!IsImageType(record.Type()))
            BuiltinError(QStringLiteral("Argument %1 to %2 is not an image").arg(record.NameText(), QLatin1String(name)));
        source = record.Image();
        if (!source || !source->HasPixels())
            BuiltinError(QStringLiteral("The Image %1 does not exist").arg(record.NameText()));
    }
    if (refuse1D && source->Height() == 1)
        BuiltinError(QStringLiteral("%1 is not implemented on a 1D image").arg(QLatin1String(name)));
    return std::make_unique<TImage>(*source);
}

int Finish(std::unique_ptr<TImage> image)
{
    BuiltinImageChanged(*image);
    return BuiltinReturnImage(image.release());
}

int Extract(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 5, 5, "Extract(image,number,number,number,number)");
    if (args[0].Type() != kScriptImage)
        BuiltinError(QStringLiteral("Extract: First argument must be a source image"));
    for (int i = 1; i < 5; ++i)
        if (!IsScalarType(args[i].Type()))
            BuiltinError(QStringLiteral("Extract: Arguments 2-5 must be numbers"));
    const TImage* source = args[0].Image();
    if (!source || !source->HasPixels())
        BuiltinError(QStringLiteral("Extract: source image does not exist"));
    const double cx = GetNumberArgument(args[1]), cy = GetNumberArgument(args[2]);
    const double w = std::trunc(double(GetNumberArgument(args[3]))), h = std::trunc(double(GetNumberArgument(args[4])));
    if (!(w >= 1 && h >= 1))
        BuiltinError(QStringLiteral("Extract: the width and height must be at least 1"));
    // Every sampled point, interpolation neighbours included, lies inside.
    if (!(cx - w / 2 >= 0 && cx + w / 2 <= source->Width() - 1 && cy - h / 2 >= 0 && cy + h / 2 <= source->Height() - 1))
        BuiltinError(QStringLiteral("Extract: Extraction region is not within the bounds of the image"));
    TImage* result = source->Extract(float(cx), float(cy), int(w), int(h));
    if (!result)
        BuiltinError(QStringLiteral("Extract: Extraction region is not within the bounds of the image"));
    return Finish(std::unique_ptr<TImage>(result));
}

int Repeat(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 3, 3, "Repeat");
    auto image = CopyOf(args, "Repeat", true, true);
    const double rx = std::round(double(BuiltinFiniteNumber(args, 1, "Repeat", "nX")));
    const double ry = std::round(double(BuiltinFiniteNumber(args, 2, "Repeat", "nY")));
    if (!(rx >= 1 && ry >= 1))
        BuiltinError(QStringLiteral("Repeat: nX and nY must be at least 1"));
    BuiltinCheckImageSize(call, double(image->Width()) * rx, double(image->Height()) * ry, "Repeat");
    image->Repeat(int(rx), int(ry));
    return Finish(std::move(image));
}

int FlipHorizontal(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "FlipHorizontal");
    auto image = CopyOf(args, "FlipHorizontal", true);
    image->FlipHorizontal();
    return Finish(std::move(image));
}

int FlipVertical(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "FlipVertical");
    auto image = CopyOf(args, "FlipVertical", true);
    image->FlipVertical();
    return Finish(std::move(image));
}

// rotate(src, degrees): a turned copy; rotate(src, degrees, dst): dst
// receives it, and a window that showed dst's image shows the turned copy.
int Rotate(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 3, "Rotate(Image source, number angle, [image result])");
    const TScriptVariable& record = ShownArgument(args, 0);
    if (!IsImageType(record.Type()))
        BuiltinError(QStringLiteral("Argument %1 to Rotate is not an image").arg(record.NameText()));
    const TImage* source = record.Image();
    const bool hasSource = source && source->HasPixels();
    if (args.Count() == 2) {
        if (!hasSource) // an image variable without an image: no image, no error
            return BuiltinReturnImage(nullptr);
        auto image = std::make_unique<TImage>(*source);
        image->Rotate(-BuiltinFiniteNumber(args, 1, "Rotate", "the angle"));
        return Finish(std::move(image));
    }
    TScriptVariable* out = args.Variable(2);
    if (!out || !IsImageType(out->Type()))
        BuiltinError(QStringLiteral("Third argument %1 to Rotate is not an image").arg(args[2].NameText()));
    if (!hasSource)
        return 0;
    if (source->Height() == 1)
        BuiltinError(QStringLiteral("Rotate is not implemented on a 1D image"));
    auto image = std::make_unique<TImage>(*source);
    image->SetName(source->GetName()); // dst becomes the source's turned copy
    image->Rotate(-BuiltinFiniteNumber(args, 1, "Rotate", "the angle"));
    BuiltinImageChanged(*image);
    TImage* old = out->Image();
    const TScriptWindowServices& services = ScriptWindowServices();
    if (old && old->GetWindow() && services.showInWindow) {
        // The window that showed dst shows the turned copy (name, calibration
        // and display settings of the source); it owns the image.
        if (TImage* shown = services.showInWindow(old->GetWindow(), *image)) {
            out->ReferenceImage(shown);
            return 0;
        }
    }
    out->AdoptImage(image.release());
    return 0;
}

int RotateQuarter(TScriptBuiltinCall& call, bool left)
{
    const char* name = left ? "RotateLeft" : "RotateRight";
    TScriptArguments& args = BuiltinArguments(call, 1, 1, name);
    auto image = CopyOf(args, name, false);
    if (left)
        image->RotateLeft();
    else
        image->RotateRight();
    return Finish(std::move(image));
}

int RotateLeft(TScriptBuiltinCall& c) { return RotateQuarter(c, true); }
int RotateRight(TScriptBuiltinCall& c) { return RotateQuarter(c, false); }

int Scale(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 3, 3, "Scale");
    auto image = CopyOf(args, "Scale", true);
    const float px = BuiltinFiniteNumber(args, 1, "Scale", "percX");
    const float py = BuiltinFiniteNumber(args, 2, "Scale", "percY");
    if (!(px > 0 && py > 0))
        BuiltinError(QStringLiteral("Scale: the percentages must be above 0"));
    BuiltinCheckImageSize(call, std::ceil(image->Width() * double(px) / 100), std::ceil(image->Height() * double(py) / 100),
                          "Scale");
    if (!image->Scale(px, py))
        BuiltinError(QStringLiteral("Scale: the image could not be scaled"));
    return Finish(std::move(image));
}

// Cyclic shift: the content moves by (dx, dy) (shift) or the pixel (x, y)
// becomes the origin (shiftorigin); without offsets, by half the size.
int Shift(TScriptBuiltinCall& call, bool origin)
{
    const char* name = origin ? "ShiftOrigin" : "Shift";
    TScriptArguments& args = call.Arguments(3);
    if (args.Count() != 1 && args.Count() != 3)
        BuiltinError(origin ? QStringLiteral("Wrong number of arguments to ShiftOrigin/ShiftCenter")
                            : QStringLiteral("Wrong number of arguments to Shift"));
    // The source is always a variable: a computed value names none.
    TScriptVariable* variable = IsComputedArgument(args, 0) ? nullptr : args.Variable(0);
    if (!variable)
        AlertAndStop(QStringLiteral("First Argument %1 to %2 is not an image variable").arg(args[0].NameText(),
                                                                                              QLatin1String(name)));
    if (!IsImageType(variable->Type()))
        BuiltinError(QStringLiteral("Argument %1 to %2 is not an image").arg(variable->NameText(), QLatin1String(name)));
    const TImage* source = variable->Image();
    if (!source || !source->HasPixels())
        AlertAndStop(QStringLiteral("The Image %1 does not exist").arg(variable->NameText()));
    auto image = std::make_unique<TImage>(*source);
    float a = float(image->Width() / 2), b = float(image->Height() / 2);
    if (args.Count() == 3) {
        a = BuiltinFiniteNumber(args, 1, name, "x");
        b = BuiltinFiniteNumber(args, 2, name, "y");
    }
    if (origin)
        image->Shift(a, b);
    else
        image->Shift(-a, -b);
    return Finish(std::move(image));
}

int ShiftContent(TScriptBuiltinCall& c) { return Shift(c, false); }
int ShiftOrigin(TScriptBuiltinCall& c) { return Shift(c, true); }

const ScriptBuiltinHandlerRow kRows[] = {
    {"extract", Extract},         {"repeat", Repeat},         {"fliphorizontal", FlipHorizontal},
    {"flipvertical", FlipVertical}, {"rotate", Rotate},       {"rotateleft", RotateLeft},
    {"rotateright", RotateRight}, {"scale", Scale},           {"shift", ShiftContent},
    {"shiftcenter", ShiftOrigin},
};

} // namespace ScriptBuiltinsGeometryRows

ScriptBuiltinFamily ScriptBuiltinsGeometry() { return ScriptBuiltinsGeometryRows::kRows; }
