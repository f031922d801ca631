// Fourier transforms and filters of images, each on a copy of the argument.
#include "image/TArray.h"
#include "image/TImage.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinPeakSupport.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/builtins/ScriptBuiltinWindowSupport.h"
#include "script/interpreter/TScriptVariable.h"
#include <cmath>

namespace ScriptBuiltinsFourierRows {

// The image argument: not an image names the function; an image variable
// holding no image says so, shown first in an alert where alertFirst is set.
const TImage& ImageArgument(const TScriptArguments& args, const char* name, bool refuse1D, bool alertFirst = false)
{
    // The type is tested before the image is fetched, so a number or a string gets the "is not an
    // image" message and only image variables reach the tests for missing pixels.
    if (!IsImageType(BuiltinArgumentType(args, 0)))
        BuiltinError(QStringLiteral("Argument %1 to %2 is not an image").arg(ScriptArgumentName(args, 0), QLatin1String(name)));
    const TImage* image = args[0].Image();
    // This test has to come before BuiltinExistingImage, which reports the same condition itself;
    // placed after it, the alert would never be reached.
    if (alertFirst && (!image || !image->HasPixels()))
        AlertAndStop(QStringLiteral("The Image %1 does not exist").arg(ScriptArgumentName(args, 0)));
    // The pointer is fetched again because the one above may be null when alertFirst is not set.
    // The lines below dereference it without a test, so they rely on this call not coming back
    // without an image.
    image = BuiltinExistingImage(args, 0);
    // One row is what counts as 1D here. An image 1 pixel wide and 200 high has a height of 200
    // and passes.
    if (refuse1D && image->Height() == 1)
        BuiltinError(QStringLiteral("%1 is not implemented on a 1D image").arg(QLatin1String(name)));
    return *image;
}

// Last step of the filters that change a copy in place: the change is announced first, then the
// copy becomes the script's result. Results that come ready made, such as the spectra and the
// Wiener image, go straight to BuiltinReturnImage.
int Finish(TImage* image)
{
    BuiltinImageChanged(*image);
    return BuiltinReturnImage(image);
}

int Fft(TScriptBuiltinCall& call)
{
    // Two forms are accepted, the image alone or the image with top, left, bottom and right in
    // that order. Counts of 2 to 4 are refused rather than filled in with defaults.
    TScriptArguments& args = call.Arguments(5);
    if (args.Count() != 1 && args.Count() != 5)
        BuiltinError(QStringLiteral("Wrong number of arguments to fft"));
    const TImage& source = ImageArgument(args, "FFT", false, true);
    TImage* copy = nullptr;
    if (args.Count() == 5) {
        int edge[4];
        for (int k = 0; k < 4; ++k)
            edge[k] = BuiltinIntInRange(args, k + 1, 0, 1 << 30, "FFT", "a region edge");
        // Only the far edges are clamped to the image. For a 256 x 256 image, edges 0, 0, 512, 128
        // become bottom 256 and right 128. A top of 300 is left as it is and fails the next test,
        // because bottom is then 256.
        const int top = edge[0], left = edge[1], bottom = std::min(edge[2], source.Height()),
                  right = std::min(edge[3], source.Width());
        if (bottom <= top || right <= left)
            BuiltinError(QStringLiteral("FFT: the region holds no pixel of the image"));
        // The copy takes right and bottom as exclusive edges.
        const QRect region(QPoint(left, top), QPoint(right, bottom));
        // QRect itself counts its second corner as inside, so for edges 0, 0, 128, 128
        // region.width() gives 129 although 128 columns are meant. Don't derive sizes from this
        // rectangle with Qt's own methods.
        copy = new TImage(source, &region);
    } else {
        copy = new TImage(source);
    }
    copy->FFT();
    return BuiltinReturnImage(copy);
}

int Ifft(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "ifft");
    auto* copy = new TImage(ImageArgument(args, "IFFT", false, true));
    // The flag is read from the copy before the transform runs: false for an image marked as the
    // transform of a real one, true for any other.
    copy->IFFT(!copy->IsTransformOfReal());
    return BuiltinReturnImage(copy);
}

