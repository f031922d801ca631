/*
 * Gives built-in functions their evaluated arguments and finds table rows by name, both for
 * running a call and for the help listing. A handler receives a call object that refers to the
 * interpreter state and the parsed call, so both must outlive it. Arguments() fills records the
 * call object owns and then clears the shared script result, where the handler leaves its value.
 * BareVariable() and UndeclaredName() look at how an argument is written and do not evaluate it.
 */
#include "script/interpreter/ScriptBuiltins.h"
#include "core/Alerts.h"
#include "core/numerics/Matrix.h"
#include "core/numerics/ScriptError.h"
#include "core/numerics/TString.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptInterpreterState.h"
#include "script/interpreter/ScriptMembers.h"
#include "script/interpreter/TScriptVariable.h"
#include <cstring>

TScriptBuiltinCall::TScriptBuiltinCall(TScriptInterpreterState& state, const TScriptNode& call) : fState(state), fCall(call) {}

TScriptBuiltinCall::~TScriptBuiltinCall() = default;

const std::string& TScriptBuiltinCall::Name() const { return fCall.name; }

int TScriptBuiltinCall::Count() const { return int(fCall.args.size()); }

// Returns false for whatever must go through normal evaluation: expressions, coordinate names,
// unknown names and variables without an image or volume object. Arguments() then calls Evaluate
// for that argument.
bool TScriptBuiltinCall::BindImageVariable(const TScriptNode& node, TScriptVariable& record)
{
    if (node.kind != TScriptNodeKind::Name || fState.IsCoordinateName(node.nameId))
        return false;
    // A window's tag is bound here on its first use too, so its image is
    // referred to rather than copied into the record.
    TScriptVariable* v = fState.LeadingVariable(node);
    if (!v)
        v = fState.VariableOrWindowTag(node);
    if (!v)
        return false;
    if (IsImageType(v->Type()) && v->Image())
        record.ReferenceImage(v->Image());
    else if (IsVolumeType(v->Type()) && v->Image3D())
        record.ReferenceImage3D(v->Image3D());
    else
        return false;
    record.SetName(v->NameText());
    return true;
}

TScriptArguments& TScriptBuiltinCall::Arguments(int maxCount)
{
    // A trailing comma counts as one more argument: with a maximum of 2, f(a, b,) gives 2 + 1 = 3
    // and is refused. The check comes first, so a refused call has evaluated nothing.
    if (Count() + int(fCall.trailingComma) > maxCount)
        throw TScriptSyntaxError(kParenthesesExpected, fCall.offset);
    std::vector<TScriptVariable*> values;
    std::vector<TScriptVariable*> variables;
    // A second call to Arguments() on the same object destroys the records handed out by the
    // first, so pointers from the earlier set must not be kept.
    fRecords.clear();
    for (const TScriptNodePtr& a : fCall.args) {
        fRecords.push_back(std::make_unique<TScriptVariable>());
        if (!BindImageVariable(*a, *fRecords.back()))
            fState.Evaluate(*a, *fRecords.back());
        // The raw pointer stays valid while fRecords grows, because the vector moves only the
        // owning pointers and not the records themselves.
        values.push_back(fRecords.back().get());
        // Added for each argument, null or not, so that index i means the same argument in both
        // lists.
        variables.push_back(fState.LeadingVariable(*a));
    }
    fState.fOffset = fCall.offset;
    // Cleared after the arguments, not before: in f(g(1)) the inner call leaves its value in the
    // same place, and it would otherwise pass for the result of f when f yields none.
    ClearScriptVariable(ScriptResult());
    fArguments = TScriptArguments(std::move(values), std::move(variables));
    return fArguments;
}

