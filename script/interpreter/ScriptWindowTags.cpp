/*
 * Forwards tag lookups to one installed function pointer; while it is null, lookups fail and leave
 * the variable untouched.
 */
#include "script/interpreter/ScriptWindowTags.h"

namespace {
TScriptWindowTagBinder gScriptWindowTagBinder = nullptr;
}

void SetScriptWindowTagBinder(TScriptWindowTagBinder binder) { gScriptWindowTagBinder = binder; }

bool BindWindowTag(const QByteArray& tag, TScriptVariable& variable)
{
    return gScriptWindowTagBinder && gScriptWindowTagBinder(tag, variable);
}
