/*
 * Turns structure files into a working document and writes the document back as a structure file.
 * On opening, the file is parsed into a TStructureFileRecord, the record is checked for damaged
 * numbers, and crystal, specimen, microscope and simulation are built from it in that order, each
 * later object using earlier ones. On saving, the path runs the other way: MakeRecord gathers the
 * current values of those objects into a new record, FormatText makes text of it, and WriteTo puts
 * it on disk. The calculation state and the file path are held by both the document and its
 * simulation, so the setters here keep the two in step.
 */
#include "simulation/engine/TSimulationDocument.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include "cif/CifFile.h"
#include "core/Alerts.h"
#include "crystal/model/AtFile.h"
#include "crystal/model/CifStructureImport.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "crystal/model/XyzFile.h"
#include "microscope/TMicroscope.h"
#include "image/FFTPlans.h"
#include "simulation/engine/EngineWarmUp.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"

namespace SimulationDocumentFile {

constexpr double kDegreesPerRadian = 57.295779513082320876798154814105;

QString FileName(const QString& path) { return QFileInfo(path).fileName(); }

// path with its last suffix replaced by ".at" unless it already is one.
QString WithAtSuffix(const QString& path)
{
    // A path already ending in ".at", in whatever case, comes back untouched. Otherwise only the
    // last suffix is replaced: "/d/quartz.v2.cif" becomes "/d/quartz.v2.at", because
    // completeBaseName keeps the earlier dots. QFileInfo gives "." as the folder of a bare name,
    // so "a.xyz" becomes "./a.at".
    const QFileInfo info(path);
    if (info.suffix().compare(QLatin1String("at"), Qt::CaseInsensitive) == 0)
        return path;
    const QString folder = info.path();
    return (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + info.completeBaseName() +
           QLatin1String(".at");
}

void CopyMicroscope(const TMicroscope& m, TStructureFileRecord& rec)
{
    rec.SetMicroscopeName(m.name.c_str());
    rec.voltage = m.voltage;
    // The record holds both spherical aberrations scaled by 1e-7, so a cs3 of 1.0e7 is written as
    // 1.0. TakeSnapshot uses the same factor; change them together.
    rec.cs = m.cs3 * 1e-7f;
    rec.cs5 = m.cs5 * 1e-7f;
    rec.divergence = double(m.divergence) * 1000.0; // exact
    rec.focusSpread = m.focusSpread;
    rec.astigmatism2Fold = m.astigmatism2FoldMagnitude;
    rec.astigmatism2FoldAngle = m.astigmatism2FoldAngle;
    rec.astigmatism3Fold = m.astigmatism3FoldMagnitude;
    rec.astigmatism3FoldAngle = m.astigmatism3FoldAngle;
    rec.aberrationX = m.astigmatism5FoldMagnitude;
    rec.aberrationXAngle = m.astigmatism5FoldAngle;
    rec.coma = m.comaMagnitude;
    rec.comaAngle = m.comaAngle;
    rec.apertureInner = m.objectiveApertureInner;
    rec.apertureOuter = m.objectiveApertureOuter;
    rec.apertureCenterH = m.apertureCenterH;
    rec.apertureCenterK = m.apertureCenterK;
    rec.opticAxisH = m.opticAxisH;
    rec.opticAxisK = m.opticAxisK;
    rec.vibrationA = m.vibrationSigmaA;
    rec.vibrationB = m.vibrationSigmaB;
    rec.vibrationAngle = m.vibrationAngle;
    rec.focusStart = m.focus;
    rec.focusEnd = m.focusEnd;
    rec.focusIncrement = m.focusIncrement;
    rec.minimumLensIntensity = m.minimumLensIntensity;
    // A phase plate object takes precedence over the microscope's own plain phase values. Without
    // one, the arm count and switch are zeroed, while armWidth and armAngle keep what the record
    // already held.
    if (const TPhasePlate* plate = m.phasePlate.get()) {
        rec.phaseShift = plate->phaseShift;
        rec.phasePlateInner = plate->innerRadius;
        rec.phasePlateOuter = plate->outerRadius;
        rec.numberOfArms = plate->armCount;
        // The record has room for one arm width, so the first arm's width stands for the whole
        // plate.
        rec.armWidth = plate->arms ? plate->arms[0].width : 0.0f;
        // Four angles are read whatever armCount says, so a non-null arms array must hold at least
        // four entries.
        for (int i = 0; i < 4; ++i)
            rec.armAngle[i] = plate->arms ? plate->arms[i].angle : 0.0f;
        rec.armsOn = plate->active ? 1 : 0;
    } else {
        rec.phaseShift = m.phaseShift;
        rec.phasePlateInner = m.phasePlateInnerRadius;
        rec.phasePlateOuter = m.phasePlateOuterRadius;
        rec.numberOfArms = 0;
        rec.armsOn = 0;
    }
}

// Overwrites the specimen part of a record. The record should come in holding the zone axis as it
// was read, since that is what the specimen's zone is compared with to decide whether the original
// spelling can stay.
void CopySpecimen(const TSpecimen& s, TStructureFileRecord& rec)
{
    rec.gMax = s.gMax;
    rec.zoneAsHKL = s.zoneIsHKL;
    // The zone as read keeps its own spelling (four hexagonal indices) while the
    // specimen's zone is unchanged; an edited zone is written as the specimen holds it.
    const double zone[4] = {s.zoneAxis.x, s.zoneAxis.y, s.zoneAxis.z, 0.0};
    // An exact comparison of the three indices. The fourth element is left out because the
    // specimen holds only three.
    const bool sameZone = std::equal(zone, zone + 3, rec.zoneAxis);
    if (!sameZone) {
        // These are raw byte copies of four doubles, so both zone arrays in the record must stay
        // arrays of at least four doubles.
        std::memcpy(rec.zoneAxis, zone, sizeof zone);
        std::memcpy(rec.zoneAxisAsRead, zone, sizeof zone);
    }
    rec.slicesPerCell = s.slicesPerCell;
    rec.threeDPotential = s.completeCell ? 1 : 0;
    rec.subSlicing = s.subSlicing;
    rec.subSliceOption = s.keepCellVolume;
    rec.laueCircleH = static_cast<float>(s.laueCircleH);
    rec.laueCircleK = static_cast<float>(s.laueCircleK);
    rec.thicknessStart = static_cast<float>(s.thicknessStart);
    rec.thicknessEnd = static_cast<float>(s.thicknessEnd);
    rec.thicknessIncrement = static_cast<float>(s.thicknessIncrement);
    // The count is cut to the entries really present: numStoredBeams of 5 with 3 entries in
    // storedBeamH writes 3. Only the H list is measured, so the K and L lists must be at least as
    // long. With storing switched off no beams are written at all.
    const int beams = s.storeAmplitudes ? std::min<int>(s.numStoredBeams, int(s.storedBeamH.size())) : 0;
    rec.storeAmplitudes = s.storeAmplitudes;
    // Must come before the loop, which writes into the arrays sized here.
    rec.AllocateBeams(beams);
    for (int i = 0; i < beams; ++i) {
        rec.beamH[i] = s.storedBeamH[i];
        rec.beamK[i] = s.storedBeamK[i];
        rec.beamL[i] = s.storedBeamL[i];
    }
    rec.absorptionType = s.absorption.type;
    rec.absorptionPercentage = s.absorption.percentage;
    std::copy(s.absorption.parameters, s.absorption.parameters + 3, rec.absorptionParameters);
    rec.lenzModel = s.absorption.lenzModel;
    rec.bounded = s.bounded ? 1 : 0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            rec.boundingMatrix[r][c] = s.boundsFactors[r][c];
    rec.fixedBoundingBox = s.fixedBounds;
    rec.boxA = s.boundsSize[0];
    rec.boxB = s.boundsSize[1];
    rec.boxC = s.boundsSize[2];
    rec.boxRotationX = s.rotationX;
    rec.boxRotationY = s.rotationY;
}

void CopyCrystal(const TCrystal& x, TStructureFileRecord& rec)
{
    rec.spaceGroup = x.spaceGroup;
    rec.hexagonalAxes = x.hexagonalAxes;
    rec.spaceGroupSetting = x.spaceGroupSetting != 0;
    rec.a = static_cast<float>(x.a);
    rec.b = static_cast<float>(x.b);
    rec.c = static_cast<float>(x.c);
    // The crystal keeps angles in radians, the record in degrees. The product is formed in double
    // and rounded to float once at the end, so a right angle survives: pi/2 as a float gives about
    // 90.0000025, which rounds to exactly 90.
    rec.alpha = static_cast<float>(static_cast<float>(x.alpha) * kDegreesPerRadian);
    rec.beta = static_cast<float>(static_cast<float>(x.beta) * kDegreesPerRadian);
    rec.gamma = static_cast<float>(static_cast<float>(x.gamma) * kDegreesPerRadian);
    // At least one operator is always written, so an operatorCount of 0 still copies the first
    // operator text; the upper limit keeps the loop inside the operator table.
    rec.numberOfOperators = static_cast<std::int16_t>(std::clamp(x.operatorCount, 1, int(kMaxSymmetryOperators)));
    for (int k = 0; k < rec.numberOfOperators; ++k)
        std::memcpy(rec.operators[k], x.operatorTexts[k], kOperatorTextSize);
}

// Limits of what a structure file may ask for; beyond them the numbers are
// damage, not a specimen: a cell edge of 10 micrometres, zone indices of 1000,
// a lattice repeating in under 1 Angstrom, half an atom per cubic Angstrom
// (nearly three times diamond, the densest solid). Past the last two every atom
// has thousands of neighbours and the bond search alone takes minutes.
constexpr double kMaxCellEdge = 1.0e5;
constexpr double kMaxZoneIndex = 1000.0;
constexpr double kMinLatticeTranslation = 1.0;
constexpr double kMaxAtomsPerCubicAngstrom = 0.5;

// Tells whether lengths and angles span a real cell. The value q is the squared volume of a cell
// with the same angles and unit edges: three angles of 90 degrees give 1, three of 120 degrees
// give 1 - 0.75 - 0.25 = 0, a flat cell that is refused. An angle that is not a number makes q not
// a number, and the comparison then fails as wanted.
bool ValidCell(const TStructureFileRecord& rec)
{
    const double kRadiansPerDegree = 1.0 / kDegreesPerRadian;
    const double ca = std::cos(rec.alpha * kRadiansPerDegree), cb = std::cos(rec.beta * kRadiansPerDegree),
                 cg = std::cos(rec.gamma * kRadiansPerDegree);
    const double q = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;
    return rec.a > 0 && rec.b > 0 && rec.c > 0 && std::isfinite(rec.a) && std::isfinite(rec.b) &&
           std::isfinite(rec.c) && q > 1e-12;
}

// The shortest of the lattice vectors n1 a + n2 b + n3 c with n in {-1, 0, 1}:
// enough to see an edge or a face diagonal that collapses in an oblique cell.
double ShortestLatticeTranslation(const TStructureFileRecord& rec)
{
    const double kRadiansPerDegree = 1.0 / kDegreesPerRadian;
    const double ca = std::cos(rec.alpha * kRadiansPerDegree), cb = std::cos(rec.beta * kRadiansPerDegree),
                 cg = std::cos(rec.gamma * kRadiansPerDegree);
    const double a = rec.a, b = rec.b, c = rec.c;
    double shortest = std::numeric_limits<double>::infinity();
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            for (int k = -1; k <= 1; ++k) {
                // The zero vector has length 0 and would win every time.
                if (i == 0 && j == 0 && k == 0)
                    continue;
                // The squared length of i a + j b + k c, with the cross terms supplied by the cell
                // angles. For a = b = 10 and gamma = 5 degrees, a - b gives 200 - 200 * 0.99619 =
                // 0.76, a length of 0.87 Angstrom, which CheckRecord refuses although both edges
                // look harmless.
                const double squared = i * i * a * a + j * j * b * b + k * k * c * c + 2.0 * i * j * a * b * cg +
                                       2.0 * i * k * a * c * cb + 2.0 * j * k * b * c * ca;
                // Rounding can push the square of a nearly collapsed vector slightly below zero;
                // the inner max keeps the square root defined.
                shortest = std::min(shortest, std::sqrt(std::max(0.0, squared)));
            }
    return shortest;
}

} // namespace SimulationDocumentFile

// Hands the simulation's sampling size and slice count to the engine warm-up, but only when FFT
// planning is set to its background rigor. It does nothing before BuildFromRecord has made the
// simulation.
void TSimulationDocument::WarmUpEngine() const
{
    if (fSimulation && FFTPlanningRigor() == FFTRigor::Background)
        WarmUpSimulationEngine(fSimulation->mSamplingWidth, fSimulation->mSamplingHeight, fSimulation->mSlicesPerCell);
}

// Loads a file in stages, cheapest check first, and returns a document only when all of them pass.
// On failure the result is null and error holds the message, with one exception: when the user
// cancels the choice among CIF structures, error is empty, so a caller must test the pointer and
// not the text.
std::unique_ptr<TSimulationDocument> TSimulationDocument::Open(const QString& path, QString& error)
{
    using namespace SimulationDocumentFile;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        error = QStringLiteral("Error opening the file ") + FileName(path);
        return nullptr;
    }
    if (info.size() > kMaxFileBytes) {
        // The shift by 20 bits turns bytes into whole megabytes, rounded down.
        error = QStringLiteral("The file %1 is too large to be a structure file (%2 MB)")
                    .arg(FileName(path))
                    .arg(info.size() >> 20);
        return nullptr;
    }
    // Suffixes are matched by substring, so "mcif" is read as CIF. "xyz" wins over the others, and
    // a suffix that matches nothing, or no suffix at all, goes to the ".at" reader.
    const QString suffix = info.suffix().toLower();
    const bool cif = !suffix.contains(QLatin1String("xyz")) && suffix.contains(QLatin1String("cif"));
    if (!suffix.contains(QLatin1String("xyz")) && !suffix.contains(QLatin1String("at")) &&
        suffix.contains(QLatin1String("lay"))) {
        return OpenLayered(path, error);
    }

