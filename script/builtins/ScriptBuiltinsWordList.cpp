// generatewordfile: every word of the script language, one a line, without
// repetitions: the built-in names, the member names of the script objects
// and the language's own words. The file is "wordlist.txt" in the script's
// working folder, written whole or not at all.
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "core/Alerts.h"
#include "script/interpreter/ScriptWordFile.h"
#include "script/interpreter/TScriptFile.h"
#include "script/interpreter/TScriptVariable.h"
#include <QSaveFile>

namespace ScriptBuiltinsWordListRows {

int GenerateWordFile(TScriptBuiltinCall& call)
{
    call.Arguments(0);
    QSaveFile file(CompleteScriptPath(QStringLiteral("wordlist.txt")));
    const QByteArray text = ScriptWordFileText();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(text) != text.size() || !file.commit())
        AppendToLog("Unable to open the word output file\n");
    return 0;
}

const ScriptBuiltinHandlerRow kRows[] = {
    {"generatewordfile", GenerateWordFile},
};

} // namespace ScriptBuiltinsWordListRows

ScriptBuiltinFamily ScriptBuiltinsWordList() { return ScriptBuiltinsWordListRows::kRows; }
