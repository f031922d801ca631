#include "core/platform/IsolatedRun.h"
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
// Exit codes of the child; anything else (a sanitizer's report, a signal)
// counts as a crash.
constexpr int kChildSucceeded = 0;
constexpr int kChildFailed = 97;
} // namespace

IsolatedOutcome RunIsolated(const std::function<bool()>& work, int timeoutMs)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return IsolatedOutcome::Unavailable;
    if (pid == 0) {
        bool ok = false;
        try {
            ok = work();
        } catch (...) {
            ok = false;
        }
        // _exit: no atexit handlers or static destructors of the parent's state.
        _exit(ok ? kChildSucceeded : kChildFailed);
    }
    // A process descriptor wakes the wait the moment the child ends; where the
    // kernel lacks it, poll with a growing pause.
    int pidfd = -1;
#ifdef SYS_pidfd_open
    pidfd = int(syscall(SYS_pidfd_open, pid, 0));
#endif
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (pidfd >= 0)
                close(pidfd);
            if (WIFEXITED(status) && WEXITSTATUS(status) == kChildSucceeded)
                return IsolatedOutcome::Succeeded;
            if (WIFEXITED(status) && WEXITSTATUS(status) == kChildFailed)
                return IsolatedOutcome::Failed;
            return IsolatedOutcome::Crashed;
        }
        if (done < 0 && errno != EINTR) {
            if (pidfd >= 0)
                close(pidfd);
            return IsolatedOutcome::Crashed;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            if (pidfd >= 0)
                close(pidfd);
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return IsolatedOutcome::TimedOut;
        }
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            poll(&p, 1, int(left) + 1);
            continue;
        }
        std::this_thread::sleep_for(pause);
        if (pause < std::chrono::milliseconds(10))
            pause *= 2;
    }
}
