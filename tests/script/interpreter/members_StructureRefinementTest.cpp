// The script's structure refinement object: a script opens a structure and an
// experimental image, sets its options, runs the refinement back to the true
// position of a displaced column and saves the refined structure; misuse
// stops the script with a message.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "analysis/comparison/ExperimentalImages.h"
#include "fileformats/save/ImageWriters.h"
#include "image/CalibrationUnit.h"
#include "image/PixelDataType.h"
#include "image/TImage.h"
#include "refinement/StructureRefinement.h"
#include "script/interpreter/ScriptHarness.h"
#include "tests/refinement/StructureRefinementFixtures.h"
#include "simulation/engine/TSimulationDocument.h"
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
                               "r.save(\"%3\")\n")
                               .arg(start, image, saved);
    SetStructureRefinementDefaultSeed(2718);  // reproducible moves
    const TScriptRunCapture run = RunScriptCapturing(script);
    SetStructureRefinementDefaultSeed(0);
    EXPECT_TRUE(run.completed) << run.alerts.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(run.log.contains(QStringLiteral("Top of Refinement."))) << run.log.toStdString();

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

TEST(ScriptStructureRefinement, MisuseStopsWithAMessage)
{
    struct Row {
        const char* script;
        const char* message;
    };
    const Row rows[] = {
        {"structurerefinement r\nr.run()\n", "run: open a structure first"},
        {"structurerefinement r\nr.setImageArea(0, 0, 1)\n", "setimagearea expects 4 argument(s)"},
        {"structurerefinement r\nr.refineEverything()\n", "is not a member function of class StructureRefinement"},
        {"structurerefinement r\nr.open(\"/nonexistent/none.at\")\n", "Error Reading the input file"},
    };
    for (const Row& row : rows) {
        const TScriptRunCapture run = RunScriptCapturing(QString::fromLatin1(row.script));
        EXPECT_TRUE(run.alerts.join(QLatin1Char('\n')).contains(QLatin1String(row.message)))
            << row.script << " -> " << run.alerts.join(QLatin1Char('\n')).toStdString();
    }
}
