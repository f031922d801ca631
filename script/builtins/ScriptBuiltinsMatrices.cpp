#include "script/builtins/ScriptBuiltinFamilies.h"

ScriptBuiltinFamily ScriptBuiltinsMatrices() { return {}; }
