/*
 * Routes messages from code without windows to whatever handlers are installed, each held as an
 * atomic function pointer where null means none. The message calls fall back in a chain: critical
 * to information, information to alert, alert to standard error. The log, show-log and event calls
 * do nothing without a handler.
 */
#include "core/Alerts.h"
#include <atomic>
#include <cstdio>

namespace {
std::atomic<TAlertHandler> gAlertHandler{nullptr};
std::atomic<TLogHandler> gLogHandler{nullptr};
std::atomic<TProcessEventsHandler> gProcessEventsHandler{nullptr};
std::atomic<TShowLogHandler> gShowLogHandler{nullptr};
std::atomic<TInformationHandler> gInformationHandler{nullptr};
std::atomic<TInformationHandler> gCriticalHandler{nullptr};
}

// Passing null uninstalls the handler, here and in the other setters.
void SetAlertHandler(TAlertHandler handler) { gAlertHandler = handler; }
void SetLogHandler(TLogHandler handler) { gLogHandler = handler; }
void SetProcessEventsHandler(TProcessEventsHandler handler) { gProcessEventsHandler = handler; }
void SetShowLogHandler(TShowLogHandler handler) { gShowLogHandler = handler; }
void SetInformationHandler(TInformationHandler handler) { gInformationHandler = handler; }
void SetCriticalHandler(TInformationHandler handler) { gCriticalHandler = handler; }
TProcessEventsHandler InstalledProcessEventsHandler() { return gProcessEventsHandler.load(); }
TAlertHandler CurrentAlertHandler() { return gAlertHandler.load(); }
TLogHandler CurrentLogHandler() { return gLogHandler.load(); }
TInformationHandler CurrentInformationHandler() { return gInformationHandler.load(); }

void ShowAlert(const QString& text)
{
    // The pointer is loaded once, so another thread that clears it between the test and the call
    // cannot cause a call through null.
    if (TAlertHandler h = gAlertHandler.load())
        h(text);
    else
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

void ShowAlert(const char* text) { ShowAlert(QString::fromUtf8(text ? text : "")); }

void ShowInformation(const QString& title, const QString& text)
{
    if (TInformationHandler h = gInformationHandler.load())
        h(title, text);
    else
        ShowAlert(title + QStringLiteral(": ") + text);
}

void AppendToLog(const QString& text)
{
    if (TLogHandler h = gLogHandler.load())
        h(text);
}

void AppendToLog(const char* text) { AppendToLog(QString::fromUtf8(text ? text : "")); }

// Lines are limited to 255 characters, newline included.
void AppendLineToLog(const QString& text) { AppendToLog(text.left(254) + QLatin1Char('\n')); }
// Converted before it is cut, so the limit counts UTF-16 units, not bytes, and cannot split a
// UTF-8 sequence.
void AppendLineToLog(const char* text) { AppendLineToLog(QString::fromUtf8(text ? text : "")); }

void ShowLog()
{
    if (TShowLogHandler h = gShowLogHandler.load())
        h();
}

void ProcessEvents()
{
    if (TProcessEventsHandler h = gProcessEventsHandler.load())
        h();
}

// With neither box handler installed, the title "Save" and the text "Disk full" come out as the
// alert "Save: Disk full".
void ShowCritical(const QString& title, const QString& text)
{
    if (TInformationHandler h = gCriticalHandler.load())
        h(title, text);
    else
        ShowInformation(title, text);
}
