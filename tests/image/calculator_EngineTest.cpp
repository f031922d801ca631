// The reverse-Polish calculator without its window: key sequences against
// values worked out by hand, the lift rules, image arithmetic checked pixel
// by pixel against the same arithmetic done here, and the faults fixed
// (0! = 1, exact large factorials, real cube roots, bounded texts).
#include "ImageTestHelpers.h"
#include "image/calculator/CalculatorEngine.h"
#include "image/calculator/CalculatorKernels.h"
#include "support/TestSupport.h"

#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using imagetest::RealImage;

std::uint32_t CodeFor(const QString& key)
{
    static const std::pair<const char*, std::uint32_t> kKeys[] = {
        {".", 'cal.'}, {"E", 'cexp'}, {"Enter", 'Entr'}, {"+", 'cal+'}, {"-", 'cal-'}, {"*", 'cal*'},
        {"/", 'cal/'}, {"+/-", 'c+/-'}, {"Del", 'dele'}, {"Drop", 'Drop'}, {"xn", 'cxn '}, {"root", 'cnrt'},
        {"sin", 'sin '}, {"asin", 'asin'}, {"Deg", 'cdeg'}, {"Rad", 'crad'}, {"!", 'cfct'}, {"cbrt", 'c3rt'},
        {"%", 'cal%'}, {"pi", 'cpi '}, {"Swap", 'swap'}, {"Roll", 'roll'}, {"C", 'calC'}, {"AC", 'caAC'},
        {"sqrt", 'c2rt'}, {"Min", 'cmin'}, {"Max", 'cmax'}, {"Mean", 'cmen'}, {"FT", 'cfft'}, {"IFT", 'cift'},
        {"10x", '10x '}, {"1/x", 'c1/x'}, {"=x", 'eqx '}, {"x+iy", 'cxiy'}, {"Real", 'crl '}, {"Imag", 'cima'},
    };
    if (key.size() == 1 && key[0].isDigit())
        return 'cal0' + std::uint32_t(key[0].digitValue());
    for (const auto& [k, c] : kKeys)
        if (key == QLatin1String(k))
            return c;
    ADD_FAILURE() << "unknown key " << key.toStdString();
    return 0;
}

