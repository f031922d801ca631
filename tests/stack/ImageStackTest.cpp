// Image stacks: MRC reading (in memory and file-backed), headers, saving,
// output files of per-image operations, and parallel against serial results.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>
#include <cmath>
#include <cstring>

#include "core/Alerts.h"
#include "core/StopFlag.h"
#include "core/TObjectHost.h"
#include "core/TObjectInfo.h"
#include "image/TImage.h"
#include "stack/StackSeams.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"
#include "StackTestHelpers.h"
#include "support/TestSupport.h"

namespace {

using stacktest::MemoryOverride;
using stacktest::WriteFloatMRC;

// Values in steps of a quarter, which a float holds exactly, with 10 between frames: (3, 2) holds
// 0.25 in frame 0 and 10.25 in frame 1, so a wrong frame shows at once.
float Pattern(int x, int y, int z) { return float(x + 3 * y) * 0.25f + float(z) * 10.0f - 2.0f; }

// Collects the log lines while RecordLog is installed as the handler; StackOperations clears it
// before each test.
QStringList gLog;
void RecordLog(const QString& text) { gLog.append(text); }

// The answer AnswerOverwrite gives when an operation asks to replace an existing file. Refusal is
// the start value in each StackOperations test.
bool gAllowOverwrite = false;
bool AnswerOverwrite(const QString&) { return gAllowOverwrite; }

// Reads a written file independently of TImageStack, so that writing is not checked by its own
// reader. The file must hold 4-byte floats in this machine's byte order and reach at least to the
// data offset; a complex pixel gives two entries.
std::vector<float> ReadFrames(const QString& path, TMRCHeader& header)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    header.SetFromFileBytes(reinterpret_cast<const unsigned char*>(all.constData()));
    // What lies behind the data offset counts as pixels, so a file with too many or too few bytes
    // shows up as a wrong vector size.
    std::vector<float> v(std::size_t(all.size() - header.DataOffset()) / 4);
    std::memcpy(v.data(), all.constData() + header.DataOffset(), v.size() * 4);
    return v;
}

TEST(ImageStack, RealFilesOpenWithTheirSizes)
{
    TImageStack stack(testsupport::RealDataPath("mrc/temp.mrc"));
    EXPECT_FALSE(stack.IsFileBacked());
    EXPECT_EQ(stack.GetCount(), 3);
    TImage* image = stack.GetImage(2);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), 128);
    EXPECT_EQ(image->Height(), 128);
    EXPECT_FLOAT_EQ(image->XScale(), 2.0f); // 256 Angstrom over 128 pixels
    EXPECT_EQ(stack.GetName(), "temp.mrc");
    // One NaN or infinite pixel would make the mean non-finite, so this covers the whole frame
    // with one check.
    EXPECT_TRUE(std::isfinite(image->GetArray()->GetMean()));

    TImageStack map(testsupport::RealDataPath("mrc/EMD-3197.map"));
    EXPECT_EQ(map.GetCount(), 20);
    EXPECT_EQ(map.GetImage(0)->Width(), 20);
    EXPECT_EQ(map.GetImage(19)->Height(), 20);
}

TEST(ImageStack, BadFilesThrowTexts)
{
    QTemporaryDir dir;
    // The constructor throws plain text, a const char*, not a std::exception; a handler for the
    // latter wouldn't catch it.
    EXPECT_THROW(TImageStack(dir.filePath("missing.mrc")), const char*);
    QFile shortFile(dir.filePath("short.mrc"));
    shortFile.open(QIODevice::WriteOnly);
    // 100 bytes end inside the fixed header of 1024 bytes.
    shortFile.write(QByteArray(100, '\0'));
    shortFile.close();
    EXPECT_THROW(TImageStack(dir.filePath("short.mrc")), const char*);
    // A header promising more frames than the file holds.
    const QString path = WriteFloatMRC(dir.filePath("cut.mrc"), 8, 8, 3, Pattern);
    QFile cut(path);
    // The header takes 1024 bytes and each frame 8 * 8 * 4 = 256, so 1536 bytes hold two frames of
    // the three promised.
    cut.resize(1024 + 8 * 8 * 4 * 2);
    // Caught by hand because the text itself matters: it has to say that the file is shorter than
    // expected.
    try {
        TImageStack s(path);
        FAIL() << "a truncated file was read";
    } catch (const char* text) {
        EXPECT_NE(QString(text).indexOf("shorter"), -1) << text;
    }
}

TEST(ImageStack, ExtendedHeaderIsSkipped)
{
    QTemporaryDir dir;
    // The extended header is 1024 bytes, exactly one 16 x 16 float frame. A reader that didn't
    // skip it would return each frame one place late, with header bytes as the first.
    const QString path = WriteFloatMRC(dir.filePath("ext.mrc"), 16, 16, 3, Pattern, 1024);
    TImageStack stack(path);
    ASSERT_EQ(stack.GetCount(), 3);
    EXPECT_FLOAT_EQ(*stack.GetImage(0)->GetArray()->At(5, 7), Pattern(5, 7, 0));
    EXPECT_FLOAT_EQ(*stack.GetImage(2)->GetArray()->At(15, 0), Pattern(15, 0, 2));
}

