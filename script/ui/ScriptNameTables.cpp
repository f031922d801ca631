/*
 * Collects the names in the interpreter's built-in table and member tables into string lists for
 * the script editor. The lists are built on the first call and shared by later ones.
 */
#include "script/interpreter/ScriptBuiltins.h"
#include "script/interpreter/ScriptMembers.h"
#include "script/interpreter/TScriptVariable.h"
#include "script/ui/ScriptWords.h"

namespace {
QStringList MemberNamesOfType(int type)
{
    QStringList names;
    // A type without a member table, or a table without rows, gives an empty list.
    if (const ScriptObjectMembers* members = ScriptMembersOfType(type))
        for (const ScriptMemberEntry* row = members->rows; row && row->name; ++row)
            names << QString::fromLatin1(row->name);
    return names;
}
} // namespace

const TScriptNameTables& ScriptNameTables()
{
    static const TScriptNameTables tables = [] {
        TScriptNameTables t;
        // Ends at a row whose name is null or empty; the member tables end at a null name.
        for (const ScriptBuiltinEntry* row = ScriptBuiltinTable; row->name && row->name[0]; ++row)
            t.builtins << QString::fromLatin1(row->name);
        t.imageMembers = MemberNamesOfType(kScriptImage);
        t.volumeMembers = MemberNamesOfType(kScriptImage3D);
        t.stackMembers = MemberNamesOfType(kScriptImageStack);
        t.complexMembers = MemberNamesOfType(kScriptComplex);
        t.fileMembers = MemberNamesOfType(kScriptFile);
        t.microscopeMembers = MemberNamesOfType(kScriptMicroscope);
        t.simulationMembers = MemberNamesOfType(kScriptSimulation);
        t.matrixMembers = MemberNamesOfType(kScriptMatrix);
        t.vectorMembers = MemberNamesOfType(kScriptVector);
        return t;
    }();
    return tables;
}
