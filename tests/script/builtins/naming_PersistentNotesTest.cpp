// Persistent notes kept in their own settings group: read back in a later
// run, and unable to reach the program's own settings keys.
#include "BuiltinTestSupport.h"
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include "core/numerics/TString.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"
#include <gtest/gtest.h>

namespace naming_notes_test {

using builtin_test_support::RunBuiltinScript;

// Each test here begins and ends with an empty scriptnotes group, so a lookup or a key count sees
// only notes written by that test. The scripts and the test's own QSettings objects meet only
// through the settings store.
class PersistentNotes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The redirection has to come before the first QSettings object is built, because setPath
        // leaves existing objects on their old location.
        QStandardPaths::setTestModeEnabled(true);
        // A settings folder of this process's own: test processes run side by
        // side, and one's notes must not show up in another's count.
        static QTemporaryDir folder;
        // The folder is static, so the tests of one process share it until exit; the group
        // therefore still has to be emptied between tests. Both formats are redirected so that the
        // default format is covered whichever of the two it is.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
        // Removing a group name drops every key below it, and does nothing if the group is absent.
        QSettings().remove(QStringLiteral("scriptnotes"));
    }
    void TearDown() override { QSettings().remove(QStringLiteral("scriptnotes")); }
};

TEST_F(PersistentNotes, ValuesSurviveIntoALaterRun)
{
    // The third rectangle value is written as 3.9 and is expected back as 3, so the fraction is
    // dropped rather than rounded to 4.
    const auto set = RunBuiltinScript(QStringLiteral(
        "setpersistentnumbernote(\"width\", 2.5)\nsetpersistentcomplexnumbernote(\"wave\", complex(1.5, 2.25))\n"
        "setpersistentrectnote(\"box\", 1, 2, 3.9, 4)\n"));
    ASSERT_TRUE(set.completed) << set.FirstAlert().toStdString();
    // The receiving variables start at 0, so the values checked below can only come from the
    // store. The last lookup differs from the stored keyword only in its capital letter and must
    // miss. It reuses w after the successful read, so w still being 2.5 also shows that a miss
    // leaves the variable alone.
    const auto get = RunBuiltinScript(
        QStringLiteral("number w = 0\ncomplexnumber z = complex(0, 0)\nnumber t = 0\nnumber l = 0\nnumber b = 0\n"
                       "number r = 0\nnumber f1 = getpersistentnumbernote(\"width\", w)\n"
                       "number f2 = getpersistentcomplexnumbernote(\"wave\", z)\n"
                       "number f3 = getpersistentrectnote(\"box\", t, l, b, r)\n"
                       "number f4 = getpersistentnumbernote(\"Width\", w)\n"),
        {"w", "z", "t", "l", "b", "r", "f1", "f2", "f3", "f4"});
    ASSERT_TRUE(get.completed) << get.FirstAlert().toStdString();
    EXPECT_FLOAT_EQ(get.Number("w"), 2.5);
    // Exact comparison works because 1.5 and 2.25 have exact binary forms.
    EXPECT_EQ(get["z"]->ComplexValue(), std::complex<float>(1.5f, 2.25f));
    EXPECT_EQ(get.Number("t"), 1);
    EXPECT_EQ(get.Number("l"), 2);
    EXPECT_EQ(get.Number("b"), 3);
    EXPECT_EQ(get.Number("r"), 4);
    EXPECT_EQ(get.Number("f1"), 1);
    EXPECT_EQ(get.Number("f2"), 1);
    EXPECT_EQ(get.Number("f3"), 1);
    EXPECT_EQ(get.Number("f4"), 0);
    // A missing keyword is reported in the log and by a result of 0; it does not stop the run.
    EXPECT_TRUE(get.log.contains(QStringLiteral("do not contain the keyword 'Width'")));
}

// A later process starts from the settings file: the note is in it once the
// run is over, read straight from the disk.
TEST_F(PersistentNotes, ANoteReachesTheSettingsFile)
{
    const auto set = RunBuiltinScript(QStringLiteral("setpersistentnumbernote(\"width\", 2.5)\n"));
    ASSERT_TRUE(set.completed) << set.FirstAlert().toStdString();
    QSettings settings;
    settings.sync();
    QFile file(settings.fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << settings.fileName().toStdString();
    const QByteArray text = file.readAll();
    // The search for the key starts at the group header, so the same text in an earlier section
    // cannot satisfy the check. A failed search gives -1, which is never greater than the group's
    // offset.
    const qsizetype group = text.indexOf("[scriptnotes]");
    ASSERT_GE(group, 0) << text.toStdString();
    EXPECT_GT(text.indexOf("width=2.5", group), group) << text.toStdString();
}

TEST_F(PersistentNotes, KeywordsNeverReachTheProgramsOwnSettings)
{
    // One key sits inside a group and one at the top level; the script then uses both exact names
    // as note keywords.
    QSettings settings;
    settings.setValue(QStringLiteral("images/opendirectory"), QStringLiteral("/kept"));
    settings.setValue(QStringLiteral("recentFileList"), QStringLiteral("kept"));
    // The four backslashes of the last keyword reach the script as two.
    const auto run = RunBuiltinScript(QStringLiteral("setpersistentnumbernote(\"images/opendirectory\", 1)\n"
                                                     "setpersistentnumbernote(\"recentFileList\", 2)\n"
                                                     "setpersistentnumbernote(\"../x\\\\y\", 3)\n"));
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    settings.sync();
    EXPECT_EQ(settings.value(QStringLiteral("images/opendirectory")).toString(), QStringLiteral("/kept"));
    EXPECT_EQ(settings.value(QStringLiteral("recentFileList")).toString(), QStringLiteral("kept"));
    settings.beginGroup(QStringLiteral("scriptnotes"));
    // Three keywords must give three separate keys. QSettings takes a slash in a key as a group
    // separator, so a keyword stored unchanged would show up as a child group instead, such as
    // images holding opendirectory.
    EXPECT_EQ(settings.childKeys().size(), 3);
    EXPECT_TRUE(settings.childGroups().isEmpty());
    // The group has to be closed first, since the removals below would otherwise be resolved
    // inside scriptnotes.
    settings.endGroup();
    // TearDown empties only scriptnotes, so the planted keys are removed here.
    settings.remove(QStringLiteral("images/opendirectory"));
    settings.remove(QStringLiteral("recentFileList"));
}

} // namespace naming_notes_test

