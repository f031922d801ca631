// generatewordfile: every word of the script language, one a line, without
// repetitions: the built-in names, the member names of the script objects
// and the language's own words. The file goes where the script asks, or to
// "wordlist.txt" in the user's data folder; it is written whole or not at all.
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "core/Alerts.h"
#include "core/DefaultFolder.h"
#include "script/interpreter/ScriptWordFile.h"
#include "script/interpreter/TScriptVariable.h"
#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

namespace ScriptBuiltinsWordListRows {

int GenerateWordFile(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(1);
    QString path;
    if (args.Count() == 1) {
        path = BuiltinString(args, 0, "GenerateWordFile");
        if (!path.contains(QLatin1Char('/')))
            path = gDefaultImageFolder + QLatin1Char('/') + path;
    } else {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(folder);
        path = folder + QStringLiteral("/wordlist.txt");
    }
    QSaveFile file(path);
    const QByteArray text = ScriptWordFileText();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(text) != text.size() || !file.commit()) {
        AppendToLog("Unable to open the word output file\n");
        return 0;
    }
    AppendToLog(QStringLiteral("The word list was written to %1\n").arg(path));
    return 0;
}

const ScriptBuiltinHandlerRow kRows[] = {
    {"generatewordfile", GenerateWordFile},
};

} // namespace ScriptBuiltinsWordListRows

ScriptBuiltinFamily ScriptBuiltinsWordList() { return ScriptBuiltinsWordListRows::kRows; }
