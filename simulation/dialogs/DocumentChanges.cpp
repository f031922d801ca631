/*
 * Carries the values a dialog has stored through the rest of the document. LoweredState and
 * Invalidate decide which results still count, while ApplyDocumentChanges and
 * RefreshSimulationParameters copy and derive the working values. The two paths are separate, so a
 * caller whose change affects both has to call both. ApplyDocumentChanges goes from crystal to
 * specimen to wavelength to simulation, because the later steps read what the earlier ones
 * produce.
 */
#include "simulation/dialogs/DocumentChanges.h"

#include <algorithm>

#include "crystal/model/TCrystal.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/ExitWaveOutputSettings.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"

// The middle grades only clear bits: a word of 31 becomes 7 for kImages and 3 for kExitWaves. kAll
// does not look at the old word and gives 1.
std::uint16_t LoweredState(std::uint16_t state, TInvalidation grade)
{
    switch (grade) {
    case TInvalidation::kNone:
        return state;
    case TInvalidation::kImages:
        return std::uint16_t(state & ~(kStateImages | kStateImagePlaneWaves));
    case TInvalidation::kExitWaves:
        return std::uint16_t(state & ~(kStateExitWaves | kStateImages | kStateImagePlaneWaves));
    case TInvalidation::kAll:
        return kStateParameters;
    }
    return state;
}

void Invalidate(TSimulationDocument& doc, TInvalidation grade)
{
    if (grade == TInvalidation::kNone)
        return;
    // When there is a simulation its word is the one lowered; the document's own copy is used only
    // without one.
    const std::uint16_t current =
        doc.Simulation() ? std::uint16_t(doc.Simulation()->CalculationState()) : doc.calculationState;
    doc.SetCalculationState(LoweredState(current, grade));
    doc.parametersChanged = true;
    doc.modified = true;
}

void RefreshSimulationParameters(TSimulation& sim)
{
    if (TMicroscope* m = sim.mMicroscope) {
        float sigma = 0.0f;
        // Only the wavelength is kept; sigma is a local that receives the second result and is
        // dropped.
        ElectronWavelengthAndSigma(m->voltage, &sim.mWavelength, &sigma);
        sim.mOpticAxis[0] = m->opticAxisHK[0];
        sim.mOpticAxis[1] = m->opticAxisHK[1];
        sim.mOpticAxis[2] = m->opticAxisTilt;
        sim.mOpticAxis[3] = m->opticAxisAngle;
    }
    TSpecimen* s = sim.mSpecimen;
    if (s) {
        sim.mZoneAxis[0] = s->zoneAxis.x;
        sim.mZoneAxis[1] = s->zoneAxis.y;
        sim.mZoneAxis[2] = s->zoneAxis.z;
        sim.mZoneAxis[3] = s->zoneAxis.w;
        sim.mLaueCircle[0] = s->laueCircleH;
        sim.mLaueCircle[1] = s->laueCircleK;
        sim.mLaueCircle[2] = s->laueCircleTilt;
        sim.mLaueCircle[3] = s->laueCircleAngle;
        sim.mCompleteCell = s->completeCell;
        sim.mGMax = s->gMax;
        // ComputeSampling works on local copies, so g-max and the sampling sizes change only when
        // it succeeds. On failure the simulation keeps the specimen's g-max, its earlier sizes and
        // whatever message the call left.
        float g = sim.mGMax;
        int w = 0, h = 0, d = 0;
        // A layered simulation's sampling is that of its layers' potential files.
        if (!sim.mLayered && ComputeSampling(*s, g, w, h, d, sim.mSamplingMessage)) {
            sim.mGMax = g;
            sim.mSamplingWidth = w;
            sim.mSamplingHeight = h;
            sim.mSamplingDepth = d;
            sim.mSamplingMessage.clear();
        }
        // At least one slice per cell is kept, so a stored 0 becomes 1. With 4 slices per cell,
        // thicknesses count in 4 slices for a complete cell or subslicing, otherwise in 1.
        sim.mSlicesPerCell = std::max<int>(1, s->slicesPerCell);
        sim.mThicknessSlices = (sim.mCompleteCell || s->subSlicing) ? sim.mSlicesPerCell : 1;
        // Snapped to whole slices (unless already checked), with its warnings.
        sim.SetOutputThicknessesSnapped(s->thicknessStart, s->thicknessEnd, s->thicknessIncrement, -1);
        sim.mStoreAmplitudes = s->storeAmplitudes;
        // Emptied before the test, so that switching stored amplitudes off also removes the beams
        // of the previous refresh.
        sim.mReflections.clear();
        sim.mNumStoredReflections = 0;
        if (s->storeAmplitudes) {
            // The stored count is capped by the shortest index list: a count of 10 with lists of 8
            // reads 8 beams and never runs past an end.
            const int n = std::min<int>({int(s->numStoredBeams), int(s->storedBeamH.size()),
                                         int(s->storedBeamK.size()), int(s->storedBeamL.size())});
            for (int i = 0; i < n; ++i)
                sim.mReflections.push_back(
                    {double(s->storedBeamH[i]), double(s->storedBeamK[i]), double(s->storedBeamL[i]), 0.0});
            sim.mNumStoredReflections = n;
        }
    }
    // From here on no specimen is needed. The reset comes last because it takes the g-max settled
    // above.
    sim.UpdateDefocusRange();
    // A refreshed simulation starts its exit-wave display without a band limit.
    ResetExitWaveOutputSettings(sim.mGMax);
}

void ApplyDocumentChanges(TSimulationDocument& doc, bool rebuildCrystal, bool rederiveSpecimen)
{
    TCrystal* crystal = doc.Crystal();
    TSpecimen* specimen = doc.Specimen();
    if (rebuildCrystal && crystal) {
        crystal->Rebuild();
        crystal->structureChanged = false;
    }
    // A rebuilt crystal always leads to a new cut, whatever rederiveSpecimen says, since the old
    // specimen came from the crystal before the rebuild.
    if ((rebuildCrystal || rederiveSpecimen) && specimen && crystal)
        specimen->SetCrystal(crystal);
    if (TMicroscope* m = doc.Microscope())
        m->UpdateWavelength();
    if (TSimulation* sim = doc.Simulation())
        RefreshSimulationParameters(*sim);
}

// The return value speaks only of the state word: the zone and the axes flag are reset even when
// the result is false.
bool ResetLayeredZone(TSimulationDocument& doc)
{
    if (TCrystal* crystal = doc.Crystal())
        crystal->hexagonalAxes = false;
    if (TSpecimen* specimen = doc.Specimen()) {
        specimen->zoneAxis = TVector{0, 0, 1, 0};
        const double zone[4] = {0, 0, 1, 0};
        std::copy(zone, zone + 4, specimen->hexZoneAxis);
    }
    const std::uint16_t parametersAndPotentials = kStateParameters | kStatePotentials;
    // The match is exact, so a word of 7, which also has exit waves, returns false and is left as
    // it is.
    if (!doc.Simulation() || doc.Simulation()->CalculationState() != parametersAndPotentials)
        return false;
    doc.SetCalculationState(parametersAndPotentials);
    return true;
}
