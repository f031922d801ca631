// The script's structure refinement object: a script opens a structure and an
// experimental image, sets its options, runs the refinement back to the true
// position of a displaced column and saves the refined structure; misuse
// stops the script with a message.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <vector>
#include <QTemporaryDir>

#include "analysis/comparison/ExperimentalImages.h"
#include "fileformats/save/ImageWriters.h"
#include "image/CalibrationUnit.h"
#include "image/PixelDataType.h"
#include "image/TImage.h"
#include "refinement/StructureRefinement.h"
#include "refinement/StructureRefinementRun.h"
#include "script/interpreter/ScriptDialogs.h"
#include "script/interpreter/ScriptHarness.h"
#include "script/interpreter/ScriptInterpreterState.h"
#include "tests/refinement/StructureRefinementFixtures.h"
#include "simulation/engine/TSimulationDocument.h"
#include "crystal/model/CCrystal.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/refinement/TRefinementSimulation.h"

namespace members_structure_refinement_test {

using structure_refinement_fixtures::TwoColumnCell;
using structure_refinement_fixtures::WriteCell;

// The image of the cell with its first column at x0, written as an MRC file in Angstrom.
bool WriteTargetImage(const QTemporaryDir& dir, double x0, const QString& imagePath)
{
    QString error;
    auto truth = structure_refinement_fixtures::OpenTwoColumns(dir, x0, error);
    if (!truth)
        return false;
    std::unique_ptr<TImage> image = structure_refinement_fixtures::ImageOf(*truth, error);
    return image && SaveImageAsMRC(*image, imagePath);
}

} // namespace members_structure_refinement_test

using namespace members_structure_refinement_test;

TEST(ScriptStructureRefinement, ScriptRefinesADisplacedColumnAndSavesIt)
{
    QTemporaryDir dir;
    const QString start = dir.filePath(QStringLiteral("start cell.at"));
    ASSERT_TRUE(WriteCell(start, TwoColumnCell(0.25 + 0.15 / 6.0)));
    const QString image = dir.filePath(QStringLiteral("target.mrc"));
    ASSERT_TRUE(WriteTargetImage(dir, 0.25, image));
    const QString saved = dir.filePath(QStringLiteral("refined.txt"));
    const QString script = QStringLiteral(
                               "structurerefinement r\n"
                               "r.open(\"%1\")\n"
                               "r.openImage(\"%2\")\n"
                               "r.setRefinementParameters(\"11\")\n"
                               "r.setRefinementArea(0.2, 0, 0.4, 1)\n"
                               "r.setMaxDisplacement(0.2)\n"
                               "r.setStartTemperature(0.1)\n"
                               "r.setEndTemperature(0.0001)\n"
                               "r.setComparisonMethod(\"c\")\n"
                               "r.setComparisonObject(\"i\")\n"
                               "r.run()\n"
                               "print(r.save(\"%3\") / 4)\n")
                               .arg(start, image, saved);
    SetStructureRefinementDefaultSeed(2718);  // reproducible moves
    const TScriptRunCapture run = RunScriptCapturing(script);
    SetStructureRefinementDefaultSeed(0);
    EXPECT_TRUE(run.completed) << run.alerts.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(run.log.contains(QStringLiteral("Top of Refinement."))) << run.log.toStdString();
    // save hands back a number (1), not an integer: a quarter of it is 0.25.
    EXPECT_TRUE(run.log.contains(QStringLiteral("0.25"))) << run.log.toStdString();

    // The suffix becomes ".at"; the file re-reads with the column back near x = 0.25.
    const QString written = dir.filePath(QStringLiteral("refined.at"));
    ASSERT_TRUE(QFile::exists(written));
    QString error;
    auto doc = TSimulationDocument::Open(written, error);
    ASSERT_TRUE(doc) << error.toStdString();
    const TSpecimen* specimen = doc->Simulation()->mSpecimen;
    ASSERT_EQ(specimen->atomCount, 2);
    double nearest = 1.0;
    for (int i = 0; i < 2; ++i)
        nearest = std::min(nearest, std::abs(specimen->atoms[i].x - 0.25) * 6.0);
    EXPECT_LT(nearest, 0.1);  // the file keeps six decimals; the engine test holds the 0.05 A bound
    RegisterExperimentalImage(nullptr, QString());
}

