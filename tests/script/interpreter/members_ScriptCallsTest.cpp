// Member calls written in scripts and run headless; every expected value is
// computed here (formulas, loops), not copied from the interpreter's output.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "script/interpreter/ScriptHarness.h"

namespace members_script_calls_test {

std::vector<double> NumbersOfLog(const QString& log)
{
    std::vector<double> out;
    for (const QString& line : log.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const double v = line.trimmed().toDouble(&ok);
        // Text that is not a number becomes NaN instead of being dropped: the count and order stay
        // intact, and the comparison with NaN fails at that position.
        out.push_back(ok ? v : std::nan(""));
    }
    return out;
}

// The expected values stand in print order. The tolerance is absolute up to a magnitude of 1 and
// relative above it.
struct MemberScript {
    const char* script;
    std::vector<double> expected;
    double tolerance;
};

double Wavelength300()
{
    const double h = 6.62607015e-34, m0 = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0;
    const double eV = e * 300000.0;
    return h / std::sqrt(2.0 * m0 * eV * (1.0 + eV / (2.0 * m0 * c * c))) * 1e10;
}

} // namespace members_script_calls_test

using namespace members_script_calls_test;

TEST(ScriptMemberCalls, ScriptsGiveIndependentResults)
{
    const double lambda = Wavelength300();
    // Mean of irow*16 + icol over 16 x 12: (0 + 191) / 2.
    const double rampMean = (16 * 12 - 1) / 2.0;
    // Pixels are addressed column first, so getpixel(5, 3) on the ramp is 3 * 16 + 5 = 53; getting
    // 53 back after fft and ifft also shows that the pair is normalised. In the product script c
    // is 2 * icol + 2, so each of 8 rows sums to 2 * 28 + 16 = 72, in all 576. The stack must keep
    // its own copy of the first image: a is overwritten with 3 before the second addimage, and
    // shared pixels would average 3 instead of 2.
    const MemberScript cases[] = {
        {"complexnumber z\nz.set(0, 1)\nprint(z.angle())\nprint(z.Modulus())", {90.0, 1.0}, 1e-5},
        {"image a(16, 12)\na = irow * 16 + icol\nprint(a.mean())\nprint(a.getpixel(5, 3))\nprint(a.width())",
         {rampMean, 3 * 16 + 5, 16}, 1e-4},
        {"image a(16, 12)\na = irow * 16 + icol\na.fft()\na.ifft()\nprint(a.getpixel(5, 3))", {3 * 16 + 5}, 1e-3},
        {"image a(8, 8)\na = 2\nimage b(8, 8)\nb = icol\nimage c\nc = a * b + 2\nprint(c.getpixel(3, 1))\nprint(c.sum())",
         {2 * 3 + 2, 8 * (2 * 28 + 16)}, 1e-4},
        {"image3d v(4, 3, 2)\nv = iplane\nprint(v.getvoxel(1, 1, 1))\nprint(v.depth())", {1, 2}, 1e-5},
        {"imagestack s\nimage a(6, 4)\na = 1\ns.addimage(a)\na = 3\ns.addimage(a)\nprint(s.getnumberofimages())\n"
         "image b\nb = s.average()\nprint(b.mean())",
         {2, 2}, 1e-5},
        {"microscope m\nprint(m.aperture())\nprint(m.outeraperture())\nm.setbeamtilt(1, 0)\nnumber h\nnumber k\n"
         "m.opticaxishk(h, k)\nprint(h)\nprint(k)",
         {std::asin(2.5 * lambda) * 1000.0, 2.5, std::sin(0.001) / (lambda / (1024 * 0.2)), 0.0}, 2e-3},
    };
    for (const MemberScript& c : cases) {
        const TScriptRunCapture run = RunScriptCapturing(QString::fromLatin1(c.script));
        EXPECT_TRUE(run.completed) << c.script << "\n" << run.alerts.join(QLatin1Char('|')).toStdString();
        const std::vector<double> got = NumbersOfLog(run.log);
        // A fatal check, because the loop below indexes expected by the position in got.
        ASSERT_EQ(got.size(), c.expected.size()) << c.script << "\nlog: " << run.log.toStdString();
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], c.tolerance * std::max(1.0, std::fabs(c.expected[i])))
                << c.script << " #" << i;
    }
}

TEST(ScriptMemberCalls, MemberErrorsNameTheLine)
{
    struct Bad {
        const char* script;
        const char* message;
    };
    // The pixel row shows that coordinates are rounded, not truncated: 9.6 becomes 10, one past
    // the last column. The voxel message gives the highest valid indices, 1 for a size of 2, and
    // resize with one argument uses it for both sides.
    const Bad cases[] = {
        {"image a(10, 2)\nprint(a.getpixel(9.6, 0))", "Pixel [10,0] is not within image"},
        {"image a\nprint(a.width())", "The Image a does not exist"},
        {"microscope m\nm.nosuch()", "nosuch is not a member function of class Microscope"},
        {"image3d v(2, 2, 2)\nprint(v.getvoxel(2, 0, 0))", "Voxel out of range. [2, 0, 0] not within [1, 1, 1]"},
        {"image a(4, 4)\na.resize(0)", "The image size 0 x 0 is not possible"},
    };
    for (const Bad& b : cases) {
        const TScriptRunCapture run = RunScriptCapturing(QString::fromLatin1(b.script));
        EXPECT_FALSE(run.completed) << b.script;
        // Must stop the test here, since first() needs a list that is not empty.
        ASSERT_FALSE(run.alerts.isEmpty()) << b.script;
        EXPECT_TRUE(run.alerts.first().contains(QString::fromLatin1(b.message))) << run.alerts.first().toStdString();
        EXPECT_TRUE(run.alerts.first().contains(QStringLiteral("line 2"))) << run.alerts.first().toStdString();
    }
}
