// The script language on arbitrary text: the scanner, the parser and the
// evaluator with its values and members. A budget of statements ends endless
// loops, objects are kept small, and alerts and the log are dropped. Inputs
// that could name a path (a "/" after a string quote) are passed over, so a
// script never writes outside the fuzz run's own folder.
//
// An input whose first byte is 1 is instead a list of built-in calls: each
// group of bytes picks a row of the built-in table and its arguments (none,
// too many, 0, negative, NaN, infinite, huge, strings, small images, complex
// images, volumes, stacks, matrices, vectors, computed values), and each call
// runs in a script of its own after a prelude that makes those values. Bare
// file names resolve in the default image folder, the run's temporary folder.
#include "core/Alerts.h"
#include "core/DefaultFolder.h"
#include "script/interpreter/RunScript.h"
#include "script/interpreter/ScriptBuiltins.h"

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
        while (ScriptBuiltinTable[fRows].name[0])
            ++fRows;
    }
    int fRows = 0;
};

// The values a fuzzed call may pass, as script text.
const char* const kFuzzArguments[] = {
    "0", "-1", "-3.7", "2", "7", "1e30", "1e39", "-1e39", "log(-1)", "\"fz.txt\"", "\"\"", "\"x*\"",
    "img", "img * 2", "cimg", "line", "vol", "cvol", "st", "z", "m", "v", "n", "unset", "256", "4097",
};

const char kFuzzPrelude[] = "image img := createimage(5, 4, icol + 2*irow - 3)\n"
                            "image cimg := complex(img, 1)\n"
                            "image line := createimage(6, 1, icol)\n"
                            "image3d vol(3, 3, 2)\n"
                            "compleximage3d cvol(2, 2, 2)\n"
                            "imagestack st\n"
                            "complexnumber z = complex(1, -2)\n"
                            "matrix m = creatematrix(2, 2)\n"
                            "vector v(3)\n"
                            "number n = 3\n"
                            "image unset\n";

// One call per group: a row byte pair, a count byte, then one byte per argument.
// At most four calls an input: each runs twice after the whole prelude, so
// longer lists only slowed the search without reaching more.
void RunFuzzedCalls(const QByteArray& bytes, int rows, const TScriptRunOptions& options)
{
    int i = 1;
    int calls = 0;
    while (i + 3 <= bytes.size() && calls < 4) {
        const int row = ((std::uint8_t(bytes[i]) << 8) | std::uint8_t(bytes[i + 1])) % rows;
        const int count = std::uint8_t(bytes[i + 2]) % 8;
        i += 3;
        // A delay only waits (up to ten minutes as asked), and radon1 ends every
        // call with the solver's fixed 5000 x 500 self-check, minutes under the
        // sanitizers: nothing to find there that its tests do not cover.
        if (qstrcmp(ScriptBuiltinTable[row].handler, "delay") == 0
            || qstrcmp(ScriptBuiltinTable[row].handler, "radon1") == 0)
            continue;
        QString call = QString::fromLatin1(ScriptBuiltinTable[row].name) + QLatin1Char('(');
        for (int k = 0; k < count && i < bytes.size(); ++k, ++i) {
            if (k)
                call += QStringLiteral(", ");
            call += QLatin1String(kFuzzArguments[std::uint8_t(bytes[i]) % std::size(kFuzzArguments)]);
        }
        call += QLatin1Char(')');
        // As a statement and as a value.
        RunScript(QString::fromLatin1(kFuzzPrelude) + call + QStringLiteral("\nimage r = ") + call + QLatin1Char('\n'),
                  options);
        ++calls;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static const TScriptFuzzSetup setup;
    if (size > 8192)
        return 0;
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    TScriptRunOptions options;
    options.statementBudget = 20000;
    options.maxObjectElements = 1 << 16;
    if (size > 0 && data[0] == 1) {
        RunFuzzedCalls(text, setup.fRows, options);
        return 0;
    }
    const qsizetype quote = text.indexOf('"');
    if (quote >= 0 && text.indexOf('/', quote) >= 0)
        return 0;
    RunScript(QString::fromLatin1(text), options);
    return 0;
}
