#pragma once
// fitcircle and fitcircles: circles through the points of complex-image rows.
#include "script/interpreter/ScriptBuiltins.h"

int ScriptFitCircle(TScriptBuiltinCall& call);
int ScriptFitCircles(TScriptBuiltinCall& call);
