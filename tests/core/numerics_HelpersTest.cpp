/*
 * Checks small numeric and text helpers, most of them through tables of inputs and expected
 * results. The edge cases carry the weight: zero, negative, overflowing and null input, and
 * results that differ from the textbook, such as a factorial of 0 that is 0. Several text helpers
 * change their argument in place, so those tests pass writable arrays and compare the array
 * afterwards. The string class is tested last among the text helpers because it applies the same
 * newline escapes.
 */
#include "core/numerics/NumericHelpers.h"
#include "core/numerics/TextHelpers.h"
#include "core/numerics/TString.h"
#include <limits>
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>

TEST(NumericsHelpers, FactorialIsZeroAtZeroAndExactToTwelve)
{
    // 12! is the largest factorial that fits a 32-bit int, and 0 gives 0 here, not 1.
    const struct { int n; int expected; } cases[] = {
        {-3, 0}, {0, 0}, {1, 1}, {5, 120}, {12, 479001600},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Factorial(c.n), c.expected) << c.n;
    // 13! is 6227020800; its low 32 bits are 1932053504.
    EXPECT_EQ(Factorial(13), int(6227020800LL & 0xffffffffLL));   // 32-bit wrap, no trap
    // From 34! on the product contains 2^32 as a factor, so its low 32 bits are all 0.
    EXPECT_EQ(Factorial(100000), 0);
}

TEST(NumericsHelpers, PowersOfTwo)
{
    EXPECT_TRUE(IsPowerOfTwo(1024));
    EXPECT_TRUE(IsPowerOfTwo(1));
    EXPECT_FALSE(IsPowerOfTwo(1000));
    // 700 is 188 away from 512 but 324 from 1024. The tie at 3 goes up to 4, anything below 1
    // gives 1, and the top is 2^30 because 2^31 does not fit an int.
    const struct { int n; int expected; } cases[] = {
        {700, 512}, {800, 1024}, {1, 1}, {3, 4}, {1024, 1024}, {0, 1}, {-8, 1}, {2147483647, 1 << 30},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NearestPowerOfTwo(c.n), c.expected) << c.n;
}

TEST(NumericsHelpers, SphericalBesselFunctionsMatchTheLibrary)
{
    for (int order = 0; order <= 3; ++order)
        for (double x : {0.05, 0.3, 1.0, 2.5, 7.0, 20.0}) {
            // The second kind grows without bound towards 0: order 3 at 0.05 is about -2.4
            // million. The tolerance therefore scales with the value once that exceeds 1.
            const double tol = 1e-9 * std::max(1.0, std::fabs(std::sph_neumann(unsigned(order), x)));
            EXPECT_NEAR(SphericalBesselJ(order, x), std::sph_bessel(unsigned(order), x), 1e-10) << order << " " << x;
            EXPECT_NEAR(SphericalBesselY(order, x), std::sph_neumann(unsigned(order), x), tol) << order << " " << x;
        }
    // The formula sin(x) / x cannot be evaluated at 0, so the limit 1 has to come back instead.
    EXPECT_EQ(SphericalBesselJ(0, 0.0), 1.0);
    for (int order = 1; order <= 3; ++order)
        EXPECT_EQ(SphericalBesselJ(order, 0.0), 0.0);
    // Orders outside 0 to 3 give 0 for both kinds.
    EXPECT_EQ(SphericalBesselJ(4, 1.0), 0.0);
    EXPECT_EQ(SphericalBesselY(4, 1.0), 0.0);
    EXPECT_EQ(SphericalBesselJ(-1, 1.0), 0.0);
    EXPECT_FALSE(std::isfinite(SphericalBesselY(0, 0.0)));
}

TEST(NumericsHelpers, PointNearSegment)
{
    // Segment from (0, 0) to (10, 0).
    const struct { double x, y; bool near; } cases[] = {
        {5, 3, true}, {5, -3, true}, {5, 5, false}, {13, 0, true}, {15, 0, false}, {-3, 0, true}, {-5, 0, false},
    };
    // The limit lies between 3 and 5. Beyond an end the distance to that end counts, so (13, 0) is
    // near and (15, 0) is not.
    for (const auto& c : cases)
        EXPECT_EQ(IsPointNearSegment(QPointF(c.x, c.y), 0, 0, 10, 0), c.near) << c.x << "," << c.y;
    // A segment of length 0 acts as a point, here about 1.41 away.
    EXPECT_TRUE(IsPointNearSegment(QPointF(1, 1), 0, 0, 0, 0));
}