TEST(ImageStack, FileBackedKeepsOneReusableImage)
{
    QTemporaryDir dir;
    const QString path = WriteFloatMRC(dir.filePath("big.mrc"), 16, 8, 3, Pattern);
    // The file has 1024 + 3 * 16 * 8 * 4 = 2560 bytes, above the limit of 1024. The stack must be
    // opened while this override is in force.
    MemoryOverride memory(4 * 1024); // a quarter is 1 kB: the file is "too large"
    TImageStack stack(path);
    EXPECT_TRUE(stack.IsFileBacked());
    EXPECT_EQ(stack.GetCount(), 3);
    TImage* a = stack.GetImage(0);
    // The value is copied out before the next GetImage, because that call loads another frame into
    // the same image. A pointer kept from an earlier call then shows the new frame.
    const float first = *a->GetArray()->At(3, 2);
    TImage* b = stack.GetImage(1);
    EXPECT_EQ(a, b);
    EXPECT_FLOAT_EQ(first, Pattern(3, 2, 0));
    EXPECT_FLOAT_EQ(*b->GetArray()->At(3, 2), Pattern(3, 2, 1));
    // An index past the last frame gives null, not an error.
    EXPECT_EQ(stack.GetImage(3), nullptr);

    // The average is a new image that belongs to the caller. At each pixel the frames differ by
    // 10, so the mean of three equals the middle frame.
    std::unique_ptr<TImage> average(stack.GetAverageImage());
    EXPECT_FLOAT_EQ(*average->GetArray()->At(3, 2), Pattern(3, 2, 1));

}

TEST(ImageStack, AddMakesFirstImageCurrentAndRefusesOtherSizes)
{
    testsupport::AlertRecorder alerts;
    TImageStack stack;
    auto* a = new TStackImage(8, 8, kPixelFloat32);
    auto* b = new TStackImage(8, 8, kPixelFloat32);
    EXPECT_TRUE(stack.Add(a));
    EXPECT_TRUE(stack.Add(b));
    // The first image added becomes current, and adding more doesn't move the choice.
    EXPECT_EQ(stack.GetCurrentImage(), a);
    EXPECT_EQ(stack.GetCurrentIndex(), 0);
    EXPECT_STREQ(a->GetInfo()->GetName(), "ImageStack Position 1");
    EXPECT_STREQ(b->GetInfo()->GetName(), "ImageStack Position 1");
    // A plain image is held as a stack image and keeps the name it was given.
    auto* plain = new TImage(8, 8, kPixelFloat32, nullptr, 90.0f);
    plain->SetName(QStringLiteral("Focus -20 nm"));
    EXPECT_TRUE(stack.Add(plain));
    ASSERT_EQ(stack.GetCount(), 3);
    EXPECT_EQ(stack.GetImage(2)->GetName(), QLatin1String("Focus -20 nm"));
    EXPECT_EQ(stack.GetImage(2)->GetType(), TStackImage::kStackImageKind);
    // A refused image stays with its caller, which is why a local object can be used here. Its
    // width of 9 doesn't match the stack's 8.
    TStackImage odd(9, 8, kPixelFloat32);
    EXPECT_FALSE(stack.Add(&odd));
    EXPECT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(stack.GetCount(), 3);

    char text[256];
    stack.SetCurrentImage(1);
    b->SetName("b");
    b->GetDescription(text);
    // Positions are shown counting from one, so index 1 reads as position 2, and the depth is the
    // stack's count. An image outside a stack describes itself as position 1 of 1, as below.
    EXPECT_STREQ(text, "ImageStack Position 2\nb\nWidth=8, Height=8\nDepth=3");
    TStackImage loose(4, 3, kPixelFloat32);
    loose.SetName("x");
    loose.GetDescription(text);
    EXPECT_STREQ(text, "ImageStack Position 1\nx\nWidth=4, Height=3\nDepth=1");

    // Survey mode is shared: set on one image, it reaches the stack and its other images.
    a->SetSurveyMode(0);
    EXPECT_EQ(stack.GetSurveyMode(), 0);
    EXPECT_EQ(stack.GetImage(1)->GetSurveyMode(), 0);
}

