// Comparison, logic and arithmetic of script values against results computed
// here: C++ loops for images and volumes, std::complex for complex numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

#include "core/numerics/FormatNumber.h"
#include "core/numerics/Matrix.h"
#include "core/numerics/ScriptError.h"
#include "core/numerics/TString.h"
#include "image/TImage.h"
#include "script/interpreter/ScriptException.h"
#include "script/interpreter/TScriptVariable.h"
#include "ScriptValueTestSupport.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"

namespace values_operators_test {

// Int, Num, Cx and Str build one temporary record apiece, so that a case reads as a single
// expression such as Int(3) == Num(3.7f). The type given to the constructor must match the setter
// that follows, because the result types expected below depend on the operand types.
TScriptVariable Int(int v)
{
    TScriptVariable r(kScriptInt);
    r.SetInt(v);
    return r;
}

TScriptVariable Num(float v)
{
    TScriptVariable r(kScriptNumber);
    r.SetNumber(v);
    return r;
}

TScriptVariable Cx(float re, float im)
{
    TScriptVariable r(kScriptComplex);
    r.SetComplex({re, im});
    return r;
}

TScriptVariable Str(const char* s)
{
    TScriptVariable r(kScriptString);
    r.SetString(QString::fromLatin1(s));
    return r;
}

// A fixed seed makes the data repeatable from run to run, and different seeds give independent
// operands. The range 0.5 to 4 stays clear of zero, so 3 / a remains finite, and it lies on both
// sides of the threshold 2 used for the masks.
std::vector<float> RandomValues(std::size_t n, unsigned seed)
{
    std::mt19937 g(seed);
    std::uniform_real_distribution<float> d(0.5f, 4.0f);
    std::vector<float> v(n);
    for (float& x : v)
        x = d(g);
    return v;
}

// Wraps w * h floats, in storage order, as a float image owned by the returned record. The vector
// must hold at least w * h values. The name goes to the image and not to the variable; the tests
// use it to see which operand a result takes its name from.
TScriptVariable ImageOf(int w, int h, const std::vector<float>& values, const char* name = "arg")
{
    TScriptVariable r(kScriptImage);
    r.AdoptImage(new TImage(w, h, kPixelFloat32, values.data(), 90.0f));
    r.Image()->SetName(name);
    return r;
}


} // namespace values_operators_test

using namespace values_operators_test;
using namespace script_value_test_support;

TEST(ScriptValueOperators, ScalarComparisonsAndLogic)
{
    // The result is computed while the table is built, so a row carries the finished record next
    // to the type and value it should have.
    struct Case {
        const char* what;
        TScriptVariable result;
        int type;
        float value;
    };
    // With an int on the left, ==, the orderings and || give an int, but != and && give a number.
    // The negative rows separate cutting from rounding down: -2.9 becomes -2, so it equals -2 and
    // differs from -3. Orderings do not cut: 3 < 3.5 holds, although 3 == 3.7 holds too.
    const Case cases[] = {
        // Equality of an int and a number cuts the number toward zero.
        {"3 == 3.7", Int(3) == Num(3.7f), kScriptInt, 1},
        {"3 == 4.0", Int(3) == Num(4.0f), kScriptInt, 0},
        {"3 != 3.7", Int(3) != Num(3.7f), kScriptNumber, 0},
        {"3 != 2.9", Int(3) != Num(2.9f), kScriptNumber, 1},
        {"2.9 == 2", Num(2.9f) == Int(2), kScriptNumber, 1},
        {"-2.9 == -2", Num(-2.9f) == Int(-2), kScriptNumber, 1},
        {"-2.9 != -3", Num(-2.9f) != Int(-3), kScriptNumber, 1},
        {"3 == NaN", Int(3) == Num(std::nanf("")), kScriptInt, 0},
        {"3 < 3.5", Int(3) < Num(3.5f), kScriptInt, 1},
        {"2 >= 2", Int(2) >= Int(2), kScriptInt, 1},
        {"-1 > -0.5", Num(-1.0f) > Num(-0.5f), kScriptNumber, 0},
        {"1 && 0.5", Int(1) && Num(0.5f), kScriptNumber, 0}, // 0.5 counts as false
        {"1 || 0.5", Int(1) || Num(0.5f), kScriptInt, 1},
        {"0 || 0", Int(0) || Int(0), kScriptInt, 0},
        {"(1,2) == (1,2)", Cx(1, 2) == Cx(1, 2), kScriptNumber, 1},
        {"(1,2) != (1,2)", Cx(1, 2) != Cx(1, 2), kScriptNumber, 0},
        {"abc == abc", Str("abc") == Str("abc"), kScriptNumber, 1},
        {"abc == abd", Str("abc") == Str("abd"), kScriptNumber, 0},
        {"abc < abd", Str("abc") < Str("abd"), kScriptUntyped, 0},
        {"NaN == NaN", Num(std::nanf("")) == Num(std::nanf("")), kScriptNumber, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result.Type(), c.type) << c.what;
        // The value is read by the accessor that fits the result's type. Other types count as 0,
        // which is what the row for "abc" < "abd" expects with its untyped result.
        const float value = c.result.Type() == kScriptInt      ? float(c.result.IntValue())
                            : c.result.Type() == kScriptNumber ? c.result.NumberValue()
                                                               : 0.0f;
        EXPECT_EQ(value, c.value) << c.what;
    }
}

