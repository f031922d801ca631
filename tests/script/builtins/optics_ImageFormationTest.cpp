// Image formation from waves: a plane wave images to unit intensity, the
// transfer function near the centre takes the defocus phase pi lambda df q^2
// (wavelength from the physical constants), and the phase plate's central
// disc shifts by pi/2 while the outside passes unchanged.
#include "BuiltinTestSupport.h"
#include "image/TImage.h"
#include "script/interpreter/ScriptDialogs.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <vector>
#include <cmath>
#include <complex>
#include <gtest/gtest.h>

namespace optics_formation_test {

using builtin_test_support::RunBuiltinScript;

// Reads one complex pixel straight from the image's buffer, where the real and imaginary parts lie
// as neighbouring floats, row after row. Pixel (33, 32) of a 64 wide image starts at float 2 * (32
// * 64 + 33) = 4162. Neither the bounds nor the pixel type are checked here, so the callers assert
// IsComplex first.
std::complex<double> OpticsPixel(const TImage* image, int x, int y)
{
    const float* d = image->GetData() + 2 * (std::size_t(y) * image->Width() + x);
    return {d[0], d[1]};
}

// The input wave is cexp of a zero image, thus 1 + 0i everywhere, and no defocus or aberration can
// change its intensity. That gives an exact expected value of 1 for the linear and the nonlinear
// route without modelling the microscope.
TEST(OpticsBuiltins, WavesCtfsAndPlatesFollowTheOptics)
{
    // One script makes the four results, and the list after it names the variables kept for
    // inspection once the run is over.
    const auto run = RunBuiltinScript(
        QStringLiteral("microscope m\ncompleximage w := cexp(createimage(32, 32, 0))\n"
                       "image lin := calculatelinearimage(w, m)\nimage non := calculateimagefromwave(w, m, 0.25)\n"
                       "image c := createimage(64, 64, 0)\ncalculatectf(c, 1000, 300, 0.2)\n"
                       "compleximage p := phaseplate(64, 64)\n"),
        {"lin", "non", "c", "p"});
    // This must abort the test on failure, because the lookups below dereference the captured
    // variables directly.
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    for (const char* name : {"lin", "non"}) {
        const TImage* image = run[name]->Image();
        ASSERT_TRUE(image && !image->IsComplex()) << name;
        // Steps of 5 and 7 sample 35 pixels spread over the 32 x 32 image, enough for a result
        // that should be constant.
        for (int y = 0; y < 32; y += 5)
            for (int x = 0; x < 32; x += 7)
                EXPECT_NEAR(image->GetPixelValue(x, y), 1.0, 1e-3) << name;
    }
    const TImage* c = run["c"]->Image();
    ASSERT_TRUE(c->IsComplex());
    EXPECT_NEAR(std::abs(OpticsPixel(c, 32, 32)), 1.0, 1e-3); // zero frequency
    // SI units throughout; v is the script's 300 kV written in volts.
    const double h = 6.62607015e-34, me = 9.1093837015e-31, e = 1.602176634e-19, cl = 299792458.0, v = 300e3;
    // Relativistic electron wavelength h / sqrt(2 m e V (1 + e V / (2 m c^2))), turned from metres
    // into Angstrom by 1e10. At 300 kV it comes to about 0.0197.
    const double lambda = h / std::sqrt(2 * me * e * v * (1 + e * v / (2 * me * cl * cl))) * 1e10;
    // The frequency one pixel from the centre of a 64 pixel transform with sampling 0.2: 1 / 12.8
    // = 0.078125. Pixel (33, 32), read below, lies at this distance.
    const double q = 1.0 / (64 * 0.2);
    const double defocusPhase = M_PI * lambda * 1000 * q * q; // the spherical term is 1e-2 of it here
    // The expected phase is about 0.378 rad, far enough from pi that arg cannot wrap. Taking fabs
    // leaves the sign convention of the phase open, and the tolerance of about 0.0125 covers the
    // spherical term.
    EXPECT_NEAR(std::fabs(std::arg(OpticsPixel(c, 33, 32))), defocusPhase, 0.02 * defocusPhase + 5e-3);
    EXPECT_NEAR(c->XScale(), 1.0 / (64 * 0.2), 1e-6);

    const TImage* p = run["p"]->Image();
    ASSERT_TRUE(p->IsComplex());
    EXPECT_NEAR(std::arg(OpticsPixel(p, 32, 32)), M_PI / 2, 1e-3);
    EXPECT_NEAR(std::abs(OpticsPixel(p, 32, 32)), 1.0, 1e-3);
    // Pixel (2, 2) lies near a corner, far from the central disc. Comparing the complex difference
    // with 0 checks modulus and phase in one step.
    EXPECT_NEAR(std::abs(OpticsPixel(p, 2, 2) - std::complex<double>(1, 0)), 0.0, 1e-3);
}

// Each script must stop, and its first alert must contain the given text. The texts are matched
// character by character, so oddities such as the double space before the variable name belong to
// the expectation.
TEST(OpticsBuiltins, BadOpticsArgumentsAreRefused)
{
    struct Case {
        const char* script;
        const char* message;
    };
    // The linear built-in reports a wrong argument count under the name CalculateImageFromWave, so
    // the first two cases expect the same function name although the scripts call different ones.
    const Case cases[] = {
        {"microscope m\nimage r := calculatelinearimage(m)", "Wrong number of arguments to CalculateImageFromWave"},
        {"microscope m\nnumber n = 1\nimage r := calculateimagefromwave(n, m)", "First Argument n to CalculateImageFromWave is not an image"},
        {"compleximage w := cexp(createimage(8, 8, 0))\nnumber m = 1\nimage r := calculatelinearimage(w, m)", "The Microscope Variable  m does not exist"},
        {"microscope m\ncompleximage w := cexp(createimage(8, 8, 0))\nimage r := calculatelinearimage(w, m, 0)", "sampling must be above 0"},
        {"microscope m\nimage w := createimage(8, 8, 0)\nimage r := calculatelinearimage(w, m)", "is not complex"},
        {"image c := createimage(8, 8, 0)\ncalculatectf(c)", "Wrong number of arguments to CalculateCTF"},
        {"image c := createimage(8, 8, 0)\ncalculatectf(c, 100, -300)", "voltage must be above 0"},
        {"compleximage p := phaseplate(64)", "Insufficient arguments for: Image  PhasePlate"},
        {"compleximage p := phaseplate(0, 64)", "image sizes"},
        {"compleximage p := phaseplate(64, 64, 0.01, 0.3, 0.2)", "inner <= outer"},
        {"compleximage p := phaseplate(64, 64, 0.01, 0.1, 0.2, 7)", "the number of arms must be between 0 and 4"},
    };
    for (const Case& c : cases) {
        const auto run = RunBuiltinScript(QLatin1String(c.script));
        EXPECT_FALSE(run.completed) << c.script;
        EXPECT_TRUE(run.FirstAlert().contains(QLatin1String(c.message))) << c.script << " -> " << run.FirstAlert().toStdString();
    }
}

// The save dialog answers with this path (empty: cancelled).
QString gOpticsSavePath;
bool OpticsSaveFileName(const QString&, const QString&, QString* path, std::uint32_t)
{
    // Returning false is how the dialog reports a cancel; the caller's path is then left
    // untouched.
    if (gOpticsSavePath.isEmpty())
        return false;
    *path = gOpticsSavePath;
    return true;
}

// Rows "u f f' f'/f" of a written scattering-factor table.
std::vector<std::array<double, 4>> OpticsFactorRows(const QString& path, QByteArray* header)
{
    QFile file(path);
    std::vector<std::array<double, 4>> rows;
    // An unreadable file gives no rows and leaves the header as it was, so the callers notice it
    // through their assertions on the row count.
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    *header = file.readLine();
    while (!file.atEnd()) {
        // Trimming removes the line end before the split, so the fourth cell converts cleanly.
        // Lines without exactly four cells are dropped and show up as a wrong row count.
        const QList<QByteArray> cells = file.readLine().trimmed().split('\t');
        if (cells.size() == 4)
            rows.push_back({cells[0].toDouble(), cells[1].toDouble(), cells[2].toDouble(), cells[3].toDouble()});
    }
    return rows;
}

// The built-in asks for its output file through the save dialog, so the test answers that dialog
// itself, runs five variants and then reads the written tables back.
TEST(OpticsBuiltins, AtomicScatteringFactorTable)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TScriptDialogHooks hooks;
    hooks.saveFileName = OpticsSaveFileName;
    SetScriptDialogHooks(hooks);
    const QString cu = folder.filePath(QStringLiteral("cu.txt")), cuStill = folder.filePath(QStringLiteral("cu0.txt"));
    const QString h = folder.filePath(QStringLiteral("h.txt")), far = folder.filePath(QStringLiteral("far.txt"));
    // Sets the dialog's answer before the script starts, because the save hook reads the global
    // path while the script runs.
    auto run = [&](const QString& path, const char* script) {
        gOpticsSavePath = path;
        return RunBuiltinScript(QLatin1String(script));
    };
    const auto defaults = run(cu, "calculateatomicscatteringfactors()\n");
    const auto still = run(cuStill, "calculateatomicscatteringfactors(29, 0)\n");
    const auto hydrogen = run(h, "calculateatomicscatteringfactors(1, 0, 100, 1, 0.5)\n");
    const auto cancelled = run(QString(), "calculateatomicscatteringfactors()\n");
    // Where B s^2 passes 6 (B = 2 at u = 4) both factors are 0.
    const auto beyond = run(far, "calculateatomicscatteringfactors(1, 2, 100, 4, 1)\n");
    // The hooks and the path are global. They are reset before the first assertion that could
    // leave the test early, so that later tests do not get this dialog.
    SetScriptDialogHooks(TScriptDialogHooks());
    gOpticsSavePath.clear();
    ASSERT_TRUE(defaults.completed) << defaults.FirstAlert().toStdString();
    ASSERT_TRUE(still.completed && hydrogen.completed && cancelled.completed && beyond.completed);