TEST(NumericsHelpers, MedianOfValuesBySortingACopy)
{
    const float nan = std::nanf("");
    const struct {
        std::vector<float> values;
        bool ignoreZeros;
        float expected;
    } cases[] = {
        {{3, 1, 2}, false, 2},
        {{4, 1, 3, 2}, false, 2.5f},
        {{0, 0, 5, 7, 9}, true, 7},
        {{0, 0, 5, 7, 9}, false, 5},
        // Only leading zeros of the sorted values are skipped: none after a negative value.
        {{-1, 0, 0, 8}, true, 0},
        {{0, 8, 0, 4}, true, 6},
        {{2, nan, 1, nan, 3}, false, 2},
    };
    for (const auto& c : cases) {
        // Kept to show that the caller's values are not sorted in place. The comparison goes by
        // bytes because a NaN never equals itself.
        const std::vector<float> before = c.values;
        // With zeros ignored, 0 8 0 4 sorts to 0 0 4 8 and leaves 4 and 8, median 6. NaNs are
        // dropped first, so 2 1 3 gives 2.
        EXPECT_FLOAT_EQ(MedianOfValues(c.values.data(), int(c.values.size()), c.ignoreZeros), c.expected);
        EXPECT_EQ(std::memcmp(before.data(), c.values.data(), before.size() * sizeof(float)), 0) << "values changed";
    }
    const float zeros[] = {0, 0};
    // With no value left there is no median, and NaN says so.
    EXPECT_TRUE(std::isnan(MedianOfValues(zeros, 2, true)));
    EXPECT_TRUE(std::isnan(MedianOfValues(nullptr, 0, false)));
}

TEST(NumericsText, OctalAndHexParsing)
{
    // 77 in octal is 7 * 8 + 7 = 63; the 8 is no octal digit and adds nothing.
    EXPECT_EQ(ParseOctal("0778"), 63);
    EXPECT_EQ(ParseOctal("9"), 0);
    EXPECT_EQ(ParseOctal(""), 0);
    // Must be a writable array: the whole text is turned to upper case, even behind the space
    // where the number ends.
    char hex[] = "1f A";
    EXPECT_EQ(ParseHex(hex), 31);
    EXPECT_STREQ(hex, "1F A");
    // A letter that is no hex digit is passed over, unlike a space, so this reads as 12 in hex,
    // which is 18.
    char skip[] = "1G2";
    EXPECT_EQ(ParseHex(skip), 18);
}

TEST(NumericsText, ElementLabelsSplitAtTheFirstNonLetter)
{
    // An underscore counts as part of the symbol, and a label that starts with a digit has an
    // empty one.
    const struct { const char* label; const char* symbol; const char* rest; } cases[] = {
        {"Fe2", "Fe", "2"}, {"O", "O", ""}, {"2Fe", "", "2Fe"}, {"Ca_1+", "Ca_", "1+"}, {"", "", ""},
    };
    for (const auto& c : cases) {
        QString symbol, rest;
        SplitElementLabel(QString::fromLatin1(c.label), symbol, rest);
        EXPECT_EQ(symbol, QString::fromLatin1(c.symbol)) << c.label;
        EXPECT_EQ(rest, QString::fromLatin1(c.rest)) << c.label;
    }
    EXPECT_EQ(ConcatStrings("ab", "cd"), "abcd");
    EXPECT_EQ(ConcatStrings("ab", ""), "ab");
}

