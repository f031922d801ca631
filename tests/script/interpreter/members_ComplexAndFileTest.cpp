// Members of complex numbers and files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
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


// Makes a nameless string value. Argument lists take addresses, so callers keep the result in a
// local variable for as long as the call needs it.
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
    // The value is i, a quarter turn from the real axis: 90 in degrees for angle, pi/2 in radians
    // for phase.
    z.SetComplex({0.0f, 1.0f});
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(z, "angle")), 90.0f);
    EXPECT_NEAR(GetNumberArgument(CallScriptMember(z, "phase")), 1.5707963, 1e-6);

    TScriptVariable three(kScriptInt);
    three.SetInt(3);
    // With an argument x sets the real part, without one it reads it. The int 3 is accepted as a
    // number and the imaginary part stays 1, so modsq is 9 + 1 = 10.
    CallScriptMember(z, "x", {&three});
    EXPECT_EQ(z.ComplexValue(), std::complex<float>(3.0f, 1.0f));
    EXPECT_EQ(z.Name(), QByteArray("z")); // still the named variable
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(z, "X")), 3.0f);
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(z, "modsq")), 10.0f);
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(z, "Modulus")), std::sqrt(10.0f));
    EXPECT_EQ(CallScriptMember(z, "Conjugate").ComplexValue(), std::complex<float>(3.0f, -1.0f));
    // The call is written in small letters, but the message shows the member's own spelling.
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
    // Relative names given to create and open are resolved against this folder, which keeps the
    // test's files inside the temporary one.
    SetScriptDefaultFolder(folder.path());
    TScriptVariable f("f", kScriptFile);
    TScriptVariable name = Text(QStringLiteral("notes.txt"));
    // create gives the variable its file and full path; opening is a separate step.
    CallScriptMember(f, "create", {&name});
    EXPECT_EQ(f.File()->Path(), folder.path() + QStringLiteral("/notes.txt"));

    TScriptVariable write(kScriptInt);
    // The argument 1 opens for writing; open without arguments, further down, opens for reading.
    write.SetInt(1);
    CallScriptMember(f, "open", {&write});
    TScriptVariable first = Text(QStringLiteral("first line")), second = Text(QStringLiteral("second"));
    // writeline ends its text with a line feed and write does not, so the file holds "first
    // line\nsecond", with no break after the last line.
    CallScriptMember(f, "writeline", {&first});
    CallScriptMember(f, "write", {&second});
    CallScriptMember(f, "close");

    CallScriptMember(f, "open");
    TScriptVariable line("s", kScriptString);
    // The variable stands in both lists: the first holds the argument values, the second the
    // variables that results may be stored in. Without the second list the call stops, as the last
    // check of this test shows.
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(f, "readline", {&line}, {&line})), 1.0f);
    EXPECT_EQ(line.String()->ToQString(), QStringLiteral("first line"));
    // The last line counts as a line although no line feed follows it: the answer is still 1.
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(f, "ReadLine", {&line}, {&line})), 1.0f);
    EXPECT_EQ(line.String()->ToQString(), QStringLiteral("second"));
    // At the end: 0 and the variable unchanged.
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(f, "readline", {&line}, {&line})), 0.0f);
    EXPECT_EQ(line.String()->ToQString(), QStringLiteral("second"));

    // read fills the string with the whole file.
    CallScriptMember(f, "open");
    // The last readline had reached the end of the file; opening again starts from the beginning,
    // so read gets both lines.
    TScriptVariable all("t", kScriptString);
    CallScriptMember(f, "read", {&all}, {&all});
    EXPECT_EQ(all.String()->ToQString(), QStringLiteral("first line\nsecond"));

    // A line longer than the limit arrives in pieces of the limit: nothing is lost.
    {
        // The inner block closes the file before the script opens it, so that the bytes written
        // are on disk by then.
        QFile longFile(folder.path() + QStringLiteral("/long.txt"));
        ASSERT_TRUE(longFile.open(QIODevice::WriteOnly));
        longFile.write(QByteArray(TScriptFile::kMaximumLineLength * 2 + 5, 'x') + "\nnext\n");
    }
    TScriptVariable g("g", kScriptFile);
    TScriptVariable longName = Text(QStringLiteral("long.txt"));
    // Given a string, open binds the variable to that name and opens the file for reading in one
    // call.
    CallScriptMember(g, "open", {&longName});
    // The line is twice the limit plus 5 characters long, so it takes three calls: two full pieces
    // and a rest of 5.
    for (int expected : {TScriptFile::kMaximumLineLength, TScriptFile::kMaximumLineLength, 5}) {
        EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(g, "readline", {&line}, {&line})), 1.0f);
        EXPECT_EQ(line.String()->Length(), expected);
    }
    // The line feed was consumed together with the rest of 5, so the next call returns "next" and
    // not an empty line.
    CallScriptMember(g, "readline", {&line}, {&line});
    EXPECT_EQ(line.String()->ToQString(), QStringLiteral("next"));

    // readline opens a file made with a path that was never opened.
    TScriptVariable h("h", kScriptFile);
    // The new file object is handed over to the variable; the test does not delete it.
    h.AdoptFile(new TScriptFile(folder.path() + QStringLiteral("/notes.txt")));
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(h, "readline", {&line}, {&line})), 1.0f);
    EXPECT_EQ(line.String()->ToQString(), QStringLiteral("first line"));

    // The output argument must be a variable.
    EXPECT_EQ(ScriptStopMessage([&] { CallScriptMember(g, "readline", {&first}); }),
              QStringLiteral("Argument 1 of 'readline' must be a variable"));
    // The default folder is a setting that outlives the test, while the temporary folder is
    // removed at the end of this scope.
    SetScriptDefaultFolder(QString());
}