// A microscope's lens function over a simulation takes the simulation's grid:
// its sampling over the 6 x 6 A cell face, so the reciprocal step is 1/6 1/A.
TEST(ScriptStructureRefinement, LensFunctionOverASimulationTakesItsGrid)
{
    QTemporaryDir dir;
    const QString cell = dir.filePath(QStringLiteral("cell.at"));
    ASSERT_TRUE(WriteCell(cell, TwoColumnCell(0.25)));
    const TScriptRunCapture run = RunScriptCapturing(QStringLiteral("structurerefinement r\n"
                                                                    "r.open(\"%1\")\n"
                                                                    "simulation s = r.getsimulation()\n"
                                                                    "microscope m\n"
                                                                    "image l = m.lensfunction(s)\n"
                                                                    "image p = m.phaseplate(s)\n")
                                                         .arg(cell));
    const TScriptRunCapture sized = RunScriptCapturing(QStringLiteral("structurerefinement r\n"
                                                                      "r.open(\"%1\")\n"
                                                                      "simulation s = r.getsimulation()\n"
                                                                      "microscope m\n"
                                                                      "image l = m.lensfunction(s)\n"
                                                                      "print(\"lens \" + l.width() + \" \" + l.height() + \" \" + l.getscalex()*6)\n")
                                                           .arg(cell));
    EXPECT_TRUE(sized.completed) << sized.alerts.join('|').toStdString();
    EXPECT_TRUE(sized.alerts.isEmpty()) << sized.alerts.join('|').toStdString();
    EXPECT_TRUE(sized.log.contains(QRegularExpression(QStringLiteral("lens (\\d+) \\1 1\n")))) << sized.log.toStdString();
    // Without a phase plate the microscope says so, as for the numeric form.
    ASSERT_EQ(run.alerts.size(), 1) << run.alerts.join('|').toStdString();
    EXPECT_TRUE(run.alerts[0].contains(QStringLiteral("The Phase Plate was not created"))) << run.alerts[0].toStdString();
}

// The refinement's simulation relaxed by pairs: its specimen answers with the
// refinement's chemical table (empty here: no pair counts), which moves nothing, so
// the run prints two lines and the columns stay where they were.
TEST(ScriptStructureRefinement, PairRelaxationOfTheRefinementSimulationStopsAtOnce)
{
    QTemporaryDir dir;
    const QString cell = dir.filePath(QStringLiteral("cell.at"));
    ASSERT_TRUE(WriteCell(cell, TwoColumnCell(0.25)));
    const TScriptRunCapture run = RunScriptCapturing(QStringLiteral("structurerefinement r\n"
                                                                    "r.open(\"%1\")\n"
                                                                    "simulation s = r.getsimulation()\n"
                                                                    "s.optimizelennardjones()\n"
                                                                    "number x\nnumber y\nnumber z\n"
                                                                    "s.getabcposition(1, x, y, z)\n"
                                                                    "print(\"first \" + x*1000000)\n"
                                                                    "s.getabcposition(2, x, y, z)\n"
                                                                    "print(\"second \" + x*1000000)\n")
                                                         .arg(cell));
    EXPECT_TRUE(run.completed) << run.alerts.join('|').toStdString();
    EXPECT_TRUE(run.alerts.isEmpty()) << run.alerts.join('|').toStdString();
    const QString lines = QString::asprintf("%5d%15.5f\n", 0, 0.0) + QString::asprintf("%5d%15.5f\n", 1, 0.0);
    EXPECT_TRUE(run.log.contains(lines)) << run.log.toStdString();
    EXPECT_FALSE(run.log.contains(QStringLiteral("\n    2"))) << run.log.toStdString();
    EXPECT_TRUE(run.log.contains(QStringLiteral("first 250000\n"))) << run.log.toStdString();
    EXPECT_TRUE(run.log.contains(QStringLiteral("second 750000\n"))) << run.log.toStdString();
}

