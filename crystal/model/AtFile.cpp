/*
 * Reads and writes the text form of a crystal structure, in which a line's position alone tells
 * its meaning. ParseAtText takes the lines in order, from title and cell through atoms, microscope
 * and imaging settings to the symmetry operators, and fills a TStructureFileRecord; the lines
 * after the operators are optional. ReadAtFile and ReadAtDocumentFile both lead to it, with a kind
 * that changes element checks and the handling of duplicates. FormatAtText writes the same order
 * back and FormatSliceAtText a reduced form, so reader and writers must change together.
 * WriteStructureBytes puts the result on disk.
 */
#include "crystal/model/AtFile.h"

#include "core/Alerts.h"
#include "crystal/model/StructureFileLines.h"
#include "crystal/model/StructureText.h"
#include "crystal/model/TStructureFileRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

using namespace structuretext;

namespace {


bool IsFiniteCell(float a, float b, float c, float al, float be, float ga)
{
    // An angle of 0 or 180 would lay two edges on one line and leave the cell without volume. The
    // isfinite test stops an infinite length, which the comparison with zero alone would let
    // through.
    auto len = [](float v) { return std::isfinite(v) && v > 0.0f; };
    auto ang = [](float v) { return std::isfinite(v) && v > 0.0f && v < 180.0f; };
    return len(a) && len(b) && len(c) && ang(al) && ang(be) && ang(ga);
}

// Rounded, not truncated: a colour written as a %f fraction reads back as
// the same 16-bit value, so saving a file again does not darken it.
std::uint16_t Fraction16(double f)
{
    // For example 0.5 gives 32767.5 and is stored as 32768; written again as 0.500008 it comes
    // back as 32768.
    const double v = f * 65535.0;
    // Put as a negation so that NaN also ends up as 0 and never reaches lround.
    if (!(v > 0.0))
        return 0;
    return v >= 65535.0 ? 65535 : std::uint16_t(std::lround(v));
}



// The type is scanned first, then the whole line again with the layout of that type, so f[0] is
// the type both times and the parameters start at f[1]. Values the line leaves out keep what the
// record holds. "2 5.0 1" sets a percentage of 5 and turns lenzModel on; types other than 2 and 3
// have no parameters.
void ReadAbsorptionLine(const QByteArray& line, TStructureFileRecord& rec)
{
    std::vector<Field> f;
    if (Scan(line.constData(), "d", f) < 1)
        return;
    rec.absorptionType = Clamp32(f[0].i);
    if (rec.absorptionType == 2) {
        const int n = Scan(line.constData(), "dfd", f);
        if (n > 1) rec.absorptionPercentage = float(f[1].d);
        if (n > 2) rec.lenzModel = f[2].i != 0;
    } else if (rec.absorptionType == 3) {
        const int n = Scan(line.constData(), "dfffd", f);
        for (int i = 0; i < 3 && i + 1 < n; ++i)
            rec.absorptionParameters[i] = float(f[size_t(i) + 1].d);
        if (n > 4) rec.lenzModel = f[4].i != 0;
    }
}

// Sixteen fields: the bounded flag, nine matrix elements, the fixed-box flag, then three box sizes
// and two rotations. The line may stop early, and what it does not reach stays as it was in the
// record.
void ReadBoundingLine(const QByteArray& line, TStructureFileRecord& rec)
{
    std::vector<Field> f;
    const int n = Scan(line.constData(), "dfffffffffdfffff", f);
    if (n > 0) rec.bounded = f[0].i != 0 ? 1 : 0;
    // The matrix is replaced only when all nine elements are there; a partial one would mix old
    // and new rows. The identity goes in first because the file has no fourth row or column.
    if (n >= 10) {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                rec.boundingMatrix[i][j] = i == j ? 1.0 : 0.0;
        // Row by row: k = 5 puts f[6] into row 1, column 2.
        for (int k = 0; k < 9; ++k)
            rec.boundingMatrix[k / 3][k % 3] = f[size_t(k) + 1].d;
    }
    if (n > 10) rec.fixedBoundingBox = f[10].i != 0;
    float* box[] = {&rec.boxA, &rec.boxB, &rec.boxC, &rec.boxRotationX, &rec.boxRotationY};
    for (int i = 0; i < 5 && 11 + i < n; ++i)
        *box[i] = float(f[size_t(11 + i)].d);
}

} // namespace

