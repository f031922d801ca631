#pragma once
#include <QString>

// The one progress dialog shared by a simulation's long calculations, seen
// from the engine: the window layer installs it at start and shows it
// around a run; the calculations report into it through TSimulation's
// StartProgress, BeginProgress, AdvanceProgress and EndProgress. Calls may
// come from the calculating thread; the display passes them on to its own.
class TSimulationProgressDisplay {
public:
    virtual ~TSimulationProgressDisplay() = default;
    // A dialog is shown (otherwise the progress goes to the log).
    virtual bool IsShown() const = 0;
    // A new count of `target` steps under `title` (null keeps the title):
    // Restart keeps the dialog's clock running, Begin starts it afresh.
    virtual void Restart(const char* title, int target) = 0;
    virtual void Begin(const char* title, int target) = 0;
    // `step` more steps done; with `show` the bar, the text and the time left follow.
    virtual void Advance(int step, bool show, const char* text) = 0;
    // The calculation ended: the dialog goes.
    virtual void Close() = 0;
    // Only the shown title changes; the count goes on.
    virtual void SetTitle(const char* title) { (void)title; }
};

// Null (the default) in programs without windows.
void SetSimulationProgressDisplay(TSimulationProgressDisplay* display);
TSimulationProgressDisplay* SimulationProgressDisplay();

// A line for the log window from any thread of a calculation (queued to the
// interface thread when needed); a line end is added when missing.
void LogLineFromAnyThread(const QString& text);
