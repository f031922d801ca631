// Phase unwrapping of real images along a row, or over rows and columns from
// a start point; displacement images drawn as a map of arrows.
#include "analysis/phase/PhaseUnwrap.h"
#include "analysis/phase/VectorMap.h"
#include "core/Alerts.h"
#include "core/TObjectHost.h"
#include "image/TArray.h"
#include "overlays/annotations/TAnnotation.h"
#include "image/TImage.h"
#include "script/builtins/ScriptBuiltinArgumentRecords.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/builtins/ScriptBuiltinWindowSupport.h"
#include "script/interpreter/TScriptVariable.h"
#include <QColor>
#include <cmath>
#include <vector>

namespace ScriptBuiltinsPhaseRows {

// The real phase image of the first argument, or null for any other
// argument (the unwrapping then gives an image value without image); an
// image variable holding none "does not exist".
const TImage* PhaseImage(const TScriptArguments& args)
{
    if (!IsImageType(BuiltinArgumentType(args, 0)))
        return nullptr;
    const TImage* image = BuiltinExistingImage(args, 0);
    return image->IsComplex() ? nullptr : image;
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

// A start position: the number truncated toward zero (so -0.5 is 0), which
// must then lie in 0 .. size - 1; outside, the text is shown and -1 returned
// (the caller then gives no image and the run goes on).
int StartPosition(const TScriptArguments& args, int i, int size, const char* function, const char* what,
                  const QString& outside)
{
    const double x = std::trunc(double(BuiltinFiniteNumber(args, i, function, what)));
    if (!(x >= 0 && x < size)) {
        ShowAlert(outside);
        return -1;
    }
    return int(x);
}

int UnwrapRow(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(3);
    if (args.Count() < 1)
        BuiltinError(QStringLiteral(
            "Wrong number of arguments to image UnwrapPhase(image, [number startingplace = 0] [, number tolerance=1.0])"));
    const TImage* phase = PhaseImage(args);
    if (!phase)
        return BuiltinReturnImage(nullptr);
    const TImage& row = *phase;
    if (row.Height() != 1)
        BuiltinError(QStringLiteral("The Image %1 does not have a height of 1").arg(BuiltinArgumentName(args, 0)));
    const int start = args.Count() > 1 ? StartPosition(args, 1, row.Width(), "UnwrapPhase", "startx",
                                                       QStringLiteral("X-Position is outside the image"))
                                       : 0;
    if (start < 0)
        return BuiltinReturnImage(nullptr);
    return BuiltinReturnNewImage(UnwrapPhase(row, start, Tolerance(args, 2, "UnwrapPhase")), "UnwrapPhase");
}

int Unwrap2D(TScriptBuiltinCall& call, bool rowsFirst)
{
    TScriptArguments& args = call.Arguments(4);
    const char* function = rowsFirst ? "UnwrapPhaseXY" : "UnwrapPhaseYX";
    if (args.Count() < 2)
        BuiltinError(QStringLiteral("Wrong number of arguments to image %1(image[,number x = width/2] [, number y = "
                                    "height/2] [, number tolerance=1.0])")
                         .arg(QLatin1String(function)));
    const TImage* phase = PhaseImage(args);
    if (!phase)
        return BuiltinReturnImage(nullptr);
    const TImage& image = *phase;
    const int x = StartPosition(args, 1, image.Width(), function, "startx", QStringLiteral("X-Position is outside the image"));
    if (x < 0)
        return BuiltinReturnImage(nullptr);
    const int y = args.Count() > 2 ? StartPosition(args, 2, image.Height(), function, "starty",
                                                   QStringLiteral("Y-Position is outside the image"))
                                   : image.Height() / 2;
    if (y < 0)
        return BuiltinReturnImage(nullptr);
    const float tolerance = Tolerance(args, 3, function);
    return BuiltinReturnNewImage(rowsFirst ? UnwrapPhaseXY(image, x, y, tolerance) : UnwrapPhaseYX(image, x, y, tolerance), function);
}

int UnwrapXY(TScriptBuiltinCall& call) { return Unwrap2D(call, true); }
int UnwrapYX(TScriptBuiltinCall& call) { return Unwrap2D(call, false); }

// The image a vector-map argument's variable holds (the map reads the
// variables themselves).
TImage* VectorMapImage(const TScriptArguments& args, int i, const char* notAnImage, const char* noImage)
{
    TScriptVariable& record = BuiltinArgumentRecord(args, i);
    if (!IsImageType(record.Type()))
        BuiltinError(QString::fromLatin1(notAnImage));
    TImage* image = record.Image();
    if (!image || !image->HasPixels())
        BuiltinError(QString::fromLatin1(noImage));
    return image;
}

// createvectormap(ux, uy [, sx = 16] [, sy = sx] [, magnification = 10] [, red = 0, green = 0, blue = 0]):
// a new blank image named "VectorMap" shown with one arrow per grid point.
// Values out of range are reported and nothing is made; the script goes on.
int CreateVectorMapBuiltin(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(
        call, 2, 8,
        "CreateVectorMap(Image x, image y, dx=16, dy=dx, magnification = 10, red=1,green=0, blue=0");
    TImage* ux = VectorMapImage(args, 0, "First argument to CreateVectorMap is not an image",
                                      "First argument must be an image");
    TImage* uy = VectorMapImage(args, 1, "Second argument to CreateVectorMap is not an image",
                                      "Second argument must be an image");
    if (ux->Width() != uy->Width() || ux->Height() != uy->Height())
        BuiltinError(QStringLiteral("The two images do not have the same dimensions"));
    const int w = ux->Width(), h = ux->Height();
    const auto outOfRange = [](const QString& alert) {
        ShowAlert(alert);
        return 0;
    };
    const float sxValue = args.Count() > 2 ? std::trunc(BuiltinNumber(args, 2)) : 16.0f;
    if (!(sxValue >= 4.0f && sxValue <= float(w / 4)))
        return outOfRange(QStringLiteral("The value for the spacing sx of vectors is out of Range (4-%1)").arg(w / 4));
    const float syValue = args.Count() > 3 ? std::trunc(BuiltinNumber(args, 3)) : sxValue;
    if (!(syValue >= 4.0f && syValue <= float(h / 4)))
        return outOfRange(QStringLiteral("The value for the spacing sy of vectors is out of Range (4-%1)").arg(h / 4));
    float magnification = 10.0f;
    if (args.Count() > 4) {
        magnification = BuiltinNumber(args, 4);
        // The bounds keep the longest arrow between one pixel and a quarter of
        // the width; without a positive maximum there is nothing to scale by.
        const float m = ux->GetArray()->GetMaximum();
        const float low = 1.0f / m, high = float(w / 4) / m;
        if (m > 0.0f && std::isfinite(m) && !(magnification >= low && magnification <= high))
            return outOfRange(QStringLiteral("The value for the Magnification is out of Range (%1-%2)")
                                  .arg(double(low), 0, 'f', 6)
                                  .arg(double(high), 0, 'f', 6));
        if (!std::isfinite(magnification))
            BuiltinError(QStringLiteral("CreateVectorMap: the magnification must be a finite number"));
    }
    float rgb[3] = {0.0f, 0.0f, 0.0f}; // black arrows on the white canvas
    static const char* const kComponents[] = {"Red", "Green", "Blue"};
    for (int k = 0; k < 3 && 5 + k < args.Count(); ++k) {
        rgb[k] = BuiltinNumber(args, 5 + k);
        if (!(rgb[k] >= 0.0f && rgb[k] <= 1.0f))
            return outOfRange(QStringLiteral("The value for the Color component %1 is out of Range (0-1)")
                                  .arg(QLatin1String(kComponents[k])));
    }
    std::vector<TVectorMapArrow> arrows;
    QString message;
    if (!CreateVectorMap(*ux, *uy, int(sxValue), int(syValue), magnification, &arrows, &message))
        BuiltinError(QStringLiteral("CreateVectorMap: %1").arg(message));
    auto* map = new TImage(w, h, kPixelFloat32);
    map->SetName(QStringLiteral("VectorMap"));
    // The flat canvas takes the palette's last entry, so the arrows stand on white.
    map->SetFlatImageColor(true);
    BuiltinImageChanged(*map);
    map->Display();
    TObjectHost* window = map->GetWindow();
    if (!window) {
        delete map; // no windows: nothing to draw on
        return 0;
    }
    const QColor color = QColor::fromRgbF(rgb[0], rgb[1], rgb[2]);
    for (const TVectorMapArrow& a : arrows) {
        TAnnotation* arrow = TAnnotation::Make(TAnnotation::kArrow, a.from, a.to);
        arrow->SetColor(color);
        window->AddDisplayObject(arrow);
    }
    map->Redraw();
    return 0;
}

const ScriptBuiltinHandlerRow kRows[] = {
    {"unwrapphase", UnwrapRow},
    {"unwrapphasexy", UnwrapXY},
    {"unwrapphaseyx", UnwrapYX},
    {"createvectormap", CreateVectorMapBuiltin},
};

} // namespace ScriptBuiltinsPhaseRows

ScriptBuiltinFamily ScriptBuiltinsPhase() { return ScriptBuiltinsPhaseRows::kRows; }