TEST(ScriptValueOperators, ImageComparisonsGiveMasks)
{
    const std::vector<float> a = RandomValues(7 * 5, 1), b = RandomValues(7 * 5, 2);
    TScriptVariable left = ImageOf(7, 5, a, "left");
    const TScriptVariable right = ImageOf(7, 5, b);
    const TScriptVariable byNumber = left > Num(2.0f);
    const TScriptVariable byImage = left <= right;
    ASSERT_NE(byNumber.Image(), nullptr);
    ASSERT_NE(byImage.Image(), nullptr);
    // The mask takes over the name of the left image, though it is a separate image with its own
    // pixels.
    EXPECT_EQ(byNumber.Image()->GetName(), QStringLiteral("left"));
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(byNumber.Image()->GetData()[i], a[i] > 2.0f ? 1.0f : 0.0f);
        EXPECT_EQ(byImage.Image()->GetData()[i], a[i] <= b[i] ? 1.0f : 0.0f);
    }
    // A right image of another size is no error: a larger one is read value by
    // value in storage order, a smaller one (it would be read past its end) gives no image.
    const std::vector<float> c = RandomValues(9 * 4, 3);
    // The larger image has 36 values against the 35 of the left one, so the index i stays in range
    // for both. Pairing goes by index and not by position: pixel (0, 1) of the left image is value
    // 7, which is met by pixel (7, 0) of the larger one.
    const TScriptVariable larger = ImageOf(9, 4, c);
    const TScriptVariable small = ImageOf(3, 5, RandomValues(15, 4));
    for (const TScriptVariable* r : {&larger, &small}) {
        TScriptVariable mask;
        // The mask is declared outside the lambda so that it outlives the call and can be
        // inspected. An empty message means that the comparison did not stop the script.
        EXPECT_EQ(ScriptStopMessage([&] { mask = left >= *r; }), QString());
        if (r == &small) {
            EXPECT_EQ(mask.Image(), nullptr);
            continue;
        }
        ASSERT_NE(mask.Image(), nullptr);
        // The result has the shape of the left image, whatever the shape of the right one.
        EXPECT_EQ(mask.Image()->Width(), 7);
        for (std::size_t i = 0; i < a.size(); ++i)
            EXPECT_EQ(mask.Image()->GetData()[i], a[i] >= c[i] ? 1.0f : 0.0f) << i;
    }
}

