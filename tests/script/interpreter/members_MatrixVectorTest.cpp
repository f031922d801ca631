// Matrix and vector members: element access checked against the size,
// complex parts per element, the length over every stored value, sorting,
// and the dispatcher's messages.
#include <gtest/gtest.h>

#include <cmath>

#include "core/Alerts.h"
#include "core/numerics/Matrix.h"
#include "script/interpreter/ScriptMembers.h"
#include "script/interpreter/TScriptVariable.h"
#include "ScriptValueTestSupport.h"

namespace members_matrix_vector_test {

using namespace script_value_test_support;

// Makes a nameless complex value for use as an argument.
TScriptVariable ComplexValue(float re, float im)
{
    TScriptVariable v(kScriptComplex);
    v.SetComplex({re, im});
    return v;
}

// Collects the help lines. It stands outside the test because the log handler is a lambda without
// captures and can reach nothing local.
QStringList gMatrixVectorLog;

} // namespace members_matrix_vector_test

using namespace members_matrix_vector_test;

TEST(ScriptMatrixMembers, CreateSetAtAndSize)
{
    TScriptVariable m("m", kScriptMatrix);
    // Sizes are cut to whole numbers and not rounded: 3.7 gives 3 columns.
    TScriptVariable two = ScriptNumber(2), three = ScriptNumber(3.7f);
    CallScriptMember(m, "Create", {&two, &three});
    EXPECT_EQ(GetNumberArgument(CallScriptMember(m, "rows")), 2);
    EXPECT_EQ(GetNumberArgument(CallScriptMember(m, "cols")), 3);
    // Indices count from 0, so (1, 2) is the last element of the 2 x 3 matrix.
    TScriptVariable r = ScriptNumber(1), c = ScriptNumber(2), value = ScriptNumber(-4.5f);
    CallScriptMember(m, "set", {&r, &c, &value});
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(m, "at", {&r, &c})), -4.5f);
    // size() answers through two variables.
    TScriptVariable rows("rows", kScriptInt), cols("cols", kScriptNumber);
    CallScriptMember(m, "size", {&rows, &cols}, {&rows, &cols});
    EXPECT_EQ(GetNumberArgument(rows), 2);
    EXPECT_EQ(GetNumberArgument(cols), 3);
    // The output replaces the variable's type: rows was declared int and is a number afterwards,
    // unlike the int output of an image's getsize. It remains a named variable and does not turn
    // into a temporary.
    EXPECT_EQ(rows.Type(), kScriptNumber);
    EXPECT_FALSE(rows.IsTemporary());
    // Transposed, (1, 2) moves to (2, 1).
    CallScriptMember(m, "transpose");
    // The matrix is now 3 x 2, so row 2 exists where it did not before.
    TScriptVariable r2 = ScriptNumber(2), c1 = ScriptNumber(1);
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(m, "at", {&r2, &c1})), -4.5f);
    // Another size makes zeros.
    CallScriptMember(m, "resize", {&two, &two});
    TScriptVariable zero = ScriptNumber(0);
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(m, "at", {&zero, &zero})), 0.0f);
}

TEST(ScriptMatrixMembers, IndicesOutsideTheMatrixAndWrongCallsStop)
{
    TScriptVariable m("m", kScriptMatrix);
    TScriptVariable two = ScriptNumber(2), minus = ScriptNumber(-1), zero = ScriptNumber(0), one = ScriptNumber(1);
    CallScriptMember(m, "create", {&two, &two});
    // The arguments point to the variables above, and each message is a part that the full text
    // must contain, with its spelling taken letter for letter.
    const struct {
        std::vector<TScriptVariable*> args;
        const char* member;
        const char* message;
    } cases[] = {
        {{&two, &zero}, "at", "The row index 2 is outside 0 ... 1"},
        {{&zero, &minus}, "at", "The column index -1 is outside 0 ... 1"},
        {{&zero, &two, &one}, "set", "The column index 2 is outside 0 ... 1"},
        {{&zero}, "at", "number at(number) must be called with an index into the vector"},
        {{&zero, &zero}, "set", "void set(row,col,value) must be called with an index into the MAtrix and a value"},
        {{&minus, &two}, "create", "A size must not be negative"},
        {{&two}, "create", "Create must be called with a size (nrows,ncols) of the Matrix"},
        {{}, "inverse", "inverse is not a member function of class Matrix"},
    };
    for (const auto& c : cases) {
        const QString message = ScriptStopMessage([&] { CallScriptMember(m, c.member, c.args); });
        EXPECT_TRUE(message.contains(QLatin1String(c.message))) << c.member << ": " << message.toStdString();
    }
    // The two refused create calls have left the 2 x 2 matrix in place.
    EXPECT_EQ(m.Matrix()->Rows(), 2);
}