// An image assigned into a stack takes the source's pixels, scales and
// display state but stays that stack's image: kind, stack, name, file and
// survey mode are its own; the record is named like the source's.
TEST(ImageStack, AssigningToAStackImageKeepsItsPlace)
{
    TImageStack stack;
    ASSERT_TRUE(stack.Add(new TStackImage(4, 3, kPixelFloat32)));
    ASSERT_TRUE(stack.Add(new TStackImage(4, 3, kPixelFloat32)));
    // This pointer stays valid across the assignment below, which changes the image's contents and
    // doesn't replace the object in the stack.
    TStackImage* target = stack.GetImage(1);
    target->SetFilePath("/data/frames.mrc");
    target->SetName("frame");
    // Cleared first, so that the modified mark found afterwards can only come from the assignment.
    target->SetModified(false);
    stack.SetSurveyMode(0);

    std::vector<float> values(12);
    for (int i = 0; i < 12; ++i)
        values[std::size_t(i)] = float(i) - 3.0f;
    TImage source(4, 3, kPixelFloat32, values.data(), 60.0f);
    source.SetName("source");
    source.CreateInfo("measured");
    // Two different scales, so that an exchange of x and y would be noticed.
    source.SetScale(0.5f, 0.25f);

    *stack.GetImage(1) = source;
    EXPECT_EQ(target->GetType(), TStackImage::kStackImageKind);
    EXPECT_EQ(target->GetOwningStack(), &stack);
    EXPECT_EQ(target->GetName(), "frame");
    EXPECT_EQ(target->GetFilePath(), "/data/frames.mrc");
    EXPECT_EQ(target->GetSurveyMode(), 0);
    EXPECT_STREQ(target->GetInfo()->GetName(), "measured");
    EXPECT_TRUE(target->IsModified());
    EXPECT_FLOAT_EQ(target->CellAngle(), 60.0f);
    EXPECT_FLOAT_EQ(target->XScale(), 0.5f);
    EXPECT_FLOAT_EQ(target->YScale(), 0.25f);
    EXPECT_EQ(std::vector<float>(target->GetData(), target->GetData() + 12), values);
    // The source is untouched and stays a plain image.
    EXPECT_NE(source.GetType(), TStackImage::kStackImageKind);
    EXPECT_EQ(source.GetName(), "source");
}

// The first image of a file-backed stack shown warns that frames are read
// one by one; later ones do not, and another stack warns once again.
TEST(ImageStack, FileBackedStackWarnsOnceWhenShown)
{
    QTemporaryDir dir;
    const QString path = WriteFloatMRC(dir.filePath("big.mrc"), 16, 8, 3, Pattern);
    MemoryOverride memory(4 * 1024);
    testsupport::AlertRecorder alerts;
    TImageStack stack(path);
    ASSERT_TRUE(stack.IsFileBacked());
    stack.GetImage(0)->Display();
    // Both calls show the same reused image object, yet only the first one warns: the warning is
    // remembered for the stack, not for a frame.
    stack.GetImage(2)->Display();
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts().first(),
              "File is too large to hold in memory. Images will be loaded one by one from file. Save individual "
              "Images if you make changes to any of them");
    TImageStack other(path);
    other.GetImage(1)->Display();
    EXPECT_EQ(alerts.Alerts().size(), 2);
}

// The foci a calculated focus series carries go with its copies (whole,
// cut to a region, or a range of images), lose the value of a removed image
// and end when an image of unknown focus is added.
TEST(ImageStack, FocusValuesFollowTheImages)
{
    TImageStack stack;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(stack.Add(new TStackImage(8, 8, kPixelFloat32)));
    // One focus for each image, in stack order.
    stack.SetFocusValues({-100, -50, 0, 50});
    // The cast chooses the constructor: a bare nullptr would fit both the QRect and the TIntBox
    // form. Null stands for the whole stack.
    EXPECT_EQ(TImageStack(&stack, static_cast<const TIntBox*>(nullptr)).FocusValues(),
              (std::vector<float>{-100, -50, 0, 50}));
    const QRect region(1, 1, 4, 4);
    EXPECT_EQ(TImageStack(&stack, &region).FocusValues(), (std::vector<float>{-100, -50, 0, 50}));
    // The last z of the box is included here: 1 to 2 takes images 1 and 2, with foci -50 and 0.
    const TIntBox box{0, 0, 1, 7, 7, 2};
    EXPECT_EQ(TImageStack(&stack, &box).FocusValues(), (std::vector<float>{-50, 0}));
    // Removing image 1 takes out its focus of -50 and keeps the others in step with the images
    // that remain.
    stack.Remove(stack.Get(1));
    EXPECT_EQ(stack.FocusValues(), (std::vector<float>{-100, 0, 50}));
    // The new image has no known focus, so the whole list is dropped instead of being left one
    // entry short.
    ASSERT_TRUE(stack.Add(new TStackImage(8, 8, kPixelFloat32)));
    EXPECT_TRUE(stack.FocusValues().empty());
}

// Only the whole copy keeps the source's name and file; a copy cut to a
// region or a box is a new stack without either.
TEST(ImageStack, CopiesCutToARegionOrABoxHaveNoNameOrFile)
{
    TImageStack stack;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(stack.Add(new TStackImage(8, 8, kPixelFloat32)));
    // The name follows from the file, the last part of its path.
    stack.SetFileName(QStringLiteral("/data/series.mrc"));
    ASSERT_EQ(stack.GetName(), "series.mrc");
    const TImageStack whole(&stack, static_cast<const QRect*>(nullptr));
    EXPECT_EQ(whole.GetName(), "series.mrc");
    EXPECT_EQ(whole.GetFilePath(), "/data/series.mrc");
    const QRect region(1, 1, 4, 4);
    // Rows and columns are cut while z from 0 to 2, both included, keeps the three images. The
    // missing name is thus due to the cut and not to lost images.
    const TIntBox box{1, 1, 0, 4, 4, 2};
    const TImageStack cut(&stack, &region), boxed(&stack, &box);
    for (const TImageStack* copy : {&cut, &boxed}) {
        EXPECT_EQ(copy->GetCount(), 3);
        EXPECT_TRUE(copy->GetName().isEmpty());
        EXPECT_TRUE(copy->GetFilePath().isEmpty());
    }
}

