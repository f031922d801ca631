#include "script/ui/ScriptWords.h"

const TScriptNameTables& ScriptNameTables()
{
    static const TScriptNameTables tables = [] {
        TScriptNameTables t;
        return t;
    }();
    return tables;
}
