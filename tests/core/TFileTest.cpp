// The file wrapper: lines read within a bound, the write-permission alert
// (naming the file with or without its suffix), and the information box of a
// file that cannot be opened.
#include "core/Alerts.h"
#include "core/TFile.h"
#include "support/TestSupport.h"
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

namespace tfile_test {

QStringList gInformation;
// Joins title and text with a bar so that one string comparison can check both.
void RecordInformation(const QString& title, const QString& text) { gInformation << title + QLatin1Char('|') + text; }

// Gives each test its own temporary directory, an empty information log and a fresh alert
// recorder. The information handler outlives a single test, so TearDown has to remove it.
class TFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        gInformation.clear();
        SetInformationHandler(&RecordInformation);
    }
    void TearDown() override { SetInformationHandler(nullptr); }
    // Creates a file with exactly these bytes and returns its path. The local QFile closes as the
    // function returns, so the content is on disk before the caller opens the path.
    QString Write(const char* name, const QByteArray& bytes)
    {
        const QString path = fDir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir fDir;
    testsupport::AlertRecorder fAlerts;
};

TEST_F(TFileTest, ReadsEveryLineThenReportsTheEnd)
{
    TFile file(Write("three.txt", "one\n\nthree"));
    // The bound passed to ReadLine leaves out the terminating zero, so the buffer is one byte
    // larger than the bound.
    char buffer[257];
    EXPECT_TRUE(file.ReadLine(buffer, 256)); // opens the file itself
    EXPECT_STREQ(buffer, "one");
    EXPECT_TRUE(file.ReadLine(buffer, 256));
    EXPECT_STREQ(buffer, ""); // an empty line is a line
    EXPECT_TRUE(file.ReadLine(buffer, 256));
    EXPECT_STREQ(buffer, "three");
    // The end is told by the return value alone; the file stays open after it.
    EXPECT_FALSE(file.ReadLine(buffer, 256));
    EXPECT_TRUE(file.IsOpen());
    // The name is the file name without directory and suffix.
    EXPECT_EQ(file.Name(), QStringLiteral("three"));
    EXPECT_TRUE(gInformation.isEmpty());
}

TEST_F(TFileTest, LongLinesArriveInPiecesWithinTheBuffer)
{
    // The second line holds 18 characters in 20 bytes, because two of them take two bytes in
    // UTF-8. With at most 7 bytes a piece, it needs at least three pieces.
    TFile file(Write("x.at", "one\n\xc3\x85ngstr\xc3\xb6m-long-line\n"));
    char buffer[8];
    EXPECT_TRUE(file.ReadLine(buffer, 7));
    EXPECT_STREQ(buffer, "one");
    QByteArray joined;
    int pieces = 0;
    // Each call continues where the last piece ended, and the loop stops at the end of the file.
    while (file.ReadLine(buffer, 7)) {
        EXPECT_LE(std::strlen(buffer), 7u);
        joined += buffer;
        ++pieces;
    }
    EXPECT_GE(pieces, 3);
    // No character is split or lost across the pieces.
    EXPECT_EQ(QString::fromUtf8(joined), QStringLiteral("\u00c5ngstr\u00f6m-long-line"));
}

TEST_F(TFileTest, AProtectedFileIsRefusedAndLeftAlone)
{
    const QString path = Write("x.at", "keep");
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    if (QFileInfo(path).isWritable()) // the superuser writes anywhere
        GTEST_SKIP() << "permissions are not enforced for this user";
    // Both ways of opening must refuse, but their alerts differ: the form that takes a path names
    // x.at, the form that uses the constructed path names x.
    TFile byPath;
    EXPECT_FALSE(byPath.Open(path, TFile::kWriteOnly));
    TFile byMode(path);
    EXPECT_FALSE(byMode.Open(TFile::kWriteOnly));
    EXPECT_FALSE(byMode.IsOpen());
    ASSERT_EQ(fAlerts.Alerts().size(), 2);
    EXPECT_EQ(fAlerts.Alerts()[0], QStringLiteral("You do not have the permission to modify existing file x.at"));
    EXPECT_EQ(fAlerts.Alerts()[1], QStringLiteral("You do not have the permission to modify existing file x"));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile check(path);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    // Opening a QFile for writing alone empties it, so the intact content shows that the refusal
    // came before any such open.
    EXPECT_EQ(check.readAll(), QByteArray("keep"));
}

TEST_F(TFileTest, AMissingFileGivesTheInformationBox)
{
    TFile file(fDir.filePath(QStringLiteral("missing.txt")));
    EXPECT_FALSE(file.Open(TFile::kReadOnly));
    // Exactly one box has appeared by now, so constructing the object with a missing path reports
    // nothing by itself.
    ASSERT_EQ(gInformation.size(), 1);
    EXPECT_TRUE(gInformation[0].startsWith(QStringLiteral("Unable to open file|"))) << gInformation[0].toStdString();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Size(), 0);
    // Reading fails silently.
    char buffer[8];
    EXPECT_FALSE(file.ReadLine(buffer, 7));
    EXPECT_EQ(gInformation.size(), 1);
    EXPECT_TRUE(fAlerts.Alerts().isEmpty());
}

TEST_F(TFileTest, WritingReplacesAndSetPathMovesToAnotherFile)
{
    // The old text is longer than the new one: without truncation the file would read "new text"
    // at the end.
    const QString first = Write("first.txt", "old text");
    TFile file(first);
    ASSERT_TRUE(file.Open(TFile::kWriteOnly));
    EXPECT_EQ(file.WriteBytes("new", 3), 3);
    file.Close();
    const QString second = fDir.filePath(QStringLiteral("second.txt"));
    // The first file is closed before the path changes, so each write lands in the file that was
    // opened for it.
    file.SetPath(second);
    EXPECT_EQ(file.FilePath(), second);
    EXPECT_EQ(file.Name(), QStringLiteral("first")); // the name stays the constructed one
    ASSERT_TRUE(file.Open(TFile::kWriteOnly));
    EXPECT_EQ(file.WriteBytes("two", 3), 3);
    file.Close();
    EXPECT_EQ(file.WriteBytes("late", 4), 0); // nothing open: nothing written
    // Reads both files back through plain QFile objects, independent of the class under test.
    QFile a(first), b(second);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), QByteArray("new"));
    EXPECT_EQ(b.readAll(), QByteArray("two"));
}

} // namespace tfile_test
