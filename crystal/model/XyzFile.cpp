/*
 * Reads XYZ atom lists into a structure record and turns their Cartesian positions into fractions
 * of a box fitted around the atoms. One reader works on text in memory and allocates the atom
 * array from the count line; the other opens a file and collects atoms in a vector before it
 * allocates. Both refuse a file with fewer atoms than its count promises, number and sort the atom
 * types, and share the box calculation, which overwrites the positions in place.
 */
#include "crystal/model/XyzFile.h"

#include "core/Alerts.h"
#include "crystal/model/StructureFileLines.h"
#include "crystal/model/StructureText.h"
#include "crystal/model/TStructureFileRecord.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

using namespace structuretext;

namespace {

// Keeps an accepted count well inside std::int32_t, so the later casts lose nothing.
constexpr long long kMaxXyzAtoms = 10000000;

QString UnsupportedSymbol(const std::string& name, int atom)
{
    // The message prints -1 whatever the lookup returned, and cuts the name to 63 characters.
    return QString::asprintf("Unsupported atomic element number: %d from atomic symbol %s for atom number %d", -1,
                             name.substr(0, 63).c_str(), atom);
}

// Real sets the precision of the whole calculation, including the rounding of each position as it
// is read. Atoms at x = 0 and 3 give lo = -2 and an edge of 7, hence fractions 2/7 and 5/7. A
// single atom gets an edge of 4 and lands at 0.5, so the margin also keeps the divisor from being
// zero.
template <typename Real>
void BoxCell(TAtom* atoms, int count, TStructureFileRecord& rec)
{
    Real lo[3] = {Real(1e20), Real(1e20), Real(1e20)};
    Real hi[3] = {Real(-1e20), Real(-1e20), Real(-1e20)};
    for (int i = 0; i < count; ++i) {
        const Real p[3] = {Real(atoms[i].x), Real(atoms[i].y), Real(atoms[i].z)};
        for (int k = 0; k < 3; ++k) {
            if (p[k] < lo[k]) lo[k] = p[k];
            if (p[k] > hi[k]) hi[k] = p[k];
        }
    }
    Real edge[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] -= Real(2);
        edge[k] = hi[k] + Real(2) - lo[k];
    }
    // Replaces Cartesian values by fractions, so a second run over the same atoms would treat
    // fractions as Angstrom.
    for (int i = 0; i < count; ++i) {
        atoms[i].x = double((Real(atoms[i].x) - lo[0]) / edge[0]);
        atoms[i].y = double((Real(atoms[i].y) - lo[1]) / edge[1]);
        atoms[i].z = double((Real(atoms[i].z) - lo[2]) / edge[2]);
    }
    rec.a = float(edge[0]);
    rec.b = float(edge[1]);
    rec.c = float(edge[2]);
    rec.alpha = rec.beta = rec.gamma = 90.0f;
}

} // namespace

void MakeXyzBoxCell(TAtom* atoms, int count, TStructureFileRecord& rec, bool singlePrecision)
{
    // Without atoms the start values would survive and give negative edges; the record's cell is
    // left as it was.
    if (count < 1)
        return;
    if (singlePrecision)
        BoxCell<float>(atoms, count, rec);
    else
        BoxCell<double>(atoms, count, rec);
}

bool TStructureFileRecord::ReadXyzFile(const QByteArray& text)
{
    SetDefaults(false);
    readOk = true;
    LineReader in(text, true);
    QByteArray line;
    std::vector<Field> f;

    if (!in.Next(line))
        return Fail(*this, "Error reading number of atoms", 1);
    // A first line that does not scan as an integer leaves the count at 1 instead of failing.
    long long n = 1;
    if (Scan(line.constData(), "d", f) == 1)
        n = f[0].i;
    const int countLine = in.LineNumber();

    // The second line is read on trial. If it already holds a name and three numbers it is the
    // first atom, and the reader goes back to this position; a comment of that shape is treated
    // the same way.
    const int afterFirst = in.Position();
    const int afterFirstLine = in.LineNumber() + 1;
    if (!in.Next(line))
        return Fail(*this, "Error reading the File. EOF found", countLine + 1);
    if (Scan(line.constData(), "sfff", f) == 4)
        in.Seek(afterFirst, afterFirstLine);   // no comment line: this is the first atom

    // Tested after the second line is read, so a count of 0 with no line after it is reported as
    // an early end of file.
    if (n == 0)
        return Fail(*this, "The file contains no atoms", countLine);
    if (n < 0)
        return Fail(*this, "Error reading number of atoms", countLine);
    // A count far beyond what the text can hold is refused before anything is reserved.
    if (n > kMaxXyzAtoms || n > in.Remaining() / 7 + 1)
        return Fail(*this, "Too many atoms in the structure Unable to allocate memory", countLine);
    // By now n is at most a seventh of in.Remaining() plus one, so 70 left allows 11 atoms.
    TAtomArray* array = nullptr;
    try {
        array = new TAtomArray(std::int32_t(n));
    } catch (const std::bad_alloc&) {
        return Fail(*this, "Too many atoms in the structure Unable to allocate memory", countLine);
    }
    // The record owns the array from here, so the error returns below need not delete it.
    ReplaceAtoms(array);

    for (int k = 0; k < n; ++k) {
        if (!in.Next(line))   // atoms the count promises are never made up
            return Fail(*this, QString::asprintf("Found only %d of %lld atoms: line 1 counts atoms the file does not hold",
                                                 k, n), countLine);
        if (Scan(line.constData(), "sfff", f) < 4)
            return Fail(*this, QString::asprintf("Error reading atom coordinates for atom # %d", k + 1), in.LineNumber());
        char symbol[16];
        char label[TAtom::kLabelSize];
        SplitElementName(f[0].s.c_str(), symbol, sizeof symbol, label, sizeof label);
        const int z = AtomicNumberFromElementName(symbol);
        if (z < 1)
            return Fail(*this, UnsupportedSymbol(f[0].s, k + 1), in.LineNumber());
        TAtom& atom = array->atoms[k];
        atom.x = f[1].d;
        atom.y = f[2].d;
        atom.z = f[3].d;
        // The scanned fields carry no type, B or occupancy. The type is a placeholder until
        // AssignAtomTypes runs.
        atom.type = 1;
        atom.b = 0.5;
        atom.occupancy = 1.0;
        atom.SetElement(z);
        atom.SetLabel(label);
        atom.ApplyElementTables();
    }
    numberOfAtoms = std::int32_t(n);
    // B is the same for every atom, so there is one type per element entry. Numbering before the
    // sort makes the numbers follow the order in the file.
    numberOfAtomTypes = std::int16_t(AssignAtomTypes(array->atoms, array->count));
    SortAtomsByType(array->atoms, array->count);
    MakeXyzBoxCell(array->atoms, array->count, *this, false);
    readOk = true;
    return true;
}

