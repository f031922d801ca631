#include "script/builtins/ScriptBuiltinFamilies.h"

ScriptBuiltinFamily ScriptBuiltinsCreation() { return {}; }
