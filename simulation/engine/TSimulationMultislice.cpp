// The multislice run of a simulation: potentials of one cell, propagation
// through the output thicknesses, exit waves into ".mout".
#include <algorithm>
#include <cmath>

#include "core/Rounding.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/Multislice.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"

namespace TSimulationMultisliceHelpers {

// Whole slices of a thickness, at least one.
int SlicesFor(float thickness, float sliceThickness)
{
    return std::max(1, RoundToInt(double(thickness) / double(sliceThickness)));
}

} // namespace TSimulationMultisliceHelpers

TMultisliceSetup TSimulation::MultisliceSetup() const
{
    TMultisliceSetup s;
    s.width = mSamplingWidth;
    s.height = mSamplingHeight;
    s.gMax = mGMax;
    s.sliceThickness = mSliceThickness;
    s.tiltH = mLaueCircle[0];
    s.tiltK = mLaueCircle[1];
    if (mSpecimen) {
        s.aStar = mSpecimen->aStar;
        s.bStar = mSpecimen->bStar;
        s.cosGammaStar = mSpecimen->cosGammaStar;
        s.absorption = mSpecimen->absorption;
    }
    if (mMicroscope) {
        // One formula for lambda and sigma everywhere (the microscope's SetVoltage).
        float lambda = 0, sigma = 0;
        ElectronWavelengthAndSigma(mMicroscope->voltage, &lambda, &sigma);
        s.wavelength = lambda;
        s.sigma = sigma;
    }
    return s;
}

bool TSimulation::CellPotentials(std::vector<std::shared_ptr<const TArray>>& slices, QString& error)
{
    slices.clear();
    if (!mPotentials.slices.empty()) {
        slices = mPotentials.slices;
        return true;
    }
    TResultFileReader reader;
    if (!reader.Open(ResultFilePath(QStringLiteral(".pout")), ResultExpectation(), false, error))
        return false;
    for (int i = 0; i < reader.ItemCount(); ++i) {
        TArray slice(1, 1, TArray::kReal);
        if (!reader.ReadItem(i, slice, error))
            return false;
        slice.ToComplex();
        slices.push_back(std::make_shared<const TArray>(std::move(slice)));
    }
    if (slices.empty()) {
        error = QStringLiteral("The potential file holds no slice");
        return false;
    }
    return true;
}

bool TSimulation::ComputeExitWave(float thickness, TArray& wave, QString& error)
{
    std::vector<std::shared_ptr<const TArray>> slices;
    if (!mMicroscope || !CellPotentials(slices, error)) {
        if (!mMicroscope)
            error = QStringLiteral("The simulation has no microscope");
        return false;
    }
    TMultisliceControl control{mRunControl.threads, mRunControl.stop, mRunControl.progress};
    return RunMultislice(MultisliceSetup(), slices,
                         TSimulationMultisliceHelpers::SlicesFor(thickness, mSliceThickness), wave, control, error);
}

bool TSimulation::ComputeExitWaves(QString& error)
{
    using TSimulationMultisliceHelpers::SlicesFor;
    if (!mMicroscope) {
        error = QStringLiteral("The simulation has no microscope");
        return false;
    }
    if (!(mSliceThickness > 0.0f)) {
        error = QStringLiteral("The slice thickness must be positive");
        return false;
    }
    std::vector<std::shared_ptr<const TArray>> slices;
    if (!CellPotentials(slices, error))
        return false;
    const TMultisliceSetup setup = MultisliceSetup();
    TMultisliceControl control{mRunControl.threads, mRunControl.stop, mRunControl.progress};
    TMultislice multislice;
    if (!multislice.Prepare(setup, slices, control, error))
        return false;
    // One record per output thickness, so record j is thickness j.
    const std::vector<float> thicknesses = OutputThicknesses();
    std::vector<int> outputSlice;
    for (float t : thicknesses)
        outputSlice.push_back(SlicesFor(t, mSliceThickness));
    const int total = *std::max_element(outputSlice.begin(), outputSlice.end());

    QFile file(ResultFilePath(QStringLiteral(".mout")));
    const TResultFileHeader header = ResultHeader(mSamplingWidth, mSamplingHeight, true);
    if (!CreateResultFile(file, header, error))
        return false;
    TArray wave(mSamplingWidth, mSamplingHeight, TArray::kComplex);
    wave = std::complex<float>(1.0f, 0.0f);
    auto output = [&](int slice, const TArray& current, QString& message) {
        for (std::size_t j = 0; j < outputSlice.size(); ++j) {
            if (outputSlice[j] != slice)
                continue;
            if (!AppendResultItem(file, current, message))
                return false;
            if (mRunControl.log)
                mRunControl.log(QStringLiteral("MSLICE: exit wave at %1 A").arg(double(slice) * mSliceThickness, 0, 'f', 2));
        }
        return true;
    };
    const bool ok = multislice.Propagate(wave, total, output, control, error);
    file.close();
    if (!ok)
        return false;
    mCalculationState = static_cast<std::int16_t>((mCalculationState | kStateExitWaves) &
                                                  ~(kStateImages | kStateImagePlaneWaves));
    return true;
}
