#pragma once
// Runs a count of steps in order on a worker thread while the interface keeps
// running: after a short quiet time a progress window shows the steps done and
// offers Stop. The steps must not touch widgets; they write results the caller
// reads once the run returns. A caller that must end early (its window is
// closing) sets stop; the run then ends after the step in progress.
#include <atomic>
#include <functional>

#include <QString>

class QCloseEvent;
class QWidget;

// One piece of work on a worker thread, its progress read from value() (0 ..
// maximum) while it runs; with modal the progress window blocks the other
// windows (the work holds on to something they could close). True unless
// stop was set.
bool RunInBackground(QWidget* parent, const QString& title, const std::function<void()>& work, int maximum,
                     const std::function<int()>& value, std::atomic<bool>& stop, bool modal = false);

// True when every step ran (false when stopped).
bool RunStepsInBackground(QWidget* parent, const QString& title, int count, const std::function<void(int)>& step,
                          std::atomic<bool>& stop);
// As above on a bar of 0 .. maximum that each step advances by what it returns.
bool RunStepsInBackground(QWidget* parent, const QString& title, int count, int maximum,
                          const std::function<int(int)>& step, std::atomic<bool>& stop);

// A window's guard around such runs: one run at a time (commands test
// Busy()), and a window closed during a run stops it and closes when it has
// ended, so nothing the steps write goes away under them.
class TBackgroundRun {
public:
    bool Busy() const { return fBusy; }
    // False when stopped, when the window is closing, or when a run is going.
    bool Run(QWidget* window, const QString& title, int count, const std::function<void(int)>& step);
    bool Run(QWidget* window, const QString& title, int count, int maximum, const std::function<int(int)>& step);
    // From the window's closeEvent: true when the close was put off.
    bool PutOffClose(QCloseEvent* event);

private:
    bool fBusy = false;
    bool fCloseWhenDone = false;
    std::atomic<bool> fStop{false};
};