    std::unique_ptr<TSimulationDocument> doc(new TSimulationDocument);
    // Has to precede the reading: ReadCIF takes the file name from the document's path, and
    // BuildFromRecord names the objects after baseName.
    doc->SetFilePath(path);
    auto record = std::make_unique<TStructureFileRecord>(false);
    // The reader's message, naming the line, becomes part of the one message here.
    record->keepReadError = true;
    bool ok = false;
    QByteArray original; // the ".at" text as read
    try {
        if (cif) {
            if (!doc->ReadCIF(*record, error))
                return nullptr;
            ok = true;
        } else if (suffix.contains(QLatin1String("xyz"))) {
            ok = ReadXyzDocumentFile(path, *record);
        } else {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                error = QStringLiteral("Error opening the file ") + FileName(path);
                return nullptr;
            }
            QByteArray bytes = file.readAll();
            // The copy is taken before the cut at 0xFF, so FormatsAs later compares the whole
            // file, including whatever follows that byte.
            original = bytes;
            const qsizetype end = bytes.indexOf(char(0xFF)); // a 0xFF byte ends the text
            if (end >= 0)
                bytes.truncate(end);
            ok = ParseAtText(bytes, *record, TAtReaderKind::Document);
        }
    } catch (const std::exception& e) {
        error = QStringLiteral("Error reading the file %1: %2").arg(FileName(path), QString::fromLocal8Bit(e.what()));
        return nullptr;
    } catch (const char* text) {
        // A dismissed structure chooser is no error.
        if (std::strcmp(text, kCifChoiceCanceled) == 0)
            error.clear();
        else
            error = QStringLiteral("Error reading the file %1: %2").arg(FileName(path), QString::fromLatin1(text));
        return nullptr;
    }
    // A reader may report success and still leave no atoms. The steps below rely on a record that
    // has at least one.
    if (!ok || !record->readOk || !record->atoms || record->atoms->count <= 0) {
        error = QStringLiteral("Error reading the file ") + FileName(path);
        if (!record->readError.isEmpty())
            error += QStringLiteral(": ") + record->readError;
        return nullptr;
    }
    // These checks need only the record, so they run before the crystal expands its symmetry and a
    // damaged cell is turned away early.
    if (!CheckRecord(*record, FileName(path), error))
        return nullptr;
    doc->calculationState = static_cast<std::uint16_t>(record->calculationState);
    // Only the expanded cell knows its atom count: a cell far too small for it is
    // a damaged length or angle, checked before the specimen is cut from it.
    doc->fCrystal = std::make_unique<TCrystal>(record.get());
    const TCrystal& crystal = *doc->fCrystal;
    // Written as a negated "at most", so that a volume that is not a number is refused too. A
    // cubic cell of 4 Angstrom has 64 cubic Angstrom and may hold up to 32 atoms.
    if (!(crystal.atomCount <= kMaxAtomsPerCubicAngstrom * crystal.volume)) {
        error = QStringLiteral("The cell of %1 holds %2 atoms in %3 cubic Angstrom, more than %4 per cubic "
                               "Angstrom: a length or angle of the cell is wrong")
                    .arg(FileName(path))
                    .arg(crystal.atomCount)
                    .arg(crystal.volume, 0, 'g', 3)
                    .arg(kMaxAtomsPerCubicAngstrom, 0, 'g', 3);
        return nullptr;
    }
    // Keeps the crystal made above and adds the specimen, microscope and simulation. The two calls
    // that follow depend on it: the scattering settings are applied to crystal and specimen, and
    // the warm-up reads the simulation.
    doc->BuildFromRecord(*record);
    doc->title = QString::fromLatin1(record->title);
    doc->ReadScatteringSettings();
    doc->WarmUpEngine();
    // Saving writes the ".at" form beside an ".xyz" or CIF file: a new file in the
    // user's folder, which the first calculation asks about.
    if (suffix.contains(QLatin1String("xyz")) || cif)
        doc->foreignFile = true;
    else
        doc->foreignFile = !doc->FormatsAs(original);
    return doc;
}

