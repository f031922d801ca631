// Image creation built-ins: the forms that make an image, the incomplete
// forms that make nothing, and the size questions.
#include "BuiltinTestSupport.h"
#include "image/TImage.h"
#include <gtest/gtest.h>

namespace creation_image_test {

using builtin_test_support::RunBuiltinScript;

TEST(CreationBuiltins, IncompleteFormsMakeNothingAndReportNothing)
{
    const auto run = RunBuiltinScript(
        QStringLiteral("createimage(64)\ncreateimage(\"t\", 64)\nnewimage(\"t\")\n"
                       "image a := createimage(\"t\", 3, 2)\nnumber w = 0\nnumber h = 0\ngetsize(a, w, h)\n"),
        {"a", "w", "h"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_TRUE(run.alerts.isEmpty());
    ASSERT_TRUE(run["a"]->Image());
    EXPECT_EQ(run["a"]->Image()->GetName(), QStringLiteral("t"));
    EXPECT_FLOAT_EQ(run.Number("w"), 3);
    EXPECT_FLOAT_EQ(run.Number("h"), 2);

    const builtin_test_support::TStopCase cases[] = {
        {"createimage(64, \"x\")", "Wrong type of arguments to createImage/newimage"},
        {"createimage(\"t\", \"x\")", "Wrong type of arguments to createImage/newimage"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
    // The titled height and exprsize's sizes are read as plain numbers: a
    // text raises the number exception (an alert naming it).
    for (const char* script : {"createimage(\"t\", 4, \"x\")", "image a = exprsize(4, \"x\")"}) {
        const auto text = RunBuiltinScript(QString::fromLatin1(script));
        EXPECT_TRUE(text.FirstAlert().contains(QLatin1String("Expected a Number"))) << text.FirstAlert().toStdString();
    }
}

// The untitled form's fourth argument is evaluated (its side effect is seen)
// and ignored; complex() and complexrandom() give no value for kinds they do
// not make, and two images are both looked for before either is checked real.
TEST(CreationBuiltins, ExtraArgumentsAndOtherKinds)
{
    const auto run = RunBuiltinScript(
        QStringLiteral("image a := createimage(3, 2, icol, print(7))\ncomplex(\"s\")\nimage3d v(2, 2, 2)\ncomplex(v)\n"
                       "complex(v, \"s\")\nstring s = \"x\"\ns = complexrandom()\n"
                       "compleximage k := createcompleximage(2, 2)\ncomplex(k)\ncomplex(createcompleximage(2, 2))\n"
                       "number done = 1\n"),
        {"a", "done"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_EQ(run.log, QStringLiteral("7\n"));
    EXPECT_TRUE(run.alerts.isEmpty()) << run.FirstAlert().toStdString();
    ASSERT_TRUE(run["a"]->Image());
    EXPECT_FLOAT_EQ(run["a"]->Image()->GetPixelValue(2, 1), 2);
    EXPECT_FLOAT_EQ(run.Number("done"), 1);

    const builtin_test_support::TStopCase cases[] = {
        {"image z := createcompleximage(2, 2)\nimage e\nimage c = complex(z, e)", "Image e does not exist"},
        {"image z := createcompleximage(2, 2)\nimage r := createimage(2, 2)\nimage c = complex(r, z)",
         "Image z used as argument to the function Complex is complex"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
}

// The expression is assigned to the new image as "=" assigns: a value that
// is no image or number leaves the zeros, another size ends the run with the
// assignment's message. exprsize follows its target's kind.
TEST(CreationBuiltins, ExpressionIsAssignedAsByEquals)
{
    const auto run = RunBuiltinScript(
        QStringLiteral("image s := createimage(3, 2, \"text\")\nimage c\nc := createcompleximage(4, 4)\n"
                       "c = exprsize(4, 4)\nimage r := createimage(4, 4)\nr = exprsize(4, 4)\n"
                       "image3d v(2, 3, 4)\nnumber w = getwidth(v)\nnumber t = 0\n"),
        {"s", "c", "r", "w"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_TRUE(run.alerts.isEmpty());
    ASSERT_TRUE(run["s"]->Image());
    EXPECT_EQ(run["s"]->Image()->Width(), 3);
    EXPECT_FLOAT_EQ(run["s"]->Image()->GetPixelValue(2, 1), 0);
    ASSERT_TRUE(run["c"]->Image() && run["r"]->Image());
    EXPECT_TRUE(run["c"]->Image()->IsComplex());
    EXPECT_FALSE(run["r"]->Image()->IsComplex());
    EXPECT_EQ(run["r"]->Image()->Width(), 4);
    EXPECT_FLOAT_EQ(run.Number("w"), 2);

    const builtin_test_support::TStopCase cases[] = {
        {"image b := createimage(4, 4, 1)\nimage a := createimage(3, 2, b)",
         "Assigning Image to another Image of different size"},
        {"image a := realimage(\"t\", 2, 4, 4)", "Quorel only supports real images of 4 bytes"},
        {"image a := realimage(4, 4)", "Wrong number of arguments to RealImage(string,number,number,number)"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
}

} // namespace creation_image_test
