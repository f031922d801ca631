// Tables filled whole: a large one has its pages made on all cores before it is
// handed out; every byte up to the size asked for must be there, whether the
// size ends on a chunk or not, and a table asked for from inside a parallel run
// must not wait on the threads that run it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/platform/LargeTables.h"
#include "core/platform/ParallelBlocks.h"

namespace PlatformLargeTablesTest {

// Writes a pattern over the whole table and reads it back at both ends.
bool WholeTableHolds(void* p, std::size_t bytes)
{
    auto* c = static_cast<unsigned char*>(p);
    std::memset(c, 0xA5, bytes);
    return c[0] == 0xA5 && c[bytes / 2] == 0xA5 && c[bytes - 1] == 0xA5;
}

TEST(LargeTables, FilledTablesOfEverySizeHoldEveryByte)
{
    // Small (plain memory), huge-page sized, and beyond the spreading size: a
    // whole number of chunks and a size ending inside a small page.
    const std::size_t sizes[] = {1, 4096, std::size_t(6) << 20, std::size_t(48) << 20,
                                 (std::size_t(40) << 20) + 4099};
    for (const std::size_t bytes : sizes) {
        void* p = AllocateFilledLargeTable(bytes);
        ASSERT_NE(p, nullptr) << bytes;
        EXPECT_TRUE(WholeTableHolds(p, bytes)) << bytes;
        std::free(p);
    }
}

TEST(LargeTables, FilledTableAskedForInsideAParallelRunIsMade)
{
    const std::size_t bytes = (std::size_t(36) << 20) + 100;
    std::atomic<int> held{0};
    ASSERT_TRUE(RunParallelBlocks(2, 2, [&](int) {
        void* p = AllocateFilledLargeTable(bytes);
        if (p && WholeTableHolds(p, bytes))
            ++held;
        std::free(p);
    }));
    EXPECT_EQ(held.load(), 2);
}

} // namespace PlatformLargeTablesTest
