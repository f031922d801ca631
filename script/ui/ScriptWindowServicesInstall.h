#pragma once
// Installs the window services of the script's display, graph and window
// built-ins (script/interpreter/ScriptWindowServices.h).
void InstallScriptWindowServices();
// The progress window a script opened closes when its run ends.
void CloseScriptProgressWindow();