// Fills the record from one data block of the CIF file at the document's path. There are three
// ways out: true, false with error set, or a thrown kCifChoiceCanceled, which Open catches and
// turns into a null result without a message.
bool TSimulationDocument::ReadCIF(TStructureFileRecord& record, QString& error)
{
    CifFile cif;
    if (!ReadCifStructureFile(path, cif, error))
        return false;
    const std::vector<int> blocks = CifStructureBlocks(cif);
    if (blocks.empty()) {
        error = QStringLiteral("The file %1 holds no data block").arg(SimulationDocumentFile::FileName(path));
        return false;
    }
    // A file with a single structure block never bothers the chooser. With several blocks and no
    // chooser installed, the first is opened and the log says so.
    int chosen = blocks.front();
    if (blocks.size() > 1) {
        if (const TCifStructureChooser& chooser = CifStructureChooser()) {
            // The chooser answers with a block number to be used as it is, and a negative answer
            // means the user canceled.
            chosen = chooser(cif, blocks);
            if (chosen < 0)
                throw kCifChoiceCanceled;
        } else {
            AppendToLog(QStringLiteral("The file %1 holds %2 structures; the first, %3, is opened\n")
                            .arg(SimulationDocumentFile::FileName(path))
                            .arg(blocks.size())
                            .arg(CifBlockName(cif, chosen)));
        }
    }
    if (!FillRecordFromCifBlock(cif, chosen, record, error)) {
        error = SimulationDocumentFile::FileName(path) + QStringLiteral(": ") + error;
        return false;
    }
    return true;
}

