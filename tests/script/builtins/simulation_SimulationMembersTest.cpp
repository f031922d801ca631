// The simulation object's members through scripts on a small copper cell:
// optics and unit conversions, apertures and tilts against the electron
// wavelength and the reciprocal cell computed here, the thickness and focus
// series, atoms and a structure factor summed here, results read back from
// a calculation, and the dispatcher's rules.
#include "BuiltinTestSupport.h"
#include "SimulationScriptFixture.h"
#include "core/Alerts.h"
#include "core/numerics/Matrix.h"
#include "diffraction/HKLTableData.h"
#include "diffraction/TDiffractionPattern.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "script/interpreter/ScriptMembers.h"
#include "script/interpreter/ScriptSimulationSeams.h"
#include "script/interpreter/TScriptMicroscope.h"
#include "crystal/model/TCrystal.h"
#include "simulation/engine/ExitWaveOutputSettings.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace simulation_members_test {

using builtin_test_support::RunBuiltinScript;
using simulation_script_fixture::CubicCopperText;
using simulation_script_fixture::TSimulationFolder;

constexpr double kPi = 3.14159265358979323846;

QStringList gSimulationHelpLines;

// Relativistic electron wavelength in Angstrom from h, m0, e and c.
double ElectronWavelength(double kilovolts)
{
    const double h = 6.62607015e-34, m0 = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0;
    const double eV = e * kilovolts * 1000.0;
    return h / std::sqrt(2.0 * m0 * eV * (1.0 + eV / (2.0 * m0 * c * c))) * 1e10;
}

