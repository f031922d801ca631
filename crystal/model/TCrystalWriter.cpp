// A crystal written as ".at" structure files, whole or cut into slices along c:
// the whole crystal in the document layout (a crystal of no document with its
// fixed lines), each slice in the short layout; the reader takes both.
#include <QFileInfo>
#include <QSettings>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "crystal/model/AtFile.h"
#include "crystal/model/SliceExportQuestion.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"

namespace {

// A quarter turn in degrees over pi/2, that is 180 / pi.
constexpr double kDegreesPerRadian = 90.0 / 1.5707963267948966;
constexpr int kMaxSlices = 10000;

// The microscope and imaging settings of a structure file.
void CopyMicroscopeBlock(const TStructureFileRecord& from, TStructureFileRecord& to)
{
    // Only instrument settings are copied. Cell, symmetry, atoms and zone axis are left as they
    // are in the target, and the caller fills them in.
    to.SetMicroscopeName(from.microscopeName);
    to.voltage = from.voltage;
    to.cs = from.cs;
    to.cs5 = from.cs5;
    to.divergence = from.divergence;
    to.focusSpread = from.focusSpread;
    to.astigmatism2Fold = from.astigmatism2Fold;
    to.astigmatism2FoldAngle = from.astigmatism2FoldAngle;
    to.astigmatism3Fold = from.astigmatism3Fold;
    to.astigmatism3FoldAngle = from.astigmatism3FoldAngle;
    to.aberrationX = from.aberrationX;
    to.aberrationXAngle = from.aberrationXAngle;
    to.coma = from.coma;
    to.comaAngle = from.comaAngle;
    to.phaseShift = from.phaseShift;
    to.phasePlateInner = from.phasePlateInner;
    to.phasePlateOuter = from.phasePlateOuter;
    to.numberOfArms = from.numberOfArms;
    to.armWidth = from.armWidth;
    std::copy(from.armAngle, from.armAngle + 4, to.armAngle);
    to.armsOn = from.armsOn;
    to.focusStart = from.focusStart;
    to.focusEnd = from.focusEnd;
    to.focusIncrement = from.focusIncrement;
    to.apertureInner = from.apertureInner;
    to.apertureOuter = from.apertureOuter;
    to.apertureCenterH = from.apertureCenterH;
    to.apertureCenterK = from.apertureCenterK;
    to.opticAxisH = from.opticAxisH;
    to.opticAxisK = from.opticAxisK;
    to.vibrationA = from.vibrationA;
    to.vibrationB = from.vibrationB;
    to.vibrationAngle = from.vibrationAngle;
    to.minimumLensIntensity = from.minimumLensIntensity;
}

void SetCellDegrees(TStructureFileRecord& rec, const TCrystal& x, double c)
{
    // The crystal keeps its angles in radians and the record in degrees. The c length is an
    // argument because a slice has the cell's a and b but its own height.
    rec.a = float(x.a);
    rec.b = float(x.b);
    rec.c = float(c);
    rec.alpha = float(float(x.alpha) * kDegreesPerRadian);
    rec.beta = float(float(x.beta) * kDegreesPerRadian);
    rec.gamma = float(float(x.gamma) * kDegreesPerRadian);
}

void SetP1(TStructureFileRecord& rec)
{
    // Describes a cell whose atoms are all listed: one operator, the identity, seen along [001].
    // Call it after any step that copies symmetry or a zone axis into the record, since it
    // overwrites both.
    rec.spaceGroup = 1;
    rec.hexagonalAxes = false;
    rec.spaceGroupSetting = false;
    rec.numberOfOperators = 1;
    std::memset(rec.operators[0], 0, kOperatorTextSize);
    std::strcpy(rec.operators[0], "x,y,z");
    const double zone[4] = {0, 0, 1, 0};
    std::memcpy(rec.zoneAxisAsRead, zone, sizeof zone);
    std::memcpy(rec.zoneAxis, zone, sizeof zone);
    rec.zoneAsHKL = false;
}

} // namespace