TEST(NumericsText, NewlineEscapesStopAtTheFirstOtherBackslash)
{
    // The backslash and the n are two characters and become a space and a newline. The length
    // stays 4, so the change fits in place.
    char a[] = "a\\nb";
    ReplaceNewlineEscapes(a);
    EXPECT_EQ(std::strlen(a), 4u);
    EXPECT_STREQ(a, "a \nb");
    // The search gives up at the backslash before the t, so the later newline escape stays as
    // written.
    char b[] = "x\\ty\\nz";
    ReplaceNewlineEscapes(b);
    EXPECT_STREQ(b, "x\\ty\\nz");
    char c[] = "\\n\\n";
    ReplaceNewlineEscapes(c);
    EXPECT_STREQ(c, " \n \n");
    EXPECT_EQ(FindNewlineEscape(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(FindNewlineEscape("plain"), nullptr);
}

TEST(NumericsText, ByteOrderReversal)
{
    unsigned char bytes[] = {1, 2, 3};
    ReverseBytes(bytes, 3);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[2], 1);
    // Lengths 0 and 1 must leave the bytes alone.
    ReverseBytes(bytes, 0);
    ReverseBytes(bytes, 1);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
    // Bits above the low 16 are ignored.
    EXPECT_EQ(SwapBytes16(0x7fff1234), 0x3412);
    EXPECT_EQ(SwapBytes16(0xff80), 0x80ff);   // unsigned result
    EXPECT_EQ(SwapBytes32(0x12345678), 0x78563412);
    // With the top bit set, a signed shift could fill the result with ones; the bytes 80 00 00 01
    // must become 01 00 00 80.
    EXPECT_EQ(SwapBytes32(int(0x80000001u)), int(0x01000080u));
    // 1.5f is 0x3FC00000; big-endian in a file, read little-endian as 0x0000C03F.
    EXPECT_EQ(SwapBytesToFloat(0x0000C03F), 1.5f);
}


TEST(NumericsText, TStringStoresTextWithItsEscapes)
{
    const TString escaped("a\\nb");
    EXPECT_EQ(escaped.Length(), 4);
    EXPECT_STREQ(escaped.Text(), "a \nb");
    EXPECT_EQ(const_cast<TString&>(escaped).GetType(), TString::kKind);

    const TString copy(escaped);
    EXPECT_STREQ(copy.Text(), "a \nb");
    EXPECT_EQ(TString(QStringLiteral("x\\ty\\nz")).ToQString(), QStringLiteral("x\\ty\\nz"));
    // Text is stored with one byte per character: é is the single byte 0xe9, so the length is 3,
    // where UTF-8 would need 5.
    EXPECT_EQ(TString(QStringLiteral("\u00e9t\u00e9")).Length(), 3);
    EXPECT_EQ(TString(QStringLiteral("\u00e9t\u00e9")).Text()[0], char(0xe9));

    // Null text is a valid empty state: the length is 0, Text gives null, and GetText returns
    // false without touching its argument.
    TString empty(static_cast<const char*>(nullptr));
    EXPECT_EQ(empty.Length(), 0);
    EXPECT_EQ(empty.Text(), nullptr);
    QByteArray out("kept");
    EXPECT_FALSE(empty.GetText(out));
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(TString(QString()).Length(), 0);

    empty.SetText("new");
    ASSERT_TRUE(empty.GetText(out));
    EXPECT_EQ(out, "new");
    empty.SetText(nullptr);
    EXPECT_EQ(empty.Length(), 0);
    // Assigning to a cleared object must work like a copy, and the escapes are already converted.
    empty = escaped;
    EXPECT_STREQ(empty.Text(), "a \nb");
}

// Numbers from scripts and files become ints without leaving the int range.
TEST(NumericsHelpers, SaturatingIntTruncatesWithinTheIntRange)
{
    // The limits are plus and minus 2^30, not the ends of the int range. Fractions are cut towards
    // 0, so -2.9 gives -2, and NaN gives 0.
    const struct {
        double value;
        int expected;
    } cases[] = {
        {2.9, 2}, {-2.9, -2}, {0.0, 0}, {1e30, 1 << 30}, {-1e30, -(1 << 30)},
        {std::numeric_limits<double>::infinity(), 1 << 30}, {std::nan(""), 0}, {1073741824.5, 1 << 30},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaturatingInt(c.value), c.expected) << c.value;
}
