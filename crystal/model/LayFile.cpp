/*
 * Reads and writes a layered structure as text: cell, layer files with thickness and colour,
 * stacking sequence, then microscope and specimen settings. The reader takes the lines in one
 * fixed order, fills the record as it goes and stops at the first required line it cannot
 * interpret. The writer builds the same order of lines in memory and hands them over in one piece,
 * so the two must change together. Both check layer names with the same helpers, against the
 * folder of the structure file. The title line selects one of two layouts for the layer lines.
 */
#include "crystal/model/LayFile.h"

#include "core/Alerts.h"
#include "core/numerics/Random.h"
#include "crystal/model/AtFile.h"
#include "crystal/model/StructureFileLines.h"
#include "crystal/model/StructureText.h"
#include "crystal/model/TStructureFileRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdarg>
#include <vector>

using namespace structuretext;

TRGBAColor RandomLayerColor()
{
    const float red = float(Ran1());
    const float green = float(Ran1());
    const float blue = float(Ran1());
    return TRGBAColor{red, green, blue, 1.0f};
}

namespace {

// A layer line holds a path, which may be longer than the other lines allow.
constexpr int kLayerLineChars = 4096;

// A layer is a file the document reads, never writes: a relative name lies in the
// folder of the ".lay" file, an absolute one anywhere. Refused are only names that
// cannot be a file: empty ones, ones a line of the file cannot hold, and paths to
// something that exists but is no regular file (a folder, a device).
bool IsLayerFileName(const QString& name, const QString& resolved)
{
    if (name.trimmed().isEmpty() || name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r')))
        return false;
    // A path to nothing passes, so true does not mean that the layer can be opened.
    const QFileInfo info(resolved);
    return !info.exists() || info.isFile();
}

QString ResolveLayerName(const QString& folder, const QString& name)
{
    // An absolute name ignores the folder. A relative one is joined to it and its dots are
    // resolved: folder /data/run and name ../g/a.pout give /data/g/a.pout.
    return QDir::cleanPath(QDir(folder).filePath(name));
}

QString NotALayerFile(const QString& name)
{
    return QStringLiteral("The layer \"%1\" is not a file").arg(name.left(200));
}

} // namespace

bool ReadLayFile(const QString& path, TStructureFileRecord& rec)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(rec, QStringLiteral("Error opening the file ") + QFileInfo(path).fileName(), 0);
    const QByteArray text = file.readAll();
    file.close();
    const QString folder = QFileInfo(path).absolutePath();

    rec.readOk = true;
    LineReader in(text, false);
    QByteArray line;
    std::vector<Field> f;
    // At the end of the text the line is emptied instead of keeping the previous one, so a
    // required line that is missing is caught by the Scan after it.
    auto next = [&](QByteArray& l, int maxChars = 256) {
        if (!in.Next(l, maxChars)) {
            l.clear();
            return false;
        }
        return true;
    };
    auto here = [&] { return in.LineNumber(); };

    next(line);
    rec.SetTitle(line.constData());
    // A title with "Quorel" but without "MacQuorel" selects the coloured layout; any other title
    // selects the Mac one.
    const bool macLayout = line.contains("MacQuorel") || !line.contains("Quorel");
    next(line);   // space group: always 1
    rec.spaceGroup = 1;

    next(line);
    {
        // Fields the line lacks keep the values rec came with, and the range test below covers
        // read and kept values alike.
        const int n = Scan(line.constData(), "ffffff", f);
        float* cell[] = {&rec.a, &rec.b, &rec.c, &rec.alpha, &rec.beta, &rec.gamma};
        for (int i = 0; i < n; ++i)
            *cell[i] = float(f[size_t(i)].d);
        auto len = [](float v) { return std::isfinite(v) && v > 0; };
        auto ang = [](float v) { return std::isfinite(v) && v > 0 && v < 180; };
        if (!len(rec.a) || !len(rec.b) || !len(rec.c) || !ang(rec.alpha) || !ang(rec.beta) || !ang(rec.gamma))
            return Fail(rec, "Error reading a,b,c,alpha,beta,gamma", here());
    }
    next(line);
    if (Scan(line.constData(), "f", f) == 1)
        rec.gMax = float(f[0].d);

    next(line);
    if (Scan(line.constData(), "fff", f) != 3)
        return Fail(rec, "Error reading the zone axis", here());
    for (int i = 0; i < 3; ++i)
        rec.zoneAxisAsRead[i] = f[size_t(i)].d;
    rec.layered = true;

