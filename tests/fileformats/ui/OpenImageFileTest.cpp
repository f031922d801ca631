// Opening by suffix into image objects: the dispatch, the real files with
// their documented sizes (multi-frame files as stacks), numbered series, the
// raw import and MRC option dialogs, and the text-line reader.
#include "app/services/RecentFiles.h"
#include "core/Alerts.h"
#include "core/platform/PhysicalMemory.h"
#include "core/ui/DialogRunner.h"
#include "fileformats/mrc/MRCFile.h"
#include "fileformats/mrc/OpenMRCFile.h"
#include "fileformats/ui/OpenMRCFileDialog.h"
#include "fileformats/ui/FileFormatWindowSeams.h"
#include "fileformats/open/ImageFromFileData.h"
#include "fileformats/open/ImageStackFromFiles.h"
#include "fileformats/ui/ImportRawImageDialog.h"
#include "fileformats/open/OpenImageFile.h"
#include "fileformats/open/RawImport.h"
#include "fileformats/save/ImageWriters.h"
#include "core/TObjectInfo.h"
#include "fileformats/open/ReadLineFromBuffer.h"
#include "image/TImage.h"
#include "imagewindow/ImageFromFile.h"
#include "imagewindow/TImageWindow.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"
#include "support/TestSupport.h"
#include "fileformats/FixtureWriters.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QtEndian>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

using testsupport::AlertRecorder;
using testsupport::RealDataPath;

namespace {

// Owns what OpenImageFile() returned, so an ASSERT that leaves the test early still frees it. The
// destructor also runs for a failed open, passing null to DeleteOpenedImage().
struct OpenedImage {
    TImage* image = nullptr;
    explicit OpenedImage(TImage* i) : image(i) {}
    ~OpenedImage() { DeleteOpenedImage(image); }
    TImage* operator->() const { return image; }
    explicit operator bool() const { return image != nullptr; }
};

// Answers every modal dialog with `answer`; restores exec() when it ends.
struct DialogAnswer {
    // There is one hook for the whole program and the destructor clears it instead of bringing
    // back an earlier one. Two answers must therefore not overlap: when the inner one ended, the
    // outer one would be gone too.
    explicit DialogAnswer(std::function<int(QDialog*)> answer) { SetModalDialogHook(std::move(answer)); }
    ~DialogAnswer() { SetModalDialogHook({}); }
};

// Answers the raw import dialog as a user fills it: the group of several
// images checked, then the named fields typed in order.
std::function<int(QDialog*)> FillRawImport(std::vector<std::pair<const char*, const char*>> fields)
{
    // The fields are captured by value because the returned function outlives this call.
    return [fields](QDialog* d) {
        auto* raw = dynamic_cast<TImportRawImageDialog*>(d);
        // Any other dialog, such as a question that follows the import dialog, is answered with a
        // cancel.
        if (!raw)
            return int(QDialog::Rejected);
        raw->multiImageFile->setChecked(true);
        // The names are the object names of the line edits and have to match exactly, since
        // findChild() returns null for an unknown one.
        for (const auto& [name, text] : fields)
            raw->findChild<QLineEdit*>(QLatin1String(name))->setText(QLatin1String(text));
        // The hook stands in for exec(), so it has to accept the dialog itself and return the
        // matching result code.
        raw->accept();
        return int(QDialog::Accepted);
    };
}

// The stack behind an opened image, or null.
TImageStack* OwningStack(TImage* image)
{
    // A null image gives null here as well, because dynamic_cast passes null through.
    auto* stackImage = dynamic_cast<TStackImage*>(image);
    return stackImage ? stackImage->GetOwningStack() : nullptr;
}

// googletest builds a new fixture for each test, so each has its own folder and a settings file in
// it. That is why StoredFolder() is empty until the test opens something.
class OpenImageFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        // This comes before any file is opened, because a successful open stores its folder in the
        // settings.
        SetSettingsFileForTests(fDir.filePath("settings.ini"));
        InstallFileFormatWindowSeams();
    }
    void TearDown() override { SetSettingsFileForTests(QString()); }
    QString Path(const QString& name) const { return fDir.filePath(name); }
    // Reads through a new settings object each time, so it sees what has been stored and not a
    // copy kept by the test. A missing value gives an empty string.
    static QString StoredFolder()
    {
        std::unique_ptr<QSettings> s(NewSettings());
        return s->value("images/opendirectory").toString();
    }
    // ASSERT needs a function that returns void. A failure in here marks the test as failed but
    // leaves only this function, so the caller carries on.
    static void WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The values count upwards from first through all sections, so a pixel tells where it came
    // from: (x, y) of section k holds first + k * w * h + y * w + x.
    static void WriteMRC(const QString& path, int w, int h, int sections, float first)
    {
        TImageFileData d;
        d.width = w;
        d.height = h;
        d.depth = sections;
        d.pixelDataType = kPixelFloat32;
        d.pixels.resize(size_t(w) * h * sections * 4);
        auto* f = reinterpret_cast<float*>(d.pixels.data());
        for (int i = 0; i < w * h * sections; ++i)
            f[i] = first + float(i);
        QString error;
        ASSERT_TRUE(WriteMRCFile(path, d, error)) << error.toStdString();
    }
    QTemporaryDir fDir;
};

} // namespace

TEST_F(OpenImageFileTest, SuffixPicksTheReader)
{
    // Which step a garbage file reaches tells the reader the suffix picked.
    struct Case { const char* name; const char* expect; };
    // The mixed case of the names shows that the suffix is matched without regard to case. The
    // expected text is the import dialog or a part of the alert that the chosen reader gives for
    // garbage.
    const Case cases[] = {
        {"a.DAT", "raw dialog"},   {"a.Data", "raw dialog"}, {"a.binebn", "raw dialog"},
        {"a.TIFF", "a.TIFF"},      {"a.mrcs", "a.mrcs"},     {"a.hdf5", "HDF 5"},
        {"a.png", "Invalid Image file extension"}, {"a.map", "Invalid Image file extension"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Path(c.name), QByteArray(40, 'x'));
        QString shown;
        // Noting the dialog and then cancelling it ends the import before any data is read.
        DialogAnswer answer([&](QDialog* d) {
            if (dynamic_cast<TImportRawImageDialog*>(d))
                shown = "raw dialog";
            return int(QDialog::Rejected);
        });
        AlertRecorder alerts;
        OpenedImage image(OpenImageFile(Path(c.name)));
        EXPECT_FALSE(image);
        // A dialog counts before the alerts, so for the raw suffixes only the dialog decides the
        // result.
        const QString seen = shown.isEmpty() ? alerts.Alerts().join("|") : shown;
        EXPECT_TRUE(seen.contains(c.expect)) << seen.toStdString();
        // Nothing opened: the remembered folder stays as it was.
        EXPECT_TRUE(StoredFolder().isEmpty());
    }
    // This file was never written, yet the alert is about the suffix: a suffix that is not taken
    // is reported whether or not the file exists.
    AlertRecorder alerts;
    EXPECT_FALSE(OpenImageFile(Path("b.png")));
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts().first(), "Cannot read the image. Invalid Image file extension");
}