void Keys(TCalculatorEngine& e, const QString& sequence)
{
    for (const QString& k : sequence.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        EXPECT_TRUE(e.Command(CodeFor(k))) << k.toStdString();
}

const TCalculatorOperand& X(const TCalculatorEngine& e) { return *e.Stack().X(); }

class CalculatorEngineTest : public ::testing::Test {
protected:
    void SetUp() override { SetCalculatorUsesRadians(true); }
    void TearDown() override { SetCalculatorUsesRadians(true); }
    TCalculatorEngine e;
};

TEST_F(CalculatorEngineTest, KeySequencesGiveTheirValuesAndTexts)
{
    struct Case {
        const char* keys;
        double value;
        const char* text;
    } cases[] = {
        {"7 Enter 2 -", 5.0, "5.000000"},
        {"7 Enter 2 /", 3.5, "3.500000"},
        {"2 Enter 3 xn", 9.0, "9.000000"},       // x is X (3), n is Y (2)
        {"3 Enter 2 7 root", 3.0, "3.000000"},    // the cube root of 27
        {"1 . 5 E 3", 1500.0, "1500.0"},          // fixed point, one keyed decimal
        {"1 2 . 5", 12.5, "12.5"},
        {"1 2 . 5 .", 12.5, "12.5"},             // a second point is ignored
        {"2 E 3 +/-", 0.002, "0"},               // the exponent's sign
        {"5 +/-", -5.0, "-5"},
        {"3 Enter 4 +", 7.0, "7.000000"},        // Enter leaves a copy that 4 replaces
        {"3 Enter +", 6.0, "6.000000"},
        {"1 2 E 5 Del", 12.0, "12"},             // Delete takes the exponent mark too
        {"1 5 0 %", 150.0, "150"},               // outside 0..100: unchanged
        {"5 0 %", 0.5, "0.500000"},
        {"9 sqrt", 3.0, "3.000000"},
        {"pi", M_PI, "3.141593"},
    };
    for (const Case& c : cases) {
        TCalculatorEngine fresh;
        Keys(fresh, QLatin1String(c.keys));
        EXPECT_NEAR(X(fresh).value, c.value, 1e-12) << c.keys;
        EXPECT_EQ(X(fresh).text, QLatin1String(c.text)) << c.keys;
    }
}

// Enter on a number being keyed puts the entry text and value into X; the
// entry keeps showing what was keyed while X's text is that of the parsed
// value with the keyed signs. Right after a command it copies X unchanged.
TEST_F(CalculatorEngineTest, EnterKeepsTheKeyedEntry)
{
    struct Case {
        const char* keys;
        const char* entry;
        double value;
        const char* xText;
    } cases[] = {
        {"1 2 . Enter", "12.", 12.0, "12"},
        {"1 . 5 E 3 Enter", "1.5e3", 1500.0, "1500.0"},
        {"5 +/- Enter", "5", -5.0, "-5"},
        {"1 2 E 3 4 +/- Enter", "12e34", 1.2e-33, "0"},
        {"1 Enter 3 / Enter", "0.333333", 1.0 / 3.0, "0.333333"},
    };
    for (const Case& c : cases) {
        TCalculatorEngine fresh;
        Keys(fresh, QLatin1String(c.keys));
        EXPECT_EQ(fresh.EntryText(), QLatin1String(c.entry)) << c.keys;
        EXPECT_DOUBLE_EQ(X(fresh).value, c.value) << c.keys;
        EXPECT_EQ(X(fresh).text, QLatin1String(c.xText)) << c.keys;
        // Y holds the same number.
        ASSERT_NE(fresh.Stack().Y(), nullptr) << c.keys;
        EXPECT_DOUBLE_EQ(fresh.Stack().Y()->value, c.value) << c.keys;
    }
}

TEST_F(CalculatorEngineTest, DegreeModeConvertsArgumentsAndResults)
{
    Keys(e, "Deg 3 0 sin");
    EXPECT_EQ(X(e).text, "0.500000");
    Keys(e, ". 5 asin");
    EXPECT_EQ(X(e).text, "30.000000");
    // The mode outlives the calculator: the next one starts in degrees.
    TCalculatorEngine next;
    Keys(next, "9 0 sin");
    EXPECT_NEAR(X(next).value, 1.0, 1e-15);
}

TEST_F(CalculatorEngineTest, EntryLimitsAndStackRules)
{
    Keys(e, "1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7"); // seventeen digits
    EXPECT_EQ(e.EntryText(), "1234567890123456");
    TCalculatorEngine exp;
    Keys(exp, "1 E 1 2 3 4");
    EXPECT_EQ(exp.EntryText(), "1e123");
    EXPECT_DOUBLE_EQ(X(exp).value, 1e123);

    TCalculatorEngine s;
    Keys(s, "Drop");
    EXPECT_EQ(X(s).text, "0.");
    Keys(s, "1 Enter 2 Enter 3 Enter 4 Enter 5 Enter 6");
    EXPECT_EQ(s.Stack().Depth(), 5); // the oldest (1) fell off the top
    EXPECT_EQ(s.Stack().At(4)->value, 2.0);
    Keys(s, "Roll");
    EXPECT_EQ(X(s).value, 5.0);
    EXPECT_EQ(s.Stack().At(4)->value, 6.0);
    // Results keep full precision, not the six decimals of their text.
    Keys(s, "7 Enter 3 /");
    EXPECT_DOUBLE_EQ(X(s).value, 7.0 / 3.0);
    EXPECT_EQ(X(s).text, "2.333333");
    Keys(s, "AC");
    EXPECT_EQ(s.Stack().Depth(), 1);
    EXPECT_EQ(X(s).value, 0.0);
    Keys(s, "Swap"); // only X: nothing changes
    EXPECT_EQ(s.Stack().Depth(), 1);
}

TEST_F(CalculatorEngineTest, FactorialsAndCubeRootsAreRight)
{
    // 0! = 1; 13! and 20! exactly (past 32 bits); 25! as a double.
    const std::pair<int, double> facts[] = {{0, 1.0}, {1, 1.0}, {5, 120.0}, {13, 6227020800.0},
                                            {20, 2432902008176640000.0}, {25, 1.5511210043330986e25}};
    for (const auto& [n, expected] : facts)
        EXPECT_DOUBLE_EQ(CalculatorFactorial(n), expected) << n;
    TCalculatorEngine f;
    Keys(f, "0 !");
    EXPECT_EQ(X(f).value, 1.0);
    Keys(f, "1 3 !");
    EXPECT_EQ(X(f).text, "6227020800.000000");

    TCalculatorEngine c;
    Keys(c, "8 +/- Enter cbrt");
    EXPECT_DOUBLE_EQ(X(c).value, -2.0);
    // The odd root of a negative number through x^(1/n) is real too.
    TCalculatorEngine r;
    Keys(r, "3 Enter 2 7 +/- root");
    EXPECT_NEAR(X(r).value, -3.0, 1e-12);
}

TEST_F(CalculatorEngineTest, HugeAndNonFiniteNumbersPrintBounded)
{
    EXPECT_EQ(FormatCalculatorNumber(1e300).size() < 40, true);
    EXPECT_EQ(FormatCalculatorNumber(1e300), QString::asprintf("%.6e", 1e300));
    EXPECT_EQ(FormatCalculatorNumber(-1.0 / 0.0), "-inf");
    EXPECT_EQ(FormatCalculatorNumber(std::nan("")), "nan");
    Keys(e, "1 E 3 0 0 Enter *");
    EXPECT_TRUE(std::isinf(X(e).value));
    EXPECT_EQ(X(e).text, "inf");
    Keys(e, "1 Enter 0 /");
    EXPECT_EQ(X(e).text, "inf");
    // A recalled infinity stays infinite (the entry parser leaves it alone).
    Keys(e, "Enter");
    EXPECT_TRUE(std::isinf(X(e).value));
}

TEST_F(CalculatorEngineTest, ImageArithmeticFollowsTheOperandKinds)
{
    const TImage a = RealImage(6, 4, [](int x, int y) { return 1.0f + x + 10.0f * y; });
    const TImage b = RealImage(6, 4, [](int x, int y) { return 2.0f + 0.5f * x - y; });
    auto pixel = [](const TCalculatorOperand& o, int x, int y) { return o.image->GetPixelValue(x, y); };

    // Image Y, number X: A - 2 and A / 2.
    e.EnterImage(a, "A3");
    Keys(e, "2 -");
    ASSERT_TRUE(X(e).IsImage());
    EXPECT_FLOAT_EQ(pixel(X(e), 5, 3), 1.0f + 5 + 30 - 2);
    EXPECT_EQ(X(e).Label(), "A3.1");
    // Number Y, image X: 2 - A and 2 / A pixel by pixel.
    TCalculatorEngine p;
    Keys(p, "2 Enter");
    p.EnterImage(a, "A3");
    Keys(p, "/");
    ASSERT_TRUE(X(p).IsImage());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_FLOAT_EQ(pixel(X(p), x, y), 2.0f / (1.0f + x + 10.0f * y));
    // Image - image, and the operands keep their own pixels.
    TCalculatorEngine d;
    d.EnterImage(a, "A3");
    d.EnterImage(b, "A4");
    Keys(d, "-");
    EXPECT_EQ(d.Stack().Depth(), 1);
    EXPECT_EQ(X(d).Label(), "A3.1");
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_FLOAT_EQ(pixel(X(d), x, y), a.GetPixelValue(x, y) - b.GetPixelValue(x, y));
    EXPECT_FLOAT_EQ(a.GetPixelValue(5, 3), 36.0f);
}

TEST_F(CalculatorEngineTest, DifferentSizesAlertOnceAndKeepBothOperands)
{
    testsupport::AlertRecorder alerts;
    e.EnterImage(RealImage(4, 4, [](int, int) { return 1.0f; }), "A1");
    e.EnterImage(RealImage(5, 4, [](int, int) { return 2.0f; }), "A2");
    Keys(e, "+");
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts()[0], "Images don't have the same dimensions");
    EXPECT_EQ(e.Stack().Depth(), 2);
    EXPECT_EQ(X(e).image->Width(), 5);
    EXPECT_EQ(e.Stack().Y()->image->Width(), 4);
}

