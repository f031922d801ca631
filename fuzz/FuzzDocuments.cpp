// The fuzz targets' steps for the documents and data files the program opens
// beside images: structure files opened as simulation documents, the
// simulation's result and amplitude files and the FFT wisdom file, each read
// the way the program reads it.
#include "fuzz/FuzzTargets.h"

#include "core/Alerts.h"
#include "image/ArrayMemory.h"
#include "image/FFTPlans.h"
#include "image/FFTWisdom.h"
#include "image/TImage.h"
#include "simulation/engine/BeamAmplitudes.h"
#include "simulation/engine/EngineWarmUp.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/ZoneAxisCell.h"

namespace {
// The readers' alerts would otherwise go to stderr once per input.
void DropAlert(const QString&) {}
} // namespace

void SetUpDocumentFuzzing()
{
    SetAlertHandler(&DropAlert);
    // Zone cells of tens of thousands of atoms take minutes under the sanitizers; the
    // refusal of a larger one is reached all the same.
    SetZoneCellAtomLimit(4000);
    // Plans estimated at once: measuring every size an input asks for would take the
    // run's time, and the plans' quality is not what is tested here.
    SetFFTPlanningRigor(FFTRigor::Estimate);
}

void FuzzSimulationDocument(const QString& path)
{
    QString error;
    std::unique_ptr<TSimulationDocument> doc = TSimulationDocument::Open(path, error);
    // Saving is the next thing a user does with a document: its text must come out whole.
    if (doc)
        (void)doc->FormatText(false);
    // The opened document warms the engine up for its size in the background: let that
    // end within this input, then drop what it kept (plans, planner knowledge, buffers),
    // so that sizes of earlier inputs do not pile up over millions of runs.
    doc.reset();
    WaitForSimulationWarmUp();
    WaitForBackgroundFFTPlanning();
    ClearFFTPlanCache();
    ForgetFFTWisdom();
    ReleaseReusableArrayBuffers();
}

void FuzzResultFile(const QString& path)
{
    TResultFileContents contents;
    QString error;
    (void)ReadResultFileItems(path, contents, error);
}

void FuzzAmplitudeFile(const QString& path)
{
    for (const bool layered : {false, true}) {
        TAmplitudeFile data;
        QString error;
        (void)ReadAmplitudeFile(path, data, error, layered);
    }
}

void FuzzWisdomFile(const QString& path)
{
    QString error;
    if (ReadFFTWisdomFile(path, error))
        ForgetFFTWisdom(); // knowledge of one input must not pile up over millions
}