// Refuses records whose numbers cannot describe a specimen, naming the first problem found. The
// order matters: ValidCell comes first because the later cell checks count on finite, positive
// edges and usable angles.
bool TSimulationDocument::CheckRecord(const TStructureFileRecord& record, const QString& name, QString& error)
{
    using namespace SimulationDocumentFile;
    if (!ValidCell(record)) {
        error = QStringLiteral("The cell of %1 spans no volume (lengths must be positive, angles between 0 and 180 "
                               "degrees)")
                    .arg(name);
        return false;
    }
    // A plain "greater than" is enough here, since ValidCell has already refused edges that are
    // not numbers.
    for (const float edge : {record.a, record.b, record.c})
        if (edge > kMaxCellEdge) {
            error = QStringLiteral("The cell of %1 has an edge of %2 Angstrom; at most %3 Angstrom is supported")
                        .arg(name)
                        .arg(double(edge), 0, 'g', 6)
                        .arg(kMaxCellEdge, 0, 'g', 6);
            return false;
        }
    if (const double repeat = ShortestLatticeTranslation(record); repeat < kMinLatticeTranslation) {
        error = QStringLiteral("The cell of %1 repeats after %2 Angstrom; no crystal repeats in under %3 Angstrom: a "
                               "length or angle of the cell is wrong")
                    .arg(name)
                    .arg(repeat, 0, 'g', 3)
                    .arg(kMinLatticeTranslation, 0, 'g', 3);
        return false;
    }
    // Hexagonal axes use four zone indices. The limit is tested on the indices as read, and the
    // message shows those same numbers, so the user can find them in the file. Written as "at
    // most", the test also fails for an index that is not a number.
    const int indices = record.hexagonalAxes ? 4 : 3;
    bool zoneOk = true;
    for (int i = 0; i < indices; ++i)
        zoneOk = zoneOk && std::fabs(record.zoneAxisAsRead[i]) <= kMaxZoneIndex;
    for (int i = 0; i < 3; ++i)
        zoneOk = zoneOk && std::fabs(record.zoneAxis[i]) <= 3 * kMaxZoneIndex; // three-index form of four
    if (!zoneOk) {
        QStringList zone;
        for (int i = 0; i < indices; ++i)
            zone << QString::number(record.zoneAxisAsRead[i], 'g', 6);
        error = QStringLiteral("The zone axis [%1] of %2 has an index beyond %3")
                    .arg(zone.join(QLatin1Char(' ')), name)
                    .arg(kMaxZoneIndex);
        return false;
    }
    const TAtomArray* atoms = record.atoms;
    // The array and the record each carry a count; taking the smaller keeps the loop within both.
    // A record without atoms passes here, since Open has refused it before.
    const int count = atoms ? std::min(atoms->count, record.numberOfAtoms) : 0;
    for (int i = 0; i < count; ++i) {
        const TAtom& atom = atoms->atoms[i];
        for (const double v : {atom.x, atom.y, atom.z, atom.b, atom.occupancy})
            if (!std::isfinite(v)) {
                // Atoms are numbered from 1 in the message.
                error = QStringLiteral("Atom %1 of %2 has a position, B or occupancy that is not a number")
                            .arg(i + 1)
                            .arg(name);
                return false;
            }
    }
    return true;
}

