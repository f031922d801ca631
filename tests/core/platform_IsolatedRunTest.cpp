/*
 * Passes small callables to RunIsolated and checks the outcome reported for a return, throw,
 * fault, abort, exit or hang, and that writes made by the child do not reach the caller.
 */
#include "core/platform/IsolatedRun.h"
#include <gtest/gtest.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

// A fault or hang in the isolated work must come back as an outcome, never
// reach the calling process.
TEST(IsolatedRun, ReportsHowTheChildEnded)
{
    EXPECT_EQ(RunIsolated([] { return true; }, 10000), IsolatedOutcome::Succeeded);
    EXPECT_EQ(RunIsolated([] { return false; }, 10000), IsolatedOutcome::Failed);
    EXPECT_EQ(RunIsolated([]() -> bool { throw 1; }, 10000), IsolatedOutcome::Failed);
    EXPECT_EQ(RunIsolated([] { std::raise(SIGSEGV); return true; }, 10000), IsolatedOutcome::Crashed);
    EXPECT_EQ(RunIsolated([] { std::abort(); return true; }, 10000), IsolatedOutcome::Crashed);
    // Even an orderly exit counts as a crash, because the work never returned an answer.
    EXPECT_EQ(RunIsolated([] { std::exit(3); return true; }, 10000), IsolatedOutcome::Crashed);
}

TEST(IsolatedRun, KillsAHangingChildAtTheDeadline)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunIsolated([] { std::this_thread::sleep_for(std::chrono::seconds(30)); return true; }, 200),
              IsolatedOutcome::TimedOut);
    // The bound lies between the 200 ms deadline and the 30 s sleep, so waiting the child out
    // would fail.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(IsolatedRun, ChildChangesStayInTheChild)
{
    int value = 1;
    EXPECT_EQ(RunIsolated([&] { value = 2; return true; }, 10000), IsolatedOutcome::Succeeded);
    EXPECT_EQ(value, 1);
}