const TScriptVariable* TScriptBuiltinCall::BareVariable(int i) const
{
    if (i < 0 || i >= Count())
        return nullptr;
    const TScriptNode& node = *fCall.args[size_t(i)];
    // Coordinate names are kept as locals once used, so without this test irow would look like a
    // declared variable.
    if (node.kind != TScriptNodeKind::Name || fState.IsCoordinateName(node.nameId))
        return nullptr;
    return fState.LeadingVariable(node);
}

QString TScriptBuiltinCall::UndeclaredName(int i)
{
    if (i < 0 || i >= Count())
        return {};
    const TScriptNode& node = *fCall.args[size_t(i)];
    if (node.kind != TScriptNodeKind::Name || fState.IsCoordinateName(node.nameId) || fState.VariableOrWindowTag(node))
        return {};
    return QString::fromStdString(node.name);
}

void TScriptBuiltinCall::EvaluateArgument(int i, TScriptVariable& into)
{
    // An index outside the call leaves the record as the caller passed it, without an error.
    if (i < 0 || i >= Count())
        return;
    fState.Evaluate(*fCall.args[size_t(i)], into);
    fState.fOffset = fCall.offset;
}

int FindScriptBuiltin(const std::string& lowerName)
{
    // The scan stops at the empty name that ends the table, so an empty search name gives -1.
    for (int i = 0; ScriptBuiltinTable[i].name[0]; ++i)
        if (QByteArray(ScriptBuiltinTable[i].name).compare(lowerName.c_str(), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void ListBuiltinNames(const QByteArray& pattern, bool functionForm)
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
        // Only the text before the first star counts: "im*ge" lists the same rows as "im*". The
        // shortened key is also used for the object types below, so "image*" adds the image member
        // list too.
        key.truncate(star);
        if (key.isEmpty()) {
            AppendToLog(functionForm ? "------  Available function Names ---------\n\n"
                                     : "------  Available function Names ---------\n");
            for (int i = 0; ScriptBuiltinTable[i].name[0]; ++i)
                AppendToLog(QStringLiteral("\t%1\n").arg(QLatin1String(ScriptBuiltinTable[i].name)));
            matched = true;
        } else {
            for (int i = 0; ScriptBuiltinTable[i].name[0]; ++i)
                if (QByteArray(ScriptBuiltinTable[i].name).toLower().startsWith(key)) {
                    AppendToLog(QStringLiteral("%1\n").arg(QLatin1String(ScriptBuiltinTable[i].name)));
                    matched = true;
                }
        }
    } else {
        // The loop goes on after a match, so a name with several overload rows prints the help of
        // each.
        for (int i = 0; ScriptBuiltinTable[i].name[0]; ++i)
            if (key == QByteArray(ScriptBuiltinTable[i].name).toLower()) {
                AppendToLog(QStringLiteral("%1\n").arg(QLatin1String(ScriptBuiltinTable[i].help)));
                if (!IsScriptBuiltinAvailable(i))
                    AppendToLog("\tNot available yet\n");
                matched = true;
            }
    }
    // A word naming a script object type adds that type's member list, its
    // heading first.
    struct {
        const char* name;
        void (*list)();
    } const objects[] = {{"image", PrintImageMembers},       {"image3d", PrintImage3DMembers},
                         {"imagestack", PrintImageStackMembers}, {"file", ListFileMembers},
                         {"cmplx", ListComplexNumberMembers},
                         {"microscope", ListMicroscopeMembers}, {"simulation", ListSimulationMembers},
                         {"matrix", ListMatrixMembers},        {"vector", ListVectorMembers},
                         {"structurerefinement", ListStructureRefinementMembers}};
    // Runs after the wildcard and the exact search alike. With "*" alone the key is empty and
    // equals no type name, so no member list is added.
    for (const auto& o : objects)
        if (key == o.name || (functionForm && key == "complex" && o.list == ListComplexNumberMembers)) {
            AppendToLog("\n\n");
            o.list();
            AppendToLog("\n\n");
            matched = true;
        }
    if (!matched)
        AppendToLog("No matching Function Names\n");
    AppendToLog("\n\n");
}
