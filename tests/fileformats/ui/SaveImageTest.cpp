// Writing images by format and Save / Save As: round trips keep values and
// calibration, the image never takes scaled values, failures keep the image
// modified, and no file is replaced without consent.
#include "app/services/RecentFiles.h"
#include "core/ui/DialogRunner.h"
#include "fileformats/ebn/EBNFile.h"
#include "fileformats/mrc/MRCFile.h"
#include "fileformats/open/ImageFromFileData.h"
#include "fileformats/open/OpenImageFile.h"
#include "fileformats/open/RawImport.h"
#include "fileformats/save/ImageWriters.h"
#include "fileformats/ui/SaveImageAs.h"
#include "fileformats/save/SimulationOutput.h"
#include "fileformats/tiff/TIFFReader.h"
#include "core/DefaultFolder.h"
#include "core/platform/PhysicalMemory.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"
#include "imagewindow/TImageWindow.h"
#include "support/MenuWalk.h"
#include "support/TestSupport.h"
#include "fileformats/ui/FileFormatWindowSeams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QApplication>
#include <QEvent>
#include <QtEndian>
#include <cstring>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <memory>

using testsupport::AlertRecorder;

namespace {

// Scoped answer for modal dialogs: the constructor installs the hook and the destructor installs
// an empty one. The previous hook is not restored, so two of these must not be nested; each test
// keeps one per block.
struct DialogAnswerSaveImage {
    explicit DialogAnswerSaveImage(std::function<int(QDialog*)> answer) { SetModalDialogHook(std::move(answer)); }
    ~DialogAnswerSaveImage() { SetModalDialogHook({}); }
};

int AcceptAll(QDialog*) { return QDialog::Accepted; }

// A w x h real image with values f(x, y), calibrated in Angstrom.
std::unique_ptr<TImage> MakeImage(int w, int h, std::function<float(int, int)> f, bool complex = false)
{
    auto image = std::make_unique<TImage>(w, h, complex ? kPixelComplex32 : kPixelFloat32);
    float* d = image->GetData();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (complex) {
                d[2 * (y * w + x)] = f(x, y);
                // The imaginary part is -f / 2, so lost or swapped parts show up in a comparison:
                // f = 0.5 is stored as (0.5, -0.25).
                d[2 * (y * w + x) + 1] = -f(x, y) / 2;
            } else {
                d[y * w + x] = f(x, y);
            }
        }
    image->SetScale(2.5f, 2.5f);
    image->SetCalibrationUnit(kUnitAngstrom);
    image->UpdateUnitStrings();
    image->SetName("test");
    return image;
}

// An unreadable file and an empty one both give an empty array, so callers compare with contents
// or a size that is not empty.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SaveImageTest : public ::testing::Test {
protected:
    // The folder check comes first because the settings path is built from it; a fatal failure
    // here keeps the test body from running. Settings go to a file in the temporary folder, so
    // tests that write them leave the user's own alone.
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        SetSettingsFileForTests(fDir.filePath("settings.ini"));
        InstallImageFileWriters();
        InstallFileFormatWindowSeams();
    }
    // Runs before fDir is destroyed and its folder deleted, so the settings path does not outlive
    // the folder it points into.
    void TearDown() override { SetSettingsFileForTests(QString()); }
    QString Path(const QString& name) const { return fDir.filePath(name); }
    QTemporaryDir fDir;
};

// Takes the bytes as 32-bit floats without checking, so the data must be float or complex. Only
// the first frame is copied, with two floats per pixel for complex data: 5 x 3 real pixels give 15
// values.
std::vector<float> Values(const TImageFileData& d)
{
    const float* f = reinterpret_cast<const float*>(d.pixels.data());
    return std::vector<float>(f, f + d.PixelsPerFrame() * (d.pixelDataType == kPixelComplex32 ? 2 : 1));
}

} // namespace