TEST(ScriptValueOperators, ScalarArithmetic)
{
    struct Case {
        const char* what;
        TScriptVariable left;
        char op;
        TScriptVariable right;
        int type;
        float value;
    };
    // The left operand sets the type of the result. For an int the exact result is cut, not the
    // operand: 5 * 2.9 is 14.5 and gives 14, where 5 * 2 would give 10. The remainder does cut its
    // operands: 2.5 % 2 is 2 % 2 = 0 and not 0.5. Negative quotients go toward zero, so -7 / 2 is
    // -3 and -7 % 3 is -1.
    Case cases[] = {
        {"7 / 2", Int(7), '/', Int(2), kScriptInt, 3},
        {"-7 / 2", Int(-7), '/', Int(2), kScriptInt, -3},
        {"7 % 3", Int(7), '%', Int(3), kScriptInt, 1},
        {"-7 % 3", Int(-7), '%', Int(3), kScriptInt, -1},
        {"5 + 2.9", Int(5), '+', Num(2.9f), kScriptInt, 7},
        {"5 * 2.9", Int(5), '*', Num(2.9f), kScriptInt, 14},
        {"2.5 % 2", Num(2.5f), '%', Int(2), kScriptNumber, 0},
        {"7.5 / 2", Num(7.5f), '/', Int(2), kScriptNumber, 3.75f},
        {"1.5 - 4", Num(1.5f), '-', Int(4), kScriptNumber, -2.5f},
    };
    // The rows are taken by non-const reference because the compound operators write their result
    // into the left operand.
    for (Case& c : cases) {
        switch (c.op) {
        case '+': c.left += c.right; break;
        case '-': c.left -= c.right; break;
        case '*': c.left *= c.right; break;
        case '/': c.left /= c.right; break;
        case '%': c.left %= c.right; break;
        }
        EXPECT_EQ(c.left.Type(), c.type) << c.what;
        // GetNumberArgument reads an int or a number as a float, so one comparison serves both
        // result types.
        EXPECT_FLOAT_EQ(GetNumberArgument(c.left), c.value) << c.what;
    }
}

TEST(ScriptValueOperators, ScalarErrorsStopInsteadOfCrashing)
{
    EXPECT_EQ(ScriptStopMessage([] { auto l = Int(1); l /= Int(0); }), QStringLiteral("Division by zero"));
    EXPECT_EQ(ScriptStopMessage([] { auto l = Int(1); l %= Int(0); }), QStringLiteral("Division by zero"));
    // The remainder cuts its divisor first, so 0.4 becomes 0 and counts as a zero divisor even
    // with a number on the left.
    EXPECT_EQ(ScriptStopMessage([] { auto l = Num(1); l %= Num(0.4f); }), QStringLiteral("Division by zero"));
    // 2147483647 is the largest 32-bit int. Signed overflow is undefined in C++, so the sum has to
    // be checked before it is stored as an int.
    EXPECT_EQ(ScriptStopMessage([] { auto l = Int(2147483647); l += Int(1); }), QStringLiteral("The result is too large for an int"));
    // The smallest int is written as a difference because 2147483648 itself does not fit an int.
    // Its remainder by -1 is mathematically 0, but the quotient overflows, and the plain C++
    // expression can trap on some processors.
    EXPECT_EQ(ScriptStopMessage([] { auto l = Int(-2147483647 - 1); l %= Int(-1); }), QString()); // no trap
    EXPECT_EQ(ScriptStopMessage([] { auto l = Int(3); l *= Str("x"); }), QStringLiteral("A string cannot be assigned to a number"));
}

