// Simulation members of the specimen's atoms: positions, occupancies and
// temperature factors, listings, random displacement, relaxation, energies
// and structure factors. Atoms are counted from 1; an index out of range is
// a log line and changes nothing. A position given in a form the member does
// not know stops the script: no atom is ever moved to a default place.
#include <QFileInfo>
#include <cmath>
#include <memory>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "core/numerics/Matrix.h"
#include "core/numerics/ScriptError.h"
#include "core/numerics/TString.h"
#include "crystal/model/AtomTypes.h"
#include "crystal/model/TAtom.h"
#include "crystal/model/TCrystal.h"
#include "script/interpreter/ScriptMemberSupport.h"
#include "script/interpreter/ScriptSimulationMembers.h"
#include "script/interpreter/TScriptVariable.h"
#include "script/interpreter/ScriptSimulationSeams.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/energy/MolecularEnergy.h"
#include "simulation/engine/energy/SpecimenEnergy.h"

namespace ScriptSimulationAtomMembers {

const TSimulationMemberRow kAtomRows[] = {
    {16, {"displayneighbors", 'dNgh', "\tvoid DisplayNeighbors(bool show) - Displays neighbor connections"}},
    {18, {"disturb", 'dStr', "\tvoid Disturb(number maxAtomDisplacement) - Shifts all the atoms a random amount by a vector of length 0 -> maxAtomDisplacement"}},
    {27, {"getxyzposition", 'gAtX', "\t\tVector getXYZPosition(int index) - returns the position in x,y,z coordinates of atom number 'index' ( 1 - numAtoms )"}},
    {28, {"getabcposition", 'gAtA', "\t\tVector getABCPosition(int index) - returns the relative fractional position of atom number 'index' ( 1 - numAtoms )"}},
    {39, {"getatomposition", 'gPos', "\tvoid GetAtomPosition(number which, number x, number y, number z)\n\t\tVector GetAtomPosition(number which) - Gets the x,y,z position [Angstrom] of atom# 'which ( 1-> numAtoms)'"}},
    {40, {"getfractionalatomposition", 'gAtA', "\t\tvoid getFractionalAtomPosition(int index, number x, number y, number z)\n\t\tVector getFractionalAtomPosition(number which) - gets the relative fractional position of atom number 'index' ( 1 - numAtoms )"}},
    {61, {"getnumatoms", 'gNat', "number GetNumAtoms() - returns the number of Atoms in the Specimen"}},
    {88, {"lennardjonespotential", 'lnjP', "\tnumber lennardJonesPotential([int ndx]) - Calculate the Lennard-Jones Potential for astructure. If ndx is specified the potential associated with a given atom"}},
    {95, {"moveatom", 'mAtm', "\t\tvoid moveAtom(int index,Vector displacement)\n\t\tvoid moveAtom(int index,number dx, number dy, number dz) - moves the atom with index 'index'  ( 1 - numAtoms ) a shift in xyz[Angstrom] units"}},
    {96, {"optimizetersoff", 'trsM', "\t\tvoid Optimize(number forceConstant=10],[bool save = false]) -Optimize the C-C structure by minimizing the Tersoff Bond Energy"}},
    {97, {"optimizevereze", 'frch', "\t\tvoid OptimizeVereze(number forceConstant=10],[bool save = false]) -Optimize the C-C structure by minimizing the Tersoff+LennardJones Bond Energy"}},
    {98, {"optimizelennardjones", 'LnJn', "\t\tvoid OptimizeLennardJones([bool save = false]) -Optimize the Structure by minimizing the Lennard Jones Bond Energy"}},
    {101, {"printatominfo", 'pAnf', "\t\tvoid PrintAtomInfo(number which = 0 -- all) - Prints the position (fractional position), dw-factor and occupancy of atom# 'which' 0 implies all"}},
    {102, {"printneighborinfo", 'pNgh', "\t\tvoid PrintNeighborInfo([number which = 0 -- all]) - Prints the neighbors off all or atom# 'which' default=0 implies all"}},
    {105, {"randomize", 'dStr', "\tvoid Randomize(number maxAtomDisplacement) - Shifts all the atoms a random amount by a vector of length 0 -> maxAtomDisplacement"}},
    {107, {"setatomdebyewallerfactor", 'sDwI', "void SetAtomDebyeWallerFactor(number which, number occupancy) - Sets the debye-waller factor of atom# 'which'"}},
    {108, {"setatomdebyewallerfactor", 'sDwI', "void SetAtomDebyeWallerFactor(String atomic-symbol, number occupancy) - Sets the debye-waller factor of all atoms with specified 'atomic-symbol'"}},
    {109, {"setatomoccupancy", 'sOcI', "\tvoid SetAtomOccupancy(number which, number occupancy) - Sets the occupancy factor of atom# 'which'"}},
    {110, {"setatomoccupancy", 'sOcI', "\tvoid SetAtomOccupancy(string atomic-symbol, number occupancy) - Sets the occupancy factor of all atoms with specified 'atomic symbol'"}},
    {111, {"setatommeansquaredisplacement", 'sR2I', "\tvoid SetAtomMeanSquareDisplacement(number which, number the-mean-of-the-squared-displacement) - Sets the debye-waller factor of atom# 'which'"}},
    {112, {"setatommeansquaredisplacement", 'sR2I', "\tvoid SetAtomMeanSquareDisplacement(String atomic-symbol, number the-mean-of-the-squared-displacement) - Sets the debye-waller factor of all atoms with specified 'atomic symbol'"}},
    {113, {"setatomposition", 'sPos', "\tvoid SetAtomPosition(number which, number x, number y, number z) - Sets the position in Angstrom of atom# 'which'"}},
    {118, {"setfractionalatomposition", 'sAtA', "\t\tvoid setFractionalAtomPosition(int index, Vector pos) - sets the relative fractional position of atom number 'index' ( 1 - numAtoms )"}},
    {121, {"setbondlength", 'sBLn', "\t\tvoid SetBondLength(string element1, string element2, number distance) -  - Sets Optimum Bond Length between two atom types"}},
    {171, {"structurefactor", 'strF', "\tvoid StructureFactor(number H, number K, number L) - Returns the structure factor for the reflection HKL"}},
    {172, {"tersoff", 'trsP', "\t\tnumber tersoff([int ndx]) - Calculate the Tershoff Potential for a C-C structure. If ndx is specified the potential associated with a given atom"}},
    {173, {"tersoffpotential", 'trsP', "\tnumber tersoffPotential([int ndx]) - Calculate the Tershoff Potential for a C-C structure. If ndx is specified the potential associated with a given atom"}},
};

// A shown specimen draws its atoms again.
void RedrawSpecimen(TSpecimen& specimen)
{
    if (specimen.GetWindow()) {
        specimen.BuildModel();
        specimen.CenterInView();
    }
    specimen.Invalidate();
}

// The 0-based atom of a 1-based index, or -1 after the log line.
int AtomIndex(TSimulationMemberCall& call, int oneBased)
{
    const int count = call.specimen.atomCount;
    if (oneBased < 1 || oneBased > count) {
        AppendToLog(QStringLiteral("Atom with index %1 is out of range [1 - %2]\n").arg(oneBased).arg(count));
        return -1;
    }
    return oneBased - 1;
}

// The position a call gives after its index: a vector (exactly two arguments)
// or three numbers (exactly four); false for any other form.
bool PositionArgument(TSimulationMemberCall& call, double out[3])
{
    if (call.Count() == 2 && call.args[1].Type() == kScriptVector) {
        const TDataVector* v = call.args[1].Vector();
        if (!v || v->Length() < 3)
            ScriptRuntimeError(QStringLiteral("%1: the position vector needs three elements").arg(QLatin1String(call.name)));
        for (int i = 0; i < 3; ++i)
            out[i] = v->Data()[i];
        return true;
    }
    if (call.Count() == 4 && IsScalarType(call.args[1].Type())) {
        for (int i = 0; i < 3; ++i)
            out[i] = call.Number(i + 1);
        return true;
    }
    return false;
}

void WrongPositionForm(TSimulationMemberCall& call)
{
    ScriptRuntimeError(QStringLiteral("Wrong arguments to '%1': use (int index, Vector position) or (int index, "
                                      "number x, number y, number z)")
                           .arg(QLatin1String(call.name)));
}

void ReturnPosition(TSimulationMemberCall& call, const double p[3])
{
    auto* v = new TDataVector(3);
    for (int i = 0; i < 3; ++i)
        v->Data()[i] = double(float(p[i]));
    call.result.AdoptVector(v);
}

// getatomposition (Cartesian) and getfractionalatomposition/getabcposition.
void GetPosition(TSimulationMemberCall& call, bool cartesian)
{
    if (call.Count() != 1 && call.Count() != 4)
        ScriptRuntimeError(QStringLiteral("Wrong number of arguments to 'void %1(int index,float x, float y,float z)' "
                                          "or 'Vector %1(int index)'")
                               .arg(QLatin1String(call.name)));
    if (call.Count() == 1)
        call.result.AdoptVector(nullptr); // a vector-typed result, empty until the atom is found
    const int i = AtomIndex(call, call.Int(0));
    if (i < 0)
        return;
    const TAtom& atom = call.specimen.atoms[i];
    double p[4] = {atom.x, atom.y, atom.z, 0.0};
    if (call.Count() == 1) {
        if (cartesian) {
            for (int k = 0; k < 3; ++k)
                p[k] = double(float(p[k]));
            call.specimen.FractionalToCartesian(p);
        }
        ReturnPosition(call, p);
        return;
    }
    if (cartesian)
        call.specimen.FractionalToCartesian(p);
    // The three variables are cleared and become numbers.
    for (int k = 0; k < 3; ++k)
        ClearVariableToNumber(ScriptOutputArgument(call.args, k + 1, call.name.constData()), float(p[k]));
}

void GetAtomPosition(TSimulationMemberCall& call) { GetPosition(call, true); }
void GetFractionalPosition(TSimulationMemberCall& call) { GetPosition(call, false); }

void GetNumAtoms(TSimulationMemberCall& call) { call.result.SetNumber(float(call.specimen.atomCount)); }

// The atom named by the call's index and the position that follows it; -1
// after the index's log line. A form the members do not know stops the script.
int AtomAndPosition(TSimulationMemberCall& call, double p[4])
{
    p[0] = p[1] = p[2] = p[3] = 0.0;
    if (!PositionArgument(call, p))
        WrongPositionForm(call);
    return AtomIndex(call, call.Int(0));
}

void StoreWrapped(TAtom& atom, const double p[4])
{
    atom.x = FractionalPart(p[0]);
    atom.y = FractionalPart(p[1]);
    atom.z = FractionalPart(p[2]);
}

// setatomposition (A, wrapped into the cell) and setfractionalatomposition (as given).
template <bool Cartesian> void SetPosition(TSimulationMemberCall& call)
{
    double p[4];
    const int i = AtomAndPosition(call, p);
    if (i < 0)
        return;
    TAtom& atom = call.specimen.atoms[i];
    if (Cartesian) {
        call.specimen.CartesianToFractional(p);
        StoreWrapped(atom, p);
    } else {
        atom.x = p[0];
        atom.y = p[1];
        atom.z = p[2];
    }
}

void MoveAtom(TSimulationMemberCall& call)
{
    double d[4];
    const int i = AtomAndPosition(call, d);
    if (i < 0)
        return;
    TAtom& atom = call.specimen.atoms[i];
    double p[4] = {atom.x, atom.y, atom.z, 0.0};
    call.specimen.FractionalToCartesian(p);
    for (int k = 0; k < 3; ++k)
        p[k] += d[k];
    call.specimen.CartesianToFractional(p);
    StoreWrapped(atom, p);
    RedrawSpecimen(call.specimen);
}

// Occupancy and temperature factor of one atom (by index) or of every atom
// of an element (by symbol, letter case ignored).
enum class TAtomField { kOccupancy, kTemperatureFactor, kMeanSquareDisplacement };

void SetAtomField(TSimulationMemberCall& call, TAtomField field)
{
    // A value left out is read as the empty argument: the script stops with
    // the number message.
    const double value = call.Number(1);
    auto store = [&](TAtom& atom) {
        switch (field) {
        case TAtomField::kOccupancy: atom.occupancy = value; break;
        case TAtomField::kTemperatureFactor: atom.b = value; break;
        case TAtomField::kMeanSquareDisplacement: atom.b = value * 0.6666666666666666; break;
        }
    };
    // A symbol that names no element matches no atom; any other first
    // argument changes nothing, and the script goes on.
    const TScriptVariable& first = call.args[0];
    if (IsScalarType(first.Type())) {
        const int i = AtomIndex(call, call.Int(0));
        if (i >= 0)
            store(call.specimen.atoms[i]);
    } else if (first.Type() == kScriptString && first.String()) {
        const int z = AtomicNumberFromSymbol(first.String()->ToQString().toLatin1().constData());
        for (int i = 0; z > 0 && i < call.specimen.atomCount; ++i)
            if (call.specimen.atoms[i].atomicNumber == z)
                store(call.specimen.atoms[i]);
    }
}

void SetOccupancy(TSimulationMemberCall& call) { SetAtomField(call, TAtomField::kOccupancy); }
void SetTemperatureFactor(TSimulationMemberCall& call) { SetAtomField(call, TAtomField::kTemperatureFactor); }
void SetMeanSquareDisplacement(TSimulationMemberCall& call)
{
    SetAtomField(call, TAtomField::kMeanSquareDisplacement);
}

void PrintAtom(const TSpecimen& specimen, int i)
{
    const TAtom& a = specimen.atoms[i];
    AppendToLog(QString::asprintf("Atom # %d: %s [%d]  pos = (%.4f , %.4f , %.4f); dw = %.4f; occ = %.4f\n", i + 1,
                                  a.element ? a.element : "?", int(a.atomicNumber), a.x, a.y, a.z, a.b, a.occupancy));
}

void PrintAtomInfo(TSimulationMemberCall& call)
{
    const int which = call.IntOr(0, 0);
    if (which == 0) {
        for (int i = 0; i < call.specimen.atomCount; ++i)
            PrintAtom(call.specimen, i);
        return;
    }
    const int i = AtomIndex(call, which);
    if (i >= 0)
        PrintAtom(call.specimen, i);
}

void PrintNeighbourInfo(TSimulationMemberCall& call)
{
    const int which = call.IntOr(0, 0);
    if (which != 0 && AtomIndex(call, which) < 0)
        return;
    call.specimen.ListNeighbourDistances(which);
}

void DisplayNeighbours(TSimulationMemberCall& call)
{
    call.specimen.showNeighbourBonds = call.IntOr(0, 1) > 0;
    RedrawSpecimen(call.specimen);
}

// After the atoms moved as a whole: they become the basis in P1, and the
// document's crystal takes them, with the specimen's cell, as its own basis
// (its drawn model is rebuilt when it is next needed). The document's window
// shows the moved atoms in a fresh copy of the specimen: the copy it showed
// holds the old ones.
void AtomsMoved(TSimulationMemberCall& call)
{
    call.specimen.ResetToP1Basis();
    TSimulationDocument* document = call.simulation.mDocument;
    if (document && document->Crystal())
        document->Crystal()->AdoptUnitCellAsBasis(call.specimen);
    RedrawSpecimen(call.specimen);
    if (const auto& show = ScriptSimulationSeams().showSpecimen; document && show)
        show(document);
}

void Disturb(TSimulationMemberCall& call)
{
    const float range = call.NumberOr(0, 0.5f);
    QString error;
    if (!call.specimen.RandomizeAtomPositions(range, error))
        ScriptRuntimeError(error);
    AtomsMoved(call);
}

// With the save flag a copy of the document holding the relaxed atoms is
// written beside it as "<base>-refined.<suffix>" (the writer's own ".at"
// suffix replaces another). A file that cannot be written stops the script.
void SaveRefinedCopy(TSimulationMemberCall& call, bool save)
{
    const TSimulationDocument* document = call.simulation.mDocument;
    if (!save || !document)
        return;
    auto copy = std::make_unique<TSimulationDocument>(*document);
    const QFileInfo info(document->path);
    copy->SetFilePath(info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("-refined.") +
                      info.suffix());
    QString error;
    if (!copy->Save(error))
        ScriptRuntimeError(error);
}

void OptimizeLennardJones(TSimulationMemberCall& call)
{
    const bool save = call.Count() >= 1 && call.Int(0) == 1;
    call.specimen.OptimizeLennardJones();
    AtomsMoved(call);
    SaveRefinedCopy(call, save);
}

double ForceConstant(TSimulationMemberCall& call)
{
    const float k = call.NumberOr(0, 10.0f);
    if (!(k >= 0.0f) || !std::isfinite(k))
        ScriptRuntimeError(QStringLiteral("%1: the force constant must be a number of at least 0").arg(QLatin1String(call.name)));
    return k;
}

void OptimizeTersoff(TSimulationMemberCall& call)
{
    const double k = ForceConstant(call);
    const bool save = call.Count() >= 2 && call.Int(1) == 1;
    call.specimen.OptimizeTersoff(k);
    AtomsMoved(call);
    SaveRefinedCopy(call, save);
}

void OptimizeTersoffInBlocks(TSimulationMemberCall& call)
{
    const double k = ForceConstant(call);
    const bool save = call.Count() >= 2 && call.Int(1) == 1;
    call.specimen.OptimizeTersoffInBlocks(k);
    AtomsMoved(call);
    SaveRefinedCopy(call, save);
}

// The energy of the structure, or of one atom (an index out of range stops
// the script rather than reading past the atoms).
void Energy(TSimulationMemberCall& call, double (*whole)(const TMolecularModel&),
            double (*ofAtom)(const TMolecularModel&, int))
{
    const TMolecularModel model = MolecularModelOf(call.specimen, call.specimen.bondLengths);
    if (call.Count() == 0) {
        call.result.SetNumber(float(whole(model)));
        return;
    }
    const int which = call.Int(0);
    if (which < 1 || which > model.Count())
        ScriptRuntimeError(QStringLiteral("Atom with index %1 is out of range [1 - %2]").arg(which).arg(model.Count()));
    call.result.SetNumber(float(ofAtom(model, which - 1)));
}

void Tersoff(TSimulationMemberCall& call) { Energy(call, &TersoffEnergy, &TersoffEnergyOfAtom); }
void LennardJones(TSimulationMemberCall& call) { Energy(call, &LennardJonesEnergy, &LennardJonesEnergyOfAtom); }

void StructureFactor(TSimulationMemberCall& call)
{
    const int h = call.Int(0), k = call.Int(1), l = call.Int(2);
    call.result.SetNumber(float(call.specimen.StructureFactorAmplitude(h, k, l)));
}

// The optimum distance of an element pair, replacing the entry of the same
// pair (in either order) when there is one.
void SetBondLength(TSimulationMemberCall& call)
{
    const TScriptArguments& a = call.args;
    // A fourth number counts only as the last argument; arguments past it are
    // passed over.
    const bool types = call.Count() >= 3 && a[0].Type() == kScriptString && a[0].String() &&
                       a[1].Type() == kScriptString && a[1].String() && IsScalarType(a[2].Type()) &&
                       (call.Count() != 4 || IsScalarType(a[3].Type()));
    if (!types) {
        AppendToLog("Argument types of parameters (string,string,number [,number]) do not match\n");
        return;
    }
    const QString first = a[0].String()->ToQString(), second = a[1].String()->ToQString();
    for (const QString& symbol : {first, second})
        if (symbol.size() > 10 || AtomicNumberFromSymbol(symbol.toLatin1().constData()) <= 0)
            ScriptRuntimeError(QStringLiteral("%1: '%2' is not an element symbol").arg(QLatin1String(call.name), symbol));
    const double distance = call.Number(2), extra = call.Count() == 4 ? call.Number(3) : 1.0;
    TMolecularModel pairs;
    pairs.bondLengths = call.specimen.bondLengths;
    pairs.SetBondLength(first, second, distance, extra);
    call.specimen.bondLengths = pairs.bondLengths;
}

// 'gAtX' has no behaviour: the dispatcher shows its alert.
const TSimulationMemberCode kAtomCodes[] = {
    {'gPos', &GetAtomPosition},
    {'gAtA', &GetFractionalPosition},
    {'gNat', &GetNumAtoms},
    {'sPos', &SetPosition<true>},
    {'sAtA', &SetPosition<false>},
    {'mAtm', &MoveAtom},
    {'sOcI', &SetOccupancy},
    {'sDwI', &SetTemperatureFactor},
    {'sR2I', &SetMeanSquareDisplacement},
    {'pAnf', &PrintAtomInfo},
    {'pNgh', &PrintNeighbourInfo},
    {'dNgh', &DisplayNeighbours},
    {'dStr', &Disturb},
    {'LnJn', &OptimizeLennardJones},
    {'trsM', &OptimizeTersoff},
    {'frch', &OptimizeTersoffInBlocks},
    {'trsP', &Tersoff},
    {'lnjP', &LennardJones},
    {'strF', &StructureFactor},
    {'sBLn', &SetBondLength},
};

} // namespace ScriptSimulationAtomMembers

TSimulationMemberFamily SimulationAtomMembers()
{
    return {ScriptSimulationAtomMembers::kAtomRows, ScriptSimulationAtomMembers::kAtomCodes};
}