TEST_F(SaveImageTest, FloatFormatsRoundTripValuesAndCalibration)
{
    // Runs from -6.5 at (0, 2) to 4 at (4, 0). All values are multiples of a quarter, which a
    // float holds exactly, so the round trip can be compared with ==.
    auto image = MakeImage(5, 3, [](int x, int y) { return float(x) - 3.25f * float(y); });
    const std::vector<float> original(image->GetData(), image->GetData() + 15);
    // Floating-point TIFF and MRC keep values and the Angstrom calibration.
    for (int format : {5, 7}) {
        SCOPED_TRACE(format);
        const QString path = Path(format == 5 ? "f.tif" : "f.mrc");
        ASSERT_TRUE(image->WriteFile(path, format, false));
        TImageFileData d;
        QString error;
        ASSERT_TRUE((format == 5 ? ReadAnyTIFFFile(path, d, error) : ReadMRCFile(path, d, error))) << error.toStdString();
        EXPECT_EQ(d.width, 5);
        EXPECT_EQ(d.height, 3);
        EXPECT_EQ(Values(d), original);
        EXPECT_NEAR(d.xScale, 2.5, 1e-5);
        EXPECT_EQ(d.calibrationUnit, kUnitAngstrom);
        EXPECT_EQ(image->GetFilePath(), path);
        EXPECT_FALSE(image->IsModified());
        // The write has just cleared the flag. Setting it again makes the next pass prove that its
        // own write clears it.
        image->SetModified(true);
    }
    // Raw floats read back with the raw reader.
    ASSERT_TRUE(image->WriteFile(Path("f.raw"), 2, false));
    // The raw file is read by size and pixel type given from outside, so these must match the
    // image that was written.
    TRawImportSettings s;
    s.width = 5;
    s.height = 3;
    s.pixelDataType = kPixelFloat32;
    TImageFileData d;
    QString error;
    ASSERT_TRUE(ReadRawFile(Path("f.raw"), s, d, error));
    EXPECT_EQ(Values(d), original);
    // ASCII: one line per row, each value after a tab.
    auto small = MakeImage(2, 2, [](int x, int y) { return float(x + 2 * y); });
    ASSERT_TRUE(small->WriteFile(Path("a.txt"), 1, false));
    // Six decimals for each value, and a newline after the last row as well.
    EXPECT_EQ(ReadAll(Path("a.txt")), QByteArray("\t0.000000\t1.000000\n\t2.000000\t3.000000\n"));
}

TEST_F(SaveImageTest, ComplexImagesRoundTripInFloatTIFFAndMRC)
{
    auto image = MakeImage(4, 2, [](int x, int y) { return float(x * y) + 0.5f; }, true);
    // Eight pixels of two floats each.
    const std::vector<float> original(image->GetData(), image->GetData() + 16);
    for (const char* name : {"c.tif", "c.mrc"}) {
        SCOPED_TRACE(name);
        const QString path = Path(name);
        ASSERT_TRUE(image->WriteFile(path, QString(name).endsWith("tif") ? 5 : 7, false));
        AlertRecorder alerts;
        // Accepts any dialog that opening the file brings up, so the test cannot stop and wait for
        // an answer.
        DialogAnswerSaveImage accept(&AcceptAll);
        // An opened image is released through DeleteOpenedImage, which the unique_ptr therefore
        // carries as its deleter.
        std::unique_ptr<TImage, void (*)(TImage*)> back(OpenImageFile(path), &DeleteOpenedImage);
        ASSERT_TRUE(back) << alerts.Alerts().join("|").toStdString();
        ASSERT_TRUE(back->IsComplex());
        EXPECT_EQ(std::vector<float>(back->GetData(), back->GetData() + 16), original);
    }
}

// A power spectrum saved as floating-point TIFF carries resolution unit 5 and
// opens as the transform of a real image: stored in the order the forward
// transform leaves, so no forward transform is offered on it.
TEST_F(SaveImageTest, AReciprocalFloatTIFFOpensAsTheTransformOfARealImage)
{
    // The fixture does not install the image windows; Display() and the menu checks below need
    // them.
    InstallImageWindows();
    auto source = MakeImage(8, 8, [](int x, int y) { return float(1 + x + 3 * (y % 3)); });
    std::unique_ptr<TImage> spectrum(PowerSpectrum(*source));
    ASSERT_TRUE(spectrum);
    // The reciprocal calibration is set by hand: the unit has to be in the file for the reader to
    // recognise a transform.
    spectrum->SetScale(0.02f, 0.02f);
    spectrum->SetCalibrationUnit(kUnitInverseAngstrom);
    ASSERT_TRUE(spectrum->IsRealSpace()); // centred as the program shows it
    const std::vector<float> centred(spectrum->GetData(), spectrum->GetData() + 64);
    ASSERT_TRUE(spectrum->WriteFile(Path("p.tif"), 5, false));
    ASSERT_TRUE(source->WriteFile(Path("s.tif"), 5, false));

    AlertRecorder alerts;
    TImage* back = OpenImageFile(Path("p.tif"));
    ASSERT_TRUE(back) << alerts.Alerts().join("|").toStdString();
    EXPECT_FALSE(back->IsComplex());
    EXPECT_FALSE(back->IsRealSpace());
    EXPECT_EQ(back->GetArray()->Storage(), 1);
    EXPECT_TRUE(back->IsFourier());
    EXPECT_TRUE(back->IsRealSource());
    EXPECT_TRUE(back->IsTransformOfReal());
    EXPECT_EQ(back->GetCalibrationUnit(), kUnitInverseAngstrom);
    // The zero frequency, written at the centre, is the stored origin.
    EXPECT_EQ(back->GetData()[0], centred[4 * 8 + 4]);
    // The reordering is done on a separate TArray, so the opened image is still in transform order
    // when it is displayed. Equality with the centred values shows that writing and reading moved
    // values without changing them.
    TArray order(*back->GetArray());
    order.ConvertToRealSpaceStorage();
    EXPECT_EQ(std::vector<float>(order.Data(), order.Data() + 64), centred);

    back->Display();
    auto* w = back->GetWindowAs<TImageWindow>();
    ASSERT_NE(w, nullptr);
    for (const char* forward : {"actionFFT", "actionPower_Spectrum"})
        EXPECT_FALSE(testsupport::ItemReachable(w, forward)) << forward;
    // The real-space image it came from offers them.
    TImage* plain = OpenImageFile(Path("s.tif"));
    ASSERT_TRUE(plain);
    plain->Display();
    auto* pw = plain->GetWindowAs<TImageWindow>();
    ASSERT_NE(pw, nullptr);
    // Backs up the check above: if no item could be found under this name at all, the EXPECT_FALSE
    // would pass for the wrong reason.
    EXPECT_TRUE(testsupport::ItemReachable(pw, "actionFFT"));
    for (TImageWindow* window : {w, pw}) {
        window->SetModified(false);
        delete window;
    }
}

