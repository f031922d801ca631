#include "simulation/engine/refinement/TRefinementSimulation.h"

#include <cmath>

#include "core/Rounding.h"
#include "image/FFTPlans.h"
#include "simulation/engine/Multislice.h"
#include "simulation/engine/ParallelBlocks.h"
#include "simulation/engine/ProjectedPotential.h"
#include "simulation/engine/TSpecimen.h"

TRefinementSimulation::TRefinementSimulation(const TSimulation& source) : TSimulation(source)
{
    // The copy owns its specimen and microscope; the source's document keeps its own.
    mCalculationState = source.CalculationState();
    mThickness = mThicknessStart;
    mFocus = mFocusStart;
    mStoreAmplitudes = false;
    if (mMicroscope)
        fSavedMicroscope = *mMicroscope;
}

TRefinementSimulation::~TRefinementSimulation() = default;

bool TRefinementSimulation::InitialisePotentials(QString& error)
{
    if (!CalculateNewPotential(error))
        return false;
    fAccepted = fSlices;
    mCalculationState = kStateParameters | kStatePotentials;
    return true;
}

bool TRefinementSimulation::CalculateNewPotential(QString& error)
{
    std::vector<std::shared_ptr<const TArray>> list;
    TPotentialRunControl control;
    control.threads = mRunControl.threads;
    control.stop = mRunControl.stop;
    if (!CalculatePotentialList(list, control, error)) {
        if (error.isEmpty())
            error = QStringLiteral("An Error occurred while calculating the Potential");
        return false;
    }
    if (list.empty()) {
        error = QStringLiteral("An Error occurred while calculating the Potential");
        return false;
    }
    std::vector<TArray> slices;
    slices.reserve(list.size());
    for (const auto& s : list) {
        slices.push_back(*s);
        slices.back().ToComplex();
    }
    fSlices = std::move(slices);
    fTransmissionPending = true;
    fPropagatorPending = true;  // the sampling may have changed with the specimen
    return true;
}

void TRefinementSimulation::AcceptPotential()
{
    fAccepted = fSlices;
}

void TRefinementSimulation::RevertPotential()
{
    if (fAccepted.empty())
        return;
    fSlices = fAccepted;
    fTransmissionPending = true;
}

int TRefinementSimulation::SliceCountForThickness() const
{
    if (!(mSliceThickness > 0.0f))
        return 0;
    return std::max(0, RoundToInt(double(mThickness) / double(mSliceThickness)));
}

void TRefinementSimulation::DropWorkArrays()
{
    fPropagator.reset();
    fWave.reset();
    fTransmission.clear();
    fTransmissionPending = true;
    fPropagatorPending = true;
}

bool TRefinementSimulation::Multislice(int slices, QString& error)
{
    if (fSlices.empty()) {
        error = QStringLiteral("The potentials have not been calculated");
        return false;
    }
    const TMultisliceSetup setup = MultisliceSetup();
    const int w = fSlices.front().Width(), h = fSlices.front().Height();
    // Arrays dropped by a stop, or never made, are made here.
    if (!fPropagator || fPropagatorPending) {
        auto p = std::make_unique<TArray>(1, 1, TArray::kComplex);
        TMultisliceSetup s = setup;
        s.width = w;
        s.height = h;
        if (!MakePropagator(s, *p, true, error))
            return false;
        fPropagator = std::move(p);
        fPropagatorPending = false;
    }
    if (fTransmissionPending || fTransmission.size() != fSlices.size()) {
        std::vector<TArray> t = fSlices;
        const bool done = RunParallelBlocks(int(t.size()), mRunControl.threads, [&](int i) {
            MakePhaseGrating(t[std::size_t(i)], setup.sigma, setup.sliceThickness, setup.absorption);
        }, mRunControl.stop);
        if (!done) {
            DropWorkArrays();
            error = QStringLiteral("Calculation Canceled");
            return false;
        }
        fTransmission = std::move(t);
        fTransmissionPending = false;
    }
    if (!fWave || fWave->Width() != w || fWave->Height() != h)
        fWave = std::make_unique<TArray>(w, h, TArray::kComplex);
    if (!fWave->HasData()) {
        error = QStringLiteral("Not enough memory for a wave of %1 x %2").arg(w).arg(h);
        DropWorkArrays();
        return false;
    }
    *fWave = std::complex<float>(1.0f, 0.0f);
    const int n = w * h;
    for (int s = 0; s < slices; ++s) {
        if (mRunControl.stop && mRunControl.stop->load()) {
            DropWorkArrays();
            error = QStringLiteral("Calculation Canceled");
            return false;
        }
        float* d = fWave->Data();
        MultiplyComplexInPlace(d, fTransmission[std::size_t(s) % fTransmission.size()].Data(), n, mRunControl.threads);
        ForwardFFTOfBuffer(d, w, h);
        MultiplyComplexInPlace(d, fPropagator->Data(), n, mRunControl.threads);
        InverseFFTOfBuffer(d, w, h);
    }
    fWave->ResetCaches();
    return true;
}

bool TRefinementSimulation::CalculateInitialExitWaveFunction(QString& error)
{
    if (!Multislice(SliceCountForThickness(), error))
        return false;
    ForwardFFTOfBuffer(fWave->Data(), fWave->Width(), fWave->Height());
    fWave->ResetCaches();
    if (!fSavedWave)
        fSavedWave = std::make_unique<TArray>(*fWave);
    return true;
}

bool TRefinementSimulation::CalculateNewExitWaveFunction(QString& error)
{
    if (!Multislice(std::max(1, SliceCountForThickness()), error))
        return false;
    ForwardFFTOfBuffer(fWave->Data(), fWave->Width(), fWave->Height());
    fWave->ResetCaches();
    return true;
}

void TRefinementSimulation::SaveExitWave()
{
    if (fWave)
        fSavedWave = std::make_unique<TArray>(*fWave);
}

void TRefinementSimulation::RestoreExitWave()
{
    if (fSavedWave)
        fWave = std::make_unique<TArray>(*fSavedWave);
}

void TRefinementSimulation::SaveParameters()
{
    for (int i = 0; i < 4; ++i)
        fSavedTilt[i] = mLaueCircle[i];
    fSavedThickness = mThickness;
    fSavedFocus = mFocus;
    if (mMicroscope)
        fSavedMicroscope = *mMicroscope;
}

void TRefinementSimulation::RestoreParameters()
{
    bool moved = false;
    for (int i = 0; i < 4; ++i) {
        moved = moved || mLaueCircle[i] != fSavedTilt[i];
        mLaueCircle[i] = fSavedTilt[i];
    }
    if (moved)
        fPropagatorPending = true;
    mThickness = fSavedThickness;
    mFocus = fSavedFocus;
    if (mMicroscope)
        *mMicroscope = fSavedMicroscope;
}
