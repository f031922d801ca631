#pragma once
// Runs a script with alerts and log text captured instead of shown: for tests,
// the fuzz target and batch use. The previous alert and log handlers are put
// back afterwards.
#include "script/interpreter/RunScript.h"
#include <QString>
#include <QStringList>

struct TScriptRunCapture {
    bool completed = false;
    QStringList alerts;
    QString log;
};

TScriptRunCapture RunScriptCapturing(const QString& text, const TScriptRunOptions& options = {});