namespace stack_movie {
// The smallest host that can stand for a window: it has no widget and draws nothing, and only its
// address matters to these tests.
struct THost : TObjectHost {
    Kind HostKind() const override { return Kind::Window; }
    QWidget* HostWidget() override { return nullptr; }
    double HostZoom() const override { return 1.0; }
    QRect GetDrawingRect() override { return {}; }
    void AddDisplayObject(TObject*) override {}
};
TObjectHost* gWindow = nullptr;
QString gPath;
// Stands in for the movie recorder and keeps what it was called with. SaveAsMovie passes on its
// true as success.
bool Record(TObjectHost* window, const QString& path)
{
    gWindow = window;
    gPath = path;
    return true;
}
} // namespace stack_movie

TEST(ImageStack, MovieIsRecordedByTheStacksWindowOnly)
{
    TImageStack stack;
    stack.Add(new TStackImage(8, 8, kPixelFloat32));
    // The host is declared after the stack and so destroyed before it. The test detaches it at the
    // end, or the stack's destructor would still hold a pointer to a dead window.
    stack_movie::THost host;
    // No recorder installed: nothing to record with.
    stack.SetWindow(&host);
    EXPECT_FALSE(stack.SaveAsMovie(QStringLiteral("/tmp/none.mpg")));
    SetStackMovieRecorder(&stack_movie::Record);
    stack.SetWindow(nullptr);
    EXPECT_FALSE(stack.SaveAsMovie(QStringLiteral("/tmp/none.mpg")));
    // gWindow is written only by the recorder, so null shows that it wasn't called at all.
    EXPECT_EQ(stack_movie::gWindow, nullptr) << "a stack without a window records nothing";
    stack.SetWindow(&host);
    EXPECT_TRUE(stack.SaveAsMovie(QStringLiteral("/tmp/m.mpg"), 0.5f));
    EXPECT_EQ(stack_movie::gWindow, &host);
    EXPECT_EQ(stack_movie::gPath, QStringLiteral("/tmp/m.mpg"));
    // The recorder is shared by the whole program and would stay installed for later tests.
    SetStackMovieRecorder(nullptr);
    stack.SetWindow(nullptr);
}

TEST(ImageStack, RenamingAShownStackRenamesTheImageThatShowsIt)
{
    TImageStack stack;
    auto* first = new TStackImage(8, 8, kPixelFloat32);
    stack.Add(first);
    stack.Add(new TStackImage(8, 8, kPixelFloat32));
    first->SetName("before");
    // Not shown: only the stack's own name changes.
    stack.SetName(QStringLiteral("hidden"));
    EXPECT_EQ(stack.GetName(), QStringLiteral("hidden"));
    EXPECT_EQ(first->GetName(), QStringLiteral("before"));
    stack_movie::THost host;
    stack.SetWindow(&host);
    // With a window set, the new name also goes to the current image, the one on display. Before
    // that, the first image kept its own name.
    stack.SetName(QStringLiteral("shown"));
    EXPECT_EQ(stack.GetName(), QStringLiteral("shown"));
    EXPECT_EQ(stack.GetCurrentImage()->GetName(), QStringLiteral("shown"));
    // The host is destroyed before the stack, so it has to be detached first.
    stack.SetWindow(nullptr);
}

TEST(ImageStack, OutputPathRule)
{
    EXPECT_EQ(MRCOutputPath("/data/run.tif"), "/data/run.mrc");
    // An existing extension is recognised in either case and left as written.
    EXPECT_EQ(MRCOutputPath("/data/run.MRC"), "/data/run.MRC");
    EXPECT_EQ(MRCOutputPath("/data/run"), "/data/run.mrc");
    // Only a dot in the file name starts an extension; the one in the folder name must not cut the
    // path.
    EXPECT_EQ(MRCOutputPath("/data/set.b/run"), "/data/set.b/run.mrc");
}

