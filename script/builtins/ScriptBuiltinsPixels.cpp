// Single pixels of 2D images: read (value, amplitude, phase, disc averages of
// the parts), write (value, amplitude, phase), and a pixel drawn at random
// with probability from its value. Coordinates round half away from zero and
// are checked against the image before any read or write.
#include "image/SparseImage.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/builtins/ScriptBuiltinWindowSupport.h"
#include "script/interpreter/TScriptVariable.h"
#include <cmath>

namespace ScriptBuiltinsPixelsRows {

struct TPixel {
    int x = 0;
    int y = 0;
};

TPixel PixelArgument(const TScriptArguments& args, const TImage& image, const char* name)
{
    const float fx = BuiltinFiniteNumber(args, 1, name, "x");
    const float fy = BuiltinFiniteNumber(args, 2, name, "y");
    const double x = std::round(double(fx)), y = std::round(double(fy));
    // The reason in an alert of its own, then the run's error.
    if (!(x >= 0 && x < image.Width() && y >= 0 && y < image.Height()))
        AlertAndStop(QStringLiteral("Pixel [%1,%2] is not within image").arg(x).arg(y));
    return {int(x), int(y)};
}

// The stored (re, im) of a pixel: raw, or centred for a Fourier transform.
std::complex<float> Stored(const TArray& a, int x, int y, bool centred)
{
    const float* p = centred ? a.AtWrapped(x - a.Width() / 2, y - a.Height() / 2) : a.At(x, y);
    return {p[0], a.IsComplex() ? p[1] : 0.0f};
}

int GetPixel(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 3, 3, "GetPixel");
    const TImage* image = BuiltinAlertedImage(args, 0, "GetPixel");
    const TPixel p = PixelArgument(args, *image, "GetPixel");
    const std::complex<float> v = Stored(*image->GetArray(), p.x, p.y, false);
    return image->IsComplex() ? BuiltinReturnComplex(v) : BuiltinReturnNumber(v.real());
}

int GetPixelAmplitude(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 3, 3, "GetPixelAmplitude(number,number)");
    const TImage* image = BuiltinAlertedImage(args, 0, "GetPixelAmplitude");
    const TPixel p = PixelArgument(args, *image, "GetPixelAmplitude");
    const TArray& a = *image->GetArray();
    // A real image out of real space is read centred only when its array
    // still has the transform's order (zero frequency first).
    if (!image->IsComplex())
        return BuiltinReturnNumber(Stored(a, p.x, p.y, !image->IsRealSpace() && a.Storage() == 1).real());
    return BuiltinReturnNumber(std::abs(Stored(a, p.x, p.y, !image->IsRealSpace())));
}

int GetPixelPhase(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 3, 3, "GetPixelPhase(number x, number y)");
    const TImage* image = BuiltinAlertedImage(args, 0, "GetPixelPhase");
    const TPixel p = PixelArgument(args, *image, "GetPixelPhase");
    if (!image->IsComplex())
        return BuiltinReturnNumber(0);
    return BuiltinReturnNumber(std::arg(Stored(*image->GetArray(), p.x, p.y, !image->IsRealSpace())));
}

// Mean of one part over the disc of the radius (the image's own disc average:
// under raw addressing the disc is cut at the image's edges).
int DiscAverage(TScriptBuiltinCall& call, bool imaginary)
{
    const char* name = imaginary ? "GetPixelImag" : "GetPixelReal";
    TScriptArguments& args = BuiltinArguments(
        call, 3, 4, imaginary ? "GetPixelImag(number x, number y [, number radiusToAverage])"
                  : "GetPixelReal(number x, number y [, number radiusToAverage])");
    const TImage* image = BuiltinAlertedImage(args, 0, name);
    const TPixel p = PixelArgument(args, *image, name);
    const int r = args.Count() == 4 ? BuiltinRoundedIntInRange(args, 3, 0, 4096, name, "the radius") : 0;
    return BuiltinReturnNumber(imaginary ? image->GetPixelImaginaryAverage(p.x, p.y, r)
                                         : image->GetPixelRealAverage(p.x, p.y, r));
}

