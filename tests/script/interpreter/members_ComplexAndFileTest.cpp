// Members of complex numbers and files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include "core/Questions.h"
#include "core/numerics/ScriptError.h"
#include "core/numerics/TString.h"
#include "script/interpreter/ScriptException.h"
#include "script/interpreter/ScriptMembers.h"
#include "script/interpreter/TScriptFile.h"
#include "script/interpreter/TScriptVariable.h"
#include "ScriptValueTestSupport.h"
#include "support/TestSupport.h"

namespace members_complex_file_test {


TScriptVariable Text(const QString& s)
{
    TScriptVariable r(kScriptString);
    r.SetString(s);
    return r;
}


} // namespace members_complex_file_test

using namespace members_complex_file_test;
using namespace script_value_test_support;

TEST(ScriptComplexMembers, PartsAnglesAndSetters)
{
    TScriptVariable z("z", kScriptComplex);
    z.SetComplex({0.0f, 1.0f});
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(z, "angle")), 90.0f);
    EXPECT_NEAR(GetNumberArgument(CallScriptMember(z, "phase")), 1.5707963, 1e-6);

    TScriptVariable three(kScriptInt);
    three.SetInt(3);
    CallScriptMember(z, "x", {&three});
    EXPECT_EQ(z.ComplexValue(), std::complex<float>(3.0f, 1.0f));
    EXPECT_EQ(z.Name(), QByteArray("z")); // still the named variable
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(z, "X")), 3.0f);
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(z, "modsq")), 10.0f);
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(z, "Modulus")), std::sqrt(10.0f));
    EXPECT_EQ(CallScriptMember(z, "Conjugate").ComplexValue(), std::complex<float>(3.0f, -1.0f));
    EXPECT_EQ(ScriptStopMessage([&] { CallScriptMember(z, "setx"); }),
              QStringLiteral("wrong number of arguments to complexnumber.setX(value)"));
    EXPECT_EQ(ScriptStopMessage([&] { CallScriptMember(z, "norm"); }),
              QStringLiteral("norm is not a member function of class complexnumber"));
    EXPECT_EQ(ScriptMembersOfType(kScriptNumber), nullptr); // x.foo() on a number calls nothing
}

TEST(ScriptFileMembers, WriteReadAndBoundedLines)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SetScriptDefaultFolder(folder.path());
    TScriptVariable f("f", kScriptFile);
    TScriptVariable name = Text(QStringLiteral("notes.txt"));
    CallScriptMember(f, "create", {&name});
    EXPECT_EQ(f.File()->Path(), folder.path() + QStringLiteral("/notes.txt"));

    TScriptVariable write(kScriptInt);
    write.SetInt(1);
    CallScriptMember(f, "open", {&write});
    TScriptVariable first = Text(QStringLiteral("first line")), second = Text(QStringLiteral("second"));
    CallScriptMember(f, "writeline", {&first});
    CallScriptMember(f, "write", {&second});
    CallScriptMember(f, "close");

    CallScriptMember(f, "open");
    TScriptVariable line("s", kScriptString);
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(f, "readline", {&line}, {&line})), 1.0f);
    EXPECT_EQ(line.String()->ToQString(), QStringLiteral("first line"));
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(f, "ReadLine", {&line}, {&line})), 1.0f);
    EXPECT_EQ(line.String()->ToQString(), QStringLiteral("second"));
    // At the end: 0 and the variable unchanged.
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(f, "readline", {&line}, {&line})), 0.0f);
    EXPECT_EQ(line.String()->ToQString(), QStringLiteral("second"));

    // read fills the string with the whole file.
    CallScriptMember(f, "open");
    TScriptVariable all("t", kScriptString);
    CallScriptMember(f, "read", {&all}, {&all});
    EXPECT_EQ(all.String()->ToQString(), QStringLiteral("first line\nsecond"));

    // A line longer than the limit is cut there and the rest skipped.
    {
        QFile longFile(folder.path() + QStringLiteral("/long.txt"));
        ASSERT_TRUE(longFile.open(QIODevice::WriteOnly));
        longFile.write(QByteArray(TScriptFile::kMaximumLineLength * 3, 'x') + "\nnext\n");
    }
    TScriptVariable g("g", kScriptFile);
    TScriptVariable longName = Text(QStringLiteral("long.txt"));
    CallScriptMember(g, "open", {&longName});
    CallScriptMember(g, "readline", {&line}, {&line});
    EXPECT_EQ(line.String()->Length(), TScriptFile::kMaximumLineLength);
    CallScriptMember(g, "readline", {&line}, {&line});
    EXPECT_EQ(line.String()->ToQString(), QStringLiteral("next"));

    // The output argument must be a variable.
    EXPECT_EQ(ScriptStopMessage([&] { CallScriptMember(g, "readline", {&first}); }),
              QStringLiteral("Argument 1 of 'readline' must be a variable"));
    SetScriptDefaultFolder(QString());
}

TEST(ScriptFileMembers, ReplacingAFileIsAskedFirst)
{
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/kept.txt");
    {
        QFile existing(path);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("keep me");
    }
    TScriptVariable f("f", kScriptFile);
    TScriptVariable target = Text(path);
    TScriptVariable write(kScriptInt);
    write.SetInt(1);
    // Without a display the question is answered no: the run stops, the file stays.
    EXPECT_EQ(ScriptStopMessage([&] { CallScriptMember(f, "open", {&target, &write}); }),
              QStringLiteral("The file 'kept.txt' was not replaced"));
    QFile check(path);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("keep me"));
    check.close();

    // With the user's consent it is replaced.
    SetOkCancelHandler([](const QString&, const QString&) { return true; });
    CallScriptMember(f, "open", {&target, &write});
    TScriptVariable text = Text(QStringLiteral("new"));
    CallScriptMember(f, "write", {&text});
    CallScriptMember(f, "close");
    SetOkCancelHandler(nullptr);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("new"));

    TScriptVariable unbound("u", kScriptFile);
    EXPECT_EQ(ScriptStopMessage([&] { CallScriptMember(unbound, "open"); }), QStringLiteral("The file '' cannot be opened"));
}
