#include "app/services/Version.h"
#include <gtest/gtest.h>

TEST(VersionCheck, OffersOnlyNewerReleasesOfTheSameMajor)
{
    const TVersion running{3, 1, 13};
    struct Case {
        const char* text;
        bool offer;
    };
    const Case cases[] = {
        {"3\n1\n14\n", true},  {"3\n2\n0\n", true},   {"3\n0\n99\n", false}, {"4\n0\n0\n", false},
        {"2\n9\n9\n", false},  {"3\n1\n", false},     {"3\n1\n13\n", false}, {"\n\n  3\r\n\n 1 \n  14 rc\n", true},
        {"", false},           {"abc\n1\n14\n", false},
    };
    for (const Case& c : cases) {
        int lines = 0;
        const TVersion v = ParseVersionText(QByteArray(c.text), &lines);
        EXPECT_EQ(IsUpdateAvailable(running, v, lines), c.offer) << c.text;
    }
}

TEST(VersionCheck, ParsesNumbersAndFormats)
{
    int lines = 0;
    const TVersion v = ParseVersionText("3\nx\n14 extra\n99\n", &lines);
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(v.major, 3);
    EXPECT_EQ(v.minor, 0); // a line without a number counts as 0
    EXPECT_EQ(v.patch, 14);
    EXPECT_EQ(VersionString(TVersion{3, 1, 13}), QStringLiteral("3.1.13"));
}
