/*
 * Moves the microscope list and the default microscope between memory and the settings store. Both
 * go through the same pair of record functions, so a list entry and the default group use the same
 * keys. Loading the list falls back to the built-in entries, and stores them, when no usable list
 * is found.
 */
#include "app/MicroscopeSettings.h"
#include "app/services/RecentFiles.h"
#include "fileformats/open/TIERecord.h"
#include "stack/StackSeams.h"
#include <QSettings>
#include <memory>

QList<TMicroscopeRecord> gMicroscopeList;
TMicroscope gDefaultMicroscope;
// Bound to the record's own member, not to a copy, so writing through this name changes the
// record.
TMicroscope& gReconstructionMicroscope = ApplicationIERecord().microscope;

namespace {
TMicroscopeRecord ReadMicroscopeRecord(QSettings& s)
{
    // A default-constructed record supplies the value for each key that is missing.
    const TMicroscopeRecord d;
    TMicroscopeRecord r;
    r.name = s.value(QStringLiteral("mName"), d.name).toString();
    r.voltage = s.value(QStringLiteral("mVoltage"), d.voltage).toFloat();
    r.cs = s.value(QStringLiteral("mCs"), d.cs).toFloat();
    r.cs5 = s.value(QStringLiteral("mCs5"), d.cs5).toFloat();
    r.focusSpread = s.value(QStringLiteral("mDelta"), d.focusSpread).toFloat();
    r.divergence = s.value(QStringLiteral("mTheta"), d.divergence).toFloat();
    r.aperture = s.value(QStringLiteral("mAperture"), d.aperture).toFloat();
    return r;
}

void WriteMicroscopeRecord(QSettings& s, const TMicroscopeRecord& r)
{
    s.setValue(QStringLiteral("mName"), r.name);
    s.setValue(QStringLiteral("mVoltage"), double(r.voltage));
    s.setValue(QStringLiteral("mCs"), double(r.cs));
    s.setValue(QStringLiteral("mCs5"), double(r.cs5));
    s.setValue(QStringLiteral("mDelta"), double(r.focusSpread));
    s.setValue(QStringLiteral("mTheta"), double(r.divergence));
    s.setValue(QStringLiteral("mAperture"), double(r.aperture));
}

void WriteMicroscopeArray(const QList<TMicroscopeRecord>& list)
{
    std::unique_ptr<QSettings> s(NewSettings());
    // The size is passed up front so that an empty list is stored with size 0. LoadMicroscopeList
    // then finds the size key and keeps the list empty instead of bringing back the built-in
    // entries.
    s->beginWriteArray(QStringLiteral("microscopes"), int(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        s->setArrayIndex(i);
        WriteMicroscopeRecord(*s, list[i]);
    }
    s->endArray();
    s->sync();
}
}

QList<TMicroscopeRecord> BuiltInMicroscopes()
{
    auto m = [](const char* name, float v, float cs, float delta, float theta) {
        TMicroscopeRecord r;
        r.name = QLatin1String(name);
        r.voltage = v;
        r.cs = cs;
        r.cs5 = 0.0f;
        r.focusSpread = delta;
        r.divergence = theta;
        r.aperture = 1.5f;
        return r;
    };
    return {m("CM300", 300, 0.6f, 20, 0.15f), m("4000EX", 400, 1.0f, 80, 0.55f), m("ABT", 200, 0.3f, 50, 0.5f),
            m("ARM", 800, 2.0f, 150, 0.85f),  m("200CX", 200, 1.2f, 100, 0.65f), m("2000FX", 200, 1.0f, 80, 0.5f)};
}

void WriteDefaultMicroscopeList()
{
    gMicroscopeList = BuiltInMicroscopes();
    WriteMicroscopeArray(gMicroscopeList);
}

void LoadMicroscopeList()
{
    std::unique_ptr<QSettings> s(NewSettings());
    if (s->contains(QStringLiteral("microscopes/size"))) {
        const int size = s->beginReadArray(QStringLiteral("microscopes"));
        gMicroscopeList.clear();
        for (int i = 0; i < size; ++i) {
            s->setArrayIndex(i);
            gMicroscopeList.append(ReadMicroscopeRecord(*s));
        }
        s->endArray();
    } else {
        // Closes this settings object before WriteDefaultMicroscopeList opens its own.
        s.reset();
        WriteDefaultMicroscopeList();
    }
    // A first entry with voltage 0, as when mVoltage holds text that is not a number, condemns the
    // whole stored list. Later entries are not tested.
    if (!gMicroscopeList.isEmpty() && gMicroscopeList.first().voltage == 0.0f)
        WriteDefaultMicroscopeList();
}

void SaveMicroscopeList() { WriteMicroscopeArray(gMicroscopeList); }

void LoadDefaultMicroscope()
{
    std::unique_ptr<QSettings> s(NewSettings());
    s->beginGroup(QStringLiteral("defaultMicroscope"));
    const TMicroscopeRecord r = ReadMicroscopeRecord(*s);
    s->endGroup();
    // One stored record fills both the default microscope and the reconstruction copy.
    WriteDefaultMicroscope(r, gDefaultMicroscope, gReconstructionMicroscope);
}

void SaveDefaultMicroscope()
{
    // Goes back to the list's units first, so the store holds the same form that
    // LoadDefaultMicroscope reads.
    const TMicroscopeRecord r = EntryFromMicroscope(gDefaultMicroscope);
    std::unique_ptr<QSettings> s(NewSettings());
    s->beginGroup(QStringLiteral("defaultMicroscope"));
    WriteMicroscopeRecord(*s, r);
    s->endGroup();
    s->sync();
}

namespace {
double DefaultWavelengthFromMicroscope() { return gDefaultMicroscope.wavelength; }
void SetDefaultWavelengthOfMicroscope(double wavelength) { gDefaultMicroscope.wavelength = float(wavelength); }
} // namespace

void InstallMicroscopeSeams()
{
    // The handlers look at gDefaultMicroscope when called, so they follow later loads and changes.
    SetDefaultWavelengthHandlers(&DefaultWavelengthFromMicroscope, &SetDefaultWavelengthOfMicroscope);
}