// Creates a document with a default structure and writes it to disk at once, so a returned
// document has its file. If the write fails, the result is null with error set.
std::unique_ptr<TSimulationDocument> TSimulationDocument::New(const QString& path, QString& error)
{
    using namespace SimulationDocumentFile;
    std::unique_ptr<TSimulationDocument> doc(new TSimulationDocument);
    doc->parametersChanged = true;
    doc->modified = true;
    doc->SetFilePath(WithAtSuffix(path));
    TStructureFileRecord record(false);
    doc->calculationState = static_cast<std::uint16_t>(record.calculationState);
    // The default structure: a 4 A cubic P1 cell with one Cu atom.
    doc->fCrystal = std::make_unique<TCrystal>();
    doc->BuildFromRecord(record);
    doc->ReadScatteringSettings();
    // WriteTo takes the name by non-const reference, so it is given a copy and the document's own
    // path stays as set.
    QString target = doc->path;
    if (!doc->WriteTo(target, false, error))
        return nullptr;
    doc->modified = false;
    return doc;
}

// Builds the objects of the document from a record, in order of dependence: the specimen takes the
// crystal, the simulation takes specimen and microscope. A crystal already in place, as in Open
// and New, is kept. Names are reduced to Latin-1 and at most 255 characters.
void TSimulationDocument::BuildFromRecord(TStructureFileRecord& record)
{
    const QByteArray name = baseName.toLatin1().left(255);
    if (!fCrystal)
        fCrystal = std::make_unique<TCrystal>(&record);
    fCrystal->SetName(QString::fromLatin1(name));
    fSpecimen = std::make_unique<TSpecimen>(fCrystal.get(), record);
    fSpecimen->SetName(QString::fromLatin1(name));
    fMicroscope = std::make_unique<TMicroscope>(record);
    fSimulation = std::make_unique<TSimulation>(this, fSpecimen.get(), fMicroscope.get(),
                                                static_cast<std::int16_t>(calculationState),
                                                record.strongCentralBeam != 0, false);
    fSimulation->SetDocumentPath(path);
    fCrystal->SetFilePath(path);
    fSpecimen->SetFilePath(path);
    // Needs the microscope made above; the snapshot then describes the state the document started
    // with.
    TakeSnapshot();
    // Cleared after the naming and path calls, so a newly built crystal counts as unmodified
    // whatever those calls did.
    fCrystal->modified = false;
    valid = true;
}

