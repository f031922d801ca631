// Simulation members that read and set the microscope's lens and illumination
// and the focus series. Each is one read or write with a unit conversion;
// nothing is recalculated.
#include <memory>

#include "core/numerics/ScriptError.h"
#include "microscope/TMicroscope.h"
#include "script/interpreter/ScriptSimulationMembers.h"
#include "script/interpreter/TScriptMicroscope.h"
#include "script/interpreter/TScriptVariable.h"
#include "simulation/engine/TSimulation.h"

namespace ScriptSimulationOpticsMembers {

// Each row gives the place in the merged listing, the name, the code and the help text. Names are
// in lower case because the dispatcher lower-cases the member before the lookup. A code here needs
// a partner in kOpticsCodes, or the call ends in the "not yet implemented" alert. Aliases such as
// "focus" and "getfocus" repeat a code and so reach the same handler.
const TSimulationMemberRow kOpticsRows[] = {
    {20, {"focus", 'gfoc', "\t\t\tnumber Focus() - returns the focus in Angstrom for the objective lens"}},
    {43, {"getcs", 'gtCs', "\t\t\tnumber GetCs() - returns Cs in mm for the objective len"}},
    {44, {"getcs5", 'gCs5', "\t\tnumber GetCs5() - returns Cs5 in mm for the objective lens"}},
    {45, {"getdelta", 'gDel', "\t\tnumber GetDelta() - same as GetFocusSpread"}},
    {46, {"getdeltafocus", 'gfcI', "\tnumber GetDeltaFocus() - returns the increment in focus in Angstrom for the objective lens"}},
    {48, {"getdivergence", 'gDiv', "\tnumber GetDivergence()- returns the Divergence in mrad"}},
    {49, {"getendfocus", 'gfcE', "\t\tnumber GetEndFocus() - returns the ending focus in Angstrom for the objective lens"}},
    {54, {"getfocus", 'gfoc', "\t\tnumber GetFocus() - returns the focus in Angstrom for the objective lens"}},
    {55, {"getfocusspread", 'gDel', "\tnumber GetFocusSpread() - returns spread of focus in Amgstrom"}},
    {60, {"getmicroscope", 'gMic', "\tMicroscope GetMicroscope() - Returns the microscope for the simulation"}},
    {70, {"getphaseshift", 'gPhs', "\t\tnumber GetPhaseShift() - returns the phaseShift (in units of pi) for the phaseplate"}},
    {71, {"getphaseshiftrad1", 'gPhR', "\tnumber GetPhaseShiftRad1() - returns the inner radius of the phaseplate [1/a]"}},
    {72, {"getphaseshiftrad2", 'gPR2', "\tnumber GetPhaseShiftRad2() - returns the outer radius of the phaseplate [1/a]"}},
    {74, {"getstartfocus", 'gfcS', "\t\tnumber GetStartFocus() - returns the starting focus in Angstrom for the objective lens"}},
    {83, {"getvibration", 'gVib', "\t\tvoid GetVibrationX(number vibX, number vibY) - returns the vibration (sigmax, sigmay) in x and y"}},
    {84, {"getvibrationx", 'gVbX', "\t\tnumber GetVibrationX() - returns the vibration (sigma) in x"}},
    {85, {"getvibrationy", 'gVbY', "\t\tnumber GetVibrationY() - returns the vibration (sigma) in y"}},
    {86, {"getvoltage", 'gVol', "\t\tnumber GetVoltage(number voltage) - returns the accelerating voltage in KeV"}},
    {122, {"setcs", 'stCs', "\t\t\tvoid SetCs(number cs) - Sets Cs in mm for the objective lens"}},
    {123, {"setcs5", 'sCs5', "\t\t\tvoid SetCs5(number cs5) - Sets Cs5 in mm for the objective lens"}},
    {124, {"setdelta", 'sDel', "\t\tvoid SetDelta(number Delta) - same as SetFocusSpread"}},
    {125, {"setdeltafocus", 'sfcI', "\t\tvoid SetDeltaFocus(number fInc) -  Sets the increment in focus in Angstrom for the objective lens"}},
    {127, {"setdivergence", 'sDiv', "\tvoid SetDivergence(number div) - Sets Divergence in mrad"}},
    {128, {"setendfocus", 'sfcE', "\t\tvoid SetEndFocus(number fEnd) - Sets the ending focus in Angstrom for the objective lens"}},
    {131, {"setfocus", 'sfoc', "\t\tvoid SetFocus(number focus) - Sets the focus in Angstrom for the objective lens"}},
    {132, {"setfocusspread", 'sDel', "\tvoid SetFocusSpread(number delta) - Sets spread of focus in Amgstrom"}},
    {136, {"setmicroscope", 'sMic', "\tvoid SetMicroscope(Microscope mic) - Sets the microscope to a Microscope variable"}},
    {141, {"setphaseshift", 'sPhs', "\t\tvoid SetPhaseShift(number phaseShift) - Sets the phaseShift (in units of pi) for the phaseplate"}},
    {142, {"setphaseshiftrad1", 'sPhR', "\tvoid SetPhaseShiftRad1(number r1) - Sets the inner radius of the phaseplate [1/a]"}},
    {143, {"setphaseshiftrad2", 'sPR2', "\tvoid SetPhaseShiftRad2(number r1) - Sets the outer radius of the phaseplate [1/a]"}},
    {145, {"setstartfocus", 'sfcS', "\t\tvoid SetStartFocus(number fStart) - Sets the starting focus in Angstrom for the objective lens"}},
    {160, {"setvibration", 'sVib', "\t\tvoid SetVibrationX(number vibX, number vibY) -  Sets the vibration (sigmax, sigmay) in x and y"}},
    {161, {"setvibrationx", 'sVbX', "\t\tvoid SetVibrationX(number vibX) - Sets the vibration (sigma) in x"}},
    {162, {"setvibrationy", 'sVbY', "\t\tvoid SetVibrationY(number vibY) - Sets the vibration (sigma) in y"}},
    {163, {"setvoltage", 'sVol', "\t\tvoid SetVoltage(number voltage) - Sets the accelerating voltage in KeV"}},
};

// Cs and Cs5 are stored in Angstrom, shown in millimetres.
constexpr double kAngstromPerMillimetre = 1e7;

// The dispatcher guarantees a specimen but not a microscope, so handlers that touch the microscope
// go through this check. The dereference after it relies on ScriptRuntimeError not returning.
TMicroscope& MicroscopeOf(TSimulationMemberCall& call)
{
    if (!call.simulation.mMicroscope)
        ScriptRuntimeError("The simulation has no microscope");
    return *call.simulation.mMicroscope;
}

// Takes a double so that unit conversions are done in double precision and rounded to float once,
// at the end.
void ReturnNumber(TSimulationMemberCall& call, double value) { call.result.SetNumber(float(value)); }

// Every focus setter goes through the simulation's range setter, which turns
// the step toward the end, counts the focus values and updates the microscope.
template <TSeriesPart Part> void SetFocusSeries(TSimulationMemberCall& call)
{
    // One part of the series is replaced by the argument and all three are handed back together.
    // With a stored series of (-400, -800, -100), SetDeltaFocus(50) passes (-400, -800, 50) and
    // leaves the sign of the step to the range setter, while SetFocus(-600) passes (-600, -600,
    // 0).
    TSimulation& s = call.simulation;
    const TSeries f = SeriesWithArgument(call, Part, {s.mFocusStart, s.mFocusEnd, s.mFocusIncrement});
    s.SetFocusRange(f.first, f.last, f.step);
}

// Serves both the plain focus and the start-focus codes, so for a series Focus() reports its first
// value.
void FirstFocus(TSimulationMemberCall& call) { ReturnNumber(call, call.simulation.mFocusStart); }
void LastFocus(TSimulationMemberCall& call) { ReturnNumber(call, call.simulation.mFocusEnd); }
void FocusStep(TSimulationMemberCall& call) { ReturnNumber(call, call.simulation.mFocusIncrement); }

// A microscope value read or written as it is stored, or scaled by the unit
// the script uses (Cs in mm, divergence in mrad).
template <float TMicroscope::*Field, int ScriptUnitsPerStored = 1> void GetField(TSimulationMemberCall& call)
{
    // The factor is the number of script units in one stored unit. A stored divergence of 0.0005
    // with a factor of 1000 is returned as 0.5 mrad.
    ReturnNumber(call, double(MicroscopeOf(call).*Field) * ScriptUnitsPerStored);
}

// The inverse of GetField: SetDivergence(0.5) divides by 1000 and stores 0.0005. The division is
// done in double because value is a double, so the integer factor does not truncate it.
template <float TMicroscope::*Field, int ScriptUnitsPerStored = 1> void SetField(TSimulationMemberCall& call)
{
    // The argument is read before the microscope is looked up, so a bad argument is reported first
    // and nothing has been written by then.
    const double value = call.Number(0);
    MicroscopeOf(call).*Field = float(value / ScriptUnitsPerStored);
}

// A stored cs3 of 1.2e7 Angstrom is returned as 1.2 mm.
void GetCs(TSimulationMemberCall& call) { ReturnNumber(call, MicroscopeOf(call).cs3 / kAngstromPerMillimetre); }
void GetCs5(TSimulationMemberCall& call) { ReturnNumber(call, MicroscopeOf(call).cs5 / kAngstromPerMillimetre); }
void SetCs(TSimulationMemberCall& call)
{
    // The float is widened by the double constant, so the product is formed in double and rounded
    // only when stored: 1.2 mm becomes 1.2e7 Angstrom.
    const float mm = call.Number(0);
    MicroscopeOf(call).cs3 = float(mm * kAngstromPerMillimetre);
}
void SetCs5(TSimulationMemberCall& call)
{
    const float mm = call.Number(0);
    MicroscopeOf(call).cs5 = float(mm * kAngstromPerMillimetre);
}

void SetVoltage(TSimulationMemberCall& call)
{
    const float kv = call.Number(0);
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // values; kv <= 0 would let a NaN through.
    if (!(kv > 0.0f))
        ScriptRuntimeError(QStringLiteral("The voltage must be a positive number of kV (it is %1)").arg(double(kv)));
    // Goes through the microscope's own setter rather than writing the field as SetField does,
    // which is why this code has a handler of its own.
    MicroscopeOf(call).SetVoltage(kv);
}

// The two values go out through the script's first and second arguments, and the call's result
// stays cleared. The microscope is looked up first, so neither output is touched when there is
// none.
void GetVibration(TSimulationMemberCall& call)
{
    const TMicroscope& m = MicroscopeOf(call);
    StoreOutputNumber(call, 0, m.vibrationSigmaA);
    StoreOutputNumber(call, 1, m.vibrationSigmaB);
}
void SetVibration(TSimulationMemberCall& call)
{
    // Both numbers are read before either field is written, so an error in the second argument
    // leaves the stored pair as it was.
    const float x = call.Number(0), y = call.Number(1);
    TMicroscope& m = MicroscopeOf(call);
    m.vibrationSigmaA = x;
    m.vibrationSigmaB = y;
}

// The phase plate: 0 without one; setters do nothing without one.
template <float TPhasePlate::*Field> void GetPlateField(TSimulationMemberCall& call)
{
    // The plate is optional, but the microscope is not: without a microscope this is still a
    // run-time error, and only a missing plate reads as 0.
    const TPhasePlate* p = MicroscopeOf(call).phasePlate.get();
    ReturnNumber(call, p ? p->*Field : 0.0);
}
template <float TPhasePlate::*Field> void SetPlateField(TSimulationMemberCall& call)
{
    // Read ahead of the plate test, so a bad argument is reported even when there is no plate to
    // take the value.
    const float v = call.Number(0);
    if (TPhasePlate* p = MicroscopeOf(call).phasePlate.get())
        p->*Field = v;
}

void GetMicroscope(TSimulationMemberCall& call)
{
    // The script value adopts a newly made object, so it never owns the microscope that belongs to
    // the simulation.
    call.result.AdoptMicroscope(new TScriptMicroscope(MicroscopeOf(call)));
}

// The argument is checked before anything is replaced; the simulation's
// microscope object stays (its document and windows point at it) and takes
// the values.
void SetMicroscope(TSimulationMemberCall& call)
{
    // With exactly one argument, the variable it names is tried first and the argument's own value
    // second. Any other count leaves v null and ends in the error below.
    TScriptVariable* v = call.Count() == 1 ? call.args.Variable(0) : nullptr;
    if (!v)
        v = call.Count() == 1 ? &call.args[0] : nullptr;
    // The type is tested before the microscope is fetched, so a null v, a wrong type and a null
    // microscope all give the same null source.
    const TScriptMicroscope* source = v && v->Type() == kScriptMicroscope ? v->Microscope() : nullptr;
    if (!source)
        ScriptRuntimeError("SetMicroscope must be called with a Microscope variable");
    TMicroscope& target = MicroscopeOf(call);
    // Nothing needs copying when the script variable refers to the simulation's own microscope.
    if (&target == source)
        return;
    // Assigns into the existing object instead of replacing the pointer, so addresses held
    // elsewhere stay valid.
    target = *source;
    // The assignment copies everything but the loose phase-plate values.
    target.phaseShift = source->phaseShift;
    target.phasePlateInnerRadius = source->phasePlateInnerRadius;
    target.phasePlateOuterRadius = source->phasePlateOuterRadius;
}

using M = TMicroscope;

// Pairs each code with a handler of the one signature the dispatcher calls. The template arguments
// fix the field and the unit factor at compile time, so a plain field needs only a line here. The
// factor for divergence must be the same in its getter and setter, or a value would not read back
// as it was set.
const TSimulationMemberCode kOpticsCodes[] = {
    {'gfoc', &FirstFocus},
    {'gfcS', &FirstFocus},
    {'gfcE', &LastFocus},
    {'gfcI', &FocusStep},
    {'sfoc', &SetFocusSeries<kWholeSeries>},
    {'sfcS', &SetFocusSeries<kSeriesFirst>},
    {'sfcE', &SetFocusSeries<kSeriesLast>},
    {'sfcI', &SetFocusSeries<kSeriesStep>},
    {'gtCs', &GetCs},
    {'gCs5', &GetCs5},
    {'stCs', &SetCs},
    {'sCs5', &SetCs5},
    {'gDel', &GetField<&M::focusSpread>},
    {'sDel', &SetField<&M::focusSpread>},
    {'gDiv', &GetField<&M::divergence, 1000>},
    {'sDiv', &SetField<&M::divergence, 1000>},
    {'gVol', &GetField<&M::voltage>},
    {'sVol', &SetVoltage},
    {'gVbX', &GetField<&M::vibrationSigmaA>},
    {'gVbY', &GetField<&M::vibrationSigmaB>},
    {'sVbX', &SetField<&M::vibrationSigmaA>},
    {'sVbY', &SetField<&M::vibrationSigmaB>},
    {'gVib', &GetVibration},
    {'sVib', &SetVibration},
    {'gPhs', &GetPlateField<&TPhasePlate::phaseShift>},
    {'gPhR', &GetPlateField<&TPhasePlate::innerRadius>},
    {'gPR2', &GetPlateField<&TPhasePlate::outerRadius>},
    {'sPhs', &SetPlateField<&TPhasePlate::phaseShift>},
    {'sPhR', &SetPlateField<&TPhasePlate::innerRadius>},
    {'sPR2', &SetPlateField<&TPhasePlate::outerRadius>},
    {'gMic', &GetMicroscope},
    {'sMic', &SetMicroscope},
};

} // namespace ScriptSimulationOpticsMembers

// The spans refer to namespace-level arrays that live as long as the program, so the returned
// family can be copied and kept freely.
TSimulationMemberFamily SimulationOpticsMembers()
{
    return {ScriptSimulationOpticsMembers::kOpticsRows, ScriptSimulationOpticsMembers::kOpticsCodes};
}
