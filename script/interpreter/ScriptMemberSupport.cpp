/*
 * Turns script arguments into checked C++ values and stores numbers back into script variables for
 * the member dispatchers. Whole-number reads take an int as it is and send other values through
 * the number reader and one shared range test. Both number writers put the variable's temporary
 * flag back after the store.
 */
#include "script/interpreter/ScriptMemberSupport.h"

#include <cmath>

#include "core/numerics/ScriptError.h"
#include "core/numerics/TString.h"
#include "script/interpreter/TScriptVariable.h"

const ScriptMemberEntry* FindScriptMemberRow(const ScriptMemberEntry* rows, const QByteArray& lowerName)
{
    for (const ScriptMemberEntry* row = rows; row && row->name; ++row)
        if (lowerName == QByteArray(row->name).toLower())
            return row;
    return nullptr;
}

float ScriptNumberArgument(const TScriptArguments& args, int i)
{
    if (i >= args.Count()) {
        const TScriptVariable missing(kScriptUntyped);
        return GetNumberArgument(missing);
    }
    return GetNumberArgument(args[i]);
}

namespace {
int ScriptIntArgumentFrom(double x)
{
    // The negated form also refuses NaN, which fails both comparisons.
    if (!(x >= -2147483648.0 && x <= 2147483647.0))
        ScriptRuntimeError("A whole-number argument is out of range");
    return int(x);
}
} // namespace

int ScriptTruncatedArgument(const TScriptArguments& args, int i)
{
    // An int skips the float route, which would lose digits: 16777217 would come back as 16777216.
    if (i < args.Count() && args[i].Type() == kScriptInt)
        return args[i].IntValue();
    return ScriptIntArgumentFrom(std::trunc(double(ScriptNumberArgument(args, i))));
}

int ScriptRoundedArgument(const TScriptArguments& args, int i)
{
    if (i < args.Count() && args[i].Type() == kScriptInt)
        return args[i].IntValue();
    const double x = ScriptNumberArgument(args, i);
    // 2.5 gives 3 and -2.5 gives -3.
    return ScriptIntArgumentFrom(x >= 0.0 ? std::floor(x + 0.5) : std::ceil(x - 0.5));
}

QString ScriptTextArgument(const TScriptArguments& args, int i, const char* message)
{
    if (i >= args.Count() || args[i].Type() != kScriptString)
        ScriptRuntimeError(message);
    const TString* s = args[i].String();
    return s ? s->ToQString() : QString();
}

void SetVariableNumber(TScriptVariable& variable, float value)
{
    const bool temporary = variable.IsTemporary();
    // An int keeps its type: 3.9 is stored as 3, and NaN or a value outside the int range as 0.
    if (variable.Type() == kScriptInt && variable.HoldsValue()) {
        const double t = std::trunc(double(value));
        variable.SetInt(t >= -2147483648.0 && t <= 2147483647.0 ? int(t) : 0);
        variable.SetTemporary(temporary);
        return;
    }
    variable.SetNumber(value);
    variable.SetTemporary(temporary);
}

void ClearVariableToNumber(TScriptVariable& variable, float value)
{
    const bool temporary = variable.IsTemporary();
    variable.SetNumber(value);
    variable.SetTemporary(temporary);
}

TScriptVariable& ScriptOutputArgument(const TScriptArguments& args, int i, const char* member)
{
    // A position past the last argument is reported like an argument that names no variable.
    TScriptVariable* v = i < args.Count() ? args.Variable(i) : nullptr;
    if (!v)
        ScriptRuntimeError(QStringLiteral("Argument %1 of '%2' must be a variable").arg(i + 1).arg(QLatin1String(member)));
    return *v;
}
