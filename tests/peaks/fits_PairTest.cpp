// Pairs of peaks and the list fit commands.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/PairPeakFits.h"
#include "peaks/PeakListFits.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"

namespace pairfittest {

// 5 + a1 exp(-r1^2 / w1^2) + a2 exp(-r2^2 / w2^2).
std::unique_ptr<TImage> PairImage(double x1, double y1, double w1, double x2, double y2, double w2)
{
    // The amplitudes 80 and 50 are fixed and there is no noise, so a fit can be held to 0.01
    // pixel.
    auto image = std::make_unique<TImage>(64, 64, kPixelFloat32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const double r1 = std::pow(x - x1, 2) + std::pow(y - y1, 2);
            const double r2 = std::pow(x - x2, 2) + std::pow(y - y2, 2);
            *image->GetArray()->At(x, y) = float(5.0 + 80.0 * std::exp(-r1 / (w1 * w1)) + 50.0 * std::exp(-r2 / (w2 * w2)));
        }
    image->GetArray()->ResetCaches();
    return image;
}

TPeakArray Entries(std::initializer_list<std::array<float, 3>> entries)
{
    // The arrays are sized first and then filled by index. The order of the entries is kept, and
    // pairing depends on it.
    TPeakArray a(int(entries.size()));
    std::size_t i = 0;
    for (const auto& e : entries) {
        a.x[i] = e[0];
        a.y[i] = e[1];
        a.value[i] = e[2];
        ++i;
    }
    return a;
}

} // namespace pairfittest

using namespace pairfittest;

TEST(PairFits, PairingTakesTheFirstFreePartnerOrGuessesOne)
{
    const TPeakArray row = Entries({{10, 10, 5}, {16, 10, 4}, {22, 10, 3}});
    // The peak at 10 takes the one at 16. The peak at 22 is 6 from 16, but 16 is already taken,
    // and it is 12 from 10, so it stays without a partner.
    const auto plain = PairPeaks(row, 10, false, 2, 2);
    ASSERT_EQ(plain->count, 1);
    EXPECT_EQ(plain->x[0], 10.0f);
    EXPECT_EQ(plain->x[1], 16.0f);
    // With guessing on, the lone peak at 22 gets a partner moved by (2, 3), at (24, 13), with 0.8
    // of its value. Pair p occupies entries 2p and 2p + 1, so the second pair is read at 2 and 3.
    const auto guessed = PairPeaks(row, 10, true, 2, 3);
    ASSERT_EQ(guessed->count, 2);
    EXPECT_EQ(guessed->x[2], 22.0f);
    EXPECT_EQ(guessed->x[3], 24.0f);
    EXPECT_EQ(guessed->y[3], 13.0f);
    EXPECT_FLOAT_EQ(guessed->value[3], 0.8f * 3.0f);
    EXPECT_EQ(PairPeaks(row, 6, false, 2, 2)->count, 0) << "6 apart is not nearer than 6";
}

TEST(PairFits, TwoCloseGaussiansAreSeparated)
{
    const auto image = PairImage(28.3, 30.2, 2.2, 34.6, 31.1, 2.6);
    // Starting positions are the centres rounded to whole pixels, and the values 85 and 55 include
    // the baseline of 5.
    const TPeakArray peaks = Entries({{28, 30, 85}, {35, 31, 55}});
    QString message;
    const auto own = FitDoublePeaks(image.get(), &peaks, 10.0f, 15, 40, 10, 30, false, 2, 2, &message, 1);
    ASSERT_TRUE(own) << message.toStdString();
    // One row per pair: the centres are in columns 0, 1 and 4, 5, the widths in 3 and 7, the
    // shared baseline in 8. A width is the radius at which the peak falls to 1/e.
    ASSERT_EQ(own->Width(), 10);
    const TArray* t = own->GetArray();
    EXPECT_NEAR(*t->At(0, 0), 28.3, 0.01);
    EXPECT_NEAR(*t->At(1, 0), 30.2, 0.01);
    EXPECT_NEAR(*t->At(4, 0), 34.6, 0.01);
    EXPECT_NEAR(*t->At(5, 0), 31.1, 0.01);
    EXPECT_NEAR(*t->At(3, 0), 2.2, 0.01);
    EXPECT_NEAR(*t->At(7, 0), 2.6, 0.01);
    EXPECT_NEAR(*t->At(8, 0), 5.0, 0.1);
    // The last argument, 1 above and 0 here, must not change the numbers, so the columns are
    // compared exactly and not within a tolerance.
    const auto all = FitDoublePeaks(image.get(), &peaks, 10.0f, 15, 40, 10, 30, false, 2, 2, &message, 0);
    ASSERT_TRUE(all);
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(*t->At(c, 0), *all->GetArray()->At(c, 0));

    const auto same = PairImage(28.3, 30.2, 2.4, 34.6, 31.1, 2.4);
    const auto equal = FitDoublePeaksEqualSigma(same.get(), &peaks, 10.0f, 15, 40, 10, 30, false, 2, 2, &message);
    ASSERT_TRUE(equal);
    // Both peaks share one width, in column 6, which makes the row one column shorter.
    ASSERT_EQ(equal->Width(), 9);
    EXPECT_NEAR(*equal->GetArray()->At(6, 0), 2.4, 0.01);

    // These peaks are about 57 pixels apart, too far to pair. The answer is then a null table and
    // a message, so callers must test the pointer.
    const TPeakArray far = Entries({{10, 10, 1}, {50, 50, 1}});
    EXPECT_EQ(FitDoublePeaks(image.get(), &far, 10.0f, 15, 40, 10, 30, false, 2, 2, &message), nullptr);
    EXPECT_EQ(message, "No double peaks were found");
}