TEST_F(SaveImageTest, IntegerFormatsScaleOnACopyAndClamp)
{
    // 16-bit TIFF of values within 255..65535 asks nothing and keeps them.
    auto image = MakeImage(4, 4, [](int x, int y) { return float(250 * (x + 4 * y)) + 0.75f; });
    const std::vector<float> original(image->GetData(), image->GetData() + 16);
    {
        // Any dialog at all fails the test; the rejection only lets the write return.
        DialogAnswerSaveImage none([](QDialog*) -> int { ADD_FAILURE() << "no question expected"; return QDialog::Rejected; });
        ASSERT_TRUE(image->WriteFile(Path("i16.tif"), 4, false));
    }
    TImageFileData d;
    QString error;
    ASSERT_TRUE(ReadAnyTIFFFile(Path("i16.tif"), d, error));
    ASSERT_EQ(d.pixelDataType, kPixelUInt16);
    // Points into d.pixels, so it has to be taken again after each read into d, as is done below.
    const auto* u = reinterpret_cast<const std::uint16_t*>(d.pixels.data());
    EXPECT_EQ(u[1], 250);
    EXPECT_EQ(u[15], 3750);

    // A maximum of 100 asks, then writes the display-scaled values; the image keeps its own.
    auto low = MakeImage(4, 4, [](int x, int y) { return float(x + 4 * y) * 100.0f / 15.0f; });
    const std::vector<float> lowValues(low->GetData(), low->GetData() + 16);
    int questions = 0;
    {
        // The same hook answers both writes, and the counter lives outside the block so that it
        // can be checked afterwards: one question for each file.
        DialogAnswerSaveImage ok([&](QDialog* dialog) {
            ++questions;
            EXPECT_EQ(dialog->windowTitle(), "Scale");
            // The question's OK button reads "Scale".
            auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            // Testing box first turns a missing button box into a failed expectation instead of a
            // null dereference.
            EXPECT_TRUE(box && box->button(QDialogButtonBox::Ok)->text() == QLatin1String("Scale"));
            return int(QDialog::Accepted);
        });
        ASSERT_TRUE(low->WriteFile(Path("low.tif"), 4, false));
        ASSERT_TRUE(low->WriteFile(Path("low8.tif"), 3, false));
    }
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(std::vector<float>(low->GetData(), low->GetData() + 16), lowValues);
    ASSERT_TRUE(ReadAnyTIFFFile(Path("low.tif"), d, error));
    u = reinterpret_cast<const std::uint16_t*>(d.pixels.data());
    // The display range 0..100 is stretched over the whole integer range: 0 stays 0, and 100
    // becomes 65535 here and 255 in the 8-bit file.
    EXPECT_EQ(u[0], 0);
    EXPECT_EQ(u[15], 65535);
    ASSERT_TRUE(ReadAnyTIFFFile(Path("low8.tif"), d, error));
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(d.pixels.data())[15], 255);

    // Declining the question writes nothing and leaves the image as it was.
    low->SetModified(true);
    {
        DialogAnswerSaveImage no([](QDialog*) { return int(QDialog::Rejected); });
        // A declined question returns false just as a failed write does, so callers cannot tell
        // the two apart by the result.
        EXPECT_FALSE(low->WriteFile(Path("declined.tif"), 3, false));
    }
    EXPECT_FALSE(QFile::exists(Path("declined.tif")));
    EXPECT_TRUE(low->IsModified());

    // EBN: 16000 / maximum, read back as unsigned 16-bit; negative values clamp to 0.
    auto signedImage = MakeImage(2, 1, [](int x, int) { return x == 0 ? -40.0f : 80.0f; });
    // The factor is 16000 / 80 = 200. It turns 80 into 16000 and -40 into -8000, which the
    // unsigned format cannot hold and which is stored as 0.
    ASSERT_TRUE(signedImage->WriteFile(Path("e.ebn"), 8, false));
    ASSERT_TRUE(ReadEBNFile(Path("e.ebn"), d, error)) << error.toStdString();
    u = reinterpret_cast<const std::uint16_t*>(d.pixels.data());
    EXPECT_EQ(u[0], 0);
    EXPECT_EQ(u[1], 16000);
    // MAL: signed 16-bit, 16000 / maximum.
    ASSERT_TRUE(signedImage->WriteFile(Path("m.dat"), 6, false));
    const QByteArray mal = ReadAll(Path("m.dat"));
    // Two pixels of two bytes each: the file has no header.
    ASSERT_EQ(mal.size(), 4);
    EXPECT_EQ(qFromLittleEndian<std::int16_t>(mal.constData()), -8000);
    EXPECT_EQ(qFromLittleEndian<std::int16_t>(mal.constData() + 2), 16000);
}

