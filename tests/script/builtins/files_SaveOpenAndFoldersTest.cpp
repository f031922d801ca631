// Saving and reopening images, volumes and stacks, the working folder, the
// dialogs a script asks through (answered here by test hooks), sinogram files
// and raw export.
#include "BuiltinTestSupport.h"
#include "core/DefaultFolder.h"
#include "fileformats/save/ImageWriters.h"
#include "image/ImageFileSeams.h"
#include "image/ImageSeams.h"
#include "support/DisplayListHost.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "script/interpreter/ScriptDialogs.h"
#include "script/interpreter/TScriptFile.h"
#include "stack/TImageStack.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace files_save_open_test {

using builtin_test_support::RunBuiltinScript;

// What the test hooks answer.
QString gChosenPath;
// An empty gChosenPath or gChosenFolder plays the user pressing Cancel; any other text is the
// choice made.
QString gChosenFolder;
// The button that AnswerQuestion reports, true for the first. SetUp does not reset it, so a test
// sets it before asking.
bool gAccept = false;
// Counts the questions asked, which lets a test prove that none was.
int gQuestions = 0;

// On a cancel it returns false and leaves *path untouched. The text file and save hooks pass their
// answer through here too, so one variable steers all three.
bool ChooseFile(QString* path)
{
    if (gChosenPath.isEmpty())
        return false;
    *path = gChosenPath;
    return true;
}

// Title and filter of the latest text file dialog, kept so that a test can tell it from the image
// dialog.
QString gTextTitle, gTextFilter;
bool ChooseTextFile(QString* path, const QString& title, const QString& filter)
{
    gTextTitle = title;
    gTextFilter = filter;
    return ChooseFile(path);
}

// The two texts offered to the dialog are ignored; a cancel leaves *folder untouched.
bool ChooseFolder(const QString&, const QString&, QString* folder)
{
    if (gChosenFolder.isEmpty())
        return false;
    *folder = gChosenFolder;
    return true;
}

// Counts first and then answers, so a refused question is counted as well as an accepted one.
bool AnswerQuestion(const QString&, const QString&, const QString&)
{
    ++gQuestions;
    return gAccept;
}

// Gives each test a fresh temporary folder as the default one, real file writers and scripted
// dialogs. These are globals of the program, so what was there before is kept in the members and
// put back in TearDown.
class FileSaveOpenBuiltins : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fails here with a clear cause; otherwise bare file names would be resolved against an
        // empty folder path.
        ASSERT_TRUE(fDir.isValid());
        fOldFolder = gDefaultImageFolder;
        gDefaultImageFolder = fDir.path();
        // The old writers must be read before the installation replaces them, or TearDown would
        // have nothing to restore.
        fOldWriters = ImageFileWriters();
        InstallImageFileWriters();
        // Starts from an empty set, so a dialog that is not assigned below has no test answer.
        // Tests that need the save dialog install a set of their own.
        TScriptDialogHooks hooks;
        hooks.openImageFileName = ChooseFile;
        hooks.openTextFileName = ChooseTextFile;
        hooks.chooseFolder = ChooseFolder;
        hooks.twoButtons = AnswerQuestion;
        SetScriptDialogHooks(hooks);
        // The answers are globals and would carry over from the test before. Starting empty means
        // that a dialog is cancelled until a test chooses something.
        gChosenPath.clear();
        gChosenFolder.clear();
        gQuestions = 0;
    }
    // Runs after a failed ASSERT in a test body too, so tests may change hooks, writers and folder
    // and leave early without restoring them.
    void TearDown() override
    {
        SetScriptDialogHooks(TScriptDialogHooks());
        SetImageFileWriters(fOldWriters);
        gDefaultImageFolder = fOldFolder;
        // Drops the folder that cd() or the folder dialog may have set for scripts, since it could
        // name a temporary folder about to vanish.
        SetScriptDefaultFolder(QString());
    }
    QString Path(const char* name) const { return fDir.filePath(QLatin1String(name)); }

    // Removed together with its files when the fixture is destroyed, which is after TearDown has
    // moved the default folder away from it.
    QTemporaryDir fDir;
    QString fOldFolder;
    TImageFileWriters fOldWriters;
};

