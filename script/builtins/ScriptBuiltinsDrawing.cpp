// Pattern images: a grid of points, a Gaussian, a Lorentzian and the offsets
// of a spiral walk. Widths that make no image (spacing below 1, sigma or gamma
// of 0) are refused instead of looping or dividing by zero.
#include "image/TArray.h"
#include "image/TImage.h"
#include "image/TSpiral.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/interpreter/TScriptVariable.h"
#include <cmath>

namespace ScriptBuiltinsDrawingRows {

// A new float image of the size in arguments 0 and 1.
TImage* PatternImage(TScriptBuiltinCall& call, const TScriptArguments& args, const char* name)
{
    const double w = std::trunc(double(BuiltinFiniteNumber(args, 0, name, "the width")));
    const double h = std::trunc(double(BuiltinFiniteNumber(args, 1, name, "the height")));
    BuiltinCheckImageSize(call, w, h, name);
    return new TImage(int(w), int(h), kPixelFloat32);
}

int Grid(TScriptBuiltinCall& call)
{
    TScriptArguments& args =
        BuiltinArguments(call, 2, 4, "Grid(number width,number height, [number spacingX=16 , [number spacingY =16]])");
    const int sx = args.Count() > 2 ? BuiltinIntInRange(args, 2, 1, 1 << 30, "Grid", "the x spacing") : 16;
    const int sy = args.Count() > 3 ? BuiltinIntInRange(args, 3, 1, 1 << 30, "Grid", "the y spacing") : 16;
    TImage* image = PatternImage(call, args, "Grid");
    for (int y = sy / 2; y < image->Height(); y += sy)
        for (int x = sx / 2; x < image->Width(); x += sx)
            image->GetArray()->At(x, y)[0] = 1.0f;
    BuiltinImageChanged(*image);
    return BuiltinReturnImage(image);
}

// f of the squared distance from (width div 2, height div 2), over width in argument 2.
template <class F> int Radial(TScriptBuiltinCall& call, const char* name, const char* usage, const char* what, F f)
{
    TScriptArguments& args = BuiltinArguments(call, 3, 3, usage);
    const double width = BuiltinFiniteNumber(args, 2, name, what);
    if (!(width != 0))
        BuiltinError(QStringLiteral("%1: %2 must not be 0").arg(QLatin1String(name), QLatin1String(what)));
    TImage* image = PatternImage(call, args, name);
    const int cx = image->Width() / 2, cy = image->Height() / 2;
    for (int y = 0; y < image->Height(); ++y)
        for (int x = 0; x < image->Width(); ++x) {
            const double r2 = double(x - cx) * (x - cx) + double(y - cy) * (y - cy);
            image->GetArray()->At(x, y)[0] = float(f(r2, width * width));
        }
    BuiltinImageChanged(*image);
    return BuiltinReturnImage(image);
}

int Gaussian(TScriptBuiltinCall& call)
{
    return Radial(call, "Gaussian", "Gaussian(number width, number height, number sigma", "sigma",
                  [](double r2, double s2) { return r2 > 25 * s2 ? 0.0 : std::exp(-r2 / s2); });
}

int Lorentzian(TScriptBuiltinCall& call)
{
    return Radial(call, "Lorentzian", "Lorentzian(number width, number height, number gamma", "gamma",
                  [](double r2, double g2) { return std::pow(1.0 / (r2 / g2 + 1.0), 1.5); });
}

int Spiral(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(3);
    if (args.Count() != 1 && args.Count() != 3)
        BuiltinError(QStringLiteral("Wrong number of arguments to Spiral(number radius)"));
    if (!IsScalarType(args[0].Type()))
        BuiltinError(QStringLiteral("The radius must be a number"));
    const int radius = BuiltinIntInRange(args, 0, 1, 2048, "Spiral", "the radius");
    std::unique_ptr<TSpiral> spiral;
    if (args.Count() == 3) {
        const TImage* image = BuiltinImage(args, 1, "Spiral");
        if (image->IsComplex() || image->Width() < radius || image->Height() < radius)
            BuiltinError(QStringLiteral("Spiral: the image must be real and at least the radius wide and high"));
        spiral = std::make_unique<TSpiral>(radius, image->GetArray(), BuiltinFiniteNumber(args, 2, "Spiral", "the threshold"));
    } else {
        spiral = std::make_unique<TSpiral>(radius);
    }
    if (spiral->Count() == 0)
        BuiltinError(QStringLiteral("Spiral: no offset passes the threshold"));
    auto* result = new TImage(spiral->Count(), 2, kPixelFloat32);
    for (int i = 0; i < spiral->Count(); ++i) {
        result->GetArray()->At(i, 0)[0] = float(spiral->dx[size_t(i)]);
        result->GetArray()->At(i, 1)[0] = float(spiral->dy[size_t(i)]);
    }
    result->SetName(QStringLiteral("Spiral"));
    BuiltinImageChanged(*result);
    return BuiltinReturnImage(result);
}

const ScriptBuiltinHandlerRow kRows[] = {
    {"grid", Grid}, {"gaussian", Gaussian}, {"lorentzian", Lorentzian}, {"spiral", Spiral},
};

} // namespace ScriptBuiltinsDrawingRows

ScriptBuiltinFamily ScriptBuiltinsDrawing() { return ScriptBuiltinsDrawingRows::kRows; }