TEST_F(SaveImageTest, SaveUsesTheRememberedFormatAndKeepsTheImageValues)
{
    auto image = MakeImage(3, 3, [](int x, int y) { return float(x + y) * 0.1f; });
    const std::vector<float> original(image->GetData(), image->GetData() + 9);
    image->SetFilePath(Path("kept.tif"));
    // Save() takes its path and format from the image, so both are set here before the call.
    // Format 4 is the 16-bit TIFF.
    image->SetSaveFormat(4);
    {
        // The maximum is only 0.4, far below the range that WriteFile accepts without a question,
        // yet Save() has to scale without asking.
        DialogAnswerSaveImage none([](QDialog*) -> int { ADD_FAILURE() << "Save asks nothing"; return QDialog::Rejected; });
        ASSERT_TRUE(image->Save());
    }
    EXPECT_FALSE(image->IsModified());
    EXPECT_EQ(std::vector<float>(image->GetData(), image->GetData() + 9), original);
    TImageFileData d;
    QString error;
    ASSERT_TRUE(ReadAnyTIFFFile(Path("kept.tif"), d, error));
    // Pixel 8 is (2, 2), the maximum of 0.4, so it gets the top of the 16-bit range.
    EXPECT_EQ(reinterpret_cast<const std::uint16_t*>(d.pixels.data())[8], 65535);

    // A one-section MRC opened by suffix saves back as MRC.
    ASSERT_TRUE(image->WriteFile(Path("one.mrc"), 7, false));
    std::unique_ptr<TImage, void (*)(TImage*)> opened(OpenImageFile(Path("one.mrc")), &DeleteOpenedImage);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->SaveFormat(), 7);
    // The file holds 0 at this pixel, so reading 42 back shows that Save() rewrote the file.
    opened->SetPixel(0, 0, 42.0f);
    ASSERT_TRUE(opened->Save());
    ASSERT_TRUE(ReadMRCFile(Path("one.mrc"), d, error));
    EXPECT_FLOAT_EQ(Values(d)[0], 42.0f);
}

// Saving an image of a stack as MRC writes every image of its stack; a
// stack read frame by frame from a file is never written over that file.
TEST_F(SaveImageTest, AStackImageSavedAsMRCWritesItsWholeStack)
{
    TImageStack stack;
    for (int k = 0; k < 3; ++k) {
        // The image is handed to the stack, and the test does not delete it.
        auto* image = new TStackImage(4, 2, kPixelFloat32);
        for (int i = 0; i < 8; ++i)
            image->GetData()[i] = float(10 * k + i);
        ASSERT_TRUE(stack.Add(image));
    }
    const QString all = Path("all.mrc");
    // Called on the middle image, so the file must also hold the frame before it and the one after
    // it.
    ASSERT_TRUE(stack.GetImage(1)->WriteFile(all, 7, false));
    {
        TImageStack back(all);
        ASSERT_EQ(back.GetCount(), 3);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(back.GetImage(k)->GetData()[5], float(10 * k + 5)) << k;
    }
    // Without a stack only the image itself is written.
    TStackImage loose(4, 2, kPixelFloat32);
    ASSERT_TRUE(loose.WriteFile(Path("one.mrc"), 7, false));
    EXPECT_EQ(TImageStack(Path("one.mrc")).GetCount(), 1);

    const QByteArray before = ReadAll(all);
    {
        // The override is undone by a destructor, so it also ends when an ASSERT leaves the block
        // early. It is declared before the stack and so outlasts it.
        struct SmallMemory {
            SmallMemory() { SetPhysicalMemoryOverride(4 * 1024); } // a quarter is 1 kB: the file stays on disk
            ~SmallMemory() { SetPhysicalMemoryOverride(0); }
        } memory;
        // The file has 1024 header bytes and 3 * 8 * 4 = 96 bytes of pixels, 1120 in all, just
        // more than a quarter of the pretended memory.
        TImageStack big(all);
        // Fatal on purpose: with the frames held in memory, the refusal below would not be put to
        // the test.
        ASSERT_TRUE(big.IsFileBacked());
        AlertRecorder alerts;
        // Writing here would overwrite the file from which the stack still reads its frames.
        EXPECT_FALSE(big.GetImage(0)->WriteFile(all, 7, false));
        ASSERT_EQ(alerts.Alerts().size(), 1);
        EXPECT_TRUE(alerts.Alerts().first().contains("cannot be written over")) << alerts.Alerts().first().toStdString();
    }
    EXPECT_EQ(ReadAll(all), before);
}

