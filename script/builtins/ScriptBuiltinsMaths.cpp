#include "script/builtins/ScriptBuiltinFamilies.h"

ScriptBuiltinFamily ScriptBuiltinsMaths() { return {}; }
