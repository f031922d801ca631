#include "script/interpreter/ScriptBuiltins.h"
#include "core/Alerts.h"
#include "core/numerics/Matrix.h"
#include "core/numerics/ScriptError.h"
#include "core/numerics/TString.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptInterpreterState.h"
#include "script/interpreter/TScriptVariable.h"
#include <cstring>

TScriptBuiltinCall::TScriptBuiltinCall(TScriptInterpreterState& state, const TScriptNode& call) : fState(state), fCall(call) {}

TScriptBuiltinCall::~TScriptBuiltinCall() = default;

const std::string& TScriptBuiltinCall::Name() const { return fCall.name; }

int TScriptBuiltinCall::Count() const { return int(fCall.args.size()); }

TScriptArguments& TScriptBuiltinCall::Arguments(int maxCount)
{
    if (Count() > maxCount)
        throw TScriptSyntaxError(kParenthesesExpected, fCall.offset);
    std::vector<TScriptVariable*> values;
    std::vector<TScriptVariable*> variables;
    fRecords.clear();
    for (const TScriptNodePtr& a : fCall.args) {
        fRecords.push_back(std::make_unique<TScriptVariable>());
        fState.Evaluate(*a, *fRecords.back());
        values.push_back(fRecords.back().get());
        variables.push_back(fState.LeadingVariable(*a));
    }
    fState.fOffset = fCall.offset;
    ClearScriptVariable(ScriptResult());
    fArguments = TScriptArguments(std::move(values), std::move(variables));
    return fArguments;
}

void TScriptBuiltinCall::EvaluateArgument(int i, TScriptVariable& into)
{
    if (i < 0 || i >= Count())
        return;
    fState.Evaluate(*fCall.args[size_t(i)], into);
    fState.fOffset = fCall.offset;
}

namespace {

// Text of a value as print writes it (numbers by the script's number format).
QString ScriptPrintText(const TScriptVariable& value)
{
    TScriptVariable text(kScriptString);
    text = value;
    const TString* s = text.String();
    return s ? s->ToQString() : QString();
}

int PrintValue(TScriptBuiltinCall& call, bool newline, const char* usage)
{
    TScriptArguments& args = call.Arguments(1);
    if (args.Count() != 1)
        ScriptRuntimeError(usage);
    const TScriptVariable& v = args[0];
    if (newline && v.Vector()) {
        v.Vector()->Print();
        return 0;
    }
    if (newline && v.Matrix()) {
        v.Matrix()->Print();
        return 0;
    }
    // One line of at most 255 characters; a backslash-n is a line break.
    QString text = ScriptPrintText(v).left(255);
    if (newline && text.size() < 255)
        text += QLatin1Char('\n');
    AppendToLog(text);
    return 0;
}

int ScriptBuiltinPrint(TScriptBuiltinCall& call) { return PrintValue(call, true, "Wrong number of arguments to Print(string)"); }

int ScriptBuiltinResult(TScriptBuiltinCall& call) { return PrintValue(call, false, "Wrong number of arguments to Result(string)"); }

} // namespace

// Rows are added in alphabetical order; the first row of a name is the one called.
const ScriptBuiltinEntry ScriptBuiltinTable[] = {
    {"print", ScriptBuiltinPrint,
     "void Print(string...)\n\tWrites a string to the log window. Nunbers are converted to strings\n\tExample Print(\"Value of x = \"+x)\n\tEach Print statement gets a linefeed"},
    {"result", ScriptBuiltinResult, "void Result(string...)\n\tEquivalent to Print, but without an automatic linefeed: See Print"},
    {"", nullptr, ""},
};

int FindScriptBuiltin(const std::string& lowerName)
{
    for (int i = 0; ScriptBuiltinTable[i].name[0]; ++i)
        if (lowerName == ScriptBuiltinTable[i].name)
            return i;
    return -1;
}

void ListBuiltinNames(const QByteArray& pattern)
{
    ShowLog();
    if (pattern.isEmpty()) {
        AppendToLog("Syntax: help function\n");
        AppendToLog("\tUse of wild card is allowed as in  help func* or help * \n");
        return;
    }
    QByteArray key = pattern.toLower();
    const qsizetype star = key.indexOf('*');
    bool matched = false;
    if (star >= 0) {
        key.truncate(star);
        if (key.isEmpty()) {
            AppendToLog("------  Available function Names ---------\n");
            for (int i = 0; ScriptBuiltinTable[i].name[0]; ++i)
                AppendToLog(QStringLiteral("\t%1\n").arg(QLatin1String(ScriptBuiltinTable[i].name)));
            matched = true;
        } else {
            for (int i = 0; ScriptBuiltinTable[i].name[0]; ++i)
                if (std::strncmp(ScriptBuiltinTable[i].name, key.constData(), size_t(key.size())) == 0) {
                    AppendToLog(QStringLiteral("%1\n").arg(QLatin1String(ScriptBuiltinTable[i].name)));
                    matched = true;
                }
        }
    } else {
        for (int i = 0; ScriptBuiltinTable[i].name[0]; ++i)
            if (key == ScriptBuiltinTable[i].name) {
                AppendToLog(QStringLiteral("%1\n").arg(QLatin1String(ScriptBuiltinTable[i].help)));
                matched = true;
            }
    }
    struct {
        const char* name;
        int type;
    } const objects[] = {{"image", kScriptImage},      {"image3d", kScriptImage3D}, {"imagestack", kScriptImageStack},
                         {"file", kScriptFile},        {"cmplx", kScriptComplex},  {"microscope", kScriptMicroscope},
                         {"simulation", kScriptSimulation}, {"matrix", kScriptMatrix}, {"vector", kScriptVector},
                         {"structurerefinement", kScriptStructureRefinement}};
    for (const auto& o : objects)
        if (key == o.name) {
            if (const ScriptObjectMembers* members = ScriptMembersOfType(o.type)) {
                AppendToLog("\n\n");
                ListScriptMembers(members->rows, "");
                AppendToLog("\n\n");
                matched = true;
            }
        }
    if (!matched)
        AppendToLog("No matching Function Names\n");
    AppendToLog("\n\n");
}
