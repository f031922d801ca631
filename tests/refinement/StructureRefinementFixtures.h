#pragma once
// A small cell for the structure refinement tests: two gold columns in a
// 6 x 6 x 2 A cell, 20 A thick, near Scherzer focus, opened as the engine's
// structure; and the image of a structure made by the refinement simulation.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "analysis/comparison/ExperimentalImages.h"
#include "image/CalibrationUnit.h"
#include "image/PixelDataType.h"
#include "image/TImage.h"
#include "refinement/StructureRefinement.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/refinement/TRefinementSimulation.h"

namespace structure_refinement_fixtures {

// Every test starts as the program does: a run leaves its annealing settings and a
// copy of its engine for the next engine (on purpose), and a test may leave an
// experimental image registered; none of it reaches the next test.
class FreshRefinementTest : public ::testing::Test {
protected:
    void SetUp() override { StartAsTheProgramDoes(); }
    void TearDown() override { StartAsTheProgramDoes(); }
    static void StartAsTheProgramDoes()
    {
        InitAnnealingParameters(gDefaultAnnealingParameters);
        gRefinementSettings.reset();
        SetStructureRefinementDefaultSeed(0);
        RegisterExperimentalImage(nullptr, QString());
        RegisterSigmaImage(nullptr, QString());
    }
};

inline QByteArray TwoColumnCell(double x0)
{
    const QByteArray atoms = "1 Au " + QByteArray::number(x0, 'f', 6) + " 0.5 0 0.5 1.0\n" +
                             "1 Au 0.75 0.5 0 0.5 1.0\n";
    return QByteArray("Two columns\n1\n6.000000 6.000000 2.000000 90.000000 90.000000 90.000000\n2.5 0\n0 0 1\n"
                      "1 1 0 0 0\n2 1\n") +
           atoms + "CM300 0.6 20 0.2\n300\n0 0\n20\nNO\n-400\n2.0 0\n 0 0 0 0\nx,y,z\n";
}

// One gold atom at (x0, y0, 0) in P4 (its three copies by the four-fold axis),
// a = b = 6 A, c = 2 A.
inline QByteArray FourFoldCell(double x0, double y0)
{
    return QByteArray("Four-fold\n75\n6.000000 6.000000 2.000000 90.000000 90.000000 90.000000\n2.5 0\n0 0 1\n"
                      "4 1 0 0 0\n1 1\n1 Au ") +
           QByteArray::number(x0, 'f', 6) + ' ' + QByteArray::number(y0, 'f', 6) +
           " 0 0.5 1.0\nCM300 0.6 20 0.2\n300\n0 0\n20\nNO\n-400\n2.0 0\n 0 0 0 0\nx,y,z\n-x,-y,z\n-y,x,z\ny,-x,z\n";
}

inline bool WriteCell(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// The engine over the structure of a ".at" text written as name into dir.
inline std::unique_ptr<StructureRefinement> OpenCellText(const QTemporaryDir& dir, const QString& name,
                                                         const QByteArray& text, QString& error)
{
    const QString path = dir.filePath(name);
    if (!WriteCell(path, text)) {
        error = QStringLiteral("cannot write the cell");
        return nullptr;
    }
    auto e = std::make_unique<StructureRefinement>();
    if (!e->Open(path, error))
        return nullptr;
    e->mThreads = 2;
    return e;
}

// The engine over the cell with the first column at fractional x0.
inline std::unique_ptr<StructureRefinement> OpenTwoColumns(const QTemporaryDir& dir, double x0, QString& error)
{
    return OpenCellText(dir, QStringLiteral("columns.at"), TwoColumnCell(x0), error);
}

// The image of the engine's structure as it is now, calibrated a x b in Angstrom.
inline std::unique_ptr<TImage> ImageOf(StructureRefinement& e, QString& error)
{
    TRefinementSimulation sim(static_cast<const TSimulation&>(*e.mSimulation));
    sim.mRunControl.threads = 2;
    if (!sim.InitialisePotentials(error) || !sim.CalculateInitialExitWaveFunction(error))
        return nullptr;
    const TArray& slice = sim.SlicePotentials().front();
    auto image = std::make_unique<TImage>(slice.Width(), slice.Height(), kPixelFloat32);
    if (!sim.CalculateImage(*image, error))
        return nullptr;
    image->SetScale(float(e.mSpecimen->a) / float(image->Width()), float(e.mSpecimen->b) / float(image->Height()));
    image->SetCalibrationUnit(kUnitAngstrom);
    return image;
}

} // namespace structure_refinement_fixtures
