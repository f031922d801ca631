// The reader objects that series readers construct directly: real files give
// an image or a stack whose image 0 is the image, a large MRC file stays in
// its file, large reads show a progress window that is gone afterwards, and
// cut files give nothing but a message.
#include "app/services/AppGlobals.h"
#include "core/Alerts.h"
#include "core/ui/ProgressDialogs.h"
#include "fileformats/dm/TDMFile.h"
#include "fileformats/mrc/MRCFile.h"
#include "fileformats/mrc/TMRCFile.h"
#include "fileformats/ser/TSERFile.h"
#include "fileformats/FixtureWriters.h"
#include "image/TImage.h"
#include "stack/LargeReadProgress.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <memory>

using testsupport::AlertRecorder;
using testsupport::RealDataPath;

namespace {

// Readers do their work in the constructor, so a test builds one on a path and then asks it for
// Image() and Stack(), while an AlertRecorder alive around the construction collects the messages.
// Table-driven tests pick the class through Read(), and others name it directly. Inputs are real
// data files, cut or altered copies of them, and small files written into a QTemporaryDir. Some
// tests change process-wide state: the file-backed threshold, the progress threshold, the event
// handler and the Alt key flag. It has to be set before a reader is built and put back afterwards,
// or later tests would run with it.
enum class Kind { MRC, SER, DM3, DM4 };

// The class follows from the kind alone and not from the file name, which lets a test hand a DM3
// file to the DM4 reader. The caller owns the result.
std::unique_ptr<TImageFileReaderObject> Read(Kind kind, const QString& path)
{
    switch (kind) {
    case Kind::MRC: return std::make_unique<TMRCFile>(path);
    case Kind::SER: return std::make_unique<TSERFile>(path);
    case Kind::DM3: return std::make_unique<TDM3File>(path);
    case Kind::DM4: return std::make_unique<TDM4File>(path);
    }
    // Reached only for a value outside the four enumerators, since the cases above all return.
    return nullptr;
}

// An MRC file of `frames` float sections, frame k filled with k + 0.5.
QString WriteMRCStack(const QString& path, int w, int h, int frames)
{
    TImageFileData d;
    d.width = w;
    d.height = h;
    d.depth = frames;
    d.pixelDataType = kPixelFloat32;
    // Four bytes per float: 16 x 8 x 4 frames gives 2048 bytes. Starting the product with size_t
    // keeps it from being computed in int.
    d.pixels.resize(std::size_t(w) * h * frames * 4);
    auto* v = reinterpret_cast<float*>(d.pixels.data());
    for (int k = 0; k < frames; ++k)
        for (int i = 0; i < w * h; ++i)
            v[std::size_t(k) * w * h + i] = float(k) + 0.5f;
    d.xScale = d.yScale = 2.0;
    d.SetCalibrationUnit(kUnitAngstrom);
    QString error;
    EXPECT_TRUE(WriteMRCFile(path, d, error)) << error.toStdString();
    return path;
}

// Records the progress window seen at each event pass of a read.
struct ProgressSpy {
    static inline QStringList titles;
    static inline std::vector<int> values;
    static void Record()
    {
        // Event passes without a window leave no entry, so empty titles mean that no window was
        // seen. Title and value are added together, which keeps both lists the same length.
        if (gCurrentProgressWindow) {
            titles << gCurrentProgressWindow->windowTitle();
            values.push_back(gCurrentProgressWindow->Bar()->value());
        }
    }
    explicit ProgressSpy(std::int64_t threshold)
    {
        titles.clear();
        values.clear();
        SetLargeReadProgressThreshold(threshold);
        SetProcessEventsHandler(&Record);
    }
    ~ProgressSpy()
    {
        SetProcessEventsHandler(nullptr);
        // Goes back to this fixed number, not to the value found by the constructor.
        SetLargeReadProgressThreshold(200000000);
    }
};

} // namespace

