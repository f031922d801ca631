// A SER series cut short keeps the whole frames before the cut, logs the
// read past the end and tells the user how many frames of the series came.
#include "core/Alerts.h"
#include "fileformats/ser/SERFile.h"
#include "fileformats/ser/TSERFile.h"
#include "FixtureWriters.h"
#include "image/TImage.h"
#include "stack/TImageStack.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

namespace ser_truncated_test {

QString gLogTruncatedSeries;
void RecordLogTruncatedSeries(const QString& text) { gLogTruncatedSeries += text; }

struct LogRecorderTruncatedSeries {
    LogRecorderTruncatedSeries() { gLogTruncatedSeries.clear(); SetLogHandler(&RecordLogTruncatedSeries); }
    ~LogRecorderTruncatedSeries() { SetLogHandler(nullptr); }
};

constexpr int kSide = 8;
constexpr int kFrames = 5;
constexpr int kElementHeader = 50;  // calibration block, type and sizes of a 2-D element

// Five 8 x 8 float frames, frame k filled with k + 0.5, tables ahead of the data.
QByteArray FiveFrameSeries()
{
    std::vector<fixtures::SERElement> elements;
    for (int k = 0; k < kFrames; ++k) {
        fixtures::SERElement e;
        e.width = e.height = kSide;
        e.data = fixtures::Floats(std::vector<float>(kSide * kSide, float(k) + 0.5f));
        elements.push_back(e);
    }
    return fixtures::MakeSERFile(elements, kFrames, false, false, 0x4152, true);
}

// File position of element k, from the 32-bit offset table.
std::int64_t ElementPosition(const QByteArray& file, int k)
{
    std::int32_t table = 0, pos = 0;
    std::memcpy(&table, file.constData() + 22, 4);
    std::memcpy(&pos, file.constData() + table + 4 * k, 4);
    return pos;
}

} // namespace ser_truncated_test

using namespace ser_truncated_test;

TEST(SERTruncatedSeries, CutFilesKeepTheWholeFramesLogAndSayHowManyCame)
{
    const QByteArray whole = FiveFrameSeries();
    struct Case {
        const char* where;
        std::int64_t keep;
        int frames;
    };
    const Case cases[] = {
        {"in the middle of frame 3's values", ElementPosition(whole, 2) + kElementHeader + kSide * kSide * 2, 2},
        {"inside frame 4's header", ElementPosition(whole, 3) + 20, 3},
        {"after frame 1", ElementPosition(whole, 1), 1},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const QString path = dir.filePath("cut.ser");
        ASSERT_TRUE(fixtures::WriteBytes(path, whole.left(qsizetype(c.keep))));

        TImageFileData d;
        QString error;
        ASSERT_TRUE(ReadSERFile(path, d, error)) << error.toStdString();
        EXPECT_EQ(d.depth, c.frames);
        EXPECT_TRUE(d.notes.contains("Error: Trying to read past the end of the file"));
        EXPECT_EQ(d.metadata.value("incomplete"), QStringLiteral("%1 of 5").arg(c.frames));
        EXPECT_TRUE(d.notes.contains(QStringLiteral("Total elements read: %1 in cut").arg(c.frames)));

        LogRecorderTruncatedSeries log;
        testsupport::AlertRecorder alerts;
        TSERFile reader(path);
        ASSERT_NE(reader.Image(), nullptr);
        EXPECT_TRUE(gLogTruncatedSeries.contains("Error: Trying to read past the end of the file\n")) << gLogTruncatedSeries.toStdString();
        ASSERT_EQ(alerts.Alerts().size(), 1);
        EXPECT_TRUE(alerts.Alerts()[0].contains(QStringLiteral("%1 of 5 frames read").arg(c.frames)))
            << alerts.Alerts()[0].toStdString();
        EXPECT_TRUE(alerts.Alerts()[0].contains("cut.ser"));
        // The frames that came are whole and in order.
        const int count = reader.Stack() ? reader.Stack()->GetCount() : 1;
        EXPECT_EQ(count, c.frames);
        TImage* last = reader.Stack() ? reader.Stack()->GetImage(count - 1) : reader.Image();
        ASSERT_NE(last, nullptr);
        EXPECT_FLOAT_EQ(last->GetData()[kSide * kSide - 1], float(c.frames - 1) + 0.5f);
    }

    // The whole file: five frames, no note, no alert, nothing logged about the end.
    const QString path = dir.filePath("whole.ser");
    ASSERT_TRUE(fixtures::WriteBytes(path, whole));
    LogRecorderTruncatedSeries log;
    testsupport::AlertRecorder alerts;
    TSERFile reader(path);
    ASSERT_NE(reader.Stack(), nullptr);
    EXPECT_EQ(reader.Stack()->GetCount(), kFrames);
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join("; ").toStdString();
    EXPECT_FALSE(gLogTruncatedSeries.contains("past the end")) << gLogTruncatedSeries.toStdString();
    EXPECT_TRUE(gLogTruncatedSeries.contains("Total elements read: 5 in whole\n")) << gLogTruncatedSeries.toStdString();
}

TEST(SERTruncatedSeries, CutBeforeTheFirstFrameIsRefusedWithThePastTheEndMessage)
{
    const QByteArray whole = FiveFrameSeries();
    QTemporaryDir dir;
    const QString path = dir.filePath("empty.ser");
    ASSERT_TRUE(fixtures::WriteBytes(path, whole.left(qsizetype(ElementPosition(whole, 0) + 10))));
    TImageFileData d;
    QString error;
    EXPECT_FALSE(ReadSERFile(path, d, error));
    EXPECT_TRUE(error.contains("Error: Trying to read past the end of the file")) << error.toStdString();
    EXPECT_EQ(d.depth, 1);
    EXPECT_TRUE(d.pixels.empty());
}

// The time tags are read to check their table: a tag table that points past
// the end of the file is logged, the frames stay whole.
TEST(SERTruncatedSeries, TagsPastTheEndAreLogged)
{
    std::vector<fixtures::SERElement> elements(2);
    for (auto& e : elements)
        e.data = fixtures::Floats({1, 2, 3, 4});
    const QByteArray whole = fixtures::MakeSERFile(elements, 2, false, false, 0x4152, true);
    QTemporaryDir dir;
    const QString path = dir.filePath("tags.ser");
    TImageFileData d;
    QString error;
    ASSERT_TRUE(fixtures::WriteBytes(path, whole));
    ASSERT_TRUE(ReadSERFile(path, d, error)) << error.toStdString();
    EXPECT_FALSE(d.notes.contains("Error: Trying to read past the end of the file"));

    // The tags follow the data: without their last 6 bytes the second tag is gone.
    ASSERT_TRUE(fixtures::WriteBytes(path, whole.left(whole.size() - 6)));
    ASSERT_TRUE(ReadSERFile(path, d, error)) << error.toStdString();
    EXPECT_EQ(d.depth, 2);
    EXPECT_EQ(d.notes.count("Error: Trying to read past the end of the file"), 1);
    EXPECT_FALSE(d.metadata.contains("incomplete"));
}