// Assembles a temporary record and formats it, leaving the crystal unchanged. Settings come from
// the crystal's own record if there is one, otherwise from defaults plus the microscope last in
// use, when available. Cell and symmetry are then taken from the crystal in either case, so stale
// values in the record do not reach the file.
QByteArray TCrystal::FormatStructureFile() const
{
    std::unique_ptr<TStructureFileRecord> rec;
    if (ownRecord) {
        // The clone carries settings but no atoms; those go to the formatter separately through
        // list and count.
        rec = ownRecord->CloneSettings();
    } else {
        rec = std::make_unique<TStructureFileRecord>(false);
        if (const TStructureFileRecord* last = StructureFileMicroscope())
            CopyMicroscopeBlock(*last, *rec);
        rec->slicesPerCell = 1;
        rec->threeDPotential = 0;
        rec->subSlicing = 0;
        rec->subSliceOption = 0;
        const double zone[4] = {0, 0, 1, 0};
        std::memcpy(rec->zoneAxisAsRead, zone, sizeof zone);
        std::memcpy(rec->zoneAxis, zone, sizeof zone);
    }
    rec->SetTitle("Quorel Structure File");
    // A crystal's own file holds no results: reopened as a document it
    // starts from the structure alone.
    rec->calculationState = 1;
    SetCellDegrees(*rec, *this, c);

    std::vector<TAtom> kept;
    const TAtom* list = basisAtoms;
    int count = basisAtomCount;
    // An expanded cell is written with all its atoms under P1, because writing the symmetry
    // operators as well would generate each atom again. Sites with zero occupancy are left out.
    if (expandedCell) {
        SetP1(*rec);
        for (int i = 0; i < atomCount; ++i)
            if (atoms[i].occupancy > 0.0)
                kept.push_back(atoms[i]);
        list = kept.data();
        count = int(kept.size());
    } else {
        rec->spaceGroup = spaceGroup;
        rec->hexagonalAxes = hexagonalAxes;
        rec->spaceGroupSetting = spaceGroupSetting != 0;
        // The clamp ensures at least one operator and keeps the copy loop within the record's
        // operator table.
        rec->numberOfOperators = std::int16_t(std::clamp(operatorCount, 1, int(kMaxSymmetryOperators)));
        for (int k = 0; k < rec->numberOfOperators; ++k)
            std::memcpy(rec->operators[k], operatorTexts[k], kOperatorTextSize);
        if (!ownRecord && hexagonalAxes) {
            const double zone[4] = {0, 0, 1, 0};
            std::memcpy(rec->zoneAxisAsRead, zone, sizeof zone);
        }
    }
    return FormatAtText(*rec, list, count, atomTypeCount, false, !ownRecord);
}

// The modified flag is cleared only after a successful write, so a failed save still counts as
// unsaved work.
bool TCrystal::WriteStructureFile(QString& path)
{
    if (!WriteStructureBytes(path, "at", FormatStructureFile()))
        return false;
    modified = false;
    return true;
}

void TCrystal::Save()
{
    // Does nothing for a crystal that has no file yet. The absolute path from fileInfo is
    // preferred, since it does not depend on how filePath was written.
    if (fileFlag && !filePath.isEmpty()) {
        QString path = fileInfo ? fileInfo->absoluteFilePath() : filePath;
        WriteStructureFile(path);
    }
}

void TCrystal::SaveToFile(const QString& path)
{
    // WriteStructureFile takes a modifiable path, so it gets a copy here.
    QString target = path;
    WriteStructureFile(target);
}

// Suggests a slice count from the largest height gap between neighbouring basis atoms. Heights 0,
// 0.25, 0.5 and 0.75 have a gap of 0.25 and give 4 slices. The step from the topmost atom into the
// next cell is not counted.
int TCrystal::DefaultSliceCount() const
{
    std::vector<double> z;
    for (int i = 0; i < basisAtomCount; ++i)
        z.push_back(basisAtoms[i].z);
    std::sort(z.begin(), z.end());
    double gap = 0.0;
    for (std::size_t i = 1; i < z.size(); ++i)
        gap = std::max(gap, z[i] - z[i - 1]);
    // All atoms at one height: one slice.
    if (!(gap > 0.0) || !(c > 0.0))
        return 1;
    // The small addend keeps a quotient such as 3.9999999 from being floored to 3.
    const double n = std::floor(c / (gap * c) + 0.001);
    return int(std::clamp(n, 1.0, double(kMaxSlices)));
}