TEST_F(FileSaveOpenBuiltins, SavedImagesReadBackWithTheirValues)
{
    // A second folder, to tell a full path from a bare name: "full.mrc" goes here while
    // "float.tif" lands in the default folder.
    QTemporaryDir other;
    // The offset 7.25 gives negative and fractional values, from -7.25 to 26.75, which a
    // whole-number format would lose. They are exact in binary, so a float format can bring them
    // back unchanged.
    const QString script =
        QStringLiteral("image a(5, 4) = icol + 10*irow - 7.25\nsaveimage(a, \"float.tif\", 5)\n"
                       "saveimage(a, \"%1/full.mrc\", 7)\nsaveimage(a, \"text.txt\")\n"
                       "image t := open(\"float.tif\")\nimage m := open(\"%1/full.mrc\")\nimage b(2, 2) = 1\nsaveimage(b)\n")
            .arg(other.path());
    const auto run = RunBuiltinScript(script, {"a", "t", "m"});
    // The run has to complete although its last line saves an image that has no file yet; that
    // raises an alert and does not stop the script.
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // The one-argument form of a never-saved image tells and goes on.
    EXPECT_TRUE(run.FirstAlert().contains(QLatin1String("The image b does not have a file specification")))
        << run.alerts.join(QLatin1String(" | ")).toStdString();
    const TImage* a = run["a"]->Image();
    // One image came through a bare name and one through a full path, and both are compared with
    // the image still held by the script.
    for (const char* name : {"t", "m"}) {
        const TImage* back = run[name]->Image();
        ASSERT_TRUE(back) << name;
        ASSERT_EQ(back->Width(), 5) << name;
        ASSERT_EQ(back->Height(), 4) << name;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_FLOAT_EQ(back->GetPixelValue(x, y), a->GetPixelValue(x, y)) << name << " " << x << ", " << y;
    }
    EXPECT_TRUE(QFile::exists(Path("text.txt")));
    // A full path writes there and leaves the default folder alone.
    EXPECT_EQ(gDefaultImageFolder, fDir.path());
    // Besides wrong types, this covers a suffix that names no format when no number is given, a
    // number outside 1 to 7, and an image variable that was declared but never filled.
    const builtin_test_support::TStopCase cases[] = {
        {"image a(4, 4) = 1\nsaveimage(a, \"a.xyz\")", "SaveImage: give the file type (1-7)"},
        {"image a(4, 4) = 1\nsaveimage(a, \"a.tif\", 9)", "SaveImage: the file type must be between 1 and 7"},
        {"number n = 1\nsaveimage(n)", "Argument n to SaveImage is not a valid image type"},
        {"image a\nsaveimage(a, \"a.tif\", 5)", "Image argument to SaveImage does not exist"},
        {"saveimage()", "Wrong number of arguments to SaveImage(Image [,string name ] [ , number fileType"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
    // A failed write stops the script after the writer's own report.
    // A second argument without a file name writes nothing and goes on.
    const QStringList filesBefore = QDir(fDir.path()).entryList(QDir::Files);
    const auto unnamed = RunBuiltinScript(QStringLiteral("image a(4, 4) = 1\nsaveimage(a, 3, 5)\nsaveimage(a, \"\", 5)\n"));
    EXPECT_TRUE(unnamed.completed) << unnamed.FirstAlert().toStdString();
    EXPECT_TRUE(unnamed.alerts.isEmpty());
    // Comparing the folder listing catches a file written under some unexpected name, which a
    // check for one particular file would miss.
    EXPECT_EQ(QDir(fDir.path()).entryList(QDir::Files), filesBefore);
    const auto failed = RunBuiltinScript(QStringLiteral("image a(4, 4) = 1\nsaveimage(a, \"/no/such/folder/a.tif\", 5)\n"));
    EXPECT_FALSE(failed.completed);
    // The alerts are joined because the message looked for need not be the first; the writer
    // reports before the script error does.
    EXPECT_TRUE(failed.alerts.join(QLatin1Char('|')).contains(QLatin1String("SaveImage: /no/such/folder/a.tif could not be written")));
}

TEST_F(FileSaveOpenBuiltins, VolumesSaveAsStacksAndStacksOpenByTheirSuffix)
{
    // No file type is given, so the suffix decides. Each pixel is its section number plus its
    // column, which makes both visible in one value.
    const auto run = RunBuiltinScript(QStringLiteral("image3d v(4, 3, 5) = iplane + icol\nsaveimage(v, \"v.mrc\")\n"
                                                     "imagestack s := openstack(\"v.mrc\")\n"),
                                      {"s"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    TImageStack* stack = run["s"]->ImageStack();
    ASSERT_TRUE(stack);
    ASSERT_EQ(stack->GetCount(), 5);
    const TImage* third = stack->GetImage(2);
    ASSERT_TRUE(third);
    // Section 2, column 3: 2 + 3 = 5. Sections read in reverse order would agree in this middle
    // one, so the count and the column carry the check.
    EXPECT_FLOAT_EQ(third->GetPixelValue(3, 1), 2 + 3);
    // The suffix is searched, letter case ignored: "MRC" and "mrcx" read as
    // MRC; "tif" holds no stack suffix and gives no value and no error.
    ASSERT_TRUE(QFile::copy(Path("v.mrc"), Path("v.mrcx")));
    // The copies have identical bytes, so a difference in the outcome can come from the name
    // alone.
    ASSERT_TRUE(QFile::copy(Path("v.mrc"), Path("w.MRC")));
    ASSERT_TRUE(QFile::copy(Path("v.mrc"), Path("v.tif")));
    // The "v.tif" call stands as a statement of its own, because it gives no value that could be
    // assigned.
    const auto other = RunBuiltinScript(QStringLiteral("imagestack x := openstack(\"v.mrcx\")\n"
                                                       "imagestack y := openstack(\"w.MRC\")\nopenstack(\"v.tif\")\n"),
                                        {"x", "y"});
    EXPECT_TRUE(other.completed) << other.FirstAlert().toStdString();
    EXPECT_TRUE(other.alerts.isEmpty());
    for (const char* name : {"x", "y"}) {
        ASSERT_TRUE(other[name]->ImageStack()) << name;
        EXPECT_EQ(other[name]->ImageStack()->GetCount(), 5) << name;
    }
    // A file of one image opens as a stack of that image.
    const auto one = RunBuiltinScript(
        QStringLiteral("image a(4, 3) = icol + 10 * irow\nsaveimage(a, \"one.mrc\", 7)\nimagestack s := openstack(\"one.mrc\")\n"),
        {"s"});
    ASSERT_TRUE(one.completed) << one.FirstAlert().toStdString();
    ASSERT_TRUE(one["s"]->ImageStack());
    ASSERT_EQ(one["s"]->ImageStack()->GetCount(), 1);
    ASSERT_TRUE(one["s"]->ImageStack()->GetImage(0));
    // Column 3 of row 2 holds 3 + 10 * 2 = 23.
    EXPECT_FLOAT_EQ(one["s"]->ImageStack()->GetImage(0)->GetPixelValue(3, 2), 23);
    // openstack() finds no file here because gChosenPath is still empty from SetUp; this block
    // therefore has to stay ahead of the assignment further down.
    const builtin_test_support::TStopCase cases[] = {
        {"imagestack s := openstack(3)", "OpenStack must be called with a string"},
        {"imagestack s := openstack()", "No image chosen"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
    // A missing file is told by name, then the script stops.
    for (const char* script : {"imagestack s := openstack(\"missing.mrc\")", "image s = sinogram(\"missing.txt\")"}) {
        // Each script must raise two alerts, the reader's with the file name and then the I/O
        // error that ends the run.
        const auto missing = RunBuiltinScript(QString::fromLatin1(script));
        EXPECT_FALSE(missing.completed) << script;
        ASSERT_EQ(missing.alerts.size(), 2) << script;
        EXPECT_TRUE(missing.alerts[0].contains(QLatin1String("missing."))) << script;
        EXPECT_TRUE(missing.alerts[1].contains(QLatin1String("Error: I/O Error"))) << script;
    }
    // The dialog form reads the chosen file.
    gChosenPath = Path("v.mrc");
    const auto chosen = RunBuiltinScript(QStringLiteral("imagestack s := openstack()\n"), {"s"});
    ASSERT_TRUE(chosen.completed) << chosen.FirstAlert().toStdString();
    ASSERT_TRUE(chosen["s"]->ImageStack());
    EXPECT_EQ(chosen["s"]->ImageStack()->GetCount(), 5);
    // A chosen file of one image is no stack: an alert naming it, no value, the script goes on.
    gChosenPath = Path("one.mrc");
    // By name this same file opened as a stack of one image. Through the dialog it gives no value,
    // so the call is not assigned and the next statement shows that the script carries on.
    const auto single = RunBuiltinScript(QStringLiteral("openstack()\nnumber after = 1\n"), {"after"});
    EXPECT_TRUE(single.completed) << single.FirstAlert().toStdString();
    ASSERT_EQ(single.alerts.size(), 1);
    EXPECT_TRUE(single.alerts[0].endsWith(QLatin1String("is not a Stack Image"))) << single.alerts[0].toStdString();
    EXPECT_EQ(single.Number("after"), 1.0f);
}

TEST_F(FileSaveOpenBuiltins, ImagesFromTheOpenDialog)
{
    // Column minus row, so pixel (2, 1) is 2 - 1 = 1. The run also puts the file in the default
    // folder, where the dialog answer below points.
    const auto saved = RunBuiltinScript(QStringLiteral("image a(3, 2) = icol - irow\nsaveimage(a, \"d.tif\", 5)\n"));
    ASSERT_TRUE(saved.completed) << saved.FirstAlert().toStdString();
    gChosenPath = Path("d.tif");
    // open() and openimage() without a name ask for the file too.
    const auto run = RunBuiltinScript(QStringLiteral("image b := openimagewithdialog()\nimage c := openwithdialog()\n"
                                                     "image d := open()\nimage e := openimage()\n"),
                                      {"b", "c", "d", "e"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // The two dialog calls and the two open calls without a name must lead to the same file and
    // the same pixel.
    for (const char* name : {"b", "c", "d", "e"}) {
        ASSERT_TRUE(run[name]->Image()) << name;
        EXPECT_FLOAT_EQ(run[name]->Image()->GetPixelValue(2, 1), 1.0f) << name;
    }
    // With windows, the dialog's image is shown and the script refers to that very image.
    static std::vector<TImage*> shownImages;
    // Static like the list above, so that the lambda needs no capture. It points at a local host
    // and is read just while the hooks are installed.
    static testsupport::DisplayListHost* window = nullptr;
    testsupport::DisplayListHost host;
    window = &host;
    // Kept for restoring, because the window hooks are not among the things the fixture puts back.
    const TImageWindowHooks oldHooks = ImageWindowHooks();
    TImageWindowHooks hooks;
    // Plays the program opening a window: it attaches the host to the image and notes the pointer,
    // so the test can look at the shown image after the script has ended.
    hooks.openWindow = [](TImage* image) {
        image->SetWindow(window);
        shownImages.push_back(image);
    };
    SetImageWindowHooks(hooks);
    const auto shown = RunBuiltinScript(QStringLiteral("image b := openimagewithdialog()\nnumber v = getpixel(b, 2, 1)\n"
                                                       "b = 5\n"),
                                        {"v"});
    // Restored before the ASSERT, which could otherwise leave hooks behind that point at a
    // destroyed host.
    SetImageWindowHooks(oldHooks);
    EXPECT_TRUE(shown.completed) << shown.FirstAlert().toStdString();
    ASSERT_EQ(shownImages.size(), 1u);
    // The script reads this pixel before its "b = 5", so it still has the value from the file, 2 -
    // 1 = 1.
    EXPECT_EQ(shown.Number("v"), 1.0f);
    EXPECT_FLOAT_EQ(shownImages[0]->GetPixelValue(2, 1), 5.0f); // the script's b is the shown image
    // No real window owns these images, so the test deletes them. The host is detached first,
    // which leaves no image tied to it while being destroyed.
    for (TImage* image : shownImages) {
        image->SetWindow(nullptr);
        delete image;
    }
    // The list is static and would otherwise keep dangling pointers for a repeated run.
    shownImages.clear();
    // The cases below expect a cancelled dialog, which needs an empty path.
    gChosenPath.clear();
    const builtin_test_support::TStopCase cases[] = {
        {"image b := openimagewithdialog()", "No image chosen"},
        {"image b := openimagewithdialog(1)", "parentheses expected"},
        {"image b := open()", "No image chosen"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
    // A chosen file that gives no image is nothing chosen; named, it is a
    // reader failure.
    for (const char* file : {"junk.xyz", "junk.tif"}) {
        // Closed explicitly, so the text is on disk before a reader is tried on it.
        QFile junk(Path(file));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not an image");
        junk.close();
    }
    // One suffix that is not an image type and one that is, with contents no reader can use.
    // Chosen in the dialog, both end as if nothing had been chosen.
    for (const char* file : {"junk.xyz", "junk.tif"}) {
        gChosenPath = Path(file);
        const auto chosen = RunBuiltinScript(QStringLiteral("image b := open()\n"));
        EXPECT_FALSE(chosen.completed) << file;
        EXPECT_TRUE(chosen.alerts.join(QLatin1Char('\n')).contains(QLatin1String("No image chosen"))) << file;
    }
    gChosenPath.clear();
    // The same unreadable file given by name ends with a different message, so the two routes are
    // told apart.
    const auto named = RunBuiltinScript(QStringLiteral("image b := open(\"%1\")\n").arg(Path("junk.tif")));
    EXPECT_FALSE(named.completed);
    EXPECT_TRUE(named.alerts.join(QLatin1Char('\n')).contains(QLatin1String("Image is nullptr")));
}

// A file name with a folder: while the file is written that folder is the
// default one; afterwards the default folder is as it was.
QString gFolderWhileWriting;
// The writers that the noting function passes its calls on to; they have to be set before it is
// installed.
TImageFileWriters gRealWriters;
// The folder must be read before the real writer is called and while the save is still in
// progress, since it is back to its old value once the script ends. The file is then written as
// usual, with the writer's own result returned.
bool WriteNotingFolder(TImage& image, const QString& path, int format, bool adopt)
{
    gFolderWhileWriting = gDefaultImageFolder;
    return gRealWriters.writeFile(image, path, format, adopt);
}

TEST_F(FileSaveOpenBuiltins, SaveUnderAFolderUsesItWhileWriting)
{
    QTemporaryDir other;
    // SetUp has already installed the real writers, so this copy holds a working writeFile to
    // forward to.
    gRealWriters = ImageFileWriters();
    TImageFileWriters noting = gRealWriters;
    // One function is replaced and the rest of the set stays real. TearDown later restores the
    // writers that were there before SetUp.
    noting.writeFile = WriteNotingFolder;
    SetImageFileWriters(noting);
    const auto run = RunBuiltinScript(
        QStringLiteral("image a(2, 2) = 1\nsaveimage(a, \"%1/there.tif\", 5)\n").arg(other.path()));
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_TRUE(QFile::exists(other.filePath(QStringLiteral("there.tif"))));
    // The folder seen during the write is an absolute path, so the expected one is brought to the
    // same form.
    EXPECT_EQ(gFolderWhileWriting, QFileInfo(other.path()).absoluteFilePath());
    EXPECT_EQ(gDefaultImageFolder, fDir.path());
    // A bare name is written in the default folder, which stays.
    ASSERT_TRUE(RunBuiltinScript(QStringLiteral("image a(2, 2) = 1\nsaveimage(a, \"here.tif\", 5)\n")).completed);
    // The note from the first save is overwritten here, which shows that this write passed through
    // the hook as well.
    EXPECT_EQ(gFolderWhileWriting, fDir.path());
    EXPECT_TRUE(QFile::exists(Path("here.tif")));
}

// What the save dialog was asked to show: its prompt and the file name it offered.
QString gSavePrompt, gSaveOffered;
// Records the question and takes its answer from gChosenPath. The last argument is unnamed because
// no test looks at it.
bool ChooseSaveFile(const QString& prompt, const QString& offered, QString* path, std::uint32_t)
{
    gSavePrompt = prompt;
    gSaveOffered = offered;
    return ChooseFile(path);
}

// The image member save() without a name asks for one and writes the file in
// the format its suffix names, which then opens with the same values.
TEST_F(FileSaveOpenBuiltins, ImageMemberSaveAsksAndWritesBySuffix)
{
    // Replaces the fixture's set as a whole: the save dialog gains an answer, while the text file,
    // folder and button dialogs have none in this test.
    TScriptDialogHooks hooks;
    hooks.openImageFileName = ChooseFile;
    hooks.saveFileName = ChooseSaveFile;
    SetScriptDialogHooks(hooks);
    // Both formats go through the same script, so the suffix of the chosen file is the one thing
    // that picks the writer.
    for (const char* name : {"asked.tif", "asked.mrc"}) {
        SCOPED_TRACE(name);
        gChosenPath = Path(name);
        const auto run = RunBuiltinScript(
            QStringLiteral("image a(5, 4) = icol + 10*irow - 7.25\na.setname(\"first\")\na.save()\n"
                           "image t := open(\"%1\")\n").arg(QLatin1String(name)),
            {"t"});
        ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
        EXPECT_EQ(gSavePrompt, QStringLiteral("Save Image as"));
        // The offered name is the one given with setname(), so it comes from the image and not
        // from the script variable a.
        EXPECT_EQ(gSaveOffered, QStringLiteral("first"));
        const TImage* back = run["t"]->Image();
        ASSERT_TRUE(back);
        ASSERT_EQ(back->Width(), 5);
        ASSERT_EQ(back->Height(), 4);
        // The expected value is worked out here because the script hands back just t. Pixel (4,
        // 3), for example, is 4 + 30 - 7.25 = 26.75.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_NEAR(back->GetPixelValue(x, y), float(x + 10 * y) - 7.25f, 1e-4f) << x << ", " << y;
    }
    // Cancelled, nothing is written and the script goes on.
    gChosenPath.clear();
    // Taken after the loop, so the two files written there are part of the listing the cancelled
    // save must leave unchanged.
    const QStringList filesBefore = QDir(fDir.path()).entryList(QDir::Files);
    const auto cancelled = RunBuiltinScript(QStringLiteral("image a(2, 2) = 1\na.save()\nprint(\"on\")\n"));
    EXPECT_TRUE(cancelled.completed);
    // The printed word proves that the statement after the cancelled save was reached.
    EXPECT_TRUE(cancelled.log.contains(QLatin1String("on")));
    EXPECT_EQ(QDir(fDir.path()).entryList(QDir::Files), filesBefore);
}

// Follows the default folder through a path, a choice, a cancel and two refusals; each step relies
// on the folder left by the one before.
TEST_F(FileSaveOpenBuiltins, WorkingFolderByPathOrDialog)
{
    QTemporaryDir next;
    // The bare name in saveimage shows that cd() takes effect at once, within the same script.
    const auto run = RunBuiltinScript(QStringLiteral("cd(\"%1\")\nimage a(2, 2) = 1\nsaveimage(a, \"here.tif\", 5)\n")
                                          .arg(next.path()));
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_EQ(gDefaultImageFolder, next.path());
    EXPECT_TRUE(QFile::exists(next.filePath(QStringLiteral("here.tif"))));
    // The folder is also stored in the application's settings, beyond the variable that saving
    // uses.
    EXPECT_EQ(QSettings().value(QStringLiteral("scripting/opendirectory")).toString(), next.path());
    // The dialog form: a chosen folder is taken, a cancel changes nothing.
    gChosenFolder = fDir.path();
    // Moves the folder back from next to the fixture's own, so a call that did nothing would be
    // noticed.
    ASSERT_TRUE(RunBuiltinScript(QStringLiteral("choosedirectory()\n")).completed);
    EXPECT_EQ(gDefaultImageFolder, fDir.path());
    gChosenFolder.clear();
    // The cancel goes through the other name of the dialog call, and the script still completes.
    ASSERT_TRUE(RunBuiltinScript(QStringLiteral("getdirectorydialog()\n")).completed);
    EXPECT_EQ(gDefaultImageFolder, fDir.path());
    const builtin_test_support::TStopCase cases[] = {
        {"setdirectory(\"/no/such/folder\")", "Could not set directory! A complete path such as /User/username must be used"},
        {"cd(3)", "Directory path must be a string"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
    // Neither refused call may have changed the folder before it stopped.
    EXPECT_EQ(gDefaultImageFolder, fDir.path());
}

TEST_F(FileSaveOpenBuiltins, TwoButtonQuestionSinogramAndRawExport)
{
    // AnswerQuestion now reports the first button, which the script sees as 1. The call with the
    // empty label gives 0 in spite of it, as no question is put.
    gAccept = true;
    const auto yes = RunBuiltinScript(QStringLiteral("number a = twobuttondialog(\"Go on?\", \"Yes\", \"No\")\n"
                                                     "number e = twobuttondialog(\"Go on?\", \"\", \"No\")\n"),
                                      {"a", "e"});
    ASSERT_TRUE(yes.completed) << yes.FirstAlert().toStdString();
    EXPECT_EQ(yes.Number("a"), 1.0f);
    EXPECT_EQ(yes.Number("e"), 0.0f);
    EXPECT_EQ(gQuestions, 1); // an empty label asks nothing
    // The same question with the other button: 0 is now an answer and no longer a sign that
    // nothing was asked.
    gAccept = false;
    const auto no = RunBuiltinScript(QStringLiteral("number a = twobuttondialog(\"Go on?\", \"Yes\", \"No\")\n"), {"a"});
    EXPECT_EQ(no.Number("a"), 0.0f);
    // Fewer than three texts: nothing is asked, nothing stops.
    gQuestions = 0;
    // Both calls stand alone as statements and are run together, so completion shows that neither
    // of them stops the script.
    const auto few = RunBuiltinScript(QStringLiteral("twobuttondialog(\"a\", \"b\")\ntwobuttondialog()\n"));
    EXPECT_TRUE(few.completed) << few.FirstAlert().toStdString();
    EXPECT_EQ(gQuestions, 0);

    // Three projections of four bins: bin 0 of every projection, then bin 1, ...
    QFile sino(Path("sino.txt"));
    ASSERT_TRUE(sino.open(QIODevice::WriteOnly));
    // The first line gives 3 projections and 4 bins, and each line after it holds one bin for the
    // three projections in turn. "5 6 7" is therefore the whole of bin 1.
    sino.write("3 4 1.0\n1 2 3 4\n5 6 7 8\n9 10 11 12\n");
    sino.close();
    // sinogram() without a name gets this file from the text dialog, so s and d must come out the
    // same.
    gChosenPath = Path("sino.txt");
    const auto read = RunBuiltinScript(QStringLiteral("image s = sinogram(\"sino.txt\")\nimage d = sinogram()\n"
                                                     "image e(3, 2) = icol * 5000 - irow * 3\nexportimage(e, \"e.raw\", 3, 1)\n"),
                                       {"s", "d"});
    ASSERT_TRUE(read.completed) << read.FirstAlert().toStdString();
    // sinogram() without a name asks for a sinogram text file.
    EXPECT_EQ(gTextTitle, QStringLiteral("Open Sinogram Text File"));
    EXPECT_EQ(gTextFilter, QStringLiteral("Text Files (*txt)"));
    for (const char* name : {"s", "d"}) {
        const TImage* s = read[name]->Image();
        ASSERT_TRUE(s) << name;
        ASSERT_EQ(s->Width(), 3);
        ASSERT_EQ(s->Height(), 4);
        // Column k is projection k: bin n of projection k is 1 + 3 n + k.
        EXPECT_FLOAT_EQ(s->GetPixelValue(1, 2), 8.0f) << name;
        // The first value of the last line, 1 + 3 * 3 + 0 = 10; together with the corner below it
        // would expose an image with its axes swapped.
        EXPECT_FLOAT_EQ(s->GetPixelValue(0, 3), 10.0f) << name;
        EXPECT_FLOAT_EQ(s->GetPixelValue(2, 0), 3.0f) << name;
    }
    // 16-bit signed values, most significant byte first (a range that fits
    // the type and spans a quarter of it is written unscaled).
    QFile raw(Path("e.raw"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    // Six pixels of two bytes each and nothing more, so the file has no header and the offsets
    // below start at 0.
    ASSERT_EQ(bytes.size(), 3 * 2 * 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Byte offset of the pixel: rows follow each other without padding. Pixel (0, 1)
            // starts at 2 * 3 = 6.
            const int k = 2 * (y * 3 + x);
            // QByteArray holds chars, which may be signed, so each goes through uint8 first. For
            // 5000, the bytes are 0x13 and 0x88; a sign-extended 0x88 would overwrite the high
            // byte. For -3 the bytes 0xFF and 0xFD make 65533, which is -3 as a signed 16-bit
            // value.
            const auto value = std::int16_t(std::uint16_t(std::uint8_t(bytes[k]) << 8 | std::uint8_t(bytes[k + 1])));
            EXPECT_EQ(value, x * 5000 - y * 3) << x << ", " << y;
        }
    // A second argument that is no text writes nothing and does not stop the run.
    const QStringList before = QDir(fDir.path()).entryList(QDir::Files);
    // The number 5 stands where the file name belongs. The statement after it shows that the
    // script went on, and the listing that no file appeared.
    const auto untitled = RunBuiltinScript(QStringLiteral("image f(2, 2) = 1\nexportimage(f, 5)\nnumber after = 1\n"),
                                           {"after"});
    EXPECT_TRUE(untitled.completed) << untitled.FirstAlert().toStdString();
    EXPECT_EQ(untitled.Number("after"), 1.0f);
    EXPECT_EQ(QDir(fDir.path()).entryList(QDir::Files), before);
    // A label that is not a text stops the run, whereas an empty label or too few arguments did
    // not. ExportImage likewise stops for a missing name or a type outside 1 to 10.
    const builtin_test_support::TStopCase cases[] = {
        {"image s = sinogram(4)", "Argument to sinogram(string filename) is not a string"},
        {"number a = twobuttondialog(\"a\", 1, \"b\")", "to TwoButtonDialog is not a string"},
        {"image e(2, 2) = 1\nexportimage(e)", "Wrong number of arguments to ExportImage(Image ,string filename"},
        {"number n = 1\nexportimage(n, \"x.raw\")", "Argument n to ExportImage is not an image"},
        {"image e(2, 2) = 1\nexportimage(e, \"x.raw\", 12)", "ExportImage: the data type must be between 1 and 10"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
}

} // namespace files_save_open_test