TEST_F(CalculatorEngineTest, StatisticsPushTheImageAndTransformsRoundTrip)
{
    const TImage a = RealImage(8, 8, [](int x, int y) { return float(x * y); });
    e.EnterImage(a, "A1");
    Keys(e, "Max");
    EXPECT_EQ(X(e).value, 49.0);
    ASSERT_TRUE(e.Stack().Y()->IsImage());
    Keys(e, "Drop Mean");
    EXPECT_DOUBLE_EQ(X(e).value, 12.25); // (mean of 0..7)^2

    TCalculatorEngine f;
    f.EnterImage(a, "A1");
    Keys(f, "FT IFT");
    ASSERT_TRUE(X(f).IsImage());
    EXPECT_FALSE(X(f).image->IsComplex());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_NEAR(X(f).image->GetPixelValue(x, y), float(x * y), 1e-3f);
}

TEST_F(CalculatorEngineTest, NewImageAndShowUseTheirHandlers)
{
    std::unique_ptr<TImage> shown;
    TCalculatorEngine::THandlers h;
    h.newImage = [] { return std::make_unique<TImage>(RealImage(3, 3, [](int, int) { return 4.0f; })); };
    h.showImage = [&shown](std::unique_ptr<TImage> i) { shown = std::move(i); };
    e.SetHandlers(h);
    Keys(e, "5");
    EXPECT_TRUE(e.Command('cnew'));
    ASSERT_TRUE(X(e).IsImage());
    EXPECT_EQ(X(e).Label(), "A.0");
    EXPECT_TRUE(e.Command('cwin'));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetName(), "untitled");
    EXPECT_EQ(e.Stack().Depth(), 1); // the stack is unchanged
}