TEST(ImageStack, HeaderRoundTripAndSave)
{
    QTemporaryDir dir;
    TImageStack stack;
    for (int z = 0; z < 3; ++z) {
        auto* image = new TStackImage(6, 4, kPixelFloat32);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                *image->GetArray()->At(x, y) = Pattern(x, y, z);
        image->SetCalibrationUnit(kUnitNanometre);
        // 12.5 / 6 nanometres per pixel over 6 pixels make 12.5 nm. The header stores lengths in
        // Angstrom, hence the 125 checked below.
        image->SetScale(12.5f / 6, 1.0f);
        stack.Add(image);
    }
    stack.SetZUnit(8);
    // This default is shared by the whole program. Saving writes it into the header's labels, from
    // where IsSTEMSeries reads it back.
    SetDefaultMicroscopeWavelength(0.019687);
    ASSERT_TRUE(stack.SaveAsMRC(dir.filePath("saved.tif")));
    const QString written = dir.filePath("saved.mrc");
    ASSERT_TRUE(QFileInfo::exists(written));
    TMRCHeader h;
    const std::vector<float> values = ReadFrames(written, h);
    EXPECT_FALSE(h.swapped);
    EXPECT_EQ(h.nx(), 6);
    EXPECT_EQ(h.ny(), 4);
    EXPECT_EQ(h.nz(), 3);
    EXPECT_EQ(h.mode(), 2);
    EXPECT_FLOAT_EQ(h.xlen(), 125.0f);
    // Header words are counted from zero: 16 to 18 are the axis order of the MRC format, with
    // columns as 1 and sections as 3.
    EXPECT_EQ(h.Int(16), 1);
    EXPECT_EQ(h.Int(18), 3);
    EXPECT_EQ(h.Int(22), 1);
    double wavelength = 0;
    EXPECT_TRUE(h.IsSTEMSeries(&wavelength));
    EXPECT_NEAR(wavelength, 0.019687, 1e-6);
    ASSERT_EQ(values.size(), std::size_t(6 * 4 * 3));
    // Index 48 + 18 + 5 = 71 is the last of the 72 values, so the order of frames, rows and
    // columns is checked at the far end.
    EXPECT_FLOAT_EQ(values[6 * 4 * 2 + 6 * 3 + 5], Pattern(5, 3, 2));

    // Read back: the STEM labels give the z unit and spacing.
    SetDefaultMicroscopeWavelength(0.02);
    TImageStack back(written);
    EXPECT_EQ(back.GetZUnit(), 8);
    EXPECT_FLOAT_EQ(back.GetZSpacing(), 1.0f / 2);
    EXPECT_NEAR(DefaultMicroscopeWavelength(), 0.019687, 1e-6);
    EXPECT_FLOAT_EQ(*back.GetImage(1)->GetArray()->At(2, 1), Pattern(2, 1, 1));
}

TEST(ImageStack, SwappedFileIsRead)
{
    QTemporaryDir dir;
    // A big-endian file: numeric words and values byte-reversed, stamp 11 11.
    TMRCHeader h;
    h.SetSizes(4, 2, 1);
    // Word 3 is the mode; 1 means signed 16-bit integers.
    h.SetInt(3, 1);
    unsigned char bytes[1024];
    std::memcpy(bytes, h.FileBytes(), 1024);
    // The first 56 words are numeric and get reversed, except words 52 and 53, the map mark and
    // the machine stamp, which are single bytes. The text labels behind them stay as they are.
    for (int w = 0; w < 56; ++w)
        if (w != 52 && w != 53)
            std::reverse(bytes + 4 * w, bytes + 4 * w + 4);
    bytes[212] = bytes[213] = 0x11;
    QFile f(dir.filePath("be.mrc"));
    f.open(QIODevice::WriteOnly);
    f.write(reinterpret_cast<const char*>(bytes), 1024);
    const std::int16_t values[8] = {1, -2, 300, 4, 5, 6, 7, -32768};
    for (std::int16_t v : values) {
        // High byte first: 300 is 0x012C, written as 01 2C. Read without swapping it would be
        // 0x2C01 = 11265.
        const char be[2] = {char((v >> 8) & 0xff), char(v & 0xff)};
        f.write(be, 2);
    }
    f.close();
    TImageStack stack(dir.filePath("be.mrc"));
    EXPECT_TRUE(stack.IsSwapped());
    TImage* image = stack.GetImage(0);
    EXPECT_FLOAT_EQ(*image->GetArray()->At(2, 0), 300.0f);
    // The most negative 16-bit value checks that the sign survives the swap.
    EXPECT_FLOAT_EQ(*image->GetArray()->At(3, 1), -32768.0f);
}

// ------------------------------------------------------------------ per-image operations

class StackOperations : public testing::Test {
protected:
    // The handlers are shared by the whole program, and each test starts with an empty log and a
    // refusal to overwrite.
    void SetUp() override
    {
        SetLogHandler(RecordLog);
        SetOverwriteQuestion(AnswerOverwrite);
        gLog.clear();
        gAllowOverwrite = false;
    }
    // Takes the handlers out again and clears the output folder, so that later tests don't write
    // into a temporary folder that no longer exists.
    void TearDown() override
    {
        SetLogHandler(nullptr);
        SetOverwriteQuestion(nullptr);
        SetStackOutputFolder(QString());
    }
    QTemporaryDir dir;
};

