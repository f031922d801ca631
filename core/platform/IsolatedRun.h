#pragma once
// Runs work that may fault inside a third-party library (a parser fed an
// untrusted file) in a forked child, so that a crash or a hang there costs
// only the child. The child must not touch windows, the log or anything
// shared with the parent beyond reading files.
#include <functional>

enum class IsolatedOutcome {
    Succeeded,    // the work returned true
    Failed,       // the work returned false
    Crashed,      // the child died on a signal or an abnormal exit
    TimedOut,     // the child was still running at the deadline and was killed
    Unavailable,  // no child could be started; nothing ran
};

IsolatedOutcome RunIsolated(const std::function<bool()>& work, int timeoutMs);
