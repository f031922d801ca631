/*
 * Passes a run's messages and questions on to the program's global functions, while StopRequested,
 * ClearStop and RequestStop share one global stop flag.
 */
#include "reconstruction/focalseries/ReconstructionSink.h"

#include "core/Alerts.h"
#include "core/Questions.h"
#include "core/StopFlag.h"

void TReconstructionSink::Log(const QString& text) { AppendToLog(text); }

// The leading :: picks the global function; without it this method would call itself without end.
void TReconstructionSink::ShowLog() { ::ShowLog(); }

void TReconstructionSink::Alert(const QString& text) { ShowAlert(text); }

bool TReconstructionSink::StopRequested()
{
    // Pending events run before the flag is read, so a stop click still waiting in the queue
    // counts in this very call.
    ProcessEvents();
    return gStopCalculation;
}

void TReconstructionSink::ClearStop() { gStopCalculation = false; }

void TReconstructionSink::RequestStop() { gStopCalculation = true; }

bool TReconstructionSink::AskContinueOrStop(const QString& question, bool withoutDisplay)
{
    return AskOkCancelQuestion(question, QStringLiteral("Continue or Stop"), withoutDisplay, QStringLiteral("Continue"),
                               QStringLiteral("Stop"));
}

bool TReconstructionSink::AskOkCancel(const QString& question, bool withoutDisplay)
{
    return AskOkCancelQuestion(question, QString(), withoutDisplay);
}