TEST(ScriptStructureRefinement, MisuseStopsWithAMessage)
{
    struct Row {
        const char* script;
        const char* message;
    };
    const Row rows[] = {
        {"structurerefinement r\nr.setImageArea(0, 0, 1)\n",
         "Wrong number of arguments to member function 'setImageArea'"},
        {"structurerefinement r\nr.setComparisonArea(0, 0, 1)\n",
         "Wrong number of arguments to member function 'setImageArea'"},
        {"structurerefinement r\nr.SetDeltaTemperature(0.8, 1)\n",
         "Wrong number of arguments to member function 'setDeltaTemp'"},
        {"structurerefinement r\nr.setDeltaTemperature(\"hot\")\n", "First Argument is not a Number"},
        {"structurerefinement r\nr.setMaxDisplacement()\n",
         "Wrong number of arguments to member function 'setMaxDisplacement'"},
        {"structurerefinement r\nr.setComparisonObject(1)\n", "First Argument is not a character"},
        {"structurerefinement r\nr.setRefinementParameters(110)\n",
         "First Argument to setRefinementParameters is not a string"},
        {"structurerefinement r\nr.addRefinementArea(0, 0, 1)\n",
         "Wrong number of arguments to member function 'addRefinementArea'"},
        {"structurerefinement r\nr.open(3)\n", "Wrong Type of argument to member function 'open'"},
        {"structurerefinement r\nr.openImage(\"/nonexistent/none.mrc\")\n",
         "The file '/nonexistent/none.mrc' cannot be opened"},
        {"structurerefinement r\nr.NoSuch()\n", "nosuch is not a member function of class StructureRefinement"},
        {"structurerefinement r\nr.setUseSymmetries(1)\n", "setusesymmetries: open a structure first"},
        // The name is required, although the help shows it as optional.
        {"structurerefinement r\nr.save()\n", "Wrong number of arguments to member function 'save'"},
        {"structurerefinement r\nr.save(3)\n", "First Argument is not a file name "},
    };
    for (const Row& row : rows) {
        const TScriptRunCapture run = RunScriptCapturing(QString::fromLatin1(row.script));
        EXPECT_TRUE(run.alerts.join(QLatin1Char('\n')).contains(QLatin1String(row.message)))
            << row.script << " -> " << run.alerts.join(QLatin1Char('\n')).toStdString();
    }
}

// A structure file that cannot be read is said ("Error Reading the input
// file"), logged, and the script goes on with 0; before any structure,
// getsimulation hands back an empty simulation.
TEST(ScriptStructureRefinement, UnreadableStructureIsLoggedAndTheScriptGoesOn)
{
    const TScriptRunCapture run = RunScriptCapturing(QStringLiteral("structurerefinement r\n"
                                                                    "simulation s = r.getsimulation()\n"
                                                                    "number ok = r.open(\"/nonexistent/none.at\")\n"
                                                                    "print(ok + 7)\n"));
    EXPECT_TRUE(run.completed) << run.alerts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(run.alerts, QStringList{QStringLiteral("Error Reading the input file")});
    EXPECT_TRUE(run.log.contains(QStringLiteral("The file '/nonexistent/none.at' cannot be opened"))) << run.log.toStdString();
    EXPECT_TRUE(run.log.contains(QStringLiteral("7"))) << run.log.toStdString();
}