int PowerSpectrumBuiltin(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "PowerSpectrum");
    TImage* result = PowerSpectrum(ImageArgument(args, "PowerSpectrum", false));
    if (!result)
        BuiltinError(QStringLiteral("PowerSpectrum: no spectrum could be made"));
    return BuiltinReturnImage(result);
}

int NoiseSpectrum(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 2, "NoiseSpectrum");
    const TImage& source = ImageArgument(args, "NoiseSpectrum", false);
    // Fractions are cut toward zero, so 1.9 selects type 1 and -0.5 selects type 0. The value
    // stays a float until it is known to be 0, 1 or 2, so a huge number is never converted to int.
    const float type = args.Count() == 2 ? std::trunc(BuiltinFiniteNumber(args, 1, "NoiseSpectrum", "the type")) : 0.0f;
    // Only the line plot, the split plane and the filled image are spectra:
    // any other type gives an image value holding no image.
    if (type != 0 && type != 1 && type != 2) {
        // The result variable is set directly because there is no image to pass to
        // BuiltinReturnImage. The 1 returned goes with a value having been set; ConvertStorage,
        // which sets none, returns 0.
        ScriptResult().AdoptImage(nullptr);
        return 1;
    }
    TImage* result = source.NoiseSpectrum(int(type));
    if (!result)
        BuiltinError(QStringLiteral("NoiseSpectrum: no spectrum could be made"));
    return BuiltinReturnImage(result);
}

// Unlike the filters, this changes the caller's own image and gives the script no value.
int ConvertStorage(TScriptBuiltinCall& call, bool toRealSpace)
{
    const char* name = toRealSpace ? "ConvertToRealSpace" : "ConvertToReciprocalSpace";
    TScriptArguments& args =
        BuiltinArguments(call, 1, 1, toRealSpace ? "ConvertToRealSpace(Image)" : "ConvertToReciprocalSpace(Image)");
    // Called only for its check of the argument; the image to change is taken from the variable
    // below.
    BuiltinImage(args, 0, name);
    // An argument that is not a variable, such as the result of another call, yields null here and
    // is refused below, since the change would have nowhere to remain.
    TScriptVariable* v = args.Variable(0);
    TImage* image = v ? v->Image() : nullptr;
    if (!image)
        BuiltinError(QStringLiteral("Argument %1 to %2 must be an image variable").arg(args[0].NameText(), QLatin1String(name)));
    if (toRealSpace)
        image->GetArray()->ConvertToRealSpaceStorage();
    else
        image->GetArray()->ConvertToReciprocalSpaceStorage();
    // The flag must agree with the storage order just converted, so the two are changed together,
    // and the shown image is refreshed only once both are in place.
    image->SetRealSpace(toRealSpace);
    RefreshShownImage(image);
    return 0;
}

int ToRealSpace(TScriptBuiltinCall& c) { return ConvertStorage(c, true); }
int ToReciprocalSpace(TScriptBuiltinCall& c) { return ConvertStorage(c, false); }

// The cutoff as the filters take it: halved for an uncalibrated image.
float Cutoff(const TScriptArguments& args, const TImage& image, const char* name)
{
    const float c = BuiltinFiniteNumber(args, 1, name, "the cutoff");
    if (!(c > 0))
        BuiltinError(QStringLiteral("%1: the cutoff must be above 0").arg(QLatin1String(name)));
    // Unit 0 is taken as uncalibrated: a cutoff of 0.5 is passed on as 0.25 there and as 0.5 for
    // any other unit.
    return image.GetCalibrationUnit() == 0 ? c / 2 : c;
}

int Annular(TScriptBuiltinCall& call, bool high)
{
    const char* name = high ? "AnnularHighPassFilter" : "AnnularLowPassFilter";
    TScriptArguments& args = BuiltinArguments(call, 2, 3,
                                              high ? "AnnularHighPassFilter(image , number cutoff [, number edgewidth])"
                                                   : "AnnularLowPassFilter(image , number cutoff [, number edgewidth])");
    const TImage& source = ImageArgument(args, name, true);
    const float cutoff = Cutoff(args, source, name);
    // The upper limit is the largest 16-bit signed value, so the casts below cannot change the
    // width.
    const int edge = args.Count() == 3 ? BuiltinIntInRange(args, 2, 0, 32767, name, "the edge width") : 0;
    // The copy is held by a plain pointer, so all argument checks come before it is made; a check
    // added after this line could stop the run and leak it.
    auto* copy = new TImage(source);
    if (high)
        copy->AnnularHighPassFilter(cutoff, std::int16_t(edge), false);
    else
        copy->AnnularLowPassFilter(cutoff, std::int16_t(edge));
    return Finish(copy);
}

