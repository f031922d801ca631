// Correlation, convolution and the difference measures of two images. The
// correlation forms either return the new image or store it into a result
// variable given as the last image argument.
#include "analysis/comparison/ImageComparison.h"
#include "core/Alerts.h"
#include "core/ElectronWavelength.h"
#include "image/CorrelationMessages.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinPeakSupport.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/builtins/ScriptBuiltinWindowSupport.h"
#include "script/builtins/ScriptBuiltinArgumentRecords.h"
#include "script/interpreter/TScriptVariable.h"
#include <cmath>

namespace ScriptBuiltinsCorrelationRows {

const TImage* ImageArgument(const TScriptArguments& args, int i, const QString& notAnImage)
{
    if (!IsImageType(args[i].Type()))
        BuiltinError(notAnImage);
    const TImage* image = args[i].Image();
    if (!image || !image->GetArray())
        BuiltinError(QStringLiteral("The Image %1 does not exist").arg(ScriptArgumentName(args, i)));
    return image;
}

// Two image arguments: both kinds are checked before either is looked for
// (realOnly: complex images are of the wrong kind).
std::pair<const TImage*, const TImage*> TwoImageArguments(const TScriptArguments& args, const QString& firstNotAnImage,
                                                          const QString& secondNotAnImage, bool realOnly = false)
{
    for (int i = 0; i < 2; ++i) {
        const int t = BuiltinArgumentType(args, i);
        const TImage* held = args[i].Image();
        const bool complex = t == kScriptComplexImage || (held && held->IsComplex());
        if (!IsImageType(t) || (realOnly && complex))
            BuiltinError(i == 0 ? firstNotAnImage : secondNotAnImage);
    }
    const TImage* images[2];
    for (int i = 0; i < 2; ++i) {
        images[i] = args[i].Image();
        if (!images[i] || !images[i]->GetArray())
            BuiltinError(QStringLiteral("The Image %1 does not exist").arg(ScriptArgumentName(args, i)));
    }
    return {images[0], images[1]};
}

// The result-variable rule: the variable drops its value and holds the image.
int StoreInto(const TScriptArguments& args, int i, TImage* image, const char* function)
{
    TScriptVariable* target = args.Variable(i);
    if (!target) {
        delete image;
        BuiltinError(QStringLiteral("%1: the result must be an image variable").arg(QLatin1String(function)));
    }
    ClearScriptVariable(*target);
    target->AdoptImage(image);
    return 0;
}

int AutoCorrelation(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(
        call, 1, 2, "AutoCorrelation(Image source,Image result) or AutoCorrelation(Image source)");
    const TImage* image = ImageArgument(
        args, 0, QStringLiteral("Argument %1 to AutoCorrelation is not an image").arg(ScriptArgumentName(args, 0)));
    auto* copy = new TImage(*image);
    if (!copy->GetArray()->AutoCorrelation()) {
        delete copy;
        BuiltinError(QStringLiteral("AutoCorrelation: the image holds values that are not finite numbers"));
    }
    // The correlation comes back mirrored (zero lag in the last row); undone
    // before the reorder, the zero lag lands at (W/2, H/2) as for the
    // cross-correlation. Reordering the mirrored form and mirroring again
    // would leave it two rows off the centre.
    copy->GetArray()->FlipVertically();
    copy->GetArray()->ConvertStorage(1);
    BuiltinImageChanged(*copy);
    return args.Count() == 2 ? StoreInto(args, 1, copy, "AutoCorrelation") : BuiltinReturnImage(copy);
}

int CrossCorrelation(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(
        call, 2, 3, "CrossCorrelation(Image,Image,Image) or CrossCorrelation(Image,Image) ");
    const TImage* a = ImageArgument(args, 0, QStringLiteral("First argument to CrossCorrelation is not an image"));
    const TImage* b = ImageArgument(args, 1, QStringLiteral("Second argument to CrossCorrelation is not an image"));
    TImage* result = a->CrossCorrelate(*b);
    if (!result) {
        ClearScriptVariable(ScriptResult());
        return 0;
    }
    return args.Count() == 3 ? StoreInto(args, 2, result, "CrossCorrelation") : BuiltinReturnImage(result);
}

int Convolute(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(
        call, 2, 4, "Convolute(Image i1,Image i2 [,Image theResult] [, number shiftToOriginOfI2 = true])");
    const TImage* a = ImageArgument(args, 0, QStringLiteral("First argument to Convolute is not an image"));
    const TImage* b = ImageArgument(args, 1, QStringLiteral("Second argument to Convolute is not an image"));
    ClearScriptVariable(ScriptResult());
    bool shift = true;
    int into = -1;
    if (args.Count() == 3) {
        // Judged by the variable named, so a declared image variable still
        // empty is a result variable too (its value reads as untyped).
        const int third = ShownArgument(args, 2).Type();
        if (IsScalarType(third))
            shift = BuiltinNumber(args, 2) != 0.0f;
        else if (IsImageType(third))
            into = 2;
        else
            return 0;
    } else if (args.Count() == 4) {
        into = 2;
        shift = !(IsScalarType(args[3].Type()) && BuiltinNumber(args, 3) == 0.0f);
    }
    TImage* result = a->Convolution(b, shift ? 1 : 0);
    if (!result)
        BuiltinError(QStringLiteral("Convolute: the images cannot be convolved"));
    return into >= 0 ? StoreInto(args, into, result, "Convolute") : BuiltinReturnImage(result);
}

using TDistributionMeasure = bool (*)(const TImage&, const TImage&, const TDoubleRect*, double*, QString*);

// Two real images taken as distributions, measured by the kernel.
int DistributionMeasure(TScriptBuiltinCall& call, const char* name, TDistributionMeasure measure)
{
    TScriptArguments& args =
        BuiltinArguments(call, 2, 2, name[0] == 'C' ? "CrossEntropy(Image i1,Image i2)" : "RelativeEntropy(Image P,Image Q)");
    const QString first = QStringLiteral("First argument to %1 is not an image").arg(QLatin1String(name));
    const QString second = QStringLiteral("Second argument to %1 is not an image").arg(QLatin1String(name));
    const auto [a, b] = TwoImageArguments(args, first, second, true);
    double value = 0.0;
    QString message;
    if (!measure(*a, *b, nullptr, &value, &message))
        BuiltinError(message);
    return BuiltinReturnNumber(value);
}

int CrossEntropyHandler(TScriptBuiltinCall& call) { return DistributionMeasure(call, "CrossEntropy", CrossEntropy); }
int RelativeEntropyHandler(TScriptBuiltinCall& call) { return DistributionMeasure(call, "RelativeEntropy", RelativeEntropy); }

int ChiSquareHandler(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 3, "ChiSquare(Image,Image [,Image])");
    const TImage* a = ImageArgument(args, 0, QStringLiteral("First argument to ChiSquare is not an image"));
    const TImage* b = ImageArgument(args, 1, QStringLiteral("Second argument to ChiSquare is not an image"));
    if (a->Width() != b->Width())
        BuiltinError(QStringLiteral("Images have different width"));
    if (a->Height() != b->Height())
        BuiltinError(QStringLiteral("Images have different height"));
    const TImage* e = args.Count() > 2 ? BuiltinImage(args, 2, "ChiSquare") : nullptr;
    double value = 0.0;
    QString message;
    if (!ChiSquare(*a, *b, e, &value, &message))
        BuiltinError(message);
    return BuiltinReturnNumber(value);
}