TEST(ReaderObjects, RealFilesGiveImagesOrStacksWhoseImageZeroIsTheImage)
{
    struct Case {
        Kind kind;
        const char* file;
        int width, height, frames;  // frames 1: a plain image, no stack
        // NAN marks a file whose first pixel is not checked.
        float first;                // value of pixel (0, 0)
    };
    const Case cases[] = {
        {Kind::DM3, "dm/2D_test-1.dm3", 2, 2, 1, 1.0f},
        {Kind::DM3, "dm/2D_test-7.dm3", 2, 2, 1, 1.0f},
        {Kind::DM4, "dm/2D_test-6.dm4", 2, 2, 1, 1.0f},
        {Kind::DM4, "dm/3D_int16_64_65_66.dm4", 64, 65, 66, 0.0f},
        {Kind::SER, "tia/64x64_TEM_images_acquire_1.ser", 64, 64, 1, 48408.402f},
        {Kind::SER, "tia/64x64x5_TEM_preview_1.ser", 64, 64, 5, NAN},
        {Kind::MRC, "mrc/temp.mrc", 128, 128, 3, NAN},
        {Kind::MRC, "mrc/EMD-3197.map", 20, 20, 20, NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A new recorder for each case, so alerts of one file are not counted against the next.
        AlertRecorder alerts;
        auto reader = Read(c.kind, RealDataPath(c.file));
        TImage* image = reader->Image();
        // A fatal failure leaves the whole test, so the remaining cases are not run; it also
        // protects the dereferences below.
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join("; ").toStdString();
        EXPECT_EQ(image->Width(), c.width);
        EXPECT_EQ(image->Height(), c.height);
        EXPECT_EQ(image->GetFilePath(), RealDataPath(c.file));
        // NAN has to be tested with isnan, because a comparison with it would fail for any pixel.
        if (!std::isnan(c.first))
            EXPECT_NEAR(image->GetData()[0], c.first, 0.01f);
        if (c.frames == 1) {
            EXPECT_EQ(reader->Stack(), nullptr);
            continue;
        }
        TImageStack* stack = reader->Stack();
        ASSERT_NE(stack, nullptr);
        EXPECT_EQ(stack->GetCount(), c.frames);
        EXPECT_FALSE(stack->IsFileBacked());
        EXPECT_EQ(stack->GetCurrentIndex(), 0);
        // The same object and not an equal copy: changes made through the image are seen in the
        // stack.
        EXPECT_EQ(stack->GetImage(0), image);
        EXPECT_EQ(image->GetOwningStack(), stack);
    }
}

TEST(ReaderObjects, CalibrationAndKindsOfTheReaders)
{
    // MRC: cell 256 A over 128 pixels; the reader object leaves the MRC file
    // kind and save format to the opener.
    TMRCFile mrc(RealDataPath("mrc/temp.mrc"));
    ASSERT_NE(mrc.Image(), nullptr);
    EXPECT_NEAR(mrc.Image()->XScale(), 2.0f, 1e-5f);
    EXPECT_EQ(mrc.Image()->GetCalibrationUnit(), kUnitAngstrom);
    EXPECT_EQ(mrc.Header().nz(), 3);

    TSERFile ser(RealDataPath("tia/64x64x5_TEM_preview_1.ser"));
    ASSERT_NE(ser.Image(), nullptr);
    EXPECT_NEAR(ser.Image()->XScale(), 6.2818f, 1e-3f);
    EXPECT_EQ(ser.Image()->FileKind(), 7);

    TDM4File dm4(RealDataPath("dm/2D_test-2.dm4"));
    ASSERT_NE(dm4.Image(), nullptr);
    EXPECT_EQ(dm4.Image()->FileKind(), 3);
    TDM3File dm3(RealDataPath("dm/2D_test-2.dm3"));
    ASSERT_NE(dm3.Image(), nullptr);
    EXPECT_EQ(dm3.Image()->FileKind(), 2);
    EXPECT_EQ(dm3.Image()->SaveFormat(), 2);
}

TEST(ReaderObjects, TakenResultsOutliveTheReader)
{
    TImageStack* stack = nullptr;
    TImage* image = nullptr;
    {
        TSERFile reader(RealDataPath("tia/64x64x5_TEM_preview_1.ser"));
        image = reader.Image();
        // Taking the stack hands it to the test, which deletes it below. The image is compared as
        // image 0 of that stack and gets no delete of its own.
        stack = reader.TakeStack();
    }
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->GetImage(0), image);
    // Index 4 is the last of the five frames, so the far end of the stack is also usable once the
    // reader is gone.
    EXPECT_EQ(stack->GetImage(4)->Width(), 64);
    delete stack;
}

