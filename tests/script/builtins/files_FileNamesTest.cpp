// File-name built-ins: suffixes are cut only in the last part of a path.
#include "BuiltinTestSupport.h"
#include "core/numerics/TString.h"
#include <QDir>
#include <gtest/gtest.h>

namespace files_names_test {

using builtin_test_support::RunBuiltinScript;

TEST(FileBuiltins, BaseNamesAndFolder)
{
    struct Case {
        const char* path;
        const char* base;
    } const cases[] = {
        {"/data/image.tif", "/data/image"},
        {"/data/run.1/image", "/data/run.1/image"},
        {"/data/run.1/image.tar.gz", "/data/run.1/image.tar"},
        {"image", "image"},
        {"C:\\data.d\\image", "C:\\data.d\\image"},
    };
    for (const Case& c : cases) {
        const auto run =
            RunBuiltinScript(QStringLiteral("string b = pathextractbasename(\"%1\")\n").arg(QLatin1String(c.path)), {"b"});
        ASSERT_TRUE(run.completed) << c.path << ": " << run.FirstAlert().toStdString();
        EXPECT_EQ(run["b"]->String()->ToQString(), QLatin1String(c.base)) << c.path;
    }
    const auto dir = RunBuiltinScript(QStringLiteral("string d = getdirectory()\n"), {"d"});
    ASSERT_TRUE(dir.completed);
    EXPECT_EQ(dir["d"]->String()->ToQString(), QDir::currentPath());
    const builtin_test_support::TStopCase cases2[] = {
        {"string b = pathextractbasename(3)", "is not a string"},
        {"string b = pathextractbasename()", "Wrong number of arguments to PathExtractBaseName(String)"},
    };
    builtin_test_support::ExpectScriptsStop(cases2);
}

} // namespace files_names_test
