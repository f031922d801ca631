#include "script/builtins/ScriptBuiltinFamilies.h"

ScriptBuiltinFamily ScriptBuiltinsComplexParts() { return {}; }