    next(line);
    if (Scan(line.constData(), "dd", f) != 2)
        return Fail(rec, "Error reading the number of phase gratings or number of slices", here());
    // Bounding both counts by the text left keeps a damaged number from driving a huge loop: with
    // Remaining() at 100, a count above 51 is refused.
    const long long layerCount = f[0].i, stackCount = f[1].i;
    // Each layer needs a line and each stacking entry two characters.
    if (layerCount < 0 || stackCount < 0 || layerCount > in.Remaining() / 2 + 1 || stackCount > in.Remaining() / 2 + 1)
        return Fail(rec, "Error reading the number of phase gratings or number of slices", here());
    // The record owns its list through a plain pointer, so the old list is freed before it is
    // replaced. A failure above this point leaves the old list in rec.
    delete rec.layers;
    rec.layers = new TLayerList;

    for (long long k = 0; k < layerCount; ++k) {
        if (!next(line, kLayerLineChars))
            return Fail(rec, "Error reading the slicethicknesses or the names of the layers", here() + 1);
        TLayer layer;
        // Drawn even when the line brings its own colour, so a line with only some of the three
        // components keeps random values for the rest.
        layer.color = RandomLayerColor();
        QByteArray name;
        if (macLayout) {
            if (Scan(line.constData(), "fsdd", f) < 2)
                return Fail(rec, "Error reading the slicethicknesses or the names of the layers", here());
            layer.thickness = float(f[0].d);
            name = QByteArray::fromStdString(f[1].s);
        } else {
            const int n = Scan(line.constData(), "fsfff", f);
            if (n < 2)
                return Fail(rec, "Error reading the slicethicknesses or the names of the layers", here());
            layer.thickness = float(f[0].d);
            // The outermost quotes delimit the name, so it may hold blanks or even a quote of its
            // own. Without a pair of quotes the second scanned field is the name.
            const qsizetype q1 = line.indexOf('"'), q2 = line.lastIndexOf('"');
            name = (q1 >= 0 && q2 > q1) ? line.mid(q1 + 1, q2 - q1 - 1) : QByteArray::fromStdString(f[1].s);
            if (n > 2) layer.color.red = float(f[2].d);
            if (n > 3) layer.color.green = float(f[3].d);
            if (n > 4) layer.color.blue = float(f[4].d);
        }
        QString resolved = ResolveLayerName(folder, QString::fromLatin1(name));
        // Mac names may come without their suffix: "si" becomes "si.pout", while "si.POUT" stays.
        // This precedes the file check so that the check sees the final path.
        if (macLayout && !QFileInfo(resolved).suffix().contains(QLatin1String("pout"), Qt::CaseInsensitive))
            resolved += QLatin1String(".pout");
        if (!IsLayerFileName(QString::fromLatin1(name), resolved))
            return Fail(rec, NotALayerFile(QString::fromLatin1(name)), here());
        // The resolved path is kept, not the name as read, which lets WriteLayFile work out a new
        // relative name when the structure is saved in another folder.
        layer.name = resolved.toLatin1();
        rec.layers->layers.push_back(layer);
    }

    // Stacking sequence: whole numbers across lines; what follows the last one on its
    // line may already be the microscope line.
    QByteArray microscope;
    bool haveMicroscope = false;
    if (stackCount > 0) {
        long long got = 0;
        QByteArray rest;
        // The sequence may break over lines anywhere, so it is read token by token. With
        // stackCount 3 the line "1 2" yields two numbers and the outer loop fetches the next line
        // for the third.
        while (got < stackCount) {
            if (!next(line))
                return Fail(rec, "Error reading the number of phase gratings or number of slices", here() + 1);
            const char* p = line.constData();
            while (got < stackCount) {
                std::vector<Field> one;
                while (*p == ' ' || *p == '\t')
                    ++p;
                if (!*p)
                    break;
                const char* start = p;
                while (*p && *p != ' ' && *p != '\t')
                    ++p;
                const QByteArray token(start, int(p - start));
                if (Scan(token.constData(), "d", one) != 1)
                    return Fail(rec, "Error reading the number of phase gratings or number of slices", here());
                if (one[0].i < 1 || one[0].i > layerCount)
                    return Fail(rec,
                                QStringLiteral("Layer number %1 in the stacking sequence is outside 1 to %2")
                                    .arg(one[0].i).arg(layerCount),
                                here());
                rec.layers->stacking.push_back(int(one[0].i));
                ++got;
            }
            if (got == stackCount)
                rest = QByteArray(p);
        }
        // Fewer than 8 characters count as leftovers, such as the blank WriteLayFile puts after
        // the last number; the microscope is then read from the next line.
        if (rest.size() >= 8) {
            microscope = rest;
            haveMicroscope = true;
        }
    }
    if (!haveMicroscope)
        next(microscope);
    if (ReadMicroscopeLine(microscope, rec) < 4)
        return Fail(rec, "Error reading the microscope information", here());