// Only ints stop on a zero divisor; numbers, complex numbers, vectors and
// matrices give what float division gives.
TEST(ScriptValueOperators, FloatQuotientsByZeroAreInfiniteOrNaN)
{
    auto one = Num(1);
    one /= Num(0);
    EXPECT_EQ(one.Type(), kScriptNumber);
    EXPECT_TRUE(std::isinf(one.NumberValue()) && one.NumberValue() > 0);
    // An int zero on the right does not make this an int division: the left operand is a number,
    // so the quotient is minus infinity and no error.
    auto minus = Num(-1);
    minus /= Int(0);
    EXPECT_TRUE(std::isinf(minus.NumberValue()) && minus.NumberValue() < 0);
    auto zero = Num(0);
    zero /= Num(0);
    EXPECT_TRUE(std::isnan(zero.NumberValue()));
    auto z = Cx(1, 2);
    z /= Cx(0, 0);
    EXPECT_EQ(z.Type(), kScriptComplex);
    // The check accepts infinity as well as NaN, since either may come out of a complex division
    // by zero.
    EXPECT_FALSE(std::isfinite(z.ComplexValue().real()));

    TScriptVariable x(kScriptVector);
    // The raw pointer is filled first and then handed to the record, which owns it from
    // AdoptVector on. The two signs show that the division works element by element.
    auto* vector = new TDataVector(2);
    vector->Data()[0] = 2.0;
    vector->Data()[1] = -3.0;
    x.AdoptVector(vector);
    x /= Num(0);
    EXPECT_TRUE(std::isinf(x.Vector()->Data()[0]) && x.Vector()->Data()[0] > 0);
    EXPECT_TRUE(std::isinf(x.Vector()->Data()[1]) && x.Vector()->Data()[1] < 0);

    TScriptVariable m(kScriptMatrix);
    auto* matrix = new TMatrix(1, 1);
    matrix->Set(0, 0, 4);
    m.AdoptMatrix(matrix);
    m /= Num(0);
    EXPECT_TRUE(std::isinf(m.Matrix()->Real(0, 0)));
}

TEST(ScriptValueOperators, ComplexArithmeticMatchesStdComplex)
{
    // The product, for example, is (1.5 - 2i)(-0.5 + 3i) = 5.25 + 5.5i. The tolerance of 1e-5
    // leaves room for a different order of rounding in the products and quotients.
    const std::complex<float> a(1.5f, -2.0f), b(-0.5f, 3.0f);
    for (char op : {'+', '-', '*', '/'}) {
        TScriptVariable l = Cx(a.real(), a.imag());
        const TScriptVariable r = Cx(b.real(), b.imag());
        std::complex<float> expected;
        switch (op) {
        case '+': l += r; expected = a + b; break;
        case '-': l -= r; expected = a - b; break;
        case '*': l *= r; expected = a * b; break;
        case '/': l /= r; expected = a / b; break;
        }
        ASSERT_EQ(l.Type(), kScriptComplex) << op;
        EXPECT_NEAR(l.ComplexValue().real(), expected.real(), 1e-5) << op;
        EXPECT_NEAR(l.ComplexValue().imag(), expected.imag(), 1e-5) << op;
    }
    // A number meeting a complex number becomes complex.
    TScriptVariable two = Int(2);
    // Unlike a number, which leaves an int on the left an int, a complex right operand changes the
    // type of the left variable. 2 times i is exactly 2i, so no tolerance is needed.
    two *= Cx(0.0f, 1.0f);
    EXPECT_EQ(two.Type(), kScriptComplex);
    EXPECT_EQ(two.ComplexValue(), std::complex<float>(0.0f, 2.0f));
}

TEST(ScriptValueOperators, StringsJoinWithNumberText)
{
    // The text of the left operand comes first, whichever side the string is on. An int is written
    // without decimals and a number with four, so 2.5 joins as "2.5000".
    TScriptVariable s = Str("abc");
    s += Int(5);
    EXPECT_EQ(s.String()->ToQString(), QStringLiteral("abc5"));
    TScriptVariable five = Int(5);
    five += Str("abc");
    EXPECT_EQ(five.String()->ToQString(), QStringLiteral("5abc"));
    TScriptVariable half = Num(2.5f);
    half += Str("x");
    EXPECT_EQ(half.String()->ToQString(), QStringLiteral("2.5000x"));
}