TEST(ReaderObjects, SpectrumAndWrongVersionGiveNoImageAndAnAlert)
{
    struct Case {
        Kind kind;
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {Kind::DM3, "dm/08_carbon.dm3", "spectrum"},
        {Kind::DM4, "dm/2D_test-1.dm3", "File not a valid DM4 format"},
        {Kind::DM3, "dm/2D_test-1.dm4", "File not a valid DM3 format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        AlertRecorder alerts;
        auto reader = Read(c.kind, RealDataPath(c.file));
        EXPECT_EQ(reader->Image(), nullptr);
        EXPECT_EQ(reader->Stack(), nullptr);
        // Exactly one alert is expected, and the fatal check keeps the index 0 below within the
        // list.
        ASSERT_EQ(alerts.Alerts().size(), 1);
        EXPECT_TRUE(alerts.Alerts()[0].contains(c.message)) << alerts.Alerts()[0].toStdString();
    }
}

TEST(ReaderObjects, MRCStackAboveTheFileBackedSizeStaysInItsFile)
{
    // Declared before the readers and so destroyed after them: the directory must outlast a stack
    // that still reads from a file in it.
    QTemporaryDir dir;
    const QString path = WriteMRCStack(dir.filePath("series.mrc"), 16, 8, 4);
    const std::int64_t saved = TMRCFile::FileBackedThreshold();
    EXPECT_EQ(saved, 1000000000);
    // 16 x 8 floats make 512 bytes a section, so the file has 3072 bytes, above 1000 but far below
    // the usual 1000000000.
    TMRCFile::SetFileBackedThreshold(1000);  // the file has 1024 + 4 x 512 bytes
    TMRCFile reader(path);
    // Restored before the first fatal check, as an early return would otherwise leave the low
    // threshold to later tests. The stack already built stays file backed.
    TMRCFile::SetFileBackedThreshold(saved);

    TImageStack* stack = reader.Stack();
    ASSERT_NE(stack, nullptr);
    EXPECT_TRUE(stack->IsFileBacked());
    EXPECT_EQ(stack->GetCount(), 4);
    ASSERT_NE(reader.Image(), nullptr);
    EXPECT_FLOAT_EQ(reader.Image()->GetData()[0], 0.5f);
    TImage* third = stack->GetImage(2);
    ASSERT_NE(third, nullptr);
    // Index 127 is the last pixel of the section, and section 2 is filled with 2 + 0.5. A wrong
    // section offset or a short read would show here.
    EXPECT_FLOAT_EQ(third->GetData()[16 * 8 - 1], 2.5f);

    // Below the size the same file is read whole.
    TMRCFile inMemory(path);
    ASSERT_NE(inMemory.Stack(), nullptr);
    EXPECT_FALSE(inMemory.Stack()->IsFileBacked());
    EXPECT_FLOAT_EQ(inMemory.Stack()->GetImage(3)->GetData()[5], 3.5f);
}

TEST(ReaderObjects, LargeReadsShowAProgressWindowPerFrameThatIsGoneAfterwards)
{
    QTemporaryDir dir;
    const QString mrc = WriteMRCStack(dir.filePath("big.mrc"), 8, 8, 4);
    fixtures::DMImage frames;
    frames.width = 2;
    frames.height = 2;
    frames.depth = 3;
    frames.dataType = 2;
    // 2 x 2 pixels in 3 frames need 12 values.
    frames.data = fixtures::Floats(std::vector<float>(12, 1.0f));
    const QString dm3 = dir.filePath("frames.dm3");
    ASSERT_TRUE(fixtures::WriteBytes(dm3, fixtures::MakeDMFile(3, {frames})));

    struct Case {
        const char* title;
        std::function<void()> read;
    };
    // The lambdas hold references to the local paths, which is sound because the table is used up
    // within this test. Nothing is read until a case is called, so the spy can be in place first.
    const Case cases[] = {
        {"Reading MRC file", [&] { TMRCFile r(mrc); EXPECT_NE(r.Stack(), nullptr); }},
        {"Reading MRC file", [&] { TImageStack s(mrc); EXPECT_EQ(s.GetCount(), 4); }},
        {"Reading SER file", [&] { TSERFile r(RealDataPath("tia/64x64x5_TEM_preview_1.ser")); EXPECT_NE(r.Stack(), nullptr); }},
        {"Reading Gatan DM3 file", [&] { TDM3File r(dm3); EXPECT_NE(r.Stack(), nullptr); }},
        {"Reading Gatan DM4 file", [&] { TDM4File r(RealDataPath("dm/3D_int16_64_65_66.dm4")); EXPECT_NE(r.Stack(), nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        {
            // The inner scopes end one spy before the next begins; overlapping ones would share
            // their records and the first to go would remove the other's handler.
            ProgressSpy spy(100);
            c.read();
            // Guards first() and back(), which may not be called on empty lists.
            ASSERT_FALSE(ProgressSpy::titles.isEmpty());
            EXPECT_EQ(ProgressSpy::titles.first(), QString::fromLatin1(c.title));
            EXPECT_EQ(ProgressSpy::values.back(), 100);
            // Checked while the spy is still alive, so it is the end of the read that clears the
            // window and not the spy's destructor.
            EXPECT_EQ(gCurrentProgressWindow, nullptr);
        }
        {
            ProgressSpy spy(200000000);  // the usual size: these small files show none
            c.read();
            EXPECT_TRUE(ProgressSpy::titles.isEmpty());
        }
    }
}

TEST(ReaderObjects, CutFilesGiveNoImageNoStackAndAMessage)
{
    QTemporaryDir dir;
    struct Case {
        Kind kind;
        const char* file;
        // The 64 x 65 x 66 file of 16-bit values needs 549120 bytes for its pixels alone, so
        // 300000 must end inside them. Likewise 4000 bytes cannot hold 64 x 64 = 4096 pixels of
        // even one byte.
        qint64 keep;  // bytes left of the file
    };
    const Case cases[] = {
        {Kind::MRC, "mrc/temp.mrc", 600},       // inside the header
        {Kind::MRC, "mrc/temp.mrc", 100000},    // inside the sections
        {Kind::MRC, "mrc/EMD-3197.map", 20000},
        {Kind::SER, "tia/64x64x5_TEM_preview_1.ser", 20},
        {Kind::SER, "tia/64x64_TEM_images_acquire_1.ser", 4000},
        {Kind::DM3, "dm/2D_test-2.dm3", 8},
        {Kind::DM3, "dm/2D_test-2.dm3", 5000},
        {Kind::DM4, "dm/3D_int16_64_65_66.dm4", 300000},
        {Kind::DM4, "dm/2D_test-2.dm4", 10},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " cut to " + std::to_string(c.keep));
        QFile source(RealDataPath(c.file));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        // The running number keeps two cuts of one source apart, as in cut0_temp.mrc and
        // cut1_temp.mrc, and the original extension stays.
        const QString cut = dir.filePath(QStringLiteral("cut%1_").arg(n++) + QFileInfo(c.file).fileName());
        ASSERT_TRUE(fixtures::WriteBytes(cut, source.read(c.keep)));
        AlertRecorder alerts;
        auto reader = Read(c.kind, cut);
        EXPECT_EQ(reader->Image(), nullptr);
        EXPECT_EQ(reader->Stack(), nullptr);
        EXPECT_FALSE(alerts.Alerts().isEmpty());
    }
    AlertRecorder alerts;
    TSERFile missing(dir.filePath("missing.ser"));
    EXPECT_EQ(missing.Image(), nullptr);
    EXPECT_EQ(alerts.Alerts().size(), 2);  // the system's reason, then the failure
}

// Struct fields of 8-bit codes are dumped as characters; a foreign tag
// delimiter is alerted once for the whole file and the image is still read.
TEST(ReaderObjects, TagDumpAndForeignDelimiterOfADM3File)
{
    QTemporaryDir dir;
    fixtures::DMImage image;
    image.data = fixtures::Floats({0.5f, 1.5f, 2.5f, 3.5f});
    // Copies the value's bytes in the order of the host; on a little-endian one -2 becomes FE FF
    // FF FF.
    auto le = [](auto v) { QByteArray b(sizeof v, 0); std::memcpy(b.data(), &v, sizeof v); return b; };
    const std::vector<fixtures::DMTag> tags{
        {"Chars", {15, 0, 4, 0, 8, 0, 9, 0, 10, 0, 3}, QByteArray("ABC") + le(std::int32_t(-2))},
    };
    const QByteArray good = fixtures::MakeDMFile(3, {image}, tags);
    const QString path = dir.filePath("chars.dm3");
    ASSERT_TRUE(fixtures::WriteBytes(path, good));
    {
        AlertRecorder alerts;
        // The key state matters during construction, where the dump is written. It is released
        // before the fatal checks so that a failure cannot leave it set.
        SetAltKeyDown(true);
        TDM3File dumped(path);
        SetAltKeyDown(false);
        EXPECT_NE(dumped.Image(), nullptr);
        EXPECT_TRUE(alerts.Alerts().isEmpty());
        QFile dump(path + "_tags.txt");
        ASSERT_TRUE(dump.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString text = QString::fromUtf8(dump.readAll());
        EXPECT_TRUE(text.contains(".Chars = A B C -2 \n")) << text.toStdString();
    }

    QByteArray bytes = good;
    // The replacement is as long as the original, so all offsets and sizes in the file still hold
    // and only the delimiters differ.
    for (qsizetype at = bytes.indexOf("%%%%"); at >= 0; at = bytes.indexOf("%%%%", at + 4))
        bytes.replace(at, 4, "%%#%");
    const QString marked = dir.filePath("marked.dm3");
    ASSERT_TRUE(fixtures::WriteBytes(marked, bytes));
    AlertRecorder alerts;
    TDM3File reader(marked);
    ASSERT_NE(reader.Image(), nullptr);
    EXPECT_FLOAT_EQ(reader.Image()->GetData()[3], 3.5f);
    ASSERT_EQ(alerts.Alerts().size(), 1);
    // The text is compared literally, so four percent signs are expected in the message; they are
    // not format escapes here.
    EXPECT_TRUE(alerts.Alerts()[0].contains("Tag type delimiter is not '%%%%'")) << alerts.Alerts()[0].toStdString();
}

TEST(ReaderObjects, AltKeyWritesTheTagDumpBesideTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.dm3");
    // Works on a copy because the dump lands beside the file that is read, which would otherwise
    // be the test data directory.
    ASSERT_TRUE(QFile::copy(RealDataPath("dm/2D_test-1.dm3"), path));
    {
        // The plain read must come first: after the read with Alt down the dump exists and its
        // absence could no longer be shown.
        TDM3File plain(path);
        EXPECT_FALSE(QFile::exists(path + "_tags.txt"));
    }
    SetAltKeyDown(true);
    TDM3File dumped(path);
    SetAltKeyDown(false);
    EXPECT_NE(dumped.Image(), nullptr);
    QFile dump(path + "_tags.txt");
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(dump.readAll());
    EXPECT_TRUE(text.contains("Data.Size = ")) << text.left(400).toStdString();
    EXPECT_TRUE(text.contains("DataType = 1"));
}