    next(line);
    if (Scan(line.constData(), "f", f) != 1)
        return Fail(rec, "Error reading the voltage", here());
    rec.voltage = float(f[0].d);
    next(line);
    if (Scan(line.constData(), "ff", f) != 2)
        return Fail(rec, "Error reading the Cent of Laue circle", here());
    rec.laueCircleH = float(f[0].d);
    rec.laueCircleK = float(f[1].d);
    next(line);
    ReadRange(line, rec.thicknessStart, rec.thicknessEnd, rec.thicknessIncrement);
    next(line);
    if (line.startsWith('Y') || line.startsWith('y')) {
        rec.storeAmplitudes = true;
        next(line);
        // A beam line takes at least five characters, as in "0 0 1", so the text left bounds the
        // count before the beam arrays are allocated.
        if (Scan(line.constData(), "d", f) != 1 || f[0].i > 32767 || f[0].i > in.Remaining() / 5 + 1)
            return Fail(rec, "Error reading the Pendellosung Option Indices", here());
        const int beams = int(f[0].i);
        if (beams > 0) {
            rec.AllocateBeams(beams);
            for (int i = 0; i < beams; ++i) {
                next(line);
                if (Scan(line.constData(), "ddd", f) != 3)
                    return Fail(rec, "Error reading the Pendellosung Option Indices", here());
                rec.beamH[i] = Clamp16(f[0].i);
                rec.beamK[i] = Clamp16(f[1].i);
                rec.beamL[i] = Clamp16(f[2].i);
            }
        }
    }
    next(line);
    ReadRange(line, rec.focusStart, rec.focusEnd, rec.focusIncrement);
    next(line);
    {
        const int n = Scan(line.constData(), "ff", f);
        if (n < 1)
            return Fail(rec, "Error reading microscope objective lens aperture", here());
        rec.apertureOuter = float(f[0].d);
        if (n > 1) rec.apertureInner = float(f[1].d);
    }
    next(line);
    if (Scan(line.constData(), "ffff", f) != 4)
        return Fail(rec, "Error reading the center of the Laue circle and optic axis parameters", here());
    rec.apertureCenterH = float(f[0].d);
    rec.apertureCenterK = float(f[1].d);
    rec.opticAxisH = float(f[2].d);
    rec.opticAxisK = float(f[3].d);

