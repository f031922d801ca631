#pragma once
// Installs the window-backed handlers behind the headless seams of core:
// painting objects into their widgets (core/WidgetSeams.h), progress windows and time bars (core/ProgressSeams.h),
// OK/Cancel questions (core/Questions.h) and information boxes (core/Alerts.h). Called once at start by every program and
// test with windows.
void InstallCoreWindowSeams();
