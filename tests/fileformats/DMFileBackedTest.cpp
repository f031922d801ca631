// DM stacks in files larger than half the memory read their frames on demand
// and match the in-memory read; several two-dimensional images of a version-4
// file open as a series, while a version-3 file keeps its last image.
#include "core/platform/PhysicalMemory.h"
#include "fileformats/dm/TDMFile.h"
#include "FixtureWriters.h"
#include "image/TImage.h"
#include "image/PixelDataType.h"
#include "stack/TImageStack.h"
#include "stack/TIntBox.h"
#include "stack/TStackImage.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>

using testsupport::RealDataPath;

namespace {

// Pins the physical memory for one scope.
struct MemoryOverride {
    // The destructor sets 0, not the value that held before, so two overrides must not overlap:
    // the end of the inner one would replace the outer pin as well.
    explicit MemoryOverride(std::uint64_t bytes) { SetPhysicalMemoryOverride(bytes); }
    ~MemoryOverride() { SetPhysicalMemoryOverride(0); }
};

// Copies the pixels out, because a file-backed stack reuses one image and a kept pointer would
// show the next frame loaded. A null image gives an empty vector, which then fails the comparison
// instead of crashing the test.
std::vector<float> Pixels(TImage* image)
{
    if (!image)
        return {};
    const float* p = image->GetData();
    return std::vector<float>(p, p + std::int64_t(image->Width()) * image->Height());
}

// Makes count values 7 apart, starting at -300, as little-endian pairs: -300 is 0xFED4 and is
// stored as D4 FE. The ramp covers both signs, and as long as no value repeats, a frame read from
// a wrong offset shows up.
QByteArray Int16Ramp(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        const auto v = std::int16_t(i * 7 - 300);
        bytes.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    }
    return bytes;
}

// Reads the file twice, with much and with little pinned memory, and compares frames 0, 1 and the
// last. The expected pixels are copied during the first read, as that reader is gone when the
// second one starts. The path must hold at least two frames, since index 1 is read as well.
template <typename Reader>
void ExpectFileBackedMatchesInMemory(const QString& path, int frames)
{
    std::vector<std::vector<float>> expected;
    {
        // 2^40 bytes put half the memory far above the size of the files used here. The block ends
        // this pin before the small one is set.
        MemoryOverride big(std::uint64_t(1) << 40);
        Reader inMemory(path);
        ASSERT_NE(inMemory.Stack(), nullptr);
        EXPECT_FALSE(inMemory.Stack()->IsFileBacked());
        ASSERT_EQ(inMemory.Stack()->GetCount(), frames);
        for (int k : {0, 1, frames - 1})
            expected.push_back(Pixels(inMemory.Stack()->GetImage(k)));
    }
    // Half of 1000 bytes is 500. The smallest file passed in, the DM3 fixture of the next test, is
    // 532 bytes long, so making that fixture much smaller could move it back to the in-memory
    // side.
    MemoryOverride small(1000);
    Reader backed(path);
    TImageStack* stack = backed.Stack();
    ASSERT_NE(stack, nullptr);
    EXPECT_TRUE(stack->IsFileBacked());
    EXPECT_EQ(stack->GetCount(), frames);
    EXPECT_EQ(stack->GetFilePath(), path);
    EXPECT_EQ(stack->GetCurrentIndex(), 0);
    // This comparison has to come before the GetImage calls below, which load other frames into
    // the same image.
    EXPECT_EQ(Pixels(backed.Image()), expected[0]);
    // Out of order on purpose: the one image is reloaded each time.
    EXPECT_EQ(Pixels(stack->GetImage(frames - 1)), expected[2]);
    EXPECT_EQ(Pixels(stack->GetImage(1)), expected[1]);
    EXPECT_EQ(Pixels(stack->GetImage(0)), expected[0]);
    // The count itself is the first index out of range.
    EXPECT_EQ(stack->GetImage(frames), nullptr);
}

} // namespace