int HighPass(TScriptBuiltinCall& c) { return Annular(c, true); }
int LowPass(TScriptBuiltinCall& c) { return Annular(c, false); }

int Gaussian(TScriptBuiltinCall& call, bool high)
{
    const char* name = high ? "GaussianHighPassFilter" : "GaussianLowPassFilter";
    TScriptArguments& args = BuiltinArguments(call, 2, 2, name);
    const TImage& source = ImageArgument(args, name, true);
    // Shares the unit rule of the annular filters, so the same cutoff argument means the same
    // frequency in both families.
    const float cutoff = Cutoff(args, source, name);
    auto* copy = new TImage(source);
    if (high)
        copy->GaussianHighPassFilter(cutoff, false);
    else
        copy->GaussianLowPassFilter(cutoff);
    return Finish(copy);
}

int GaussianHigh(TScriptBuiltinCall& c) { return Gaussian(c, true); }
int GaussianLow(TScriptBuiltinCall& c) { return Gaussian(c, false); }

// Three forms share this name. An image first means filtering it; exactly two numbers give the
// filter's response at one frequency; one, three or four numbers build a filter image from size,
// pixel size, cutoff and order.
int Butterworth(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 4, "ButterworthFilter(number freqCutoff, number order=6");
    const char* name = "ButterworthFilter";
    if (IsImageType(BuiltinArgumentType(args, 0))) {
        if (args.Count() < 2)
            BuiltinError(QStringLiteral("Wrong number of arguments to ButterworthFilter(number freqCutoff, number order=6"));
        const TImage& source = ImageArgument(args, name, false, true);
        // The cutoff is passed on as given, without the halving that Cutoff applies to
        // uncalibrated images for the annular and Gaussian filters.
        const float cutoff = BuiltinFiniteNumber(args, 1, name, "the cutoff");
        if (!(cutoff > 0))
            BuiltinError(QStringLiteral("ButterworthFilter: the cutoff must be above 0"));
        const int order = args.Count() >= 3 ? BuiltinIntInRange(args, 2, 1, 64, name, "the order") : 6;
        // Owned by a unique_ptr because the filter can fail after the copy exists; ownership is
        // released only on success, when Finish hands the image to the script.
        auto copy = std::make_unique<TImage>(source);
        // The filter fails only when its memory cannot be had: an empty
        // image value would hide that from the user, so the run stops.
        if (!copy->ButterworthFilter(cutoff, order))
            BuiltinError(QStringLiteral("ButterworthFilter: the image could not be filtered"));
        return Finish(copy.release());
    }
    if (!IsScalarType(args[0].Type()))
        BuiltinError(QStringLiteral("Argument %1 to ButterworthFilter is not an image or a number").arg(args[0].NameText()));
    if (args.Count() == 2) {
        const double x = BuiltinFiniteNumber(args, 0, name, "the frequency");
        const int n = BuiltinIntInRange(args, 1, 0, 1024, name, "the order");
        // The frequency is relative to the cutoff, so x = 1 gives 1/sqrt(2), about 0.707, at every
        // order, and x = 2 with order 1 gives 1/sqrt(5), about 0.447. The even exponent makes the
        // sign of x irrelevant. For large x the power may overflow to infinity, which gives 0.
        return BuiltinReturnNumber(1.0 / std::sqrt(std::pow(x, 2.0 * n) + 1.0));
    }
    // Truncated before the limit is tested: 32.9 becomes 32 and is accepted, 31.9 becomes 31 and
    // is refused.
    const float side = std::trunc(BuiltinFiniteNumber(args, 0, name, "the size"));
    if (side < 32)
        AlertAndStop(QStringLiteral("The Image requested is too small ( size >= 32 )"));
    // The size is checked while still a float, ahead of the conversion to int below. The filter
    // image is square, so one side serves for both dimensions.
    BuiltinCheckImageSize(call, side, side, name);
    // Two numbers were answered above, so this default applies only when the size stands alone; a
    // script that sets the pixel size must give the cutoff too.
    const float pixel = args.Count() > 1 ? BuiltinFiniteNumber(args, 1, name, "the pixel size") : 0.2f;
    const float cutoff = args.Count() > 2 ? BuiltinFiniteNumber(args, 2, name, "the cutoff") : 1.5f;
    const int order = args.Count() > 3 ? BuiltinIntInRange(args, 3, 1, 64, name, "the order") : 6;
    if (!(pixel > 0 && cutoff > 0))
        BuiltinError(QStringLiteral("ButterworthFilter: the pixel size and the cutoff must be above 0"));
    TImage* filter = CreateButterworthFilterImage(int(side), pixel, cutoff, order);
    if (!filter)
        BuiltinError(QStringLiteral("ButterworthFilter: the filter image could not be made"));
    return BuiltinReturnImage(filter);
}

