#include "script/builtins/ScriptBuiltinFamilies.h"

ScriptBuiltinFamily ScriptBuiltinsSpecial() { return {}; }
