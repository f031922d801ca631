// AnalyzePropagatedColumns(peaks, focusInterval, wave): the column window is
// opened on copies of exactly what the script passed, and refused arguments
// stop the script with a message naming the line.
#include "BuiltinTestSupport.h"
#include "image/TImage.h"
#include "reconstruction/propagation/ColumnsWindowSeam.h"
#include <complex>
#include <gtest/gtest.h>

namespace exitwave_propagated_columns_test {

using builtin_test_support::RunBuiltinScript;

// Values copied out of the opener's arguments, so the checks after a run need neither of the two
// images to be alive. A count of 0 means that the script never reached the opener.
struct TOpened {
    int count = 0;
    float interval = 0;
    int tableWidth = 0, tableHeight = 0, waveWidth = 0;
    std::complex<float> position;
};
TOpened gOpened;

// Stands in for the column window through SetColumnsWindowOpener. It keeps the sizes and the first
// table pixel, enough to tell the table and the wave apart.
void RecordOpening(const TImage& trajectories, float interval, const TImage& wave)
{
    ++gOpened.count;
    gOpened.interval = interval;
    gOpened.tableWidth = trajectories.Width();
    gOpened.tableHeight = trajectories.Height();
    gOpened.waveWidth = wave.Width();
    const float* d = trajectories.GetData();
    // A complex pixel is two floats, so d[1] is its imaginary part. In a real table d[1] would be
    // the next pixel, hence the 0.
    gOpened.position = {d[0], trajectories.IsComplex() ? d[1] : 0.0f};
}

TEST(ExitWaveBuiltins, AnalyzePropagatedColumnsOpensTheWindowOnTheScriptsImages)
{
    // Both tests share gOpened, so each clears it before installing the recorder; a count left
    // over would spoil the comparison with 1 or 0.
    gOpened = {};
    SetColumnsWindowOpener(&RecordOpening);
    // Two peaks, five focus values; column 0 holds the positions.
    const auto run = RunBuiltinScript(QStringLiteral(
        "compleximage t := cexp(createimage(6, 2, 0.3*icol))\n"
        "setpixel(t, 0, 0, complex(12, 7))\nsetpixel(t, 0, 1, complex(30, 40))\n"
        "compleximage w := cexp(createimage(64, 64, 0.1*cos(icol)))\n"
        "analyzepropagatedcolumns(t, 12.5, w)\n"));
    // Removed before the first ASSERT, because a failing ASSERT returns from the test and would
    // leave the recorder installed for later ones.
    SetColumnsWindowOpener(nullptr);
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_EQ(gOpened.count, 1);
    EXPECT_FLOAT_EQ(gOpened.interval, 12.5f);
    // One position column plus five focus values make 6 columns, and each of the two rows is one
    // peak.
    EXPECT_EQ(gOpened.tableWidth, 6);
    EXPECT_EQ(gOpened.tableHeight, 2);
    EXPECT_EQ(gOpened.waveWidth, 64);
    EXPECT_EQ(gOpened.position, std::complex<float>(12, 7));
}

TEST(ExitWaveBuiltins, AnalyzePropagatedColumnsRefusesBadArguments)
{
    gOpened = {};
    SetColumnsWindowOpener(&RecordOpening);
    // In turn: the wave is left out, a number stands in for the table, the interval is log(-1),
    // which has no real value, and the whole table is filled with log(-1).
    const char* const scripts[] = {
        "image w := createimage(8, 8, 1)\nanalyzepropagatedcolumns(w, 10)\n",
        "image w := createimage(8, 8, 1)\nanalyzepropagatedcolumns(3, 10, w)\n",
        "image w := createimage(8, 8, 1)\nimage t := createimage(4, 2, 1)\nanalyzepropagatedcolumns(t, log(-1), w)\n",
        "image w := createimage(8, 8, 1)\nimage t := createimage(4, 2, log(-1))\nanalyzepropagatedcolumns(t, 10, w)\n",
    };
    for (const char* s : scripts) {
        const auto run = RunBuiltinScript(QString::fromLatin1(s));
        EXPECT_FALSE(run.completed) << s;
        EXPECT_TRUE(run.FirstAlert().contains(QLatin1String("line "))) << s << run.FirstAlert().toStdString();
    }
    SetColumnsWindowOpener(nullptr);
    // Checked once after the four scripts: a refusal has to come before the window opens, not
    // after it.
    EXPECT_EQ(gOpened.count, 0);
}

} // namespace exitwave_propagated_columns_test
