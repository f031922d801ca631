/*
 * Checks symmetry operators as text, as matrices and as packed codes. The parser turns text such
 * as "-x+1/2,y,z" into a 4x4 matrix whose rows are the new coordinates and whose last column is
 * the translation, and the formatter goes the other way. Products, inverses and operators built
 * from rotation and translation codes are then compared with parsed texts, so the algebra tests
 * rely on the parser being right.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "crystal/model/SymmetryOperators.h"

namespace {

// Coefficients must agree to within a few units in the last place, while the translation is given
// an absolute tolerance of 1e-12.
void ExpectRow(const double op[4][4], int r, double x, double y, double z, double t)
{
    EXPECT_DOUBLE_EQ(op[r][0], x) << "row " << r;
    EXPECT_DOUBLE_EQ(op[r][1], y) << "row " << r;
    EXPECT_DOUBLE_EQ(op[r][2], z) << "row " << r;
    EXPECT_NEAR(op[r][3], t, 1e-12) << "row " << r;
}

TEST(SymmetryOperatorText, IdentityInAnyCaseAndSpacing)
{
    for (const char* text : {"x,y,z", " X , Y , Z ", "x, y,z ", "  x,y ,  z"}) {
        double op[4][4];
        ASSERT_TRUE(ParseSymmetryOperator(text, op)) << text;
        double id[4][4];
        SetIdentityOperator(id);
        EXPECT_TRUE(OperatorsEqual(op, id, 0.0)) << text;
    }
}

TEST(SymmetryOperatorText, ReadsRotationsAndTranslations)
{
    double op[4][4];
    ASSERT_TRUE(ParseSymmetryOperator("-x+1/2,y,z", op));
    ExpectRow(op, 0, -1, 0, 0, 0.5);
    ExpectRow(op, 1, 0, 1, 0, 0);
    ExpectRow(op, 2, 0, 0, 1, 0);
    ExpectRow(op, 3, 0, 0, 0, 1);

    ASSERT_TRUE(ParseSymmetryOperator("y-x,-x,z+1/3", op));
    ExpectRow(op, 0, -1, 1, 0, 0);
    ExpectRow(op, 1, -1, 0, 0, 0);
    ExpectRow(op, 2, 0, 0, 1, 1.0 / 3.0);

    ASSERT_TRUE(ParseSymmetryOperator("x-1/2,y,z", op));
    // The parser keeps the sign and does not move the translation into the cell; z-1 below
    // likewise stays at -1.
    EXPECT_DOUBLE_EQ(op[0][3], -0.5);

    // Translation first, coefficients, whole translations and decimals.
    ASSERT_TRUE(ParseSymmetryOperator("1/2-x,2y,z-1", op));
    ExpectRow(op, 0, -1, 0, 0, 0.5);
    ExpectRow(op, 1, 0, 2, 0, 0);
    ExpectRow(op, 2, 0, 0, 1, -1);
    ASSERT_TRUE(ParseSymmetryOperator("x+0.500,-y+0.125,1/2*z", op));
    ExpectRow(op, 0, 1, 0, 0, 0.5);
    ExpectRow(op, 1, 0, -1, 0, 0.125);
    ExpectRow(op, 2, 0, 0, 0.5, 0);
}

TEST(SymmetryOperatorText, RefusesMalformedTextWithTheTextInTheMessage)
{
    const std::string longComponent(40, 'x');
    const std::string huge(5000, 'y');
    const char* bad[] = {"",       "x,y",         "x,y,z,x", "x,y,w",   "x,,z",  "x+,y,z",
                         "x/2,y,z", "x+1/0,y,z",  "x+x,y,z", "1+2,y,z", "x,y,z;", longComponent.c_str(),
                         huge.c_str()};
    for (const char* text : bad) {
        double op[4][4];
        SetIdentityOperator(op);
        op[0][3] = 7.0;  // must stay untouched
        std::string error;
        EXPECT_FALSE(ParseSymmetryOperator(text, op, &error)) << text;
        EXPECT_NE(error.find("Cannot read the symmetry operator"), std::string::npos);
        // Short texts must be quoted whole in the message. Longer ones, such as the 5000-character
        // text, are held to the overall limit of 400 characters instead.
        if (std::string(text).size() < 60)
            EXPECT_NE(error.find(std::string("\"") + text + "\""), std::string::npos) << error;
        EXPECT_LT(error.size(), 400u);
        EXPECT_EQ(op[0][3], 7.0);
    }
    double op[4][4];
    const std::string component = "x,y," + std::string(3, ' ') + "z";
    EXPECT_TRUE(ParseSymmetryOperator(component.c_str(), op));
}

TEST(SymmetryOperatorText, FormatsAndSnapsTranslations)
{
    double op[4][4];
    ASSERT_TRUE(ParseSymmetryOperator("-y,x-y,z+1/3", op));
    EXPECT_EQ(FormatSymmetryOperator(op), "-y,x-y,z+1/3");
    EXPECT_EQ(op[2][3], 1.0 / 3.0);

    ASSERT_TRUE(ParseSymmetryOperator("x-1/2,y,z", op));
    // Formatting also rewrites the matrix: -0.5 is moved into the cell as 0.5, but this call
    // prints it as a decimal. The same row formatted again below, now starting from 0.5, prints
    // x+1/2.
    EXPECT_EQ(FormatSymmetryOperator(op), "x+0.500,y,z");
    EXPECT_DOUBLE_EQ(op[0][3], 0.5);

    op[1][3] = 0.3334;  // within 0.001 of 1/3: snapped in the matrix too
    EXPECT_EQ(FormatSymmetryOperator(op), "x+1/2,y+1/3,z");
    EXPECT_EQ(op[1][3], 1.0 / 3.0);

    // The decimal form written above reads back to the same operator.
    double back[4][4];
    ASSERT_TRUE(ParseSymmetryOperator("x+0.500,y,z", back));
    EXPECT_DOUBLE_EQ(back[0][3], 0.5);
    ASSERT_TRUE(ParseSymmetryOperator("x+0.200,y,z", back));
    EXPECT_EQ(FormatSymmetryOperator(back), "x+0.200,y,z");

    // A component without letters still gets its "+".
    double t[4][4] = {{0, 0, 0, 0.5}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    EXPECT_EQ(FormatSymmetryOperator(t), "+1/2,y,z");

    char buffer[kOperatorTextSize];
    // 1.234567 is cut to seven characters, not rounded to 1.23457. Zero coefficients and zero
    // translations are left out of the text.
    double big[4][4] = {{1.234567, 2, 0.5, 0}, {0, 1, 0, 0.75}, {0, 0, -3, 0}, {0, 0, 0, 1}};
    FormatSymmetryOperator(buffer, big);
    EXPECT_STREQ(buffer, "1.23456x+2y+1/2z,y+3/4,-3z");
}

TEST(SymmetryOperatorText, CoefficientsAndNumbers)
{
    // The function takes a magnitude, so the sign is written elsewhere. A value near 1 gives no
    // text because the letter alone says it, 3.005 is close enough to print as 3, and 1.5 falls
    // back to decimals.
    struct Case {
        double magnitude;
        const char* text;
    } cases[] = {{1.0, ""}, {1.0004, ""}, {0.5, "1/2"}, {2.0 / 3.0, "2/3"}, {2.0, "2"}, {3.005, "3"}, {1.5, "1.50000"}};
    for (const auto& c : cases) {
        char out[8];
        FormatOperatorCoefficient(c.magnitude, out);
        EXPECT_STREQ(out, c.text) << c.magnitude;
    }
    EXPECT_DOUBLE_EQ(ReadOperatorNumber("-2"), -2.0);
    EXPECT_DOUBLE_EQ(ReadOperatorNumber("+1/2"), 0.5);
    EXPECT_DOUBLE_EQ(ReadOperatorNumber("x-3/4"), -0.75);
    EXPECT_DOUBLE_EQ(ReadOperatorNumber("2"), 2.0);
}

TEST(SymmetryOperatorAlgebra, ProductWrapsTranslationsAndInverseUndoes)
{
    double a[4][4], b[4][4], p[4][4];
    ASSERT_TRUE(ParseSymmetryOperator("-y+3/4,x+1/4,z+3/4", a));
    ASSERT_TRUE(ParseSymmetryOperator("x+1/2,y+3/4,z+1/4", b));
    // With b first, x becomes -(y+3/4)+3/4 = -y, y becomes x+1/2+1/4 = x+3/4, and z+1 wraps to z.
    // The other order would give -y+1/4 for x, so this pins the argument order.
    MultiplyOperators(a, b, p);  // b first
    double expect[4][4];
    ASSERT_TRUE(ParseSymmetryOperator("-y,x+3/4,z", expect));
    EXPECT_TRUE(OperatorsEqual(p, expect, 1e-12));

    // 0.9995 is treated as a whole cell and becomes 0.
    double s[4][4];
    SetIdentityOperator(s);
    // The sum is 0.999, just 0.001 short of a whole cell, and must come out as exactly 0.
    s[0][3] = 0.4995;
    MultiplyOperators(s, s, p);
    EXPECT_EQ(p[0][3], 0.0);

    double inv[4][4], id[4][4];
    // The determinant of this matrix is 3, so its inverse holds thirds and the product can be
    // compared only within a tolerance.
    ASSERT_TRUE(ParseSymmetryOperator("x+z,-x+y+z,-y+z", a));
    InvertOperator(a, inv);
    MultiplyOperators(a, inv, p);
    SetIdentityOperator(id);
    EXPECT_TRUE(OperatorsEqual(p, id, 1e-12));
}

TEST(SymmetryOperatorAlgebra, RotationCodesMatchTheirTexts)
{
    // Entry i is the text for code i + 1, the numbering used by the generators in the table lines,
    // so the order must stay in step with RotationCodes.
    const char* texts[64] = {
        "x,y,z", "-x,-y,z", "-x,y,-z", "x,-y,-z", "z,x,y", "-z,-x,y", "z,-x,-y", "-z,x,-y", "y,z,x", "-y,z,-x",
        "-y,-z,x", "y,-z,-x", "y,x,-z", "z,-y,x", "-x,z,y", "-y,-x,-z", "-z,-y,-x", "-x,-z,-y", "-y,x,z", "z,y,-x",
        "x,-z,y", "y,-x,z", "-z,y,x", "x,z,-y", "-x,-y,-z", "x,y,-z", "x,-y,z", "-x,y,z", "-z,-x,-y", "z,x,-y",
        "-z,x,y", "z,-x,y", "-y,-z,-x", "y,-z,x", "y,z,-x", "-y,z,x", "-y,-x,z", "-z,y,-x", "x,-z,-y", "y,x,z",
        "z,y,x", "x,z,y", "y,-x,-z", "-z,-y,x", "-x,z,-y", "-y,x,-z", "z,-y,-x", "-x,-z,y", "-y,x-y,z", "-x+y,-x,z",
        "x-y,x,z", "y,-x+y,z", "x-y,-y,-z", "-x,-x+y,-z", "-x+y,y,-z", "x,x-y,-z", "y,-x+y,-z", "x-y,x,-z",
        "-x+y,-x,-z", "-y,x-y,-z", "-x+y,y,z", "x,x-y,z", "x-y,-y,z", "-x,-x+y,z"};
    EXPECT_EQ(RotationCodes[0], 040201);
    for (int i = 0; i < 64; ++i) {
        double built[4][4], parsed[4][4];
        BuildSymmetryOperator(RotationCodes[i], 0, built);
        ASSERT_TRUE(ParseSymmetryOperator(texts[i], parsed));
        EXPECT_TRUE(OperatorsEqual(built, parsed, 0.0)) << "code " << i + 1;
    }
}

TEST(SymmetryOperatorAlgebra, TranslationCodes)
{
    // Each byte holds one axis, x highest, as a numerator digit over a denominator digit: 0x14
    // gives 1/4. Numerator digits from 8 up are negative, so 0x98 gives -1/8 and 0xb8 gives -3/8.
    // A zero digit on either side, as in 0x10 or 0x03, gives 0.
    struct Case {
        int code;
        double x, y, z;
    } cases[] = {{0x121200, 0.5, 0.5, 0}, {0x1214, 0, 0.5, 0.25}, {0, 0, 0, 0},
                 {0x1498, 0, 0.25, -0.125}, {0xb8b8b8, -0.375, -0.375, -0.375}, {0x120034, 0.5, 0, 0.75},
                 {0x100300, 0, 0, 0}};
    for (const auto& c : cases) {
        double op[4][4];
        BuildSymmetryOperator(040201, c.code, op);
        EXPECT_DOUBLE_EQ(op[0][3], c.x) << std::hex << c.code;
        EXPECT_DOUBLE_EQ(op[1][3], c.y) << std::hex << c.code;
        EXPECT_DOUBLE_EQ(op[2][3], c.z) << std::hex << c.code;
    }
}

}  // namespace