TEST(SimulationMembers, OpticsConvertUnitsAndKeepTheFocusSeries)
{
    TSimulationFolder f;
    const auto run = RunBuiltinScript(
        f.Open() +
            QStringLiteral("number kv = s.getvoltage()\n"
                           "s.setcs(1.2)\nnumber cs = s.GetCs()\nmicroscope scope = s.getmicroscope()\n"
                           "s.setdivergence(0.3)\nnumber div = s.getdivergence()\n"
                           "s.setfocusspread(35)\nnumber spread = s.getdelta()\n"
                           "s.setvibration(0.1, 0.2)\nnumber vx\nnumber vy\ns.getvibration(vx, vy)\n"
                           "s.setfocus(-500)\nnumber f0 = s.getstartfocus()\nnumber f1 = s.getendfocus()\n"
                           "number df = s.getdeltafocus()\n"
                           "s.setendfocus(-1000)\ns.setdeltafocus(50)\ns.setstartfocus(0)\n"
                           "number g0 = s.getstartfocus()\nnumber g1 = s.getendfocus()\nnumber dg = s.getdeltafocus()\n"
                           "number focusCount = s.getnumberofimages() / s.getnumberofexitwaves()\n"
                           "number plate = s.getphaseshift()\ns.setphaseshift(0.5)\nnumber plate2 = s.getphaseshift()\n"
                           "s.setvoltage(200)\nnumber kv2 = s.GETVOLTAGE()\n"),
        {"kv", "cs", "scope", "div", "spread", "vx", "vy", "f0", "f1", "df", "g0", "g1", "dg", "focusCount", "plate", "plate2",
         "kv2"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_FLOAT_EQ(run.Number("kv"), 300);
    EXPECT_NEAR(run.Number("cs"), 1.2, 1e-6);
    // Held in Angstrom: 1.2 mm = 1.2e7 A.
    ASSERT_TRUE(run["scope"] && run["scope"]->Microscope());
    EXPECT_NEAR(run["scope"]->Microscope()->cs3, 1.2e7, 1.0);
    EXPECT_NEAR(run.Number("div"), 0.3, 1e-6);
    EXPECT_FLOAT_EQ(run.Number("spread"), 35);
    EXPECT_FLOAT_EQ(run.Number("vx"), 0.1f);
    EXPECT_FLOAT_EQ(run.Number("vy"), 0.2f);
    EXPECT_FLOAT_EQ(run.Number("f0"), -500);
    EXPECT_FLOAT_EQ(run.Number("f1"), -500);
    EXPECT_FLOAT_EQ(run.Number("df"), 0);
    // (0, -1000, 50): the step turns toward the end; 1000 / 50 + 1 values.
    EXPECT_FLOAT_EQ(run.Number("g0"), 0);
    EXPECT_FLOAT_EQ(run.Number("g1"), -1000);
    EXPECT_FLOAT_EQ(run.Number("dg"), -50);
    EXPECT_FLOAT_EQ(run.Number("focusCount"), 21);
    // No phase plate: reads 0, and setting it changes nothing.
    EXPECT_FLOAT_EQ(run.Number("plate"), 0);
    EXPECT_FLOAT_EQ(run.Number("plate2"), 0);
    EXPECT_FLOAT_EQ(run.Number("kv2"), 200);
}

TEST(SimulationMembers, MicroscopeIsCheckedBeforeItIsReplaced)
{
    TSimulationFolder f;
    const auto swapped = RunBuiltinScript(
        f.Open() + QStringLiteral("microscope m = s.getmicroscope()\nm.setvoltage(120)\nm.setcs(0.5)\n"
                                  "number before = s.getvoltage()\ns.setmicroscope(m)\n"
                                  "number after = s.getvoltage()\nnumber cs = s.getcs()\n"),
        {"before", "after", "cs"});
    ASSERT_TRUE(swapped.completed) << swapped.FirstAlert().toStdString();
    EXPECT_FLOAT_EQ(swapped.Number("before"), 300);
    EXPECT_FLOAT_EQ(swapped.Number("after"), 120);
    EXPECT_NEAR(swapped.Number("cs"), 0.5, 1e-6);

    // Anything but a microscope stops the script before the simulation's microscope is touched.
    for (const char* line : {"s.setmicroscope(5)\n", "number m = 1\ns.setmicroscope(m)\n", "s.setmicroscope()\n"}) {
        const auto stopped = RunBuiltinScript(f.Open() + QLatin1String(line));
        EXPECT_FALSE(stopped.completed) << line;
        EXPECT_TRUE(stopped.FirstAlert().contains(QStringLiteral("SetMicroscope must be called with a Microscope")))
            << stopped.FirstAlert().toStdString();
    }
}

TEST(SimulationMembers, AperturesAndTiltsFollowTheWavelengthAndTheCell)
{
    TSimulationFolder f;
    const double lambda = ElectronWavelength(300), a = 4.0;
    const auto run = RunBuiltinScript(
        f.Open() +
            QStringLiteral("s.setouterapertureangle(10)\nnumber outer = s.getouteraperture()\n"
                           "number outerAngle = s.getouterapertureangle()\nnumber apertureAngle = s.getapertureangle()\n"
                           "s.setinneraperture(0.1)\nnumber innerAngle = s.getinnerapertureangle()\n"
                           "s.setaperturecenterhk(1, 0)\nnumber ct\nnumber cp\ns.getaperturecenter(ct, cp)\n"
                           "s.setopticaxis(0, 45)\nnumber oh\nnumber ok\ns.getopticaxishk(oh, ok)\n"
                           "s.setbeamtilt(7, 60)\nnumber bt\nnumber bp\ns.getbeamtilt(bt, bp)\n"
                           "s.settilt(5, 30)\nnumber th\nnumber tk\ns.gettilthk(th, tk)\n"
                           "number tilt = s.gettiltangle()\nnumber dir = s.gettiltdirection()\n"
                           "s.settilthk(0, 1)\ns.settilth(2)\nnumber h1 = s.gettilth()\nnumber k1 = s.gettiltk()\n"
                           "s.settiltk(3)\nnumber k2 = s.gettiltk()\n"
                           "s.settilt(0, 77)\nnumber zero = s.gettiltangle()\n"),
        {"outer", "outerAngle", "apertureAngle", "innerAngle", "ct", "cp", "oh", "ok", "bt", "bp", "th", "tk", "tilt",
         "dir", "h1", "k1", "k2", "zero"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_NEAR(run.Number("outer"), std::sin(0.01) / lambda, 2e-4);
    EXPECT_NEAR(run.Number("outer"), 0.508, 5e-4);
    EXPECT_NEAR(run.Number("outerAngle"), 10, 1e-3);
    EXPECT_FLOAT_EQ(run.Number("apertureAngle"), run.Number("outerAngle"));
    EXPECT_NEAR(run.Number("innerAngle"), 1000 * std::asin(0.1 * lambda), 1e-3);
    // (1, 0) is one a* = 1/a from the axis.
    EXPECT_NEAR(run.Number("ct"), 1000 * std::asin(lambda / a), 1e-3);
    EXPECT_NEAR(run.Number("cp"), 0, 1e-3);
    EXPECT_NEAR(run.Number("oh"), 0, 1e-6);
    EXPECT_NEAR(run.Number("ok"), 0, 1e-6);
    EXPECT_NEAR(run.Number("bt"), 7, 1e-3);
    EXPECT_NEAR(run.Number("bp"), 60, 1e-2);
    // The Laue-circle centre of 5 mrad at 30 degrees from a*: |g| = sin(theta) / lambda.
    const double g = std::sin(0.005) / lambda;
    EXPECT_NEAR(run.Number("th"), g * std::cos(kPi / 6) * a, 1e-4);
    EXPECT_NEAR(run.Number("tk"), g * std::sin(kPi / 6) * a, 1e-4);
    EXPECT_NEAR(run.Number("tilt"), 5, 1e-3);
    EXPECT_NEAR(run.Number("dir"), 30, 1e-2);
    EXPECT_FLOAT_EQ(run.Number("h1"), 2);
    EXPECT_FLOAT_EQ(run.Number("k1"), 1);
    EXPECT_FLOAT_EQ(run.Number("k2"), 3);
    EXPECT_NEAR(run.Number("zero"), 0, 1e-6);
}

// An optic axis or aperture centre set by a script reaches the simulated
// image just as the same value given in the structure file (which, like the
// microscope dialog, fills both the float and the double pair), and the
// getters read it back from the file.
TEST(SimulationMembers, OpticAxisAndApertureCentreFromAScriptReachTheImage)
{
    struct TImageRun {
        std::vector<float> pixels;
        float h = 0, k = 0;
    };
    const auto image = [](const char* centres, const char* settings) {
        QByteArray text = CubicCopperText();
        text.replace("\n 0 0 0 0\n", QByteArray("\n ") + centres + "\n");
        TSimulationFolder f(text);
        const auto run = RunBuiltinScript(f.Open() + QLatin1String(settings) +
                                              QStringLiteral("number oh\nnumber ok\ns.getopticaxishk(oh, ok)\n"
                                                             "s.setthickness(8)\nnumber done = s.calculateall()\n"
                                                             "image raw = s.image(1)\n"),
                                          {"oh", "ok", "done", "raw"});
        TImageRun out;
        EXPECT_TRUE(run.completed) << run.FirstAlert().toStdString();
        if (!run.completed || !run["raw"] || !run["raw"]->Image())
            return out;
        const TArray& a = *run["raw"]->Image()->GetArray();
        out.pixels.assign(a.Data(), a.Data() + a.FloatCount());
        out.h = run.Number("oh");
        out.k = run.Number("ok");
        return out;
    };
    const auto difference = [](const TImageRun& x, const TImageRun& y) {
        EXPECT_EQ(x.pixels.size(), y.pixels.size());
        double largest = 0;
        for (size_t i = 0; i < std::min(x.pixels.size(), y.pixels.size()); ++i)
            largest = std::max(largest, double(std::abs(x.pixels[i] - y.pixels[i])));
        return largest;
    };
    const TImageRun plain = image("0 0 0 0", "");
    ASSERT_FALSE(plain.pixels.empty());

    // Optic axis (2, 1): through HK, as a tilt, and from the file.
    const TImageRun axisFile = image("0 0 2 1", "");
    EXPECT_FLOAT_EQ(axisFile.h, 2);
    EXPECT_FLOAT_EQ(axisFile.k, 1);
    EXPECT_GT(difference(axisFile, plain), 1e-2);
    const TImageRun axisHK = image("0 0 0 0", "s.setopticaxishk(2, 1)\n");
    EXPECT_FLOAT_EQ(axisHK.h, 2);
    EXPECT_FLOAT_EQ(axisHK.k, 1);
    EXPECT_LT(difference(axisHK, axisFile), 1e-5);
    // |g| = sqrt(5) / 4 1/A at atan(1/2) from a*.
    const double lambda = ElectronWavelength(300);
    const QString tilt = QStringLiteral("s.setbeamtilt(%1, %2)\n")
                             .arg(1000 * std::asin(lambda * std::sqrt(5.0) / 4), 0, 'g', 12)
                             .arg(std::atan2(1.0, 2.0) * 180 / kPi, 0, 'g', 12);
    const TImageRun axisTilt = image("0 0 0 0", tilt.toLatin1().constData());
    EXPECT_NEAR(axisTilt.h, 2, 1e-3);
    EXPECT_NEAR(axisTilt.k, 1, 1e-3);
    EXPECT_LT(difference(axisTilt, axisFile), 1e-3);

    // An aperture of 0.6 1/A moved to (4, 0), one 1/A off the axis, passes
    // other beams.
    const TImageRun smallAperture = image("0 0 0 0", "s.setouteraperture(0.6)\n");
    const TImageRun centreFile = image("4 0 0 0", "s.setouteraperture(0.6)\n");
    EXPECT_GT(difference(centreFile, smallAperture), 1e-2);
    const TImageRun centreHK = image("0 0 0 0", "s.setouteraperture(0.6)\ns.setaperturecenterhk(4, 0)\n");
    EXPECT_LT(difference(centreHK, centreFile), 1e-5);
}

TEST(SimulationMembers, CellZoneGMaxAndThicknesses)
{
    TSimulationFolder f;
    const auto run = RunBuiltinScript(
        f.Open() +
            QStringLiteral("number a = s.geta()\nnumber gamma = s.getgamma()\nnumber alpha = s.getalpha()\n"
                           "number ua = s.getunitcella()\n"
                           "s.setthickness(100)\nnumber t0 = s.getstartthickness()\nnumber t1 = s.getendthickness()\n"
                           "number dt = s.getdeltathickness()\nnumber t = s.thickness()\n"
                           "s.setstartthickness(8)\ns.setendthickness(40)\ns.setdeltathickness(8)\n"
                           "number waves = s.getnumberofexitwaves()\n"
                           "s.setgmax(3)\nnumber g = s.getgmax()\n"
                           "s.setunitcella(5)\nnumber newA = s.geta()\nnumber newC = s.getunitcellc()\n"
                           "s.setzoneaxis(1, 1, 0)\nnumber zc = s.getc()\nnumber za = s.geta()\n"
                           "number zua = s.getunitcella()\n"),
        {"a", "gamma", "alpha", "ua", "t0", "t1", "dt", "t", "waves", "g", "newA", "newC", "zc", "za", "zua"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_FLOAT_EQ(run.Number("a"), 4);
    EXPECT_FLOAT_EQ(run.Number("gamma"), 90);
    EXPECT_FLOAT_EQ(run.Number("alpha"), 90);
    EXPECT_FLOAT_EQ(run.Number("ua"), 4);
    EXPECT_FLOAT_EQ(run.Number("t0"), 100);
    EXPECT_FLOAT_EQ(run.Number("t1"), 100);
    EXPECT_FLOAT_EQ(run.Number("dt"), 0);
    EXPECT_FLOAT_EQ(run.Number("t"), 100);
    // 8, 16, 24, 32, 40 A.
    EXPECT_FLOAT_EQ(run.Number("waves"), 5);
    EXPECT_FLOAT_EQ(run.Number("g"), 3);
    // P1 ties nothing: only a changes.
    EXPECT_FLOAT_EQ(run.Number("newA"), 5);
    EXPECT_FLOAT_EQ(run.Number("newC"), 4);
    // Re-cut along [110] of the 5 x 4 x 4 cell: the repeat along the beam is |a + b|.
    EXPECT_NEAR(run.Number("zc"), std::sqrt(25.0 + 16.0), 1e-3);
    // The specimen's a ('getA') and the crystal's ('geta') are two members: codes
    // that differ only in letter case stay apart.
    EXPECT_FLOAT_EQ(run.Number("zua"), 5);
    EXPECT_NE(run.Number("za"), run.Number("zua"));
}

// A cell edit refreshes the simulation's parameters: the exit-wave display's
// band limit goes off and takes the simulation's g-max; the phase range stays.
TEST(SimulationMembers, CellEditResetsTheExitWaveBandLimit)
{
    TSimulationFolder f;
    ExitWaveOutputSettings() = TExitWaveOutputSettings{true, 0.7f, true};
    const auto run = RunBuiltinScript(f.Open() + QStringLiteral("s.setunitcella(5)\nnumber g = s.getgmax()\n"), {"g"});
    const TExitWaveOutputSettings after = ExitWaveOutputSettings();
    ExitWaveOutputSettings() = TExitWaveOutputSettings{};
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_FALSE(after.bandLimited);
    EXPECT_FLOAT_EQ(after.bandLimit, run.Number("g"));
    EXPECT_TRUE(after.phaseZeroToTwoPi);
}

// A new zone axis re-cuts the specimen (the [110] repeat of the 4 A cube) but
// leaves the exit-wave display's band limit as the user set it.
TEST(SimulationMembers, ZoneAxisKeepsTheExitWaveBandLimit)
{
    TSimulationFolder f;
    ExitWaveOutputSettings() = TExitWaveOutputSettings{true, 0.7f, false};
    const auto run =
        RunBuiltinScript(f.Open() + QStringLiteral("s.setzoneaxis(1, 1, 0)\nnumber zc = s.getc()\n"), {"zc"});
    const TExitWaveOutputSettings after = ExitWaveOutputSettings();
    ExitWaveOutputSettings() = TExitWaveOutputSettings{};
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_TRUE(after.bandLimited);
    EXPECT_FLOAT_EQ(after.bandLimit, 0.7f);
    EXPECT_NEAR(run.Number("zc"), std::sqrt(32.0), 1e-3);
}

// A script's calculation shows no progress dialog: its progress goes to the
// log window as percentages, up to 100 percent.
QString gProgressLog;
void KeepProgressLog(const QString& text) { gProgressLog += text; }

TEST(SimulationMembers, CalculationWithoutADialogLogsItsPercentages)
{
    TSimulationFolder f;
    gProgressLog.clear();
    const TLogHandler previous = CurrentLogHandler();
    SetLogHandler(KeepProgressLog);
    const auto run = RunBuiltinScript(f.Open() + QStringLiteral("number ok = s.calculatepotential()\n"), {"ok"});
    // Lines from the calculation's workers arrive through the event queue.
    QCoreApplication::processEvents();
    SetLogHandler(previous);
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    ASSERT_FLOAT_EQ(run.Number("ok"), 1);
    const QString log = run.log + gProgressLog;
    EXPECT_TRUE(log.contains(QStringLiteral("100 percent Completed\n"))) << log.toStdString();
}

// The calculation members write their printouts (".p_prnt" for the
// potentials, ".m_prnt" for the exit waves) and their rows in the log window
// only when the script asks for a report with a first argument other than 0;
// the number is 1 either way.
TEST(SimulationMembers, CalculationsReportOnlyWhenAsked)
{
    const struct {
        const char* lines;
        bool potentialReport, exitWaveReport, imageReport;
    } rows[] = {
        {"number ok = s.calculatepotential()\n", false, false, false},
        {"number ok = s.calculatepotential(1)\n", true, false, false},
        {"s.calculatepotential(0)\nnumber ok = s.calculateexitwave()\n", false, false, false},
        {"s.calculatepotential(0)\nnumber ok = s.calculateexitwave(1)\n", false, true, false},
        {"s.calculatepotential(0)\ns.calculateexitwave(0)\nnumber ok = s.calculateimage()\n", false, false, false},
        {"s.calculatepotential(0)\ns.calculateexitwave(0)\nnumber ok = s.calculateimage(1)\n", false, false, true},
        {"number ok = s.calculateall()\n", false, false, false},
        {"number ok = s.calculateall(1)\n", true, true, true},
    };
    for (const auto& row : rows) {
        TSimulationFolder f;
        gProgressLog.clear();
        const TLogHandler previous = CurrentLogHandler();
        SetLogHandler(KeepProgressLog);
        const auto run = RunBuiltinScript(f.Open() + QLatin1String(row.lines), {"ok"});
        QCoreApplication::processEvents();
        SetLogHandler(previous);
        const QString log = run.log + gProgressLog;
        EXPECT_EQ(log.contains(QStringLiteral("MSLICE: slice #1 of ")), row.exitWaveReport) << row.lines;
        EXPECT_EQ(log.contains(QStringLiteral("-IMAGE- FFT on the WaveFunction..")), row.imageReport) << row.lines;
        if (row.exitWaveReport || row.imageReport)
            EXPECT_TRUE(log.contains(QStringLiteral("IDLE\n"))) << row.lines;
        ASSERT_TRUE(run.completed) << row.lines << run.FirstAlert().toStdString();
        EXPECT_FLOAT_EQ(run.Number("ok"), 1) << row.lines;
        auto written = [&f](const char* suffix) {
            QDirIterator it(f.dir.path(), {QStringLiteral("*") + QLatin1String(suffix)}, QDir::Files,
                            QDirIterator::Subdirectories);
            return it.hasNext();
        };
        EXPECT_EQ(written(".p_prnt"), row.potentialReport) << row.lines;
        EXPECT_EQ(written(".m_prnt"), row.exitWaveReport) << row.lines;
    }
}

// Cell edits keep the ties of the crystal's axes: on rhombohedral axes a
// length sets a = b = c and the free angle alpha can be set; a cubic group
// ties all three lengths.
TEST(SimulationMembers, CellEditsKeepTheTiesOfTheAxes)
{
    QByteArray rhombohedral = CubicCopperText();
    rhombohedral.replace("\n1\n4.000000 4.000000 4.000000 90.000000 90.000000 90.000000\n",
                         "\n166-2\n4.000000 4.000000 4.000000 70.000000 70.000000 70.000000\n");
    TSimulationFolder r(rhombohedral, "rhombohedral.at");
    const auto run = RunBuiltinScript(r.Open() + QStringLiteral("s.setunitcellalpha(75)\nnumber alpha = s.getunitcellalpha()\n"
                                                                "s.setunitcella(5)\nnumber b = s.getunitcellb()\n"
                                                                "number c = s.getunitcellc()\n"),
                                      {"alpha", "b", "c"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_NEAR(run.Number("alpha"), 75, 1e-4);
    EXPECT_FLOAT_EQ(run.Number("b"), 5);
    EXPECT_FLOAT_EQ(run.Number("c"), 5);

    QByteArray cubic = CubicCopperText();
    cubic.replace("\n1\n4.000000", "\n221\n4.000000");
    TSimulationFolder k(cubic, "cubic.at");
    const auto tied = RunBuiltinScript(k.Open() + QStringLiteral("s.setunitcellc(4.5)\nnumber a = s.getunitcella()\n"
                                                                 "number b = s.getunitcellb()\n"),
                                       {"a", "b"});
    ASSERT_TRUE(tied.completed) << tied.FirstAlert().toStdString();
    EXPECT_FLOAT_EQ(tied.Number("a"), 4.5);
    EXPECT_FLOAT_EQ(tied.Number("b"), 4.5);
}

TEST(SimulationMembers, AtomsMoveOnlyInFormsTheyKnow)
{
    TSimulationFolder f;
    const auto run = RunBuiltinScript(
        f.Open() +
            QStringLiteral("number n = s.getnumatoms()\n"
                           "vector p = s.getatomposition(2)\n"
                           "s.setatomposition(1, 5, 0, 0)\nvector q = s.getfractionalatomposition(1)\n"
                           "s.setfractionalatomposition(1, 1.25, 0, 0)\nnumber x\nnumber y\nnumber z\n"
                           "s.getabcposition(1, x, y, z)\n"
                           "s.moveatom(2, -4, 0, 0)\nvector m = s.getfractionalatomposition(2)\n"
                           "s.setatommeansquaredisplacement(1, 0.03)\ns.setatomoccupancy(\"cu\", 0.5)\n"
                           "s.printatominfo(1)\ns.getatomposition(0)\n"),
        {"n", "p", "q", "x", "m"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_FLOAT_EQ(run.Number("n"), 2);
    const TDataVector* p = run["p"]->Vector();
    ASSERT_TRUE(p && p->Length() == 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(p->Data()[i], 2.0, 1e-5);
    // One cell length beyond the cell is the same site as inside it.
    const TDataVector* q = run["q"]->Vector();
    ASSERT_TRUE(q);
    EXPECT_NEAR(q->Data()[0], 0.25, 1e-6);
    // Fractional positions are stored as given.
    EXPECT_FLOAT_EQ(run.Number("x"), 1.25f);
    // 0.5 - 4 A / 4 A wraps back to 0.5.
    EXPECT_NEAR(run["m"]->Vector()->Data()[0], 0.5, 1e-6);
    EXPECT_TRUE(run.log.contains(QStringLiteral("Atom # 1: Cu [29]  pos = (1.2500 , 0.0000 , 0.0000); dw = 0.0200; "
                                                "occ = 0.5000")))
        << run.log.toStdString();
    EXPECT_TRUE(run.log.contains(QStringLiteral("Atom with index 0 is out of range [1 - 2]")));

    // A position in a form the member does not know stops the script; the atom stays.
    for (const char* line : {"s.setatomposition(1, 5)\n", "s.moveatom(1, 2, 3)\n", "s.setfractionalatomposition(1)\n"}) {
        const auto wrong = RunBuiltinScript(f.Open() + QLatin1String(line) +
                                                QStringLiteral("vector r = s.getfractionalatomposition(1)\n"));
        EXPECT_FALSE(wrong.completed) << line;
        EXPECT_TRUE(wrong.FirstAlert().contains(QStringLiteral("Wrong arguments"))) << wrong.FirstAlert().toStdString();
    }
    // A value left out of the occupancy and temperature-factor setters is the
    // empty argument read as a number.
    for (const char* line : {"s.setatomoccupancy(1)\n", "s.setatomdebyewallerfactor(\"cu\")\n",
                             "s.setatommeansquaredisplacement()\n"}) {
        const auto missing = RunBuiltinScript(f.Open() + QLatin1String(line));
        EXPECT_TRUE(missing.FirstAlert().contains(QStringLiteral("Variable 'arg' is expected to be of type NUMBER")))
            << line << missing.FirstAlert().toStdString();
    }
}

// A first argument that is neither an atom index nor an element symbol
// changes no atom, and the script goes on.
TEST(SimulationMembers, OccupancyAndTemperatureSettersSkipWhatNamesNoAtom)
{
    TSimulationFolder f;
    for (const char* line : {"s.setatomoccupancy(\"Xq\", 0.3)\n", "s.setatomdebyewallerfactor(v, 0.7)\n",
                             "s.setatommeansquaredisplacement(\"\", 0.9)\n", "s.setatomoccupancy(v, 0.3)\n"}) {
        const auto run = RunBuiltinScript(f.Open() + QStringLiteral("vector v = s.getatomposition(1)\n") +
                                          QLatin1String(line) + QStringLiteral("number after = 1\ns.printatominfo()\n"),
                                          {"after"});
        ASSERT_TRUE(run.completed) << line << run.FirstAlert().toStdString();
        EXPECT_FLOAT_EQ(run.Number("after"), 1) << line;
        EXPECT_EQ(run.log.count(QStringLiteral("dw = 0.0000; occ = 1.0000")), 2) << line << run.log.toStdString();
    }
}

// What the document's crystal and the specimen hold when main ends.
struct TDocumentAtoms {
    bool seen = false;
    int spaceGroup = 0, operators = 0, basisCount = 0, specimenCount = 0;
    double a = 0.0;
    std::vector<std::array<double, 3>> basis, specimen;
};

TDocumentAtoms RunAndReadDocumentAtoms(const QString& text, bool* completed)
{
    TDocumentAtoms out;
    TScriptRunOptions options;
    options.onMainEnd = [&out](TScriptInterpreterState& state) {
        const TScriptVariable* s = state.FindVariable("s");
        const TSimulation* sim = s ? s->Simulation() : nullptr;
        const TCrystal* crystal = sim && sim->mDocument ? sim->mDocument->Crystal() : nullptr;
        if (!crystal || !sim->mSpecimen)
            return;
        out.seen = true;
        out.spaceGroup = crystal->spaceGroup;
        out.operators = crystal->operatorCount;
        out.basisCount = crystal->basisAtomCount;
        out.a = crystal->a;
        for (int i = 0; i < crystal->basisAtomCount; ++i)
            out.basis.push_back({crystal->basisAtoms[i].x, crystal->basisAtoms[i].y, crystal->basisAtoms[i].z});
        const TSpecimen& specimen = *sim->mSpecimen;
        out.specimenCount = specimen.atomCount;
        for (int i = 0; i < specimen.atomCount; ++i)
            out.specimen.push_back({specimen.atoms[i].x, specimen.atoms[i].y, specimen.atoms[i].z});
    };
    *completed = RunScriptCapturing(text, options).completed;
    return out;
}

// Random displacement and relaxation make the specimen's atoms the basis of
// the document's crystal, in P1 with the specimen's cell.
TEST(SimulationMembers, MovedAtomsBecomeTheDocumentCrystalsBasis)
{
    TSimulationFolder f;
    for (const char* line : {"s.disturb(0.4)\n", "s.randomize(0.4)\n", "s.optimizelennardjones()\n"}) {
        SCOPED_TRACE(line);
        bool completed = false;
        const TDocumentAtoms seen = RunAndReadDocumentAtoms(f.Open() + QLatin1String(line), &completed);
        ASSERT_TRUE(completed);
        ASSERT_TRUE(seen.seen);
        EXPECT_EQ(seen.spaceGroup, 1);
        EXPECT_EQ(seen.operators, 1);
        EXPECT_DOUBLE_EQ(seen.a, 4.0); // along [001] the simulation cell is the crystal cell
        ASSERT_EQ(seen.specimenCount, 2);
        ASSERT_EQ(seen.basisCount, 2);
        double moved = 0.0;
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 3; ++k) {
                EXPECT_DOUBLE_EQ(seen.basis[size_t(i)][size_t(k)], seen.specimen[size_t(i)][size_t(k)]);
                const double start = i == 0 ? 0.0 : 0.5;
                moved += std::abs(seen.basis[size_t(i)][size_t(k)] - start);
            }
        if (std::string(line).find("disturb") != std::string::npos)
            EXPECT_GT(moved, 0.0); // the crystal no longer holds the sites of the file
    }
}

// displayneighbors switches the specimen's bonds to its neighbour-slot partners
// (the drawing's own test shows what they look like).
TEST(SimulationMembers, DisplayNeighborsSwitchesTheNeighbourBonds)
{
    TSimulationFolder f;
    for (const auto& [line, expected] : {std::pair{"s.displayneighbors()\n", true},
                                         std::pair{"s.displayneighbors(1)\ns.displayneighbors(0)\n", false}}) {
        SCOPED_TRACE(line);
        bool seen = false, shown = !expected, listed = true;
        TScriptRunOptions options;
        options.onMainEnd = [&](TScriptInterpreterState& state) {
            const TScriptVariable* s = state.FindVariable("s");
            const TSimulation* sim = s ? s->Simulation() : nullptr;
            if (!sim || !sim->mSpecimen)
                return;
            seen = true;
            shown = sim->mSpecimen->showNeighbourBonds;
            listed = sim->mSpecimen->showBonds;
        };
        ASSERT_TRUE(RunScriptCapturing(f.Open() + QLatin1String(line), options).completed);
        ASSERT_TRUE(seen);
        EXPECT_EQ(shown, expected);
        EXPECT_FALSE(listed);
    }
}

TEST(SimulationMembers, StructureFactorIsTheSiteSum)
{
    // Two copper sites at 0 and (1/2, 1/2, 1/2): F(hkl) = f(s) (1 + (-1)^(h+k+l)).
    // One site alone gives f(s); half occupancy on the centre gives f (1 + 0.5 (-1)^(h+k+l)).
    TSimulationFolder full;
    const auto both = RunBuiltinScript(full.Open() + QStringLiteral("number f100 = s.structurefactor(1, 0, 0)\n"
                                                                    "number f110 = s.structurefactor(1, 1, 0)\n"
                                                                    "number f200 = s.structurefactor(2, 0, 0)\n"
                                                                    "s.setatomoccupancy(2, 0.5)\n"
                                                                    "number h110 = s.structurefactor(1, 1, 0)\n"
                                                                    "number h100 = s.structurefactor(1, 0, 0)\n"),
                                       {"f100", "f110", "f200", "h110", "h100"});
    ASSERT_TRUE(both.completed) << both.FirstAlert().toStdString();
    // The second site far from the first (0, 0, 1/4 along c): F(hk0) is 2 f, so one f is known per shell.
    TSimulationFolder single(CubicCopperText("0.0 0.0 0.25"));
    const auto alone = RunBuiltinScript(single.Open() + QStringLiteral("number f110 = s.structurefactor(1, 1, 0)\n"
                                                                       "number f100 = s.structurefactor(1, 0, 0)\n"
                                                                       "number f001 = s.structurefactor(0, 0, 1)\n"),
                                        {"f110", "f100", "f001"});
    ASSERT_TRUE(alone.completed) << alone.FirstAlert().toStdString();
    const double f110 = alone.Number("f110") / 2.0, f100 = alone.Number("f100") / 2.0;
    ASSERT_GT(f110, 0.1);
    EXPECT_NEAR(both.Number("f100"), 0.0, 1e-4);
    EXPECT_NEAR(both.Number("f200") > 0 ? 1.0 : 0.0, 1.0, 0.0);
    EXPECT_NEAR(both.Number("f110"), 2 * f110, 1e-4);
    EXPECT_NEAR(both.Number("h110"), 1.5 * f110, 1e-4);
    EXPECT_NEAR(both.Number("h100"), 0.5 * f100, 1e-4);
    // (001) of the pair along c: |f (1 + e^(i pi/2))| = sqrt(2) f(1/c).
    const auto one = RunBuiltinScript(single.Open() + QStringLiteral("s.setatomoccupancy(2, 0)\n"
                                                                     "number f001 = s.structurefactor(0, 0, 1)\n"),
                                      {"f001"});
    EXPECT_NEAR(alone.Number("f001"), std::sqrt(2.0) * one.Number("f001"), 1e-4);
}

TEST(SimulationMembers, DispatchRulesAndHelp)
{
    TSimulationFolder f;
    const auto cased = RunBuiltinScript(
        f.Open() + QStringLiteral("s.setfocus(-250)\nnumber a = s.Focus()\nnumber b = s.FOCUS()\n"
                                  "s.getxyzposition(1)\nnumber after = 1\n"),
        {"a", "b", "after"});
    ASSERT_TRUE(cased.completed) << cased.FirstAlert().toStdString();
    EXPECT_FLOAT_EQ(cased.Number("a"), -250);
    EXPECT_FLOAT_EQ(cased.Number("b"), -250);
    EXPECT_FLOAT_EQ(cased.Number("after"), 1);
    EXPECT_EQ(cased.FirstAlert(), QStringLiteral("Function 'getxyzposition'not yet implemented"));

    builtin_test_support::ExpectScriptsStop({
        {"simulation s\ns.getfocus()\n", "The simulation s does not exist"},
    });
    const auto unknown = RunBuiltinScript(f.Open() + QStringLiteral("s.NoSuchMember()\n"));
    EXPECT_FALSE(unknown.completed);
    EXPECT_TRUE(unknown.FirstAlert().contains(QStringLiteral("nosuchmember is not a member function of class Simulation")))
        << unknown.FirstAlert().toStdString();

    // The help listing: heading, an empty line and the 174 rows, repeated names included.
    gSimulationHelpLines.clear();
    SetLogHandler([](const QString& text) { gSimulationHelpLines << text; });
    ListSimulationMembers();
    SetLogHandler(nullptr);
    const QStringList lines = gSimulationHelpLines;
    ASSERT_EQ(lines.size(), 175);
    EXPECT_EQ(lines[0], QStringLiteral("Available Simulation Member Functions:\n\n"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("\tcalculateall\t\t")));
    EXPECT_TRUE(lines[174].startsWith(QStringLiteral("\tthickness\t\t")));
    EXPECT_EQ(lines.filter(QStringLiteral("\tgetinnerapertureangle\t")).size(), 2);
}

TEST(SimulationMembers, CalculatedResultsReadBackCalibrated)
{
    TSimulationFolder f;
    const auto run = RunBuiltinScript(
        f.Open() + QStringLiteral("s.setthickness(8)\ns.setfocus(-100)\nnumber ok = s.calculateall()\n"
                                  "image raw = s.image(1)\nimage wave = s.exitwave(1)\n"
                                  "image modulus = s.getexitwavemodulus(1)\nimage tiled = s.getexitwavemodulus(1, 2, 2)\n"
                                  "image pot = s.potential(1)\nimage once = s.loadpotential(1, 4, 4)\n"
                                  "image many = s.getpotential(1, 4, 4)\nnumber w = s.getnumberofexitwaves()\n"
                                  "image shown = s.getexitwave(1)\nimage doubled = shown * 2\n"
                                  "s.setexitwave(doubled)\nimage back = s.getexitwave(1)\n"),
        {"ok", "raw", "wave", "modulus", "tiled", "pot", "once", "many", "w", "doubled", "back"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    ASSERT_FLOAT_EQ(run.Number("ok"), 1);
    const TImage* raw = run["raw"]->Image();
    ASSERT_TRUE(raw);
    // The simulation-image calibration: a sin(beta) / width Angstrom per pixel.
    EXPECT_NEAR(raw->XScale(), 4.0 / raw->Width(), 1e-6);
    EXPECT_NEAR(raw->YScale(), 4.0 / raw->Height(), 1e-6);
    // Without absorption the exit wave keeps the incident intensity: mean |psi|^2 = 1.
    const TImage* wave = run["wave"]->Image();
    ASSERT_TRUE(wave && wave->GetArray()->IsComplex());
    const TArray& psi = *wave->GetArray();
    double sum = 0;
    for (int i = 0; i < psi.Width() * psi.Height(); ++i)
        sum += double(psi.Data()[2 * i]) * psi.Data()[2 * i] + double(psi.Data()[2 * i + 1]) * psi.Data()[2 * i + 1];
    EXPECT_NEAR(sum / (psi.Width() * psi.Height()), 1.0, 1e-3);
    EXPECT_FALSE(run["modulus"]->Image()->GetArray()->IsComplex());
    EXPECT_EQ(run["tiled"]->Image()->Width(), 2 * run["modulus"]->Image()->Width());
    EXPECT_EQ(run["once"]->Image()->Width(), run["pot"]->Image()->Width());
    EXPECT_EQ(run["many"]->Image()->Width(), 4 * run["pot"]->Image()->Width());
    EXPECT_FLOAT_EQ(run.Number("w"), 1);
    // What setexitwave stores, getexitwave gives back the same way up.
    const TArray& doubled = *run["doubled"]->Image()->GetArray();
    const TArray& back = *run["back"]->Image()->GetArray();
    ASSERT_EQ(back.Width(), doubled.Width());
    ASSERT_TRUE(back.IsComplex());
    double largest = 0;
    for (int i = 0; i < 2 * back.Width() * back.Height(); ++i)
        largest = std::max(largest, double(std::abs(back.Data()[i] - doubled.Data()[i])));
    EXPECT_LT(largest, 1e-5);
}

// The exit waves a script reads follow the display choices: the phase on the
// full circle when it is switched on, and the frequency limit when it is on
// (a limit below every reflection leaves the flat central beam).
TEST(SimulationMembers, ExitWaveReadersFollowTheDisplayChoices)
{
    TSimulationFolder f;
    const TExitWaveOutputSettings saved = ExitWaveOutputSettings();
    const QString script = f.Open() + QStringLiteral("s.setthickness(40)\nnumber ok = s.calculateall()\n"
                                                     "image phase = s.getexitwavephase(1)\n"
                                                     "image modulus = s.getexitwavemodulus(1)\n");
    auto range = [](const TImage* image) {
        const TArray& a = *image->GetArray();
        float lo = a.Data()[0], hi = lo;
        for (int i = 0; i < a.Width() * a.Height(); ++i) {
            lo = std::min(lo, a.Data()[i]);
            hi = std::max(hi, a.Data()[i]);
        }
        return std::pair<float, float>(lo, hi);
    };
    ExitWaveOutputSettings() = TExitWaveOutputSettings{};
    const auto half = RunBuiltinScript(script, {"ok", "phase", "modulus"});
    ExitWaveOutputSettings().phaseZeroToTwoPi = true;
    const auto full = RunBuiltinScript(script, {"ok", "phase", "modulus"});
    ExitWaveOutputSettings().phaseZeroToTwoPi = false;
    ExitWaveOutputSettings().bandLimited = true;
    ExitWaveOutputSettings().bandLimit = 0.01f;
    const auto limited = RunBuiltinScript(script, {"ok", "phase", "modulus"});
    ExitWaveOutputSettings() = saved;
    ASSERT_TRUE(half.completed && full.completed && limited.completed) << full.FirstAlert().toStdString();
    const auto [lo, hi] = range(full["phase"]->Image());
    EXPECT_GE(lo, 0.0f);
    EXPECT_LT(hi, float(2 * kPi));
    // The full circle turns negative phases by 2 pi only when some phase
    // reaches 3.0; otherwise they become 0.
    const TArray& h = *half["phase"]->Image()->GetArray();
    const TArray& w = *full["phase"]->Image()->GetArray();
    ASSERT_EQ(h.Count(), w.Count());
    const bool wraps = range(half["phase"]->Image()).second >= 3.0f;
    int negative = 0;
    for (int i = 0; i < h.Count(); ++i) {
        const float v = h.Data()[i];
        negative += v < 0.0f;
        const float want = v >= 0.0f ? v : (wraps ? float(double(v) + 2 * kPi) : 0.0f);
        ASSERT_NEAR(w.Data()[i], want, 1e-5f) << i;
    }
    EXPECT_GT(negative, 0);
    const auto [flatLo, flatHi] = range(limited["modulus"]->Image());
    const auto [waveLo, waveHi] = range(full["modulus"]->Image());
    EXPECT_GT(waveHi - waveLo, 0.05f);
    EXPECT_LT(flatHi - flatLo, 1e-4f);
}

// A potential set after a calculation is the one the next exit wave goes
// through: with no potential at all the exit wave is the incident plane wave.
TEST(SimulationMembers, SetPotentialFeedsTheNextExitWave)
{
    TSimulationFolder f;
    const auto run = RunBuiltinScript(
        f.Open() + QStringLiteral("s.setthickness(8)\nnumber ok = s.calculatepotential()\n"
                                  "image pot = s.getpotential(1)\nimage zero = pot * 0\ns.setpotential(zero)\n"
                                  "number done = s.calculateexitwave()\nimage wave = s.exitwave(1)\n"),
        {"ok", "done", "wave"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    ASSERT_FLOAT_EQ(run.Number("ok"), 1);
    ASSERT_FLOAT_EQ(run.Number("done"), 1);
    const TImage* wave = run["wave"]->Image();
    ASSERT_TRUE(wave && wave->GetArray()->IsComplex());
    const TArray& psi = *wave->GetArray();
    double largest = 0;
    for (int i = 0; i < psi.Width() * psi.Height(); ++i)
        largest = std::max(largest, std::abs(std::complex<double>(psi.Data()[2 * i], psi.Data()[2 * i + 1]) - 1.0));
    EXPECT_LT(largest, 1e-4);
}

TEST(SimulationMembers, MissingResultsAndBadIndicesStop)
{
    TSimulationFolder f;
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"image i = s.getimage(0)\n", "The Number Index starts at 1"},
        {"image i = s.image(1)\n", "The Image does not exist"},
        {"s.displayexitwave(2)\n", "The Exit Wave does not exist"},
        {"image i = s.getpotential(1)\n", "The Potential does not exist"},
        {"image i = s.createimage(3)\n", "The function 'CreateImage' is not called with an image"},
        {"image r := createimage(8, 8, 1)\nimage i = s.createhkltable(r)\n", "must be called with a complex image"},
        {"image e\ns.createhkltable(e)\n", "The function 'CreateHKLTable' is  called with an image that does not exist"},
        {"image r := createimage(8, 4, 1)\ns.setpotential(r)\n", "are different from the potential to set (8 by 4)"},
    };
    for (const auto& c : cases) {
        const auto run = RunBuiltinScript(f.Open() + QLatin1String(c.line));
        EXPECT_FALSE(run.completed) << c.line;
        EXPECT_TRUE(run.FirstAlert().contains(QLatin1String(c.message))) << c.line << " -> "
                                                                         << run.FirstAlert().toStdString();
    }
}

// createimage tiles the cell image round(size dx / a) times each way before the
// resize: a cell image of one cosine period per cell along each axis gives that
// many periods across the result, found here as the strongest Fourier component
// of a row and of a column.
TEST(SimulationMembers, CreateImageTilesTheCellToTheAskedSampling)
{
    struct Case {
        const char* cell;
        int pixels, size;
        float dx;
        int tiles;
    };
    for (const Case& c : {Case{"5.000000", 100, 256, 0.1f, 5}, Case{"4.000000", 32, 256, 0.1f, 6},
                          Case{"4.000000", 50, 128, 0.25f, 8}}) {
        QByteArray text = CubicCopperText();
        text.replace("4.000000 4.000000 4.000000", QByteArray(c.cell) + ' ' + c.cell + ' ' + c.cell);
        TSimulationFolder f(text);
        const auto run = RunBuiltinScript(
            f.Open() + QString::fromLatin1("image cell := createimage(%1, %1, cos(6.2831853 * icol / %1) + "
                                           "cos(6.2831853 * irow / %1))\nimage tiled = s.createimage(cell, %2, %3)\n")
                           .arg(c.pixels)
                           .arg(c.size)
                           .arg(double(c.dx)),
            {"tiled"});
        ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
        const TImage* tiled = run["tiled"]->Image();
        ASSERT_TRUE(tiled) << c.cell;
        ASSERT_EQ(tiled->Width(), c.size);
        ASSERT_EQ(tiled->Height(), c.size);
        const float* d = tiled->GetData();
        auto strongest = [&](bool alongRow) {
            int best = 0;
            double top = -1;
            for (int k = 1; k < c.size / 4; ++k) {
                std::complex<double> sum = 0;
                for (int i = 0; i < c.size; ++i) {
                    const float v = alongRow ? d[(c.size / 3) * c.size + i] : d[i * c.size + c.size / 3];
                    sum += double(v) * std::exp(std::complex<double>(0, -2 * kPi * k * i / c.size));
                }
                if (std::abs(sum) > top) {
                    top = std::abs(sum);
                    best = k;
                }
            }
            return best;
        };
        EXPECT_EQ(strongest(true), c.tiles) << c.cell << " A, " << c.pixels << " px";
        EXPECT_EQ(strongest(false), c.tiles) << c.cell << " A, " << c.pixels << " px";
    }
}

} // namespace simulation_members_test

namespace simulation_members_test {

TEST(SimulationMembers, BondLengthsReplaceTheirPair)
{
    // The pair energy depends on the optimum Cu-Cu distance; a second entry for the
    // same pair (in either letter case or order) replaces the first.
    TSimulationFolder f;
    const auto run = RunBuiltinScript(
        f.Open() + QStringLiteral("s.setbondlength(\"Cu\", \"Cu\", 3.4641)\nnumber once = s.lennardjonespotential()\n"
                                  "s.setbondlength(\"cu\", \"Cu\", 2.0)\ns.setbondlength(\"Cu\", \"cu\", 3.4641)\n"
                                  "number again = s.lennardjonespotential()\n"
                                  "s.setbondlength(\"Cu\", \"Cu\", 2.0)\nnumber other = s.lennardjonespotential()\n"
                                  "number atom = s.lennardjonespotential(1)\n"
                                  "s.setbondlength(\"Cu\", 3, 2.0)\n"
                                  "s.setbondlength(\"Cu\", \"Cu\", 3.4641, 5, 6)\nnumber fifth = s.lennardjonespotential()\n"),
        {"once", "again", "other", "atom", "fifth"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_FLOAT_EQ(run.Number("again"), run.Number("once"));
    EXPECT_NE(run.Number("other"), run.Number("once"));
    EXPECT_TRUE(std::isfinite(run.Number("atom")));
    EXPECT_EQ(run.log.count(QStringLiteral("Argument types of parameters (string,string,number [,number]) do not match")), 1);
    // Arguments past the fourth are passed over: the pair is set again.
    EXPECT_FLOAT_EQ(run.Number("fifth"), run.Number("once"));
    const auto unknown = RunBuiltinScript(f.Open() + QStringLiteral("s.setbondlength(\"Qq\", \"Cu\", 2)\n"));
    EXPECT_FALSE(unknown.completed);
    const auto outside = RunBuiltinScript(f.Open() + QStringLiteral("number e = s.tersoff(3)\n"));
    EXPECT_TRUE(outside.FirstAlert().contains(QStringLiteral("Atom with index 3 is out of range [1 - 2]")))
        << outside.FirstAlert().toStdString();
}

TEST(SimulationMembers, DerivedObjects)
{
    TSimulationFolder f;
    const auto run = RunBuiltinScript(
        f.Open() + QStringLiteral("s.calculatepotential()\nimage lens = s.lens()\nimage prop = s.propagator()\n"
                                  "image3d wave = s.propagatewave(8)\nimage3d pot = s.calculate3dpotential()\n"
                                  "image3d fine = s.calculate3dpotential(4.0)\nnumber g = s.getgmax()\n"
                                  "image after = s.lens()\n"
                                  "image cell := createimage(32, 32, cos(6.2831853 * icol / 32))\n"
                                  "image square = s.createimage(cell, 256, 0.1)\nimage tiny = s.createimage(cell, 1, 0.1)\n"),
        {"lens", "prop", "wave", "pot", "fine", "g", "after", "square", "tiny"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const TImage* lens = run["lens"]->Image();
    ASSERT_TRUE(lens && lens->GetArray()->IsComplex());
    // Reciprocal calibration: 1 / (a sin beta) per pixel.
    EXPECT_NEAR(lens->XScale(), 0.25, 1e-6);
    // |exp(-i chi)| times damping never exceeds 1.
    const TArray& l = *lens->GetArray();
    double largest = 0;
    for (int i = 0; i < l.Width() * l.Height(); ++i)
        largest = std::max(largest, std::hypot(double(l.Data()[2 * i]), double(l.Data()[2 * i + 1])));
    EXPECT_LE(largest, 1.0 + 1e-5);
    EXPECT_GT(largest, 0.5);
    // The propagator is a phase factor: modulus 1 at zero frequency (the centre).
    const TArray& p = *run["prop"]->Image()->GetArray();
    const int centre = p.Height() / 2 * p.Width() + p.Width() / 2;
    EXPECT_NEAR(std::hypot(double(p.Data()[2 * centre]), double(p.Data()[2 * centre + 1])), 1.0, 1e-5);
    // The wave through 8 A keeps its intensity plane by plane (no absorption).
    const TImage3D* wave = run["wave"]->Image3D();
    ASSERT_TRUE(wave && wave->IsComplex());
    const TArray3D& psi = *wave->GetData();
    ASSERT_GE(psi.Nz(), 1);
    const std::int64_t plane = std::int64_t(psi.Nx()) * psi.Ny();
    for (int z = 0; z < psi.Nz(); ++z) {
        double sum = 0;
        for (std::int64_t i = 0; i < plane; ++i) {
            const float* v = psi.Data() + 2 * (z * plane + i);
            sum += double(v[0]) * v[0] + double(v[1]) * v[1];
        }
        EXPECT_NEAR(sum / plane, 1.0, 1e-3) << z;
    }
    const TImage3D* pot = run["pot"]->Image3D();
    ASSERT_TRUE(pot);
    EXPECT_EQ(pot->Nx(), lens->Width());
    // A finer volume at a g-max of its own; the simulation keeps its g-max and its sampling.
    ASSERT_TRUE(run["fine"]->Image3D());
    EXPECT_GT(run["fine"]->Image3D()->Nx(), pot->Nx());
    EXPECT_FLOAT_EQ(run.Number("g"), 2);
    EXPECT_EQ(run["after"]->Image()->Width(), lens->Width());
    const TImage* square = run["square"]->Image();
    ASSERT_TRUE(square);
    EXPECT_EQ(square->Width(), 256);
    EXPECT_EQ(square->Height(), 256);
    // A square smaller than the cell still gets one tile.
    EXPECT_EQ(run["tiny"]->Image()->Width(), 1);
}

// The volume's sections show y upward, as the projected potentials do: an
// atom at fractional (0.5, 0.25, 0.5) peaks on row ny - 1 - ny / 4 of
// section nz / 2, and the cell angle gamma is mirrored with the rows.
TEST(SimulationMembers, Calculate3DPotentialShowsSectionsYUpward)
{
    const struct {
        const char* gamma;
        float angle;
    } cases[] = {{"90.000000", 90.0f}, {"120.000000", 60.0f}};
    for (const auto& c : cases) {
        QByteArray text = simulation_script_fixture::CubicCopperText("0.5 0.25 0.5");
        text.replace("90.000000 90.000000 90.000000", "90.000000 90.000000 " + QByteArray(c.gamma));
        TSimulationFolder f(text);
        const auto run =
            RunBuiltinScript(f.Open() + QStringLiteral("image3d pot = s.calculate3dpotential()\n"), {"pot"});
        ASSERT_TRUE(run.completed) << c.gamma << ": " << run.FirstAlert().toStdString();
        const TImage3D* pot = run["pot"]->Image3D();
        ASSERT_TRUE(pot) << c.gamma;
        EXPECT_FLOAT_EQ(pot->CellAngle(), c.angle) << c.gamma;
        const int nx = pot->Nx(), ny = pot->Ny(), nz = pot->Nz();
        ASSERT_TRUE(nx % 2 == 0 && ny % 4 == 0 && nz % 2 == 0) << nx << " x " << ny << " x " << nz;
        const TArray3D& v = *pot->GetData();
        int bestX = -1, bestY = -1;
        float best = -1e30f;
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                if (v.At(x, y, nz / 2)[0] > best) {
                    best = v.At(x, y, nz / 2)[0];
                    bestX = x;
                    bestY = y;
                }
        EXPECT_EQ(bestX, nx / 2) << c.gamma;
        EXPECT_EQ(bestY, ny - 1 - ny / 4) << c.gamma;
    }
}

} // namespace simulation_members_test

namespace simulation_members_test {

TEST(SimulationMembers, SaveWritesTheSpecimenButNeverOverTheDocument)
{
    TSimulationFolder f;
    QFile original(f.path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();
    const auto saved = RunBuiltinScript(f.Open() + QStringLiteral("s.save(\"copy\")\n"));
    ASSERT_TRUE(saved.completed) << saved.FirstAlert().toStdString();
    QFile copy(f.dir.filePath(QStringLiteral("copy.at")));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll().startsWith("Quorel Structure File\n1\n"));
    const auto over = RunBuiltinScript(f.Open() + QStringLiteral("s.save()\n"));
    EXPECT_FALSE(over.completed);
    EXPECT_TRUE(over.FirstAlert().contains(QStringLiteral("not written over the document's own file")))
        << over.FirstAlert().toStdString();
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), before);
}

} // namespace simulation_members_test

namespace simulation_members_test {

THKLTableData gRecordedHKLTable;
QString gRecordedHKLTitle;

void RecordHKLTable(const THKLTableData& table, const QString& title)
{
    gRecordedHKLTable = table;
    gRecordedHKLTitle = title;
}

// Spots of a pattern image: pixels above 0.1 that are the largest of their 3 x 3
// neighbourhood, as offsets from the middle (y up).
std::vector<QPoint> PatternSpots(const TImage& image)
{
    const TArray& a = *image.GetArray();
    const int w = a.Width(), h = a.Height();
    std::vector<QPoint> spots;
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            const float v = a.Data()[y * w + x];
            bool peak = v > 0.1f;
            for (int dy = -1; dy <= 1 && peak; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if ((dx || dy) && a.Data()[(y + dy) * w + x + dx] > v)
                        peak = false;
            if (peak)
                spots.emplace_back(x - w / 2, h / 2 - y);
        }
    return spots;
}

TEST(SimulationMembers, PatternsOfTheBodyCentredCellMissTheExtinctReflections)
{
    // Projected along [001] the two copper sites make a centred square: (100) is
    // extinct, (110) is not, whatever the multiple scattering.
    TSimulationFolder f;
    TDiffractionPattern::sTableShower = &RecordHKLTable;
    gRecordedHKLTable = THKLTableData();
    const auto run = RunBuiltinScript(
        f.Open() + QStringLiteral("s.setthickness(8)\ns.calculateall()\nimage wave = s.exitwave(1)\n"
                                  "image spectrum = fft(wave)\nsetname(spectrum, \"spectrum\")\n"
                                  "s.createhkltable(spectrum)\nimage pattern = s.createfrequencyimage(spectrum, 128, 0.0001)\n"),
        {"pattern"});
    TDiffractionPattern::sTableShower = nullptr;
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_EQ(gRecordedHKLTitle, QStringLiteral("HKL Table of spectrum"));
    bool has110 = false;
    for (const TFourierReflection& r : gRecordedHKLTable.rows) {
        EXPECT_EQ((r.h + r.k + r.l) % 2, 0) << r.h << " " << r.k << " " << r.l << " amplitude " << r.amplitude;
        has110 |= std::abs(r.h) == 1 && std::abs(r.k) == 1 && r.l == 0;
    }
    EXPECT_TRUE(has110);
    // The pattern image: the spots nearest to (000) are the four (110) on the diagonals;
    // a (100) spot would lie closer, on the axes.
    const TImage* pattern = run["pattern"]->Image();
    ASSERT_TRUE(pattern);
    ASSERT_EQ(pattern->Width(), 128);
    const std::vector<QPoint> spots = PatternSpots(*pattern);
    ASSERT_GE(spots.size(), 5u);
    double nearest = 1e9;
    for (const QPoint& p : spots)
        if (p != QPoint(0, 0))
            nearest = std::min(nearest, std::hypot(double(p.x()), double(p.y())));
    int diagonal = 0;
    for (const QPoint& p : spots)
        if (p != QPoint(0, 0) && std::hypot(double(p.x()), double(p.y())) < nearest + 0.5) {
            EXPECT_EQ(std::abs(p.x()), std::abs(p.y())) << p.x() << ", " << p.y();
            ++diagonal;
        }
    EXPECT_EQ(diagonal, 4);
}

// While the control palette shows projected potentials, a frequency image
// holds structure factors: the (000) spot is sqrt(l v) with the spot width
// lw = e * 0.02 * divergence * 1000 and v = 2|F|/N, against lw with 0.25 and
// v = log10(|F|^2/N^2) + m otherwise. Their ratio checks the member reads
// the palette's output.
TEST(SimulationMembers, FrequencyImageFollowsThePalettesOutput)
{
    TSimulationFolder f;
    const QString script =
        f.Open() + QStringLiteral("s.setthickness(8)\ns.calculateall()\nimage wave = s.exitwave(1)\n"
                                  "image spectrum = fft(wave)\n"
                                  "image pattern = s.createfrequencyimage(spectrum, 128, 0.0001, 2, 5)\n");
    double centre[2] = {0, 0};
    double a = 0;
    for (int potentials = 0; potentials < 2; ++potentials) {
        TScriptSimulationSeams seams;
        seams.paletteShowsPotentials = [potentials] { return potentials == 1; };
        SetScriptSimulationSeams(std::move(seams));
        const auto run = RunBuiltinScript(script, {"pattern", "spectrum"});
        SetScriptSimulationSeams({});
        ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
        const TImage* pattern = run["pattern"]->Image();
        const TArray& spectrum = *run["spectrum"]->Image()->GetArray();
        ASSERT_TRUE(pattern && spectrum.IsComplex());
        const float* f000 = spectrum.AtWrapped(0, 0);
        a = std::hypot(double(f000[0]), double(f000[1])) / (double(spectrum.Width()) * spectrum.Height());
        centre[potentials] = pattern->GetPixelValue(64, 64);
    }
    ASSERT_GT(a, 0.5);  // the direct beam of a thin crystal
    ASSERT_GT(centre[0], 0.0);
    const double expected = (0.02 / 0.25) * std::sqrt(2 * a / (std::log10(a * a) + 5));
    EXPECT_NEAR(centre[1] / centre[0], expected, 0.01 * expected);
}

// calculate3dpotential lies as the projected potentials lie: b up the shown
// sections, so an atom at y = 1/4 of the cell sits in row ny - 1 - ny/4, the
// mean over z matches the loaded projected potential pixel by pixel, and the
// volume has the shown image's cell angle (180 - gamma once turned over).
TEST(SimulationMembers, ThreeDPotentialLiesAsTheProjectedPotential)
{
    struct Case {
        const char* name;
        const char* angles;
        float shownAngle;
    };
    const Case cases[] = {{"square", "90.000000 90.000000 90.000000", 90.0f},
                          {"oblique", "90.000000 90.000000 120.000000", 60.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray text = CubicCopperText("0.500000 0.250000 0.500000");
        text.replace("90.000000 90.000000 90.000000", c.angles);
        TSimulationFolder f(text);
        const auto run = RunBuiltinScript(f.Open() + QStringLiteral("s.calculatepotential()\n"
                                                                    "image flat = s.loadpotential()\n"
                                                                    "image3d pot = s.calculate3dpotential()\n"),
                                          {"flat", "pot"});
        ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
        const TImage* flat = run["flat"]->Image();
        const TImage3D* pot = run["pot"]->Image3D();
        ASSERT_TRUE(flat && pot);
        EXPECT_FLOAT_EQ(flat->CellAngle(), c.shownAngle);
        EXPECT_FLOAT_EQ(pot->CellAngle(), c.shownAngle);
        const TArray3D& v = *pot->GetData();
        const int nx = v.Nx(), ny = v.Ny(), nz = v.Nz();
        ASSERT_EQ(nx, flat->Width());
        ASSERT_EQ(ny, flat->Height());
        ASSERT_GE(nz, 4);
        // The strongest voxel of the section through z = 1/2 is the atom at (1/2, 1/4).
        int bx = -1, by = -1;
        float best = -1e30f;
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                if (const float re = v.At(x, y, nz / 2)[0]; re > best) {
                    best = re;
                    bx = x;
                    by = y;
                }
        EXPECT_EQ(bx, nx / 2);
        EXPECT_EQ(by, ny - 1 - ny / 4);
        // Mean over z against the projected potential: the same picture.
        const TArray& p = *flat->GetArray();
        const int step = p.IsComplex() ? 2 : 1;
        std::vector<double> a, b;
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                double m = 0;
                for (int z = 0; z < nz; ++z)
                    m += v.At(x, y, z)[0];
                a.push_back(m / nz);
                b.push_back(p.Data()[step * (std::size_t(y) * nx + x)]);
            }
        const auto mean = [](const std::vector<double>& u) {
            double m = 0;
            for (double e : u)
                m += e;
            return m / double(u.size());
        };
        const double ma = mean(a), mb = mean(b);
        double sab = 0, saa = 0, sbb = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            sab += (a[i] - ma) * (b[i] - mb);
            saa += (a[i] - ma) * (a[i] - ma);
            sbb += (b[i] - mb) * (b[i] - mb);
        }
        EXPECT_GT(sab / std::sqrt(saa * sbb), 0.95);
    }
}

} // namespace simulation_members_test
