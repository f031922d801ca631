// Numbers as script text: the whole-number test and the ranges of the two formatters.
#include <gtest/gtest.h>

#include <cmath>

#include "core/numerics/FormatNumber.h"
#include "script/interpreter/TScriptVariable.h"

TEST(ScriptNumberText, FormatNumberRanges)
{
    struct Case {
        float x;
        const char* text;
    };
    const Case cases[] = {
        {3.0f, "3"},           {-2.5f, "-2.5000"},        {0.25f, "0.250000"},   {0.005f, "5.0000e-03"},
        {1234.5f, "1234.50"},  {2000000.5f, "2.0000e+06"}, {0.01f, "1.0000e-02"}, {0.0f, "0"},
        {-7.0f, "-7"},         {1e-7f, "1.0000e-07"},     {0.5f, "0.500000"},    {12345.5f, "12345.5"},
        {-150.75f, "-150.75"}, {-0.0f, "0"},              {2500000.0f, "2500000"}, {999999.4f, "999999"},
        // Beyond 2^24 no float has a fraction: printed in exponent form, never as an overflowing int.
        {3e9f, "3.0000e+09"},  {-2.5e10f, "-2.5000e+10"},
        // Tiny numbers are not rounded to 0 on the way.
        {1e-10f, "1.0000e-10"}, {-3e-9f, "-3.0000e-09"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatNumber(c.x), QString::fromLatin1(c.text)) << c.x;
    EXPECT_EQ(FormatNumber(std::nanf("")), QStringLiteral("nan"));
}

TEST(ScriptNumberText, WholeNumbersRoundHalfAwayFromZero)
{
    EXPECT_TRUE(IsWholeScriptNumber(7.0f));
    EXPECT_TRUE(IsWholeScriptNumber(-7.0f));
    EXPECT_FALSE(IsWholeScriptNumber(7.25f));
    EXPECT_EQ(RoundScriptNumber(7.0f), 7);
    EXPECT_EQ(RoundScriptNumber(-7.0f), -7);
    EXPECT_EQ(RoundScriptNumber(16777215.0f), 16777215);
}

TEST(ScriptNumberText, ComplexNumbers)
{
    EXPECT_EQ(FormatComplexNumber(1.0f, 0.5f), QStringLiteral("1, 0.500000"));
    EXPECT_EQ(FormatComplexNumber(2.25f, 0.0f), QStringLiteral("2.2500, 0"));
    EXPECT_EQ(FormatComplexNumber(0.00005f, -3.0f), QStringLiteral("5.000000e-05, -3"));
    EXPECT_EQ(FormatComplexNumber(0.005f, 123456.0f), QStringLiteral("0.005000, 123456"));
}
