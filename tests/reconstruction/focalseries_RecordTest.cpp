/*
 * Pins down how the focal-series record TIERecord behaves as data: its defaults, the per-image
 * arrays it derives from start focus, step and increment, and what survives a copy or a reset. It
 * also covers the naming of series files and two text helpers, a line reader and a caseless
 * compare. Each test builds its own records or in-memory buffers, so no state passes between tests
 * and no image file is opened.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "core/numerics/TextHelpers.h"
#include "fileformats/open/TIERecord.h"
#include "image/TImage.h"
#include "stack/TImageStack.h"

TEST(FocalSeriesRecord, NewRecordHoldsTheDocumentedDefaults)
{
    const TIERecord r;
    EXPECT_FALSE(r.seriesReady);
    EXPECT_EQ(r.imageWidth, 256);
    EXPECT_EQ(r.imageHeight, 256);
    EXPECT_EQ(r.imageCount, 10);
    EXPECT_EQ(r.firstNumber, 0);
    EXPECT_EQ(r.lastNumber, 9);
    // Derived from the number range: (9 - 0) / 1 + 1 = 10.
    EXPECT_EQ(r.SequenceCount(), 10);
    EXPECT_EQ(r.increment, 1);
    EXPECT_FLOAT_EQ(r.microscope.voltage, 300.0f);
    EXPECT_FLOAT_EQ(r.microscope.cs3, 0.6f); // mm in the record
    EXPECT_FLOAT_EQ(r.microscope.focusSpread, 30.0f);
    EXPECT_FLOAT_EQ(r.microscope.divergence, 0.2f); // mrad
    EXPECT_FLOAT_EQ(r.microscope.objectiveApertureOuter, 1.5f);
    EXPECT_FLOAT_EQ(r.StartingFocus(), -2400.0f);
    EXPECT_FLOAT_EQ(r.FocusStep(), 20.0f);
    EXPECT_FLOAT_EQ(r.sampling, 0.2f);
    EXPECT_DOUBLE_EQ(r.comparisonArea.left, 0.25);
    EXPECT_DOUBLE_EQ(r.comparisonArea.bottom, 0.75);
    EXPECT_TRUE(r.alignImages);
    EXPECT_EQ(r.alignmentMethod, 1);
    EXPECT_NEAR(r.phaseCorrelationCutoff, 2.0 / 3.0, 1e-7);
    EXPECT_TRUE(r.searchForOptimumFocii);
    EXPECT_FALSE(r.nonLinearImaging);
    EXPECT_TRUE(r.normalizeImages && r.normalizeIndividually && r.fadeToMean);
    EXPECT_EQ(r.fadeWidth, 16);
    EXPECT_FALSE(r.preFilter || r.wienerFilter || r.lowFrequencyFilter || r.highFrequencyFilter);
    // imageCount is already 10 here, yet the arrays stay empty until they are allocated, so the
    // count alone does not permit indexing.
    EXPECT_FALSE(r.arraysAllocated);
    EXPECT_TRUE(r.imageFocus.empty());
    // The wavelength follows the record's voltage.
    EXPECT_NEAR(r.microscope.wavelength, 0.0196875, 2e-6);
}

TEST(FocalSeriesRecord, ArraysFollowStartFocusStepAndIncrement)
{
    TIERecord r;
    r.AllocateImageArrays(3);
    ASSERT_EQ(r.imageFocus.size(), 3u);
    // Image i gets start + i x increment x step, here -2400 + i x 1 x 20.
    const float expected[] = {-2400, -2380, -2360};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(r.startFocus[i], expected[i]);
        EXPECT_FLOAT_EQ(r.imageFocus[i], expected[i]);
        EXPECT_FALSE(r.focusLocked[i]);
    }
    // Shifts are not sized along with the foci, so an empty vector is a normal state after
    // allocation.
    EXPECT_TRUE(r.imageShifts.empty());
    EXPECT_EQ(r.imageCount, 3);
    r.increment = 2;
    r.AllocateImageArrays(2);
    // Allocating again recomputes the foci with the new increment: -2400 + 1 x 2 x 20 = -2360.
    EXPECT_FLOAT_EQ(r.imageFocus[1], -2360.0f);
    r.AllocateImageArrays(-4); // never a negative size
    EXPECT_EQ(r.imageCount, 0);
    // The flag stays set even with zero images, so it does not promise that an element exists.
    EXPECT_TRUE(r.arraysAllocated);
}

TEST(FocalSeriesRecord, AssignmentCopiesArraysButNeverTheWaveOrStack)
{
    // A source without arrays: i x increment x step, no starting focus.
    TIERecord source;
    // Setting only the count leaves the source's vectors empty, which makes the assignment derive
    // the foci itself.
    source.imageCount = 3;
    TIERecord fresh;
    fresh = source;
    ASSERT_EQ(fresh.imageFocus.size(), 3u);
    EXPECT_FLOAT_EQ(fresh.imageFocus[0], 0.0f);
    EXPECT_FLOAT_EQ(fresh.imageFocus[1], 20.0f);
    EXPECT_FLOAT_EQ(fresh.imageFocus[2], 40.0f);

    TIERecord holder;
    holder.AllocateImageArrays(4);
    // Values that allocation would not produce, so a copy that merely reallocated its arrays would
    // fail below.
    holder.imageShifts.assign(4, FPoint{1.5, -2.0});
    holder.focusLocked[2] = 1;
    holder.referenceExitWave = std::make_unique<TImage>(8, 8, kPixelComplex32);
    holder.imageStack = std::make_unique<TImageStack>();
    {
        // The inner scope destroys the copy before the holder's pointers are checked again.
        const TIERecord copy(holder);
        EXPECT_EQ(copy.referenceExitWave, nullptr);
        EXPECT_EQ(copy.imageStack, nullptr);
        ASSERT_EQ(copy.imageShifts.size(), 4u);
        EXPECT_DOUBLE_EQ(copy.imageShifts[3].y, -2.0);
        EXPECT_TRUE(copy.focusLocked[2]);
        // With allocated arrays the starting focus is included: -2400 + 3 x 20 = -2340.
        EXPECT_FLOAT_EQ(copy.imageFocus[3], -2340.0f);
    }
    // The source keeps what it owns after the copy is gone.
    EXPECT_NE(holder.referenceExitWave, nullptr);
    EXPECT_NE(holder.imageStack, nullptr);
    EXPECT_EQ(holder.imageFocus.size(), 4u);
}

TEST(FocalSeriesRecord, ResetForgetsTheSeriesButKeepsSettings)
{
    TIERecord r;
    r.seriesReady = r.seriesInOneFile = true;
    r.seriesPath = QStringLiteral("/a/b_001.dat");
    r.baseName = QStringLiteral("b_");
    r.fileExtension = QStringLiteral(".dat");
    r.microscope.cs3 = 1.2f;
    r.wienerFilter = true;
    r.reconstructionArea = {0.1, 0.1, 0.9, 0.9};
    r.AllocateImageArrays(5);
    r.referenceExitWave = std::make_unique<TImage>(4, 4, kPixelComplex32);
    r.exitWaveChosen = true;
    r.ResetSeries();
    EXPECT_FALSE(r.seriesReady || r.seriesInOneFile || r.exitWaveChosen || r.arraysAllocated);
    EXPECT_TRUE(r.seriesPath.isEmpty());
    // Unlike the path and extension, the base name resets to a visible placeholder, so isEmpty()
    // does not detect a reset record.
    EXPECT_EQ(r.baseName, QStringLiteral(" -"));
    EXPECT_TRUE(r.fileExtension.isEmpty());
    EXPECT_EQ(r.referenceExitWave, nullptr);
    // The reconstruction area is reset with the series, while lens and filter values count as
    // settings.
    EXPECT_DOUBLE_EQ(r.reconstructionArea.left, 0.0);
    EXPECT_FLOAT_EQ(r.microscope.cs3, 1.2f);
    EXPECT_TRUE(r.wienerFilter);
}

TEST(FocalSeriesRecord, SeriesFileNamesFollowTheDigitCode)
{
    TIERecord r;
    r.folderPath = QStringLiteral("/data");
    r.baseName = QStringLiteral("img");
    r.fileExtension = QStringLiteral(".tif");
    r.firstNumber = 3;
    r.increment = 2;
    // The code is the minimum digit count less one; sequence index 2 gives number 3 + 2 x 2 = 7.
    const struct {
        int digits;
        const char* name;
    } cases[] = {{0, "img7.tif"}, {1, "img07.tif"}, {2, "img007.tif"}};
    for (const auto& c : cases) {
        r.numberDigits = c.digits;
        EXPECT_EQ(SeriesFileName(r, r.SequenceNumber(2)), QLatin1String(c.name));
    }
    // Takes the file number itself, not a sequence index; the digit code is still 2 from the last
    // pass.
    EXPECT_EQ(SeriesFilePath(r, 9), QStringLiteral("/data/img009.tif"));
    r.lastNumber = 2; // below the first number
    EXPECT_EQ(r.SequenceCount(), 0);
    r.lastNumber = 11;
    // Numbers 3, 5, 7, 9 and 11.
    EXPECT_EQ(r.SequenceCount(), 5);
}

TEST(FocalSeriesTextUtilities, ReadWordReadsLinesAndCompareIgnoresCase)
{
    // Leading spaces go but a leading tab stays, carriage returns are dropped, blank lines are
    // skipped, and a last line without a newline still counts.
    struct Case {
        QByteArray text;
        std::vector<std::string> lines;
    } cases[] = {
        {"  abc def\r\n", {"abc def"}},
        {"\n\n  \r\n", {}},
        {"one\n\n\ttab\nlast", {"one", "\ttab", "last"}},
        {QByteArray("\xff" "x\xff\n", 4), {"\xffx\xff"}}, // a byte 0xFF is text, not the end
    };
    for (const Case& c : cases) {
        // QBuffer needs a modifiable array that outlives it, and the case is const.
        QByteArray bytes = c.text;
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        // The marker shows that a call finding no line leaves the caller's buffer untouched.
        char line[64] = "unchanged";
        std::vector<std::string> got;
        while (ReadWord(line, sizeof line, buffer))
            got.emplace_back(line);
        EXPECT_EQ(got, c.lines) << c.text.toStdString();
        if (c.lines.empty())
            EXPECT_STREQ(line, "unchanged");
    }
    // A line longer than the buffer comes in pieces; nothing is lost.
    QByteArray longLine = "abcdefghij\n";
    QBuffer buffer(&longLine);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    // Room for four characters and the terminator, so ten characters need at least three reads.
    char small[5];
    std::string joined;
    while (ReadWord(small, sizeof small, buffer))
        joined += small;
    EXPECT_EQ(joined, "abcdefghij");

    EXPECT_EQ(CompareStringsNoCase("Mrc", "MRC"), 0);
    EXPECT_EQ(CompareStringsNoCase("abc", "abd"), -1);
    EXPECT_EQ(CompareStringsNoCase("b", "A"), 1);
    // A prefix sorts before the longer string.
    EXPECT_EQ(CompareStringsNoCase("ab", "abc"), -1);
    // 0xE9 is 233 unsigned, above 'a' at 97; as a signed char it would be -23 and sort first.
    EXPECT_EQ(CompareStringsNoCase("\xe9", "a"), 1); // bytes compare unsigned
}
