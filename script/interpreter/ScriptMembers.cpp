#include "script/interpreter/ScriptMembers.h"

#include "core/Alerts.h"
#include "script/interpreter/TScriptVariable.h"

namespace {
const ScriptObjectMembers* const kNoMembers = nullptr;
}

const ScriptObjectMembers* ScriptMembersOfType(int type)
{
    (void)type;
    return kNoMembers;
}

QStringList ScriptMemberNames()
{
    return {};
}

void ListScriptMembers(const ScriptMemberEntry* rows, const char* heading)
{
    AppendToLog(heading);
    for (const ScriptMemberEntry* row = rows; row && row->name; ++row)
        AppendToLog(QString::asprintf("\t%s\t\t%s\n", row->name, row->help));
}