int GetPixelReal(TScriptBuiltinCall& c) { return DiscAverage(c, false); }
int GetPixelImag(TScriptBuiltinCall& c) { return DiscAverage(c, true); }

// The image a setter writes into: the variable the first argument names.
TImage* TargetImage(const TScriptArguments& args, const char* name)
{
    TScriptVariable* v = args.Variable(0);
    if (!v || !IsImageType(v->Type()))
        BuiltinError(QStringLiteral("Argument %1 to %2 is not an image").arg(args[0].NameText(), QLatin1String(name)));
    return AlertedExistingImage(args, 0);
}

int SetPixel(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 4, 4, "SetPixel");
    if (!args.Variable(0))
        return 0; // a computed image has no variable to keep the change
    TImage* image = TargetImage(args, "SetPixel");
    const TPixel p = PixelArgument(args, *image, "SetPixel");
    float* px = image->GetArray()->At(p.x, p.y);
    if (args[3].Type() == kScriptComplex) {
        const std::complex<float> z = args[3].ComplexValue();
        px[0] = z.real();
        if (image->IsComplex())
            px[1] = z.imag();
    } else {
        px[0] = BuiltinNumber(args, 3);
    }
    image->GetArray()->ResetCaches();
    return 0;
}

int SetPolar(TScriptBuiltinCall& call, bool amplitude)
{
    const char* name = amplitude ? "SetPixelAmplitude" : "SetPixelPhase";
    TScriptArguments& args =
        BuiltinArguments(call, 4, 4,
                         amplitude ? "SetPixelAmplitude(number x, number y,number amplitude)"
                                   : "SetPixelPhase(number x, number y, number phaseInRadians)");
    TImage* image = TargetImage(args, name);
    const TPixel p = PixelArgument(args, *image, name);
    if (!image->IsComplex())
        BuiltinError(QStringLiteral("%1: the image %2 is not complex").arg(QLatin1String(name), args[0].NameText()));
    const float value = BuiltinFiniteNumber(args, 3, name, amplitude ? "the amplitude" : "the phase");
    float* px = image->GetArray()->At(p.x, p.y);
    const std::complex<float> z(px[0], px[1]);
    const std::complex<float> w = amplitude ? std::polar(value, std::arg(z)) : std::polar(std::abs(z), value);
    px[0] = w.real();
    px[1] = w.imag();
    image->GetArray()->ResetCaches();
    return 0;
}

int SetPixelAmplitude(TScriptBuiltinCall& c) { return SetPolar(c, true); }
int SetPixelPhase(TScriptBuiltinCall& c) { return SetPolar(c, false); }

int RandomPixel(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(3);
    if (args.Count() != 3)
        BuiltinError(QStringLiteral("Wrong Number of arguments to randompixel(image probability, number dx, number dy)"));
    const TImage* image = BuiltinImage(args, 0, "randompixel");
    TScriptVariable* xv = args.Variable(1);
    TScriptVariable* yv = args.Variable(2);
    if (!xv || !yv)
        BuiltinError(QStringLiteral("randompixel: x and y must be variables"));
    // Each pixel weighs its value rounded half away from zero (nothing when <= 0).
    int x = -1, y = -1;
    if (!::RandomPixel(*image, &x, &y))
        BuiltinError(QStringLiteral("randompixel: the image holds no pixel of weight 1 or more"));
    // Both drawn first: an output may be the image's own variable.
    xv->SetNumber(float(x));
    yv->SetNumber(float(y));
    return 0;
}

const ScriptBuiltinHandlerRow kRows[] = {
    {"getpixel", GetPixel},         {"getpixelamplitude", GetPixelAmplitude},
    {"getpixelphase", GetPixelPhase}, {"getpixelreal", GetPixelReal},
    {"getpixelimag", GetPixelImag}, {"setpixel", SetPixel},
    {"setpixelamplitude", SetPixelAmplitude}, {"setpixelphase", SetPixelPhase},
    {"randompixel", RandomPixel},
};

} // namespace ScriptBuiltinsPixelsRows

ScriptBuiltinFamily ScriptBuiltinsPixels() { return ScriptBuiltinsPixelsRows::kRows; }