TEST_F(OpenImageFileTest, RealFilesOpenWithTheirSizesAndFramesAsStacks)
{
    struct Case { const char* file; int w, h, frames; bool complex; bool volume; };
    // frames is the number of images expected in a stack, or of sections in a volume. volume picks
    // the answer given to the MRC question. Sizes such as 64 x 65 x 66 differ along each axis, so
    // a mix-up of the axes would show.
    const Case cases[] = {
        {"dm/2D_test-1.dm3", 2, 2, 1, false, false},   {"dm/2D_test-2.dm4", 2, 2, 1, false, false},
        {"dm/2D_test-3.dm3", 2, 2, 1, true, false},    {"dm/2D_test-5.dm4", 2, 2, 1, true, false},
        {"dm/2D_test-6.dm3", 2, 2, 1, false, false},   {"dm/2D_test-7.dm4", 2, 2, 1, false, false},
        {"dm/3D_int16_64_65_66.dm4", 64, 65, 66, false, false},
        {"tia/64x64_TEM_images_acquire_1.ser", 64, 64, 1, false, false},
        {"tia/64x64x5_TEM_preview_1.ser", 64, 64, 5, false, false},
        {"tia/16_STOimage_1.ser", 1024, 1024, 1, false, false},
        {"tiff/test_loading_image_saved_with_DM.tif", 68, 68, 1, false, false},
        {"tiff/olympus_SIS.tif", 112, 101, 1, false, false},
        {"mrc/temp.mrc", 128, 128, 3, false, false},
        {"mrc/temp.mrc", 128, 128, 3, false, true},
        {"mrc/EMD-3197.map", 20, 20, 20, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.volume ? " as volume" : ""));
        int dialogs = 0;
        DialogAnswer answer([&](QDialog* d) {
            auto* mrc = dynamic_cast<TOpenMRCFileDialog*>(d);
            if (!mrc)
                return int(QDialog::Rejected);
            // Counts MRC questions only, since other dialogs were turned away above.
            ++dialogs;
            (c.volume ? mrc->VolumeButton() : mrc->StackButton())->setChecked(true);
            mrc->accept();
            return int(QDialog::Accepted);
        });
        // A density map from the data bank comes named ".map", which the
        // opener does not take: open a copy named ".mrc".
        QString path = RealDataPath(c.file);
        if (path.endsWith(".map")) {
            const QString copy = Path("EMD-3197.mrc");
            // QFile::copy() does not overwrite, so an older copy has to go first.
            QFile::remove(copy);
            ASSERT_TRUE(QFile::copy(path, copy));
            path = copy;
        }
        AlertRecorder alerts;
        OpenedImage image(OpenImageFile(path));
        ASSERT_TRUE(image) << alerts.Alerts().join("|").toStdString();
        EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join("|").toStdString();
        EXPECT_EQ(image->Width(), c.w);
        EXPECT_EQ(image->Height(), c.h);
        EXPECT_EQ(image->IsComplex(), c.complex);
        EXPECT_FALSE(image->IsModified());
        // The question is asked once for an MRC file with several sections and not for any other
        // file here. The test looks at c.file because path may by now be the copy in the temporary
        // folder.
        EXPECT_EQ(dialogs, QString(c.file).contains("mrc/") && c.frames > 1 ? 1 : 0);
        auto* stackImage = dynamic_cast<TStackImage*>(image.image);
        auto* section = dynamic_cast<TSectionImage*>(image.image);
        if (c.volume) {
            // The volume itself is not what is returned: the image shows one of its sections, and
            // the volume is reached through it.
            ASSERT_NE(section, nullptr);
            EXPECT_EQ(section->GetVolume()->Nz(), c.frames);
        } else if (c.frames > 1) {
            ASSERT_TRUE(stackImage && stackImage->GetOwningStack());
            EXPECT_EQ(stackImage->GetOwningStack()->GetCount(), c.frames);
            // The image handed back is the stack's current one, and that is the first frame.
            EXPECT_EQ(stackImage->GetOwningStack()->GetCurrentIndex(), 0);
        } else {
            // A single frame has to be a plain image, neither part of a stack nor a section of a
            // volume.
            EXPECT_EQ(stackImage, nullptr);
            EXPECT_EQ(section, nullptr);
        }
        // The codes are the same whether the file was opened as a stack or as a volume.
        if (QString(c.file).startsWith("mrc/")) {
            EXPECT_EQ(image->FileKind(), 5);
            EXPECT_EQ(image->SaveFormat(), 7);
        }
        // A successful open stores the folder of the file that was really read, which for the
        // renamed map is the temporary folder.
        EXPECT_EQ(StoredFolder(), QFileInfo(path).absolutePath());
    }
}