// Makes the same four-frame int16 stack as a DM4 and as a DM3 file, runs the comparison on both,
// and then checks single values and the scale against numbers worked out by hand.
TEST(DMFileBacked, LargeStacksReadFramesOnDemandLikeTheInMemoryRead)
{
    QTemporaryDir dir;
    fixtures::DMImage frames;
    frames.width = 5;
    frames.height = 3;
    frames.depth = 4;
    frames.dataType = 1;  // signed 16-bit
    frames.data = Int16Ramp(5 * 3 * 4);
    frames.scale = 0.25f;
    frames.units = QStringLiteral("nm");
    const QString dm4 = dir.filePath("frames.dm4");
    ASSERT_TRUE(fixtures::WriteBytes(dm4, fixtures::MakeDMFile(4, {frames})));
    ExpectFileBackedMatchesInMemory<TDM4File>(dm4, 4);
    const QString dm3 = dir.filePath("frames.dm3");
    ASSERT_TRUE(fixtures::WriteBytes(dm3, fixtures::MakeDMFile(3, {frames})));
    ExpectFileBackedMatchesInMemory<TDM3File>(dm3, 4);

    MemoryOverride small(1000);
    TDM4File backed(dm4);
    ASSERT_NE(backed.Image(), nullptr);
    // Value 1 of the ramp is 1 * 7 - 300 = -293.
    EXPECT_FLOAT_EQ(backed.Image()->GetData()[1], -293.0f);
    // Calibration set on the first frame stays with the reused image.
    TImage* last = backed.Stack()->GetImage(3);
    ASSERT_NE(last, nullptr);
    // A frame has 5 * 3 = 15 values, so frame 3 starts at value 45, which is 45 * 7 - 300 = 15.
    EXPECT_FLOAT_EQ(last->GetData()[0], float(std::int16_t(45 * 7 - 300)));
    EXPECT_FLOAT_EQ(last->XScale(), 0.25f);
}

TEST(DMFileBacked, RealFileStaysInMemoryWithItsSizeAndMatchesWhenKeptInTheFile)
{
    const QString path = RealDataPath("dm/3D_int16_64_65_66.dm4");
    {
        // No memory is pinned in this block, so the machine's own size decides. The pixels take 64
        // * 65 * 66 * 2 = 549120 bytes, well below half of what a test machine has.
        TDM4File real(path);
        ASSERT_NE(real.Stack(), nullptr);
        EXPECT_FALSE(real.Stack()->IsFileBacked());
        EXPECT_EQ(real.Stack()->GetCount(), 66);
        EXPECT_EQ(real.Image()->Width(), 64);
        EXPECT_EQ(real.Image()->Height(), 65);
    }
    ExpectFileBackedMatchesInMemory<TDM4File>(path, 66);
}

TEST(DMSeries, SeveralImagesOfAVersion4FileAreOneSeriesAVersion3FileKeepsTheLast)
{
    QTemporaryDir dir;
    fixtures::DMImage first, second;
    first.width = second.width = 3;
    first.height = second.height = 2;
    first.data = fixtures::Floats({1, 2, 3, 4, 5, 6});
    first.scale = first.yScale = 0.5f;
    first.units = QStringLiteral("nm");
    // The second image keeps the default scale 1 and has no unit, so the 0.5 and the nanometres
    // checked on frame 1 can come only from the first image.
    second.data = fixtures::Floats({7, 8, 9, 10, 11, 12});

    const QString dm4 = dir.filePath("series.dm4");
    ASSERT_TRUE(fixtures::WriteBytes(dm4, fixtures::MakeDMFile(4, {first, second})));
    {
        TDM4File series(dm4);
        ASSERT_NE(series.Stack(), nullptr);
        EXPECT_EQ(series.Stack()->GetCount(), 2);
        EXPECT_EQ(Pixels(series.Stack()->GetImage(0)), (std::vector<float>{1, 2, 3, 4, 5, 6}));
        // The second image takes the first one's scale and unit.
        TImage* frame = series.Stack()->GetImage(1);
        EXPECT_EQ(Pixels(frame), (std::vector<float>{7, 8, 9, 10, 11, 12}));
        EXPECT_FLOAT_EQ(frame->XScale(), 0.5f);
        EXPECT_EQ(frame->GetCalibrationUnit(), kUnitNanometre);
    }
    {
        MemoryOverride small(100);  // a series is kept in the file as a stack is
        TDM4File series(dm4);
        ASSERT_NE(series.Stack(), nullptr);
        EXPECT_TRUE(series.Stack()->IsFileBacked());
        EXPECT_EQ(Pixels(series.Stack()->GetImage(1)), (std::vector<float>{7, 8, 9, 10, 11, 12}));
    }

    const QString dm3 = dir.filePath("two.dm3");
    ASSERT_TRUE(fixtures::WriteBytes(dm3, fixtures::MakeDMFile(3, {first, second})));
    TDM3File last(dm3);
    ASSERT_NE(last.Image(), nullptr);
    // A version-3 file with the same two images gives no stack at all, just the last image.
    EXPECT_EQ(last.Stack(), nullptr);
    EXPECT_EQ(Pixels(last.Image()), (std::vector<float>{7, 8, 9, 10, 11, 12}));

    // Images of different sizes are no series: the last one is the result.
    fixtures::DMImage other = second;
    // 2 x 3 holds as many pixels as 3 x 2, so an equal pixel count must not be enough to join
    // images into a series.
    other.width = 2;
    other.height = 3;
    const QString mixed = dir.filePath("mixed.dm4");
    ASSERT_TRUE(fixtures::WriteBytes(mixed, fixtures::MakeDMFile(4, {first, other})));
    TDM4File single(mixed);
    ASSERT_NE(single.Image(), nullptr);
    EXPECT_EQ(single.Stack(), nullptr);
    EXPECT_EQ(single.Image()->Width(), 2);
}