// phasecorrelation(a, b [, cut-off = 0.3] [, focus shift = 0] [, kV = 300]).
// Images the kernel refuses (unequal sizes, not in real space) are told to
// the user in its alert; the result is then an image value without image.
int PhaseCorrelationHandler(TScriptBuiltinCall& call)
{
    TScriptArguments& args =
        BuiltinArguments(call, 2, 5, "PhaseCorrelate(Image,Image,[number],[number],[number]) ");
    const auto [a, b] = TwoImageArguments(
        args, QStringLiteral("First argument %1 to PhaseCorrelation is not an image").arg(ScriptArgumentName(args, 0)),
        QStringLiteral("Second argument %1 to PhaseCorrelation is not an image").arg(ScriptArgumentName(args, 1)));
    const float cutoff = args.Count() > 2 ? BuiltinNumber(args, 2) : 0.3f;
    const float focusShift = args.Count() > 3 ? BuiltinNumber(args, 3) : 0.0f;
    const float kilovolts = args.Count() > 4 ? BuiltinNumber(args, 4) : 300.0f;
    if (!(kilovolts > 0.0f) || !std::isfinite(kilovolts))
        BuiltinError(QStringLiteral("PhaseCorrelation: the voltage must be a positive number of kV"));
    TImage* result = a->PhaseCorrelation(b, static_cast<const TIntRect*>(nullptr), static_cast<const TIntRect*>(nullptr),
                                         cutoff, focusShift, float(ElectronWavelength(kilovolts, kAnalysisWavelengthCoefficient)));
    // The second image's window shows it afresh, as after every correlation.
    RefreshShownImage(const_cast<TImage*>(b));
    if (!result)
        return BuiltinReturnImage(nullptr);
    return BuiltinReturnNewImage(result, "PhaseCorrelation");
}

// The correlation coefficient; with normalize the means are removed first.
// Images not in real space are told in an alert and give 0.
int Xcf(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 2, 3, "DotProduct(Image,Image [,number normalize = false])");
    const auto [a, b] = TwoImageArguments(args, QStringLiteral("First argument to DotProduct is not an image"),
                                          QStringLiteral("Second argument to DotProduct is not an image"));
    if (a->Width() != b->Width())
        BuiltinError(QStringLiteral("Images have different width"));
    if (a->Height() != b->Height())
        BuiltinError(QStringLiteral("Images have different height"));
    const float normalize = args.Count() == 3 ? BuiltinNumber(args, 2) : 0.0f;
    if (!a->IsRealSpace() || !b->IsRealSpace()) {
        ShowAlert(NeedRealMessage());
        return BuiltinReturnNumber(0.0);
    }
    return BuiltinReturnNumber(a->CrossCorrelationCoefficient(b, normalize != 0.0f));
}

const ScriptBuiltinHandlerRow kRows[] = {
    {"ac", AutoCorrelation},
    {"cc", CrossCorrelation},
    {"convolute", Convolute},
    {"crossentropy", CrossEntropyHandler},
    {"chisquare", ChiSquareHandler},
    {"phasecorrelate", PhaseCorrelationHandler},
    {"relativeentropy", RelativeEntropyHandler},
    {"xcf", Xcf},
};

} // namespace ScriptBuiltinsCorrelationRows

ScriptBuiltinFamily ScriptBuiltinsCorrelation() { return ScriptBuiltinsCorrelationRows::kRows; }
