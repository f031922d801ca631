/*
 * Turns a specimen's cell and its simulation's microscope into structure-file text and saves it,
 * either as one file for the whole cell or as one file per slab along c. Both writers work on a
 * copy of the cell's atoms, format it with the same function and save through the same text
 * writer. The slab path also uses the copies' inclusion values as "not yet placed" flags: they are
 * all set first, each slab clears those of the atoms it takes, and whatever is still set at the
 * end is counted as left over.
 */
#include "simulation/engine/SpecimenStructureFiles.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>

#include "microscope/TMicroscope.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"

namespace specimen_structure_files {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kSliceTolerance = 1e-4;  // A

// The attribute lets the compiler check the arguments against the format. It sits on a separate
// declaration because GCC does not accept it there on a definition.
void Add(QByteArray& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Add(QByteArray& out, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    // A %s argument is read as UTF-8, and characters outside Latin-1 are lost in the conversion.
    out += QString::vasprintf(format, ap).toLatin1();  // C-locale numbers
    va_end(ap);
}

bool WriteText(const QString& path, const QByteArray& text, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        error = QStringLiteral("Failed to write to the file %1").arg(path);
        return false;
    }
    // QFile buffers its writes, so a full disk may show only at the flush. The old content is
    // already gone by then, because opening truncates the file.
    if (file.write(text) != text.size() || !file.flush()) {
        error = QStringLiteral("Failed to write to the file %1: %2").arg(path, file.errorString());
        return false;
    }
    file.close();
    return true;
}

// Returns copies, so callers may sort and flag them without touching the const specimen. A null
// array or a negative count gives an empty list.
std::vector<TAtom> CellAtoms(const TSpecimen& s)
{
    std::vector<TAtom> atoms;
    if (s.atoms)
        atoms.assign(s.atoms, s.atoms + std::max(0, s.atomCount));
    return atoms;
}

} // namespace specimen_structure_files

using namespace specimen_structure_files;

// The numeric lines carry no labels, so their order alone tells the values apart.
QByteArray FormatSpecimenStructureFile(const TSpecimen& s, const TSimulation& sim, const std::vector<TAtom>& atoms,
                                       double cLength, double thickness, bool sliceFile)
{
    // Types numbered 1.. in the order of the atoms' own type numbers.
    std::map<int, int> types;
    for (const TAtom& a : atoms)
        types.emplace(int(a.type), 0);
    int next = 1;
    // The map iterates in ascending key order: atoms of types 7, 3, 7 give 3 -> 1 and 7 -> 2.
    // Numbering starts afresh for each file, so one type may have different numbers in two slabs.
    for (auto& t : types)
        t.second = next++;

    QByteArray out;
    out += "Quorel Structure File\n";
    out += "1\n";
    Add(out, "%f %f %f %f %f %f\n", s.a, s.b, cLength, s.alpha * kDegreesPerRadian, s.beta * kDegreesPerRadian,
        s.gamma * kDegreesPerRadian);
    Add(out, "%f\n", double(s.gMax));
    out += "0 0 1\n";
    out += "1 1\n";
    Add(out, "%d %d\n", int(atoms.size()), int(types.size()));
    for (const TAtom& a : atoms)
        Add(out, "%d %s %f %f %f %f %f\n", types[int(a.type)], a.element ? a.element : "X", a.x, a.y, a.z, a.b,
            a.occupancy);
    TMicroscope fallback;
    const TMicroscope& m = sim.mMicroscope ? *sim.mMicroscope : fallback;
    Add(out, "%s %f %f %f %f %f %f %f %f %f %f %f %f %d\n", m.name.empty() ? "Microscope" : m.name.c_str(),
        double(m.cs3) * 1e-7, double(m.focusSpread), double(m.divergence) * 1e3, double(m.astigmatism2FoldMagnitude),
        double(m.astigmatism2FoldAngle), double(m.astigmatism3FoldMagnitude), double(m.astigmatism3FoldAngle),
        double(m.comaMagnitude), double(m.comaAngle), double(m.astigmatism5FoldMagnitude),
        double(m.astigmatism5FoldAngle), double(m.phaseShift), sim.mStrongCentralBeam ? 1 : 0);
    Add(out, "%f\n", double(m.voltage));
    out += "0.000000 0.000000\n";
    Add(out, "%f\n", thickness);
    out += "NO\n";
    // A range needs both a step and two different ends. Focus -400, end -600, step -50 writes all
    // three values; with step 0 only -400 is written.
    if (m.focusIncrement != 0 && m.focus != m.focusEnd)
        Add(out, "%f,%f,%f\n", double(m.focus), double(m.focusEnd), double(m.focusIncrement));
    else
        Add(out, "%f\n", double(m.focus));
    Add(out, "%f %f\n %f %f %f %f\n", double(m.objectiveApertureOuter), double(m.objectiveApertureInner),
        m.apertureCenterHK[0], m.apertureCenterHK[1], m.opticAxisHK[0], m.opticAxisHK[1]);
    out += "x,y,z\n";
    Add(out, "%d\n", 1);
    Add(out, "%f %f %f\n", double(m.vibrationSigmaA), double(m.vibrationSigmaB), double(m.vibrationAngle));
    const TAbsorptionParameters& ab = s.absorption;
    // No newline here: each branch below finishes this line.
    Add(out, "%d", ab.type);
    if (ab.type == TAbsorptionParameters::kPercentage)
        Add(out, " %f %d\n", double(ab.percentage), ab.lenzModel ? 1 : 0);
    else if (ab.type == TAbsorptionParameters::kInelasticFactors)
        Add(out, " %f %f %f %d\n", double(ab.parameters[0]), double(ab.parameters[1]), double(ab.parameters[2]),
            ab.lenzModel ? 1 : 0);
    else
        out += "\n";
    out += sliceFile ? QByteArray("0\n")
                     : QByteArray("1 0.500000 0.500000 0.500000 0.500000 0.500000 0.500000 0.500000 0.500000 "
                                  "0.500000\n");
    Add(out, "%f\n", double(m.minimumLensIntensity));
    return out;
}