TEST_F(SaveImageTest, FailedWritesAndUnknownFormatsKeepTheDocumentModified)
{
    auto image = MakeImage(2, 2, [](int x, int) { return float(x); });
    image->SetFilePath(Path("old.tif"));
    image->SetSaveFormat(5);
    image->SetModified(true);
    // The parent folders do not exist, so the file cannot be created.
    const QString unwritable = Path("no/such/folder/x.tif");
    {
        AlertRecorder alerts;
        EXPECT_FALSE(image->WriteFile(unwritable, 5, false));
        ASSERT_EQ(alerts.Alerts().size(), 1);
        EXPECT_TRUE(alerts.Alerts().first().contains("x.tif"));
    }
    EXPECT_TRUE(image->IsModified());
    EXPECT_EQ(image->GetFilePath(), Path("old.tif")); // the failed write did not move the image
    {
        AlertRecorder alerts;
        // No writer takes format 9. The call must fail with one alert and leave no empty file
        // behind.
        EXPECT_FALSE(image->WriteFile(Path("u.bin"), 9, false));
        EXPECT_EQ(alerts.Alerts().size(), 1);
        EXPECT_FALSE(QFile::exists(Path("u.bin")));
    }
    // Save() is now sent to the same impossible path; it has to report the failure once and leave
    // the modified flag set.
    image->SetFilePath(unwritable);
    {
        AlertRecorder alerts;
        EXPECT_FALSE(image->Save());
        EXPECT_EQ(alerts.Alerts().size(), 1);
    }
    EXPECT_TRUE(image->IsModified());
}

TEST_F(SaveImageTest, ChoosingATypeInTheSaveAsDialogSetsItsDefaultSuffix)
{
    auto image = MakeImage(3, 2, [](int x, int y) { return float(x + y); });
    image->SetName("grain");
    std::unique_ptr<QFileDialog> dialog(BuildSaveImageAsDialog(*image));
    // This is the object name of the type box in Qt's own file dialog; a native dialog would have
    // no such child.
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    // Picks a type as the user does: the last step is a key in the type box.
    auto choose = [&](const QString& type) {
        // Searching for the type followed by " (" matches the whole type name, whatever suffix
        // list comes after it.
        const int i = types->findText(type + " (", Qt::MatchStartsWith);
        // An ASSERT in a lambda leaves only the lambda; the test itself goes on.
        ASSERT_GE(i, 0) << type.toStdString();
        // Goes to a neighbour first, then moves one step by key: entry 3 is reached from 2 with
        // Down, entry 0 from 1 with Up. setCurrentIndex alone would not do, because QComboBox
        // emits activated() only for a user's choice.
        types->setCurrentIndex(i == 0 ? 1 : i - 1);
        QTest::keyClick(types, i == 0 ? Qt::Key_Up : Qt::Key_Down);
        ASSERT_EQ(types->currentIndex(), i);
    };
    const struct {
        const char* type;
        const char* suffix;
    } cases[] = {{"MRC File", "mrc"},       {"ASCII", "txt"},          {"Binary Floating Point", "raw"},
                 {"EBN Binary File", "ebn"}, {"MAL Input File", "dat"}, {"8 Bit GrayScale TIFF", "tif"}};
    for (const auto& c : cases) {
        choose(QLatin1String(c.type));
        EXPECT_EQ(dialog->defaultSuffix(), QLatin1String(c.suffix)) << c.type;
    }
    // A typed name that already carries the type's suffix keeps the default;
    // the name keeps its base (the dialog gives it the type's own suffix).
    dialog->selectFile(QStringLiteral("series.MRC"));
    choose(QStringLiteral("MRC File"));
    // "tif" is left over from the last case of the loop. Choosing MRC did not change it, because
    // the typed name already ends in .MRC.
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("tif"));
    EXPECT_EQ(QFileInfo(dialog->selectedFiles().value(0)).fileName().toLower(), QStringLiteral("series.mrc"));
}

