#include "app/MicroscopeSettings.h"
#include "app/services/RecentFiles.h"
#include <QSettings>
#include <memory>

QList<TMicroscopeRecord> gMicroscopeList;
TMicroscopeRecord gDefaultMicroscope;
TMicroscopeRecord gReconstructionMicroscope;

namespace {
TMicroscopeRecord Read(QSettings& s)
{
    const TMicroscopeRecord d;
    TMicroscopeRecord r;
    r.name = s.value(QStringLiteral("mName"), d.name).toString();
    r.voltage = s.value(QStringLiteral("mVoltage"), d.voltage).toFloat();
    r.cs = s.value(QStringLiteral("mCs"), d.cs).toFloat();
    r.cs5 = s.value(QStringLiteral("mCs5"), d.cs5).toFloat();
    r.delta = s.value(QStringLiteral("mDelta"), d.delta).toFloat();
    r.theta = s.value(QStringLiteral("mTheta"), d.theta).toFloat();
    r.aperture = s.value(QStringLiteral("mAperture"), d.aperture).toFloat();
    return r;
}

void Write(QSettings& s, const TMicroscopeRecord& r)
{
    s.setValue(QStringLiteral("mName"), r.name);
    s.setValue(QStringLiteral("mVoltage"), double(r.voltage));
    s.setValue(QStringLiteral("mCs"), double(r.cs));
    s.setValue(QStringLiteral("mCs5"), double(r.cs5));
    s.setValue(QStringLiteral("mDelta"), double(r.delta));
    s.setValue(QStringLiteral("mTheta"), double(r.theta));
    s.setValue(QStringLiteral("mAperture"), double(r.aperture));
}

void WriteArray(const QList<TMicroscopeRecord>& list)
{
    std::unique_ptr<QSettings> s(NewSettings());
    s->beginWriteArray(QStringLiteral("microscopes"), int(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        s->setArrayIndex(i);
        Write(*s, list[i]);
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
        r.delta = delta;
        r.theta = theta;
        r.aperture = 1.5f;
        return r;
    };
    return {m("CM300", 300, 0.6f, 20, 0.15f), m("4000EX", 400, 1.0f, 80, 0.55f), m("ABT", 200, 0.3f, 50, 0.5f),
            m("ARM", 800, 2.0f, 150, 0.85f),  m("200CX", 200, 1.2f, 100, 0.65f), m("2000FX", 200, 1.0f, 80, 0.5f)};
}

void WriteDefaultMicroscopeList()
{
    gMicroscopeList = BuiltInMicroscopes();
    WriteArray(gMicroscopeList);
}

void LoadMicroscopeList()
{
    std::unique_ptr<QSettings> s(NewSettings());
    if (s->contains(QStringLiteral("microscopes/size"))) {
        const int size = s->beginReadArray(QStringLiteral("microscopes"));
        gMicroscopeList.clear();
        for (int i = 0; i < size; ++i) {
            s->setArrayIndex(i);
            gMicroscopeList.append(Read(*s));
        }
        s->endArray();
    } else {
        s.reset();
        WriteDefaultMicroscopeList();
    }
    if (!gMicroscopeList.isEmpty() && gMicroscopeList.first().voltage == 0.0f)
        WriteDefaultMicroscopeList();
}

void SaveMicroscopeList() { WriteArray(gMicroscopeList); }

void LoadDefaultMicroscope()
{
    std::unique_ptr<QSettings> s(NewSettings());
    s->beginGroup(QStringLiteral("defaultMicroscope"));
    const TMicroscopeRecord r = Read(*s);
    s->endGroup();
    gReconstructionMicroscope = r;
    gDefaultMicroscope = r;
    gDefaultMicroscope.cs = r.cs * 10000000.0f;
    gDefaultMicroscope.cs5 = r.cs5 * 10000000.0f;
    gDefaultMicroscope.theta = r.theta * 0.001f;
}

void SaveDefaultMicroscope()
{
    TMicroscopeRecord r = gDefaultMicroscope;
    r.cs = gDefaultMicroscope.cs * 1.0e-7f;
    r.cs5 = gDefaultMicroscope.cs5 * 1.0e-7f;
    r.theta = gDefaultMicroscope.theta * 1000.0f;
    std::unique_ptr<QSettings> s(NewSettings());
    s->beginGroup(QStringLiteral("defaultMicroscope"));
    Write(*s, r);
    s->endGroup();
    s->sync();
}
