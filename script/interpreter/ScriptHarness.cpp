/*
 * Runs a script while two handlers append its alerts and log text to the capture gScriptCapture
 * points to.
 */
#include "script/interpreter/ScriptHarness.h"
#include "core/Alerts.h"

namespace {
// The handlers receive only text, so this pointer tells them where to put it.
TScriptRunCapture* gScriptCapture = nullptr;

void CaptureScriptAlert(const QString& text)
{
    if (gScriptCapture)
        gScriptCapture->alerts.append(text);
}

void CaptureScriptLog(const QString& text)
{
    if (gScriptCapture)
        gScriptCapture->log += text;
}
} // namespace

TScriptRunCapture RunScriptCapturing(const QString& text, const TScriptRunOptions& options)
{
    TScriptRunCapture capture;
    // Kept so that a nested call hands capturing back to the outer one.
    TScriptRunCapture* previous = gScriptCapture;
    gScriptCapture = &capture;
    const TAlertHandler oldAlert = CurrentAlertHandler();
    const TLogHandler oldLog = CurrentLogHandler();
    SetAlertHandler(CaptureScriptAlert);
    SetLogHandler(CaptureScriptLog);
    capture.completed = RunScript(text, options);
    SetAlertHandler(oldAlert);
    SetLogHandler(oldLog);
    gScriptCapture = previous;
    return capture;
}