// Writing replaces an existing file without a question; a file its owner may
// not write gives the permission alert, stays as it was and stops the run
// naming the value's file (the base name it was made with).
TEST(ScriptFileMembers, ExistingFilesAreReplacedUnlessWriteProtected)
{
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/kept.txt");
    // ASSERT_TRUE returns from the function it stands in, so the lambda has to return nothing, and
    // a failure leaves the lambda but not the test.
    const auto write = [&path](const QByteArray& bytes) {
        QFile existing(path);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write(bytes);
    };
    // A file that cannot be opened gives a word of its own, so that it is not mistaken for an
    // empty file.
    const auto contents = [&path] {
        QFile check(path);
        return check.open(QIODevice::ReadOnly) ? check.readAll() : QByteArray("unreadable");
    };
    // The old text is longer than the new one: 8 bytes against 3. If the file were overwritten in
    // place without being emptied, "new" would be followed by old bytes.
    write("old text");
    TScriptVariable f("f", kScriptFile);
    f.AdoptFile(new TScriptFile(path));
    TScriptVariable mode(kScriptInt);
    mode.SetInt(1);
    CallScriptMember(f, "open", {&mode});
    TScriptVariable text = Text(QStringLiteral("new"));
    CallScriptMember(f, "write", {&text});
    // Closing comes before the check because contents reads the file through a handle of its own.
    CallScriptMember(f, "close");
    EXPECT_EQ(contents(), QByteArray("new"));

    QFile::setPermissions(path, QFileDevice::ReadOwner);
    if (!QFileInfo(path).isWritable()) { // the superuser writes anywhere
        // The recorder has to exist before the call, since the alert is raised while open runs.
        testsupport::AlertRecorder alerts;
        EXPECT_EQ(ScriptStopMessage([&] { CallScriptMember(f, "open", {&mode}); }),
                  QStringLiteral("The file 'kept' cannot be opened"));
        // Taking the front of an empty list is not allowed, so this check must stop the test
        // first.
        ASSERT_FALSE(alerts.Alerts().isEmpty());
        EXPECT_EQ(alerts.Alerts().front(), QStringLiteral("You do not have the permission to modify existing file kept"));
        // The refusal has to come before the file is emptied: the earlier contents are still
        // there.
        EXPECT_EQ(contents(), QByteArray("new"));
    }
    // Write permission is given back because some platforms do not delete a read-only file, and
    // the temporary folder has to be removed.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // A file variable without a file object stops the run in the same way, with an empty name in
    // the message.
    TScriptVariable unbound("u", kScriptFile);
    EXPECT_EQ(ScriptStopMessage([&] { CallScriptMember(unbound, "open"); }), QStringLiteral("The file '' cannot be opened"));
}
