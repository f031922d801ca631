/*
 * Keeps one simulated picture up to date while its lens, thickness or tilt is steered, working on
 * a private clone of the simulation. Prepare must succeed before a recalculation; it clones, loads
 * the work arrays and forms the first result. A recalculation lets the clone compute from its own
 * fields and updates fMode only on success. The record name is state too: fName is searched to
 * choose the mode of a later change, so the text made by LiveRecordName and the words looked for
 * by the two LiveModeFor functions must agree.
 */
#include "simulation/engine/LiveImage.h"

#include <cmath>

#include "microscope/TMicroscope.h"
#include "simulation/engine/LiveArrays.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"

// Defaulted here, where TSimulation is a complete type, because the unique_ptr member has to be
// able to delete it.
TLiveImage::TLiveImage() = default;
TLiveImage::~TLiveImage() = default;

// Options, thread count and stop flag are kept in this object and copied to the clone, so they may
// be set before Prepare and survive Free. The flag is passed as a pointer and has to outlive its
// use.
void TLiveImage::PushSettings()
{
    if (!fSimulation)
        return;
    fSimulation->mRunControl.threads = fThreads;
    if (TLiveArrays* live = fSimulation->LiveArrays()) {
        live->options = fOptions;
        live->threads = fThreads;
        live->stop = fStop;
    }
}

bool TLiveImage::Prepare(const TSimulation& simulation, const TLiveSource& source, QString& error)
{
    Free();
    std::unique_ptr<TSimulation> copy(simulation.Clone());
    copy->mRunControl.threads = fThreads;
    if (!copy->PrepareLiveImage(source, error))
        return false;
    fSimulation = std::move(copy);
    fKind = source.kind;
    fIndex = source.index;
    fMode = source.mode;
    // Needs fSimulation in place, since Focus() and Thickness() read the clone.
    fName = source.name.isEmpty() ? LiveRecordName(fKind, fMode, fIndex, Focus(), Thickness()) : source.name;
    // Must come before FormLiveOutput, or the first result would be formed without the caller's
    // options and stop flag.
    PushSettings();
    if (!fSimulation->FormLiveOutput(fMode, error)) {
        Free();
        return false;
    }
    return true;
}

bool TLiveImage::IsPrepared() const
{
    return fSimulation && fSimulation->LiveArrays();
}

void TLiveImage::Free()
{
    if (fSimulation)
        fSimulation->FreeLiveArrays();
    fSimulation.reset();
}

TSimulation* TLiveImage::Simulation() const { return fSimulation.get(); }
TMicroscope* TLiveImage::Microscope() const { return fSimulation ? fSimulation->mMicroscope : nullptr; }

void TLiveImage::SetOptions(const TLiveOutputOptions& options)
{
    fOptions = options;
    PushSettings();
}

void TLiveImage::SetThreads(int threads)
{
    fThreads = threads;
    PushSettings();
}

void TLiveImage::SetStop(const std::atomic<bool>* stop)
{
    fStop = stop;
    PushSettings();
}

bool TLiveImage::RecalculateForMicroscope(QString& error)
{
    if (!IsPrepared()) {
        error = QStringLiteral("The live image was not prepared");
        return false;
    }
    PushSettings();
    // Image-plane waves stay what they are; everything else becomes the image.
    const int mode = LiveModeForMicroscopeChange(Name());
    if (!fSimulation->RecalculateLiveImage(mode, error))
        return false;
    fMode = mode;
    // An exit wave turned into an image gets an image name here while fKind stays kRecordExitWave.
    // A later thickness change then finds no known word in that name and goes back to the complex
    // exit wave.
    fName = LiveRecordName(fKind, fMode, fIndex, Focus(), Thickness(), TLiveNaming::kMicroscopeChange);
    return true;
}

bool TLiveImage::SetFocus(float focus, QString& error)
{
    if (!IsPrepared()) {
        error = QStringLiteral("The live image was not prepared");
        return false;
    }
    fSimulation->mMicroscope->focus = focus;
    return RecalculateForMicroscope(error);
}

bool TLiveImage::RecalculateForThickness(float thickness, QString& error)
{
    if (!IsPrepared()) {
        error = QStringLiteral("The live image was not prepared");
        return false;
    }
    const int mode = LiveModeForThicknessChange(fKind, Name());
    // Mode 0 marks a kind with no wave to recompute; that counts as success and leaves the result
    // alone.
    if (mode == 0)
        return true;
    PushSettings();
    const float before = fSimulation->mLiveThickness;
    // RecalculateLiveWave takes no thickness argument, so the field has to be set before the call.
    fSimulation->mLiveThickness = thickness;
    if (!fSimulation->RecalculateLiveWave(mode, error)) {
        fSimulation->mLiveThickness = before;  // the shown result still belongs to the old thickness
        return false;
    }
    fMode = mode;
    fName = LiveRecordName(fKind, fMode, fIndex, Focus(), Thickness(), TLiveNaming::kThicknessChange);
    return true;
}