namespace naming_notes_test {

TEST(NamingBuiltins, NamesUnitsAndCalibration)
{
    // The name is read before and after setname, so both the name given at creation and its
    // replacement are checked. dx and dy start at 0, so reading 1 shows that getscale writes both
    // of its arguments.
    const auto run = RunBuiltinScript(
        QStringLiteral("image img := createimage(\"first\", 4, 3)\nstring a = getname(img)\nsetname(img, \"second\")\n"
                       "string b = getname(img)\nsetunitstring(img, \"nm\")\nstring u = getunitstring(img)\n"
                       "number s = getcalibration(img)\nnumber dx = 0\nnumber dy = 0\ngetscale(img, dx, dy)\n"
                       "number c = getcalibrationunit(img)\n"),
        {"a", "b", "u", "s", "dx", "dy", "c"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_EQ(run["a"]->String()->ToQString(), QStringLiteral("first"));
    EXPECT_EQ(run["b"]->String()->ToQString(), QStringLiteral("second"));
    EXPECT_EQ(run["u"]->String()->ToQString(), QStringLiteral("nm"));
    EXPECT_FLOAT_EQ(run.Number("s"), 1);
    EXPECT_FLOAT_EQ(run.Number("dx"), 1);
    EXPECT_FLOAT_EQ(run.Number("dy"), 1);
    // The unit number stays 0 even though the unit string was set to nm just before.
    EXPECT_EQ(run.Number("c"), 0);
    // The one-argument getscale reports its error under the name GetCalibration, the
    // three-argument form under GetScale. A literal has no variable name, so the messages call it
    // arg.
    const builtin_test_support::TStopCase cases[] = {
        {"string a = getname(3)", "Argument arg to GetName is not an image"},
        {"image e\nstring a = getname(e)", "The Image e does not exist"},
        {"image e\nnumber u = getcalibrationunit(e)", "The Image e does not exist"},
        {"image e\nsetunitstring(e, \"nm\")", "The Image e does not exist"},
        {"number s = getscale(3)", "Argument arg to GetCalibration is not an image"},
        {"number x\nnumber y\ngetscale(3, x, y)", "Argument arg to GetScale is not an image"},
        {"image img := createimage(2, 2, 0)\nsetunitstring(img, 3)", "is not a string"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
    // A computed image is named itself.
    const auto computed = RunBuiltinScript(QStringLiteral("setname(createimage(2, 2, 0), \"x\")\n"));
    EXPECT_TRUE(computed.completed) << computed.FirstAlert().toStdString();
}

// A stack is named through its current image, a volume through its section
// image too, so the window showing either is retitled.
TEST(NamingBuiltins, StacksAndVolumesAreNamedWithTheImageTheyShow)
{
    // The stack receives its image before it is named, because the name is held through the
    // current image.
    const auto run = RunBuiltinScript(
        QStringLiteral("imagestack st\nimage a(4, 4)\nst.addimage(a)\nsetname(st, \"stk\")\nstring n = getname(st)\n"
                       "image3d v(4, 4, 2)\nsetname(v, \"vol\")\nstring m = getname(v)\n"),
        {"n", "m"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_EQ(run["n"]->String()->ToQString(), QStringLiteral("stk"));
    EXPECT_EQ(run["m"]->String()->ToQString(), QStringLiteral("vol"));

    // getname of a variable that holds nothing stops with the message.
    const builtin_test_support::TStopCase cases[] = {
        {"imagestack e\nstring a = getname(e)", "The Image e does not exist"},
        {"image3d e\nstring a = getname(e)", "The Image e does not exist"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
    // setname of one is alerted, then the run stops.
    for (const char* declaration : {"image e\n", "imagestack e\n", "image3d e\n"}) {
        // The same assertions run for three declarations, and the trace tells which one failed.
        SCOPED_TRACE(declaration);
        const auto missing = RunBuiltinScript(QLatin1String(declaration) + QStringLiteral("setname(e, \"x\")\n"));
        EXPECT_FALSE(missing.completed);
        EXPECT_EQ(missing.FirstAlert(), QStringLiteral("The Image e does not exist"));
        // The missing image must be the first alert, while the general script error may stand
        // anywhere in the list.
        EXPECT_TRUE(missing.alerts.join('|').contains(QStringLiteral("Script Execution Error")));
    }
}

} // namespace naming_notes_test
