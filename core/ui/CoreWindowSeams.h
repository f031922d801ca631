#pragma once
// Installs the window-backed handlers behind the headless seams of core:
// painting objects into their widgets (core/WidgetSeams.h) progress windows (core/ProgressSeams.h) and
// OK/Cancel questions (core/Questions.h). Called once at start by every program and
// test with windows.
void InstallCoreWindowSeams();