TEST(ScriptValueOperators, WholeImageExpressionsMatchLoops)
{
    const int w = 37, h = 23;
    const std::vector<float> a = RandomValues(std::size_t(w) * h, 11), b = RandomValues(std::size_t(w) * h, 12);
    const TScriptVariable A = ImageOf(w, h, a, "a"), B = ImageOf(w, h, b, "b");

    // a*b + 2 as the evaluator builds it: a temporary copy, then in place.
    TScriptVariable t(A);
    // Multiplying in place is allowed to overwrite t because t is a full copy of A; the check on A
    // further down would fail if the two shared pixels.
    t *= B;
    t += Num(2.0f);
    // 3 - a and 3 / a: a scalar on the left makes a new image.
    TScriptVariable s = Int(3);
    // The variable starts as an int and ends as an image. The operand order has to survive the
    // change: 3 - a, not a - 3. The new image takes its name from the image on the right.
    s -= A;
    TScriptVariable q = Num(3.0f);
    q /= A;
    ASSERT_EQ(s.Type(), kScriptImage);
    ASSERT_EQ(q.Type(), kScriptImage);
    EXPECT_EQ(s.Image()->GetName(), QStringLiteral("a"));
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_FLOAT_EQ(t.Image()->GetData()[i], a[i] * b[i] + 2.0f);
        EXPECT_FLOAT_EQ(s.Image()->GetData()[i], 3.0f - a[i]);
        EXPECT_FLOAT_EQ(q.Image()->GetData()[i], 3.0f / a[i]);
    }
    // The operands are unchanged.
    EXPECT_EQ(A.Image()->GetData()[5], a[5]);

    // Sizes are checked before anything is combined.
    TScriptVariable other = ImageOf(w + 1, h, RandomValues(std::size_t(w + 1) * h, 13));
    // Arithmetic is stricter than comparison here: a right image one column wider stops the
    // script, where a comparison would read it in storage order.
    TScriptVariable u(A);
    EXPECT_EQ(ScriptStopMessage([&] { u += other; }), QStringLiteral("Images of different size cannot be combined"));

    // A variable without an image: -= makes the negated copy, *= is an error.
    TScriptVariable none("img", kScriptImage);
    // The missing left image acts as zero, so the result is 0 - b.
    none -= B;
    ASSERT_NE(none.Image(), nullptr);
    EXPECT_FLOAT_EQ(none.Image()->GetData()[3], -b[3]);
    TScriptVariable none2("img", kScriptImage);
    EXPECT_EQ(ScriptStopMessage([&] { none2 *= Num(2.0f); }), QStringLiteral("The Image img does not exist"));
    // * and / need the image whatever the right operand is.
    TScriptVariable vector(kScriptVector);
    vector.AdoptVector(new TDataVector(2));
    // The missing image is reported although a vector stands on the right, so the left operand is
    // checked before the right one's type matters.
    EXPECT_EQ(ScriptStopMessage([&] { none2 /= vector; }), QStringLiteral("The Image img does not exist"));
    TScriptVariable shown(A);
    // Levels are set first so that their loss can be seen: *= with a vector drops them even though
    // it leaves the pixels as they were.
    shown.Image()->SetBlackWhite(0.0f, 0.5f);
    shown *= vector;
    EXPECT_FALSE(shown.Image()->HasFixedLevels());
    EXPECT_FLOAT_EQ(shown.Image()->GetData()[4], a[4]); // values unchanged
}

TEST(ScriptValueOperators, UntypedLeftOperandStaysUntyped)
{
    for (char op : {'+', '-', '*'}) {
        // A fresh record for each operator keeps one result from affecting the next. Nothing
        // catches an exception here, so a script stop would fail the test.
        TScriptVariable l("u", kScriptUntyped);
        switch (op) {
        case '+': l += Num(3.0f); break;
        case '-': l -= Num(3.0f); break;
        case '*': l *= Num(3.0f); break;
        }
        EXPECT_EQ(l.Type(), kScriptUntyped) << op;
    }
}

