#pragma once
// Motifs averaged about an image's peaks, the motif of a volume's peaks and
// template matching.
#include "script/interpreter/ScriptBuiltins.h"

int ScriptFindAverageMotif(TScriptBuiltinCall& call);
int ScriptFindAveragePeak(TScriptBuiltinCall& call);
int ScriptFindAveragePeakMotif(TScriptBuiltinCall& call);
int ScriptGetPeakMotif(TScriptBuiltinCall& call);
int ScriptFindPattern(TScriptBuiltinCall& call);
