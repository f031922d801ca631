#pragma once
#include <QString>
#include <QStringList>

#include "core/Alerts.h"

namespace testsupport {

// A real instrument file kept under tests/data/real (see its README).
QString RealDataPath(const QString& relative);

// A folder holding the CIF dictionaries as the program names them ("ddl_core",
// "cif_mm.dic"), copied once per process from the libcifpp-data package; empty
// when the package is not installed (the caller then skips).
QString CifDictionaryCopy();

// Points the process's user folders (home, data, cache, settings) at a folder of
// its own, removed when the process ends: CI runs test processes in parallel,
// and two of them installing or clearing one shared folder would race. Called
// by the test mains before the application object exists.
void UseOwnUserFolders();

// Collects every alert shown while it lives, instead of a message box.
class AlertRecorder {
public:
    AlertRecorder();
    ~AlertRecorder();
    const QStringList& Alerts() const { return fAlerts; }
    void Clear() { fAlerts.clear(); }
private:
    QStringList fAlerts;
    TInformationHandler fInformationBefore = nullptr;
    static void Record(const QString& text);
    static AlertRecorder* sCurrent;
};

} // namespace testsupport