// Divides whole-number indices by their greatest common divisor, in place: 2 4 -6 becomes 1 2 -3.
// If one value is not whole to within 1e-6, or is beyond 1e9, the function returns before changing
// anything, so the direction is never altered in part. All zeros give a divisor of 0 and stay as
// they are.
void ReduceZoneIndices(double* v, int n)
{
    long long g = 0;
    for (int i = 0; i < n; ++i) {
        const double r = std::round(v[i]);
        if (std::fabs(v[i] - r) > 1e-6 || std::fabs(r) > 1e9)
            return;
        g = std::gcd(g, static_cast<long long>(std::fabs(r)));
    }
    if (g > 1)
        for (int i = 0; i < n; ++i)
            v[i] = std::round(v[i]) / double(g);
}

// Stops at the first line it cannot use and returns false. Values go into rec as their lines are
// read, so after a false return rec is not a usable structure. The Document kind also refuses
// elements beyond the element table and keeps the atoms as listed, while the other kind drops
// duplicates and empty sites and resets the absorption settings before the optional lines.
bool ParseAtText(const QByteArray& text, TStructureFileRecord& rec, TAtReaderKind kind)
{
    const bool doc = kind == TAtReaderKind::Document;
    // Must come before the parsing: many lines may be short, and the fields they leave out keep
    // these defaults.
    rec.SetDefaults(rec.layered);
    rec.readOk = true;
    LineReader in(text, true);
    QByteArray line;
    std::vector<Field> f;
    // An unreadable line is reported under its own number, a missing one under the number it would
    // have had.
    auto lastLine = [&] { return in.LineNumber(); };
    auto eofLine = [&] { return in.LineNumber() + 1; };

    // 1. Title
    if (!in.Next(line))
        return Fail(rec, "Error reading the title line", 1);
    rec.SetTitle(line.constData());

    // 2. Space group
    if (!in.Next(line))
        return Fail(rec, "Error reading the space group number", eofLine());
    {
        // The setting follows the first dash: "194-h" is group 194 on hexagonal axes, and "-2"
        // selects spaceGroupSetting. Only the text before the dash is read as the number.
        const qsizetype dash = line.indexOf('-');
        if (dash >= 0 && dash + 1 < line.size()) {
            if (line[dash + 1] == 'h')
                rec.hexagonalAxes = true;
            else if (line[dash + 1] == '2')
                rec.spaceGroupSetting = true;
        }
        const long long n = LeadingInteger((dash >= 0 ? line.left(dash) : line).constData());
        // 0 is taken as group 1; other numbers outside 1 to 230, the count of space groups, are
        // refused.
        if (n == 0)
            rec.spaceGroup = 1;
        else if (n < 1 || n > 230)
            return Fail(rec, "Error interpreting the spacegroup number", lastLine());
        else
            rec.spaceGroup = std::int16_t(n);
    }

    // 3. Cell
    if (!in.Next(line))
        return Fail(rec, "Error reading a,b,c,alpha,beta,gamma", eofLine());
    {
        const int n = Scan(line.constData(), "ffffff", f);
        // All six values are needed: defaults in place of missing ones would make a
        // different crystal without a word.
        if (n < 6)
            return Fail(rec, "Error reading a,b,c,alpha,beta,gamma: the cell line needs six values", lastLine());
        float* cell[] = {&rec.a, &rec.b, &rec.c, &rec.alpha, &rec.beta, &rec.gamma};
        for (int i = 0; i < n; ++i)
            *cell[i] = float(f[size_t(i)].d);
        // A cell that cannot be built is refused here rather than divided by later.
        if (!IsFiniteCell(rec.a, rec.b, rec.c, rec.alpha, rec.beta, rec.gamma))
            return Fail(rec, "Error reading a,b,c,alpha,beta,gamma", lastLine());
    }

    // 4. g-max and zone notation
    if (!in.Next(line))
        return Fail(rec, "Error reading g-max", eofLine());
    {
        const int n = Scan(line.constData(), "fd", f);
        if (n > 0)
            rec.gMax = float(f[0].d);
        // Only a second value of exactly 1 turns this on; a line with g-max alone turns it off.
        rec.zoneAsHKL = n > 1 && f[1].i == 1;
    }

    // 5. Zone axis
    if (!in.Next(line))
        return Fail(rec, "Error reading the zone axis. EOF found", eofLine());
    // Four-index axes are converted to three: 2U+V, 2V+U and W, with the common factor taken out.
    // U = V = 1 with W = 0 gives 3 3 0 and then 1 1 0. zoneAxisAsRead keeps the file's own four
    // values, which FormatAtText starts from when saving.
    if (rec.hexagonalAxes) {
        if (Scan(line.constData(), "ffff", f) < 4)
            return Fail(rec, "Error reading the zone axis", lastLine());
        for (int i = 0; i < 4; ++i)
            rec.zoneAxisAsRead[i] = f[size_t(i)].d;
        const double U = f[0].d, V = f[1].d, W = f[2].d;
        rec.zoneAxis[0] = 2 * U + V;
        rec.zoneAxis[1] = 2 * V + U;
        rec.zoneAxis[2] = W;
        rec.zoneAxis[3] = 0;
        ReduceZoneIndices(rec.zoneAxis, 3);
    } else {
        if (Scan(line.constData(), "fff", f) < 3)
            return Fail(rec, "Error reading the zone axis", lastLine());
        for (int i = 0; i < 3; ++i)
            rec.zoneAxisAsRead[i] = rec.zoneAxis[i] = f[size_t(i)].d;
        rec.zoneAxisAsRead[3] = rec.zoneAxis[3] = 0;
    }
    // Three zeros are no direction, so the axis becomes 0 0 1. Both copies are set, or a saved
    // file would hold the zeros again.
    if (rec.zoneAxis[0] == 0 && rec.zoneAxis[1] == 0 && rec.zoneAxis[2] == 0) {
        rec.zoneAxis[2] = 1;
        rec.zoneAxisAsRead[2] = 1;
    }

    // 6. Operators and slicing
    if (!in.Next(line))
        return Fail(rec, "Error reading the File. EOF found", eofLine());
    {
        const int n = Scan(line.constData(), "ddddd", f);
        if (n < 2)
            return Fail(rec, "Error reading number of symmetry operators and number of slices", lastLine());
        // Checked before the count is narrowed to 16 bits, and because step 17 fills this many
        // entries of rec.operators.
        if (f[0].i < 1 || f[0].i > kMaxSymmetryOperators)
            return Fail(rec,
                        QStringLiteral("The file lists %1 symmetry operators; between 1 and %2 are supported")
                            .arg(f[0].i).arg(kMaxSymmetryOperators),
                        lastLine());
        rec.numberOfOperators = std::int16_t(f[0].i);
        rec.slicesPerCell = Clamp16(f[1].i);
        // A missing third value means 0, whereas a missing fourth or fifth leaves the default in
        // place.
        rec.threeDPotential = n > 2 ? Clamp16(f[2].i) : 0;
        if (n > 3) rec.subSlicing = Clamp16(f[3].i);
        if (n > 4) rec.subSliceOption = Clamp16(f[4].i);
    }

    // 7. Atom count
    if (!in.Next(line))
        return Fail(rec, "Error reading the File. EOF found", eofLine());
    long long count = 0;
    {
        if (Scan(line.constData(), "dd", f) < 2)
            return Fail(rec, "Error reading the number of atoms in the basis or different type of atoms", lastLine());
        count = f[0].i;
        rec.numberOfAtomTypes = Clamp16(f[1].i);
        if (count == 0)
            return Fail(rec, "The file contains no atoms", lastLine());
        // Every atom needs a line of at least nine characters: a larger count cannot
        // be in this file and must not reserve memory.
        if (count < 0 || count > in.Remaining() / 9 + 1)
            return Fail(rec, "Too many atoms in the structure Unable to allocate memory", lastLine());
    }
    TAtomArray* stored = nullptr;
    try {
        stored = new TAtomArray(std::int32_t(count));
    } catch (const std::bad_alloc&) {
        return Fail(rec, "Too many atoms in the structure Unable to allocate memory", lastLine());
    }
    // Frees the array on each early return below.
    std::unique_ptr<TAtomArray> storedGuard(stored);

    // 8. Atom lines
    int kept = 0;
    {
        // Both live outside the loop, so a line that stops early keeps what the line before it
        // left here: after an atom with b 0.5 and occupancy 0.8, a line that ends at its z
        // coordinate still finds those two in work. Moving them into the loop would change how
        // short lines are read.
        TAtom work;
        double fractions[3] = {0, 0, 0};
        for (long long k = 0; k < count; ++k) {
            if (!in.Next(line))
                return Fail(rec, "The file does not contain sufficient number of atams", eofLine());
            // Fields in order: 0 type, 1 element name with label, 2 to 4 position, 5 b, 6
            // occupancy, 7 to 9 colour fractions, 10 radius. The first five are required.
            const int n = Scan(line.constData(), "dsfffffffff", f);
            if (n < 5)
                return Fail(rec,
                            doc ? QString::asprintf("Error reading atom coordinates for atom #%d", kept + 1)
                                : QString::asprintf("Error reading atom coordinates for atom # %d", kept + 1),
                            lastLine());
            work.type = Clamp32(f[0].i);
            work.x = f[2].d;
            work.y = f[3].d;
            work.z = f[4].d;
            if (n > 5) work.b = f[5].d;
            if (n > 6) work.occupancy = f[6].d;
            for (int i = 0; i < 3 && 7 + i < n; ++i)
                fractions[i] = f[size_t(7 + i)].d;
            const double radius = n > 10 ? double(float(f[10].d)) : 0.0;
            if (!std::isfinite(work.x) || !std::isfinite(work.y) || !std::isfinite(work.z))
                return Fail(rec, QString::asprintf("Error reading atom coordinates for atom # %d", kept + 1), lastLine());

            char symbol[16];
            char label[TAtom::kLabelSize];
            SplitElementName(f[1].s.c_str(), symbol, sizeof symbol, label, sizeof label);
            const int z = AtomicNumberFromElementName(symbol);
            // The symbol must give an atomic number of at least 1; the Document kind also sets an
            // upper limit, the size of the element table.
            const bool accepted = doc ? (z >= 1 && z <= kElementTableCount) : z >= 1;
            if (!accepted)
                return Fail(rec,
                            QString::asprintf("Unsupported atomic element number: %d from atomic symbol %s for atom number %d",
                                              z, f[1].s.substr(0, 63).c_str(), kept + 1),
                            lastLine());
            work.SetElement(z);
            work.SetLabel(label);
            if (work.occupancy < 0)
                continue;   // consumed, not stored
            // kept never runs ahead of k, so the count entries allocated above are enough.
            TAtom& atom = stored->atoms[kept++];
            atom = work;
            // Eight fields mean that at least one colour fraction was given, and the file's colour
            // is used; with fewer, the atom takes the style of its element. The radius is replaced
            // only when its own field is present.
            if (n >= 8) {
                atom.color = TRGB16Color{Fraction16(fractions[0]), Fraction16(fractions[1]), Fraction16(fractions[2])};
                if (n > 10)
                    atom.radius = radius;
            } else {
                atom.SetElementStyle();
            }
        }
    }
    // For the Record kind, atoms at z exactly 0 with equal x, y and atomic number count as one:
    // the later ones get occupancy 0 and fall out in the pass below. Two silicon atoms at 0.5 0.5
    // 0 leave the first. Coordinates are compared exactly, so 0.5 and 0.500001 stay separate.
    if (!doc) {
        TAtom* s = stored->atoms;
        for (int i = 0; i < kept; ++i) {
            if (s[i].z != 0.0)
                continue;
            for (int j = i + 1; j < kept; ++j)
                if (s[j].z == 0.0 && s[j].x == s[i].x && s[j].y == s[i].y && s[j].atomicNumber == s[i].atomicNumber)
                    s[j].occupancy = 0;
        }
        // Closes the gaps in place and also drops atoms the file itself lists with occupancy 0. w
        // never passes i, so no entry is overwritten before it has been looked at: occupancies 1,
        // 0, 1 move the third atom into the second place and leave kept at 2.
        int w = 0;
        for (int i = 0; i < kept; ++i)
            if (s[i].occupancy > 0) {
                if (w != i)
                    s[w] = s[i];
                ++w;
            }
        kept = w;
    }
    {
        // The record holds exactly its atoms.
        auto exact = std::make_unique<TAtomArray>(kept);
        for (int i = 0; i < kept; ++i)
            exact->atoms[i] = stored->atoms[i];
        rec.ReplaceAtoms(exact.release());
        rec.numberOfAtoms = kept;
    }

    // 9. Microscope
    if (!in.Next(line))
        return Fail(rec, "Error reading the microscope information", eofLine());
    if (ReadMicroscopeLine(line, rec) < 4)
        return Fail(rec, "Error reading the microscope information", lastLine());

    // 10. Voltage
    if (!in.Next(line))
        return Fail(rec, doc ? "Error reading the voltage" : "The file does not contain enough data", eofLine());
    if (Scan(line.constData(), "f", f) != 1)
        return Fail(rec, "Error reading the voltage", lastLine());
    rec.voltage = float(f[0].d);

    // 11. Laue circle
    if (!in.Next(line))
        return Fail(rec, doc ? "Error reading the Cent of Laue circle" : "The file does not contain enough data", eofLine());
    if (Scan(line.constData(), "ff", f) != 2)
        return Fail(rec, "Error reading the Cent of Laue circle", lastLine());
    rec.laueCircleH = float(f[0].d);
    rec.laueCircleK = float(f[1].d);

    // 12. Thickness
    if (!in.Next(line))
        return Fail(rec, "Error reading the File. EOF found. Expected thickness information", eofLine());
    ReadRange(line, rec.thicknessStart, rec.thicknessEnd, rec.thicknessIncrement);

    // 13. Stored amplitudes
    if (!in.Next(line))
        return Fail(rec, "Error reading the File. EOF found. Expected pendellosung flag information", eofLine());
    // Only the first character counts. A beam count and the beam lines follow just after a yes;
    // reading them after a no would swallow the defocus line.
    if (line.startsWith('Y') || line.startsWith('y')) {
        rec.storeAmplitudes = true;
        if (!in.Next(line))
            return Fail(rec, "Error reading the Pendellosung Option Indices", eofLine());
        if (Scan(line.constData(), "d", f) != 1)
            return Fail(rec, "Error reading the Pendellosung Option Indices", lastLine());
        const long long beams = f[0].i;
        // The same guard as for atoms, before anything is allocated: a beam line such as "0 0 2"
        // has at least five characters. A count of zero or less is accepted and no beam lines are
        // read.
        if (beams > 32767 || beams > in.Remaining() / 5 + 1)
            return Fail(rec, "Error reading the Pendellosung Option Indices", lastLine());
        if (beams > 0) {
            rec.AllocateBeams(int(beams));
            for (int i = 0; i < beams; ++i) {
                if (!in.Next(line))
                    return Fail(rec, "Error reading the Pendellosung Option Indices", eofLine());
                if (Scan(line.constData(), "ddd", f) != 3)
                    return Fail(rec, "Error reading the Pendellosung Option Indices", lastLine());
                rec.beamH[i] = Clamp16(f[0].i);
                rec.beamK[i] = Clamp16(f[1].i);
                rec.beamL[i] = Clamp16(f[2].i);
            }
        }
    }

    // 14. Defocus
    if (!in.Next(line))
        return Fail(rec, "Error reading the defocus information", eofLine());
    ReadRange(line, rec.focusStart, rec.focusEnd, rec.focusIncrement);

    // 15. Aperture radii
    if (!in.Next(line))
        return Fail(rec, "Error reading microscope objective lens aperture", eofLine());
    {
        const int n = Scan(line.constData(), "ff", f);
        if (n < 1)
            return Fail(rec, "Error reading microscope objective lens aperture", lastLine());
        rec.apertureOuter = float(f[0].d);
        if (n > 1) rec.apertureInner = float(f[1].d);
    }

    // 16. Aperture centre and optic axis
    if (!in.Next(line))
        return Fail(rec, "Error reading microscope information", eofLine());
    if (Scan(line.constData(), "ffff", f) != 4)
        return Fail(rec, "Error reading the center of the Laue circle and optic axis parameters", lastLine());
    rec.apertureCenterH = float(f[0].d);
    rec.apertureCenterK = float(f[1].d);
    rec.opticAxisH = float(f[2].d);
    rec.opticAxisK = float(f[3].d);

    // 17. Symmetry operators
    for (int k = 0; k < rec.numberOfOperators; ++k) {
        if (!in.Next(line))
            return Fail(rec,
                        doc ? QString::asprintf("Error reading symmetry operator #%d", k + 1)
                            : QString::asprintf("Error reading symmetry operator # %d", k + 1),
                        eofLine());
        // Blanks are dropped so that "x, y, z" is kept as "x,y,z" and does not use up the fixed
        // text size.
        QByteArray op;
        for (char ch : line)
            if (ch != ' ')
                op.append(ch);
        // Equal length is refused as well, since the last byte is needed for the terminator.
        if (op.size() >= kOperatorTextSize)
            return Fail(rec, QString::asprintf("Symmetry operator # %d is longer than %d characters", k + 1, kOperatorTextSize - 1),
                        lastLine());
        // The matrix serves only to check the text; what the record keeps is the operator as
        // written.
        double matrix[4][4];
        if (!ParseSymmetryOperator(op.constData(), matrix))
            return Fail(rec, QString::asprintf("Symmetry operator # %d (\"%s\") is not understood", k + 1, op.constData()),
                        lastLine());
        // Clearing the whole entry first supplies the terminator and removes any longer text from
        // before.
        std::memset(rec.operators[k], 0, kOperatorTextSize);
        std::memcpy(rec.operators[k], op.constData(), size_t(op.size()));
    }

    // Optional lines: the file may end before any of them.
    if (!doc) {
        // Set before the optional lines, so that a file ending here has defined absorption
        // settings; the Document kind stays with those from SetDefaults.
        rec.absorptionType = 1;
        rec.lenzModel = false;
    }
    rec.minimumLensIntensity = 8;
    if (!in.Next(line))
        return true;
    if (Scan(line.constData(), "d", f) == 1)
        rec.calculationState = f[0].i == 15 ? 31 : Clamp16(f[0].i);

    if (!in.Next(line, 79))
        return true;
    {
        const int n = Scan(line.constData(), "fff", f);
        if (n > 0) rec.vibrationA = float(f[0].d);
        if (n > 1) rec.vibrationB = float(f[1].d);
        if (n > 2) rec.vibrationAngle = float(f[2].d);
        // One value alone means the same vibration in both directions: "0.1" is read as 0.1, 0.1
        // and angle 0.
        if (n == 1) {
            rec.vibrationB = rec.vibrationA;
            rec.vibrationAngle = 0;
        }
    }

    if (!in.Next(line))
        return true;
    ReadAbsorptionLine(line, rec);

    if (!in.Next(line))
        return true;
    ReadBoundingLine(line, rec);

    if (!in.Next(line))
        return true;
    // Values outside 1 to 16 are ignored and the 8 set above stays.
    if (Scan(line.constData(), "f", f) == 1 && f[0].d >= 1 && f[0].d <= 16)
        rec.minimumLensIntensity = float(f[0].d);
    return true;
}

