// Band loops on the process's kept threads: every item once in bands that
// cover the range in order, no new threads per call, a call from inside a
// band runs on that band's thread (no deadlock, however deep), a band's
// exception reaches the caller and leaves the pool usable, and callers on
// two threads at once both finish.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/platform/ProcessorCount.h"
#include "core/platform/WorkerPool.h"
#include "image/ParallelBands.h"

namespace ParallelBandsTest {

// Counts threads that ever ran a band: each thread constructs its own mark,
// even when the system hands a new thread an old thread's id.
std::atomic<int> gBandThreadsSeen{0};
struct TBandThreadMark {
    TBandThreadMark() { ++gBandThreadsSeen; }
};
void MarkBandThread()
{
    thread_local TBandThreadMark mark;
    (void)mark;
}

TEST(ParallelBands, EveryItemOnceInOrderedBandsOnThreadsKeptBetweenCalls)
{
    MarkBandThread();
    const int before = gBandThreadsSeen.load();
    struct TCase {
        int n, bands;
    };
    for (const TCase c : {TCase{1000, 37}, TCase{5, 64}, TCase{64, 1}, TCase{1, 8}}) {
        for (int call = 0; call < 100; ++call) {
            std::vector<std::atomic<int>> seen(std::size_t(c.n));
            std::vector<int> bandBegin(std::size_t(c.bands), -1), bandEnd(std::size_t(c.bands), -1);
            RunInBands(c.n, c.bands, [&](int band, int begin, int end) {
                MarkBandThread();
                ASSERT_LT(begin, end);
                bandBegin[std::size_t(band)] = begin;
                bandEnd[std::size_t(band)] = end;
                for (int i = begin; i < end; ++i)
                    ++seen[std::size_t(i)];
            });
            for (int i = 0; i < c.n; ++i)
                ASSERT_EQ(seen[std::size_t(i)].load(), 1) << c.n << " items, " << c.bands << " bands, item " << i;
            // Bands that ran follow each other: band b ends where the next one that ran begins.
            int expectedBegin = 0;
            for (int b = 0; b < c.bands; ++b)
                if (bandBegin[std::size_t(b)] >= 0) {
                    ASSERT_EQ(bandBegin[std::size_t(b)], expectedBegin) << "band " << b;
                    expectedBegin = bandEnd[std::size_t(b)];
                }
            ASSERT_EQ(expectedBegin, c.n);
        }
    }
    // Threads started per call would be hundreds; the kept ones are one per usable core at most.
    EXPECT_LE(gBandThreadsSeen.load() - before, UsableThreadCount());
}

TEST(ParallelBands, CallsFromInsideABandRunOnThatBandsThread)
{
    struct TOuter {
        const char* name;
        bool viaBlocksWithWaitingCaller;  // the caller waits while kept threads run (potential pass)
    };
    for (const TOuter outer : {TOuter{"bands", false}, TOuter{"blocks, caller waiting", true}}) {
        std::atomic<int> innermost{0}, elsewhere{0};
        auto outerBody = [&](int) {
            const auto self = std::this_thread::get_id();
            RunInBands(16, 16, [&](int, int begin, int end) {
                RunInBands(4, 4, [&](int, int b2, int e2) {
                    innermost += (end - begin) * (e2 - b2);
                    if (std::this_thread::get_id() != self)
                        ++elsewhere;
                });
            });
        };
        if (outer.viaBlocksWithWaitingCaller)
            RunBlocksOnWorkers(8, UsableThreadCount(), false, outerBody, nullptr);
        else
            RunInBands(8, 8, [&](int band, int, int) { outerBody(band); });
        EXPECT_EQ(innermost.load(), 8 * 16 * 4) << outer.name;
        EXPECT_EQ(elsewhere.load(), 0) << outer.name;
    }
}

TEST(ParallelBands, ABandsExceptionReachesTheCallerAndThePoolStaysUsable)
{
    for (const bool nested : {false, true}) {
        std::atomic<int> ran{0};
        auto band = [&](int b, int, int) {
            if (b == 7)
                throw std::runtime_error("band 7 failed");
            ++ran;
        };
        try {
            if (nested)
                RunInBands(4, 4, [&](int, int, int) { RunInBands(1000, 1000, band); });
            else
                RunInBands(1000, 1000, band);
            ADD_FAILURE() << "no exception reached the caller, nested " << nested;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "band 7 failed");
        }
        // Bands not yet started when one failed are skipped.
        EXPECT_LT(ran.load(), nested ? 4000 : 1000) << "nested " << nested;

        std::atomic<long> sum{0};
        RunInBands(1000, 50, [&](int, int begin, int end) {
            for (int i = begin; i < end; ++i)
                sum += i;
        });
        EXPECT_EQ(sum.load(), 999L * 1000 / 2) << "nested " << nested;
    }
}

TEST(ParallelBands, CallersOnTwoThreadsAtOnceBothFinish)
{
    std::atomic<long> sums[2] = {0, 0};
    auto caller = [&](int which) {
        for (int call = 0; call < 200; ++call)
            RunInBands(64, 16, [&](int, int begin, int end) {
                for (int i = begin; i < end; ++i)
                    sums[which] += i;
            });
    };
    std::thread other(caller, 1);
    caller(0);
    other.join();
    EXPECT_EQ(sums[0].load(), 200L * 63 * 64 / 2);
    EXPECT_EQ(sums[1].load(), 200L * 63 * 64 / 2);
}

} // namespace ParallelBandsTest
