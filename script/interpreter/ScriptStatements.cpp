// Statements and control flow. A statement that is a block runs its statements
// with a stack of open blocks; a return ends the innermost running statement,
// and the statement around it carries on inside the blocks the return left
// open (an if's braced then-part that returns ends the function body at its
// closing brace; an unbraced one does not). Loops reset to their head instead.
#include "core/Alerts.h"
#include "core/StopFlag.h"
#include "script/interpreter/ScriptBuiltins.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptException.h"
#include "script/interpreter/ScriptInterpreterState.h"
#include <cmath>

namespace {
using K = TScriptNodeKind;

bool ScriptTextIs(const TScriptException& e, const char* word)
{
    return e.Message().compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}
} // namespace

void TScriptInterpreterState::BeforeStatement(const TScriptNode& statement)
{
    fOffset = statement.offset;
    // Each statement starts without an assignment target: none is left over from
    // an earlier statement (whose variable may be gone with a function's locals).
    fTargetWidth = fTargetHeight = fTargetDepth = 0;
    fTargetComplex = false;
    fTargetVariable = nullptr;
    if (gStopCalculation) {
        gStopCalculation = false;
        throw TScriptRunEnded(TScriptRunEnded::kStopRequest);
    }
    if (fStatementBudget >= 0 && fStatementBudget-- == 0)
        throw TScriptRunEnded(TScriptRunEnded::kBudget);
    // The clock is read every 16 statements; events run at most every 20 ms.
    if ((++fStatementCount & 15u) == 0 && fEventClock.elapsed() >= kScriptEventIntervalMs) {
        ProcessEvents();
        fEventClock.restart();
        if (gStopCalculation) {
            gStopCalculation = false;
            throw TScriptRunEnded(TScriptRunEnded::kStopRequest);
        }
    }
}

void TScriptInterpreterState::EvaluateDiscarded(const TScriptNode& expression)
{
    if (expression.kind == K::Assign && AssignNumber(expression))
        return;
    TScriptVariable scratch;
    if (expression.kind == K::Assign)
        EvaluateAssignment(expression, scratch);
    else
        Evaluate(expression, scratch);
}

bool TScriptInterpreterState::Condition(const TScriptNode& expression)
{
    float x = 0.0f;
    if (EvaluateNumber(expression, x))
        return !(std::fabs(x) < 1.0f); // trunc(x) != 0, NaN included
    TScriptVariable value;
    Evaluate(expression, value);
    return std::trunc(GetNumberArgument(value)) != 0.0f;
}

TScriptInterpreterState::TStatementEnd TScriptInterpreterState::ExecuteStatement(const TScriptNode& statement)
{
    TStatementEnd end;
    if (statement.kind != K::Block) {
        BeforeStatement(statement);
        end.returned = ExecuteSimple(statement, end.open);
        return end;
    }
    TOpenBlocks stack;
    stack.push_back({&statement, 0});
    int counter = 1; // blocks this statement opened itself
    for (;;) {
        TOpenBlock& top = stack.back();
        if (top.next >= top.block->body.size()) {
            stack.pop_back();
            if (--counter == 0 || stack.empty()) {
                end.open = std::move(stack);
                return end;
            }
            continue;
        }
        const TScriptNode& s = *top.block->body[top.next++];
        if (s.kind == K::Block) {
            stack.push_back({&s, 0});
            ++counter;
            continue;
        }
        BeforeStatement(s);
        TOpenBlocks open;
        if (ExecuteSimple(s, open)) {
            end.returned = true;
            end.open = std::move(stack);
            return end;
        }
        for (const TOpenBlock& b : open)
            stack.push_back(b);
    }
}

bool TScriptInterpreterState::ExecuteSimple(const TScriptNode& s, TOpenBlocks& open)
{
    switch (s.kind) {
    case K::Expression:
        EvaluateDiscarded(*s.a);
        return false;
    case K::Declaration:
        Declare(s, false);
        return false;
    case K::If:
        if (Condition(*s.a))
            open = ExecuteStatement(*s.b).open;
        else if (s.c)
            open = ExecuteStatement(*s.c).open;
        return false;
    case K::While:
        while (Condition(*s.a)) {
            ExecuteStatement(*s.b);
            if (s.b->kind == K::Block) // a single statement has had its check
                BeforeStatement(s);
        }
        return false;
    case K::Do:
        for (;;) {
            const TStatementEnd end = ExecuteStatement(*s.b);
            if (end.returned || !end.open.empty()) {
                fOffset = s.offset;
                ScriptSyntaxError(kWhileExpected);
            }
            if (!Condition(*s.a))
                break;
            if (s.b->kind == K::Block)
                BeforeStatement(s);
        }
        return false;
    case K::For:
        ExecuteFor(s);
        return false;
    case K::Try:
        ExecuteTry(s, open);
        return false;
    case K::Catch:
        open = ExecuteStatement(*s.b).open;
        return false;
    case K::Return: {
        TScriptVariable value(kScriptNumber);
        if (s.a)
            Evaluate(*s.a, value);
        fOffset = s.offset;
        TScriptVariable& arg = ScriptResult();
        ClearScriptVariable(arg);
        arg.SetName("arg");
        arg.AssignFromTemporary(value);
        return true;
    }
    case K::Break:
        ThrowScriptText(QStringLiteral("break"));
    case K::Continue:
        ThrowScriptText(QStringLiteral("continue"));
    case K::End:
        // Ends the run, not the program: quitting here would close every
        // window without asking and lose whatever the user has not saved.
        throw TScriptRunEnded(TScriptRunEnded::kEndStatement);
    case K::Help:
        ExecuteHelp(s);
        return false;
    default:
        return false;
    }
}

void TScriptInterpreterState::ExecuteFor(const TScriptNode& s)
{
    if (s.a)
        EvaluateDiscarded(*s.a);
    for (;;) {
        if (s.c && s.c->kind != K::Nothing && !Condition(*s.c))
            return;
        try {
            ExecuteStatement(*s.b);
        } catch (const TScriptException& e) {
            if (ScriptTextIs(e, "break"))
                return;
            if (!ScriptTextIs(e, "continue"))
                throw;
        }
        if (s.d)
            EvaluateDiscarded(*s.d);
        if (s.b->kind == K::Block)
            BeforeStatement(s);
    }
}

void TScriptInterpreterState::ExecuteTry(const TScriptNode& s, TOpenBlocks& open)
{
    bool caught = false;
    try {
        ExecuteStatement(*s.b);
    } catch (const TScriptException&) {
        caught = true;
    } catch (const std::bad_alloc&) {
        caught = true;
    } catch (const char*) {
        // Volumes and stacks report memory running out and unreadable files
        // with a text: the catch part handles it like any other exception.
        caught = true;
    }
    if (caught)
        open = ExecuteStatement(*s.c).open;
}

void TScriptInterpreterState::ExecuteHelp(const TScriptNode& s) { ListBuiltinNames(s.text); }