bool TStructureFileRecord::ReadAtFile(const QByteArray& text)
{
    return ParseAtText(text, *this, TAtReaderKind::Record);
}

bool ReadAtDocumentFile(const QString& path, TStructureFileRecord& rec)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // ParseAtText, which sets this flag at its start, is not reached on this path.
        rec.readOk = false;
        ShowAlert(QStringLiteral("Error opening the file ") + QFileInfo(path).fileName());
        return false;
    }
    QByteArray bytes = file.readAll();
    // The text ends at the first 0xFF byte, a value that does not occur in UTF-8. Cutting before
    // the parse also keeps what follows out of the size guards for atoms and beams.
    const qsizetype ff = bytes.indexOf(char(0xFF));
    if (ff >= 0)
        bytes.truncate(ff);
    return ParseAtText(bytes, rec, TAtReaderKind::Document);
}

// ---- writing ----

namespace {


// A name with blanks is quoted so that it stays one word; the reader removes quotes.
QByteArray NameWord(const char* name, bool quote)
{
    QByteArray n(name);
    // An empty name would let the first number on the line be read as the name and shift the rest
    // by one.
    if (n.isEmpty())
        n = "unnamed";
    if (quote || n.contains(' ') || n.contains('\t'))
        return '"' + n + '"';
    return n;
}

} // namespace

