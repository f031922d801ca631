#pragma once
// Long work of a command, run off the interface thread: the work runs on a
// thread of its own while the interface keeps repainting; when it has not
// ended after a short quiet time, a modal progress window shows how far it
// got (done of total) and its Stop button raises the work's stop flag. The
// work must not touch widgets; it reports through the counters only.
#include <QString>
#include <atomic>
#include <functional>

class QWidget;

struct TWorkProgress {
    std::atomic<bool> stop{false};
    std::atomic<int> done{0}, total{0};
};

// Returns what the work returned, once it has ended.
bool RunWithProgressWindow(QWidget* parent, const QString& title, const QString& text,
                           const std::function<bool(TWorkProgress&)>& work);