bool TLiveImage::RecalculateForTilt(double h0, double k0, double tilt, double azimuth, QString& error)
{
    if (!IsPrepared()) {
        error = QStringLiteral("The live image was not prepared");
        return false;
    }
    int mode = 0;
    if (fKind == kRecordImage)
        mode = kLiveImage;
    else if (fKind == kRecordExitWave)
        mode = LiveModeForThicknessChange(fKind, Name());
    if (mode == 0)
        return true;
    PushSettings();
    // The four entries are h0, k0, tilt and azimuth in that order, saved so that a failure can
    // restore them together.
    double before[4];
    for (int i = 0; i < 4; ++i)
        before[i] = fSimulation->mLaueCircle[i];
    const double now[4] = {h0, k0, tilt, azimuth};
    for (int i = 0; i < 4; ++i)
        fSimulation->mLaueCircle[i] = now[i];
    if (!fSimulation->RecalculateLiveWaveForTilt(mode, error)) {
        for (int i = 0; i < 4; ++i)
            fSimulation->mLaueCircle[i] = before[i];
        return false;
    }
    // fName stays as it is: the record text holds index, focus and thickness but no tilt.
    fMode = mode;
    return true;
}

int TLiveImage::Kind() const { return fKind; }
int TLiveImage::Mode() const { return fMode; }
int TLiveImage::Index() const { return fIndex; }
float TLiveImage::Focus() const { return fSimulation ? fSimulation->mLiveFocus : 0.0f; }
float TLiveImage::Thickness() const { return fSimulation ? fSimulation->mLiveThickness : 0.0f; }

int TLiveImage::BeamCount() const
{
    const TLiveArrays* live = fSimulation ? fSimulation->LiveArrays() : nullptr;
    return live ? live->beams.Count() : 0;
}

const TArray& TLiveImage::Result() const
{
    const TLiveArrays* live = fSimulation ? fSimulation->LiveArrays() : nullptr;
    // The reference points into the clone's work arrays, so it must not be held across Free or a
    // new Prepare.
    return live ? live->result : fEmpty;
}

QString TLiveImage::Name() const
{
    return fName;
}

double TLiveImage::PhysicalWidth() const
{
    const TSpecimen* s = fSimulation ? fSimulation->mSpecimen : nullptr;
    return s ? s->a * std::sin(s->beta) : 0.0;
}

double TLiveImage::PhysicalHeight() const
{
    const TSpecimen* s = fSimulation ? fSimulation->mSpecimen : nullptr;
    return s ? s->b * std::sin(s->alpha) : 0.0;
}

float TLiveImage::CellAngle() const
{
    const TSpecimen* s = fSimulation ? fSimulation->mSpecimen : nullptr;
    return s ? s->GetCellAngle() : 90.0f;
}

int LiveModeForMicroscopeChange(const QString& name)
{
    // The "Image WF" prefix is part of the test, so an exit wave named "XWF Phase at 50.0A" falls
    // through to kLiveImage.
    if (name.contains(QLatin1String("Image WF Complex")))
        return kLiveImageWaveComplex;
    if (name.contains(QLatin1String("Image WF Intensity")))
        return kLiveImageWaveIntensity;
    if (name.contains(QLatin1String("Image WF Amplitude")))
        return kLiveImageWaveAmplitude;
    if (name.contains(QLatin1String("Image WF Phase")))
        return kLiveImageWavePhase;
    return kLiveImage;
}

int LiveModeForThicknessChange(int kind, const QString& name)
{
    if (kind == kRecordImage) {
        // Here the word alone decides and the first match wins: "Image WF Phase # 2, F = -600A, T
        // = 50A" gives kLiveImageWavePhase, a plain "Image # 2" name gives kLiveImage.
        if (name.contains(QLatin1String("Complex")))
            return kLiveImageWaveComplex;
        if (name.contains(QLatin1String("Amplitude")))
            return kLiveImageWaveAmplitude;
        if (name.contains(QLatin1String("Phase")))
            return kLiveImageWavePhase;
        if (name.contains(QLatin1String("Intensity")))
            return kLiveImageWaveIntensity;
        return kLiveImage;
    }
    if (kind == kRecordExitWave) {
        if (name.contains(QLatin1String("Complex")))
            return kLiveExitWaveComplex;
        if (name.contains(QLatin1String("Amplitude")))
            return kLiveExitWaveAmplitude;
        if (name.contains(QLatin1String("Phase")))
            return kLiveExitWavePhase;
        if (name.contains(QLatin1String("Intensity")) || name.contains(QLatin1String("ExitWave")))
            return kLiveExitWaveIntensity;
        return kLiveExitWaveComplex;
    }
    return 0;
}

QString LiveRecordName(int kind, int mode, int index, float focus, float thickness, TLiveNaming naming)
{
    // The order follows both runs of wave modes, so one table serves them: 9 - 7 and 4 - 2 both
    // pick entry 2, "Amplitude".
    static const char* const kWaveKinds[] = {"Complex", "Intensity", "Amplitude", "Phase"};
    if (mode >= kLiveImageWaveComplex && mode <= kLiveImageWavePhase)
        return QString::asprintf("Image WF %s # %d, F = %.0fA, T = %.0fA", kWaveKinds[mode - kLiveImageWaveComplex],
                                 index, double(focus), double(thickness));
    if (kind == kRecordExitWave && mode >= kLiveExitWaveComplex && mode <= kLiveExitWavePhase)
        return QString::asprintf("XWF %s at %.1fA", kWaveKinds[mode - kLiveExitWaveComplex], double(thickness));
    // The three forms differ only in their commas. Focus and thickness are rounded to whole A, so
    // the exact values cannot be read back from the text.
    const char* format = "Image # %d F = %.0fA T = %.0fA";
    if (naming == TLiveNaming::kMicroscopeChange)
        format = "Image # %d F = %.0fA, T = %.0fA";
    else if (naming == TLiveNaming::kThicknessChange)
        format = "Image # %d, F = %.0fA, T = %.0fA";
    return QString::asprintf(format, index, double(focus), double(thickness));
}
