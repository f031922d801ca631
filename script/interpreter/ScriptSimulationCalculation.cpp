// Simulation members that run the calculations, count the results, show,
// close and save the simulation, and make objects derived from it: the 3D
// potential, the wave through thickness, the propagator, the lens function,
// a square image tiled from a real-space image, and the simulation's results
// replaced by given arrays.
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

#include "core/Alerts.h"
#include "core/numerics/ScriptError.h"
#include "diffraction/HKLTableData.h"
#include "diffraction/TDiffractionPattern.h"
#include "image/CalibrationUnit.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "script/interpreter/ScriptSimulationMembers.h"
#include "script/interpreter/ScriptSimulationSeams.h"
#include "script/interpreter/TScriptMicroscope.h"
#include "script/interpreter/TScriptVariable.h"
#include "simulation/engine/Multislice.h"
#include "simulation/engine/Potential3D.h"
#include "simulation/engine/PotentialDriver.h"
#include "simulation/engine/SimulationProgress.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/TSImage.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"

namespace ScriptSimulationCalculationMembers {

const TSimulationMemberRow kCalculationRows[] = {
    {1, {"calculateall", 'cAll', "\t\tvoid CalculateAll() - Calculates the phasegrating(s), exit wave(s) and image(s)"}},
    {2, {"calculatepotential", 'cPot', "\tvoid CalculatePotential(([bool reportProgress = false]) - Calculates the projected potential(s)"}},
    {3, {"calculate3dpotential", 'cP3D', "\tvoid Calculate3DPotential(image pot) or  Image3D Calculate3DPotential([number gmax = 2.0])- Calculates the 3D potential"}},
    {4, {"calculateexitwave", 'cXwf', "\tvoid CalculateExitWave(([bool reportProgress = false]) - Calculates the Exit Wave(s)"}},
    {5, {"calculateimage", 'cImg', "\tvoid CalculateImage([bool reportProgress = false]) - Calculates the image(s)"}},
    {6, {"calculatepotential", 'cPot', "\tvoid CalculatePotential(([bool reportProgress = false]) - Calculates the projected potential(s)"}},
    {7, {"close", 'clos', "\tvoid Close() - Closes / Deletes the simulation"}},
    {8, {"createfrequencyimage", 'crDP', "image CreateFrequencyImage(image im [,number size] [,number dx]) - Creates an image in reciprocal space of dimensions size*size and sampling dx from the image im"}},
    {9, {"createhkltable", 'HKTb', "\tvoid CreateHKLTable(Image reciprocalSpaceImage) - Create an HKL table from a diffraction pattern, Powerspectrum or equivalent"}},
    {10, {"createimage", 'crIm', "\t\timage CreateImage(image im [,number size] [,number dx]) - Creates a square image of dimensions size*size and sampling dx from the image im"}},
    {11, {"display", 'Dspl', "\tvoid Display() - Displays an active 'Simulation Window' based on the current simulation object"}},
    {62, {"getnumberofexitwaves", 'gNXW', "number GetNumberOfExitWaves() - returns the number of Exit Waves calculated in the simulation"}},
    {63, {"getnumberofimages", 'gNIm', "\tnumber GetNumberOfImages() - returns the number of Images calculated in the simulation"}},
    {64, {"getnumberofpotentials", 'gNPo', "number GetNumberOfPotentials() - returns the number of potentials calculated in the simulation"}},
    {89, {"lens", 'Lens', "\t\t\timage Lens() - returns the Lens function as an image"}},
    {103, {"propagator", 'Prop', "\t\timage Propagator() - returns the raw unscaled propagator as an image"}},
    {104, {"propagatewave", 'PrpW', "\tImage3D PropagateWave(number thickness) - returns the raw unscaled 3D Wavefunction as a function of thickness"}},
    {106, {"save", 'save', "save([String filename = currentFile]) - Saves the structure as spacegroup 1, using the positions in the specimen unit cell as the basis"}},
    {130, {"setexitwave", 'uXwf', "\t\tvoid SetExitWave(ComplexImage exit wave) - Sets the exit wave"}},
    {144, {"setpotential", 'uPot', "\t\tvoid SetPotential(Image potential) - Sets the potential"}},
    {165, {"show", 'Dspl', "\tvoid Show() - Displays an active 'Simulation Window' based on the current simulation object"}},
};

// The report flag of the calculation members: off unless the first argument
// is given and not 0.
bool ReportFlag(TSimulationMemberCall& call) { return call.Count() >= 1 && call.Number(0) != 0.0f; }

// While a reporting step runs without a log of its own, its rows go to the
// log window.
class TReportLog {
public:
    TReportLog(TSimulationRunControl& control, bool report) : fControl(control), fBefore(control.log)
    {
        if (report && !control.log)
            control.log = [](const QString& line) { LogLineFromAnyThread(line); };
    }
    ~TReportLog() { fControl.log = fBefore; }
    TReportLog(const TReportLog&) = delete;
    TReportLog& operator=(const TReportLog&) = delete;

private:
    TSimulationRunControl& fControl;
    std::function<void(const QString&)> fBefore;
};

// One calculation step as its menu command runs it, with or without its
// printouts and log rows; the number 1 when it succeeded, else 0 after its
// message.
bool RunStep(TSimulationMemberCall& call, TCommandCode code, bool report)
{
    TSimulationRunControl& control = call.simulation.mRunControl;
    const bool before = std::exchange(control.report, report);
    QString error;
    bool handled = false;
    bool ok = false;
    {
        const TReportLog log(control, report);
        ok = call.simulation.RunCommand(code, &handled, error);
    }
    control.report = before;
    if (!ok && !error.isEmpty())
        ShowAlert(error);
    return ok && handled;
}

void ReturnFlag(TSimulationMemberCall& call, bool ok) { call.result.SetNumber(ok ? 1.0f : 0.0f); }

void CalculatePotential(TSimulationMemberCall& call) { ReturnFlag(call, RunStep(call, 'clpp', ReportFlag(call))); }
void CalculateImage(TSimulationMemberCall& call) { ReturnFlag(call, RunStep(call, 'clim', ReportFlag(call))); }

void CalculateAll(TSimulationMemberCall& call)
{
    const bool report = ReportFlag(call);
    bool ok = RunStep(call, 'clpp', report);
    if (ok)
        ok = RunStep(call, 'clxw', report);
    if (ok)
        ok = RunStep(call, 'clim', report);
    ReturnFlag(call, ok);
}

// Without arguments or with a flag: the exit waves of the simulation's own
// plane wave; with an image first: that image is the entrance wave.
void CalculateExitWave(TSimulationMemberCall& call)
{
    const int n = call.Count();
    const bool imageFirst = n >= 1 && IsImageType(call.args[0].Type());
    if (n == 0 || (n == 1 && IsScalarType(call.args[0].Type()))) {
        ReturnFlag(call, RunStep(call, 'clxw', ReportFlag(call)));
        return;
    }
    if (!imageFirst || n > 2 || (n == 2 && !IsScalarType(call.args[1].Type())))
        return; // any other form runs nothing
    const TImage* image = call.args[0].Image();
    if (!image || !image->GetArray())
        ScriptRuntimeError(QStringLiteral("The Image %1 does not exist").arg(call.args[0].NameText()));
    TSimulation& s = call.simulation;
    TArray wave(*image->GetArray());
    if (wave.Width() != s.mSamplingWidth || wave.Height() != s.mSamplingHeight)
        ScriptRuntimeError(QStringLiteral("The Simulation Dimensions (%1 by %2) are different from the entrance wave "
                                          "(%3 by %4)")
                               .arg(s.mSamplingWidth).arg(s.mSamplingHeight).arg(wave.Width()).arg(wave.Height()));
    if (!wave.IsComplex())
        wave.ToComplex();
    const bool report = n == 2 && call.Number(1) != 0.0f;
    const bool before = std::exchange(s.mWritePrintout, report);
    QString error;
    bool ok = false;
    {
        const TReportLog log(s.mRunControl, report);
        ok = s.ComputeExitWavesFrom(wave, error);
    }
    s.mWritePrintout = before;
    if (!ok && !error.isEmpty())
        ShowAlert(error);
    if (ok)
        s.SetCalculationState(kStateParameters | kStatePotentials | kStateExitWaves);
    ReturnFlag(call, ok);
}

void CountExitWaves(TSimulationMemberCall& call)
{
    call.result.SetNumber(float(call.simulation.OutputThicknesses().size()));
}

void CountImages(TSimulationMemberCall& call)
{
    const TSimulation& s = call.simulation;
    call.result.SetNumber(float(s.OutputThicknesses().size() * s.FocusValues().size()));
}

void CountPotentials(TSimulationMemberCall& call)
{
    const TSimulation& s = call.simulation;
    const bool divided = s.mCompleteCell || call.specimen.subSlicing != 0;
    call.result.SetNumber(float(divided ? std::max(1, int(s.mSlicesPerCell)) : 1));
}

// The one display window of the simulation's document: raised when it
// exists, made otherwise. A second call never makes a second window: the
// window owns the document and frees it when it closes, which would leave
// any other window on it without one.
void Display(TSimulationMemberCall& call)
{
    // Headless there are no windows; a copy of a simulation has no document to show.
    if (!DisplayScriptSimulation(call.simulation) && ScriptSimulationSeams().showDocument)
        AppendToLog(QStringLiteral("%1: this simulation has no document to display\n").arg(QLatin1String(call.name)));
}

// The variable stops holding the simulation; its window (or the document
// the script keeps) is closed; the current simulation is forgotten.
void Close(TSimulationMemberCall& call)
{
    CloseScriptSimulation(call.simulation);
    const bool temporary = call.object.IsTemporary();
    call.object.ReferenceSimulation(nullptr);
    call.object.SetTemporary(temporary);
}

void Save(TSimulationMemberCall& call)
{
    QString name;
    if (call.Count() >= 1 && call.args[0].Type() == kScriptString && call.args[0].String())
        name = call.args[0].String()->ToQString();
    QString error, written;
    // A cancelled file dialog (no error text) lets the script go on.
    if (!call.simulation.ExportSpecimenStructureFile(name, error, &written) && !error.isEmpty())
        ScriptRuntimeError(error);
}

// ---- derived objects ----

void Calculate3DPotential(TSimulationMemberCall& call)
{
    const int n = call.Count();
    TScriptVariable* target = nullptr;
    float gMax = 0.0f;
    if (n == 1 && call.args[0].Type() == kScriptNumber) {
        gMax = call.args[0].NumberValue();
        if (!(gMax > 0.0f) || !std::isfinite(gMax))
            ScriptRuntimeError("Calculate3DPotential: g-max must be a positive number");
        call.result.SetType(kScriptImage3D);
    } else if (n == 1 && IsVolumeType(call.args[0].Type())) {
        target = call.args.Variable(0);
        if (!target)
            ScriptRuntimeError("Calculate3DPotential must be given a volume variable");
    } else if (n == 0) {
        call.result.SetType(kScriptImage3D);
    } else {
        return; // any other form does nothing
    }
    TSimulation& s = call.simulation;
    TSpecimen& specimen = call.specimen;
    // The sampling of a temporary g-max; the simulation gets its own back after,
    // else its sampling would no longer match the g-max it holds.
    const float keptGMax = specimen.gMax;
    if (gMax > 0.0f)
        specimen.gMax = gMax;
    s.RefreshParameters();
    const int w = s.mSamplingWidth, h = s.mSamplingHeight, d = std::max(1, s.mSamplingDepth);
    specimen.gMax = keptGMax;
    s.RefreshParameters();
    QString error;
    if (!CheckVolumeFits(w, h, d, error))
        ScriptRuntimeError(error);
    auto volume = std::make_unique<TArray3D>(w, h, d, TArray3D::kComplex);
    TPotentialRunControl control;
    control.threads = s.mRunControl.threads;
    control.stop = s.mRunControl.stop;
    if (!Calculate3DPotential(MakePotentialModel(specimen, s.mMicroscope), *volume, control, error))
        ScriptRuntimeError(error);
    auto image = std::make_unique<TImage3D>(std::move(volume), specimen.GetCellAngle());
    image->SetPhysicalSize(float(specimen.a), float(specimen.b), float(specimen.c));
    image->SetName(QStringLiteral("3D Potential %1").arg(s.mBaseName));
    // Rows run down the screen and b up the cell, as in the projected potentials.
    image->FlipVertical();
    if (target)
        target->AdoptImage3D(image.release());
    else
        call.result.AdoptImage3D(image.release());
}

void PropagateWave(TSimulationMemberCall& call)
{
    call.result.SetType(kScriptImage3D);
    TSimulation& s = call.simulation;
    const float thickness = call.NumberOr(0, s.mThicknessEnd);
    QString error;
    const std::unique_ptr<TArray3D> wave = s.PropagateWaveThroughThickness(thickness, error);
    if (!wave) {
        // The reason goes to the log; the script stops with its own words.
        if (!error.isEmpty())
            AppendLineToLog(error);
        ScriptRuntimeError(QStringLiteral("Error computing the Wafunction as a function of thickness"));
    }
    call.result.AdoptImage3D(new TImage3D(*wave));
}

// Reciprocal calibration of a transform-sized image of the simulation.
void CalibrateReciprocal(TImage& image, const TSpecimen& specimen)
{
    const double w = SimulationImageWidth(specimen), h = SimulationImageHeight(specimen);
    image.SetCalibrationUnit(kUnitReciprocalAngstrom);
    image.SetScale(float(1.0 / w), float(1.0 / h));
    image.UpdateUnitStrings();
}

void Propagator(TSimulationMemberCall& call)
{
    call.result.SetType(kScriptImage);
    TArray propagator(1, 1, TArray::kComplex);
    QString error;
    if (!CalculatePropagator(call.simulation.MultisliceSetup(), propagator, false, error))
        ScriptRuntimeError(error);
    propagator.ConvertToRealSpaceStorage();
    auto* image = new TSImage(propagator, call.specimen.GetCellAngle());
    CalibrateReciprocal(*image, call.specimen);
    call.result.AdoptImage(image);
}

void Lens(TSimulationMemberCall& call)
{
    call.result.SetType(kScriptImage);
    TSimulation& s = call.simulation;
    if (!s.mMicroscope)
        ScriptRuntimeError("The Lens was not created");
    const int w = s.mSamplingWidth, h = s.mSamplingHeight;
    if (w < 1 || h < 1)
        ScriptRuntimeError("The Lens was not created");
    const double physW = SimulationImageWidth(call.specimen), physH = SimulationImageHeight(call.specimen);
    TScriptMicroscope lens(*s.mMicroscope);
    lens.PrepareLensFunction(w, float(physW / w), h, float(physH / h));
    if (!lens.LensFunction())
        ScriptRuntimeError("The Lens was not created");
    auto* image = new TSImage(*lens.LensFunction(), call.specimen.GetCellAngle());
    CalibrateReciprocal(*image, call.specimen);
    image->SetComplexDisplayMode(kShowPhase);
    call.result.AdoptImage(image);
}

// A square image of size x size pixels at dx A per pixel from a real-space
// image of the simulation cell: tiled to cover the square, made rectangular,
// cropped square and resampled.
void CreateImage(TSimulationMemberCall& call)
{
    call.result.SetType(kScriptImage);
    if (call.Count() == 0)
        return;
    if (!IsImageType(call.args[0].Type()))
        ScriptRuntimeError("The function 'CreateImage' is not called with an image");
    const TImage* source = call.args[0].Image();
    if (!source || !source->GetArray())
        ScriptRuntimeError("The function 'CreateImage' is  called with an image that does not exist");
    if (!source->IsRealSpace())
        ScriptRuntimeError("The function 'CreateImage' must be called with an image in real space");
    const int size = call.IntOr(1, 512);
    const float dx = call.NumberOr(2, 0.1f);
    if (size < 1 || size > 16384)
        ScriptRuntimeError("CreateImage: the size must be between 1 and 16384 pixels");
    if (!(dx > 0.0f) || !std::isfinite(dx))
        ScriptRuntimeError("CreateImage: the sampling must be a positive number of Angstrom per pixel");
    const TSpecimen& specimen = call.specimen;
    const double physW = SimulationImageWidth(specimen), physH = SimulationImageHeight(specimen);
    const double theta = specimen.GetCellAngle() * 3.14159265358979323846 / 180.0;
    // At least one tile each way: a cell larger than the square still gives an image.
    const int nx = std::max(1, int(std::lround(size * dx / physW)));
    const int ny = std::max(1, int(std::lround(size * dx / (physH * std::sin(theta)))));
    if (double(nx) * source->Width() * ny * source->Height() > double(1 << 28))
        ScriptRuntimeError("CreateImage: the tiled image would be too large");
    auto tiled = std::make_unique<TSImage>(*source->GetArray(), specimen.GetCellAngle());
    tiled->SetScale(float(physW / tiled->Width()), float(physH / tiled->Height()));
    tiled->Tile(nx, ny);
    tiled->AdjustAngle();
    tiled->FlipVertical();
    const int W = tiled->Width(), H = tiled->Height();
    QRect square(0, 0, W, H);
    const bool single = nx == 1 && ny == 1;
    if (W < H)
        square = QRect(0, single ? H / 2 - W / 2 : 0, W, W);
    else if (H < W)
        square = QRect(single ? W / 2 - H / 2 : 0, 0, H, H);
    auto image = std::make_unique<TSImage>(*tiled, &square);
    if (!image->Resize(size, size))
        ScriptRuntimeError("CreateImage: the image could not be resampled");
    image->SetName("Image 1");
    call.result.AdoptImage(image.release());
}

// A complex reciprocal-space image as the argument of the pattern members;
// byName reads the variable the argument names (so an image variable left
// empty is told as such) rather than the argument's value.
const TImage& ReciprocalImageArgument(TSimulationMemberCall& call, const char* function, bool byName)
{
    const TScriptVariable* argument = nullptr;
    if (call.Count() >= 1)
        argument = byName && call.args.Variable(0) ? call.args.Variable(0) : &call.args[0];
    // A compleximage variable is taken too: refusing it as "not an image" would
    // turn away exactly the complex image these members need.
    if (!argument || !IsImageType(argument->Type()))
        ScriptRuntimeError(QStringLiteral("The function '%1' is not called with an image").arg(QLatin1String(function)));
    const TImage* image = argument->Image();
    if (!image || !image->GetArray())
        ScriptRuntimeError(QStringLiteral("The function '%1' is  called with an image that does not exist")
                               .arg(QLatin1String(function)));
    if (!image->GetArray()->IsComplex())
        ScriptRuntimeError(
            QStringLiteral("The function '%1' must be called with a complex image").arg(QLatin1String(function)));
    if (image->IsRealSpace())
        ScriptRuntimeError(QStringLiteral("The function '%1' must be called with a complex image in reciprocal space")
                               .arg(QLatin1String(function)));
    return *image;
}

// The reflections of a complex reciprocal-space image in a table window
// titled "HKL Table of <image>".
void CreateHKLTable(TSimulationMemberCall& call)
{
    call.result.SetType(kScriptImage);
    const TImage& image = ReciprocalImageArgument(call, "CreateHKLTable", true);
    THKLTableData table;
    QString error;
    if (!HKLTableDataOf(*image.GetArray(), call.simulation, table, error))
        ScriptRuntimeError(QStringLiteral("CreateHKLTable: %1").arg(error));
    if (TDiffractionPattern::sTableShower)
        TDiffractionPattern::sTableShower(table, QStringLiteral("HKL Table of %1").arg(image.GetName()));
}

// The pattern of a complex reciprocal-space image as an image of size x size
// pixels: spot size, the largest g shown (the fourth argument), the intensity
// threshold (a decimal exponent; the spots are chosen again with it) and a
// reflection (h, k, l) that is to point along +x.
void CreateFrequencyImage(TSimulationMemberCall& call)
{
    call.result.SetType(kScriptImage);
    const TImage& image = ReciprocalImageArgument(call, "CreateFrequencyImage", false);
    const int n = call.Count();
    const int size = call.IntOr(1, 512);
    if (size < 8 || size > 8192)
        ScriptRuntimeError("CreateFrequencyImage: the size must be between 8 and 8192 pixels");
    const auto& potentials = ScriptSimulationSeams().paletteShowsPotentials;
    TDiffractionPattern pattern(*image.GetArray(), call.simulation, 1.0f, potentials && potentials());
    if (n >= 3)
        pattern.options.divergenceAngle = call.Number(2);
    pattern.options.limitGMax = true;
    const float maxG = call.NumberOr(3, 2.0f);
    if (!(maxG > 0.0f) || !std::isfinite(maxG))
        ScriptRuntimeError("CreateFrequencyImage: the largest g must be a positive number");
    pattern.options.maxG = maxG;
    if (n >= 5) {
        pattern.options.minIntensity = call.Number(4);
        pattern.ComputeReflections();
    }
    double direction[4] = {0, 0, 0, 0};
    if (n >= 6) {
        for (int i = 0; i < 3; ++i)
            direction[i] = call.Number(5 + i);
        if (direction[0] == 0 && direction[1] == 0 && direction[2] == 0)
            ScriptRuntimeError("CreateFrequencyImage: the direction (0, 0, 0) points nowhere");
    }
    std::unique_ptr<TImage> out = pattern.CreatePatternImage(size, n >= 6 ? direction : nullptr);
    if (!out)
        ScriptRuntimeError("CreateFrequencyImage: the pattern image could not be made");
    call.result.AdoptImage(out.release());
}

// setexitwave / setpotential: the array replaces what the result file holds.
void ReplaceResult(TSimulationMemberCall& call, bool exitWave)
{
    const char* function = exitWave ? "SetExitWave" : "SetPotential";
    if (call.Count() != 1 || !IsImageType(call.args[0].Type()) || !call.args[0].Image())
        ScriptRuntimeError(QStringLiteral("The function '%1' is not called with an image").arg(QLatin1String(function)));
    const TImage& image = *call.args[0].Image();
    const TArray* pixels = image.GetArray();
    if (!pixels)
        ScriptRuntimeError(QStringLiteral("The function '%1' is not called with an image").arg(QLatin1String(function)));
    if (exitWave && !pixels->IsComplex())
        ScriptRuntimeError("The image to be used as a wave function is not complex");
    TSimulation& s = call.simulation;
    if (pixels->Width() != s.mSamplingWidth || pixels->Height() != s.mSamplingHeight)
        ScriptRuntimeError(QStringLiteral("The Simulation Dimensions (%1 by %2) are different from the %3 to set (%4 by %5)")
                               .arg(s.mSamplingWidth)
                               .arg(s.mSamplingHeight)
                               .arg(exitWave ? QStringLiteral("exit wave") : QStringLiteral("potential"))
                               .arg(pixels->Width())
                               .arg(pixels->Height()));
    // The get members flip what they read; flipping here keeps a round trip
    // through the script exact. A copy is flipped: flipping the script's own
    // image would silently change its data.
    TArray item(*pixels);
    item.FlipVertically();
    QString error;
    if (!(exitWave ? s.SetExitWave(item, error) : s.SetPotential(item, error)))
        ScriptRuntimeError(QStringLiteral("%1: %2").arg(QLatin1String(function), error));
}

void SetExitWave(TSimulationMemberCall& call) { ReplaceResult(call, true); }
void SetPotential(TSimulationMemberCall& call) { ReplaceResult(call, false); }

const TSimulationMemberCode kCalculationCodes[] = {
    {'cAll', &CalculateAll},         {'cPot', &CalculatePotential},   {'cP3D', &Calculate3DPotential},
    {'cXwf', &CalculateExitWave},    {'cImg', &CalculateImage},       {'clos', &Close},
    {'crDP', &CreateFrequencyImage}, {'HKTb', &CreateHKLTable},       {'crIm', &CreateImage},
    {'Dspl', &Display},              {'gNXW', &CountExitWaves},       {'gNIm', &CountImages},
    {'gNPo', &CountPotentials},      {'Lens', &Lens},                 {'Prop', &Propagator},
    {'PrpW', &PropagateWave},        {'save', &Save},                 {'uXwf', &SetExitWave},
    {'uPot', &SetPotential},
};

} // namespace ScriptSimulationCalculationMembers

TSimulationMemberFamily SimulationCalculationMembers()
{
    return {ScriptSimulationCalculationMembers::kCalculationRows, ScriptSimulationCalculationMembers::kCalculationCodes};
}