// Before a structure is opened there is nothing to refine, choose or show:
// run, display and the refinement areas do nothing and the script goes on. A run that cannot start (here:
// no experimental image) tells why and the script goes on too; run hands
// back no value.
TEST(ScriptStructureRefinement, RunWithNothingToRefineOrThatFailsLetsTheScriptGoOn)
{
    const TScriptRunCapture before = RunScriptCapturing(QStringLiteral("structurerefinement r\n"
                                                                       "r.run()\nr.run(1)\nr.display()\n"
                                                                       "r.showFinalStructure()\n"
                                                                       "r.setRefinementArea(0, 0, 1, 1)\n"
                                                                       "r.addRefinementArea(0, 0, 0.5, 0.5)\n"
                                                                       "print(3 + 4)\n"));
    EXPECT_TRUE(before.completed) << before.alerts.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(before.alerts.isEmpty()) << before.alerts.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(before.log.contains(QStringLiteral("7"))) << before.log.toStdString();

    QTemporaryDir dir;
    const QString start = dir.filePath(QStringLiteral("start.at"));
    ASSERT_TRUE(WriteCell(start, TwoColumnCell(0.25)));
    RegisterExperimentalImage(nullptr, QString());
    const TScriptRunCapture failed = RunScriptCapturing(QStringLiteral("structurerefinement r\n"
                                                                       "r.open(\"%1\")\n"
                                                                       "r.setRefinementArea(0.2, 0, 0.4, 1)\n"
                                                                       "r.run()\nprint(3 + 5)\n")
                                                            .arg(start));
    EXPECT_TRUE(failed.completed) << failed.alerts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(failed.alerts.size(), 1) << failed.alerts.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(failed.log.contains(QStringLiteral("8"))) << failed.log.toStdString();
}

// open() without a name asks for a structure file (not any file) and opens
// the one chosen; cancelled, it gives 0.
TEST(ScriptStructureRefinement, OpenWithoutANameAsksForAStructureFile)
{
    QTemporaryDir dir;
    static QString chosen;
    chosen = dir.filePath(QStringLiteral("chosen.at"));
    ASSERT_TRUE(WriteCell(chosen, TwoColumnCell(0.25)));
    TScriptDialogHooks hooks;
    hooks.openStructureFileName = [](QString* path) {
        *path = chosen;
        return !chosen.isEmpty();
    };
    SetScriptDialogHooks(hooks);
    const TScriptRunCapture run = RunScriptCapturing(QStringLiteral("structurerefinement r\n"
                                                                    "number ok = r.open()\nprint(ok + 10)\n"
                                                                    "simulation s = r.getsimulation()\n"
                                                                    "print(s.getnumatoms() + 20)\n"));
    chosen.clear();
    const TScriptRunCapture cancelled = RunScriptCapturing(QStringLiteral("structurerefinement r\n"
                                                                          "number ok = r.open()\nprint(ok + 30)\n"));
    SetScriptDialogHooks({});
    EXPECT_TRUE(run.completed) << run.alerts.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(run.log.contains(QStringLiteral("11"))) << run.log.toStdString();
    EXPECT_TRUE(run.log.contains(QStringLiteral("22"))) << run.log.toStdString();
    EXPECT_TRUE(cancelled.completed);
    EXPECT_TRUE(cancelled.log.contains(QStringLiteral("30"))) << cancelled.log.toStdString();
}

// run(1) runs in the progress window (here a stand-in that leaves the atoms
// to refine); run(1, 2), like run(), runs without it.
TEST(ScriptStructureRefinement, OnlyOneTrueArgumentShowsTheProgressWindow)
{
    QTemporaryDir dir;
    const QString start = dir.filePath(QStringLiteral("start.at"));
    ASSERT_TRUE(WriteCell(start, TwoColumnCell(0.25 + 0.15 / 6.0)));
    const QString image = dir.filePath(QStringLiteral("target.mrc"));
    ASSERT_TRUE(WriteTargetImage(dir, 0.25, image));
    static int windowRuns = 0;
    windowRuns = 0;
    SetStructureRefinementWindowSeam([](StructureRefinement&) {
        ++windowRuns;
        return true;
    });
    const TScriptRunCapture run = RunScriptCapturing(QStringLiteral("structurerefinement r\n"
                                                                    "r.open(\"%1\")\n"
                                                                    "r.openImage(\"%2\")\n"
                                                                    "r.setRefinementParameters(\"11\")\n"
                                                                    "r.setRefinementArea(0.2, 0, 0.4, 1)\n"
                                                                    "r.setEndTemperature(0.09)\n"
                                                                    "r.run(1)\n"
                                                                    "r.run(1, 2)\n")
                                                         .arg(start, image));
    SetStructureRefinementWindowSeam(nullptr);
    RegisterExperimentalImage(nullptr, QString());
    EXPECT_TRUE(run.completed) << run.alerts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(windowRuns, 1);
    EXPECT_TRUE(run.log.contains(QStringLiteral("Top of Refinement."))) << run.log.toStdString();
}