TEST_F(StackOperations, FileBackedAndInMemoryPathsAgree)
{
    const QString path = WriteFloatMRC(dir.filePath("a.mrc"), 16, 12, 3, Pattern);
    // The bytes are kept before any operation runs, to compare with the file afterwards.
    const QByteArray original = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();

    TImageStack memory(path);
    ASSERT_FALSE(memory.IsFileBacked());
    memory.sqr();
    memory.log1();

    // In force until the test ends, so the stacks opened further down are file-backed too: each
    // file has 1024 + 3 * 768 = 3328 bytes against a limit of 1024.
    MemoryOverride small(4 * 1024);
    TImageStack backed(path);
    ASSERT_TRUE(backed.IsFileBacked());
    gLog.clear();
    // In memory the operation changes the images; file-backed it leaves them and writes a new file
    // beside the source, with the operation's suffix added to the name.
    backed.sqr();
    const QString squared = dir.filePath("a_sq.mrc");
    ASSERT_TRUE(QFileInfo::exists(squared));
    EXPECT_EQ(gLog.size(), 3);
    EXPECT_EQ(gLog[0], squared + ":  Adding to MRC FIle: Image # 1 of a total of 3\n");
    EXPECT_EQ(gLog[2], squared + ":  Adding to MRC FIle: Image # 3 of a total of 3\n");
    // The stack's own file is untouched and its frame image shows frame 0 again.
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), original);
    // The frame image is shared by the whole run and would otherwise be left on the last frame:
    // (1, 1) is -1 in frame 0 and 19 in frame 2.
    EXPECT_FLOAT_EQ(*backed.GetCurrentImage()->GetArray()->At(1, 1), Pattern(1, 1, 0));

    TImageStack second(squared);
    // The second step reads the output of the first. That adds another suffix and matches the two
    // calls made in a row on the stack in memory.
    second.log1();
    TImageStack result(dir.filePath("a_sq_log1.mrc"));
    ASSERT_EQ(result.GetCount(), 3);
    for (int z = 0; z < 3; ++z) {
        const TArray* got = result.GetImage(z)->GetArray();
        const TArray* want = memory.GetImage(z)->GetArray();
        // Bytes are compared, not rounded values: passing through a float file loses nothing, so
        // both ways must give identical results.
        ASSERT_EQ(std::memcmp(got->Data(), want->Data(), 16 * 12 * 4), 0) << "frame " << z;
    }
}

namespace {
// One pair of done and total for each progress call, in order. The first shows how a display opens
// and the last how it closes.
std::vector<std::pair<int, int>> gProgressCalls;
void RecordProgress(const QString&, int done, int total) { gProgressCalls.emplace_back(done, total); }
// Presses Stop after the second frame.
void StopAfterTwo(const QString&, int done, int total)
{
    gProgressCalls.emplace_back(done, total);
    // Sets the program-wide stop flag from inside the progress call, as a user would during the
    // run. Totals of 2 or less are left to finish.
    if (done == 2 && total > 2)
        gStopCalculation = true;
}
} // namespace

// Every run that opened a progress display closes it: also a run the user
// stopped, whose partial output is removed.
TEST_F(StackOperations, FileBackedProgressClosesAlsoWhenStopped)
{
    const QString path = WriteFloatMRC(dir.filePath("p.mrc"), 8, 8, 4, Pattern);
    MemoryOverride small(1024);
    TImageStack backed(path);
    ASSERT_TRUE(backed.IsFileBacked());
    gProgressCalls.clear();
    SetStackProgressHandler(RecordProgress);
    backed.sqr();
    ASSERT_FALSE(gProgressCalls.empty());
    // The call with 0 done opens the display, the one with done equal to total closes it.
    EXPECT_EQ(gProgressCalls.front(), std::make_pair(0, 4));
    EXPECT_EQ(gProgressCalls.back(), std::make_pair(4, 4));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("p_sq.mrc")));

    gProgressCalls.clear();
    SetStackProgressHandler(StopAfterTwo);
    backed.log1();
    SetStackProgressHandler(nullptr);
    // The flag is shared and nothing here relies on the run clearing it; left set, it could stop
    // the operations of later tests.
    gStopCalculation = false;
    ASSERT_FALSE(gProgressCalls.empty());
    // Although the run ended after frame 2, the last call still reports 4 of 4, the sign to close.
    // Without it the display would stay open.
    EXPECT_EQ(gProgressCalls.back(), std::make_pair(4, 4));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("p_log1.mrc")));
}

TEST_F(StackOperations, ExistingOutputIsReplacedOnlyWithConsent)
{
    const QString path = WriteFloatMRC(dir.filePath("a.mrc"), 8, 8, 2, Pattern);
    MemoryOverride small(1024);
    TImageStack backed(path);
    backed.exp1();
    const QString out = dir.filePath("a_exp1.mrc");
    ASSERT_TRUE(QFileInfo::exists(out));
    QFile marker(out);
    // Cut down to the 4 bytes of the marker, so the size alone tells whether the operation has
    // written the file again.
    marker.open(QIODevice::WriteOnly | QIODevice::Truncate);
    marker.write("keep");
    marker.close();
    backed.exp1();
    EXPECT_EQ(QFileInfo(out).size(), 4); // refused
    gAllowOverwrite = true;
    backed.exp1();
    // A full output is the 1024-byte header and two frames of 256 bytes, 1536 in all.
    EXPECT_EQ(QFileInfo(out).size(), 1024 + 2 * 8 * 8 * 4);
}