TEST(ScriptMatrixMembers, ComplexPartsPerElement)
{
    TScriptVariable m("m", kScriptComplexMatrix);
    TScriptVariable one = ScriptNumber(1), two = ScriptNumber(2), zero = ScriptNumber(0);
    CallScriptMember(m, "create", {&one, &two});
    // The stored matrix and the variable's type are set separately. Both have to be complex before
    // complex elements are set.
    m.Matrix()->MakeComplex();
    m.SetType(kScriptComplexMatrix);
    TScriptVariable z = ComplexValue(-3, 4), w = ComplexValue(0, -2);
    CallScriptMember(m, "set", {&zero, &zero, &z});
    CallScriptMember(m, "set", {&zero, &one, &w});
    const std::complex<float> at = CallScriptMember(m, "at", {&zero, &zero}).ComplexValue();
    EXPECT_FLOAT_EQ(at.real(), -3);
    EXPECT_FLOAT_EQ(at.imag(), 4);
    // From here on the elements are -3 - 4i and 2i, and the expected parts below are worked out
    // from these values.
    CallScriptMember(m, "conjugate");
    EXPECT_FLOAT_EQ(CallScriptMember(m, "at", {&zero, &zero}).ComplexValue().imag(), -4);

    // The two results expected for the elements (0, 0) and (0, 1). For modsq these are 9 + 16 = 25
    // and 0 + 4 = 4; the angle of 2i is 90 degrees.
    struct {
        const char* member;
        double first, second;
    } const parts[] = {
        {"real", -3, 0},
        {"imag", -4, 2},
        {"modsq", 25, 4},
        {"modulus", 5, 2},
        {"phase", std::atan2(-4.0, -3.0), std::atan2(2.0, 0.0)},
        {"angle", std::atan2(-4.0, -3.0) * 180 / 3.14159265358979323846, 90},
    };
    for (const auto& p : parts) {
        // The part members turn the matrix into a real one in place, so each works on a new copy
        // and m stays complex for the next.
        TScriptVariable copy("copy", kScriptComplexMatrix);
        copy = m;
        CallScriptMember(copy, p.member);
        // The type of the variable and the matrix inside must both have become real before the
        // elements are read as real numbers.
        ASSERT_EQ(copy.Type(), kScriptMatrix) << p.member;
        ASSERT_FALSE(copy.Matrix()->IsComplex()) << p.member;
        EXPECT_NEAR(copy.Matrix()->Real(0, 0), p.first, 1e-5) << p.member;
        EXPECT_NEAR(copy.Matrix()->Real(0, 1), p.second, 1e-5) << p.member;
        EXPECT_FALSE(copy.IsTemporary()) << p.member;
    }
}

TEST(ScriptVectorMembers, LengthCountsEveryStoredValue)
{
    // (3 + 4i, 12i): sqrt(9 + 16 + 144) = 13, not the first two doubles' 5.
    TScriptVariable v("v", kScriptComplexVector);
    TScriptVariable two = ScriptNumber(2), zero = ScriptNumber(0), one = ScriptNumber(1);
    CallScriptMember(v, "create", {&two});
    TScriptVariable a = ComplexValue(3, 4), b = ComplexValue(0, 12);
    CallScriptMember(v, "set", {&zero, &a});
    CallScriptMember(v, "set", {&one, &b});
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(v, "length")), 13);
    // size counts elements, so it gives 2, although length above works on four stored doubles.
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(v, "size")), 2);
    // modulus replaces the elements by their absolute values, 5 and 12, and the variable becomes a
    // real vector.
    CallScriptMember(v, "modulus");
    EXPECT_EQ(v.Type(), kScriptVector);
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(v, "at", {&zero})), 5);
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(v, "at", {&one})), 12);
}

TEST(ScriptVectorMembers, SortAndIndexChecks)
{
    TScriptVariable v("v", kScriptVector);
    TScriptVariable four = ScriptNumber(4);
    CallScriptMember(v, "create", {&four});
    // Both the smallest and the largest value start away from the ends, so neither order is there
    // before sorting. The values have exact float forms, which allows plain equality below.
    const float values[] = {2, -1, 7, 0.5f};
    for (int i = 0; i < 4; ++i) {
        TScriptVariable index = ScriptNumber(float(i)), value = ScriptNumber(values[i]);
        CallScriptMember(v, "set", {&index, &value});
    }
    CallScriptMember(v, "sort");
    EXPECT_EQ(v.Vector()->Data()[0], -1);
    EXPECT_EQ(v.Vector()->Data()[3], 7);
    // Without an argument sort is ascending; 0 asks for descending.
    TScriptVariable descending = ScriptNumber(0);
    CallScriptMember(v, "sort", {&descending});
    EXPECT_EQ(v.Vector()->Data()[0], 7);
    EXPECT_EQ(v.Vector()->Data()[3], -1);

    TScriptVariable minus = ScriptNumber(-1);
    // The two nearest wrong indices: 4 is one past the last element, -1 one before the first.
    for (TScriptVariable* index : {&four, &minus}) {
        const QString message = ScriptStopMessage([&] { CallScriptMember(v, "at", {index}); });
        EXPECT_TRUE(message.contains(QStringLiteral("is outside 0 ... 3"))) << message.toStdString();
    }
    EXPECT_TRUE(ScriptStopMessage([&] { CallScriptMember(v, "norm"); })
                    .contains(QStringLiteral("norm is not a member function of class Vector")));
    // plot has no behaviour and no message.
    EXPECT_TRUE(ScriptStopMessage([&] { CallScriptMember(v, "plot"); }).isEmpty());
}

TEST(ScriptVectorMembers, HelpListings)
{
    // The list is shared by the whole namespace, so it is emptied before use.
    gMatrixVectorLog.clear();
    SetLogHandler([](const QString& text) { gMatrixVectorLog << text; });
    ListMatrixMembers();
    ListVectorMembers();
    // The handler is removed before the checks, so that a failing one cannot leave it installed
    // for later tests.
    SetLogHandler(nullptr);
    // The count guards the fixed indices below. Each listing has 18 lines: the matrix one fills 0
    // to 17, the vector one 18 to 35, each with its heading first.
    ASSERT_EQ(gMatrixVectorLog.size(), 36);
    EXPECT_EQ(gMatrixVectorLog[0], QStringLiteral("Available Matrix Member Functions:\n\n"));
    EXPECT_EQ(gMatrixVectorLog[18], QStringLiteral("Available Vector Member Functions:\n\n"));
    EXPECT_EQ(gMatrixVectorLog[35],
              QStringLiteral("\tsort\t\t\t\tvoid sort(int sortOrder) - Sorts the vector with in ascending(1) (default) or "
                             "descending(0) order \n"));
}
