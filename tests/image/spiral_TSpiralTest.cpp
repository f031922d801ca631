/*
 * Checks the list of pixel offsets that TSpiral builds around a centre, read as the parallel
 * arrays dx and dy with Count() entries. One test pins the order, counts and uniqueness of the
 * form given only a radius. The other covers the default form and the form with an image and a
 * threshold, which keeps an offset only when its pixel exceeds the threshold.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "image/TArray.h"
#include "image/TSpiral.h"

TEST(Spiral, WalksOutwardsInTheKnownOrderAndCounts)
{
    const TSpiral three(3);
    const std::vector<std::pair<int, int>> want = {{0, 0}, {-1, 0}, {0, -1}, {1, -1}, {1, 0}, {2, 0},
                                                   {2, 1}, {1, 1},  {1, 2},  {0, 2},  {-1, 2}};
    ASSERT_EQ(three.Count(), int(want.size()));
    for (int i = 0; i < three.Count(); ++i)
        EXPECT_EQ(std::make_pair(three.dx[i], three.dy[i]), want[std::size_t(i)]) << i;

    // Radius 0 gives an empty list and radius 1 the centre alone; since offsets stay strictly
    // below the radius, radius 2 reaches no further than 1.
    const struct {
        int radius, count;
    } counts[] = {{0, 0}, {1, 1}, {2, 2}, {10, 285}, {16, 771}, {20, 1215}};
    for (const auto& c : counts) {
        const TSpiral s(c.radius);
        EXPECT_EQ(s.Count(), c.count) << c.radius;
        std::set<std::pair<int, int>> seen;
        for (int i = 0; i < s.Count(); ++i) {
            EXPECT_LT(std::abs(s.dx[i]), c.radius);
            EXPECT_LT(std::abs(s.dy[i]), c.radius);
            EXPECT_TRUE(seen.insert({s.dx[i], s.dy[i]}).second) << "repeated offset at " << i;
        }
        EXPECT_EQ(s.xStep, 1.0);
        EXPECT_EQ(s.yStep, 1.0);
    }
    EXPECT_EQ(std::make_pair(TSpiral(2).dx[1], TSpiral(2).dy[1]), std::make_pair(-1, 0));
}

TEST(Spiral, DefaultFormAndThresholdedForm)
{
    const TSpiral d;
    ASSERT_EQ(d.Count(), 309);
    // The default form turns the other way at once: its second offset is (0, -1), where a spiral
    // with a radius has (-1, 0).
    EXPECT_EQ(std::make_pair(d.dx[1], d.dy[1]), std::make_pair(0, -1));
    EXPECT_EQ(std::make_pair(d.dx[2], d.dy[2]), std::make_pair(-1, -1));
    for (int i = 0; i < d.Count(); ++i) {
        EXPECT_LE(std::abs(d.dx[i]), 9);
        EXPECT_LE(std::abs(d.dy[i]), 9);
    }

    // Only pixel (w - 1, 0), offset (-1, 0) read with wrapping, and (0, 0)
    // exceed the threshold; the value equal to it is refused.
    TArray image(8, 8, TArray::kReal);
    *image.At(7, 0) = 5.0f;
    *image.At(0, 0) = 2.0f;
    *image.At(1, 0) = 1.0f;
    const TSpiral t(3, &image, 1.0f);
    ASSERT_EQ(t.Count(), 2);
    EXPECT_EQ(std::make_pair(t.dx[0], t.dy[0]), std::make_pair(0, 0));
    EXPECT_EQ(std::make_pair(t.dx[1], t.dy[1]), std::make_pair(-1, 0));
    EXPECT_EQ(TSpiral(3, &image, 100.0f).Count(), 0);
    // An image smaller than the radius is refused rather than read outside.
    TArray small(2, 2, TArray::kReal);
    // Pixels of value 0 would pass a threshold of -1, so the empty result has to come from the
    // size.
    EXPECT_EQ(TSpiral(3, &small, -1.0f).Count(), 0);
}
