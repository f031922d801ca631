/*
 * Covers the update check from the text of a version file to the dialog that offers the release.
 * The text becomes a version and a line count, IsUpdateAvailable weighs these against the running
 * version, and VersionChecker reads a URL and signals finished, after which CheckFinishedVersion
 * decides on the offer. The running version, the dialog hook and the once-only offer outlive a
 * single checker, so the last test sets them up and restores them.
 */
#include "app/UpdateChecker.h"
#include "app/services/Version.h"
#include "core/ui/DialogRunner.h"
#include "support/TestSupport.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <array>
#include <gtest/gtest.h>

TEST(VersionCheck, OffersOnlyNewerReleasesOfTheSameMajor)
{
    const TVersion running{3, 1, 13};
    struct Case {
        const char* text;
        bool offer;
    };
    // Blank lines, carriage returns and text after a number are skipped, so the spaced-out case
    // reads as 3.1.14. Two lines are not enough for an offer, and 3.0.99 loses because the minor
    // number decides before the patch.
    const Case cases[] = {
        {"3\n1\n14\n", true},  {"3\n2\n0\n", true},   {"3\n0\n99\n", false}, {"4\n0\n0\n", false},
        {"2\n9\n9\n", false},  {"3\n1\n", false},     {"3\n1\n13\n", false}, {"\n\n  3\r\n\n 1 \n  14 rc\n", true},
        {"", false},           {"abc\n1\n14\n", false},
    };
    for (const Case& c : cases) {
        int lines = 0;
        const TVersion v = ParseVersionText(QByteArray(c.text), &lines);
        EXPECT_EQ(IsUpdateAvailable(running, v, lines), c.offer) << c.text;
    }
}

TEST(VersionCheck, ParsesNumbersAndFormats)
{
    int lines = 0;
    // The line with x still counts as a line, and reading stops after the third, so 99 is ignored
    // and the count is 3.
    const TVersion v = ParseVersionText("3\nx\n14 extra\n99\n", &lines);
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(v.major, 3);
    EXPECT_EQ(v.minor, 0); // a line without a number counts as 0
    EXPECT_EQ(v.patch, 14);
    EXPECT_EQ(VersionString(TVersion{3, 1, 13}), QStringLiteral("3.1.13"));
}

namespace version_check_test {

// One check as the application runs it: the checker's finished signal goes to
// the same answer the application's slot gives. Answers (finished, ok, offered).
std::array<bool, 3> RunCheck(const QUrl& url)
{
    VersionChecker checker;
    std::array<bool, 3> seen{false, false, false};
    QObject::connect(&checker, &VersionChecker::finished, [&](bool ok) {
        seen[0] = true;
        seen[1] = ok;
        seen[2] = CheckFinishedVersion(&checker, ok);
    });
    // Connected after the lambda, so by the time the spy has recorded the signal, the lambda has
    // already filled in the answers.
    QSignalSpy spy(&checker, &VersionChecker::finished);
    EXPECT_TRUE(checker.StartUrl(url));
    // The count is tested first because wait only notices a new signal and would time out if
    // finished had been emitted during StartUrl.
    EXPECT_TRUE(spy.count() > 0 || spy.wait(10000));
    return seen;
}

} // namespace version_check_test

TEST(VersionCheck, FinishedCheckOffersANewerReleaseOnceAndFailsQuietly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto write = [&dir](const char* name, const QByteArray& text) {
        QFile f(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return QUrl::fromLocalFile(f.fileName());
    };
    const QUrl newer = write("newer.txt", "\n 3\n1\n14\n"), empty = write("empty.txt", "");
    const QUrl missing = QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.txt")));
    const TVersion saved = gRunningVersion;
    gRunningVersion = TVersion{3, 1, 13};
    VersionChecker::ResetOfferedOnce();
    QStringList shown;
    // Stands in for the user: it records both version labels and the button text, then answers
    // Rejected.
    SetModalDialogHook([&shown](QDialog* d) {
        auto text = [d](const char* name) { return d->findChild<QLabel*>(QLatin1String(name))->text(); };
        auto* box = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        shown << text("versionNumber") + QLatin1Char('|') + text("newVersionNumber") + QLatin1Char('|') +
                     box->button(QDialogButtonBox::Ok)->text();
        return int(QDialog::Rejected);
    });
    testsupport::AlertRecorder alerts;
    using version_check_test::RunCheck;
    // Nothing offered for a file that is not there or holds nothing.
    EXPECT_EQ(RunCheck(missing), (std::array<bool, 3>{true, false, false}));
    // An empty file is read successfully, so ok is true, but it has no lines to offer; a missing
    // file gives ok false.
    EXPECT_EQ(RunCheck(empty), (std::array<bool, 3>{true, true, false}));
    EXPECT_TRUE(shown.isEmpty());
    // A newer patch is offered once; "Not Now" holds for the rest of the run.
    EXPECT_EQ(RunCheck(newer), (std::array<bool, 3>{true, true, true}));
    EXPECT_EQ(RunCheck(newer), (std::array<bool, 3>{true, true, false}));
    EXPECT_EQ(shown, QStringList{QStringLiteral("3.1.13|3.1.14| Go to Update Page ")});
    EXPECT_EQ(gFetchedVersion.patch, 14);
    EXPECT_TRUE(alerts.Alerts().isEmpty());
    // The hook holds a reference to the local list, so it must be removed before the test returns.
    SetModalDialogHook({});
    VersionChecker::ResetOfferedOnce();
    gRunningVersion = saved;
}