int Wiener(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 2, "WienerFilter");
    const TImage& source = ImageArgument(args, "WienerFilter", true, true);
    // Any finite strength is accepted, zero and negative ones included; no range is imposed here.
    const float strength = args.Count() == 2 ? BuiltinFiniteNumber(args, 1, "WienerFilter", "the strength") : 1.0f;
    TImage* result = source.CreateWienerFilteredImage(strength);
    // As with the Butterworth filter, a failure is one of memory and stops the run.
    if (!result)
        BuiltinError(QStringLiteral("WienerFilter: the image could not be filtered"));
    return BuiltinReturnImage(result);
}

// The 3 x 3 kernels: real images only except blur; for those anything but a
// real image "does not exist".
int Kernel(TScriptBuiltinCall& call, const char* name, void (TImage::*apply)(), bool realOnly, bool refuse1D)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, name);
    if (realOnly) {
        // The type is tested first, so Image() is asked only of an image argument. With realOnly
        // set, a wrong type, an empty variable and a complex image all end in the same message,
        // before ImageArgument can give its own.
        const TImage* image = IsImageType(BuiltinArgumentType(args, 0)) ? args[0].Image() : nullptr;
        if (!image || !image->HasPixels() || image->IsComplex())
            BuiltinError(QStringLiteral("The Image %1 does not exist").arg(ScriptArgumentName(args, 0)));
    }
    const TImage& source = ImageArgument(args, name, refuse1D);
    // The kernel is passed as a pointer to a TImage method without arguments or result, and it
    // runs on this copy, so the script's source image keeps its pixels.
    auto* copy = new TImage(source);
    (copy->*apply)();
    return Finish(copy);
}

int Laplacian(TScriptBuiltinCall& c) { return Kernel(c, "Laplacian", &TImage::Laplacian, true, false); }
int Sharpen(TScriptBuiltinCall& c) { return Kernel(c, "Sharpen", &TImage::Sharpen, true, false); }
// Scripts call this as "blur", but its error messages say "Smooth". It is the one kernel that lets
// complex images through.
int Blur(TScriptBuiltinCall& c) { return Kernel(c, "Smooth", &TImage::Smooth, false, false); }
// The only kernel that refuses an image of a single row.
int Sobel(TScriptBuiltinCall& c) { return Kernel(c, "Sobel", &TImage::Sobel, true, true); }

// The names scripts use, all in lower case. They need not match the names in the messages: "wf"
// reports itself as WienerFilter.
const ScriptBuiltinHandlerRow kRows[] = {
    {"fft", Fft},
    {"ifft", Ifft},
    {"powerspectrum", PowerSpectrumBuiltin},
    {"noisespectrum", NoiseSpectrum},
    {"converttorealspace", ToRealSpace},
    {"converttoreciprocalspace", ToReciprocalSpace},
    {"annularhighpassfilter", HighPass},
    {"annularlowpassfilter", LowPass},
    {"gaussianhighpassfilter", GaussianHigh},
    {"gaussianlowpassfilter", GaussianLow},
    {"butterworthfilter", Butterworth},
    {"wf", Wiener},
    {"laplacian", Laplacian},
    {"sharpen", Sharpen},
    {"blur", Blur},
    {"sobel", Sobel},
};

} // namespace ScriptBuiltinsFourierRows

ScriptBuiltinFamily ScriptBuiltinsFourier() { return ScriptBuiltinsFourierRows::kRows; }