// The atoms come from the arguments, not from rec, so the caller decides which are written. With
// expand the file describes a P1 cell: group 1, zone 0 0 1 and a single operator, so atoms must
// already hold the whole cell; symmetry is not applied here. withoutRecord shortens the g-max and
// slicing lines and writes a plain bounding line. Where both could shape a line, expand wins.
QByteArray FormatAtText(const TStructureFileRecord& rec, const TAtom* atoms, int atomCount, int typeCount, bool expand,
                        bool withoutRecord)
{
    QByteArray out;
    // 1-2
    if (expand)
        AppendF(out, "\"%s\"\n", rec.title);
    else
        AppendF(out, "%s\n", rec.title);
    if (expand)
        out += "1\n";
    else {
        AppendF(out, "%d", int(rec.spaceGroup));
        if (rec.hexagonalAxes) out += "-h";
        if (rec.spaceGroupSetting) out += "-2";
        out += "\n";
    }
    // 3
    AppendF(out, "%f %f %f %f %f %f\n", double(rec.a), double(rec.b), double(rec.c), double(rec.alpha),
            double(rec.beta), double(rec.gamma));
    // 4-5
    if (expand) {
        AppendF(out, "%f\n", double(rec.gMax));
        out += "0 0 1\n";
    } else {
        if (withoutRecord)
            AppendF(out, "%f\n", double(rec.gMax));
        else
            AppendF(out, "%f %d\n", double(rec.gMax), rec.zoneAsHKL ? 1 : 0);
        double zone[4];
        // The values as read are written, not the converted axis: a hexagonal 2 1 0 is held as 5 4
        // 0, and saving that would make it 14 13 0 at the next read. The copy is reduced because
        // rec is const.
        std::memcpy(zone, rec.zoneAxisAsRead, sizeof zone);
        ReduceZoneIndices(zone, rec.hexagonalAxes ? 4 : 3);
        if (rec.hexagonalAxes)
            AppendF(out, withoutRecord ? "%.0f %.0f %.0f %.0f\n" : "%f %f %f %f\n", zone[0], zone[1], zone[2], zone[3]);
        else
            AppendF(out, "%.0f %.0f %.0f\n", zone[0], zone[1], zone[2]);
    }
    // 6: always all five slicing values, so that a re-read gives the same settings
    if (expand)
        out += "1 1 0\n";
    else if (withoutRecord)
        AppendF(out, "%d 1 0\n", int(rec.numberOfOperators));
    else
        AppendF(out, "%d %d %d %d %d\n", int(rec.numberOfOperators), int(rec.slicesPerCell), int(rec.threeDPotential),
                int(rec.subSlicing), int(rec.subSliceOption));
    // 7-8
    AppendF(out, "%d %d\n", atomCount, typeCount);
    for (int i = 0; i < atomCount; ++i) {
        const TAtom& t = atoms[i];
        // Element and label are written as one word, which SplitElementName takes apart again on
        // reading. Colours go out as fractions of 65535, the scale Fraction16 reads them back
        // with.
        AppendF(out, "%d %s%s %f %f %f %f %f %f %f %f %f\n", int(t.type), t.element ? t.element : "Cu", t.label, t.x,
                t.y, t.z, t.b, t.occupancy, t.color.red / 65535.0, t.color.green / 65535.0, t.color.blue / 65535.0,
                double(float(t.radius)));
    }
    const QByteArray name = NameWord(rec.microscopeName, expand);
    // 9-16
    AppendMicroscopeAndSeries(out, rec, name);
    // 17
    const int ops = expand ? 1 : std::clamp<int>(rec.numberOfOperators, 1, kMaxSymmetryOperators);
    for (int k = 0; k < ops; ++k)
        AppendF(out, "%s\n", rec.operators[k][0] ? rec.operators[k] : "x,y,z");
    // 18-22
    AppendF(out, "%d\n", expand ? 1 : int(rec.calculationState));
    AppendF(out, "%f %f %f\n", double(rec.vibrationA), double(rec.vibrationB), double(rec.vibrationAngle));
    // The fields after the type must match the layouts in ReadAbsorptionLine: one value and the
    // flag for type 2, three values and the flag for type 3, nothing more for the others.
    AppendF(out, "%d", int(rec.absorptionType));
    if (rec.absorptionType == 2)
        AppendF(out, " %f %d", double(rec.absorptionPercentage), rec.lenzModel ? 1 : 0);
    else if (rec.absorptionType == 3)
        AppendF(out, " %f %f %f %d", double(rec.absorptionParameters[0]), double(rec.absorptionParameters[1]),
                double(rec.absorptionParameters[2]), rec.lenzModel ? 1 : 0);
    out += "\n";
    if (withoutRecord) {
        // Not bounded, the box the cell. The matrix is the identity: a matrix of
        // halves has no inverse and would spoil a box switched on later.
        out += "0 1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 1.000000";
        // The two rotations are left off; ReadBoundingLine then keeps the record's defaults for
        // them.
        AppendF(out, " 0 %f %f %f\n", double(rec.a), double(rec.b), double(rec.c));
    } else {
        AppendF(out, "%d", rec.bounded ? 1 : 0);
        // Only the upper left 3 by 3 part is written, row by row; the reader fills the rest from
        // the identity.
        for (int k = 0; k < 9; ++k)
            AppendF(out, " %f", rec.boundingMatrix[k / 3][k % 3]);
        AppendF(out, " %d %f %f %f %f %f\n", rec.fixedBoundingBox ? 1 : 0, double(rec.boxA), double(rec.boxB),
                double(rec.boxC), double(rec.boxRotationX), double(rec.boxRotationY));
    }
    AppendF(out, "%f\n", double(rec.minimumLensIntensity));
    return out;
}

