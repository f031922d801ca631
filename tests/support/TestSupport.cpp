#include "support/TestSupport.h"
#include "core/Alerts.h"
#include <QDir>

namespace testsupport {

QString RealDataPath(const QString& relative)
{
    return QDir::cleanPath(QStringLiteral(QUOREL_SOURCE_DIR "/tests/data/real/") + relative);
}

AlertRecorder* AlertRecorder::sCurrent = nullptr;

AlertRecorder::AlertRecorder()
{
    sCurrent = this;
    SetAlertHandler(&AlertRecorder::Record);
}

AlertRecorder::~AlertRecorder()
{
    SetAlertHandler(nullptr);
    sCurrent = nullptr;
}

void AlertRecorder::Record(const QString& text)
{
    if (sCurrent)
        sCurrent->fAlerts << text;
}

} // namespace testsupport