// Writes count files named basePath0.at, basePath1.at and so on, each a P1 cell of height c /
// count. It works on copies, so the crystal's own atoms keep their heights and types. The first
// failed write ends the loop with false, and files already written stay on disk.
bool TCrystal::WriteSliceFiles(const QString& basePath, int count) const
{
    if (count < 1 || count > kMaxSlices || !(c > 0.0))
        return false;
    std::vector<TAtom> sorted(basisAtoms, basisAtoms + std::max(0, basisAtomCount));
    SortAtomsByZ(sorted.data(), int(sorted.size()));
    std::vector<bool> taken(sorted.size(), false);
    const double h = c / count;
    for (int k = 0; k < count; ++k) {
        const double start = k * h, end = (k + 1) * h;
        std::vector<TAtom> slice;
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            if (taken[i])
                continue;
            double zc = sorted[i].z * c;
            // An atom just below the top face lies on the bottom face of the next cell.
            if (zc >= c - 0.0001)
                zc -= c;
            // Both limits are lowered by the same tolerance, so an atom on a boundary goes to the
            // upper slice. With c = 12 and 4 slices, an atom at height 3 misses the first window,
            // which ends at 2.9999, and falls into the second.
            if (zc > start - 0.0001 && zc < end - 0.0001) {
                TAtom atom = sorted[i];
                // The height is rescaled to the slice: 4.5 in the slice from 3 to 6 becomes 0.5.
                // The maximum removes the tiny negative value of an atom just under the lower
                // face.
                atom.z = std::max(0.0, (zc - start) / h);
                slice.push_back(atom);
                taken[i] = true;
            }
        }
        // Types are numbered afresh for each slice, which may lack some of the crystal's elements.
        // This has to precede the sort, which orders by those numbers. A slice without atoms gets
        // 0 types and is still written.
        const int types = AssignAtomTypes(slice.data(), int(slice.size()));
        SortAtomsByType(slice.data(), int(slice.size()));

        TStructureFileRecord rec(false);
        rec.SetTitle("Quorel Structure File");
        SetCellDegrees(rec, *this, h);
        SetP1(rec);
        QString path = basePath + QString::number(k) + QStringLiteral(".at");
        if (!WriteStructureBytes(path, "at", FormatSliceAtText(rec, slice.data(), int(slice.size()), types),
                                 "Unable to open the file %s !"))
            return false;
    }
    return true;
}

namespace {
// Null until SetSliceExportQuestion installs a function; SaveStructureFileAs does nothing before
// that.
TSliceExportQuestion gSliceExportQuestion = nullptr;
}

void SetSliceExportQuestion(TSliceExportQuestion question) { gSliceExportQuestion = question; }
TSliceExportQuestion SliceExportQuestion() { return gSliceExportQuestion; }

void TCrystal::SaveStructureFileAs()
{
    if (!gSliceExportQuestion)
        return;
    QSettings settings;
    const QString folder = settings.value(QStringLiteral("structurefile/opendirectory")).toString();
    TSliceExportRequest request;
    request.cellC = c;
    request.defaultCount = DefaultSliceCount();
    request.maxCount = kMaxSlices;
    // The suggested path ends in an underscore because WriteSliceFiles appends the slice number
    // directly: a crystal named Si yields Si_0.at, Si_1.at and so on.
    request.startPath = folder + QLatin1Char('/') + QString::fromLatin1(name) + QLatin1Char('_');
    TSliceExportAnswer answer;
    if (!gSliceExportQuestion(request, &answer) || answer.count == 1 || answer.basePath.isEmpty())
        return;
    WriteSliceFiles(answer.basePath, answer.count);
}