TEST_F(OpenImageFileTest, TwoByTwoValuesAndCalibrationArriveInTheImage)
{
    OpenedImage image(OpenImageFile(RealDataPath("dm/2D_test-2.dm3")));
    ASSERT_TRUE(image);
    // The first argument of GetPixelValue() is the column: the values 1, 2, 3, 4 lie row by row,
    // so (1, 0) is 2 and (0, 1) is 3.
    EXPECT_FLOAT_EQ(image->GetPixelValue(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(image->GetPixelValue(1, 0), 2.0f);
    EXPECT_FLOAT_EQ(image->GetPixelValue(0, 1), 3.0f);
    EXPECT_FLOAT_EQ(image->GetPixelValue(1, 1), 4.0f);
    EXPECT_EQ(image->FileKind(), 2);

    OpenedImage ser(OpenImageFile(RealDataPath("tia/64x64_TEM_images_acquire_1.ser")));
    ASSERT_TRUE(ser);
    EXPECT_NEAR(ser->XScale(), 6.2818, 1e-3); // nm per pixel
    EXPECT_EQ(ser->FileKind(), 7);
    // The image is named after the file without its folder and suffix.
    EXPECT_EQ(ser->GetName(), "64x64_TEM_images_acquire_1");
}

// A DM4 file's images share the calibration one of them carries, and its
// three-dimensional blocks make one stack.
TEST_F(OpenImageFileTest, DM4ImagesShareTheCalibrationAndBlocksOneStack)
{
    fixtures::DMImage calibrated;
    calibrated.data = fixtures::Floats({1, 2, 3, 4});
    // Only the first of the two images has a scale and a unit. Its size stays at the default,
    // which is 2 x 2 to match the four values.
    calibrated.scale = calibrated.yScale = 0.5f;
    calibrated.units = "nm";
    fixtures::DMImage plain;
    plain.width = 3;
    plain.data = fixtures::Floats({5, 6, 7, 8, 9, 10});
    ASSERT_TRUE(fixtures::WriteBytes(Path("two.dm4"), fixtures::MakeDMFile(4, {calibrated, plain})));
    {
        OpenedImage image(OpenImageFile(Path("two.dm4")));
        ASSERT_TRUE(image);
        // A width of 3 and a first value of 5 identify the second image, which has no calibration
        // of its own. The 0.5 nm below can only have come from the first.
        EXPECT_EQ(image->Width(), 3);
        EXPECT_FLOAT_EQ(image->GetPixelValue(0, 0), 5.0f);
        EXPECT_FLOAT_EQ(image->XScale(), 0.5f);
        EXPECT_FLOAT_EQ(image->YScale(), 0.5f);
        EXPECT_EQ(image->GetCalibrationUnit(), kUnitNanometer);
    }

    // Two blocks of 2 x 2 slices, two and three deep, whose values run on from one to the next.
    // Slice k of the joined stack therefore starts with 4 * k: slice 3 starts with 12, the second
    // slice of the second block.
    fixtures::DMImage first, second;
    first.depth = 2;
    first.data = fixtures::Floats({0, 1, 2, 3, 4, 5, 6, 7});
    second.depth = 3;
    second.data = fixtures::Floats({8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19});
    ASSERT_TRUE(fixtures::WriteBytes(Path("blocks.dm4"), fixtures::MakeDMFile(4, {first, second})));
    OpenedImage image(OpenImageFile(Path("blocks.dm4")));
    ASSERT_TRUE(image);
    TImageStack* stack = OwningStack(image.image);
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(stack->GetCount(), 5);
    for (int k = 0; k < 5; ++k) {
        EXPECT_FLOAT_EQ(stack->GetImage(k)->GetPixelValue(0, 0), float(4 * k)) << k;
        EXPECT_FLOAT_EQ(stack->GetImage(k)->GetPixelValue(1, 1), float(4 * k + 3)) << k;
        // Each image of the stack carries the code 3, where the DM3 file in the test above gives
        // 2.
        EXPECT_EQ(stack->GetImage(k)->FileKind(), 3) << k;
    }
}

// A one-line data set from a DM file is a spectrum, not an image of the
// format: it keeps the codes a new image starts with.
TEST_F(OpenImageFileTest, DMSpectraCarryNoImageFileCodes)
{
    fixtures::DMImage line;
    line.width = 4;
    line.height = 1;
    line.data = fixtures::Floats({1, 2, 3, 4});
    ASSERT_TRUE(fixtures::WriteBytes(Path("line.dm4"), fixtures::MakeDMFile(4, {line})));
    // One spectrum is written by the test in the DM4 format and one is a real DM3 file, so both
    // versions are covered.
    for (const QString& path : {Path("line.dm4"), RealDataPath("dm/08_carbon.dm3")}) {
        SCOPED_TRACE(path.toStdString());
        AlertRecorder alerts;
        OpenedImage image(OpenImageFile(path));
        ASSERT_TRUE(image) << alerts.Alerts().join("|").toStdString();
        EXPECT_EQ(image->Height(), 1);
        EXPECT_EQ(image->FileKind(), 0);   // raw
        EXPECT_EQ(image->SaveFormat(), 2); // raw floats
    }
}

// Every element of a SER series is calibrated from its own block.
TEST_F(OpenImageFileTest, SERFramesTakeTheirOwnCalibration)
{
    std::vector<fixtures::SERElement> elements(3);
    // The steps are in metres and come back in nanometres: 0.5e-9 becomes 0.5. The y step is twice
    // the x step, so swapped axes would be noticed.
    const double steps[] = {1e-9, 2e-9, 0.5e-9};
    for (int k = 0; k < 3; ++k) {
        elements[size_t(k)].data = fixtures::Floats({float(k), 1, 2, 3});
        elements[size_t(k)].deltaX = steps[k];
        elements[size_t(k)].deltaY = 2 * steps[k];
    }
    ASSERT_TRUE(fixtures::WriteBytes(Path("steps.ser"), fixtures::MakeSERFile(elements, 3)));
    OpenedImage image(OpenImageFile(Path("steps.ser")));
    ASSERT_TRUE(image);
    TImageStack* stack = OwningStack(image.image);
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(stack->GetCount(), 3);
    // Each frame has to show its own step. If the calibration of the first were shared, all three
    // would read 1 and 2.
    const float x[] = {1.0f, 2.0f, 0.5f}, y[] = {2.0f, 4.0f, 1.0f};
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(stack->GetImage(k)->XScale(), x[k]) << k;
        EXPECT_FLOAT_EQ(stack->GetImage(k)->YScale(), y[k]) << k;
        EXPECT_EQ(stack->GetImage(k)->GetCalibrationUnit(), kUnitNanometer) << k;
    }
}

TEST_F(OpenImageFileTest, BrokenFilesAreRefusedWithTheFileNamed)
{
    const QString broken = Path("broken.dm3");
    // The length of 11 is given because the data starts with zero bytes: four bytes that read as a
    // big-endian 3, then seven letters.
    WriteFile(broken, QByteArray("\0\0\0\3garbage", 11));
    {
        AlertRecorder alerts;
        OpenedImage image(OpenImageFile(broken));
        EXPECT_FALSE(image);
        ASSERT_EQ(alerts.Alerts().size(), 1);
        EXPECT_TRUE(alerts.Alerts().first().contains("broken.dm3")) << alerts.Alerts().first().toStdString();
    }
    {
        // A SER file that does not open: the system's reason, then the failure.
        AlertRecorder alerts;
        OpenedImage image(OpenImageFile(Path("missing.ser")));
        EXPECT_FALSE(image);
        ASSERT_EQ(alerts.Alerts().size(), 2);
        EXPECT_TRUE(alerts.Alerts()[0].startsWith("Unable to open file: ")) << alerts.Alerts()[0].toStdString();
        EXPECT_EQ(alerts.Alerts()[1], "Failed to open the file (missing.ser)");
    }
    {
        // An EBN file that does not open: a box titled for it with the
        // system's reason, and no alert.
        static QString title, text;
        title.clear();
        AlertRecorder alerts;
        // The lambda captures nothing and reaches title and text because they are static.
        SetInformationHandler([](const QString& t, const QString& x) { title = t, text = x; });
        OpenedImage image(OpenImageFile(Path("missing.ebn")));
        // The handler is taken out before the checks, so it does not stay behind for later tests.
        SetInformationHandler(nullptr);
        EXPECT_FALSE(image);
        EXPECT_EQ(title, QStringLiteral("Unable to open file"));
        EXPECT_FALSE(text.isEmpty());
        EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
    }
    // None of the refused files may change the remembered folder.
    EXPECT_TRUE(StoredFolder().isEmpty());
}

// A good EBN file opened as the user opens it: its 16-bit values, its
// description, the file codes its saver needs, and the cursor put back.
TEST_F(OpenImageFileTest, EBNFileOpensWithItsDescriptionAndFileCodes)
{
    const QString path = Path("beam.ebn");
    InstallImageFileWriters();
    {
        // The values 1000 to 6000 are scaled on saving so that the largest becomes 16000. The
        // first is stored as about 2667, and the whole numbers in the file are why the comparison
        // below allows a difference of 1.
        auto source = std::make_unique<TImage>(3, 2, kPixelFloat32);
        for (int i = 0; i < 6; ++i)
            source->GetData()[i] = float(1000 * (i + 1));
        ASSERT_TRUE(source->WriteFile(path, 8, false));
    }
    OpenedImage image(OpenImageFile(path));
    ASSERT_TRUE(image);
    // A null override cursor means that the wait cursor was taken off again. The refusals below
    // check the same, because an early return could leave it on.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(image->Width(), 3);
    EXPECT_EQ(image->Height(), 2);
    // Saved as 16000 / maximum: 1000 * k becomes 16000 * k / 6.
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(image->GetPixelValue(i % 3, i / 3), 16000.0 * (i + 1) / 6.0, 1.0) << i;
    EXPECT_EQ(image->FileKind(), 4);
    EXPECT_EQ(image->SaveFormat(), 2);
    ASSERT_NE(image->GetInfo(), nullptr);
    EXPECT_STREQ(image->GetInfo()->GetName(), "Image: beam\nWidth=3\nHeight=2");

    // Headers the data cannot fill: each check tells the user in its own words.
    auto header = [](std::int32_t w, std::int32_t h, std::int32_t o, int dataBytes) {
        // The header is 14 bytes, little-endian: a 16-bit 5, then width, height and data offset as
        // 32-bit numbers at bytes 2, 6 and 10. The zeros after it are the pixel data.
        QByteArray b(14, 0);
        qToLittleEndian(std::int16_t(5), b.data());
        qToLittleEndian(w, b.data() + 2);
        qToLittleEndian(h, b.data() + 6);
        qToLittleEndian(o, b.data() + 10);
        return b + QByteArray(dataBytes, 0);
    };
    // Each of these files is 14 + 8 = 22 bytes long. 100 x 100 values of 16 bits would need 20000
    // bytes. An offset of 4000 lies beyond the end. In the last case the 8 bytes of a 2 x 2 image
    // start at 16 and would end at 24, two bytes too far.
    const struct {
        QByteArray bytes;
        const char* alert;
    } bad[] = {
        {header(100, 100, 14, 8), "File does not contain sufficient data. Is this really a .ebn file?"},
        {header(2, 2, 4000, 8), "Specified Data offset is past the end of the file. Is this really a .ebn file?"},
        {header(2, 2, 16, 8), "Requested to read past the end of the file. Is this really a .ebn file?"},
    };
    for (const auto& b : bad) {
        QFile f(path);
        // The broken file replaces the good one under the same name, so only the contents can
        // cause the refusal.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(b.bytes);
        f.close();
        AlertRecorder alerts;
        EXPECT_EQ(OpenImageFile(path), nullptr);
        // The whole list is compared, so a second, more general alert would also fail the test.
        EXPECT_EQ(alerts.Alerts(), QStringList{QString::fromLatin1(b.alert)});
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

TEST_F(OpenImageFileTest, MRCOptionsDialogCancelReadsNothing)
{
    const QString path = Path("two.mrc");
    WriteMRC(path, 4, 3, 2, 0.0f);
    bool flag = true;
    {
        DialogAnswer answer([](QDialog*) { return int(QDialog::Rejected); });
        EXPECT_EQ(OpenMRCFile(path), nullptr);
    }
    {
        // The question belongs to the front image window.
        auto* front = new TImageWindow(new TImage(8, 8, kPixelFloat32));
        front->MakeFront();
        // Set by the hook while the question is open. It is compared before front is deleted and
        // not used after that.
        QWidget* parent = nullptr;
        DialogAnswer answer([&](QDialog* d) { parent = d->parentWidget(); return int(QDialog::Rejected); });
        EXPECT_EQ(OpenImageFile(path), nullptr);
        EXPECT_EQ(parent, front);
        delete front;
    }
    // The dialog reports through the flag: it proposes the stack, and accepting with the volume
    // chosen sets the flag to false.
    TOpenMRCFileDialog dialog(&flag);
    EXPECT_EQ(dialog.windowTitle(), "MRC File Open Options");
    EXPECT_TRUE(dialog.StackButton()->isChecked());
    dialog.VolumeButton()->setChecked(true);
    dialog.accept();
    EXPECT_FALSE(flag);
    // The section count is read from the file without opening an image or asking anything.
    EXPECT_EQ(GetMRCSectionCount(path), 2);
    // One section opens as a plain image without any question.
    WriteMRC(Path("one.mrc"), 4, 3, 1, 5.0f);
    // Any dialog at all is a failure here. The hook still has to return a code, so the opener can
    // go on and the test can finish.
    DialogAnswer fail([](QDialog*) -> int { ADD_FAILURE() << "no dialog expected"; return QDialog::Rejected; });
    OpenedImage one(OpenImageFile(Path("one.mrc")));
    ASSERT_TRUE(one);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);  // the wait cursor is gone again
    EXPECT_EQ(dynamic_cast<TStackImage*>(one.image), nullptr);
    // The single section counts up from 5, so its second pixel is 6.
    EXPECT_FLOAT_EQ(one->GetPixelValue(1, 0), 6.0f);
}

// A volume shows its sections in the volume's own calibration: Angstrom from
// the file's cell, pixels when the file gives no cell.
TEST_F(OpenImageFileTest, MRCVolumeSectionTakesTheVolumeCalibration)
{
    struct Case { const char* name; float cell; int unit; float scale; const char* text; };
    // The scale is the cell length divided by the pixels along it: 8 Angstrom over 4 pixels is 2
    // Angstrom a pixel. A cell of zero gives no length, so the scale stays at 1 pixel.
    const Case cases[] = {{"nocell.mrc", 0.0f, kUnitPixels, 1.0f, "Pixels"}, {"cell.mrc", 8.0f, kUnitAngstrom, 2.0f, "A"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(c.name);
        WriteMRC(path, 4, 4, 2, 0.0f);
        {
            // xlen, ylen, zlen are words 10 to 12 of the header
            QFile f(path);
            // ReadWrite does not truncate the file, so only the cell lengths change and the rest
            // of the header and the pixels stay.
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            const float cell[3] = {c.cell, c.cell, c.cell};
            // Ten words of four bytes come before xlen, counting the words from zero.
            ASSERT_TRUE(f.seek(40));
            ASSERT_EQ(f.write(reinterpret_cast<const char*>(cell), sizeof cell), qint64(sizeof cell));
        }
        DialogAnswer volume([](QDialog* d) {
            auto* mrc = dynamic_cast<TOpenMRCFileDialog*>(d);
            if (!mrc)
                return int(QDialog::Rejected);
            mrc->VolumeButton()->setChecked(true);
            mrc->accept();
            return int(QDialog::Accepted);
        });
        OpenedImage image(OpenImageFile(path));
        ASSERT_TRUE(image);
        auto* section = dynamic_cast<TSectionImage*>(image.image);
        ASSERT_NE(section, nullptr);
        // The unit is checked on the volume and on the section, since the section has to take it
        // over from the volume.
        EXPECT_EQ(section->GetVolume()->UnitCode(), c.unit);
        EXPECT_EQ(section->GetCalibrationUnit(), c.unit);
        EXPECT_FLOAT_EQ(section->XScale(), c.scale);
        EXPECT_FLOAT_EQ(section->YScale(), c.scale);
        EXPECT_EQ(section->XUnit(), QLatin1String(c.text));
        // Taking over the calibration is part of opening and must not count as a change by the
        // user.
        EXPECT_FALSE(section->IsModified());
    }
}

TEST_F(OpenImageFileTest, NumberedSeriesReadsEveryStepAndStopsAtAMissingFile)
{
    TIERecord r;
    r.folderPath = fDir.path();
    r.baseName = "s";
    r.fileExtension = "mrc";
    r.firstNumber = 1;
    // With a step of 2, a count of 5 covers the numbers 1, 3 and 5. It is the extent of the
    // numbering and not the number of files, so the stack below has three images.
    r.imageCount = 5;
    r.increment = 2;
    r.numberDigits = 2;
    r.fileFormat = 5;
    // A numberDigits of 2 writes three digits, so 3 becomes 003. The value 0 used further down
    // writes the number without leading zeros, as in s1.mrc.
    EXPECT_EQ(SeriesFileName(r, 3), "s003.mrc");
    for (int n : {1, 3, 5})
        WriteMRC(Path(SeriesFileName(r, n)), 3, 2, 1, float(100 * n));
    {
        AlertRecorder alerts;
        std::unique_ptr<TImageStack> stack(ReadImageStackFromFiles(r));
        ASSERT_TRUE(stack);
        ASSERT_EQ(stack->GetCount(), 3);
        // Each file starts with 100 times its number, so the second image has to come from file 3
        // and the third from file 5.
        EXPECT_FLOAT_EQ(stack->GetImage(1)->GetPixelValue(0, 0), 300.0f);
        EXPECT_FLOAT_EQ(stack->GetImage(2)->GetPixelValue(0, 0), 500.0f);
        EXPECT_EQ(stack->GetName(), "s");
        EXPECT_FALSE(stack->GetImage(0)->IsModified());
    }
    // With this setting the files are called s1, s3 and s5. Only the first two are written, so the
    // series breaks off at its last step.
    r.numberDigits = 0;
    WriteMRC(Path("s1.mrc"), 3, 2, 1, 0.0f);
    WriteMRC(Path("s3.mrc"), 3, 2, 1, 0.0f);
    QStringList log;
    static QStringList* sLog = nullptr;
    // The log handler captures nothing and finds the list through this static pointer. The list is
    // a local, so the handler is removed again before the test can return.
    sLog = &log;
    SetLogHandler([](const QString& t) { sLog->append(t); });
    AlertRecorder alerts;
    std::unique_ptr<TImageStack> stack(ReadImageStackFromFiles(r));
    SetLogHandler(nullptr);
    // A missing file discards the whole series. The two images already read are not returned as a
    // shorter stack.
    EXPECT_FALSE(stack);
    ASSERT_EQ(alerts.Alerts().size(), 2) << alerts.Alerts().join("|").toStdString();
    EXPECT_TRUE(alerts.Alerts()[0].contains("s5.mrc"));
    EXPECT_EQ(alerts.Alerts()[1], "Canceled. Could not create an Image from file: s5.mrc");
    EXPECT_TRUE(log.join("").contains("Reading Image # 3"));
}

TEST_F(OpenImageFileTest, RawImportEstimatesAndReadsARangeOfImages)
{
    // The defaults are shared by the whole program and fill in the next import dialog, so they are
    // reset before and after the test. Answers left over from another import could change the
    // estimates checked here.
    RawImportDefaults() = TRawImportDefaults();
    // 10 images of 4 x 4 unsigned 16-bit values; image k holds k everywhere.
    QByteArray bytes;
    for (int k = 1; k <= 10; ++k)
        for (int i = 0; i < 16; ++i) {
            // The low byte comes first, so the two bytes k and 0 read as the little-endian value
            // k.
            bytes.append(char(k));
            bytes.append(char(0));
        }
    const QString path = Path("series.raw");
    WriteFile(path, bytes);

    TRawImportRecord big;
    // 2097152 bytes are 1048576 values of two bytes, exactly 1024 x 1024.
    big.fileLength = 2097152;
    TImportRawImageDialog estimate(&big);
    EXPECT_EQ(estimate.imageWidth->text(), "1024");
    EXPECT_EQ(estimate.imageHeight->text(), "1024");
    TRawImportRecord bytesRecord;
    bytesRecord.fileLength = 1000001;
    TImportRawImageDialog byteImage(&bytesRecord);
    // Choosing another type has to renew the estimate. With one byte a pixel the file holds
    // 1000001 pixels, whose root rounds down to 1000, and the one pixel left over is ignored.
    byteImage.dataType->setCurrentIndex(1); // "Integer 1 Byte Unsigned"
    EXPECT_EQ(byteImage.imageWidth->text(), "1000");
    EXPECT_EQ(byteImage.imageHeight->text(), "1000");
    // A typed width takes the height from every pixel of the file, not from
    // the estimated rectangle's: 2099 pixels estimate to 45 x 46 (2070).
    TRawImportRecord oddRecord;
    oddRecord.fileLength = 2 * 2099;
    TImportRawImageDialog odd(&oddRecord);
    EXPECT_EQ(odd.imageWidth->text(), "45");
    EXPECT_EQ(odd.imageHeight->text(), "46");
    ASSERT_TRUE(odd.adjustSize->isChecked());
    // 2099 / 10 gives 209 whole rows. Counting from the 2070 pixels of the estimate would give
    // 207.
    odd.imageWidth->setText("10");
    EXPECT_EQ(odd.imageHeight->text(), "209");

    DialogAnswer answer(FillRawImport(
        {{"imageWidth", "4"}, {"imageHeight", "4"}, {"imageDepth", "10"}, {"readFrom", "3"}, {"readTo", "5"}}));
    OpenedImage image(OpenImageFile(path));
    ASSERT_TRUE(image);
    TImageStack* stack = OwningStack(image.image);
    ASSERT_NE(stack, nullptr);
    // The range includes both ends: images 3, 4 and 5 are read, so index 0 holds 3 and index 2
    // holds 5.
    ASSERT_EQ(stack->GetCount(), 3);
    EXPECT_FLOAT_EQ(image->GetPixelValue(0, 0), 3.0f);
    EXPECT_FLOAT_EQ(stack->GetImage(2)->GetPixelValue(3, 3), 5.0f);
    EXPECT_EQ(image->FileKind(), 0);
    // The accepted answers are the defaults of the next import of this file.
    EXPECT_EQ(RawImportDefaults().settings.width, 4);
    EXPECT_EQ(RawImportDefaults().lastFileLength, bytes.size());
    // The earlier answers are offered again because this record has the same file length as the
    // import just made.
    TRawImportRecord again;
    again.fileLength = bytes.size();
    TImportRawImageDialog second(&again);
    EXPECT_EQ(second.imageWidth->text(), "4");
    // Unchecking the multi-image group resets the range.
    second.multiImageFile->setChecked(true);
    // The group was checked just before so that this is a real change. Qt sends no toggled signal
    // when the state stays the same.
    second.multiImageFile->setChecked(false);
    EXPECT_EQ(second.imageDepth->text(), "1");
    EXPECT_EQ(second.readTo->text(), "1");
    EXPECT_TRUE(second.readAll->isChecked());
    RawImportDefaults() = TRawImportDefaults();
}

// A range of several images that the file cuts to one still opens as a stack,
// in the window of a stack; a range of one image opens as a plain image.
TEST_F(OpenImageFileTest, RawRangeCutShortToOneImageOpensAsAOneImageStack)
{
    // The import below stores its answers in the shared defaults, so the test starts from clean
    // ones and resets them at the end.
    RawImportDefaults() = TRawImportDefaults();
    InstallImageWindows();
    QByteArray bytes;
    // The file holds four images, and image k has the value k everywhere.
    for (int k = 1; k <= 4; ++k)
        for (int i = 0; i < 16; ++i) {
            bytes.append(char(k));
            bytes.append(char(0));
        }
    const QString path = Path("short.raw");
    WriteFile(path, bytes);
    {
        DialogAnswer answer(FillRawImport(
            {{"imageWidth", "4"}, {"imageHeight", "4"}, {"imageDepth", "10"}, {"readFrom", "4"}, {"readTo", "6"}}));
        // Windows from elsewhere may be open, so the test compares with the number before and
        // takes the last one as the new window.
        const int before = ImageWindowList().size();
        ASSERT_TRUE(OpenAndDisplayImageFile(path));
        ASSERT_EQ(ImageWindowList().size(), before + 1);
        TImageWindow* window = ImageWindowList().last();
        TImageStack* stack = OwningStack(window->Image());
        ASSERT_NE(stack, nullptr);
        // Images 4 to 6 were asked for, but the file ends after image 4. The range asked for
        // decides that this is a stack, and the file decides how many images it has.
        EXPECT_EQ(stack->GetCount(), 1);
        // Stack, image and window have to agree with each other: the window shows the stack's
        // current image and the stack knows its window.
        EXPECT_EQ(stack->GetCurrentImage(), window->Image());
        EXPECT_EQ(stack->GetWindow(), window);
        EXPECT_EQ(stack->GetFilePath(), path);
        EXPECT_TRUE(window->IsStackImage());
        EXPECT_FLOAT_EQ(window->Image()->GetPixelValue(2, 2), 4.0f);
        window->SetModified(false);
        delete window;
    }
    // This range lies fully inside the file and names one image, so no stack is made. The answer
    // given in the block above has already been cleared with its scope.
    DialogAnswer answer(FillRawImport(
        {{"imageWidth", "4"}, {"imageHeight", "4"}, {"imageDepth", "4"}, {"readFrom", "2"}, {"readTo", "2"}}));
    OpenedImage image(OpenImageFile(path));
    ASSERT_TRUE(image);
    EXPECT_EQ(OwningStack(image.image), nullptr);
    EXPECT_FLOAT_EQ(image->GetPixelValue(0, 0), 2.0f);
    RawImportDefaults() = TRawImportDefaults();
}

TEST_F(OpenImageFileTest, RawImportGivesEveryImageTheCellAngle)
{
    RawImportDefaults() = TRawImportDefaults();
    const QString path = Path("oblique.raw");
    WriteFile(path, QByteArray(3 * 2 * 2 * 2, '\0')); // three 2 x 2 images of 16-bit values
    // No range is typed here, and all three images are read. The angle belongs to the import as a
    // whole, so it has to reach the later images and not just the one on show.
    DialogAnswer answer(
        FillRawImport({{"imageWidth", "2"}, {"imageHeight", "2"}, {"imageDepth", "3"}, {"imageAngle", "60"}}));
    OpenedImage image(OpenImageFile(path));
    ASSERT_TRUE(image);
    TImageStack* stack = OwningStack(image.image);
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(stack->GetCount(), 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(stack->GetImage(k)->CellAngle(), 60.0f) << k;
    RawImportDefaults() = TRawImportDefaults();
}

TEST_F(OpenImageFileTest, RawByteOrderQuestionCancelOpensNothing)
{
    RawImportDefaults() = TRawImportDefaults();
    QByteArray bytes(8, '\0');
    // The second byte is the high one, so the value is 0x8000. With the bytes swapped it would be
    // 0x0080, that is 128.
    bytes[1] = char(0x80); // 32768 as the first little-endian unsigned 16-bit value
    WriteFile(Path("b.raw"), bytes);
    int questions = 0;
    DialogAnswer answer([&](QDialog* d) {
        if (auto* raw = dynamic_cast<TImportRawImageDialog*>(d)) {
            raw->imageWidth->setText("2");
            raw->imageHeight->setText("2");
            raw->accept();
            return int(QDialog::Accepted);
        }
        // Whatever is not the import dialog is the question about the byte order. Cancelling it
        // has to give up the whole import, even though the import dialog was accepted.
        ++questions;
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(OpenImageFile(Path("b.raw")));
    EXPECT_EQ(questions, 1);
    RawImportDefaults() = TRawImportDefaults();
}

// Moving past the end and a file shorter than one image give the two alerts
// as they read, without the file name.
TEST_F(OpenImageFileTest, RawReadFailuresShowTheirAlerts)
{
    RawImportDefaults() = TRawImportDefaults();
    WriteFile(Path("small.raw"), QByteArray(8, '\0'));
    // The file has 8 bytes. In the first case a 2 x 2 image of two-byte values would fit exactly,
    // so only the offset of 100 can fail. In the second the offset is fine, but 4 x 4 values need
    // 32 bytes.
    const struct {
        std::vector<std::pair<const char*, const char*>> fields;
        const char* alert;
    } cases[] = {
        {{{"byteOffset", "100"}, {"imageWidth", "2"}, {"imageHeight", "2"}, {"imageDepth", "1"}, {"readFrom", "1"}, {"readTo", "1"}},
         "Error positioning the file"},
        {{{"byteOffset", "0"}, {"imageWidth", "4"}, {"imageHeight", "4"}, {"imageDepth", "1"}, {"readFrom", "1"}, {"readTo", "1"}},
         "Error Reading the requested number of bytes from the file"},
    };
    for (const auto& c : cases) {
        DialogAnswer answer(FillRawImport(c.fields));
        AlertRecorder alerts;
        EXPECT_FALSE(OpenImageFile(Path("small.raw")));
        // Exactly one alert: the opener must not add a general failure after the reader's own
        // message.
        ASSERT_EQ(alerts.Alerts().size(), 1) << c.alert;
        EXPECT_EQ(alerts.Alerts().first().toStdString(), c.alert);
    }
    RawImportDefaults() = TRawImportDefaults();
}

namespace {

// A little-endian one-page TIFF: the given entries (tag, type, value), then
// the strip tables pointing at `pixels`.
QByteArray SmallTIFF(std::vector<std::array<quint32, 3>> entries, const QByteArray& pixels)
{
    // The two extra entries are the strip offset and the strip length added below.
    const quint32 count = quint32(entries.size() + 2);
    // The pixels follow the header (8 bytes), the entry count (2), the entries (12 each) and the
    // offset of the next directory (4). Five given entries make a count of 7 and put the pixels at
    // byte 98.
    const quint32 data = 8 + 2 + 12 * count + 4;
    // Tag 273 is the strip offset and 279 the strip length, both as 32-bit numbers. The vector was
    // passed by value, so the caller's entries stay as they were.
    entries.push_back({273, 4, data});
    entries.push_back({279, 4, quint32(pixels.size())});
    // The header: "II" for little-endian, the number 42, and the directory at byte 8. The length
    // is given because the header contains zero bytes.
    QByteArray f("II\x2a\0\x08\0\0\0", 8);
    auto put = [&](quint32 v, int n) { for (int i = 0; i < n; ++i) f.append(char((v >> (8 * i)) & 0xff)); };
    put(count, 2);
    for (const auto& [tag, type, value] : entries) {
        // Each entry holds a single value stored in place. A 16-bit value may be written as four
        // bytes too, because in little-endian order its two bytes come first and the rest is zero.
        put(tag, 2); put(type, 2); put(1, 4); put(value, 4);
    }
    // A next-directory offset of zero ends the list, so the file has one page.
    put(0, 4);
    return f + pixels;
}

// Sets the value of `tag` in the first directory of a little-endian TIFF.
void PatchTIFFEntry(QByteArray& f, quint16 tag, quint16 value)
{
    // Reads n bytes as a little-endian number, starting with the highest byte and shifting it up.
    auto at = [&](qsizetype i, int n) { quint32 v = 0; for (int k = n - 1; k >= 0; --k) v = (v << 8) | quint8(f[i + k]); return v; };
    const quint32 dir = at(4, 4);
    for (quint32 e = 0; e < at(dir, 2); ++e) {
        // The entries start after the two-byte count and are 12 bytes each.
        const qsizetype entry = dir + 2 + 12 * e;
        if (at(entry, 2) == tag) {
            // The value follows the tag, the type and the count, 2 + 2 + 4 bytes. Just two bytes
            // are replaced, which suits a 16-bit value stored in place. If the tag is absent, the
            // file stays unchanged.
            f[entry + 8] = char(value & 0xff);
            f[entry + 9] = char(value >> 8);
        }
    }
}

} // namespace

// What the TIFF reader tells the user: the grey conversion of a colour page,
// a refused directory with its own reason before the failure, and an unusable
// two-sample layout.
TEST_F(OpenImageFileTest, TIFFReaderTellsConversionsAndRefusals)
{
    {
        SCOPED_TRACE("RGB page");
        const QByteArray rgb("\x0a\x14\x1e" "\xff\x00\x00", 6);  // (10,20,30) and pure red
        // A page of 2 x 1 pixels with 8-bit samples, photometric interpretation 2 (RGB) and three
        // samples per pixel.
        WriteFile(Path("rgb.tif"), SmallTIFF({{256, 4, 2}, {257, 4, 1}, {258, 3, 8}, {262, 3, 2}, {277, 3, 3}}, rgb));
        AlertRecorder alerts;
        OpenedImage image(OpenImageFile(Path("rgb.tif")));
        ASSERT_TRUE(image);
        EXPECT_EQ(alerts.Alerts(), QStringList{"RGB Tiff File will be converted to Grayscale"});
        // 3 + 11.8 + 3.3 = 18.1. The grey value is kept as a fraction and not rounded to a byte,
        // as the 76.5 of the red pixel also shows.
        EXPECT_FLOAT_EQ(image->GetPixelValue(0, 0), float(0.3 * 10 + 0.59 * 20 + 0.11 * 30));
        EXPECT_FLOAT_EQ(image->GetPixelValue(1, 0), float(0.3 * 255));
    }
    {
        SCOPED_TRACE("CMYK page");
        // Photometric interpretation 5 marks separated inks, that is CMYK.
        WriteFile(Path("cmyk.tif"), SmallTIFF({{256, 4, 1}, {257, 4, 1}, {262, 3, 5}}, QByteArray(4, '\0')));
        AlertRecorder alerts;
        EXPECT_FALSE(OpenedImage(OpenImageFile(Path("cmyk.tif"))));
        ASSERT_EQ(alerts.Alerts().size(), 2);
        EXPECT_TRUE(alerts.Alerts()[0].startsWith("Quorel does not support CMYK Tiff Files"));
        EXPECT_TRUE(alerts.Alerts()[1].startsWith("Error Reading Tiff Directory"));
    }
    {
        SCOPED_TRACE("two samples of an unknown format");
        // Two 32-bit samples per pixel with sample format 7, which is not a format the reader
        // knows, so it cannot tell what the pair means. The 8 bytes are exactly one pixel, so
        // missing data is not the reason for the refusal.
        WriteFile(Path("pairs.tif"),
                  SmallTIFF({{256, 4, 1}, {257, 4, 1}, {258, 3, 32}, {339, 3, 7}, {277, 3, 2}}, QByteArray(8, '\0')));
        AlertRecorder alerts;
        EXPECT_FALSE(OpenedImage(OpenImageFile(Path("pairs.tif"))));
        ASSERT_EQ(alerts.Alerts().size(), 1);
        EXPECT_TRUE(alerts.Alerts()[0].startsWith("Error Setting the Image Data"));
    }
    {
        SCOPED_TRACE("compressed page refused for its photometric interpretation");
        QImage img(4, 3, QImage::Format_Grayscale8);
        img.fill(40);
        QImageWriter w(Path("lzw.tif"), "tiff");
        w.setCompression(1);
        ASSERT_TRUE(w.write(img));
        QFile f(Path("lzw.tif"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        f.close();
        // Changes only the photometric interpretation, to 6 for YCbCr. The compressed pixels stay
        // intact, so another reader may still be able to open the page.
        PatchTIFFEntry(bytes, 262, 6);
        WriteFile(Path("lzw.tif"), bytes);
        AlertRecorder alerts;
        OpenedImage image(OpenImageFile(Path("lzw.tif")));
        // The refusal comes first; then the toolkit's reader has its turn.
        ASSERT_FALSE(alerts.Alerts().isEmpty());
        EXPECT_TRUE(alerts.Alerts()[0].startsWith("Quorel does not support YCbCr Tiff Files"));
        // Whether the toolkit's reader accepts the patched page is left open. If it does, the
        // refusal stays the only alert, and if not, the failure is reported as a second one.
        EXPECT_EQ(alerts.Alerts().size(), image ? 1 : 2);
    }
}

TEST(ReadLineFromBuffer, SkipsBlankLinesAndKeepsInnerBlanks)
{
    // The empty line and the blanks before the text are skipped, but the blank before the line end
    // belongs to the line. The last line has no line end and still counts.
    char text[] = "\r\n  first line \r\n\r\nsecond";
    char* cursor = text;
    char line[64];
    ASSERT_TRUE(ReadLineFromBuffer(line, 64, &cursor));
    EXPECT_STREQ(line, "first line ");
    ASSERT_TRUE(ReadLineFromBuffer(line, 64, &cursor));
    EXPECT_STREQ(line, "second");
    EXPECT_FALSE(ReadLineFromBuffer(line, 64, &cursor));
    // At the end of the text the cursor rests on the terminating zero, so further calls keep
    // returning false.
    EXPECT_EQ(*cursor, '\0');

    char letters[] = "abcdefg";
    cursor = letters;
    // The size counts the terminating zero, so 4 leaves room for three letters. The character
    // after a full line is passed over as if it were the line end, so the next line starts at 'e'
    // and not at 'd'.
    ASSERT_TRUE(ReadLineFromBuffer(line, 4, &cursor));
    EXPECT_STREQ(line, "abc"); // the fourth letter is lost
    ASSERT_TRUE(ReadLineFromBuffer(line, 4, &cursor));
    EXPECT_STREQ(line, "efg");
    EXPECT_FALSE(ReadLineFromBuffer(line, 4, &cursor));

    char tab[] = "\tx";
    cursor = tab;
    ASSERT_TRUE(ReadLineFromBuffer(line, 8, &cursor));
    EXPECT_STREQ(line, "\tx"); // a tab is not skipped
    EXPECT_FALSE(ReadLineFromBuffer(line, 0, &cursor));
}

TEST_F(OpenImageFileTest, MRCFileOfHalfThePhysicalMemoryOpensAsAStackWithoutAsking)
{
    // 8 MiB of memory reported: files of 4 MiB and more become stacks at once.
    const QString path = Path("big.mrc");
    WriteMRC(path, 640, 1024, 2, 0.0f); // 5 MiB of pixels
    // 640 x 1024 x 2 floats are 5242880 bytes, which is more than half of the 8 MiB reported here.
    // The override holds for the whole program, so it is taken back right after the open, before
    // an ASSERT could leave the test.
    SetPhysicalMemoryOverride(8ull << 20);
    AlertRecorder alerts;
    // The size decides for the stack, so the usual question about several sections must not
    // appear. If it does, the test fails here.
    DialogAnswer none([](QDialog*) -> int { ADD_FAILURE() << "no question expected"; return QDialog::Rejected; });
    OpenedImage image(OpenImageFile(path));
    SetPhysicalMemoryOverride(0);
    ASSERT_TRUE(image);
    ASSERT_EQ(alerts.Alerts().size(), 1);
    // The 4 in the text is the limit, half of the memory reported, and not the size of the file.
    EXPECT_EQ(alerts.Alerts().first(),
              "The file is over 4 in size. It will be opened as an ImageStack with limited functionality");
    auto* stackImage = dynamic_cast<TStackImage*>(image.image);
    ASSERT_TRUE(stackImage && stackImage->GetOwningStack());
    EXPECT_EQ(stackImage->GetOwningStack()->GetCount(), 2);
    // The second section starts after 640 * 1024 values, so its first pixel is 655360. A float
    // holds that number exactly.
    EXPECT_FLOAT_EQ(stackImage->GetOwningStack()->GetImage(1)->GetPixelValue(0, 0), 640.0f * 1024.0f);
}
