// File-name built-ins: suffixes are cut only in the last part of a path.
#include "BuiltinTestSupport.h"
#include "core/numerics/TString.h"
#include <QDir>
#include <gtest/gtest.h>

namespace files_names_test {

using builtin_test_support::RunBuiltinScript;

// The path cases run one script each, so a failure names its path. The folder query and the
// refused calls follow.
TEST(FileBuiltins, BaseNamesAndFolder)
{
    // The dot has to lie in the last part of the path: "/data/run.1/image" keeps its dot because a
    // slash follows it, and a backslash separates parts in the same way. One suffix goes per call,
    // so "image.tar.gz" becomes "image.tar".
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
        // The doubled backslashes of the C++ literal are single ones in the script text, so this
        // also shows that the script's string keeps them as they are.
        const auto run =
            RunBuiltinScript(QStringLiteral("string b = pathextractbasename(\"%1\")\n").arg(QLatin1String(c.path)), {"b"});
        ASSERT_TRUE(run.completed) << c.path << ": " << run.FirstAlert().toStdString();
        EXPECT_EQ(run["b"]->String()->ToQString(), QLatin1String(c.base)) << c.path;
    }
    const auto dir = RunBuiltinScript(QStringLiteral("string d = getdirectory()\n"), {"d"});
    ASSERT_TRUE(dir.completed);
    // The test sets no folder of its own, so the expected answer is the current folder of the
    // process.
    EXPECT_EQ(dir["d"]->String()->ToQString(), QDir::currentPath());
    const builtin_test_support::TStopCase cases2[] = {
        {"string b = pathextractbasename(3)", "is not a string"},
        {"string b = pathextractbasename()", "Wrong number of arguments to PathExtractBaseName(String)"},
        {"string d = getdirectory(1)", "parentheses expected"},
    };
    builtin_test_support::ExpectScriptsStop(cases2);
}

} // namespace files_names_test

#include "fileformats/open/OpenImageFile.h"
#include "fileformats/open/OpenQuestions.h"
#include "fileformats/open/RawImport.h"
#include "image/PixelDataType.h"
#include "image/TImage.h"
#include "support/TestSupport.h"
#include <QFile>
#include <QTemporaryDir>
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"

namespace files_names_test {

// 4 x 3 floats 0 ... 11, as raw bytes.
bool WriteTwelveFloats(const QString& path)
{
    // The file closes when f goes out of scope on return, so its 48 bytes are written out before a
    // script opens it. False is returned just for a file that cannot be opened; the writes
    // themselves are not checked.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    for (int i = 0; i < 12; ++i) {
        const float v = float(i);
        // Writes the four bytes of the float in the machine's own byte order, with no header.
        // Pixel i holds the value i, which lets a reader's pixel order be checked from a single
        // value.
        f.write(reinterpret_cast<const char*>(&v), sizeof v);
    }
    return true;
}

