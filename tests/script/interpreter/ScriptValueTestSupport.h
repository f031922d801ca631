#pragma once
// Helpers of the value and member tests: a member call as the interpreter
// makes it, a number record, and the message that stopped a call.
#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

#include "core/numerics/ScriptError.h"
#include "script/interpreter/ScriptException.h"
#include "script/interpreter/ScriptMembers.h"
#include "script/interpreter/TScriptVariable.h"

namespace script_value_test_support {

// object.name(values...); variables[i] is the variable argument i was written as.
inline TScriptVariable CallScriptMember(TScriptVariable& object, const char* name,
                                        std::vector<TScriptVariable*> values = {},
                                        std::vector<TScriptVariable*> variables = {})
{
    TScriptArguments args(std::move(values), std::move(variables));
    TScriptVariable result;
    ScriptMembersOfType(object.Type())->dispatch(object, QByteArray(name), args, result);
    return result;
}

inline TScriptVariable ScriptNumber(float v)
{
    TScriptVariable r(kScriptNumber);
    r.SetNumber(v);
    return r;
}

// The run-time error or thrown text that stopped f; empty when it ran through.
inline QString ScriptStopMessage(const std::function<void()>& f)
{
    try {
        f();
    } catch (const TScriptRuntimeError& e) {
        return e.Message();
    } catch (const TScriptException& e) {
        return e.Message();
    }
    return {};
}

} // namespace script_value_test_support
