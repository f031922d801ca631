// The script language on arbitrary text: the scanner, the parser and the
// evaluator with its values and members. A budget of statements ends endless
// loops, objects are kept small, and alerts and the log are dropped. Inputs
// that could name a path (a "/" after a string quote) are passed over, so a
// script never writes outside the fuzz run's own folder.
#include "core/Alerts.h"
#include "core/DefaultFolder.h"
#include "script/interpreter/RunScript.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <cstdint>
#include <cstdlib>

namespace {

void DropScriptFuzzText(const QString&) {}

struct TScriptFuzzSetup {
    TScriptFuzzSetup()
    {
        SetAlertHandler(DropScriptFuzzText);
        SetLogHandler(DropScriptFuzzText);
        const QString folder = QDir::tempPath() + QStringLiteral("/quorel_fuzz_script");
        QDir().mkpath(folder);
        gDefaultImageFolder = folder;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static const TScriptFuzzSetup setup;
    if (size > 8192)
        return 0;
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype quote = text.indexOf('"');
    if (quote >= 0 && text.indexOf('/', quote) >= 0)
        return 0;
    TScriptRunOptions options;
    options.statementBudget = 20000;
    options.maxObjectElements = 1 << 16;
    RunScript(QString::fromLatin1(text), options);
    return 0;
}