TEST(FileBuiltins, OpenBySuffixAndRawSizesCheckedAgainstTheFile)
{
    const QString ser = testsupport::RealDataPath(QStringLiteral("tia/16_STOimage_1.ser"));
    const auto run = RunBuiltinScript(QStringLiteral("image img := open(\"%1\")\nnumber w = getwidth(img)\n").arg(ser),
                                      {"img", "w"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    ASSERT_TRUE(run["img"]->Image());
    // The width is asked through the script as well, so the opened image is shown to be usable
    // there and not just present in the result.
    EXPECT_GT(run.Number("w"), 0);
    // A raw file of 4 x 3 floats: read whole, refused when asked for more.
    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("pixels.bin2"));
    ASSERT_TRUE(WriteTwelveFloats(raw));
    // Numbers are rounded to the nearest whole number: 3.5 x 2.5 reads 4 x 3,
    // and a swap flag of 0.4 counts as 0.
    const auto rawRun = RunBuiltinScript(QStringLiteral("image r := open(\"%1\", 3.5, 2.5, 7.4, 0.4, 0.4)\n").arg(raw), {"r"});
    ASSERT_TRUE(rawRun.completed) << rawRun.FirstAlert().toStdString();
    ASSERT_EQ(rawRun["r"]->Image()->Width(), 4);
    ASSERT_EQ(rawRun["r"]->Image()->Height(), 3);
    // Pixel (3, 2) of a 4 x 3 image is number 2 * 4 + 3 = 11, and the value equals the number. A
    // wrong width, type or byte order would give something else here.
    EXPECT_FLOAT_EQ(rawRun["r"]->Image()->GetPixelValue(3, 2), 11);
    // 4 x 4 asks for 16 pixels where the file holds 12 floats. The finished scripts are kept as
    // std::string because the temporary QString they come from is gone at the end of the
    // statement.
    const std::string tooBig = QStringLiteral("image r := open(\"%1\", 4, 4)").arg(raw).toStdString();
    const std::string unknown = QStringLiteral("image r := open(\"%1\")").arg(dir.filePath(QStringLiteral("x.png"))).toStdString();
    const std::string map = QStringLiteral("image r := open(\"%1\")").arg(dir.filePath(QStringLiteral("x.map"))).toStdString();
    // Both files are created so that the alert is about the suffix; without them the open could
    // fail as a missing file instead.
    for (const char* name : {"x.png", "x.map"}) {
        QFile file(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not read");
    }
    // A wrong argument type stops the run directly, unlike the cases below, which must produce two
    // alerts.
    const builtin_test_support::TStopCase cases[] = {
        {"image r := open(3)", "openimage must be called with a string"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
    // A missing file or an unknown suffix: an alert first, then the run stops.
    struct AlertCase {
        // Owns its script text, since some scripts are built at run time from the temporary
        // folder. The alert is compared whole, whereas error is looked for inside the second
        // message.
        std::string script;
        QString alert;
        const char* error;
    } const alerted[] = {
        {unknown, QStringLiteral("Cannot read the image. Invalid Image file extension"), "Image is nullptr"},
        {map, QStringLiteral("Cannot read the image. Invalid Image file extension"), "Image is nullptr"},
        {tooBig, QStringLiteral("The file %1 could not be read").arg(raw), "I/O Error"},
        {"image r := open(\"/no/such/file.tif\")", QStringLiteral("The file /no/such/file.tif was not found"),
         "I/O Error"},
        {"image r := open(\"/no/such/file.tif\", -4, 3)", QStringLiteral("The file /no/such/file.tif was not found"),
         "I/O Error"},
    };
    // In the last case the width is negative as well, yet the missing file is what gets reported.
    for (const AlertCase& c : alerted) {
        const auto run = RunBuiltinScript(QString::fromStdString(c.script));
        EXPECT_FALSE(run.completed) << c.script;
        // An ASSERT, because the two lines after it index the list.
        ASSERT_EQ(run.alerts.size(), 2) << c.script << " -> " << run.alerts.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(run.alerts[0], c.alert);
        EXPECT_TRUE(run.alerts[1].contains(QLatin1String(c.error))) << run.alerts[1].toStdString();
    }
}

// A file of several sections opens as what the reader made of it: an image
// stack (headless, and when the user chooses a stack) or a volume, with every
// section's pixels, not just the one a window would show first.
TEST(FileBuiltins, OpenGivesTheStackOrVolumeOfAMultiSectionFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ramp.mrc"));
    {
        // The volume lives in a block of its own, so it is gone before the scripts run and the
        // values below can come from the file alone.
        TImage3D v(5, 4, 3, 1);
        float* data = static_cast<float*>(v.GetData()->Data());
        // 5 * 4 * 3 = 60 values, x running fastest and the section slowest. The last pixel (4, 3,
        // 2) is number 4 + 5 * (3 + 4 * 2) = 59, the value looked for in both the stack and the
        // volume.
        for (int i = 0; i < 60; ++i)
            data[i] = float(i);
        ASSERT_TRUE(v.SaveAsMRC(path));
    }
    const auto stackRun = RunBuiltinScript(QStringLiteral("imagestack k := openimage(\"%1\")\n").arg(path), {"k"});
    ASSERT_TRUE(stackRun.completed) << stackRun.FirstAlert().toStdString();
    ASSERT_TRUE(stackRun["k"]->ImageStack());
    // No question hook has been set by this test yet, so this is the answer given without a user:
    // a stack.
    ASSERT_EQ(stackRun["k"]->ImageStack()->GetCount(), 3);
    EXPECT_FLOAT_EQ(stackRun["k"]->ImageStack()->GetImage(2)->GetPixelValue(4, 3), 59.0f);

    // The whole set of questions is copied, one answer is replaced and the set is put back
    // afterwards, which leaves the other questions as they were.
    const TOpenQuestions before = OpenQuestions();
    TOpenQuestions questions = before;
    // The choice goes out through the pointer, and the return value true says that the question
    // was answered rather than cancelled.
    questions.mrcStackOrVolume = [](bool* asStack) {
        *asStack = false;
        return true;
    };
    SetOpenQuestions(questions);
    const auto volumeRun = RunBuiltinScript(QStringLiteral("image3d v := openimage(\"%1\")\n").arg(path), {"v"});
    // Put back before the ASSERTs, which could leave the test early.
    SetOpenQuestions(before);
    ASSERT_TRUE(volumeRun.completed) << volumeRun.FirstAlert().toStdString();
    const TImage3D* volume = volumeRun["v"]->Image3D();
    ASSERT_TRUE(volume);
    ASSERT_EQ(volume->Nz(), 3);
    EXPECT_FLOAT_EQ(*volume->GetData()->At(4, 3, 2), 59.0f);
}

// A one-argument open opens as the program's Open Image does: a suffix that
// holds "dat", "raw", "wav" or "bin" through the raw import dialog ("bin2"
// too), ".emd/.hdf/.h5" in the HDF inspector, whose data sets the user picks.
TEST(FileBuiltins, OpenHandsRawFilesToTheImportDialogAndHDFToTheInspector)
{
    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("pixels.bin2"));
    ASSERT_TRUE(WriteTwelveFloats(raw));
    // Static, so that the lambda can count without capturing anything.
    static int asked = 0;
    // The initialiser of a static runs once per process, so a repeated run of this test needs the
    // reset.
    asked = 0;
    const TOpenQuestions before = OpenQuestions();
    TOpenQuestions questions = before;
    // Fills in what the user would type: 4 x 3 pixels of 4 bytes make 48 bytes, the exact size of
    // the file.
    questions.rawImport = [](TRawImportRecord* record) {
        ++asked;
        record->width = 4;
        record->height = 3;
        record->dataType = kPixelFloat32;
        record->bytesPerPixel = 4;
        return true;
    };
    SetOpenQuestions(questions);
    const auto rawRun = RunBuiltinScript(QStringLiteral("image r := open(\"%1\")\n").arg(raw), {"r"});
    SetOpenQuestions(before);
    ASSERT_TRUE(rawRun.completed) << rawRun.FirstAlert().toStdString();
    // One question for one open: the suffix "bin2" has reached the import dialog through the "bin"
    // it contains, and has not asked twice.
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(rawRun["r"]->Image());
    EXPECT_FLOAT_EQ(rawRun["r"]->Image()->GetPixelValue(3, 2), 11);

    QString inspected;
    // The lambda refers to the local variable inspected, so the opener has to be cleared before
    // this test returns.
    SetHDFInspectorOpener([&](const QString& path) { inspected = path; });
    const QString emd = testsupport::RealDataPath(QStringLiteral("emd/example_image.emd"));
    const auto hdf = RunBuiltinScript(QStringLiteral("image h := open(\"%1\")\n").arg(emd));
    SetHDFInspectorOpener({});
    EXPECT_EQ(inspected, emd);
    // The inspector takes the file and the call itself yields no image, so the assignment to h
    // stops the script even though the right path was handed over.
    EXPECT_FALSE(hdf.completed);
    EXPECT_TRUE(hdf.FirstAlert().contains(QStringLiteral("Image is nullptr"))) << hdf.FirstAlert().toStdString();
}

} // namespace files_names_test