TEST(DMFileBacked, StackFramesAtRecordedPositionsAreSwappedAndUnreadableTablesRefused)
{
    QTemporaryDir dir;
    // Three big-endian 2 x 2 int16 frames, out of order and apart in the file.
    QByteArray bytes(64, '\x55');
    // Stores four consecutive values from base at byte offset at, high byte first: -8 is 0xFFF8
    // and becomes FF F8. The cast to unsigned keeps the sign out of the shift.
    auto put = [&](int at, int base) {
        for (int i = 0; i < 4; ++i) {
            const auto v = std::uint16_t(std::int16_t(base + i));
            bytes[at + 2 * i] = char(v >> 8);
            bytes[at + 2 * i + 1] = char(v & 0xff);
        }
    };
    // Each frame fills 8 bytes, so these occupy 40 to 47, 4 to 11 and 20 to 27. The 0x55 bytes
    // between them would read as 21845, far from any expected value.
    put(40, 100);
    put(4, -8);
    put(20, 1000);
    const QString path = dir.filePath("frames.raw");
    ASSERT_TRUE(fixtures::WriteBytes(path, bytes));

    TImageStack stack;
    // The offset list sets the frame order, whatever the order in the file: frame 0 lies at 40,
    // frame 1 at 4 and frame 2 at 20. The argument true asks for the byte swap.
    ASSERT_TRUE(stack.KeepFramesInFile(path, 2, 2, kPixelInt16, true, {40, 4, 20}));
    EXPECT_TRUE(stack.IsFileBacked());
    EXPECT_EQ(stack.GetCount(), 3);
    EXPECT_EQ(Pixels(stack.GetCurrentImage()), (std::vector<float>{100, 101, 102, 103}));
    EXPECT_EQ(Pixels(stack.GetImage(2)), (std::vector<float>{1000, 1001, 1002, 1003}));
    EXPECT_EQ(Pixels(stack.GetImage(1)), (std::vector<float>{-8, -7, -6, -5}));
    // A copy reads the same file the same way.
    TImageStack copy(&stack, static_cast<const TIntBox*>(nullptr));
    EXPECT_TRUE(copy.IsFileBacked());
    EXPECT_EQ(Pixels(copy.GetImage(2)), (std::vector<float>{1000, 1001, 1002, 1003}));

    struct Case {
        const char* what;
        int width, pixelType;
        std::vector<std::int64_t> offsets;
    };
    // The last case starts at 60 and needs 8 bytes, but the file ends at 64. A refusal must leave
    // the stack empty, which the loop checks through its count and its first frame.
    const Case refused[] = {
        {"no frames", 2, kPixelInt16, {}},
        {"unknown pixel type", 2, 99, {0}},
        {"zero width", 0, kPixelInt16, {0}},
        {"frame 0 past the end", 2, kPixelInt16, {60}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        TImageStack empty;
        EXPECT_FALSE(empty.KeepFramesInFile(path, c.width, 2, c.pixelType, false, c.offsets));
        EXPECT_FALSE(empty.IsFileBacked());
        EXPECT_EQ(empty.GetCount(), 0);
        EXPECT_EQ(empty.GetImage(0), nullptr);
    }
    // A later frame that the file no longer holds gives no image, not the last one.
    TImageStack cut;
    // The frame at 62 has 2 of its 8 bytes left, yet the table is accepted because frame 0 can be
    // read. The failure appears when frame 1 is asked for, and frame 0 must still load after it.
    ASSERT_TRUE(cut.KeepFramesInFile(path, 2, 2, kPixelInt16, true, {4, 62}));
    EXPECT_EQ(cut.GetImage(1), nullptr);
    EXPECT_EQ(Pixels(cut.GetImage(0)), (std::vector<float>{-8, -7, -6, -5}));
}
