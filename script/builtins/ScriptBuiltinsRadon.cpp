// Projections of real images and reconstructions from sinograms.
#include "tomography/HierarchicalBackProjection.h"
#include "tomography/SinogramFilter.h"
#include "core/Alerts.h"
#include "core/DefaultFolder.h"
#include "core/Rounding.h"
#include "core/numerics/Kaczmarz.h"
#include "image/FiniteValues.h"
#include "image/TImage.h"
#include "script/builtins/ScriptBuiltinArgumentRecords.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/builtins/ScriptBuiltinWindowSupport.h"
#include "script/interpreter/TScriptVariable.h"
#include <QFileInfo>
#include <cmath>
#include <memory>

namespace ScriptBuiltinsRadonRows {

constexpr int kMaxProjections = 36000;   // 0.005 degree steps
constexpr int kMaxReconstruction = 8192; // the back-projection costs size^2 x projections

// A real image holding pixels; anything else stops with `refusal`, an empty
// image variable is alerted.
const TImage& RealImage(const TScriptArguments& args, const QString& refusal)
{
    const TImage* image = IsImageType(args[0].Type()) ? args[0].Image() : nullptr;
    if (BuiltinArgumentType(args, 0) != kScriptImage || (image && image->IsComplex()))
        BuiltinError(refusal);
    return *AlertedExistingImage(args, 0);
}

const TImage& RealImage(const TScriptArguments& args, const char* function)
{
    return RealImage(args, QStringLiteral("Argument %1 to %2 is not a Real image")
                               .arg(BuiltinArgumentName(args, 0), QLatin1String(function)));
}

// The side of the square that fits inside a projection of this length.
int DefaultReconstructionSize(const TImage& sinogram) { return RoundToInt(sinogram.Height() / std::sqrt(2.0)); }

// The imageSize argument, truncated; a size below one pixel makes no image.
double ImageSizeArgument(const TScriptArguments& args, const char* function, double largest)
{
    const double size = std::trunc(double(BuiltinFiniteNumber(args, 1, function, "imageSize")));
    if (!(size >= 1 && size <= largest))
        BuiltinError(largest < HUGE_VAL ? QStringLiteral("%1: imageSize must be between 1 and %2")
                                              .arg(QLatin1String(function))
                                              .arg(largest)
                                        : QStringLiteral("%1: imageSize must be at least 1").arg(QLatin1String(function)));
    return size;
}

// Default size, or the smaller of it and the argument: any larger argument
// gives the square that fits the projections.
int ReconstructionSize(const TScriptArguments& args, const TImage& sinogram, const char* function)
{
    const int size = DefaultReconstructionSize(sinogram);
    return args.Count() > 1 ? int(std::min(double(size), ImageSizeArgument(args, function, HUGE_VAL))) : size;
}

// A value that is not a finite number would spread through every sum it enters.
void RequireFiniteValues(const TImage& image, const char* function)
{
    QString message;
    if (!ImageValuesFinite(image, &message))
        BuiltinError(QStringLiteral("%1: %2").arg(QLatin1String(function), message));
}

int Radon(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(3);
    if (args.Count() < 1)
        BuiltinError(QStringLiteral(
            "Wrong number of arguments to Radon(Image img [,number numProjections=180[,bool thetaIsXaxis=true]]"));
    const TImage& image = RealImage(args, "Radon");
    RequireFiniteValues(image, "Radon");
    double projections = 180;
    if (args.Count() > 1)
        projections = std::trunc(double(BuiltinFiniteNumber(args, 1, "Radon", "numProjections")));
    // Every pixel is summed into every projection: bound the count so a
    // mistyped argument cannot hang the program.
    if (!(projections >= 1 && projections <= kMaxProjections))
        BuiltinError(QStringLiteral("Radon: numProjections must be between 1 and %1").arg(kMaxProjections));
    const bool alongX = args.Count() < 3 || BuiltinNumber(args, 2) != 0;
    BuiltinCheckImageSize(call, projections, RadonDetectorLength(image.Width(), image.Height()), "Radon");
    return BuiltinReturnNewImage(const_cast<TImage&>(image).RadonTransform(int(projections), alongX), "Radon");
}

int Radon1(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(2);
    if (args.Count() != 2)
        BuiltinError(QStringLiteral("Wrong number of arguments to Radon1(Image img, number angle)"));
    const TImage& image = RealImage(args, "Radon1");
    RequireFiniteValues(image, "Radon1");
    const float degrees = BuiltinFiniteNumber(args, 1, "Radon1", "angle");
    const int result = BuiltinReturnNewImage(const_cast<TImage&>(image).RadonTransformAtAngle(degrees), "Radon1");
    // Then the least-squares solver's check on a random system, into the log.
    TestREKDense();
    return result;
}

int IRadon(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(3);
    if (args.Count() < 1)
        BuiltinError(QStringLiteral(
            "Wrong number of arguments to IRadon(Image [,imageSize=imageHeight/sqrt(2)][,thetaIsXaxis=true]))"));
    const TImage& sinogram = RealImage(args, "IRadon");
    RequireFiniteValues(sinogram, "IRadon");
    const int size = ReconstructionSize(args, sinogram, "IRadon");
    const bool alongX = args.Count() < 3 || BuiltinNumber(args, 2) != 0;
    return BuiltinReturnNewImage(const_cast<TImage&>(sinogram).InverseRadonTransform(size, size, alongX), "IRadon");
}

int FilterSinogramBuiltin(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(2);
    if (args.Count() < 1)
        BuiltinError(QStringLiteral("Wrong number of arguments to FilterSinogram(Image img [,number fileType=0]))"));
    const TImage& sinogram =
        RealImage(args, QStringLiteral("Argument to FilterSinogram(Image img [,number fileType=0]) is not an image"));
    // 0 the sinc window, any other whole number the cosine window.
    double filter = 0;
    if (args.Count() > 1)
        filter = std::trunc(double(BuiltinFiniteNumber(args, 1, "FilterSinogram", "filter")));
    QString message;
    TImage* filtered = FilterSinogram(sinogram, filter == 0 ? kSinogramSincFilter : kSinogramCosineFilter, &message);
    if (!filtered)
        BuiltinError(QStringLiteral("FilterSinogram: %1").arg(message));
    return BuiltinReturnNewImage(filtered, "FilterSinogram");
}

int BackProject(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(4);
    const QString refusal = QStringLiteral(
        "Wrong number of arguments to BackProject(Image [,imageSize=imageHeight/sqrt(2)][,thetaIsXaxis=true]))");
    const int type = args.Count() > 0 ? BuiltinArgumentType(args, 0) : kScriptUntyped;
    if (args.Count() < 1 || (!IsImageType(type) && type != kScriptString))
        BuiltinError(refusal);
    auto parameter = [&](int i, int fallback, const char* what) {
        return args.Count() > i ? BuiltinIntInRange(args, i, 0, 1 << 20, "BackProject", what) : fallback;
    };
    const int stopSize = parameter(2, 128, "the stop size");
    const int decimationSize = parameter(3, 256, "the decimation size");
    QString message;
    TImage* result = nullptr;
    if (IsImageType(type)) {
        const TImage& sinogram = RealImage(args, refusal);
        const int size = ReconstructionSize(args, sinogram, "BackProject");
        result = BackProject(sinogram, size, stopSize, decimationSize, &message);
    } else {
        const QString name = BuiltinString(args, 0, "BackProject");
        const QString path = PathInDefaultFolder(name);
        if (!QFileInfo(path).isFile()) {
            ShowAlert(QStringLiteral("The file %1 was not found").arg(name));
            BuiltinError(QStringLiteral("I/O Error"));
        }
        // The file's size has no sinogram to cut it: bounded, as the work grows with its square.
        const int size = args.Count() > 1 ? int(ImageSizeArgument(args, "BackProject", kMaxReconstruction)) : 512;
        result = BackProjectSinogramFile(path, size, stopSize, decimationSize, &message);
    }
    if (!result)
        BuiltinError(QStringLiteral("BackProject: %1").arg(message));
    return BuiltinReturnImage(result);
}

const ScriptBuiltinHandlerRow kRows[] = {
    {"radon", Radon},     {"radon1", Radon1},           {"iradon", IRadon},
    {"backproject", BackProject}, {"filtersinogram", FilterSinogramBuiltin},
};

} // namespace ScriptBuiltinsRadonRows

ScriptBuiltinFamily ScriptBuiltinsRadon() { return ScriptBuiltinsRadonRows::kRows; }