// Writes the atoms as a P1 cell with fixed settings in place of most of the record's: only the
// cell, microscope, voltage, focus and aperture, vibration and minimum lens intensity come from
// rec. The atoms must already be the full contents of the cell, as the only operator is the
// identity.
QByteArray FormatSliceAtText(const TStructureFileRecord& rec, const TAtom* atoms, int atomCount, int typeCount)
{
    QByteArray out("Quorel Structure File\n1\n");
    AppendF(out, "%f %f %f %f %f %f\n", double(rec.a), double(rec.b), double(rec.c), double(rec.alpha),
            double(rec.beta), double(rec.gamma));
    // g-max, zone axis, then one operator and one slice per cell.
    out += "2.0\n0 0 1\n1 1\n";
    AppendF(out, "%d %d\n", atomCount, typeCount);
    for (int i = 0; i < atomCount; ++i) {
        const TAtom& t = atoms[i];
        // Seven fields, without colour or radius, so ParseAtText gives these atoms the style of
        // their element.
        AppendF(out, "%d %s%s %f %f %f %f %f\n", int(t.type), t.element ? t.element : "Cu", t.label, t.x, t.y, t.z,
                t.b, t.occupancy);
    }
    AppendF(out, "%s %f %f %f %f %f %f %f %f %f %f %f %f %d\n", NameWord(rec.microscopeName, false).constData(),
            double(rec.cs), double(rec.focusSpread), double(rec.divergence), double(rec.astigmatism2Fold),
            double(rec.astigmatism2FoldAngle), double(rec.astigmatism3Fold), double(rec.astigmatism3FoldAngle),
            double(rec.coma), double(rec.comaAngle), double(rec.aberrationX), double(rec.aberrationXAngle),
            double(rec.phaseShift), 0);
    AppendF(out, "%f\n", double(rec.voltage));
    // Laue circle centre, a single thickness, and no stored amplitudes, so no beam lines follow.
    out += "0.0 0.0\n100.00\nNO\n";
    AppendFocusAndAperture(out, rec);
    out += "x,y,z\n1\n";
    AppendF(out, "%f %f %f\n", double(rec.vibrationA), double(rec.vibrationB), double(rec.vibrationAngle));
    // Absorption type 1 without parameters, then a bounding line holding only its flag, switched
    // off.
    out += "1\n0\n";
    AppendF(out, "%f\n", double(rec.minimumLensIntensity));
    return out;
}