bool WriteSpecimenUnitCell(const TSpecimen& s, const TSimulation& sim, QString& path, QString& error)
{
    if (path.isEmpty()) {
        error = QStringLiteral("No file name was given for the unit cell");
        return false;
    }
    // The caller's path is changed too. Only a missing suffix is filled in: "cell" becomes
    // "cell.at", while "cell.v2" stays.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".at");
    return WriteText(path, FormatSpecimenStructureFile(s, sim, CellAtoms(s), s.c, s.c, false), error);
}

// Every atom is tested for each slab, so sorting affects only the order of the result. Atoms taken
// are flagged in the caller's list, which must therefore be passed on unchanged from slab to slab.
std::vector<TAtom> TakeSliceAtoms(std::vector<TAtom>& sorted, double c, int n, int j)
{
    std::vector<TAtom> slice;
    if (n < 1 || !(c > 0.0))
        return slice;
    const double t = c / n;
    for (TAtom& a : sorted) {
        if (a.inclusion == 0.0f)
            continue;
        const double h = c * a.z;
        // With c = 10 and n = 4, t is 2.5 and the edge between slabs 0 and 1 moves down to 2.4999.
        // An atom at height 2.49995 thus goes to slab 1, with a z of about -0.00002.
        if (h - j * t > -kSliceTolerance && h < (j + 1) * t - kSliceTolerance) {
            TAtom copy = a;
            copy.z = (h - j * t) / t;
            copy.inclusion = 1.0f;
            slice.push_back(copy);
            a.inclusion = 0.0f;
        }
    }
    return slice;
}

QStringList SliceFilePaths(const QString& folder, const QString& base, int n)
{
    QStringList paths;
    for (int j = 0; j < n; ++j)
        paths << folder + QLatin1Char('/') + base + QStringLiteral("_%1.at").arg(j);
    return paths;
}

bool WriteSpecimenSliceFiles(const TSpecimen& source, const TSimulation& sim, int n, const QString& folder,
                             const QString& base, TSliceFilesResult& result, QString& error)
{
    // Cleared before the checks, so after a failure it lists only files written by this call.
    result = TSliceFilesResult{};
    if (n < 1 || n > 10000) {
        error = QStringLiteral("The number of slices must lie between 1 and 10000 (not %1)").arg(n);
        return false;
    }
    if (!(source.c > 0.0)) {
        error = QStringLiteral("The specimen cell has no length along c");
        return false;
    }
    std::vector<TAtom> atoms = CellAtoms(source);
    // TakeSliceAtoms skips atoms with inclusion 0, so values brought over from the specimen must
    // not remain.
    for (TAtom& a : atoms)
        a.inclusion = 1.0f;
    if (!atoms.empty())
        SortAtomsByZ(atoms.data(), int(atoms.size()));
    const double t = source.c / n;
    const QStringList paths = SliceFilePaths(folder, base, n);
    for (int j = 0; j < n; ++j) {
        const std::vector<TAtom> slice = TakeSliceAtoms(atoms, source.c, n, j);
        // A slab without atoms still gets its file, with zero atoms and types.
        const QByteArray text = FormatSpecimenStructureFile(source, sim, slice, t, double(sim.mThicknessEnd), true);
        QString why;
        if (!WriteText(paths[j], text, why)) {
            error = QStringLiteral("Unable to open the file %1 !").arg(paths[j]);
            return false;
        }
        result.paths << paths[j];
    }
    // An atom at z = 1 ends up here, since the last slab stops 1e-4 A below c.
    result.leftOver = int(std::count_if(atoms.begin(), atoms.end(), [](const TAtom& a) { return a.inclusion != 0.0f; }));
    return true;
}
