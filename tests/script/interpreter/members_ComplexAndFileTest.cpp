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
#include "support/TestSupport.h"

namespace members_complex_file_test {

TScriptVariable CallMember(TScriptVariable& object, const char* name, std::vector<TScriptVariable*> values = {},
                           std::vector<TScriptVariable*> variables = {})
{
    TScriptArguments args(std::move(values), std::move(variables));
    TScriptVariable result;
    ScriptMembersOfType(object.Type())->dispatch(object, QByteArray(name), args, result);
    return result;
}

TScriptVariable Text(const QString& s)
{
    TScriptVariable r(kScriptString);
    r.SetString(s);
    return r;
}

QString ErrorText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const TScriptRuntimeError& e) {
        return e.Message();
    }
    return {};
}

} // namespace members_complex_file_test

using namespace members_complex_file_test;

TEST(ScriptComplexMembers, PartsAnglesAndSetters)
{
    TScriptVariable z("z", kScriptComplex);
    z.SetComplex({0.0f, 1.0f});
    EXPECT_FLOAT_EQ(GetNumberArgument(CallMember(z, "angle")), 90.0f);
    EXPECT_NEAR(GetNumberArgument(CallMember(z, "phase")), 1.5707963, 1e-6);

    TScriptVariable three(kScriptInt);
    three.SetInt(3);
    CallMember(z, "x", {&three});
    EXPECT_EQ(z.ComplexValue(), std::complex<float>(3.0f, 1.0f));
    EXPECT_EQ(z.Name(), QByteArray("z")); // still the named variable
    EXPECT_FLOAT_EQ(GetNumberArgument(CallMember(z, "X")), 3.0f);
    EXPECT_FLOAT_EQ(GetNumberArgument(CallMember(z, "modsq")), 10.0f);
    EXPECT_FLOAT_EQ(GetNumberArgument(CallMember(z, "Modulus")), std::sqrt(10.0f));
    EXPECT_EQ(CallMember(z, "Conjugate").ComplexValue(), std::complex<float>(3.0f, -1.0f));
    EXPECT_EQ(ErrorText([&] { CallMember(z, "setx"); }),
              QStringLiteral("wrong number of arguments to complexnumber.setX(value)"));
    EXPECT_EQ(ErrorText([&] { CallMember(z, "norm"); }),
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
    CallMember(f, "create", {&name});
    EXPECT_EQ(f.File()->Path(), folder.path() + QStringLiteral("/notes.txt"));

    TScriptVariable write(kScriptInt);
    write.SetInt(1);
    CallMember(f, "open", {&write});
    TScriptVariable first = Text(QStringLiteral("first line")), second = Text(QStringLiteral("second"));
    CallMember(f, "writeline", {&first});
    CallMember(f, "write", {&second});
    CallMember(f, "close");

    CallMember(f, "open");
    TScriptVariable line("s", kScriptString);
    EXPECT_FLOAT_EQ(GetNumberArgument(CallMember(f, "readline", {&line}, {&line})), 1.0f);
    EXPECT_EQ(line.String()->ToQString(), QStringLiteral("first line"));
    EXPECT_FLOAT_EQ(GetNumberArgument(CallMember(f, "ReadLine", {&line}, {&line})), 1.0f);
    EXPECT_EQ(line.String()->ToQString(), QStringLiteral("second"));
    // At the end: 0 and the variable unchanged.
    EXPECT_FLOAT_EQ(GetNumberArgument(CallMember(f, "readline", {&line}, {&line})), 0.0f);
    EXPECT_EQ(line.String()->ToQString(), QStringLiteral("second"));

    // read fills the string with the whole file.
    CallMember(f, "open");
    TScriptVariable all("t", kScriptString);
    CallMember(f, "read", {&all}, {&all});
    EXPECT_EQ(all.String()->ToQString(), QStringLiteral("first line\nsecond"));

    // A line longer than the limit is cut there and the rest skipped.
    {
        QFile longFile(folder.path() + QStringLiteral("/long.txt"));
        ASSERT_TRUE(longFile.open(QIODevice::WriteOnly));
        longFile.write(QByteArray(TScriptFile::kMaximumLineLength * 3, 'x') + "\nnext\n");
    }
    TScriptVariable g("g", kScriptFile);
    TScriptVariable longName = Text(QStringLiteral("long.txt"));
    CallMember(g, "open", {&longName});
    CallMember(g, "readline", {&line}, {&line});
    EXPECT_EQ(line.String()->Length(), TScriptFile::kMaximumLineLength);
    CallMember(g, "readline", {&line}, {&line});
    EXPECT_EQ(line.String()->ToQString(), QStringLiteral("next"));

    // The output argument must be a variable.
    EXPECT_EQ(ErrorText([&] { CallMember(g, "readline", {&first}); }),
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
    EXPECT_EQ(ErrorText([&] { CallMember(f, "open", {&target, &write}); }),
              QStringLiteral("The file 'kept.txt' was not replaced"));
    QFile check(path);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("keep me"));
    check.close();

    // With the user's consent it is replaced.
    SetOkCancelHandler([](const QString&, const QString&) { return true; });
    CallMember(f, "open", {&target, &write});
    TScriptVariable text = Text(QStringLiteral("new"));
    CallMember(f, "write", {&text});
    CallMember(f, "close");
    SetOkCancelHandler(nullptr);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("new"));

    TScriptVariable unbound("u", kScriptFile);
    EXPECT_EQ(ErrorText([&] { CallMember(unbound, "open"); }), QStringLiteral("The file '' cannot be opened"));
}
