// The 'stem' command's work on the engine side: the scan runs on a copy of
// the simulation, so that supercells, derived settings and spent flags stay
// with the copy; the settings' microscope (focus and aberrations edited for
// the scan) becomes the simulation's afterwards.
#include <utility>

#include "microscope/TMicroscope.h"
#include "simulation/stemcbed/TSTEMParameters.h"
#include "simulation/stemcbed/TSTEMResult.h"
#include "simulation/stemcbed/TSTEMSimulation.h"

bool TSimulation::RunSTEMCommand(QString& error)
{
    mSTEMResult.reset();
    if (!mSTEMParameters)
        mSTEMParameters = std::make_shared<TSTEMParameters>(this);
    mSTEMParameters->simulation = this;
    bool ok = false;
    const std::shared_ptr<const TSpecimen> cut = std::exchange(mSTEMSpecimen, nullptr);
    {
        TSTEMSimulation scan(*this, cut.get());
        scan.mRunControl = mRunControl;
        scan.mBatchLines = mSTEMBatchLines;
        ok = mSTEMDetectorSegments ? scan.ShowDetectorSegments(error) : scan.RunScan(error);
        mSTEMResult = scan.mSTEMResult;
    }
    mSTEMDetectorSegments = false;
    mSTEMBatchLines = false;
    if (mMicroscope)
        *mMicroscope = mSTEMParameters->microscope;
    if (!ok && mRunControl.stop && mRunControl.stop->load() && error.isEmpty())
        error = QStringLiteral("Calculation Canceled");
    return ok;
}
