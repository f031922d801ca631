/*
 * Reads and writes single lines of the structure file's text form, moving values between the text
 * and a TStructureFileRecord. ReadRange mirrors AppendRange, and ReadMicroscopeLine mirrors the
 * first line of AppendMicroscopeAndSeries, so a change of layout on one side needs the same change
 * on the other. The writers only append to the buffer: the microscope line is followed by
 * AppendSeries, which ends with AppendFocusAndAperture.
 */
#include "crystal/model/StructureFileLines.h"

#include "core/Alerts.h"
#include "crystal/model/StructureText.h"
#include "crystal/model/TStructureFileRecord.h"

#include <algorithm>
#include <cstdarg>
#include <vector>

namespace structuretext {

bool Fail(TStructureFileRecord& rec, const QString& message, int line)
{
    rec.readOk = false;
    rec.readError = line > 0 ? QStringLiteral("%1 (line %2)").arg(message).arg(line) : message;
    if (!rec.keepReadError)
        ShowAlert(rec.readError);
    return false;
}

// A comma selects the range form: "100,200,50" sets all three values, while "100" sets start and
// end to 100 and step to 0. Values that cannot be read keep what the caller passed in.
void ReadRange(const QByteArray& line, float& start, float& end, float& step)
{
    std::vector<Field> f;
    if (line.contains(',')) {
        const int n = Scan(line.constData(), "f,f,f", f);
        if (n > 0) start = float(f[0].d);
        if (n > 1) end = float(f[1].d);
        if (n > 2) step = float(f[2].d);
    } else if (Scan(line.constData(), "f", f) == 1) {
        start = end = float(f[0].d);
        step = 0;
    }
}

int ReadMicroscopeLine(const QByteArray& line, TStructureFileRecord& rec)
{
    std::vector<Field> f;
    // Cleared first because the writer omits the arm fields when there are no arms; a line without
    // the last field must not keep an earlier record's setting.
    rec.armsOn = 0;
    const int n = Scan(line.constData(), "sfffffffffffffdffdfffffd", f);
    // One value is read per field; the layout matches the written line.
    if (n > 0) rec.SetMicroscopeName(f[0].s.c_str());
    // Entry i takes field i + 1. The null third entry marks the divergence, which is assigned
    // without narrowing to float, so the order here must follow the format string.
    float* reals[] = {&rec.cs, &rec.focusSpread, nullptr, &rec.astigmatism2Fold,
                      &rec.astigmatism2FoldAngle, &rec.astigmatism3Fold, &rec.astigmatism3FoldAngle,
                      &rec.coma, &rec.comaAngle, &rec.aberrationX, &rec.aberrationXAngle,
                      &rec.phaseShift, &rec.phasePlateInner};
    for (int i = 0; i < 13 && i + 1 < n; ++i) {
        if (reals[i])
            *reals[i] = float(f[size_t(i) + 1].d);
        else
            rec.divergence = f[size_t(i) + 1].d;
    }
    if (n > 14) rec.strongCentralBeam = Clamp16(f[14].i);
    if (n > 15) rec.cs5 = float(f[15].d);
    if (n > 16) rec.phasePlateOuter = float(f[16].d);
    // Held to 0 to 4 because four arm angles are stored; a 7 in the file becomes 4.
    if (n > 17) rec.numberOfArms = std::int16_t(std::clamp<long long>(f[17].i, 0, 4));
    if (n > 18) rec.armWidth = float(f[18].d);
    for (int i = 0; i < 4 && 19 + i < n; ++i)
        rec.armAngle[i] = float(f[size_t(19 + i)].d);
    if (n > 23) rec.armsOn = Clamp16(f[23].i);
    return n;
}


void AppendF(QByteArray& out, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    out += QString::vasprintf(format, ap).toLatin1();   // C-locale number formatting
    va_end(ap);
}

// A range with zero step or equal ends is written as its start alone, which ReadRange takes back
// as start = end with step 0.
void AppendRange(QByteArray& out, float start, float end, float step)
{
    if (step != 0 && start != end)
        AppendF(out, "%f,%f,%f\n", double(start), double(end), double(step));
    else
        AppendF(out, "%f\n", double(start));
}

// The divergence in mrad as "%.4f" when that reads back as the same
// microscope value (rad, single precision), else with the digits it needs.
QByteArray DivergenceText(double mrad)
{
    // The comparison is made in radians as float: 0.5 passes as "0.5000", while 0.12345 loses a
    // digit in "%.4f" and is written by "%.9g" as "0.12345".
    const float kept = float(mrad / 1000.0);
    for (const char* format : {"%.4f", "%.9g", "%.17g"}) {
        const QByteArray text = QString::asprintf(format, mrad).toLatin1();
        if (float(text.toDouble() / 1000.0) == kept)
            return text;
    }
    // NaN gets here, since it never compares equal to itself.
    return QString::asprintf("%.17g", mrad).toLatin1();
}

void AppendMicroscopeAndSeries(QByteArray& out, const TStructureFileRecord& rec, const QByteArray& nameWord)
{
    // Writes fields 0 to 16 of ReadMicroscopeLine; the arm part below adds 17 to 23. nameWord goes
    // out unquoted as the first field, so the caller must pass it in a form that reads back as
    // one.
    AppendF(out, "%s %.4f %.2f %s %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.4f %f %d %.2f %f", nameWord.constData(),
            double(rec.cs), double(rec.focusSpread), DivergenceText(rec.divergence).constData(), double(rec.astigmatism2Fold),
            double(rec.astigmatism2FoldAngle), double(rec.astigmatism3Fold), double(rec.astigmatism3FoldAngle),
            double(rec.coma), double(rec.comaAngle), double(rec.aberrationX), double(rec.aberrationXAngle),
            double(rec.phaseShift), double(rec.phasePlateInner), int(rec.strongCentralBeam), double(rec.cs5),
            double(rec.phasePlateOuter));
    if (rec.numberOfArms > 0 || rec.armsOn)
        AppendF(out, " %d %f %f %f %f %f %d", int(rec.numberOfArms), double(rec.armWidth), double(rec.armAngle[0]),
                double(rec.armAngle[1]), double(rec.armAngle[2]), double(rec.armAngle[3]), rec.armsOn ? 1 : 0);
    out += "\n";
    AppendSeries(out, rec);
}

void AppendSeries(QByteArray& out, const TStructureFileRecord& rec)
{
    AppendF(out, "%f\n", double(rec.voltage));
    AppendF(out, "%f %f\n", double(rec.laueCircleH), double(rec.laueCircleK));
    AppendRange(out, rec.thicknessStart, rec.thicknessEnd, rec.thicknessIncrement);
    // The beam count precedes its list so a reader knows how many lines follow; a count of 0 still
    // gives "YES" and "0".
    if (rec.storeAmplitudes) {
        out += "YES\n";
        AppendF(out, "%d\n", int(rec.numberOfAmplitudeBeams));
        for (int i = 0; i < rec.numberOfAmplitudeBeams; ++i)
            AppendF(out, "%d %d %d\n", int(rec.beamH[i]), int(rec.beamK[i]), int(rec.beamL[i]));
    } else {
        out += "NO\n";
    }
    AppendFocusAndAperture(out, rec);
}

void AppendFocusAndAperture(QByteArray& out, const TStructureFileRecord& rec)
{
    AppendRange(out, rec.focusStart, rec.focusEnd, rec.focusIncrement);
    AppendF(out, "%f %f\n", double(rec.apertureOuter), double(rec.apertureInner));
    AppendF(out, " %f %f %f %f\n", double(rec.apertureCenterH), double(rec.apertureCenterK), double(rec.opticAxisH),
            double(rec.opticAxisK));
}

} // namespace structuretext
