// Movies written by scripts: files in the folder the name gives (or the image
// folder for a bare name), one open movie at a time, frame sizes held to the
// first frame's, and the calls made without an open movie refused.
#include "BuiltinTestSupport.h"
#include "core/DefaultFolder.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace movies_writer_test {

using builtin_test_support::RunBuiltinScript;

// MPEG video ends with the sequence end code once the writer finished it.
bool EndsAsMovie(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 8)
        return false;
    return f.readAll().endsWith(QByteArray("\x00\x00\x01\xb7", 4));
}

TEST(MovieBuiltins, FramesAreWrittenWhereTheNameSays)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString savedFolder = gDefaultImageFolder;
    gDefaultImageFolder = dir.path();
    const auto run = RunBuiltinScript(
        QStringLiteral("image a := createimage(64, 48, icol)\nimage b := createimage(64, 48, irow)\n"
                       "createnewmovie(\"%1/first\")\naddimagetomovie(a)\naddwindowtomovie(b)\naddimagetomovie(a*2)\n"
                       "createnewmovie(\"bare.avi\")\naddimagetomovie(b)\ncloseMovie()\n")
            .arg(dir.path()));
    gDefaultImageFolder = savedFolder;
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // The second movie finished the first one; the bare name went to the image folder.
    EXPECT_TRUE(EndsAsMovie(dir.filePath(QStringLiteral("first.mpg"))));
    EXPECT_TRUE(EndsAsMovie(dir.filePath(QStringLiteral("bare.mpg"))));
}

// A movie the writer cannot open is reported in its box; the run goes on and
// the movie open before stays the current one.
TEST(MovieBuiltins, AMovieThatCannotBeOpenedIsShownAndTheOpenOneStays)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto run = RunBuiltinScript(
        QStringLiteral("image a := createimage(32, 32, icol)\ncreatenewmovie(\"%1/kept\")\naddimagetomovie(a)\n"
                       "createnewmovie(\"%1/no/such/folder/m\")\naddimagetomovie(a)\ncloseMovie()\n")
            .arg(dir.path()));
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    ASSERT_EQ(run.alerts.size(), 1);
    EXPECT_TRUE(run.FirstAlert().startsWith(QStringLiteral("Video Export Failed: Failed to initialize video export:\n")))
        << run.FirstAlert().toStdString();
    EXPECT_TRUE(EndsAsMovie(dir.filePath(QStringLiteral("kept.mpg"))));

    // The same name again: the open movie is finished before its file is
    // started anew, so the new movie is whole.
    const auto again = RunBuiltinScript(
        QStringLiteral("image a := createimage(32, 32, icol)\ncreatenewmovie(\"%1/same\")\naddimagetomovie(a)\n"
                       "createnewmovie(\"%1/same.mpg\")\naddimagetomovie(a)\naddimagetomovie(a)\ncloseMovie()\n")
            .arg(dir.path()));
    ASSERT_TRUE(again.completed) << again.FirstAlert().toStdString();
    EXPECT_TRUE(EndsAsMovie(dir.filePath(QStringLiteral("same.mpg"))));
}

// A frame the writer cannot start its recorder with (a 1 x 1 image) is
// alerted by the writer and the run goes on; a usable frame is taken after.
TEST(MovieBuiltins, AFrameTheWriterRefusesIsAlertedAndTheRunGoesOn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto run = RunBuiltinScript(
        QStringLiteral("createnewmovie(\"%1/tiny\")\naddimagetomovie(createimage(1, 1, 0))\nnumber after = 1\n"
                       "addimagetomovie(createimage(32, 32, icol))\ncloseMovie()\n")
            .arg(dir.path()),
        {"after"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_FLOAT_EQ(run.Number("after"), 1.0f);
    EXPECT_TRUE(run.alerts.join(QLatin1Char('|')).contains(QStringLiteral("Failed to start the movie recorder")))
        << run.alerts.join(QLatin1Char('|')).toStdString();
}

TEST(MovieBuiltins, MisuseIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString open = QStringLiteral("createnewmovie(\"%1/m\")\n").arg(dir.path());
    struct Case {
        QString script;
        const char* message;
    };
    const Case cases[] = {
        {QStringLiteral("closemovie()"), "There is no current movie track open"},
        {QStringLiteral("image a := createimage(8, 8, 0)\naddimagetomovie(a)"), "There is no current movie track open"},
        {open + QStringLiteral("closemovie()\ncloseMovie()"), "There is no current movie track open"},
        {open + QStringLiteral("image a := createimage(32, 32, icol)\nimage b := createimage(32, 16, 0)\n"
                               "addimagetomovie(a)\naddimagetomovie(b)"),
         "the frame is 32 x 16 pixels, the movie's frames are 32 x 32"},
        {open + QStringLiteral("number n = 3\naddimagetomovie(n)"), "to AddImageToMovie is not an image"},
        {open + QStringLiteral("image a := createimage(8, 8, 0)\naddimagetomovie(a, 30)"), ""},
        {QStringLiteral("number n = 1\ncreatenewmovie(n)"), "to CreateNewMovie is not a string"},
    };
    for (const Case& c : cases) {
        const auto run = RunBuiltinScript(c.script + QStringLiteral("\n"));
        EXPECT_FALSE(run.completed) << c.script.toStdString();
        EXPECT_TRUE(run.FirstAlert().contains(QLatin1String(c.message)))
            << c.script.toStdString() << " -> " << run.FirstAlert().toStdString();
        // Leave no movie open for the next case.
        RunBuiltinScript(QStringLiteral("closemovie()\n"));
    }
}

} // namespace movies_writer_test