TEST(ScriptValueOperators, VolumesAndMatrices)
{
    TScriptVariable vol(kScriptImage3D);
    auto* v = new TImage3D(3, 2, 2, 1);
    for (int i = 0; i < 12; ++i)
        v->GetData()->Data()[i] = float(i);
    vol.AdoptImage3D(v);
    TScriptVariable twice(vol);
    // Voxel i becomes 2i and then i again, both exact in float. The operand is a separate copy, so
    // vol still holds the ramp for the comparisons that follow.
    twice += vol;
    twice *= Num(0.5f);
    TScriptVariable mask = vol >= Num(6.0f);
    // A larger right volume of another shape is read voxel by voxel in storage order.
    TScriptVariable larger(kScriptImage3D);
    // This volume has 16 voxels against 12 and holds 11 - i. Voxel 5 compares 5 > 6 and gives 0,
    // voxel 6 compares 6 > 5 and gives 1, so the mask flips halfway.
    auto* big = new TImage3D(2, 2, 4, 1);
    for (int i = 0; i < 16; ++i)
        big->GetData()->Data()[i] = float(11 - i);
    larger.AdoptImage3D(big);
    TScriptVariable byVolume;
    EXPECT_EQ(ScriptStopMessage([&] { byVolume = vol > larger; }), QString());
    ASSERT_TRUE(byVolume.Image3D());
    for (int i = 0; i < 12; ++i) {
        EXPECT_FLOAT_EQ(twice.Image3D()->GetData()->Data()[i], float(i));
        EXPECT_EQ(mask.Image3D()->GetData()->Data()[i], i >= 6 ? 1.0f : 0.0f);
        EXPECT_EQ(byVolume.Image3D()->GetData()->Data()[i], i > 11 - i ? 1.0f : 0.0f) << i;
    }
    // A volume variable holding nothing takes a copy of the right volume, for * and / too.
    for (char op : {'*', '/'}) {
        TScriptVariable empty("w", kScriptImage3D);
        if (op == '*')
            empty *= vol;
        else
            empty /= vol;
        ASSERT_TRUE(empty.Image3D()) << op;
        // The pointers must differ, because both records own their volume and would otherwise
        // release the same one. For / the result is a plain copy, not a reciprocal.
        EXPECT_NE(empty.Image3D(), vol.Image3D()) << op;
        for (int i = 0; i < 12; ++i)
            EXPECT_FLOAT_EQ(empty.Image3D()->GetData()->Data()[i], float(i)) << op;
    }

    // A matrix times a vector of matching size turns the left variable into a vector.
    TScriptVariable m(kScriptMatrix);
    // The rows are (1, 2) and (3, 4). Times (1, -1) they give 1 - 2 = -1 and 3 - 4 = -1; with rows
    // and columns exchanged both would be -2.
    auto* matrix = new TMatrix(2, 2);
    matrix->Set(0, 0, 1);
    matrix->Set(0, 1, 2);
    matrix->Set(1, 0, 3);
    matrix->Set(1, 1, 4);
    m.AdoptMatrix(matrix);
    TScriptVariable x(kScriptVector);
    auto* vector = new TDataVector(2);
    vector->Data()[0] = 1.0;
    vector->Data()[1] = -1.0;
    x.AdoptVector(vector);
    m *= x;
    // The type is asserted first because the next lines read the vector, which exists only if the
    // record really changed its kind.
    ASSERT_EQ(m.Type(), kScriptVector);
    EXPECT_DOUBLE_EQ(m.Vector()->Data()[0], -1.0);
    EXPECT_DOUBLE_EQ(m.Vector()->Data()[1], -1.0);
}

TEST(ScriptValueOperators, NegationOfZeroPrintsAsZero)
{
    TScriptVariable z = Num(0.0f);
    z.Negate();
    // -0.0 compares equal to 0.0, so the sign bit is the way to see that negation took place. The
    // printed text must still carry no minus sign.
    EXPECT_TRUE(std::signbit(z.NumberValue()));
    EXPECT_EQ(FormatNumber(z.NumberValue()), QStringLiteral("0"));
    TScriptVariable c = Cx(1.0f, -2.0f);
    c.Negate();
    EXPECT_EQ(c.ComplexValue(), std::complex<float>(-1.0f, 2.0f));
}
