#pragma once
// Members of simulation script values (type 18), shared by the family files:
// each family keeps its rows (with their place in the help listing) and the
// handlers of its codes; the dispatcher merges the rows into one table in
// listing order and runs the handler of the row's code. Rows that share a
// code share one behaviour.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <span>

#include "script/interpreter/ScriptMembers.h"

class TArray;
class TImage;
class TSimulation;
class TSimulationDocument;
class TSpecimen;
class TScriptVariable;

// What one member call works on. The specimen is never absent here.
struct TSimulationMemberCall {
    TScriptVariable& object;
    TSimulation& simulation;
    TSpecimen& specimen;
    QByteArray name; // lower-cased
    TScriptArguments& args;
    TScriptVariable& result;

    int Count() const { return args.Count(); }
    // The argument as a number (the number reader's messages otherwise; a
    // missing argument reads as the untyped "arg").
    float Number(int i) const;
    // The argument, or the default when the call left it out.
    float NumberOr(int i, float fallback) const;
    // Truncated toward zero.
    int Int(int i) const;
    int IntOr(int i, int fallback) const;
};

using TSimulationMemberHandler = void (*)(TSimulationMemberCall& call);

struct TSimulationMemberRow {
    int position; // 1-based place in the table
    ScriptMemberEntry entry;
};

struct TSimulationMemberCode {
    std::uint32_t code;
    TSimulationMemberHandler handler;
};

struct TSimulationMemberFamily {
    std::span<const TSimulationMemberRow> rows;
    std::span<const TSimulationMemberCode> handlers;
};

// The families, each in its own file.
TSimulationMemberFamily SimulationCalculationMembers();
TSimulationMemberFamily SimulationResultMembers();
TSimulationMemberFamily SimulationOpticsMembers();
TSimulationMemberFamily SimulationApertureMembers();
TSimulationMemberFamily SimulationCellMembers();
TSimulationMemberFamily SimulationAtomMembers();

// The whole table in listing order, ended by a row whose name is null.
const ScriptMemberEntry* SimulationMemberTable();
constexpr int kSimulationMemberCount = 174;

// An image over a result array of the simulation: pixel axes at the
// specimen's in-plane cell angle, physical size a sin(beta) x b sin(alpha)
// (Angstrom), scales per pixel to match. Takes the array.
TImage* SimulationResultImage(TArray* array, const TSpecimen& specimen);
// a sin(beta) and b sin(alpha) of the specimen cell.
double SimulationImageWidth(const TSpecimen& specimen);
double SimulationImageHeight(const TSpecimen& specimen);

// The electron wavelength (A) of the simulation's microscope; a run-time
// error when the simulation has none.
float SimulationWavelength(const TSimulation& simulation);
// The specimen cell as the tilt conversions take it.
struct TCellGeometry;
void SpecimenCellGeometry(const TSpecimen& specimen, TCellGeometry& cell);

// A (first, last, step) series with one part replaced by the call's first
// number; kWholeSeries makes it (t, t, 0). The simulation's series
// setters take it.
enum TSeriesPart : int { kWholeSeries = -1, kSeriesFirst = 0, kSeriesLast = 1, kSeriesStep = 2 };
struct TSeries {
    double first, last, step;
};
TSeries SeriesWithArgument(TSimulationMemberCall& call, TSeriesPart part, const TSeries& current);

// The variable an output argument names; a number stored the way the
// conventions say (an int variable keeps int).
void StoreOutputNumber(TSimulationMemberCall& call, int i, double value);