TEST_F(SaveImageTest, SaveAsPicksFormatAndSuffixAndAsksBeforeReplacing)
{
    EXPECT_EQ(SaveFormatForChoice("MRC File", "tif"), 7);
    // The suffix can overrule the chosen type: .wav gives format 2 although a TIFF type was
    // chosen, while .tif above does not overrule "MRC File".
    EXPECT_EQ(SaveFormatForChoice("16 Bit GrayScale TIFF", "wav"), 2);
    EXPECT_EQ(SaveFormatForChoice("8 Bit GrayScale TIFF", "tif"), 3);
    // A suffix that does not belong to the format is replaced, not added to; .tif stays for format
    // 5.
    EXPECT_EQ(PathForSaveFormat("/d/name.tif", 7), "/d/name.mrc");
    EXPECT_EQ(PathForSaveFormat("/d/name.wav", 2), "/d/name.raw");
    EXPECT_EQ(PathForSaveFormat("/d/name.tif", 5), "/d/name.tif");

    auto image = MakeImage(3, 2, [](int x, int y) { return float(x - y); });
    image->SetName("");
    std::unique_ptr<QFileDialog> dialog(BuildSaveImageAsDialog(*image));
    EXPECT_EQ(dialog->windowTitle(), "Save Image As");
    EXPECT_EQ(dialog->selectedNameFilter(), "Floating Point TIFF (*.tif *.tiff)");
    EXPECT_EQ(dialog->nameFilters().size(), 8);
    EXPECT_EQ(dialog->defaultSuffix(), "tif");
    EXPECT_EQ(QFileInfo(dialog->selectedFiles().value(0)).completeBaseName(), "untitled");
    EXPECT_NE(QFileInfo(dialog->selectedFiles().value(0)).absolutePath(), "/");

    // The folder the image came from is gone (or read-only): the dialog
    // starts at home instead of where the file cannot be written.
    {
        // The block destroys the QSettings object, which writes its pending value to the file
        // before the dialog is built.
        std::unique_ptr<QSettings> settings(NewSettings());
        settings->setValue("images/opendirectory", Path("removed-share"));
    }
    const QString keptDefault = gDefaultImageFolder;
    // The remembered folder and the default folder must both be missing, or the dialog could start
    // in the other one. The global outlives the test, so it is put back below; only EXPECTs stand
    // in between, so a failed check cannot skip that.
    gDefaultImageFolder = Path("also-removed");
    dialog.reset(BuildSaveImageAsDialog(*image));
    EXPECT_EQ(QFileInfo(dialog->selectedFiles().value(0)).absolutePath(), QDir::homePath());
    {
        std::unique_ptr<QSettings> settings(NewSettings());
        settings->setValue("images/opendirectory", fDir.path());
    }
    dialog.reset(BuildSaveImageAsDialog(*image));
    // An existing remembered folder is enough, even while the default folder is still missing.
    EXPECT_EQ(QFileInfo(dialog->selectedFiles().value(0)).absolutePath(), QFileInfo(fDir.path()).absoluteFilePath());
    gDefaultImageFolder = keptDefault;

    image->SetTransformOfReal(true);
    const QList<TSaveFormatEntry> three = SaveFormatEntries(*image);
    // Fatal, because the entries are indexed right after it.
    ASSERT_EQ(three.size(), 3);
    EXPECT_STREQ(three[0].name, "Floating Point TIFF");
    EXPECT_STREQ(three[1].name, "MRC File");
    EXPECT_STREQ(three[2].name, "Binary Floating Point");
    image->SetTransformOfReal(false);
    // The transform of a real image gets the three; that of a complex one all.
    for (const bool complex : {false, true}) {
        TImage source(8, 8, complex ? kPixelComplex32 : kPixelFloat32);
        source.SetPixel(1, 2, 5.0f);
        // Here the transform itself has to leave the mark that was set by hand above.
        source.FFT();
        EXPECT_EQ(SaveFormatEntries(source).size(), complex ? SaveFormatEntries(*image).size() : 3) << complex;
    }
    ASSERT_EQ(SaveFormatEntries(*image).size(), 8);

    // "MRC File" with a .tif name writes name.mrc; an existing name.mrc is
    // replaced only after the question was answered with Yes.
    const QString chosen = Path("name.tif");
    QFile::remove(Path("name.mrc"));
    QFile existing(Path("name.mrc"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    existing.close();
    int questions = 0;
    // Builds one hook for both dialogs of SaveAs(): a file dialog gets the type and name, and
    // anything else counts as the replace question. The argument is captured by value because it
    // is gone by the time the hook runs; the other captures are locals that outlive it.
    auto answer = [&](bool replace) {
        return [&, replace](QDialog* d) {
            if (auto* fd = dynamic_cast<QFileDialog*>(d)) {
                fd->selectNameFilter("MRC File (*.mrc)");
                fd->selectFile(chosen);
                return int(QDialog::Accepted);
            }
            ++questions;
            // The question says what it is about, in its title too.
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Replace File"));
            return int(replace ? QDialog::Accepted : QDialog::Rejected);
        };
    };
    {
        DialogAnswerSaveImage decline(answer(false));
        EXPECT_FALSE(image->SaveAs());
    }
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(ReadAll(Path("name.mrc")), QByteArray("keep me"));
    EXPECT_FALSE(QFile::exists(chosen));
    {
        DialogAnswerSaveImage replace(answer(true));
        EXPECT_TRUE(image->SaveAs());
    }
    EXPECT_EQ(questions, 2);
    // A header of 1024 bytes and six 4-byte floats, 1048 bytes, so the old text is gone entirely.
    EXPECT_EQ(ReadAll(Path("name.mrc")).size(), 1024 + 6 * 4);
    EXPECT_EQ(image->GetFilePath(), Path("name.mrc"));
    EXPECT_EQ(image->SaveFormat(), 7);
    EXPECT_EQ(image->FileKind(), 5);
    EXPECT_FALSE(image->IsModified());
}

TEST_F(SaveImageTest, SimulationOutputChoosesComplexPartsAndRowOrder)
{
    // The mode is shared state and not part of an image. The test expects to find 1 here, and sets
    // it back to 1 after the complex cases.
    EXPECT_EQ(ComplexOutputMode(), 1);
    // Complex, mode 0, MAL: 5000 x amplitude, truncated.
    auto wave = std::make_unique<TImage>(2, 1, kPixelComplex32);
    float* w = wave->GetData();
    // The pixels are (3, 4) and (0, 0). The first has amplitude 5, so mode 0 writes 5 * 5000 =
    // 25000, which fits a signed 16-bit value.
    w[0] = 3.0f; w[1] = 4.0f; w[2] = 0.0f; w[3] = 0.0f;
    SetComplexOutputMode(0);
    ASSERT_TRUE(wave->WriteSimulationOutput(Path("amp.dat"), 6));
    QByteArray b = ReadAll(Path("amp.dat"));
    ASSERT_EQ(b.size(), 4);
    EXPECT_EQ(qFromLittleEndian<std::int16_t>(b.constData()), 25000);
    // Phase of (0, 0) is -pi/2.
    SetComplexOutputMode(2);
    ASSERT_TRUE(wave->WriteSimulationOutput(Path("phase.raw"), 2));
    b = ReadAll(Path("phase.raw"));
    // The second float starts at byte 4. The plain atan2(0, 0) would be 0, so -pi/2 is the
    // writer's own rule for an empty pixel.
    EXPECT_FLOAT_EQ(qFromLittleEndian<float>(b.constData() + 4), float(-M_PI / 2));
    SetComplexOutputMode(1);

    // Real image of mean 0.5: values x 10000; mean 500: unchanged.
    auto small = MakeImage(2, 1, [](int x, int) { return x == 0 ? 0.25f : 0.75f; });
    // The mean decides the factor: 0.75 becomes 7500 here, while 600 in the image below is written
    // as it is.
    ASSERT_TRUE(small->WriteSimulationOutput(Path("s.dat"), 6));
    b = ReadAll(Path("s.dat"));
    EXPECT_EQ(qFromLittleEndian<std::int16_t>(b.constData() + 2), 7500);
    auto big = MakeImage(2, 1, [](int x, int) { return x == 0 ? 400.0f : 600.0f; });
    ASSERT_TRUE(big->WriteSimulationOutput(Path("b.dat"), 6));
    b = ReadAll(Path("b.dat"));
    EXPECT_EQ(qFromLittleEndian<std::int16_t>(b.constData() + 2), 600);

    // Floating-point TIFF of a real image: last row first.
    auto rows = MakeImage(1, 2, [](int, int y) { return float(y + 1); });
    ASSERT_TRUE(rows->WriteSimulationOutput(Path("rows.tif"), 5));
    TImageFileData d;
    QString error;
    ASSERT_TRUE(ReadAnyTIFFFile(Path("rows.tif"), d, error));
    // The image holds 1 in its first row and 2 in its second, so the file reads 2, 1.
    EXPECT_EQ(Values(d), (std::vector<float>{2.0f, 1.0f}));
    EXPECT_EQ(rows->GetFilePath(), QString()); // the image is not moved to its output
}

TEST_F(SaveImageTest, RawOutputInAnyTypeAndMRCSuffixRule)
{
    // 258 is 0x0102, whose two bytes differ, so a missing swap would show as 513. 70000 is too
    // large for 16 bits.
    auto image = MakeImage(2, 1, [](int x, int) { return x == 0 ? 258.0f : 70000.0f; });
    // Unsigned 16-bit, swapped: big-endian values, clamped at 65535.
    ASSERT_TRUE(image->SaveInFormat(Path("s.raw"), kPixelUInt16, true, 2));
    const QByteArray b = ReadAll(Path("s.raw"));
    ASSERT_EQ(b.size(), 4);
    EXPECT_EQ(qFromBigEndian<std::uint16_t>(b.constData()), 258);
    EXPECT_EQ(qFromBigEndian<std::uint16_t>(b.constData() + 2), 65535);
    // ".mrc" is appended to a path without it, not to one that has it in capitals.
    ASSERT_TRUE(image->SaveAsMRC(Path("plain")));
    EXPECT_TRUE(QFile::exists(Path("plain.mrc")));
    ASSERT_TRUE(image->SaveAsMRC(Path("CAPS.MRC")));
    EXPECT_TRUE(QFile::exists(Path("CAPS.MRC")));
    EXPECT_FALSE(QFile::exists(Path("CAPS.MRC.mrc")));
    AlertRecorder alerts;
    // Format 3 is refused by this call, although WriteFile takes it. The recorder was created
    // after the successful writes, so its single alert belongs to this one.
    EXPECT_FALSE(image->SaveInFormat(Path("k.bin"), kPixelUInt16, false, 3));
    EXPECT_EQ(alerts.Alerts().size(), 1);
}

TEST_F(SaveImageTest, SixteenBitTIFFOutputTakesTheFileAsSaveAsDoes)
{
    // The maximum of 1000 lies in the range that needs no scaling, so no dialog hook is installed
    // and the values arrive unchanged.
    auto image = MakeImage(2, 1, [](int x, int) { return x == 0 ? 300.0f : 1000.0f; });
    image->SetModified(true);
    ASSERT_TRUE(image->SaveInFormat(Path("g.tif"), kPixelUInt16, false, 4));
    EXPECT_EQ(image->GetFilePath(), Path("g.tif"));
    EXPECT_FALSE(image->IsModified());
    TImageFileData d;
    QString error;
    ASSERT_TRUE(ReadAnyTIFFFile(Path("g.tif"), d, error)) << error.toStdString();
    // Two pixels of two bytes; the check also guards the memcpy of 4 bytes below.
    ASSERT_EQ(d.pixels.size(), 4u);
    std::uint16_t v[2];
    std::memcpy(v, d.pixels.data(), 4);
    EXPECT_EQ(v[0], 300);
    EXPECT_EQ(v[1], 1000);
}

namespace {

// Counts the paint events of a window and its children.
struct PaintCounter : QObject {
    QWidget* window = nullptr;
    int paints = 0;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* widget = qobject_cast<QWidget*>(o);
        // isAncestorOf() is false for the window itself, hence the separate comparison.
        if (e->type() == QEvent::Paint && widget && (widget == window || window->isAncestorOf(widget)))
            ++paints;
        // Passes the event on, so counting does not suppress the painting.
        return QObject::eventFilter(o, e);
    }
};

} // namespace

// The script form of an 8-bit save: the shown image takes the written 0..255
// values and its window shows them.
TEST_F(SaveImageTest, AnAdoptedEightBitCopyIsShownInTheImageWindow)
{
    InstallImageWindows();
    // Values run up to 63 * 10 = 630, more than 8 bits hold. The image is released from its
    // unique_ptr because it goes on living with its window, which the test deletes at the end.
    TImage* image = MakeImage(8, 8, [](int x, int y) { return float(x + 8 * y) * 10.0f; }).release();
    image->Display();
    auto* w = image->GetWindowAs<TImageWindow>();
    ASSERT_NE(w, nullptr);
    w->show();
    // Lets the first painting finish before the counter is installed, so the counted events come
    // after the save.
    QApplication::processEvents();
    PaintCounter counter;
    counter.window = w;
    qApp->installEventFilter(&counter);
    {
        DialogAnswerSaveImage ok(&AcceptAll);
        // The last argument makes the image take over the written values; the other tests pass
        // false and the image keeps its own.
        ASSERT_TRUE(image->WriteFile(Path("adopted.tif"), 3, true));
    }
    // Qt delivers requested repaints through the event loop, so the counter stays installed until
    // the events have run.
    QApplication::processEvents();
    qApp->removeEventFilter(&counter);
    EXPECT_FLOAT_EQ(image->GetPixelValue(0, 0), 0.0f);
    // The former maximum of 630 is now 255 in the image itself.
    EXPECT_FLOAT_EQ(image->GetPixelValue(7, 7), 255.0f);
    EXPECT_GT(counter.paints, 0) << "the window shows the adopted values";
    w->SetModified(false);
    delete w;
}