// setRefinementArea adds its area to those named before, as addRefinementArea
// does: two calls over the two columns leave both columns to refine, each
// with the parameters the script chose (x and y).
TEST(ScriptStructureRefinement, EachRefinementAreaAddsItsAtoms)
{
    QTemporaryDir dir;
    const QString start = dir.filePath(QStringLiteral("start.at"));
    ASSERT_TRUE(WriteCell(start, TwoColumnCell(0.25)));
    const QString image = dir.filePath(QStringLiteral("target.mrc"));
    ASSERT_TRUE(WriteTargetImage(dir, 0.25, image));
    // x of each atom the run would move, and whether it refines what was asked.
    static std::vector<std::pair<double, bool>> refined;
    SetStructureRefinementWindowSeam([](StructureRefinement& e) {
        for (int i = 0; e.mCrystal && i < e.mCrystal->mNumberOfAtoms; ++i) {
            const TAtom& atom = e.mCrystal->mUnitCellAtoms[i];
            if (atom.state == 1)
                refined.emplace_back(atom.x, atom.refineFlags == e.mRefinementFlags);
        }
        return true;
    });
    struct Row {
        const char* second;
        std::vector<double> expected;
    } rows[] = {
        {"r.setRefinementArea(0.7, 0, 0.8, 1)\n", {0.25, 0.75}},
        {"r.addRefinementArea(0.7, 0, 0.8, 1)\n", {0.25, 0.75}},
        {"", {0.25}},
    };
    for (const Row& row : rows) {
        refined.clear();
        const TScriptRunCapture run = RunScriptCapturing(QStringLiteral("structurerefinement r\n"
                                                                        "r.open(\"%1\")\n"
                                                                        "r.openImage(\"%2\")\n"
                                                                        "r.setRefinementParameters(\"11\")\n"
                                                                        "r.setRefinementArea(0.2, 0, 0.4, 1)\n"
                                                                        "%3"
                                                                        "r.run(1)\n")
                                                             .arg(start, image, QLatin1String(row.second)));
        EXPECT_TRUE(run.completed) << run.alerts.join(QLatin1Char('\n')).toStdString();
        std::sort(refined.begin(), refined.end());
        ASSERT_EQ(refined.size(), row.expected.size()) << row.second;
        for (std::size_t i = 0; i < refined.size(); ++i) {
            EXPECT_NEAR(refined[i].first, row.expected[i], 1e-6) << row.second;
            EXPECT_TRUE(refined[i].second) << row.second << " atom at x = " << refined[i].first;
        }
    }
    SetStructureRefinementWindowSeam(nullptr);
    RegisterExperimentalImage(nullptr, QString());
}

