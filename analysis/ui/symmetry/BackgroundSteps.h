#pragma once
// Runs a count of steps in order on a worker thread while the interface keeps
// running: after a short quiet time a progress window shows the steps done and
// offers Stop. The steps must not touch widgets; they write results the caller
// reads once the run returns. A caller that must end early (its window is
// closing) sets stop; the run then ends after the step in progress.
#include <atomic>
#include <functional>

#include <QString>

class QWidget;

// True when every step ran (false when stopped).
bool RunStepsInBackground(QWidget* parent, const QString& title, int count, const std::function<void(int)>& step,
                          std::atomic<bool>& stop);