TEST_F(StackOperations, OutputNamesAndFolders)
{
    TImageStack loose;
    SetStackOutputFolder(dir.path());
    // A stack without a file uses ImageStack as the base of the name.
    EXPECT_EQ(loose.MakeOutputFileName("FlipHorizontal"), dir.path() + "/ImageStack_FlipHorizontal.mrc");
    SetStackOutputFolder(QString());
    const QString path = WriteFloatMRC(dir.filePath("series.mrc"), 4, 4, 1, Pattern);
    TImageStack stack(path);
    // The images folder of the settings first, even for a stack read from a file.
    QDir(dir.path()).mkdir("img");
    // The settings folder must exist, so it is created first. The key is removed again below,
    // because settings outlive the test.
    QSettings().setValue("images/opendirectory", dir.filePath("img"));
    EXPECT_EQ(stack.MakeOutputFileName("FlipHorizontal"), dir.filePath("img") + "/series_FlipHorizontal.mrc");
    EXPECT_EQ(loose.MakeOutputFileName("FlipHorizontal"), dir.filePath("img") + "/ImageStack_FlipHorizontal.mrc");
    // Without it, beside the stack's file.
    QSettings().remove("images/opendirectory");
    EXPECT_EQ(stack.MakeOutputFileName("FlipHorizontal"), QFileInfo(path).absolutePath() + "/series_FlipHorizontal.mrc");
    // Never the root of the file system.
    EXPECT_NE(loose.MakeOutputFileName("x").left(2), "//");
    // With neither a folder nor a file of its own, the stack still has to get a usable folder; an
    // empty one would put the output at the root.
    EXPECT_FALSE(loose.MakeOutputFileName("x").startsWith("/ImageStack"));
}

TEST_F(StackOperations, ExpOneAndLogOneMapZeroToZero)
{
    TImageStack stack;
    auto* image = new TStackImage(2, 1, kPixelFloat32);
    *image->GetArray()->At(1, 0) = 1.0f;
    stack.Add(image);
    // exp1 is exp(v) - 1 and log1 is its inverse, ln(1 + v): 1 becomes 1.71828 and then 1 again,
    // while 0 stays 0 both ways.
    stack.exp1();
    EXPECT_FLOAT_EQ(*image->GetArray()->At(0, 0), 0.0f);
    EXPECT_NEAR(*image->GetArray()->At(1, 0), std::exp(1.0) - 1, 1e-6);
    stack.log1();
    EXPECT_FLOAT_EQ(*image->GetArray()->At(0, 0), 0.0f);
    EXPECT_NEAR(*image->GetArray()->At(1, 0), 1.0f, 1e-6);
}

TEST_F(StackOperations, NormLeavesAConsistentRealImage)
{
    TImageStack stack;
    auto* image = new TStackImage(4, 4, kPixelComplex32);
    image->GetArray()->Data()[0] = 3;
    image->GetArray()->Data()[1] = 4;
    stack.Add(image);
    // The norm is the squared modulus, 9 + 16 = 25. The image and its array each report whether
    // they are complex, and both must have changed.
    stack.norm();
    EXPECT_FALSE(image->IsComplex());
    EXPECT_FALSE(image->GetArray()->IsComplex());
    EXPECT_FLOAT_EQ(image->GetArray()->Data()[0], 25.0f);
}

// The same seed gives the same images, so a second call can serve as an untouched reference.
std::unique_ptr<TImageStack> RandomStack(int n, int w, int h, unsigned seed)
{
    auto stack = std::make_unique<TImageStack>();
    std::uint32_t s = seed;
    for (int i = 0; i < n; ++i) {
        auto* image = new TStackImage(w, h, kPixelFloat32);
        float* d = image->GetArray()->Data();
        for (int k = 0; k < w * h; ++k) {
            // Unsigned 32-bit arithmetic wraps around by definition, which makes the sequence the
            // same on each platform.
            s = s * 1664525u + 1013904223u;
            // Dropping 8 bits leaves 24, which a float holds exactly. Divided by 2^24 and shifted,
            // the values lie from -0.5 up to, but not including, 0.5.
            d[k] = float(s >> 8) / float(1 << 24) - 0.5f;
        }
        stack->Add(image);
    }
    return stack;
}

TEST_F(StackOperations, ParallelEqualsSerialBitForBit)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    // The pool belongs to the whole program, so its limit is kept and put back before the first
    // assertion that could leave the test early.
    const int threads = pool->maxThreadCount();
    // Runs the same chain from the same seed with a given number of threads; one thread makes it
    // serial.
    auto run = [&](int count) {
        pool->setMaxThreadCount(count);
        auto stack = RandomStack(8, 32, 16, 7);
        stack->FFT();
        stack->log10();
        stack->IFFT(true);
        stack->pow(1.5f);
        return stack;
    };
    auto serial = run(1);
    auto parallel = run(8);
    pool->setMaxThreadCount(threads);
    for (int i = 0; i < 8; ++i) {
        const TArray* a = serial->GetImage(i)->GetArray();
        const TArray* b = parallel->GetImage(i)->GetArray();
        ASSERT_EQ(a->IsComplex(), b->IsComplex());
        // Comparing bits is stricter than comparing values and also works for NaN, which never
        // equals itself.
        ASSERT_EQ(std::memcmp(a->Data(), b->Data(), std::size_t(a->FloatCount()) * 4), 0) << "image " << i;
    }
}