    QByteArray header;
    const auto rows = OpticsFactorRows(cu, &header);
    EXPECT_EQ(header, QByteArray("u[\xc3\x85-1]\tf(u)\tf'(u)\tf'(u)/f(u)\n"));
    // Defaults: copper, B = 0.5, u = 0 to 4 in steps of 0.1.
    ASSERT_EQ(rows.size(), 41u);
    // Both tables have 41 rows because u runs from 0 to 4 with both ends included. The table
    // without vibration is the reference the damped one is divided by.
    const auto rowsStill = OpticsFactorRows(cuStill, &header);
    ASSERT_EQ(rowsStill.size(), 41u);
    for (size_t i = 0; i < rows.size(); ++i) {
        // With B = 0.5 the damping at the last row, u = 4 and s = 2, is exp(-0.5 * 4) = 0.135. The
        // file holds four decimals, so the tolerance of the ratio is divided by f, and rows with f
        // of 0.05 or less are not compared.
        const double u = 0.1 * double(i), s = u / 2;
        EXPECT_NEAR(rows[i][0], u, 1e-9);
        // The Debye-Waller factor damps the elastic part by exp(-B s^2), s = u / 2.
        if (rowsStill[i][1] > 0.05)
            EXPECT_NEAR(rows[i][1] / rowsStill[i][1], std::exp(-0.5 * s * s), 2e-3 / rowsStill[i][1]) << u;
        // Absorption is small beside elastic scattering, and its column is the ratio.
        EXPECT_GT(rows[i][2], -2e-3) << u; // the table's interpolation ripples slightly below 0 far out
        if (rows[i][1] > 0.05)
            EXPECT_NEAR(rows[i][3], rows[i][2] / rows[i][1], 2e-4 / rows[i][1] + 1e-4) << u;
    }
    EXPECT_GT(rows[0][2], 0);
    EXPECT_LT(rows[0][3], 0.2);
    // No vibration, no absorption.
    EXPECT_EQ(rowsStill[5][2], 0);
    // Hydrogen: the tabulated 0.529 A at u = 0, three points for maxG 1 in steps of 0.5.
    const auto rowsH = OpticsFactorRows(h, &header);
    // The rows are u = 0, 0.5 and 1, so the end point maxG is part of the table.
    ASSERT_EQ(rowsH.size(), 3u);
    EXPECT_NEAR(rowsH[0][1], 0.529, 1e-4);
    EXPECT_EQ(rowsH[2][0], 1.0);
    // A ratio over f = 0 is written as 0, never as nan; cancelling writes nothing.
    QFile farFile(far);
    ASSERT_TRUE(farFile.open(QIODevice::ReadOnly));
    const QByteArray farText = farFile.readAll();
    EXPECT_FALSE(farText.contains("nan")) << farText.toStdString();
    // In the last row s = 2 and B s^2 = 2 * 4 = 8, which is past the limit of 6, so both factors
    // and the ratio must be written as plain zeros.
    EXPECT_TRUE(farText.endsWith("4.0000\t0.0000\t0.0000\t0.0000\n")) << farText.toStdString();
    // Five runs leave four files: the cancelled one must not have created anything.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 4);
}

