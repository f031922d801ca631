// The simulation object's member table, its dispatcher and its help listing.
#include "script/interpreter/ScriptSimulationMembers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/Alerts.h"
#include "core/numerics/ScriptError.h"
#include "image/CalibrationUnit.h"
#include "image/TArray.h"
#include "microscope/TMicroscope.h"
#include "script/interpreter/ScriptMemberSupport.h"
#include "script/interpreter/TScriptVariable.h"
#include "simulation/engine/TSImage.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"

namespace ScriptSimulationMemberDispatch {

// The name table and the handler lookup both draw on this one list, so a new family needs an entry
// here and a larger array size. The families hand out spans, so no rows are copied.
std::array<TSimulationMemberFamily, 6> SimulationMemberFamilies()
{
    return {SimulationCalculationMembers(), SimulationResultMembers(), SimulationOpticsMembers(),
            SimulationApertureMembers(),    SimulationCellMembers(),   SimulationAtomMembers()};
}

// Scans the families in order and returns the first handler whose code matches.
// CallSimulationMember answers a null return with an alert.
TSimulationMemberHandler SimulationHandlerOf(std::uint32_t code)
{
    for (const TSimulationMemberFamily& family : SimulationMemberFamilies())
        for (const TSimulationMemberCode& c : family.handlers)
            if (c.code == code)
                return c.handler;
    return nullptr;
}

} // namespace ScriptSimulationMemberDispatch

const ScriptMemberEntry* SimulationMemberTable()
{
    using namespace ScriptSimulationMemberDispatch;
    // Built on the first call and kept as a static, so the pointer returned below stays valid for
    // later lookups and listings.
    static const std::vector<ScriptMemberEntry> table = [] {
        std::vector<TSimulationMemberRow> rows;
        for (const TSimulationMemberFamily& family : SimulationMemberFamilies())
            rows.insert(rows.end(), family.rows.begin(), family.rows.end());
        // Families interleave in the listing: "exitwave" at 19 comes from the results family and
        // "focus" at 20 from the optics family, so the merged rows must be sorted by position.
        std::sort(rows.begin(), rows.end(),
                  [](const TSimulationMemberRow& l, const TSimulationMemberRow& r) { return l.position < r.position; });
        std::vector<ScriptMemberEntry> entries;
        for (const TSimulationMemberRow& row : rows)
            entries.push_back(row.entry);
        // Users of the table get a bare pointer without a length; this null name marks the end.
        entries.push_back({nullptr, 0, nullptr});
        return entries;
    }();
    return table.data();
}

float TSimulationMemberCall::Number(int i) const { return ScriptNumberArgument(args, i); }

// The fallback covers only an argument that was left out; one that is present goes through the
// same reader as in Number.
float TSimulationMemberCall::NumberOr(int i, float fallback) const
{
    return i < args.Count() ? ScriptNumberArgument(args, i) : fallback;
}

int TSimulationMemberCall::Int(int i) const { return ScriptTruncatedArgument(args, i); }

int TSimulationMemberCall::IntOr(int i, int fallback) const
{
    return i < args.Count() ? ScriptTruncatedArgument(args, i) : fallback;
}

// Works on a copy, so the caller has to write the series back. With current (100, 500, 50) and an
// argument of 900, kSeriesLast gives (100, 900, 50) and kWholeSeries gives (900, 900, 0).
TSeries SeriesWithArgument(TSimulationMemberCall& call, TSeriesPart part, const TSeries& current)
{
    const double value = call.Number(0);
    TSeries series = current;
    switch (part) {
    case kWholeSeries: series = {value, value, 0.0}; break;
    case kSeriesFirst: series.first = value; break;
    case kSeriesLast: series.last = value; break;
    case kSeriesStep: series.step = value; break;
    }
    return series;
}

void StoreOutputNumber(TSimulationMemberCall& call, int i, double value)
{
    SetVariableNumber(ScriptOutputArgument(call.args, i, call.name.constData()), float(value));
}

// A positive stored wavelength wins; otherwise one is computed from the voltage and returned
// without being stored. The helper also fills sigma, which is not needed here.
float SimulationWavelength(const TSimulation& simulation)
{
    const TMicroscope* m = simulation.mMicroscope;
    if (!m)
        ScriptRuntimeError("The simulation has no microscope");
    if (m->wavelength > 0.0f)
        return m->wavelength;
    float lambda = 0, sigma = 0;
    ElectronWavelengthAndSigma(m->voltage, &lambda, &sigma);
    return lambda;
}

void SpecimenCellGeometry(const TSpecimen& specimen, TCellGeometry& cell) { CrystalCellGeometry(specimen, cell); }

double SimulationImageWidth(const TSpecimen& specimen) { return specimen.a * specimen.sinBeta; }
double SimulationImageHeight(const TSpecimen& specimen) { return specimen.b * specimen.sinAlpha; }

// The array is deleted here, so the caller's pointer is dead afterwards. A width of 40 Angstrom
// over 400 pixels gives a scale of 0.1 per pixel.
TImage* SimulationResultImage(TArray* array, const TSpecimen& specimen)
{
    auto* image = new TSImage(*array, specimen.GetCellAngle());
    delete array;
    const double w = SimulationImageWidth(specimen), h = SimulationImageHeight(specimen);
    image->SetCalibrationUnit(kUnitAngstrom);
    image->SetScale(float(w / image->Width()), float(h / image->Height()));
    image->UpdateUnitStrings();
    return image;
}

void CallSimulationMember(TScriptVariable& object, const QByteArray& member, TScriptArguments& args,
                          TScriptVariable& result)
{
    using namespace ScriptSimulationMemberDispatch;
    const QByteArray name = member.toLower();
    TSimulation* simulation = object.Simulation();
    // The call record below holds references to both objects, so both pointers are checked before
    // they are dereferenced.
    if (!simulation || !simulation->mSpecimen) {
        ClearScriptVariable(ScriptResult());
        ScriptRuntimeError("The Specimen Object is nullptr");
    }
    // Cleared before the handler runs, so a member that returns nothing leaves no earlier value
    // behind.
    ClearScriptVariable(result);
    const ScriptMemberEntry* row = FindScriptMemberRow(SimulationMemberTable(), name);
    if (!row)
        ScriptRuntimeError(QStringLiteral("%1 is not a member function of class Simulation").arg(QLatin1String(name)));
    const TSimulationMemberHandler handler = SimulationHandlerOf(row->code);
    // A listed name without a handler shows an alert and returns with the result still cleared,
    // while an unknown name is a run-time error.
    if (!handler) {
        ShowAlert(QStringLiteral("Function '%1'not yet implemented").arg(QLatin1String(name)));
        return;
    }
    TSimulationMemberCall call{object, *simulation, *simulation->mSpecimen, name, args, result};
    handler(call);
}

void ListSimulationMembers()
{
    ListScriptMembers(SimulationMemberTable(), "Available Simulation Member Functions:\n\n");
}
