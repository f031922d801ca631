// Moving complex waves through focus: in place, as focal series volumes, and
// with a focus change that varies over the field; the current simulation's
// wave slice by slice through the specimen.
#include "reconstruction/aberration/AberrationAnnealing.h"
#include "reconstruction/aberration/WaveFocus.h"
#include "reconstruction/propagation/ColumnsWindowSeam.h"
#include "reconstruction/focalseries/ReconstructionSink.h"
#include "core/Alerts.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "script/builtins/ScriptBuiltinArgumentRecords.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/builtins/ScriptBuiltinWindowSupport.h"
#include "script/interpreter/ScriptDialogs.h"
#include "script/interpreter/ScriptSimulationSeams.h"
#include "script/interpreter/TScriptVariable.h"
#include "simulation/engine/TSimulation.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "core/RectConversions.h"
#include "overlays/selections/TSelection.h"
#include <cmath>

namespace ScriptBuiltinsExitWaveRows {

// The arguments of a built-in that takes its wave by name: the count first,
// then a bare name that names no variable, shown in an alert first.
TScriptArguments& WaveArguments(TScriptBuiltinCall& call, int minCount, int maxCount, const QString& countMessage,
                                const char* function)
{
    if (call.Count() < minCount)
        BuiltinError(countMessage);
    if (call.Count() <= maxCount)
        if (const QString undeclared = call.UndeclaredName(0); !undeclared.isEmpty())
            AlertAndStop(QStringLiteral("First Argument %1 to %2 is not an image variable")
                             .arg(undeclared, QLatin1String(function)));
    return call.Arguments(maxCount);
}

// The wave a built-in changes or reads: the variable's own image, or the
// computed value itself. A missing or real wave is shown in an alert first.
TImage& ComplexWave(const TScriptArguments& args, const char* function)
{
    TScriptVariable& record = BuiltinArgumentRecord(args, 0);
    if (!IsImageType(record.Type()))
        BuiltinError(QStringLiteral("First Argument %1 to %2 is not  a complex wave").arg(BuiltinArgumentName(args, 0), QLatin1String(function)));
    TImage* image = record.Image();
    if (!image || !image->HasPixels())
        AlertAndStop(QStringLiteral("The Image %1 does not exist").arg(BuiltinArgumentName(args, 0)));
    if (!image->IsComplex())
        AlertAndStop(QStringLiteral("The Image %1 is not complex").arg(BuiltinArgumentName(args, 0)));
    return *image;
}

// Voltage and sampling from the arguments from index first on; a wave
// calibrated in Angstrom or nm brings its own sampling, and then its sampling
// arguments are not read unless readSampling asks for them anyway.
TWaveOptics Optics(const TScriptArguments& args, int first, const TImage& wave, const char* function,
                   bool readSampling = false)
{
    TWaveOptics optics;
    if (args.Count() > first)
        optics.kilovolts = BuiltinFiniteNumber(args, first, function, "voltage");
    const int unit = wave.GetCalibrationUnit();
    if (readSampling || (unit != kUnitAngstrom && unit != kUnitNanometre)) {
        if (args.Count() > first + 1)
            optics.samplingX = optics.samplingY = BuiltinFiniteNumber(args, first + 1, function, "samplingx");
        if (args.Count() > first + 2)
            optics.samplingY = BuiltinFiniteNumber(args, first + 2, function, "samplingy");
    }
    optics = WaveOpticsFromCalibration(wave, optics);
    QString message;
    if (!CheckWaveOptics(optics, &message))
        BuiltinError(QStringLiteral("%1: %2").arg(QLatin1String(function), message));
    return optics;
}

int ShiftWaveFocusBuiltin(TScriptBuiltinCall& call)
{
    TScriptArguments& args =
        WaveArguments(call, 2, 5, QStringLiteral("Wrong number of arguments to ShiftWaveFocus"), "ShiftWaveFocus");
    TImage& wave = ComplexWave(args, "ShiftWaveFocus");
    const float shift = BuiltinFiniteNumber(args, 1, "ShiftWaveFocus", "focusShift");
    const TWaveOptics optics = Optics(args, 2, wave, "ShiftWaveFocus");
    QString message;
    if (!ShiftWaveFocus(wave, shift, optics, &message))
        BuiltinError(QStringLiteral("ShiftWaveFocus: %1").arg(message));
    // The shown wave's window shows the new focus at once.
    RefreshShownImage(&wave);
    return 0;
}

int ApplyFocusPlate(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(5);
    if (args.Count() < 2)
        BuiltinError(QStringLiteral("Wrong number of arguments to ApplyFocusPlate"));
    for (int i = 0; i < 2; ++i) {
        if (!IsImageType(BuiltinArgumentType(args, i)))
            BuiltinError(QStringLiteral("%1 Argument %2 to ApplyFocusPlate is not an image")
                             .arg(i == 0 ? QStringLiteral("First") : QStringLiteral("Second"), BuiltinArgumentName(args, i)));
        if (!args[i].Image() || !args[i].Image()->HasPixels())
            AlertAndStop(QStringLiteral("The Image %1 does not exist").arg(BuiltinArgumentName(args, i)));
    }
    // A real wave is taken as a complex one with zero imaginary parts: the
    // result is a new complex image.
    TImage& wave = *args[0].Image();
    const TWaveOptics optics = Optics(args, 2, wave, "ApplyFocusPlate", true);
    QString message;
    TImage* result = ApplyFocusPlateToWave(wave, *args[1].Image(), optics, &message);
    if (!result)
        BuiltinError(QStringLiteral("ApplyFocusPlate: %1").arg(message));
    RefreshShownImage(&wave);
    return BuiltinReturnImage(result);
}

int FocalSeries(TScriptBuiltinCall& call, bool intensities)
{
    const char* function = intensities ? "PropagateSWaveModulusSquare" : "PropagateExitWave";
    TScriptArguments& args =
        WaveArguments(call, 3, 7,
                      QStringLiteral("Wrong number of arguments to Image3D %1(image,startFocus,endFocus,focusStep=1,"
                                     "voltage=300,samplingx=0.2 (taken from image, if set),samplingy=0.2 (taken "
                                     "from image, if set)")
                          .arg(QLatin1String(function)),
                      intensities ? "BackPropagateSWave" : "PropagateExitWave");
    const TImage& wave = ComplexWave(args, intensities ? "PropagateSWave" : "PropagateExitWave");
    const float start = BuiltinFiniteNumber(args, 1, function, "startFocus");
    const float end = BuiltinFiniteNumber(args, 2, function, "endFocus");
    const float step = args.Count() > 3 ? BuiltinFiniteNumber(args, 3, function, "focusStep") : 1.0f;
    const TWaveOptics optics = Optics(args, 4, wave, function);
    QString message;
    TImage3D* volume = intensities ? PropagateSWaveModulusSquare(wave, start, end, step, optics, &message)
                                   : PropagateExitWave(wave, start, end, step, optics, &message);
    if (!volume)
        BuiltinError(QStringLiteral("%1: %2").arg(QLatin1String(function), message));
    return BuiltinReturnVolume(volume);
}

int PropagateExitWaveBuiltin(TScriptBuiltinCall& call) { return FocalSeries(call, false); }
int PropagateIntensities(TScriptBuiltinCall& call) { return FocalSeries(call, true); }

// propagatewave([thickness = 100 A]): the wave after every slice of the
// current simulation's specimen up to the thickness, as a complex volume.
// Without a simulation, or when the propagation fails or is stopped, there
// is no value and the script goes on; a failure's reason goes to the log.
int PropagateWave(TScriptBuiltinCall& call)
{
    ScriptResult().AdoptImage3D(nullptr);
    TScriptArguments& args = call.Arguments(1);
    const float thickness = args.Count() == 1 ? BuiltinFiniteNumber(args, 0, "PropagateWave", "the thickness") : 100.0f;
    TSimulation* simulation = CurrentScriptSimulation();
    if (!simulation)
        return 0;
    // No thickness propagates through no slice (the service would still
    // give one): a failed propagation like any other.
    QString error;
    std::unique_ptr<TArray3D> waves;
    if (thickness > 0.0f)
        waves = simulation->PropagateWaveThroughThickness(thickness, error);
    else
        error = QStringLiteral("the thickness must be above 0");
    if (!waves) {
        AppendToLog(QStringLiteral("PropagateWave: %1\n")
                        .arg(error.isEmpty() ? QStringLiteral("the propagation was stopped") : error));
        return 0;
    }
    auto* volume = new TImage3D(*waves);
    volume->ResetSectionImage();
    return BuiltinReturnVolume(volume);
}

// correctaberrations(image [, sampling = 0.15] [, voltage = 300]): the
// defocus, coma and astigmatism that flatten the wave's amplitude, searched
// by annealing on the window's selected region (or the whole wave); the
// trials go to the log. An argument that is no number keeps its default.
int CorrectAberrationsBuiltin(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(3);
    if (args.Count() < 1)
        BuiltinError(QStringLiteral(
            "Wrong Number of arguments to CorrectAberrations(Image img,number sampling = 0.15 A/px,number voltage=300 )"));
    TScriptVariable& record = BuiltinArgumentRecord(args, 0);
    if (!IsImageType(record.Type()))
        BuiltinError(QStringLiteral("Argument 1: %1 is not an Image").arg(BuiltinArgumentName(args, 0)));
    TImage* image = record.Image();
    if (!image || !image->HasPixels())
        BuiltinError(QStringLiteral("The Image %1 does not exist").arg(BuiltinArgumentName(args, 0)));
    if (!image->IsComplex())
        BuiltinError(QStringLiteral("The Image %1 is not Complex").arg(BuiltinArgumentName(args, 0)));
    auto numberOr = [&args](int i, float fallback) {
        if (args.Count() <= i || (args[i].Type() != kScriptInt && args[i].Type() != kScriptNumber))
            return fallback;
        return BuiltinFiniteNumber(args, i, "CorrectAberrations", i == 1 ? "sampling" : "voltage");
    };
    const float sampling = numberOr(1, 0.15f), voltage = numberOr(2, 300.0f);
    TIntRect region{};
    const TIntRect* chosen = nullptr;
    if (const TSelection* s = ShownSelection(image)) {
        region = DoubleRectToIntRect(s->ObjectRect());
        chosen = &region;
    }
    TReconstructionSink sink;
    QString message;
    if (!CorrectAberrationsByAnnealing(*image, voltage, sampling, chosen, sink, &message))
        BuiltinError(QStringLiteral("CorrectAberrations: %1").arg(message));
    return 0;
}

// AnalyzePropagatedColumns(Image peaks, number focusInterval, Image wave):
// the column propagation window on copies of both images.
int AnalyzePropagatedColumns(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(3);
    if (args.Count() != 3)
        BuiltinError(QStringLiteral("Wrong number of arguments to AnalyzePropagatedColumns(Image peaks, number "
                                    "focusInterval, Image wave)"));
    for (int i : {0, 2}) {
        if (!IsImageType(args[i].Type()))
            BuiltinError(QStringLiteral("Argument %1 to AnalyzePropagatedColumns is not an image")
                             .arg(BuiltinArgumentName(args, i)));
        if (!args[i].Image() || !args[i].Image()->HasPixels())
            AlertAndStop(QStringLiteral("The Image %1 does not exist").arg(BuiltinArgumentName(args, i)));
    }
    const float interval = BuiltinFiniteNumber(args, 1, "AnalyzePropagatedColumns", "focusInterval");
    QString message;
    if (!OpenColumnsPropagation(*args[0].Image(), interval, *args[2].Image(), &message))
        BuiltinError(QStringLiteral("AnalyzePropagatedColumns: %1").arg(message));
    return 0;
}

const ScriptBuiltinHandlerRow kRows[] = {
    {"analyzepropagatedcolumns", AnalyzePropagatedColumns},
    {"correctaberrations", CorrectAberrationsBuiltin},
    {"shiftwavefocus", ShiftWaveFocusBuiltin},
    {"applyfocusplate", ApplyFocusPlate},
    {"propagateexitwave", PropagateExitWaveBuiltin},
    {"propagateswavemodulussquare", PropagateIntensities},
    {"propagatewave", PropagateWave},
};

} // namespace ScriptBuiltinsExitWaveRows

ScriptBuiltinFamily ScriptBuiltinsExitWave() { return ScriptBuiltinsExitWaveRows::kRows; }
