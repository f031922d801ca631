#pragma once
// Small structure documents and images for the parameter-refinement tests:
// a SrTiO3 cell, a P1 cell whose image changes smoothly with focus, images
// calibrated in Angstrom, and a noisy target image made with known values.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <random>

#include "image/CalibrationUnit.h"
#include "image/FFTPlans.h"
#include "image/PixelDataType.h"
#include "image/TImage.h"
#include "refinement/ParameterRefinement.h"
#include "refinement/ParameterRefinementRun.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"

namespace parameter_refinement_fixtures {

// SrTiO3 [001], a = 3.905 A, one slice per cell; g-max 4/A gives a 64 x 64 sampling.
constexpr const char* kSrTiO3 =
    "SrTiO3 perovskite\n221\n3.905000 3.905000 3.905000 90.000000 90.000000 90.000000\n4.000000 0\n0 0 1\n"
    "1 1 0 0 0\n3 3\n1 Sr 0.000000 0.000000 0.000000 0.500000 1.000000\n"
    "2 Ti 0.500000 0.500000 0.500000 0.400000 1.000000\n3 O 0.500000 0.500000 0.000000 0.600000 1.000000\n"
    "CM300 0.6000 20.00 0.2000 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.0000 0.010000 0 0.00 0.010000\n"
    "300.000000\n0.000000 0.000000\n39.050000\nNO\n-300.000000\n2.000000 0.000000\n"
    " 0.000000 0.000000 0.000000 0.000000\nx,y,z\n";
// A P1 cell of 8 x 8 x 4 A with four atoms at general places: many weak
// low-order reflections, so the image changes smoothly with focus.
constexpr const char* kLowSymmetry =
    "P1 test cell\n1\n8.000000 8.000000 4.000000 90.000000 90.000000 90.000000\n2.000000 0\n0 0 1\n"
    "1 1 0 0 0\n4 3\n38 Sr 0.000000 0.000000 0.000000 0.500000 1.000000\n"
    "22 Ti 0.300000 0.600000 0.500000 0.400000 1.000000\n8 O 0.700000 0.200000 0.000000 0.600000 1.000000\n"
    "8 O 0.450000 0.150000 0.500000 0.600000 1.000000\n"
    "CM300 0.6000 20.00 0.2000 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.0000 0.010000 0 0.00 0.010000\n"
    "300.000000\n0.000000 0.000000\n40.000000\nNO\n-300.000000\n1.000000 0.000000\n"
    " 0.000000 0.000000 0.000000 0.000000\nx,y,z\n";
constexpr float kCell = 3.905f;

struct PRDocument {
    QTemporaryDir dir;
    std::unique_ptr<TSimulationDocument> doc;
    explicit PRDocument(QByteArray text = kSrTiO3)
    {
        SetFFTPlanningRigor(FFTRigor::Estimate);
        const QString path = dir.filePath(QStringLiteral("SrTiO3.at"));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(text);
        f.close();
        QString error;
        doc = TSimulationDocument::Open(path, error);
        EXPECT_TRUE(doc) << error.toStdString();
    }
    TSimulation& Sim() { return *doc->Simulation(); }
};

// A blank real image of width x height pixels over a x b Angstrom (or nanometres).
inline std::unique_ptr<TImage> CalibratedImage(int w, int h, float width, float height, int unit = kUnitAngstrom)
{
    auto image = std::make_unique<TImage>(w, h, kPixelFloat32);
    float* p = image->GetData();
    for (int i = 0; i < w * h; ++i)
        p[i] = float(i % 7);
    image->SetScale(width / float(w), height / float(h));
    image->SetCalibrationUnit(unit);
    image->UpdateUnitStrings();
    return image;
}

inline void AddSlot(ParameterRefinement& r, std::uint32_t code, float start, float step, float angle = 0)
{
    r.mParameters[r.mNumParameters++] = MakeRefinementParameter(code, start, angle, step);
}

// The image of the simulation at the given thickness and focus, with
// Gaussian noise of `noise` x its standard deviation (seeded).
inline std::unique_ptr<TImage> TargetImage(TSimulation& source, float thickness, float focus, double noise)
{
    ParameterRefinement truth(source);
    AddSlot(truth, kRefineThickness, thickness, 1);
    AddSlot(truth, kRefineFocus, focus, 1);
    const int n = source.mSamplingWidth;
    const float a = float(source.GetCellA()), b = float(source.GetCellB());
    auto blank = CalibratedImage(n, source.mSamplingHeight, a, b);
    QString error;
    EXPECT_TRUE(PrepareParameterRefinement(truth, blank.get(), nullptr, error)) << error.toStdString();
    if (!truth.mDisplayImage)
        return nullptr;
    auto image = std::make_unique<TImage>(*truth.mDisplayImage);
    image->GetArray()->ResetCaches();
    const double sigma = image->GetArray()->GetStandardDeviation();
    std::mt19937 random(4711);
    std::normal_distribution<double> gauss(0.0, noise * sigma);
    float* p = image->GetData();
    for (int i = 0; i < image->Width() * image->Height(); ++i)
        p[i] += float(gauss(random));
    image->GetArray()->ResetCaches();
    image->SetCalibrationUnit(kUnitAngstrom);
    return image;
}

} // namespace parameter_refinement_fixtures