// Makes an independent copy with its own crystal, specimen, microscope and simulation. Pointers
// between them are turned to the new objects, so the copy can outlive the document it came from.
TSimulationDocument::TSimulationDocument(const TSimulationDocument& other)
    : title(other.title), useElectronScatteringParameters(other.useElectronScatteringParameters),
      use5ParameterXRayFit(other.use5ParameterXRayFit), layered(other.layered),
      calculationState(other.calculationState), parametersChanged(other.parametersChanged),
      modified(other.modified), path(other.path), baseName(other.baseName), valid(other.valid),
      foreignFile(other.foreignFile)
{
    const QString name = QString::fromLatin1(baseName.toLatin1().left(255));
    if (other.fCrystal) {
        fCrystal = std::make_unique<TCrystal>(*other.fCrystal);
        fCrystal->SetName(name);
        fCrystal->SetFilePath(path);
    }
    // The simulation is copied whole (its ranges, tilt series, STEM and CBED
    // settings and pattern options go with it); its copy brings the specimen
    // and microscope the document keeps.
    if (other.fSimulation) {
        // Clone brings along its own specimen and microscope, and the document's smart pointers
        // take ownership of them here. The simulation must therefore not delete them itself.
        // JoinDocument then ties the simulation to this document.
        fSimulation.reset(other.fSimulation->Clone());
        fSpecimen.reset(fSimulation->mSpecimen);
        fMicroscope.reset(fSimulation->mMicroscope);
        fSimulation->JoinDocument(this);
    }
    // Reached with something to copy only when the other document has a specimen or microscope but
    // no simulation to bring one.
    if (!fSpecimen && other.fSpecimen)
        fSpecimen = std::make_unique<TSpecimen>(*other.fSpecimen);
    if (!fMicroscope && other.fMicroscope)
        fMicroscope = std::make_unique<TMicroscope>(*other.fMicroscope);
    // The specimen copy refers to this document's crystal, not the other's,
    // and stays as copied: re-cutting it here would lose atoms moved in the
    // specimen (the script's refined copies).
    if (fSpecimen) {
        fSpecimen->sourceCrystal = fCrystal.get();
        fSpecimen->SetName(name);
        fSpecimen->SetFilePath(path);
    }
    // Taken afresh from the copied microscope, not carried over from the other document's
    // snapshot.
    TakeSnapshot();
    if (fSpecimen) {
        fSpecimen->useElectronScatteringParameters = useElectronScatteringParameters;
        fSpecimen->use5ParameterXRayFit = use5ParameterXRayFit;
    }
    if (fCrystal) {
        fCrystal->useElectronScatteringParameters = useElectronScatteringParameters;
        fCrystal->use5ParameterXRayFit = use5ParameterXRayFit;
    }
}