// Does not call SetDefaults: fields not assigned here keep the values the caller put in rec.
bool ReadXyzDocumentFile(const QString& path, TStructureFileRecord& rec)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return structuretext::Fail(rec, QStringLiteral("Error opening the file ") + QFileInfo(path).fileName(), 0);
    const QByteArray text = file.readAll();
    file.close();
    rec.spaceGroup = 1;
    rec.gMax = 2.0f;
    const double zone[4] = {0, 0, 1, 0};
    for (int i = 0; i < 4; ++i)
        rec.zoneAxisAsRead[i] = rec.zoneAxis[i] = zone[i];

    LineReader in(text, false);
    QByteArray line;
    std::vector<Field> f;
    if (!in.Next(line, 4096) || Scan(line.constData(), "d", f) != 1 || f[0].i < 1 || f[0].i > kMaxXyzAtoms)
        return Fail(rec, "Error reading the number of atoms in the file", 1);
    const long long n = f[0].i;
    // Always consumed as the comment, whatever it holds. If it is missing, the loop finds no atoms
    // and the count check below fails.
    in.Next(line, 4096);   // comment

    // The atoms are collected as the lines hold them: the count on line 1 reserves
    // nothing, and a count beyond the lines present is refused, never made up.
    std::vector<TAtom> found;
    while (qsizetype(found.size()) < n && in.Next(line, 4096)) {
        if (line.trimmed().isEmpty())
            continue;
        // One field is enough for an atom; a missing coordinate keeps the value TAtom starts with.
        // A colour needs all seven fields, so a line with five or six gets the element style.
        const int got = Scan(line.constData(), "sffffff", f);
        if (got < 1)
            continue;
        const int number = int(found.size()) + 1;
        char symbol[16];
        SplitElementName(f[0].s.c_str(), symbol, sizeof symbol, nullptr, 0);
        const int z = AtomicNumberFromElementName(symbol);
        if (z < 1 || z > kElementTableCount)
            return Fail(rec, UnsupportedSymbol(f[0].s, number), in.LineNumber());
        TAtom atom;
        if (got > 1) atom.x = f[1].d;
        if (got > 2) atom.y = f[2].d;
        if (got > 3) atom.z = f[3].d;
        // One infinite coordinate would make a box edge infinite and spoil that fraction for every
        // atom.
        if (!std::isfinite(atom.x) || !std::isfinite(atom.y) || !std::isfinite(atom.z))
            return Fail(rec, QString::asprintf("Error reading atom coordinates for atom # %d", number), in.LineNumber());
        atom.SetElement(z);
        atom.type = 1;
        atom.occupancy = 1.0;
        atom.b = 0.5;
        if (got == 7) {
            // Maps 0..1 to 16 bits with clamping: 0.5 gives 32768, -0.2 gives 0 and 1.7 gives
            // 65535.
            auto frac = [](double v) {
                const double c = v * 65535.0;
                return std::uint16_t(c <= 0 ? 0 : (c >= 65535 ? 65535 : std::lround(c)));
            };
            atom.color = TRGB16Color{frac(f[4].d), frac(f[5].d), frac(f[6].d)};
        } else {
            atom.SetElementStyle();
        }
        found.push_back(atom);
    }
    const int read = int(found.size());
    if (read < n)
        return Fail(rec, QString::asprintf("Found only %d of %lld atoms: line 1 counts atoms the file does not hold",
                                           read, n), 1);
    TAtomArray* array = nullptr;
    try {
        array = new TAtomArray(std::int32_t(read));
    } catch (const std::bad_alloc&) {
        return Fail(rec, "Too many atoms in the structure Unable to allocate memory", 1);
    }
    std::copy(found.begin(), found.end(), array->atoms);
    found = {};
    // Done only after every check has passed, so a failed read leaves the record's earlier atoms
    // in place.
    rec.ReplaceAtoms(array);
    rec.numberOfAtoms = std::int32_t(read);
    rec.alpha = rec.beta = rec.gamma = 90.0f;
    MakeXyzBoxCell(array->atoms, read, rec, true);
    rec.numberOfAtomTypes = std::int16_t(AssignAtomTypes(array->atoms, array->count));
    SortAtomsByType(array->atoms, array->count);
    rec.calculationState = 1;
    rec.numberOfOperators = 1;
    rec.readOk = true;
    return true;
}