TEST_F(CalculatorEngineTest, ChangedImagesDropTheSourceDisplayLevels)
{
    // Levels fixed for the source's values would clip every result shown.
    TImage a = RealImage(4, 4, [](int x, int) { return float(x); });
    a.SetBlackWhite(0.0f, 3.0f);
    a.SetContrastBrightness(3.0f, 0.2f);
    std::unique_ptr<TImage> shown;
    TCalculatorEngine::THandlers h;
    h.showImage = [&shown](std::unique_ptr<TImage> i) { shown = std::move(i); };
    e.SetHandlers(h);
    for (const char* keys : {"10x", "Enter 2 *"}) {
        e.EnterImage(a, "A1");
        Keys(e, keys);
        ASSERT_TRUE(X(e).IsImage()) << keys;
        ASSERT_TRUE(e.Command('cwin'));
        ASSERT_NE(shown, nullptr);
        EXPECT_FALSE(shown->HasFixedLevels()) << keys;
        EXPECT_FLOAT_EQ(shown->Contrast(), 1.0f) << keys;
        EXPECT_FLOAT_EQ(shown->Brightness(), 0.5f) << keys;
        shown.reset();
    }
}

TEST(CalculatorKernels, ParallelPassesMatchTheSerialArithmetic)
{
    // Large enough to be split across threads, with an odd tail.
    const std::int64_t n = (1 << 18) + 7;
    std::vector<float> a(2 * n), b(2 * n);
    for (std::int64_t i = 0; i < 2 * n; ++i) {
        a[i] = float(i % 97) - 40.0f;
        b[i] = float(i % 13) + 1.0f;
    }
    std::vector<float> m = a;
    CalcCombineArrays(TCalcOp::Multiply, m.data(), b.data(), n, true);
    for (std::int64_t i : {std::int64_t(0), n / 2, n - 1}) {
        const std::complex<float> expected = std::complex<float>(a[2 * i], a[2 * i + 1]) * std::complex<float>(b[2 * i], b[2 * i + 1]);
        EXPECT_FLOAT_EQ(m[2 * i], expected.real());
        EXPECT_FLOAT_EQ(m[2 * i + 1], expected.imag());
    }
    std::vector<float> s = a;
    CalcCombineNumber(TCalcOp::Add, s.data(), n, true, 3.0f); // real parts only
    EXPECT_EQ(s[2 * (n - 1)], a[2 * (n - 1)] + 3.0f);
    EXPECT_EQ(s[2 * (n - 1) + 1], a[2 * (n - 1) + 1]);
}

} // namespace