TSimulationDocument::~TSimulationDocument()
{
    // The simulation refers to specimen and microscope: it goes first.
    fSimulation.reset();
    // The specimen points to the crystal through sourceCrystal, so the crystal is released last.
    fSpecimen.reset();
    fMicroscope.reset();
    fCrystal.reset();
}

// Records the microscope's main values in the scaling the file record uses: aberrations times
// 1e-7, divergence times 1000. Without a microscope the snapshot falls back to its default values.
void TSimulationDocument::TakeSnapshot()
{
    microscopeSnapshot = TMicroscopeSnapshot{};
    if (!fMicroscope)
        return;
    const TMicroscope& m = *fMicroscope;
    microscopeSnapshot.focus = m.focus;
    microscopeSnapshot.cs = m.cs3 * 1e-7f;
    microscopeSnapshot.cs5 = m.cs5 * 1e-7f;
    microscopeSnapshot.focusSpread = m.focusSpread;
    microscopeSnapshot.divergence = m.divergence * 1000.0f;
    microscopeSnapshot.voltage = m.voltage;
    microscopeSnapshot.wavelength = m.wavelength;
}

// Reads the user's choice of scattering factor fit and passes it to crystal and specimen. Call it
// after both exist; a missing one is skipped. If nothing is stored, electron parameters are off
// and the five-parameter X-ray fit is on.
void TSimulationDocument::ReadScatteringSettings()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("scatteringFactorParameterFit"));
    // Stored as booleans ("true"/"false" in the file; older files may hold 0/1).
    useElectronScatteringParameters = settings.value(QStringLiteral("UseElectronScatteringParameters"), false).toBool();
    use5ParameterXRayFit = settings.value(QStringLiteral("Use5ParameterXRayFit"), true).toBool();
    settings.endGroup();
    for (TCrystal* x : {static_cast<TCrystal*>(fCrystal.get()), static_cast<TCrystal*>(fSpecimen.get())}) {
        if (!x)
            continue;
        // Must be worked out before the two assignments below, which overwrite the old flags.
        const bool changed = x->useElectronScatteringParameters != useElectronScatteringParameters ||
                             x->use5ParameterXRayFit != use5ParameterXRayFit;
        x->useElectronScatteringParameters = useElectronScatteringParameters;
        x->use5ParameterXRayFit = use5ParameterXRayFit;
        // Records loaded under the other setting would no longer match the flags.
        if (changed && (x->scatteringParameters.HasElectronRecords() || x->scatteringParameters.HasXRayRecords()))
            x->LoadScatteringFactors();
    }
}

// Updates the document and its simulation only. Crystal and specimen keep paths of their own,
// which BuildFromRecord and SaveAs set separately. The base name drops just the last suffix:
// "Si.110.at" gives "Si.110".
void TSimulationDocument::SetFilePath(const QString& newPath)
{
    path = newPath;
    baseName = QFileInfo(newPath).completeBaseName();
    if (fSimulation)
        fSimulation->SetDocumentPath(newPath);
}

// Changes the state in both places that hold it. MakeRecord writes the simulation's value when
// there is a simulation, so setting the document's field alone would not reach the file.
void TSimulationDocument::SetCalculationState(std::uint16_t state)
{
    calculationState = state;
    if (fSimulation)
        fSimulation->SetCalculationState(static_cast<std::int16_t>(state));
}

// Gathers the current values into a new record, leaving the document unchanged. It starts from a
// copy of the settings the crystal was read with, so fields that none of the copy functions touch
// survive a save, and CopySpecimen finds the zone axis as read. The atoms are not added here;
// FormatText hands them to the formatter.
std::unique_ptr<TStructureFileRecord> TSimulationDocument::MakeRecord(bool expandToP1) const
{
    using namespace SimulationDocumentFile;
    std::unique_ptr<TStructureFileRecord> rec;
    if (fCrystal && fCrystal->ownRecord)
        rec = fCrystal->ownRecord->CloneSettings();
    else
        rec = std::make_unique<TStructureFileRecord>(false);
    rec->SetTitle(kStructureFileTitle);
    if (fCrystal)
        CopyCrystal(*fCrystal, *rec);
    if (fSpecimen)
        CopySpecimen(*fSpecimen, *rec);
    if (fMicroscope)
        CopyMicroscope(*fMicroscope, *rec);
    if (fSimulation) {
        rec->calculationState = fSimulation->CalculationState();
        rec->strongCentralBeam = fSimulation->mStrongCentralBeam ? 1 : 0;
    } else {
        rec->calculationState = static_cast<std::int16_t>(calculationState);
    }
    (void)expandToP1; // the formatter writes the P1 lines itself
    return rec;
}

