#pragma once
// What a focal-series reconstruction tells the user and asks of the user
// while it runs, so that the same code runs behind the windows, in scripts
// and in tests. The base class goes through the program's seams: log text to
// the log window, alerts to the message box, questions to the question
// dialog (headless: the answer given), stop requests from the global stop
// flag after pending interface events have run. Windows override what they
// show (the chi-square progress window, live amplitude and phase).
//
// Called on the interface thread only.
#include <QString>

class TImage;

class TReconstructionSink {
public:
    virtual ~TReconstructionSink() = default;

    virtual void Log(const QString& text);
    void LogLine(const QString& text) { Log(text + QLatin1Char('\n')); }
    virtual void ShowLog();
    virtual void Alert(const QString& text);
    // A short text on the progress display (the step the run is in).
    virtual void Status(const QString&) {}
    // The mean chi-square of an iteration that replaced amplitudes.
    virtual void ChiSquare(int, float) {}
    // Lets the interface run, then answers whether the user asked to stop.
    virtual bool StopRequested();
    virtual void ClearStop();
    virtual void RequestStop();
    // "Continue" or "Stop"; without a display: withoutDisplay (logged).
    virtual bool AskContinueOrStop(const QString& question, bool withoutDisplay);
    // OK or Cancel; without a display: withoutDisplay.
    virtual bool AskOkCancel(const QString& question, bool withoutDisplay);
    // The exit wave of an iteration as amplitude and phase, when the run
    // shows them live.
    virtual void LiveWave(const TImage&, const TImage&, int) {}
};