TEST(PairFits, ListCommandsBuildListsTablesAndFiles)
{
    const auto image = PairImage(28.3, 30.2, 2.2, 34.6, 31.1, 2.6);
    TPeakList list;
    // The peak added last becomes the head, so (35, 31) is the first peak of the pair although it
    // is added second.
    for (const auto& p : {TPeak(28, 30, 85.0f), TPeak(35, 31, 55.0f)})
        list.AddPeak(&p);
    TFitDoubleGaussianPeaksRecord settings;
    settings.estimateNumPixelsAcross = 15;
    settings.minNumberOfPixelsInPeak = 40;
    settings.maxNumIterations = 30;
    const TPeakListFitResult pairs = FitPeaksAsDoubleGaussians(image.get(), &list, settings);
    ASSERT_TRUE(pairs.peaks && pairs.table);
    ASSERT_EQ(pairs.peaks->GetCount(), 2);
    // Unlike the ten-column row of FitDoublePeaks, this table has one row per peak, so a single
    // pair gives two rows.
    ASSERT_EQ(pairs.table->Height(), 2);
    // Display row r is the peak at index r from the head: the second peak of
    // the last pair comes first. The list was arrayed from its head (35, 31).
    EXPECT_NEAR(pairs.peaks->GetPeak(0)->x, 28.3, 0.01);
    EXPECT_NEAR(*pairs.table->GetArray()->At(0, 0), pairs.peaks->GetPeak(0)->x, 1e-4);
    EXPECT_NEAR(*pairs.table->GetArray()->At(0, 1), pairs.peaks->GetPeak(1)->x, 1e-4);
    // The width of a fitted peak is kept in aux3; 2.6 belongs to the peak at 34.6.
    EXPECT_NEAR(pairs.peaks->GetPeak(1)->aux3, 2.6, 0.01);

    QTemporaryDir dir;
    const QString path = dir.filePath("Peaks.txt");
    QString message;
    ASSERT_TRUE(WriteFittedPeaksFile(path, *pairs.table, 1, &message)) << message.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // A header and two peaks. Empty parts are skipped, so a line end after the last peak does not
    // count as a fourth line.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "X\tY\tAmplitude\tSigma\tBaseline\tChi-Square");
    // The file runs opposite to the table, whose row 0 holds the peak at 28.3.
    EXPECT_TRUE(lines[1].startsWith("34.6")) << lines[1].toStdString(); // first peak of the pair first
    // A missing directory is not created: the write answers false and the message tells why.
    EXPECT_FALSE(WriteFittedPeaksFile(dir.filePath("missing/dir/Peaks.txt"), *pairs.table, 1, &message));
    EXPECT_TRUE(message.contains("Cannot write"));

    TFitSingleGaussianPeaksRecord single;
    single.estimateNumPixelsAcross = 9;
    single.minNumberOfPixelsInPeak = 20;
    single.output = outputToTable;
    const TPeakListFitResult singles = FitPeaksAsSingleGaussians(image.get(), &list, single);
    ASSERT_TRUE(singles.peaks && singles.table);
    EXPECT_EQ(singles.table->Width(), 8);
    single.estimateNumPixelsAcross = 3; // refused: the list comes back unfitted
    // A refusal still hands back a list with both peaks, so a non-null list does not prove that a
    // fit took place; the null table and the message do tell.
    const TPeakListFitResult refused = FitPeaksAsSingleGaussians(image.get(), &list, single);
    ASSERT_TRUE(refused.peaks);
    EXPECT_EQ(refused.peaks->GetCount(), 2);
    EXPECT_EQ(refused.message, "Peak Size is too small");
    EXPECT_EQ(refused.table, nullptr);
}
