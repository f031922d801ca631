/*
 * Holds one program-wide table of window callbacks; installing copies a new table over the old
 * one.
 */
#include "script/interpreter/ScriptWindowServices.h"

namespace {
TScriptWindowServices& Installed()
{
    static TScriptWindowServices services;
    return services;
}
} // namespace

void SetScriptWindowServices(const TScriptWindowServices& services) { Installed() = services; }

const TScriptWindowServices& ScriptWindowServices() { return Installed(); }
