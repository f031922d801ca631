/*
 * ScriptRuntimeError hands the message to the handler held in an atomic pointer, if one is set,
 * and throws once that handler returns.
 */
#include "core/numerics/ScriptError.h"
#include <atomic>

namespace {
std::atomic<TScriptErrorHandler> gScriptErrorHandler{nullptr};
}

TScriptRuntimeError::TScriptRuntimeError(const QString& message)
    : std::runtime_error(message.toStdString()), fMessage(message)
{
}

void SetScriptRuntimeErrorHandler(TScriptErrorHandler handler) { gScriptErrorHandler = handler; }

void ScriptRuntimeError(const QString& message)
{
    // One load serves both test and call, so a concurrent change cannot swap in null between.
    if (TScriptErrorHandler h = gScriptErrorHandler.load())
        h(message);
    throw TScriptRuntimeError(message);
}

void ScriptRuntimeError(const char* message) { ScriptRuntimeError(QString::fromUtf8(message ? message : "")); }

void ThrowMatrixNotDefined() { throw TScriptRuntimeError(QStringLiteral("Matrix is not Defined")); }
