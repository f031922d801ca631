// The specimen of a simulation (the zone-axis cell the multislice uses) as a
// stand-alone ".at" structure file in space group P1.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "microscope/TMicroscope.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"

namespace TSimulationExportHelpers {

constexpr double kRadiansToDegrees = 57.29577951308232;

// The format attribute makes the compiler check every argument against its printf specifier, which
// a plain variadic function would not get.
QByteArray Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
QByteArray Line(const char* format, ...)
{
    // vsnprintf keeps at most 511 characters and the terminator, so a longer line is cut instead
    // of running past the buffer.
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return QByteArray(buffer);
}

// Compares where two paths lead, not how they are spelled. An existing file is resolved through
// links to its canonical path; canonicalFilePath() is empty for a file that does not exist yet, so
// that case uses the absolute path. An empty path matches nothing, so a simulation without a
// document path is not held back.
bool SameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo fa(a), fb(b);
    const QString ca = fa.exists() ? fa.canonicalFilePath() : fa.absoluteFilePath();
    const QString cb = fb.exists() ? fb.canonicalFilePath() : fb.absoluteFilePath();
    return QDir::cleanPath(ca) == QDir::cleanPath(cb);
}

} // namespace TSimulationExportHelpers

// Settles the path first, then builds the whole text in memory and writes it in one go. With
// symmetry given, space group, atoms and operators come from it; cell, absorption and the atom
// type count still come from the specimen.
bool TSimulation::ExportSpecimenStructureFile(const QString& name, QString& error, QString* written,
                                              const TExportSymmetry* symmetry)
{
    using namespace TSimulationExportHelpers;
    if (!mSpecimen || !mMicroscope) {
        error = QStringLiteral("The simulation has no specimen or microscope to export");
        return false;
    }
    // Supplies the folder for a bare name and for the proposed name, and is the whole path when no
    // name is given but a result path or base name is set.
    const QString resultBase = ResultFilePath(QString());
    QString path;
    if (name.contains(QLatin1Char('/')))
        path = name;
    else if (!name.isEmpty())
        path = QFileInfo(resultBase).absolutePath() + QLatin1Char('/') + name;
    else if (!mResultPath.isEmpty() || !mBaseName.isEmpty())
        path = resultBase;
    if (path.isEmpty()) {
        const QString proposed = QFileInfo(resultBase).absolutePath() + QLatin1Char('/') + mBaseName + ".at";
        if (!mRunControl.askStructureFileName) {
            error = QStringLiteral("No file name was given for the specimen");
            return false;
        }
        // A cancelled file dialog ends the export quietly: false with no error text.
        if (!mRunControl.askStructureFileName(proposed, path) || path.isEmpty()) {
            error.clear();
            return false;
        }
    }
    const QFileInfo info(path);
    // Only the last suffix is replaced: "cut.v2.txt" becomes "cut.v2.at", while "cut.AT" stays.
    // This must precede the SameFile test, which has to see the name that will really be written.
    if (info.suffix().compare(QLatin1String("at"), Qt::CaseInsensitive) != 0)
        path = info.path() + QLatin1Char('/') + info.completeBaseName() + ".at";
    // The document's own structure file holds the crystal, not this cut cell.
    if (SameFile(path, mDocumentPath)) {
        error = QStringLiteral("The specimen is not written over the document's own file %1; give it another name")
                    .arg(QFileInfo(mDocumentPath).fileName());
        return false;
    }

    const TSpecimen& s = *mSpecimen;
    const TMicroscope& m = *mMicroscope;
    QByteArray out;
    out += "Quorel Structure File\n";
    if (symmetry)
        out += Line("%d%s\n", symmetry->spaceGroup, symmetry->hexagonal ? "-h" : "");
    else
        out += "1\n";
    // The cell angles are held in radians and written in degrees. Going through float drops digits
    // beyond its precision, so 119.999998 is written as 120.000000.
    out += Line("%f %f %f %f %f %f\n", s.a, s.b, s.c, double(float(s.alpha * kRadiansToDegrees)),
                double(float(s.beta * kRadiansToDegrees)), double(float(s.gamma * kRadiansToDegrees)));
    out += Line("%f 0\n", double(s.gMax));
    out += s.hexagonalAxes ? QByteArray("0 0 1 0\n") : QByteArray("0 0 1\n");
    // At least 1, because an empty operator list still writes the single line "x,y,z" further
    // down; this count and the number of those lines must agree.
    const int operators = symmetry ? std::max(1, int(symmetry->operators.size())) : 1;
    // A single slice takes the three-field form. One operator, four slices, a complete cell, no
    // sub-slicing and no kept volume give "1 4 1 0 0".
    if (s.slicesPerCell <= 1)
        out += Line("%d %d %d\n", operators, 1, int(s.keepCellVolume));
    else
        out += Line("%d %d %d %d %d\n", operators, int(s.slicesPerCell), mCompleteCell ? 1 : 0, int(s.subSlicing),
                    int(s.keepCellVolume));
    const TAtom* atoms = symmetry ? symmetry->atoms.data() : s.atoms;
    const int atomCount = symmetry ? int(symmetry->atoms.size()) : s.atomCount;
    out += Line("%d %d\n", atomCount, int(s.atomTypeCount));
    for (int i = 0; i < atomCount; ++i) {
        const TAtom& a = atoms[i];
        // A null element is written as "X", since a null pointer for %s is undefined.
        out += Line("%d %s %f %f %f %f %f\n", int(a.type), a.element ? a.element : "X", a.x, a.y, a.z, a.b, a.occupancy);
    }
    // Cs goes from A to mm (1.2e7 becomes 1.2) and the divergence from rad to mrad (0.0005 becomes
    // 0.5).
    out += Line("%s %f %f %f %f %f %f %f\n", m.name.c_str(), double(m.cs3) * 1e-7, double(m.focusSpread),
                double(m.divergence) * 1e3, double(m.astigmatism2FoldMagnitude), double(m.astigmatism2FoldAngle),
                double(m.astigmatism3FoldMagnitude), double(m.astigmatism3FoldAngle));
    out += Line("%f\n", double(m.voltage));
    out += Line("%f %f\n", s.laueCircleH, s.laueCircleK);
    const std::vector<float> thicknesses = OutputThicknesses();
    // Only one thickness is written, the first of the output list, or the start value when the
    // list is empty.
    out += Line("%f\n", double(thicknesses.empty() ? mThicknessStart : thicknesses.front()));
    out += "NO\n";
    out += Line("%f\n", double(mFocusStart));
    out += Line("%f %f\n %f %f %f %f\n", double(m.objectiveApertureOuter), double(m.objectiveApertureInner),
                m.apertureCenterHK[0], m.apertureCenterHK[1], m.opticAxisHK[0], m.opticAxisHK[1]);
    // The else pairs with the if, not with the loop.
    if (symmetry && !symmetry->operators.empty())
        for (const std::string& op : symmetry->operators)
            out += QByteArray::fromStdString(op) + '\n';
    else
        out += "x,y,z\n";
    out += "1\n";
    out += Line("%f %f %f\n", double(m.vibrationSigmaA), double(m.vibrationSigmaB), double(m.vibrationAngle));
    const TAbsorptionParameters& ab = s.absorption;
    // The type leads the line and decides how many fields follow: two for a percentage, four for
    // inelastic factors, otherwise none.
    if (ab.type == TAbsorptionParameters::kPercentage)
        out += Line("%d %f %d\n", ab.type, double(ab.percentage), ab.lenzModel ? 1 : 0);
    else if (ab.type == TAbsorptionParameters::kInelasticFactors)
        out += Line("%d %f %f %f %d\n", ab.type, double(ab.parameters[0]), double(ab.parameters[1]),
                    double(ab.parameters[2]), ab.lenzModel ? 1 : 0);
    else
        out += Line("%d\n", ab.type);
    out += "0\n";
    out += Line("%f\n", double(m.minimumLensIntensity));

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = QStringLiteral("Error opening the file %1: %2").arg(QFileInfo(path).fileName(), file.errorString());
        return false;
    }
    // QFile buffers, so a full disk may show only at flush(). The error text is taken before
    // close(), which can reset it.
    if (file.write(out) != out.size() || !file.flush()) {
        error = QStringLiteral("Error writing the file %1: %2").arg(QFileInfo(path).fileName(), file.errorString());
        file.close();
        return false;
    }
    file.close();
    // Assigned, not ORed as after an image series, so the flags of earlier results are dropped.
    mCalculationState = kStateParameters;
    if (written)
        *written = path;
    return true;
}
