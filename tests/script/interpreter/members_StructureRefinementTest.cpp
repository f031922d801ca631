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
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/refinement/TRefinementSimulation.h"

namespace members_structure_refinement_test {

QByteArray RefinementScriptCell(double x0)
{
    return QByteArray("Two columns\n1\n6.000000 6.000000 2.000000 90.000000 90.000000 90.000000\n2.5 0\n0 0 1\n"
                      "1 1 0 0 0\n2 1\n1 Au ") +
           QByteArray::number(x0, 'f', 6) +
           " 0.5 0 0.5 1.0\n1 Au 0.75 0.5 0 0.5 1.0\nCM300 0.6 20 0.2\n300\n0 0\n20\nNO\n-400\n2.0 0\n 0 0 0 0\n"
           "x,y,z\n";
}

bool WriteRefinementScriptFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// The image of the cell with its first column at x0, written as an MRC file in Angstrom.
bool WriteTargetImage(const QTemporaryDir& dir, double x0, const QString& imagePath)
{
    const QString cell = dir.filePath(QStringLiteral("target.at"));
    if (!WriteRefinementScriptFile(cell, RefinementScriptCell(x0)))
        return false;
    StructureRefinement truth;
    QString error;
    if (!truth.Open(cell, error))
        return false;
    TRefinementSimulation sim(static_cast<const TSimulation&>(*truth.mSimulation));
    sim.mRunControl.threads = 2;
    if (!sim.InitialisePotentials(error) || !sim.CalculateInitialExitWaveFunction(error))
        return false;
    const TArray& slice = sim.SlicePotentials().front();
    TImage image(slice.Width(), slice.Height(), kPixelFloat32);
    if (!sim.CalculateImage(image, error))
        return false;
    image.SetScale(6.0f / float(image.Width()), 6.0f / float(image.Height()));
    image.SetCalibrationUnit(kUnitAngstrom);
    return SaveImageAsMRC(image, imagePath);
}

} // namespace members_structure_refinement_test

using namespace members_structure_refinement_test;

TEST(ScriptStructureRefinement, ScriptRefinesADisplacedColumnAndSavesIt)
{
    QTemporaryDir dir;
    const QString start = dir.filePath(QStringLiteral("start cell.at"));
    ASSERT_TRUE(WriteRefinementScriptFile(start, RefinementScriptCell(0.25 + 0.15 / 6.0)));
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
