// The thread count follows the CPU set and an explicit override.
#include <gtest/gtest.h>

#include "core/platform/ProcessorCount.h"

#if defined(__linux__)
#include <sched.h>
#endif

TEST(ProcessorCount, OverrideAndAffinity)
{
    struct Case {
        int affinity;
        const char* text;
        int expected;
    };
    // A text overrides the affinity only when all of it reads as a positive number in range: "6"
    // wins over 2, while "4x", "0" and the twenty-digit value leave the affinity standing. An
    // affinity of 0 still gives one thread.
    const Case cases[] = {
        {2, nullptr, 2}, {2, "", 2},      {2, "6", 6},    {2, "0", 2},  {2, "-3", 2},
        {2, "4x", 2},    {2, "abc", 2},   {0, nullptr, 1}, {8, "1", 1}, {3, "99999999999999999999", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UsableThreadCountFrom(c.affinity, c.text), c.expected) << (c.text ? c.text : "(none)");
}

#if defined(__linux__)
TEST(ProcessorCount, NeverMoreThanTheProcessSet)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
    // An override may differ from the CPU set, so equality holds only without one.
    if (!std::getenv("QUOREL_THREADS"))
        EXPECT_EQ(UsableThreadCount(), CPU_COUNT(&set));
    EXPECT_GE(UsableThreadCount(), 1);
}
#endif