// Returns true only once the new file is in place; the failures handled here are shown to the
// user. path is changed for the caller when its suffix differs: with "at", "dir/a.b.cif" becomes
// "dir/a.b.at", while "x.AT" stays because case is ignored.
bool WriteStructureBytes(QString& path, const char* suffix, const QByteArray& bytes, const char* openFailure)
{
    QFileInfo info(path);
    if (info.suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) != 0) {
        path = info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('.') + QLatin1String(suffix);
        info = QFileInfo(path);
    }
    if (info.exists() && !info.isWritable()) {
        ShowAlert(QStringLiteral("You do not have the permission to modify existing file ") + info.absoluteFilePath());
        return false;
    }
    // Written beside the target and renamed into place: a failed save leaves the old file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        // A message with "%s" gets the path in its place; one without it gets the file name at its
        // end.
        QString text = QLatin1String(openFailure);
        if (text.contains(QLatin1String("%s")))
            text.replace(QLatin1String("%s"), path);
        else
            text += info.fileName();
        ShowAlert(text);
        return false;
    }
    // commit does the renaming, so its result counts as much as that of write. After a short write
    // it is not called, and cancelWriting drops the partial file.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        file.cancelWriting();
        ShowAlert(QStringLiteral("Error writing the file ") + info.fileName());
        return false;
    }
    return true;
}

bool WriteAtFile(QString& path, const TStructureFileRecord& rec, const TAtom* atoms, int atomCount, int typeCount,
                 bool expandToP1)
{
    return WriteStructureBytes(path, "at", FormatAtText(rec, atoms, atomCount, typeCount, expandToP1));
}
