// Simulation members that read one calculated result back from the result
// files beside the document (potentials, exit waves, images), raw or made
// ready for viewing (tiled, made rectangular, resampled, zoomed, flipped),
// returned or shown in a window of its own.
#include <memory>

#include "core/numerics/ScriptError.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "microscope/TMicroscope.h"
#include "script/interpreter/ScriptSimulationMembers.h"
#include "script/interpreter/TScriptVariable.h"
#include "simulation/engine/ExitWaveOutputSettings.h"
#include "simulation/engine/Multislice.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"

namespace ScriptSimulationResultMembers {

// The Display and Show names repeat the same codes and so behave alike. The Get and Load names
// have separate codes because their results are prepared differently. As in the other families, a
// code needs a partner in the handler table below, and the positions leave gaps that other
// families fill.
const TSimulationMemberRow kResultRows[] = {
    {12, {"displayexitwave", 'dXwf', "\tvoid DisplayExitWave([number which=1] [, number nx=1] [ ,number ny=1] [, number zoom=1]) - Displays a given exit wave"}},
    {13, {"displayexitwavephase", 'dXwP', "void DisplayExitWavePhase([number which=1] [, number nx=1] [ ,number ny=1] [, number zoom=1]) - Displays a given exit wave phase"}},
    {14, {"displayexitwavemodulus", 'dXwM', "void DisplayExitWaveModulus([number which=1] [, number nx=1] [ ,number ny=1] [, number zoom=1]) - Displays a given exit wave modulus"}},
    {15, {"displayimage", 'dImg', "\t\tvoid DisplayImage([number which=1] [, number nx=1] [ ,number ny=1] [, number zoom=1]) - Displays a given exit wave modulus"}},
    {17, {"displaypotential", 'dPot', "\tvoid DisplayPotential([number which=1] [, number nx=1] [ ,number ny=1] [, number zoom=1]) - Displays a given projected potential"}},
    {19, {"exitwave", 'Xwav', "\t\timage exitwave(number which = 1) - returns the raw unscaled exit wave as an image"}},
    {51, {"getexitwave", 'gXwf', "\t\timage GetExitWave([number which=1] [, number nx=1] [ ,number ny=1] [, number zoom=1]) - returns a given exit wave"}},
    {52, {"getexitwavephase", 'gXwP', "\timage GetExitWavePhase([number which=1] [, number nx=1] [ ,number ny=1] [, number zoom=1]) - returns a given exit wave phase"}},
    {53, {"getexitwavemodulus", 'gXwM', "\timage GetExitWaveModulus([number which=1] [, number nx=1] [ ,number ny=1] [, number zoom=1]) - returns a given exit wave modulus"}},
    {57, {"getimage", 'gImg', "\t\timage GetImage([number which=1] [, number nx=1] [ ,number ny=1] [, number zoom=1]) - returns a given image"}},
    {73, {"getpotential", 'gPot', "\t\timage GetPotential([number which=1] [, number nx=1] [ ,number ny=1] [, number zoom=1]) - returns a given projected potential"}},
    {87, {"image", 'Imag', "\t\t\timage image(number which = 1) - returns the raw unscaled image"}},
    {90, {"loadexitwave", 'lXwf', "\t\timage LoadExitWave([number which=1] [, number nx=1] [ ,number ny=1] [, number zoom=1]) - returns a given exit wave phase"}},
    {91, {"loadexitwavephase", 'lXwP', "\timage LoadExitWavePhase([number which=1] [, number nx=1] [ ,number ny=1] [, number zoom=1]) - returns a given exit wave phase"}},
    {92, {"loadexitwavemodulus", 'lXwM', "image LoadExitWaveModulus([number which=1] [, number nx=1] [ ,number ny=1] [, number zoom=1]) - returns a given exit wave modulus"}},
    {93, {"loadimage", 'lImg', "\t\timage LoadImage([number which=1] [, number nx=1] [ ,number ny=1] [, number zoom=1]) - returns a given image"}},
    {94, {"loadpotential", 'lPot', "\t\timage loadPotential([number which=1] [, number nx=1] [ ,number ny=1] [, number zoom=1]) - returns a given projected potential"}},
    {99, {"phasegrating", 'Phsg', "\t\timage PhaseGrating(number which = 1) - returns the raw unscaled phasegrating as an image"}},
    {100, {"potential", 'Pote', "\t\timage potential(number which = 1) - returns the raw unscaled potential as an image"}},
    {166, {"showexitwave", 'dXwf', "\tvoid ShowExitWave([number which=1] [, number nx=1] [ ,number ny=1] [, number zoom=1]) - Displays a given complex exit wave"}},
    {167, {"showexitwavephase", 'dXwP', "\tvoid ShowExitWavePhase([number which=1] [, number nx=1] [ ,number ny=1] [, number zoom=1]) - Displays a given exit wave phase"}},
    {168, {"showexitwavemodulus", 'dXwM', "void ShowExitWaveModulus([number which=1] [, number nx=1] [ ,number ny=1] [, number zoom=1]) - Displays a given exit wave modulus"}},
    {169, {"showimage", 'dImg', "\t\tvoid ShowImage([number which=1] [, number nx=1] [ ,number ny=1] [, number zoom=1]) - Displays a given exit wave modulus"}},
    {170, {"showpotential", 'dPot', "\tvoid ShowPotential([number which=1] [, number nx=1] [ ,number ny=1] [, number zoom=1]) - Displays a given projected potential"}},
};

// What is read, and what a missing one is called.
enum class TResultRead { kImage, kExitWave, kExitWaveModulus, kExitWavePhase, kPotential };

// The complex wave, its modulus and its phase come from the same file, so all three share the
// default message.
const char* MissingMessage(TResultRead what)
{
    switch (what) {
    case TResultRead::kImage: return "The Image does not exist";
    case TResultRead::kPotential: return "The Potential does not exist";
    default: return "The Exit Wave does not exist";
    }
}

// The %1 is filled with the result's number when the window is named. The final return only covers
// a value outside the enumeration.
const char* TitleOf(TResultRead what)
{
    switch (what) {
    case TResultRead::kImage: return "-Image %1";
    case TResultRead::kExitWave: return "-Exit Wave %1";
    case TResultRead::kExitWaveModulus: return "-Exit Wave Modulus %1";
    case TResultRead::kExitWavePhase: return "-Exit Wave Phase %1";
    case TResultRead::kPotential: return "-Potential %1";
    }
    return "";
}

// Result `index` (from 0) of its file, or null when the file or the result is missing.
TArray* ReadResult(TSimulation& s, TResultRead what, int index)
{
    // Images are read from .iout, potentials from .pout and the three exit-wave kinds from .mout.
    const bool image = what == TResultRead::kImage, potential = what == TResultRead::kPotential;
    const QString path = s.ResultFilePath(QLatin1String(image ? ".iout" : potential ? ".pout" : ".mout"));
    TResultFileReader reader;
    QString error;
    // The index must not be negative, which ResultIndex ensures; only the upper bound is tested
    // here. A file that fails to open, an index past the end and a failed read all return null,
    // and the error text is dropped because the callers report their own message.
    if (!reader.Open(path, s.ResultExpectation(), !image, error) || index >= reader.ItemCount())
        return nullptr;
    // The 1 x 1 real array is only a starting point for ReadItem. Whether the data is complex is
    // therefore asked after the read, and the unique_ptr frees the array if the read fails.
    auto array = std::make_unique<TArray>(1, 1, TArray::kReal);
    if (!reader.ReadItem(index, *array, error))
        return nullptr;
    // Exit waves follow the display choices: the frequency limit and the phase range.
    const TExitWaveOutputSettings& settings = ExitWaveOutputSettings();
    const bool exitWave = !image && !potential;
    // The limit is applied to the complex wave, so it has to come before the modulus or phase is
    // taken.
    if (exitWave && array->IsComplex())
        s.BandLimitExitWave(*array, settings.bandLimited, settings.bandLimit);
    // Data that is already real is passed on unchanged, even when a modulus or phase was asked
    // for.
    if (array->IsComplex()) {
        if (what == TResultRead::kExitWaveModulus)
            array->Modulus(false);
        else if (what == TResultRead::kExitWavePhase)
            array->Phase(settings.phaseZeroToTwoPi);
    }
    // The caller now owns the array and normally passes it to SimulationResultImage, which deletes
    // it.
    return array.release();
}

// How a result is made ready.
enum class TChain { kRaw, kGet, kLoad, kLoadPotential };

// The fixed settings of one member. Together with the call's arguments they are all that
// RunResultMember needs, so the members differ only in these four values.
struct TResultMember {
    TResultRead what;
    TChain chain;
    bool argumentsFirst; // the optional arguments are read before the result is checked
    bool shown;          // named and shown in a window instead of returned
};

// The index of the first argument (1-based in the script), 0 without one.
int ResultIndex(TSimulationMemberCall& call)
{
    // Converts the script's count from 1 to an index from 0: 3 gives 2, and no argument gives 0.
    // The number is truncated first, so 1.9 gives index 0, while 0.5 becomes 0, then -1, and is
    // refused.
    const int index = call.Count() >= 1 ? call.Int(0) - 1 : 0;
    if (index < 0)
        ScriptRuntimeError("The Number Index starts at 1");
    return index;
}

// The defaults stand for a single cell at its own size.
struct TViewArguments {
    int nx = 1, ny = 1;
    float zoom = 1.0f;
};

// Argument 0 is the result number, so the view starts at argument 1. Values that are too small are
// raised rather than refused: a tile count of 0 becomes 1 and a zoom of 0 becomes 0.01. The
// product of the counts is formed in double so that it cannot overflow an int; 1024 x 1024 tiles
// still pass and 1025 x 1024 do not.
TViewArguments ViewArguments(TSimulationMemberCall& call)
{
    TViewArguments v;
    v.nx = std::max(1, call.IntOr(1, 1));
    v.ny = std::max(1, call.IntOr(2, 1));
    v.zoom = std::max(0.01f, call.NumberOr(3, 1.0f));
    // A tile count that cannot be held is refused before any pixel is made.
    if (double(v.nx) * v.ny > 1024.0 * 1024.0)
        ScriptRuntimeError(QStringLiteral("%1: too many tiles (%2 x %3)").arg(QLatin1String(call.name)).arg(v.nx).arg(v.ny));
    return v;
}

// Common path of the result members except PhaseGrating: index, read, wrap as a calibrated image,
// prepare by chain, then show or return.
void RunResultMember(TSimulationMemberCall& call, const TResultMember& m)
{
    // Members that show a window return nothing, so their result stays as the dispatcher cleared
    // it.
    if (!m.shown)
        call.result.SetType(kScriptImage);
    const int index = ResultIndex(call);
    TViewArguments view;
    const bool readsView = m.chain == TChain::kGet || m.chain == TChain::kLoad;
    // The moment of reading decides which error the script sees when both the view and the result
    // are bad. With argumentsFirst, too many tiles is reported before a missing result; otherwise
    // the missing result comes first.
    if (readsView && m.argumentsFirst)
        view = ViewArguments(call);
    TArray* array = ReadResult(call.simulation, m.what, index);
    if (!array)
        ScriptRuntimeError(MissingMessage(m.what));
    // SimulationResultImage consumes the array, so it must not be used or deleted after this. The
    // unique_ptr holds the image until the window or the script value takes it.
    std::unique_ptr<TImage> image(SimulationResultImage(array, call.specimen));
    if (readsView && !m.argumentsFirst)
        view = ViewArguments(call);
    switch (m.chain) {
    case TChain::kRaw: break;
    case TChain::kGet:
        // Tiling comes first, while the pixel axes still follow the cell angle and the image spans
        // exactly one cell. The angle, sampling and zoom steps then work on the whole tiled image.
        image->Repeat(view.nx, view.ny);
        image->AdjustAngle();
        image->AdjustSampling();
        image->ScaleBy(view.zoom);
        image->FlipVertical();
        break;
    // Unlike kGet, this leaves out the angle and sampling steps, so the image keeps the axes of
    // the cell.
    case TChain::kLoad:
        image->Repeat(view.nx, view.ny);
        image->ScaleBy(view.zoom);
        image->FlipVertical();
        break;
    case TChain::kLoadPotential: image->FlipVertical(); break;
    }
    if (m.shown) {
        // The index goes back to the script's numbering: base name "abc" and index 1 give
        // "abc-Image 2". The number is filled in before the base name is joined on, so a % in the
        // base name is not taken for a placeholder.
        image->SetName(call.simulation.mBaseName + QString::fromLatin1(TitleOf(m.what)).arg(index + 1));
        // Ownership is given up before the call, so nothing here deletes the image once it is on
        // display.
        image.release()->Display();
        return;
    }
    call.result.AdoptImage(image.release());
}

// Turns four compile-time settings into a plain function, which the handler table needs because
// its pointers can carry no data of their own.
template <TResultRead What, TChain Chain, bool ArgumentsFirst, bool Shown>
void ResultMember(TSimulationMemberCall& call)
{
    RunResultMember(call, {What, Chain, ArgumentsFirst, Shown});
}

// The potential of slice `which` as its phase grating; the potentials are
// calculated first when they are missing.
void PhaseGrating(TSimulationMemberCall& call)
{
    call.result.SetType(kScriptImage);
    const int index = ResultIndex(call);
    TSimulation& s = call.simulation;
    TArray* array = ReadResult(s, TResultRead::kPotential, index);
    // A null array can mean a missing file or an index past the end, and either one starts the
    // calculation. The read is repeated once, and only if the command succeeds; if it still finds
    // nothing, the error below follows.
    if (!array) {
        QString error;
        bool handled = false;
        if (s.RunCommand('clpp', &handled, error))
            array = ReadResult(s, TResultRead::kPotential, index);
    }
    if (!array)
        ScriptRuntimeError("The Potential does not exist");
    if (!s.mMicroscope) {
        // The array is held by a bare pointer here, so it has to be freed before the error leaves
        // the function.
        delete array;
        ScriptRuntimeError("The simulation has no microscope");
    }
    // The grating is written into the same array and has complex values, so a real potential is
    // converted first.
    if (!array->IsComplex())
        array->ToComplex();
    MakePhaseGrating(*array, s.mMicroscope->interactionConstant, s.mSliceThickness, call.specimen.absorption);
    // The image is returned as calculated, without tiling, zoom or flip; the array passes to
    // SimulationResultImage.
    call.result.AdoptImage(SimulationResultImage(array, call.specimen));
}

using R = TResultRead;
using C = TChain;

// The arguments read as result, chain, arguments first, shown. The third has no effect for kRaw
// and kLoadPotential, which read no view arguments. Among the kGet entries, 'gPot' alone checks
// the result before its view arguments.
const TSimulationMemberCode kResultCodes[] = {
    {'Imag', &ResultMember<R::kImage, C::kRaw, true, false>},
    {'Xwav', &ResultMember<R::kExitWave, C::kRaw, true, false>},
    {'Pote', &ResultMember<R::kPotential, C::kRaw, true, false>},
    {'Phsg', &PhaseGrating},
    {'gImg', &ResultMember<R::kImage, C::kGet, true, false>},
    {'gXwf', &ResultMember<R::kExitWave, C::kGet, true, false>},
    {'gXwM', &ResultMember<R::kExitWaveModulus, C::kGet, true, false>},
    {'gXwP', &ResultMember<R::kExitWavePhase, C::kGet, true, false>},
    {'gPot', &ResultMember<R::kPotential, C::kGet, false, false>},
    {'lImg', &ResultMember<R::kImage, C::kLoad, false, false>},
    {'lXwf', &ResultMember<R::kExitWave, C::kLoad, false, false>},
    {'lXwM', &ResultMember<R::kExitWaveModulus, C::kLoad, false, false>},
    {'lXwP', &ResultMember<R::kExitWavePhase, C::kLoad, false, false>},
    {'lPot', &ResultMember<R::kPotential, C::kLoadPotential, false, false>},
    {'dImg', &ResultMember<R::kImage, C::kGet, true, true>},
    {'dXwf', &ResultMember<R::kExitWave, C::kGet, true, true>},
    {'dXwM', &ResultMember<R::kExitWaveModulus, C::kGet, true, true>},
    {'dXwP', &ResultMember<R::kExitWavePhase, C::kGet, true, true>},
    {'dPot', &ResultMember<R::kPotential, C::kGet, true, true>},
};

} // namespace ScriptSimulationResultMembers

// As with the optics family, the spans point at arrays that last as long as the program.
TSimulationMemberFamily SimulationResultMembers()
{
    return {ScriptSimulationResultMembers::kResultRows, ScriptSimulationResultMembers::kResultCodes};
}