// setUseSymmetries(1): only the independent atom of a P4 cell moves and its
// three copies follow, so the refined file holds the four images of one site;
// a cell without symmetry refuses the mode.
TEST(ScriptStructureRefinement, SymmetryModeMovesTheIndependentAtomAndItsCopies)
{
    QTemporaryDir dir;
    const QString start = dir.filePath(QStringLiteral("fourfold.at"));
    ASSERT_TRUE(WriteCell(start, structure_refinement_fixtures::FourFoldCell(0.25 + 0.15 / 6.0, 0.1)));
    const QString image = dir.filePath(QStringLiteral("target.mrc"));
    {
        QString error;
        QTemporaryDir truthDir;
        auto truth = structure_refinement_fixtures::OpenCellText(
            truthDir, QStringLiteral("truth.at"), structure_refinement_fixtures::FourFoldCell(0.25, 0.1), error);
        ASSERT_TRUE(truth) << error.toStdString();
        std::unique_ptr<TImage> target = structure_refinement_fixtures::ImageOf(*truth, error);
        ASSERT_TRUE(target && SaveImageAsMRC(*target, image)) << error.toStdString();
    }
    const QString saved = dir.filePath(QStringLiteral("refined.at"));
    const QString script = QStringLiteral("structurerefinement r\n"
                                          "r.open(\"%1\")\n"
                                          "r.openImage(\"%2\")\n"
                                          "r.setRefinementParameters(\"11\")\n"
                                          "r.setUseSymmetries(1)\n"
                                          "r.setMaxDisplacement(0.2)\n"
                                          "r.run()\n"
                                          "r.save(\"%3\")\n")
                               .arg(start, image, saved);
    SetStructureRefinementDefaultSeed(4711);
    const TScriptRunCapture run = RunScriptCapturing(script);
    SetStructureRefinementDefaultSeed(0);
    RegisterExperimentalImage(nullptr, QString());
    EXPECT_TRUE(run.completed) << run.alerts.join(QLatin1Char('\n')).toStdString();
    QString error;
    auto doc = TSimulationDocument::Open(saved, error);
    ASSERT_TRUE(doc) << error.toStdString();
    const TSpecimen* s = doc->Simulation()->mSpecimen;
    ASSERT_EQ(s->atomCount, 4);
    // Every site is one of the four images of the first under x,y / -x,-y / -y,x / y,-x.
    const double x = s->atoms[0].x, y = s->atoms[0].y;
    EXPECT_GT(std::abs(x - (0.25 + 0.15 / 6.0)) + std::abs(y - 0.1), 1e-6);  // it moved
    const double images[4][2] = {{x, y}, {-x, -y}, {-y, x}, {y, -x}};
    auto wrapped = [](double v) { return v - std::floor(v); };
    for (int i = 0; i < 4; ++i) {
        double best = 1.0;
        for (const auto& im : images) {
            const double dx = std::abs(wrapped(s->atoms[i].x) - wrapped(im[0]));
            const double dy = std::abs(wrapped(s->atoms[i].y) - wrapped(im[1]));
            best = std::min(best, std::min(dx, 1.0 - dx) + std::min(dy, 1.0 - dy));
        }
        EXPECT_LT(best, 1e-5) << "atom " << i;
    }
    // No symmetry besides the identity: refused with the reason.
    const QString p1 = dir.filePath(QStringLiteral("columns.at"));
    ASSERT_TRUE(WriteCell(p1, TwoColumnCell(0.25)));
    const TScriptRunCapture refused =
        RunScriptCapturing(QStringLiteral("structurerefinement r\nr.open(\"%1\")\nr.setUseSymmetries(1)\n").arg(p1));
    EXPECT_TRUE(refused.alerts.join(QLatin1Char('\n')).contains(QStringLiteral("no symmetry besides the identity")))
        << refused.alerts.join(QLatin1Char('\n')).toStdString();
}

// A refinement variable read as an operand shares its object: a function
// given it sets up the caller's refinement. One returned from a function
// whose variable is gone comes back as a copy of its settings.
TEST(ScriptStructureRefinement, PassedOnItSharesTheObject)
{
    float start = 0.0f;
    TScriptRunOptions options;
    options.onMainEnd = [&](TScriptInterpreterState& state) {
        if (TScriptVariable* r = state.FindVariable(QByteArrayLiteral("r")); r && r->Refinement())
            start = r->Refinement()->mAnnealing.startTemperature;
    };
    const TScriptRunCapture run = RunScriptCapturing(
        QStringLiteral("made() { structurerefinement q; return q; }\n"
                       "tune(structurerefinement e) { e.setStartTemperature(0.5); }\n"
                       "main() { structurerefinement r; tune(made()); tune(r); }"),
        options);
    EXPECT_TRUE(run.completed) << run.alerts.join('|').toStdString();
    EXPECT_FLOAT_EQ(start, 0.5f);
}
