// The focal-series checks of the run dialogs: counts refused before any
// allocation, focus values, the running number of the first file and the
// files verified, and the optics that leave the default microscope alone.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "microscope/TMicroscope.h"
#include "simulation/stemcbed/ReconstructionSeries.h"

namespace {

// The files are empty, which suffices because the series check accepts them by their presence. A
// failed ASSERT leaves only this helper, not the test that called it.
void ReconTouch(const QTemporaryDir& dir, const QStringList& names)
{
    for (const QString& n : names) {
        QFile f(QDir(dir.path()).filePath(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
}

// Sets just the folder, the full path of the first file and the base name; number, width and
// suffix are left for the verification to work out.
TReconstructionSeries ReconSeriesAt(const QTemporaryDir& dir, const QString& first, const QString& base)
{
    TReconstructionSeries s;
    s.folder = dir.path();
    s.firstFile = QDir(dir.path()).filePath(first);
    s.baseName = base;
    return s;
}

} // namespace

TEST(CbedReconstructionSeries, ImageCountsOutsideTheRunAreRefusedBeforeAllocation)
{
    // count is the text as typed. A stack of -1 stands for a series without an image stack;
    // otherwise it is the number of images available.
    struct TCase {
        QString count;
        int stack;
        bool ok;
    };
    // The accepted range ends at 32767: 32768 is one too many, and 4000000000 does not even fit a
    // signed 32-bit integer. Twelve images out of a stack of ten are refused too. The accepted
    // stack cases name no files, so a stack does not need any on disk.
    const TCase cases[] = {
        {"0", -1, false},    {"-4", -1, false},     {"32768", -1, false}, {"4000000000", -1, false},
        {"many", -1, false}, {"12", 10, false},     {"10", 10, true},     {"32767", 32767, true},
    };
    for (const TCase& c : cases) {
        // Three known focus values serve as markers: if a refused count had already resized the
        // arrays, they would not survive.
        TReconstructionSeries s;
        s.stackImages = c.stack;
        s.numImages = 3;
        s.focus = s.nominalFocus = {1, 2, 3};
        QString message;
        EXPECT_EQ(VerifyReconstructionSeries(s, c.count, "1", "0", "10", false, message), c.ok)
            << c.count.toStdString();
        if (!c.ok) {
            EXPECT_TRUE(message.contains(QStringLiteral("Number of Images"))) << message.toStdString();
            EXPECT_EQ(s.focus.size(), 3u) << "nothing was reallocated";
            EXPECT_EQ(s.numImages, 3);
        }
    }
}

TEST(CbedReconstructionSeries, FocusValuesFollowTheIncrement)
{
    // The focus step is multiplied by the image increment: 20 times 2 is 40 per image. In the
    // second call the fourth image lies 3 * 3 * 20 = 180 above the start, at -2220.
    EXPECT_EQ(ReconstructionFocusValues(-2400, 20, 2, 3), (std::vector<float>{-2400, -2360, -2320}));
    const std::vector<float> shiske = ReconstructionFocusValues(-2400, 20, 3, 4);
    EXPECT_FLOAT_EQ(shiske.front(), -2400);
    EXPECT_FLOAT_EQ(shiske.back(), -2220);
    // An unchanged count keeps focus values set image by image; a new count replaces them.
    QTemporaryDir dir;
    ReconTouch(dir, {"f_1.dat", "f_2.dat", "f_3.dat"});
    TReconstructionSeries s = ReconSeriesAt(dir, "f_1.dat", "f_");
    // Two shift values per image, so six for three images. They are non-zero to show whether the
    // run clears them.
    s.imageShifts = {1, 2, 3, 4, 5, 6};
    QString message;
    ASSERT_TRUE(VerifyReconstructionSeries(s, "3", "1", "-100", "N/A", true, message)) << message.toStdString();
    EXPECT_EQ(s.focus, (std::vector<float>{-100, -100, -100})) << "N/A is a step of 0";
    EXPECT_EQ(s.imageShifts, std::vector<double>(6, 0.0)) << "the Shiske filter keeps zeroed shifts";
    // Uneven on purpose: the start of -100 and step of 10 passed below would give -80 for the
    // third image, so a surviving -70 proves the values were not recalculated.
    s.focus = {-100, -90, -70};
    s.perImageFocus = true;
    ASSERT_TRUE(VerifyReconstructionSeries(s, "3", "1", "-100", "10", false, message));
    EXPECT_EQ(s.focus, (std::vector<float>{-100, -90, -70}));
    EXPECT_TRUE(s.perImageFocus);
    // Recalculating and merely cutting the list short would both give -100 and -90 here; the
    // cleared perImageFocus is what shows that the hand-set values were replaced.
    ASSERT_TRUE(VerifyReconstructionSeries(s, "2", "1", "-100", "10", false, message));
    EXPECT_EQ(s.focus, (std::vector<float>{-100, -90}));
    EXPECT_FALSE(s.perImageFocus);
    EXPECT_TRUE(s.imageShifts.empty()) << "the Gerchberg-Saxton run drops the shifts";
}

TEST(CbedReconstructionSeries, NumberPatternAndTheFilesChecked)
{
    // width is the digit count of a zero-padded number, with 0 for a number without padding;
    // number is the one read from the first file's name.
    struct TCase {
        const char* first;
        const char* base;
        QStringList present;
        const char* count;
        const char* increment;
        int width;
        int number;
        const char* suffix;
        const char* failure; // empty: accepted
    };
    // In the first case 3 to 19 are absent and the series still passes, while removing the second
    // or the last file makes it fail. The last number is first + (count - 1) * increment: for img7
    // with three images and increment 2 that is 7 + 2 * 2 = 11.
    const TCase cases[] = {
        {"series_001.dat", "series_", {"series_001.dat", "series_002.dat", "series_020.dat"}, "20", "1", 3, 1, ".dat", ""},
        {"series_001.dat", "series_", {"series_001.dat", "series_002.dat"}, "20", "1", 3, 1, ".dat", "series_020.dat"},
        {"series_001.dat", "series_", {"series_001.dat", "series_020.dat"}, "20", "1", 3, 1, ".dat", "series_002.dat"},
        {"img7.tif", "img", {"img7.tif", "img9.tif"}, "2", "2", 0, 7, ".tif", ""},
        {"img7.tif", "img", {"img7.tif", "img9.tif"}, "3", "2", 0, 7, ".tif", "img11.tif"},
        // four zero-led digits keep their width, so the real files are found
        {"a_0001.dat", "a_", {"a_0001.dat", "a_0002.dat", "a_0003.dat"}, "3", "1", 4, 1, ".dat", ""},
        {"plain.dat", "plain", {"plain.dat"}, "2", "1", 0, 0, "", "No number sequence"},
    };
    for (const TCase& c : cases) {
        // A fresh folder for each case, so files of an earlier one cannot satisfy a later check.
        QTemporaryDir dir;
        ReconTouch(dir, c.present);
        TReconstructionSeries s = ReconSeriesAt(dir, QLatin1String(c.first), QLatin1String(c.base));
        QString message;
        const bool ok = VerifyReconstructionSeries(s, c.count, c.increment, "0", "10", false, message);
        EXPECT_EQ(ok, QByteArray(c.failure).isEmpty()) << c.first << " " << message.toStdString();
        if (!ok) {
            EXPECT_TRUE(message.contains(QLatin1String(c.failure))) << message.toStdString();
            // The parsed fields are compared for accepted series only.
            continue;
        }
        EXPECT_EQ(s.numberWidth, c.width) << c.first;
        EXPECT_EQ(s.firstNumber, c.number) << c.first;
        EXPECT_EQ(s.suffix, QLatin1String(c.suffix)) << c.first;
    }
}

TEST(CbedReconstructionSeries, OpticsGoToTheRunAndToTheDefaultOnlyWhenAsked)
{
    // The dialog's units differ from the microscope's: cs goes from millimetres to angstroms, 1.2
    // to 1.2e7, and the divergence from milliradians to radians, 0.5 to 5e-4. The voltage is taken
    // over unchanged.
    TReconstructionOptics optics;
    optics.cs = 1.2f;
    optics.divergence = 0.5f;
    optics.voltage = 200;
    TMicroscope run, fallback;
    // Copied before the first call, so the default microscope can be compared with its own earlier
    // state and not with assumed default values.
    const TMicroscope untouched = fallback;
    UseReconstructionOptics(optics, run, &fallback, false);
    EXPECT_FLOAT_EQ(run.cs3, 1.2e7f);
    EXPECT_FLOAT_EQ(run.divergence, 5e-4f);
    EXPECT_FLOAT_EQ(run.voltage, 200);
    EXPECT_FLOAT_EQ(fallback.cs3, untouched.cs3);
    EXPECT_FLOAT_EQ(fallback.divergence, untouched.divergence);
    // Only the last argument differs from the first call, so the change in the default microscope
    // comes from that flag.
    UseReconstructionOptics(optics, run, &fallback, true);
    EXPECT_FLOAT_EQ(fallback.cs3, 1.2e7f);
    EXPECT_FLOAT_EQ(fallback.divergence, 5e-4f);
}