// Missing images, microscopes and variables are shown in an alert; the run
// then stops with "Script Execution Error".
TEST(OpticsBuiltins, MissingValuesAreAlertedBeforeTheRunStops)
{
    struct Case {
        const char* script;
        const char* alert;
    } const cases[] = {
        {"image c\ncalculatectf(c, -600)", "The Image c does not exist"},
        {"calculatectf(createimage(8, 8, 0), -600)", "First Argument arg to CalculateCTF is not an image variable"},
        {"microscope m\nimage w\nimage r := calculateimagefromwave(w, m)", "The Image w does not exist"},
        {"image w\nshiftwavefocus(w, 100)", "The Image w does not exist"},
        {"image w := createimage(8, 8, 0)\nshiftwavefocus(w, 100)", "The Image w is not complex"},
        {"image w\nimage3d v = propagateexitwave(w, 0, 100, 10)", "The Image w does not exist"},
        {"image w := createimage(8, 8, 0)\nimage3d v = propagateswavemodulussquare(w, 0, 100, 10)", "The Image w is not complex"},
        {"compleximage w := cexp(createimage(8, 8, 0))\nimage f\nimage r = applyfocusplate(w, f)", "The Image f does not exist"},
    };
    for (const Case& c : cases) {
        const auto run = RunBuiltinScript(QLatin1String(c.script));
        EXPECT_FALSE(run.completed) << c.script;
        // Two alerts are required before either is indexed: the specific one and then the general
        // one that ends the run.
        ASSERT_GE(run.alerts.size(), 2) << c.script << " -> " << run.alerts.join(QLatin1Char('|')).toStdString();
        // The first alert is compared as a whole, unlike the second, where the general text only
        // has to occur somewhere.
        EXPECT_EQ(run.alerts[0], QLatin1String(c.alert)) << c.script;
        EXPECT_TRUE(run.alerts[1].contains(QLatin1String("Script Execution Error"))) << c.script << " -> "
                                                                                    << run.alerts[1].toStdString();
    }
    // A value of another type is no image: stopped at once, naming it.
    const auto notImage = RunBuiltinScript(QStringLiteral("number n = 1\ncalculatectf(n, -600)\n"));
    EXPECT_FALSE(notImage.completed);
    EXPECT_TRUE(notImage.FirstAlert().contains(QStringLiteral("Argument n to CalculateCTF is not an image")))
        << notImage.FirstAlert().toStdString();
}

