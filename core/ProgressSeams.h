#pragma once
// A progress display for long work, opened by headless code and shown by the
// window layer (core/ui/CoreWindowSeams.h installs it). Without a display no
// window is opened and the work runs silently.
#include <memory>

class TProgressSink {
public:
    virtual ~TProgressSink() = default;
    // percent 0..100; a null title keeps the current one.
    virtual void SetProgress(int percent, const char* title) = 0;
};

using TProgressSinkFactory = std::unique_ptr<TProgressSink> (*)(const char* title);
void SetProgressSinkFactory(TProgressSinkFactory factory);
// A shown progress window, or null in a program without windows.
std::unique_ptr<TProgressSink> OpenProgressSink(const char* title);

// A progress display with a Stop button (the program's time bar) for work
// the user may stop: its Stop sets the stop flag (core/StopFlag.h), which
// the work reads after each progress step. Opening it clears the flag.
using TTimeBarFactory = std::unique_ptr<TProgressSink> (*)(const char* message);
void SetTimeBarFactory(TTimeBarFactory factory);
// A shown time bar, or null in a program without windows.
std::unique_ptr<TProgressSink> OpenTimeBar(const char* message);
