/*
 * Converts microscope values between table text, list entries and TMicroscope objects.
 * WriteDefaultMicroscope fills two objects in different units from one entry; EntryFromMicroscope
 * suits the default one, since the reconstruction one already holds the user's units.
 */
#include "microscope/MicroscopeList.h"

#include <cmath>

#include "microscope/TMicroscope.h"

bool MicroscopeEntryFromCells(const QStringList& cells, TMicroscopeListEntry& entry, QString& error)
{
    // Indexed like the cells, so element i + 1 names the cell behind values[i].
    static const char* const kColumns[] = {"Name", "Voltage [kV]", "Cs [mm]", "Cs5 [mm]",
                                           "FocusSpread [A]", "Div. [mrad]", "Aperture [1/A]"};
    if (cells.size() < 7) {
        error = QStringLiteral("A microscope needs 7 values; the row holds %1.").arg(cells.size());
        return false;
    }
    float values[6];
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        values[i] = cells[i + 1].trimmed().toFloat(&ok);
        // toFloat accepts "inf" and "nan" as numbers, so the finite test is needed as well.
        if (!ok || !std::isfinite(values[i])) {
            error = QStringLiteral("Improper Value for %1: '%2'").arg(QLatin1String(kColumns[i + 1]), cells[i + 1]);
            return false;
        }
    }
    if (!(values[0] > 0)) {
        error = QStringLiteral("Improper Value for Voltage [kV]: %1 (it must be positive)").arg(values[0]);
        return false;
    }
    // Filled aside and assigned at the end, so a failed row leaves the caller's entry unchanged.
    TMicroscopeListEntry e;
    e.name = cells[0].trimmed();
    e.voltage = values[0];
    e.cs = values[1];
    e.cs5 = values[2];
    e.focusSpread = values[3];
    e.divergence = values[4];
    e.aperture = values[5];
    entry = e;
    return true;
}

void WriteDefaultMicroscope(const TMicroscopeListEntry& e, TMicroscope& d, TMicroscope& r)
{
    d.name = e.name.toStdString();
    d.voltage = e.voltage;
    // 0.6 mm becomes 6e6 A.
    d.cs3 = e.cs * 1e7f;
    d.cs5 = e.cs5 * 1e7f;
    d.focusSpread = e.focusSpread;
    d.divergence = e.divergence * 0.001f;
    d.objectiveApertureOuter = e.aperture;
    r.name = d.name;
    r.voltage = e.voltage;
    r.focusSpread = e.focusSpread;
    r.objectiveApertureOuter = e.aperture;
    // Converted back from d with the factors EntryFromMicroscope uses, so both show the same
    // float, rounding included.
    r.cs3 = d.cs3 * 1e-7f;
    r.cs5 = d.cs5 * 1e-7f;
    r.divergence = d.divergence * 1000.0f;
}

TMicroscopeListEntry EntryFromMicroscope(const TMicroscope& m)
{
    TMicroscopeListEntry e;
    e.name = QString::fromStdString(m.name);
    e.voltage = m.voltage;
    e.cs = m.cs3 * 1e-7f;
    e.cs5 = m.cs5 * 1e-7f;
    e.focusSpread = m.focusSpread;
    e.divergence = m.divergence * 1000.0f;
    e.aperture = m.objectiveApertureOuter;
    return e;
}
