#pragma once
// The seams through which headless code reaches the user: alerts, the log and
// event processing. The application installs the window-backed handlers;
// without them alerts go to standard error and log text is dropped.
#include <QString>

using TAlertHandler = void (*)(const QString& text);
using TLogHandler = void (*)(const QString& text);
using TProcessEventsHandler = void (*)();
using TShowLogHandler = void (*)();
using TInformationHandler = void (*)(const QString& title, const QString& text);

void SetAlertHandler(TAlertHandler handler);
void SetLogHandler(TLogHandler handler);
void SetProcessEventsHandler(TProcessEventsHandler handler);
TProcessEventsHandler InstalledProcessEventsHandler(); // to put it back after a temporary one
void SetShowLogHandler(TShowLogHandler handler);
void SetInformationHandler(TInformationHandler handler);
void SetCriticalHandler(TInformationHandler handler);
// The installed handlers (null: none), so a caller can put them back.
TAlertHandler CurrentAlertHandler();
TLogHandler CurrentLogHandler();
TInformationHandler CurrentInformationHandler();

// The one message box of the program (modal, one OK button).
void ShowAlert(const char* text);
void ShowAlert(const QString& text);
// A titled information box with one OK button; without a window layer the
// title and text go out as an alert.
void ShowInformation(const QString& title, const QString& text);
// The same box with the critical icon, for a failure; without its own
// handler it is shown as ShowInformation shows it.
void ShowCritical(const QString& title, const QString& text);

// The log window: text unchanged, or one line with a newline added.
void AppendToLog(const char* text);
void AppendToLog(const QString& text);
void AppendLineToLog(const char* text);
void AppendLineToLog(const QString& text);
// Brings the log window to the front (nothing without windows).
void ShowLog();

// Lets pending interface events run once (repaint, stop buttons).
void ProcessEvents();