TEST_F(StackOperations, FourierRoundTripRestoresImagesUnitsAndAngle)
{
    // Height 1 covers images of a single row, whose transform has only one dimension.
    for (int height : {16, 1}) {
        SCOPED_TRACE(height);
        auto stack = RandomStack(4, 32, height, 3);
        auto reference = RandomStack(4, 32, height, 3);
        for (int i = 0; i < 4; ++i) {
            stack->GetImage(i)->SetCalibrationUnit(kUnitAngstrom);
            stack->GetImage(i)->SetScale(0.5f, 0.5f);
            stack->GetImage(i)->SetCellAngle(80.0f);
        }
        stack->FFT();
        TImage* f = stack->GetImage(2);
        EXPECT_TRUE(f->IsComplex());
        EXPECT_FALSE(f->IsRealSpace());
        EXPECT_EQ(f->GetComplexDisplayMode(), kShowModulusSquared);
        EXPECT_TRUE(f->IsTransformOfReal());
        EXPECT_EQ(f->GetCalibrationUnit(), kUnitReciprocalAngstrom);
        // In reciprocal space the angle is the supplement, 180 - 80 = 100. The inverse transform
        // turns it back into 80.
        EXPECT_FLOAT_EQ(f->CellAngle(), 100.0f);
        stack->IFFT(false);
        for (int i = 0; i < 4; ++i) {
            TImage* image = stack->GetImage(i);
            EXPECT_FALSE(image->IsComplex());
            EXPECT_TRUE(image->IsRealSpace());
            EXPECT_EQ(image->GetCalibrationUnit(), kUnitAngstrom);
            EXPECT_FLOAT_EQ(image->CellAngle(), 80.0f);
            EXPECT_NEAR(image->XScale(), 0.5f, 1e-6);
            const float* a = image->GetArray()->Data();
            const float* b = reference->GetImage(i)->GetArray()->Data();
            for (int k = 0; k < 32 * height; ++k)
                ASSERT_NEAR(a[k], b[k], 1e-5);
        }
    }
}

TEST_F(StackOperations, FileBackedFourierWritesComplexFrames)
{
    const QString path = WriteFloatMRC(dir.filePath("a.mrc"), 8, 4, 2, Pattern);
    TImageStack memory(path);
    // The reference is made before the memory limit drops, while the same file still fits in
    // memory.
    memory.FFT();
    MemoryOverride small(1024);
    TImageStack backed(path);
    backed.FFT();
    TMRCHeader h;
    const std::vector<float> values = ReadFrames(dir.filePath("a_FFT.mrc"), h);
    // Mode 4 is the MRC mode for complex floats. Each frame then has 8 * 4 * 2 = 64 floats, so
    // frame 1 starts at entry 64.
    EXPECT_EQ(h.mode(), 4);
    EXPECT_EQ(h.nz(), 2);
    ASSERT_EQ(values.size(), std::size_t(2 * 8 * 4 * 2));
    EXPECT_EQ(std::memcmp(values.data() + 64, memory.GetImage(1)->GetArray()->Data(), 64 * 4), 0);
}

TEST_F(StackOperations, EmptyStacksAreLeftAlone)
{
    TImageStack empty;
    // An empty stack has no first image to take a size from, so operations return without doing
    // anything, the average is null and saving reports failure.
    empty.FFT();
    empty.IFFT(false);
    empty.sqrt();
    EXPECT_EQ(empty.GetCount(), 0);
    EXPECT_EQ(empty.GetAverageImage(), nullptr);
    EXPECT_FALSE(empty.SaveAsMRC(dir.filePath("none.mrc")));
}

} // namespace

// Sizes whose section would need more than 2^63 bytes have no section: the
// header is refused with a message instead of multiplying past the range.
TEST(MRCHeaderSizes, SectionsBeyondSixtyThreeBitsAreRefused)
{
    TMRCHeader h;
    // 2e9 * 1.5e9 pixels are 3e18, which still fits 63 bits; the 4 bytes per pixel make it 1.2e19,
    // past the limit of about 9.22e18.
    h.SetSizes(2'000'000'000, 1'500'000'000, 1);
    h.SetInt(3, 2);  // 4-byte floats
    // -1 stands for no valid size, so callers must check for it before calculating with the
    // result.
    EXPECT_EQ(h.SectionBytes(), -1);
    QString error;
    EXPECT_FALSE(h.Validate(1 << 20, error));
    EXPECT_FALSE(error.isEmpty());
    h.SetSizes(1'000'000, 1'000'000, 1);
    // A large size within the range is still calculated exactly: 1e12 pixels of 4 bytes, far
    // beyond 32 bits.
    EXPECT_EQ(h.SectionBytes(), std::int64_t(4'000'000'000'000));
}
