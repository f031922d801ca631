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
}

} // namespace creation_image_test