    // From here on lines are optional: when one is missing or does not parse, the values in rec or
    // the defaults set below stand and reading still succeeds. A stored 15 is taken as 31.
    if (next(line) && Scan(line.constData(), "d", f) == 1)
        rec.calculationState = f[0].i == 15 ? 31 : Clamp16(f[0].i);
    if (next(line)) {
        const int n = Scan(line.constData(), "fff", f);
        if (n > 0) rec.vibrationA = float(f[0].d);
        if (n > 1) rec.vibrationB = float(f[1].d);
        if (n > 2) rec.vibrationAngle = float(f[2].d);
        // A single number serves for both A and B: "0.1" gives 0.1, 0.1 and angle 0.
        if (n == 1) {
            rec.vibrationB = rec.vibrationA;
            rec.vibrationAngle = 0;
        }
    }
    if (next(line) && Scan(line.constData(), "d", f) == 1) {
        rec.absorptionType = Clamp32(f[0].i);
        // The type decides what follows it, so the same line is scanned again with a longer
        // pattern. n counts the type as well: for type 3, n = 3 fills only the first two
        // parameters.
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
    rec.bounded = 0;
    // Set before the last line is tried, so a missing value or one outside 1 to 16 leaves 8.
    rec.minimumLensIntensity = 8;
    if (next(line) && Scan(line.constData(), "f", f) == 1 && f[0].d >= 1 && f[0].d <= 16)
        rec.minimumLensIntensity = float(f[0].d);
    return true;
}

bool WriteLayFile(QString& path, const TStructureFileRecord& rec)
{
    {
        QFileInfo info(path);
        // Only the last suffix is replaced: "a.b.txt" becomes "a.b.lay", while "LAY" is kept. The
        // caller's path changes even if writing then fails.
        if (info.suffix().compare(QLatin1String("lay"), Qt::CaseInsensitive) != 0)
            path = info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1String(".lay");
    }
    const QDir folder = QFileInfo(path).absoluteDir();
    QByteArray out;
    // This title makes ReadLayFile choose the coloured layout. Without the word "Quorel" the layer
    // lines would be read as Mac ones, losing their colours.
    out += "Quorel Layered Structure File\n";
    out += "1\n";
    // Alpha and beta go out as 90, and the zone axis below as 0 0 1, whatever the record holds.
    AppendF(out, "%f %f %f %f %f %f\n", double(rec.a), double(rec.b), double(rec.c), 90.0, 90.0, double(rec.gamma));
    AppendF(out, "%f\n", double(rec.gMax));
    out += "0 0 1\n";
    // Stands in when the record has no list, so that both counts are written as 0.
    const TLayerList empty;
    const TLayerList& list = rec.layers ? *rec.layers : empty;
    AppendF(out, "%d %d\n", int(list.layers.size()), int(list.stacking.size()));
    for (const TLayer& layer : list.layers) {
        // A layer beside the document (or below its folder) is stored relative to
        // it, so the two move together; any other keeps the path the user chose.
        const QString name = QString::fromLatin1(layer.name);
        QString stored = name;
        if (QDir::isAbsolutePath(name)) {
            // With the file in /data, /data/g/a.pout is stored as g/a.pout, while /other/a.pout
            // would become ../other/a.pout and so keeps its absolute path. The last test covers a
            // path that cannot be made relative, as on another Windows drive.
            const QString rel = folder.relativeFilePath(name);
            if (!rel.startsWith(QLatin1String("../")) && rel != QLatin1String("..") && !QDir::isAbsolutePath(rel))
                stored = rel;
        }
        // Giving up here leaves the disk untouched, since the text is still only in memory. The 64
        // characters held back are room for the thickness, quotes and colours.
        if (!IsLayerFileName(name, ResolveLayerName(folder.absolutePath(), name)) ||
            stored.toLatin1().size() > kLayerLineChars - 64) {
            ShowAlert(NotALayerFile(name));
            return false;
        }
        // The name's own bytes: a formatted "%s" would read them as UTF-8.
        AppendF(out, "%f \"", double(layer.thickness));
        out += stored.toLatin1();
        AppendF(out, "\" %.2f %.2f %.2f\n", double(layer.color.red), double(layer.color.green),
                double(layer.color.blue));
    }
    for (size_t i = 0; i < list.stacking.size(); ++i) {
        AppendF(out, "%d ", list.stacking[i]);
        // Thirty numbers of up to seven digits, each with its blank, make 240 characters, within
        // the 256 the reader asks for. The last number ends its line, so the microscope line
        // starts on a new one.
        if ((i + 1) % 30 == 0 || i + 1 == list.stacking.size())
            out += "\n";
    }
    AppendMicroscopeAndSeries(out, rec, '"' + QByteArray(rec.microscopeName) + '"');
    AppendF(out, "%d\n", int(rec.calculationState));
    AppendF(out, "%f %f %f\n", double(rec.vibrationA), double(rec.vibrationB), double(rec.vibrationAngle));
    AppendF(out, "%d", int(rec.absorptionType));
    // The fields after the type must match the patterns ReadLayFile scans for types 2 and 3; other
    // types stand alone on the line.
    if (rec.absorptionType == 2)
        AppendF(out, " %f %d", double(rec.absorptionPercentage), rec.lenzModel ? 1 : 0);
    else if (rec.absorptionType == 3)
        AppendF(out, " %f %f %f %d", double(rec.absorptionParameters[0]), double(rec.absorptionParameters[1]),
                double(rec.absorptionParameters[2]), rec.lenzModel ? 1 : 0);
    out += "\n";
    AppendF(out, "%f\n", double(rec.minimumLensIntensity));
    return WriteStructureBytes(path, "lay", out, "Error opening or creating the file ");
}
