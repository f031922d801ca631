// Image formation from complex waves, transfer functions written into images
// and phase plates.
#include "reconstruction/aberration/WaveFocus.h"
#include "image/CalibrationUnit.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "microscope/PhasePlateImage.h"
#include "microscope/TMicroscope.h"
#include "script/builtins/ScriptBuiltinArgumentRecords.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/builtins/ScriptBuiltinWindowSupport.h"
#include "script/interpreter/TScriptMicroscope.h"
#include "script/interpreter/TScriptVariable.h"
#include "script/interpreter/ScriptDialogs.h"
#include "simulation/engine/LensImages.h"
#include "simulation/stemcbed/ComplexScatteringFactor.h"
#include <QFile>
#include <cmath>
#include <cstdio>
#include <memory>

namespace ScriptBuiltinsOpticsRows {

// Reads argument i as a finite number and refuses zero and negatives as well, for values such as a
// sampling or a voltage. Argument i has to exist: the callers test args.Count() first and choose
// their own default when it is missing.
float PositiveNumber(const TScriptArguments& args, int i, const char* function, const char* what)
{
    const float v = BuiltinFiniteNumber(args, i, function, what);
    // The negated form also catches NaN, for which v <= 0 would be false.
    if (!(v > 0))
        BuiltinError(QStringLiteral("%1: %2 must be above 0").arg(QLatin1String(function), QLatin1String(what)));
    return v;
}

// Shared body of the two wave handlers. It takes the wave, a microscope, an optional sampling and
// an optional linear flag; alwaysLinear fixes the flag and the function name used in most
// messages. The wave and microscope are checked before the sampling is worked out, because the
// sampling may come from either of them.
int ImageFromWave(TScriptBuiltinCall& call, bool alwaysLinear)
{
    TScriptArguments& args = call.Arguments(4);
    const char* function = alwaysLinear ? "CalculateLinearImageFromWave" : "CalculateImageFromWave";
    if (args.Count() < 2)
        BuiltinError(QStringLiteral("Wrong number of arguments to CalculateImageFromWave"));
    if (!IsImageType(BuiltinArgumentType(args, 0)))
        BuiltinError(QStringLiteral("First Argument %1 to %2 is not an image").arg(BuiltinArgumentName(args, 0), QLatin1String(function)));
    TImage* wave = args[0].Image();
    if (!wave || !wave->HasPixels())
        AlertAndStop(QStringLiteral("The Image %1 does not exist").arg(BuiltinArgumentName(args, 0)));
    // IsImageType lets real images through too, so complex pixels need a test of their own.
    if (!wave->IsComplex())
        BuiltinError(QStringLiteral("%1: the wave %2 is not complex").arg(QLatin1String(function), BuiltinArgumentName(args, 0)));
    const TScriptVariable& mic = BuiltinArgumentRecord(args, 1);
    if (mic.Type() != kScriptMicroscope)
        BuiltinError(QStringLiteral("The Microscope Variable  %1 does not exist").arg(BuiltinArgumentName(args, 1)));
    const TScriptMicroscope* microscope = mic.Microscope();
    if (!microscope)
        AlertAndStop(QStringLiteral("The Microscope %1 does not exist").arg(BuiltinArgumentName(args, 1)));
    // Order of precedence, weakest first: the microscope's sampling, the third argument, then the
    // wave's own calibration two steps below.
    float sampling = args.Count() > 2 ? PositiveNumber(args, 2, function, "sampling") : microscope->SamplingX();
    TWaveOptics optics;
    optics.samplingX = optics.samplingY = sampling;
    sampling = WaveOpticsFromCalibration(*wave, optics).samplingX; // a calibrated wave brings its own
    // Tested again because a value from the microscope or the calibration never went through
    // PositiveNumber. Infinity passes the first half, hence isfinite.
    if (!(sampling > 0) || !std::isfinite(sampling))
        BuiltinError(QStringLiteral("%1: the sampling must be above 0").arg(QLatin1String(function)));
    // With alwaysLinear the fourth argument is not read at all; otherwise any nonzero number
    // selects the linear image.
    const bool linear = alwaysLinear || (args.Count() > 3 && BuiltinNumber(args, 3) != 0);
    TArray result(wave->Width(), wave->Height(), TArray::kReal);
    QString error;
    if (!CalculateImageFromWave(*wave->GetArray(), *microscope, sampling, result, linear, error))
        BuiltinError(QStringLiteral("%1: %2").arg(QLatin1String(function), error));
    RefreshShownImage(wave);
    return BuiltinReturnImage(new TImage(result, 90.0f));
}

// Not linear by default only: a nonzero fourth argument still switches this one to the linear
// image.
int NonLinearImage(TScriptBuiltinCall& call) { return ImageFromWave(call, false); }
int LinearImage(TScriptBuiltinCall& call) { return ImageFromWave(call, true); }

// Overwrites an existing image with the transfer function for a focus, an optional voltage and an
// optional sampling. All arguments are checked before the pixels are touched, so a refused
// argument leaves the image as it was.
int CalculateCTF(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(4);
    if (args.Count() < 2)
        BuiltinError(QStringLiteral("Wrong number of arguments to CalculateCTF"));
    // The image is the variable the first argument names: the transfer
    // function replaces its pixels.
    TScriptVariable* variable = args.Variable(0);
    if (!variable)
        AlertAndStop(QStringLiteral("First Argument %1 to CalculateCTF is not an image variable").arg(BuiltinArgumentName(args, 0)));
    if (!IsImageType(variable->Type()))
        BuiltinError(QStringLiteral("Argument %1 to CalculateCTF is not an image").arg(variable->NameText()));
    TImage* image = variable->Image();
    if (!image || !image->HasPixels())
        AlertAndStop(QStringLiteral("The Image %1 does not exist").arg(variable->NameText()));
    // A fresh microscope, not one from the script: apart from the focus and a given voltage,
    // everything keeps the constructor's defaults.
    TMicroscope microscope;
    microscope.focus = BuiltinFiniteNumber(args, 1, "CalculateCTF", "focus");
    if (args.Count() > 2)
        microscope.SetVoltage(PositiveNumber(args, 2, "CalculateCTF", "voltage"));
    const float sampling = args.Count() > 3 ? PositiveNumber(args, 3, "CalculateCTF", "sampling") : 0.2f;
    QString error;
    if (!CalculateCTFImage(*image->GetArray(), microscope, sampling, error))
        BuiltinError(QStringLiteral("CalculateCTF: %1").arg(error));
    // The pixels were written straight into the underlying array, so the image has to catch up
    // before its calibration is set and the change announced.
    image->SyncWithArray();
    // One pixel in reciprocal space is 1 / (pixels * sampling). A width of 512 at 0.2 gives 1 /
    // 102.4, about 0.00977 per pixel; a height of 256 gives twice that, so the axes are scaled
    // separately.
    image->SetScale(1.0f / (image->Width() * sampling), 1.0f / (image->Height() * sampling));
    image->SetCalibrationUnit(kUnitReciprocalAngstrom);
    image->UpdateUnitStrings();
    // Announced last, when pixels, scale and unit agree with each other.
    BuiltinImageChanged(*image);
    return 0;
}

// Builds a new image of a phase plate. Only width and height are required; the other values fall
// back to the defaults given at each read.
int PhasePlate(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(10);
    if (args.Count() < 2)
        BuiltinError(QStringLiteral("Insufficient arguments for: Image  PhasePlate(number width, number height, number du=0.01)"));
    // Fractions are dropped before the size check, so 0.9 is judged as 0. The sizes stay double
    // until they have passed it, as converting a huge double to int is undefined.
    const double w = std::trunc(double(BuiltinFiniteNumber(args, 0, "PhasePlate", "width")));
    const double h = std::trunc(double(BuiltinFiniteNumber(args, 1, "PhasePlate", "height")));
    BuiltinCheckImageSize(call, w, h, "PhasePlate");
    auto number = [&](int i, float fallback, const char* what) {
        return args.Count() > i ? BuiltinFiniteNumber(args, i, "PhasePlate", what) : fallback;
    };
    const float du = number(2, 0.01f, "du");
    if (!(du > 0))
        BuiltinError(QStringLiteral("PhasePlate: du must be above 0"));
    const float inner = number(3, 0.1f, "inner radius"), outer = number(4, 0.2f, "outer radius");
    // The range 0 to 4 also makes the later cast to int16_t lossless.
    const int arms = args.Count() > 5 ? BuiltinIntInRange(args, 5, 0, 4, "PhasePlate", "the number of arms") : 3;
    const float armWidth = number(6, 0.2f, "arm width"), angle = number(7, 90.0f, "angle");
    // Defaults take part in this test: an inner radius of 0.3 given alone meets the default outer
    // radius of 0.2 and is refused.
    if (inner < 0 || outer < inner || armWidth < 0)
        BuiltinError(QStringLiteral("PhasePlate: the radii and arm width must satisfy 0 <= inner <= outer and width >= 0"));
    const TPhasePlate plate(0.5f, inner, outer, std::int16_t(arms), armWidth);
    std::unique_ptr<TArray> array = CreatePhasePlateImage(int(w), int(h), du, du, angle, plate);
    if (!array)
        BuiltinError(QStringLiteral("PhasePlate: the plate could not be made"));
    return BuiltinReturnImage(new TImage(*array, 90.0f));
}

// Elastic and absorptive scattering factors of one element for u = 0 .. maxG,
// written as a table to a file the user names. A step that is not positive
// would never end; a ratio over f = 0 is written as 0.
int AtomicScatteringFactors(TScriptBuiltinCall& call)
{
    const char* function = "CalculateAtomicScatteringFactors";
    TScriptArguments& args = call.Arguments(5);
    // Every argument is optional; a missing one yields the fallback, which then passes the same
    // range checks as a given value.
    auto number = [&](int i, double fallback, const char* what) {
        return args.Count() > i ? double(BuiltinFiniteNumber(args, i, function, what)) : fallback;
    };
    const double zValue = std::trunc(number(0, 29, "atomic number"));
    if (!(zValue >= 1 && zValue <= 92))
        BuiltinError(QStringLiteral("Atomic number %1 out of range").arg(zValue));
    const int z = int(zValue);
    const double b = number(1, 0.5, "Debye-Waller factor");
    if (!(b >= 0 && b <= 2))
        BuiltinError(QString::asprintf("Debye Waller factor %.3f out of range [0 - 2]", b));
    const double kv = number(2, 300, "voltage");
    if (!(kv >= 0 && kv <= 10000))
        BuiltinError(QString::asprintf("Voltage %.1f out of range [0 - 10**4]", kv));
    // The tables end at s = 2 for u = 4; beyond, the factors would read as zeros.
    const double maxG = number(3, 4, "maximum g");
    if (!(maxG >= 0 && maxG <= 4))
        BuiltinError(QString::asprintf("Max G-Value  %.3f out of range [ 0 - 4]", maxG));
    const double step = number(4, 0.1, "g step");
    if (!(step > 0))
        BuiltinError(QStringLiteral("%1: the step must be above 0").arg(QLatin1String(function)));
    // The points are counted with a little slack so that 4 / 0.1 gives 41 of them.
    const double points = std::floor(maxG / step + 1 + 1e-6);
    // Checked while still a double: a tiny step gives a count too large for the int the loop
    // converts it to. A maximum of 0 gives one point, u = 0.
    if (points > 100000)
        BuiltinError(QStringLiteral("%1: more than 100000 points asked for").arg(QLatin1String(function)));
    QByteArray text = QStringLiteral("u[\u00c5-1]\tf(u)\tf'(u)\tf'(u)/f(u)\n").toUtf8();
    for (int i = 0; i < int(points); ++i) {
        // Multiplied rather than summed, so rounding errors do not build up along the table.
        const double u = i * step;
        double f = 0, fa = 0;
        // The factor routine takes s = u / 2, so u = 4 reaches the tables' end at s = 2. A nonzero
        // return stops the whole table.
        if (CalculateComplexScatteringFactorZ(z, b, u / 2, kv, &f, &fa) != 0)
            BuiltinError(QStringLiteral("%1: no scattering factor for atomic number %2").arg(QLatin1String(function)).arg(z));
        char row[128];
        std::snprintf(row, sizeof row, "%6.4f\t%6.4f\t%6.4f\t%6.4f\n", u, f, fa, f != 0 ? fa / f : 0.0);
        text += row;
    }
    QString path;
    // Asked only once the table is complete, so a failed calculation neither opens the dialog nor
    // touches a file. Without a chosen name the call ends quietly.
    if (!AskScriptSaveFileName(QStringLiteral("Save Scattering Factors as "), QStringLiteral("AtomScattFact.txt"), &path,
                               'TEXT'))
        return 0;
    QFile file(path);
    // Evaluated left to right: open, write every byte, then flush, since QFile buffers and a full
    // disk might otherwise show only on closing, where nobody checks.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() || !file.flush())
        BuiltinError(QStringLiteral("%1: the file %2 could not be written").arg(QLatin1String(function), path));
    return 0;
}

const ScriptBuiltinHandlerRow kRows[] = {
    {"calculateatomicscatteringfactors", AtomicScatteringFactors},
    {"calculateimagefromwave", NonLinearImage},
    {"calculatelinearimage", LinearImage},
    {"calculatectf", CalculateCTF},
    {"phaseplate", PhasePlate},
};

} // namespace ScriptBuiltinsOpticsRows

ScriptBuiltinFamily ScriptBuiltinsOptics() { return ScriptBuiltinsOpticsRows::kRows; }
