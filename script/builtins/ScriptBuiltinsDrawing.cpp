// Circles and rectangles drawn over an image's window (overlays: the pixels
// stay as they are), and pattern images: a grid of points, a Gaussian, a
// Lorentzian and the offsets of a spiral walk. Widths that make no image (spacing below 1, sigma or gamma
// of 0) are refused instead of looping or dividing by zero.
#include "image/TArray.h"
#include "image/TImage.h"
#include "image/TSpiral.h"
#include "core/TObjectHost.h"
#include "overlays/annotations/TAnnotation.h"
#include "overlays/shapes/TOval.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinPeakSupport.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/interpreter/TScriptVariable.h"
#include <QColor>
#include <algorithm>
#include <cmath>

namespace ScriptBuiltinsDrawingRows {

// A new float image of the size in arguments 0 and 1.
TImage* PatternImage(TScriptBuiltinCall& call, const TScriptArguments& args, const char* name)
{
    // The sizes stay doubles until they have been checked, because casting a huge number to int
    // first would be undefined. Fractions are dropped, so 64.9 makes 64 pixels. The caller
    // receives a new image and must pass it on or free it.
    const double w = std::trunc(double(BuiltinFiniteNumber(args, 0, name, "the width")));
    const double h = std::trunc(double(BuiltinFiniteNumber(args, 1, name, "the height")));
    BuiltinCheckImageSize(call, w, h, name);
    return new TImage(int(w), int(h), kPixelFloat32);
}

int Grid(TScriptBuiltinCall& call)
{
    TScriptArguments& args =
        BuiltinArguments(call, 2, 4, "Grid(number width,number height, [number spacingX=16 , [number spacingY =16]])");
    // The spacings are read before the image is made, so a refused spacing leaves no image behind.
    // The lower bound of 1 makes the loops advance; the upper bound of 2^30 keeps y += sy within
    // int for heights up to 2^30.
    const int sx = args.Count() > 2 ? BuiltinIntInRange(args, 2, 1, 1 << 30, "Grid", "the x spacing") : 16;
    const int sy = args.Count() > 3 ? BuiltinIntInRange(args, 3, 1, 1 << 30, "Grid", "the y spacing") : 16;
    TImage* image = PatternImage(call, args, "Grid");
    // The first point sits half a spacing in from the edge: with width 64 and spacing 16 the
    // columns are 8, 24, 40 and 56. Spacing 1 starts at 0 and sets each pixel. A spacing more than
    // twice the size can miss the image altogether.
    for (int y = sy / 2; y < image->Height(); y += sy)
        for (int x = sx / 2; x < image->Width(); x += sx)
            image->GetArray()->At(x, y)[0] = 1.0f;
    BuiltinImageChanged(*image);
    return BuiltinReturnImage(image);
}

// f of the squared distance from (width div 2, height div 2), over width in argument 2.
template <class F> int Radial(TScriptBuiltinCall& call, const char* name, const char* usage, const char* what, F f)
{
    // Gaussian and Lorentzian share this loop and differ only in f, which receives the squared
    // distance and the squared width, so no square root is needed.
    TScriptArguments& args = BuiltinArguments(call, 3, 3, usage);
    const double width = BuiltinFiniteNumber(args, 2, name, what);
    // Only 0 is refused, since f divides by the square. A negative width gives the same picture as
    // the positive one. The square is taken in double, where even the smallest float does not
    // vanish to 0.
    if (!(width != 0))
        BuiltinError(QStringLiteral("%1: %2 must not be 0").arg(QLatin1String(name), QLatin1String(what)));
    TImage* image = PatternImage(call, args, name);
    // Integer division puts the centre on a pixel: 32 for a width of 64, 2 for a width of 5. From
    // the centre (32, 32), the pixel (35, 36) has r2 = 9 + 16 = 25.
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
    // The exponent is -r2 / sigma^2 without a factor of 2, so the value is 1 at the centre and
    // about 0.37 at a distance of sigma. Beyond 5 sigma it is set to exactly 0; the curve there is
    // already below 1.4e-11.
    return Radial(call, "Gaussian", "Gaussian(number width, number height, number sigma", "sigma",
                  [](double r2, double s2) { return r2 > 25 * s2 ? 0.0 : std::exp(-r2 / s2); });
}

int Lorentzian(TScriptBuiltinCall& call)
{
    // The value is 1 at the centre and falls to 0.5^1.5, about 0.35, at a distance of gamma. There
    // is no cut-off, so the tails reach the image's edges.
    return Radial(call, "Lorentzian", "Lorentzian(number width, number height, number gamma", "gamma",
                  [](double r2, double g2) { return std::pow(1.0 / (r2 / g2 + 1.0), 1.5); });
}

// Takes a radius alone, or a radius, an image and a threshold; two arguments are refused. The
// result lists the walk's offsets in order as an image two rows high.
int Spiral(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(3);
    if (args.Count() != 1 && args.Count() != 3)
        BuiltinError(QStringLiteral("Wrong number of arguments to Spiral(number radius)"));
    if (!IsScalarType(args[0].Type()))
        BuiltinError(QStringLiteral("The radius must be a number"));
    // The walk takes radius^3 steps: 128 (two million, a few hundredths of a
    // second) is far beyond any peak it orders; 2048 ran for minutes.
    const int radius = BuiltinIntInRange(args, 0, 1, 128, "Spiral", "the radius");
    std::unique_ptr<TSpiral> spiral;
    if (args.Count() == 3) {
        // With three arguments of the wrong kinds the call gives no value instead of an error, so
        // this test must come before BuiltinImage asks for the image.
        if (BuiltinArgumentType(args, 1) != kScriptImage || !IsScalarType(args[2].Type()))
            return BuiltinReturnNoValue();
        const TImage* image = BuiltinImage(args, 1, "Spiral");
        if (image->IsComplex() || image->Width() < radius || image->Height() < radius)
            BuiltinError(QStringLiteral("Spiral: the image must be real and at least the radius wide and high"));
        spiral = std::make_unique<TSpiral>(radius, image->GetArray(), BuiltinFiniteNumber(args, 2, "Spiral", "the threshold"));
    } else {
        spiral = std::make_unique<TSpiral>(radius);
    }
    // A threshold can leave no offsets at all, and the result image would then have a width of 0.
    if (spiral->Count() == 0)
        BuiltinError(QStringLiteral("Spiral: no offset passes the threshold"));
    // Each offset is one column, dx in row 0 and dy in row 1. An offset of (1, -1) at step i is
    // stored as 1 at (i, 0) and -1 at (i, 1).
    auto* result = new TImage(spiral->Count(), 2, kPixelFloat32);
    for (int i = 0; i < spiral->Count(); ++i) {
        result->GetArray()->At(i, 0)[0] = float(spiral->dx[size_t(i)]);
        result->GetArray()->At(i, 1)[0] = float(spiral->dy[size_t(i)]);
    }
    result->SetName(QStringLiteral("Spiral"));
    BuiltinImageChanged(*result);
    return BuiltinReturnImage(result);
}

// The window showing the first argument's image, for an overlay. An image in
// no window has nowhere to draw: that is refused rather than ignored.
TImage* OverlayImage(const TScriptArguments& args, const char* function)
{
    // The image is taken in place rather than as a copy, because the overlay must go to the window
    // of the script's own image. A successful return guarantees a window, and Circle and Rectangle
    // use it without testing again.
    TImage* image = IsImageType(args[0].Type()) ? ArgumentImageInPlace(args, 0) : nullptr;
    if (!image)
        BuiltinError(QStringLiteral("Argument %1 to %2 is not an image").arg(ScriptArgumentName(args, 0), QLatin1String(function)));
    if (!image->HasPixels())
        BuiltinError(QStringLiteral("The Image %1 does not exist").arg(ScriptArgumentName(args, 0)));
    if (!image->GetWindow())
        BuiltinError(QStringLiteral("%1: the image %2 is not shown in a window")
                         .arg(QLatin1String(function), ScriptArgumentName(args, 0)));
    return image;
}

// Red, green and blue fractions from argument first on (defaults 1, 0, 0).
QColor OverlayColor(const TScriptArguments& args, int first)
{
    // Missing components keep their defaults, so a call giving just red = 0.5 gets (0.5, 0, 0).
    // Values are clamped because QColor works with fractions from 0 to 1: 2.5 becomes 1.
    float rgb[3] = {1.0f, 0.0f, 0.0f};
    for (int k = 0; k < 3 && first + k < args.Count(); ++k)
        rgb[k] = std::clamp(BuiltinNumber(args, first + k), 0.0f, 1.0f);
    return QColor::fromRgbF(rgb[0], rgb[1], rgb[2]);
}

// fillcircle / framecircle(img, x, y, radius [, red, green, blue]).
int Circle(TScriptBuiltinCall& call, bool filled)
{
    const char* name = filled ? "FillCircle" : "FrameCircle";
    TScriptArguments& args = BuiltinArguments(
        call, 4, 7,
        filled ? "FillCircle(Image img,number x, number y, number rad, number red=1.0, number green=0, number blue=0)"
               : "FrameCircle(Image img,number x, number y, number rad, number red=1.0, number green=0, number blue=0)");
    TImage* image = OverlayImage(args, name);
    const float x = std::trunc(BuiltinFiniteNumber(args, 1, name, "x"));
    const float y = std::trunc(BuiltinFiniteNumber(args, 2, name, "y"));
    // Truncation comes before the sign test, so a radius of -0.5 becomes zero and is accepted,
    // while -1 is refused.
    const float r = std::trunc(BuiltinFiniteNumber(args, 3, name, "the radius"));
    if (r < 0.0f)
        BuiltinError(QStringLiteral("%1: the radius must not be negative").arg(QLatin1String(name)));
    // The oval is made only after all arguments have passed and is then handed to the window;
    // nothing here frees it. The colour starts at argument 4, right after the radius. Redraw
    // follows the hand-over, otherwise the new shape would not be in the picture.
    auto* oval = new TOval(x, y, r, 1.0f, OverlayColor(args, 4), image->GetWindow());
    oval->SetFilled(filled);
    image->GetWindow()->AddDisplayObject(oval);
    image->Redraw();
    return 0;
}

// fillrect / framerect(img, top, left, bottom, right [, red, green, blue]).
int Rectangle(TScriptBuiltinCall& call, bool filled)
{
    const char* name = filled ? "FillRect" : "FrameRect";
    TScriptArguments& args = BuiltinArguments(
        call, 4, 8,
        filled ? "FillRect(Image img,number top, number left, number bottom,number right, number red=1.0, number green=0, "
                 "number blue=0)"
               : "FrameRect(Image img,number top, number left, number bottom,number right, number red=1.0, number "
                 "green=0, number blue=0)");
    TImage* image = OverlayImage(args, name);
    // The count check above lets four arguments through, so a missing right edge is caught here,
    // before argument 4 is read.
    if (args.Count() < 5)
        BuiltinError(QStringLiteral("%1: top, left, bottom and right are needed").arg(QLatin1String(name)));
    const float top = BuiltinFiniteNumber(args, 1, name, "top");
    const float left = BuiltinFiniteNumber(args, 2, name, "left");
    const float bottom = BuiltinFiniteNumber(args, 3, name, "bottom");
    const float right = BuiltinFiniteNumber(args, 4, name, "right");
    // Scripts give the edges as top, left, bottom, right, but a point takes x first, hence the
    // swap. FillRect(img, 10, 20, 30, 60) runs from (20, 10) to (60, 30), 40 wide and 20 high.
    // Unlike a circle's values, these keep their fractions.
    auto* box = new TAnnotation(TAnnotation::kRect, QPointF(left, top), QPointF(right, bottom));
    box->SetColor(OverlayColor(args, 5));
    box->SetFilled(filled);
    image->GetWindow()->AddDisplayObject(box);
    image->Redraw();
    return 0;
}

// A table row holds a function that takes just the call, so these four fix the filled flag for the
// two shared routines.
int FillCircle(TScriptBuiltinCall& c) { return Circle(c, true); }
int FrameCircle(TScriptBuiltinCall& c) { return Circle(c, false); }
int FillRect(TScriptBuiltinCall& c) { return Rectangle(c, true); }
int FrameRect(TScriptBuiltinCall& c) { return Rectangle(c, false); }

const ScriptBuiltinHandlerRow kRows[] = {
    {"grid", Grid},           {"gaussian", Gaussian},     {"lorentzian", Lorentzian}, {"spiral", Spiral},
    {"fillcircle", FillCircle}, {"framecircle", FrameCircle}, {"fillrect", FillRect},     {"framerect", FrameRect},
};

} // namespace ScriptBuiltinsDrawingRows

// Hands out the rows above, which exist for the whole run of the program.
ScriptBuiltinFamily ScriptBuiltinsDrawing() { return ScriptBuiltinsDrawingRows::kRows; }
