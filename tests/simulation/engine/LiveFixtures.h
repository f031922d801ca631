#pragma once
// A small finished simulation for the live-recalculation tests: a default
// cell, two slices per cell (or as given; in use only with sub-slicing), three
// thicknesses and two focus values.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>

#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "image/FFTPlans.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"

namespace live_fixtures {

struct LiveFixture {
    TCrystal crystal;
    TStructureFileRecord record;
    std::unique_ptr<TSpecimen> specimen;
    TMicroscope microscope;
    QTemporaryDir dir;
    std::unique_ptr<TSimulation> sim;
    TResultFileContents waves, images;

    // With subSlicing the cell is cut into its slices (else one slice is in use).
    explicit LiveFixture(bool linear, int slicesPerCell = 2, bool subSlicing = false)
    {
        SetFFTPlanningRigor(FFTRigor::Estimate);
        record.gMax = 2;
        record.slicesPerCell = std::int16_t(slicesPerCell);
        record.subSlicing = subSlicing ? 1 : 0;
        record.thicknessStart = 8;
        record.thicknessEnd = 24;
        record.thicknessIncrement = 8;
        specimen = std::make_unique<TSpecimen>(&crystal, record);
        microscope.focus = -400;
        microscope.focusEnd = -600;
        microscope.focusIncrement = -200;
        sim = std::make_unique<TSimulation>(nullptr, specimen.get(), &microscope, kStateParameters, linear, false);
        sim->SetDocumentPath(dir.filePath("cell.at"));
        sim->mRunControl.threads = 2;
    }

    bool Run(QString& error)
    {
        bool handled = false;
        return sim->RunCommand('calc', &handled, error) &&
               ReadResultFileItems(sim->ResultFilePath(".mout"), waves, error) &&
               ReadResultFileItems(sim->ResultFilePath(".iout"), images, error);
    }
};

// Largest difference of two arrays of the same kind, relative to the largest value of b.
inline double RelativeDifference(const TArray& a, const TArray& b)
{
    if (a.FloatCount() != b.FloatCount() || a.IsComplex() != b.IsComplex())
        return 1e9;
    double diff = 0, peak = 0;
    for (int i = 0; i < a.FloatCount(); ++i) {
        diff = std::max(diff, double(std::abs(a.Data()[i] - b.Data()[i])));
        peak = std::max(peak, double(std::abs(b.Data()[i])));
    }
    return diff / std::max(peak, 1e-30);
}

} // namespace live_fixtures