TEST(OpticsBuiltins, ScatteringFactorArgumentsAreChecked)
{
    // The cases sit on both sides of the allowed ranges. A step of 1e-5 up to 4 would need about
    // 400000 points, over the limit of 100000, and a sixth argument is refused by the parser
    // rather than by the built-in.
    const builtin_test_support::TStopCase cases[] = {
        {"calculateatomicscatteringfactors(93)", "Atomic number 93 out of range"},
        {"calculateatomicscatteringfactors(0)", "Atomic number 0 out of range"},
        {"calculateatomicscatteringfactors(29, 0.5, 300, 4, 0)", "the step must be above 0"},
        {"calculateatomicscatteringfactors(29, 0.5, 300, 4, -0.1)", "the step must be above 0"},
        {"calculateatomicscatteringfactors(29, 5)", "Debye Waller factor 5.000 out of range [0 - 2]"},
        {"calculateatomicscatteringfactors(29, 0.5, 20000)", "Voltage 20000.0 out of range [0 - 10**4]"},
        // Beyond 4 the tables would give rows of zeros (u = 12 and on).
        {"calculateatomicscatteringfactors(29, 0.5, 300, 10)", "Max G-Value  10.000 out of range [ 0 - 4]"},
        {"calculateatomicscatteringfactors(29, 0.5, 300, -0.5)", "Max G-Value  -0.500 out of range [ 0 - 4]"},
        {"calculateatomicscatteringfactors(29, 0.5, 300, 4, 1e-5)", "more than 100000 points"},
        {"calculateatomicscatteringfactors(29, 0.5, 300, 4, 0.1, 1)", "parentheses expected"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
}

} // namespace optics_formation_test
