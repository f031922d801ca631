// Parallel blocks on the kept worker threads: every block runs once, the
// threads are kept between calls (a multislice makes three calls per slice),
// nested calls run on their own thread, and callers at the same time both
// finish.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "core/platform/ParallelBlocks.h"

namespace PlatformParallelBlocksTest {

// Counts the threads that ever ran a block: each new thread constructs its own.
std::atomic<int> gThreadsSeen{0};
struct TThreadMark {
    TThreadMark() { ++gThreadsSeen; }
};
void MarkThread()
{
    thread_local TThreadMark mark;
    (void)mark;
}

TEST(ParallelBlocks, EveryBlockRunsOnceOnThreadsKeptBetweenCalls)
{
    const int threads = 4, blocks = 64;
    MarkThread();
    const int before = gThreadsSeen.load();
    for (int call = 0; call < 200; ++call) {
        std::vector<std::atomic<int>> runs(blocks);
        ASSERT_TRUE(RunParallelBlocks(blocks, threads, [&](int b) {
            MarkThread();
            ++runs[std::size_t(b)];
        }));
        for (int b = 0; b < blocks; ++b)
            ASSERT_EQ(runs[std::size_t(b)].load(), 1) << "call " << call << " block " << b;
    }
    // Threads made anew for each call would be 600; the kept ones are at most one per core.
    EXPECT_LE(gThreadsSeen.load() - before, int(std::max(8u, std::thread::hardware_concurrency())));
}

TEST(ParallelBlocks, NestedCallsRunOnTheirThreadAndAStopSkipsTheRest)
{
    std::atomic<int> inner{0}, elsewhere{0};
    ASSERT_TRUE(RunParallelBlocks(8, 4, [&](int) {
        const auto self = std::this_thread::get_id();
        RunParallelBlocks(16, 4, [&](int) {
            ++inner;
            if (std::this_thread::get_id() != self)
                ++elsewhere;
        });
    }));
    EXPECT_EQ(inner.load(), 8 * 16);
    EXPECT_EQ(elsewhere.load(), 0);

    std::atomic<bool> stop{false};
    std::atomic<int> ran{0};
    EXPECT_FALSE(RunParallelBlocks(1000, 4, [&](int b) {
        ++ran;
        if (b == 10)
            stop = true;
    }, &stop));
    EXPECT_LT(ran.load(), 1000);
}

TEST(ParallelBlocks, CallersAtTheSameTimeBothFinish)
{
    std::atomic<long> sums[2] = {0, 0};
    auto caller = [&](int which) {
        for (int call = 0; call < 100; ++call)
            RunParallelBlocks(32, 3, [&](int b) { sums[which] += b; });
    };
    std::thread other(caller, 1);
    caller(0);
    other.join();
    EXPECT_EQ(sums[0].load(), 100L * 31 * 32 / 2);
    EXPECT_EQ(sums[1].load(), 100L * 31 * 32 / 2);
}

} // namespace PlatformParallelBlocksTest