// Produces the text of the ".at" file, or an empty array without a crystal. With expandToP1 the
// formatter gets the atoms of the whole cell, otherwise just the basis atoms, from which the
// symmetry operators in the record generate the rest.
QByteArray TSimulationDocument::FormatText(bool expandToP1) const
{
    if (!fCrystal)
        return {};
    const std::unique_ptr<TStructureFileRecord> rec = MakeRecord(expandToP1);
    if (expandToP1)
        return FormatAtText(*rec, fCrystal->atoms, fCrystal->atomCount, fCrystal->atomTypeCount, true);
    return FormatAtText(*rec, fCrystal->basisAtoms, fCrystal->basisAtomCount, fCrystal->atomTypeCount, false);
}

// Writes the document to target and updates the title on success. Path, modified and foreignFile
// are left to the callers, which change them only after a true result. The layered writer may
// change target, and expandToP1 has no effect on a layered document.
bool TSimulationDocument::WriteTo(QString& target, bool expandToP1, QString& error)
{
    if (!valid || !fCrystal) {
        error = QStringLiteral("The document has no structure to write");
        return false;
    }
    if (layered) {
        if (!WriteLayeredTo(target, error))
            return false;
    } else if (!WriteStructureBytes(target, "at", FormatText(expandToP1))) {
        // The writer alerts with the reason; the message names the file.
        error = QStringLiteral("Could not write the file ") + SimulationDocumentFile::FileName(target);
        return false;
    }
    // The title line the file now has.
    title = QLatin1String(layered ? "Quorel Layered Structure File" : kStructureFileTitle);
    return true;
}

// Tells whether saving would reproduce the given text byte for byte; Open uses it to mark an ".at"
// file as foreign when it would not. For a state of 31 the text is formatted a second time with
// 15, because a file holding 15 is loaded as 31 and would otherwise look different. The
// simulation's state is switched directly and put back, so the document's own field is not
// touched.
bool TSimulationDocument::FormatsAs(const QByteArray& text)
{
    if (text == FormatText(false))
        return true;
    // The reader takes a written state of 15 for 31.
    if (!fSimulation || fSimulation->CalculationState() != 31)
        return false;
    fSimulation->SetCalculationState(15);
    const bool same = text == FormatText(false);
    fSimulation->SetCalculationState(31);
    return same;
}

// Writes to the current path with the symmetry kept. Unlike SaveAs it leaves the calculation state
// alone, and the flags are cleared only once the file is written.
bool TSimulationDocument::Save(QString& error)
{
    QString target = path;
    if (!WriteTo(target, false, error))
        return false;
    modified = false;
    foreignFile = false;
    return true;
}

// Writes the document under a new name and moves it there. With expandToP1 only the file gets the
// expanded atoms; the crystal in memory keeps its symmetry.
bool TSimulationDocument::SaveAs(const QString& newPath, bool expandToP1, QString& error)
{
    if (newPath.isEmpty()) {
        error = QStringLiteral("No file name to save the structure file as");
        return false;
    }
    // A layered file's writer gives it the suffix ".lay".
    QString target = layered ? newPath : SimulationDocumentFile::WithAtSuffix(newPath);
    // The state is part of the written text, so it has to be reset before writing and restored if
    // that fails. Both copies are saved because they may differ, and for the same reason the
    // restoring below sets each one by itself instead of calling SetCalculationState.
    const std::uint16_t oldState = calculationState;
    const std::int16_t oldSimulationState = fSimulation ? fSimulation->CalculationState() : 0;
    // A layered document's potentials are its layer files: they stay computed.
    SetCalculationState(layered ? 3 : 1);
    if (!WriteTo(target, expandToP1, error)) {
        // Nothing was written: the document keeps its file and its results.
        calculationState = oldState;
        if (fSimulation)
            fSimulation->SetCalculationState(oldSimulationState);
        return false;
    }
    // Uses target as WriteTo left it, so a name changed by the layered writer becomes the
    // document's path. SetFilePath does not reach crystal and specimen, hence the separate calls.
    SetFilePath(target);
    if (fCrystal)
        fCrystal->SetFilePath(target);
    if (fSpecimen)
        fSpecimen->SetFilePath(target);
    modified = false;
    foreignFile = false;
    return true;
}
