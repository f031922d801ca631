#include "script/interpreter/RunScript.h"

#include <algorithm>
#include "core/Alerts.h"
#include "core/StopFlag.h"
#include "core/numerics/ScriptError.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptException.h"
#include "script/interpreter/ScriptInterpreterState.h"
#include "script/interpreter/ScriptParser.h"
#include "script/interpreter/ScriptScanner.h"
#include "script/interpreter/ScriptSimulationSeams.h"

namespace {

const TScriptInterpreterState* gRunningScript = nullptr;
const TScriptProgram* gRunningProgram = nullptr;

int ScriptLineNumberAt(const QByteArray& text, int offset)
{
    int line = 1;
    const int stop = std::min<int>(std::max(offset, 0), int(text.size()));
    for (int i = 0; i < stop; ++i)
        if (text[i] == '\n')
            ++line;
    return line;
}

// The whole line that holds the offset (its line break and a carriage return
// left out). Not cut at the offset: errors found in the read tree are placed
// at the start of the node at fault, before the token that failed. A line longer than `room` characters is cut to a window of that
// many around the offset, so the error position stays in view.
QString ScriptLineTextAt(const QByteArray& text, int offset, int room = 255)
{
    const int size = int(text.size());
    // An offset on a line break belongs to the line the break ends, as the
    // line number counts it.
    const int at = std::min(std::max(offset, 0), size);
    int begin = at;
    while (begin > 0 && text[begin - 1] != '\n')
        --begin;
    int end = at;
    while (end < size && text[end] != '\n')
        ++end;
    while (end > begin && text[end - 1] == '\r')
        --end;
    room = std::max(room, 1);
    if (end - begin > room) {
        const int start = std::clamp(at - room / 2, begin, end - room);
        begin = start;
        end = start + room;
    }
    return QString::fromUtf8(text.mid(begin, end - begin));
}

void RunningScriptLine(int* lineNumber, QString* lineText)
{
    if (!gRunningScript || !gRunningProgram)
        return;
    const int offset = gRunningScript->Offset();
    *lineNumber = ScriptLineNumberAt(gRunningProgram->text, offset);
    *lineText = ScriptLineTextAt(gRunningProgram->text, offset);
}

// At most 255 characters in all: a long line loses its start, so the error
// position stays in view.
void ShowScriptMessage(const QString& head, const QByteArray& text, int offset)
{
    const QString cutHead = head.left(254);
    const QString line = ScriptLineTextAt(text, offset, 254 - int(cutHead.size()));
    ShowAlert(cutHead + QLatin1Char('\n') + line);
}

bool gScriptRunning = false;

} // namespace

bool IsScriptRunning() { return gScriptRunning; }

void RequestScriptStop()
{
    if (gScriptRunning)
        gStopCalculation = true;
}

bool RunScript(const QString& source, const TScriptRunOptions& options)
{
    if (gScriptRunning)
        return false;
    gScriptRunning = true;
    struct TRunningGuard {
        ~TRunningGuard()
        {
            gScriptRunning = false;
            gRunningScript = nullptr;
            gRunningProgram = nullptr;
            SetScriptLineSource(nullptr);
            ClearScriptVariable(ScriptResult());
            ScriptResult().SetName("arg");
            ReleaseScriptSimulationDocuments();
        }
    } guard;
    gStopCalculation = false;

    // Every script runs, whatever words its text holds: none is diverted into
    // a dump file instead of running (a script that merely mentions "test"
    // would otherwise silently do nothing and report success).
    // The whole text is read before the first statement runs: a slip in line 90
    // is told before lines 1-89 have written files or changed images, instead of
    // leaving the work half done. Same messages, same lines.
    TScriptProgram program;
    try {
        ParseScript(source.toUtf8(), program);
    } catch (const TScriptSyntaxError& e) {
        const int offset = e.Offset() < 0 ? 0 : e.Offset();
        const int columnOffset = std::max(e.ColumnOffset(), 0);
        ShowScriptMessage(e.Message() + QStringLiteral(" in line %1 ").arg(ScriptLineNumberAt(program.text, columnOffset)),
                          program.text, offset);
        return false;
    }

    bool completed = false;
    {
        TScriptInterpreterState state(program);
        state.fStatementBudget = options.statementBudget;
        state.fMaxObjectElements = options.maxObjectElements;
        state.fOnMainEnd = options.onMainEnd;
        gRunningScript = &state;
        gRunningProgram = &program;
        SetScriptLineSource(RunningScriptLine);
        try {
            state.Run();
            completed = true;
        } catch (const TScriptSyntaxError& e) {
            const int offset = e.Offset() >= 0 ? e.Offset() : state.Offset();
            ShowScriptMessage(e.Message() + QStringLiteral(" in line %1 ").arg(ScriptLineNumberAt(program.text, offset)),
                              program.text, offset);
        } catch (const TScriptRuntimeError& e) {
            if (!e.Message().isEmpty())
                // Messages may hold "%": they are joined, never used as a format.
                ShowScriptMessage(QStringLiteral("Error: ") + e.Message()
                                      + QStringLiteral(" in line %1 ").arg(ScriptLineNumberAt(program.text, state.Offset())),
                                  program.text, state.Offset());
        } catch (const TScriptException& e) {
            ShowAlert(e.Message());
            completed = true;
        } catch (const TScriptRunEnded& e) {
            completed = e.Reason() == TScriptRunEnded::kEndStatement;
        } catch (const std::bad_alloc&) {
            ShowScriptMessage(QStringLiteral("Error: not enough memory in line %1 ").arg(ScriptLineNumberAt(program.text, state.Offset())),
                              program.text, state.Offset());
        } catch (const char* text) {
            // Volumes and stacks report memory running out (and unreadable
            // files) with a text; it ends the run like any other error.
            ShowScriptMessage(QStringLiteral("Error: %1 in line %2 ")
                                  .arg(QLatin1String(text ? text : "unknown failure"))
                                  .arg(ScriptLineNumberAt(program.text, state.Offset())),
                              program.text, state.Offset());
        }
        // The state releases every variable here, newest first.
    }
    gStopCalculation = false;
    return completed;
}
