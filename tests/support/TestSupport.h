#pragma once
#include <QString>
#include <QStringList>

namespace testsupport {

// A real instrument file kept under tests/data/real (see its README).
QString RealDataPath(const QString& relative);

// Collects every alert shown while it lives, instead of a message box.
class AlertRecorder {
public:
    AlertRecorder();
    ~AlertRecorder();
    const QStringList& Alerts() const { return fAlerts; }
    void Clear() { fAlerts.clear(); }
private:
    QStringList fAlerts;
    static void Record(const QString& text);
    static AlertRecorder* sCurrent;
};

} // namespace testsupport
