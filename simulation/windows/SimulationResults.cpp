#include "simulation/windows/SimulationResults.h"

#include "image/TArray.h"
#include "simulation/engine/ExitWaveOutputSettings.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/layered/TLayeredSimulation.h"

#include <cmath>

namespace SimulationResultsFile {

const char* SuffixOf(int kind)
{
    switch (kind) {
    case kResultPotential: return ".pout";
    case kResultImage: return ".iout";
    default: return IsImagePlaneWaveKind(kind) ? ".hout" : ".mout";
    }
}

// The part of a complex wave the kind asks for, as a real array; phases
// in 0 ... 2 pi when fullCircle, else -pi ... pi.
void TakePart(TArray& a, int kind, bool fullCircle)
{
    if (!a.IsComplex() || kind == kResultExitWave || kind == kResultImagePlaneWave)
        return;
    switch (kind) {
    case kResultExitWaveAmplitude:
    case kResultImagePlaneWaveAmplitude: a.Modulus(false); break;
    case kResultExitWavePhase: a.Phase(fullCircle); break;
    case kResultImagePlaneWavePhase: a.Phase(false); break;
    default: a.ModulusSquared(false); break;
    }
}

} // namespace SimulationResultsFile

bool IsExitWaveKind(int kind) { return kind >= kResultExitWave && kind <= kResultExitWavePhase; }
bool IsImagePlaneWaveKind(int kind) { return kind >= kResultImagePlaneWave && kind <= kResultImagePlaneWavePhase; }

int PresentResults(const TSimulation& sim)
{
    int state = sim.CalculationState();
    // A layered simulation's potentials are its layer files, there once its parameters are set.
    if (sim.mLayered && (state & kStateParameters))
        state |= kStatePotentials;
    return state;
}

int ThicknessCount(const TSimulation& sim) { return std::max(1, int(sim.OutputThicknesses().size())); }
int FocusCount(const TSimulation& sim) { return std::max(1, int(sim.FocusValues().size())); }

int ResultCount(TSimulation& sim, int kind)
{
    if (kind == kResultPotential) {
        // A layered simulation's potentials are its layers' files, one each.
        if (auto* layered = dynamic_cast<TLayeredSimulation*>(&sim))
            return std::max(1, layered->GetNumberOfLayers());
        TResultFileReader reader;
        QString error;
        if (reader.Open(sim.ResultFilePath(QStringLiteral(".pout")), sim.ResultExpectation(), false, error) &&
            reader.ItemCount() > 0)
            return reader.ItemCount();
        return std::max(1, int(sim.mSlicesPerCell));
    }
    if (IsExitWaveKind(kind))
        return ThicknessCount(sim);
    if (kind == kResultImage || IsImagePlaneWaveKind(kind))
        return ThicknessCount(sim) * FocusCount(sim);
    return 0;
}

float ResultThickness(const TSimulation& sim, int kind, int index)
{
    const std::vector<float> t = sim.OutputThicknesses();
    // Images, image-plane waves and the records of potentials count thickness by
    // index div F (the output thickness of the index); exit waves by the index.
    int i = index;
    if (kind == kResultImage || IsImagePlaneWaveKind(kind) || kind == kResultPotential)
        i = index / FocusCount(sim);
    return i >= 0 && i < int(t.size()) ? t[size_t(i)] : 0.0f;
}

float ResultFocus(const TSimulation& sim, int kind, int index)
{
    if (kind != kResultImage && !IsImagePlaneWaveKind(kind))
        return 0.0f;
    const std::vector<float> f = sim.FocusValues();
    const int j = index % FocusCount(sim);
    return j >= 0 && j < int(f.size()) ? f[size_t(j)] : 0.0f;
}

bool ReadSimulationResult(TSimulation& sim, int kind, int index, bool transform, TArray& out, QString& error)
{
    using namespace SimulationResultsFile;
    if (kind < kResultPotential || kind > kResultImagePlaneWavePhase) {
        error = QStringLiteral("Unknown result kind %1").arg(kind);
        return false;
    }
    if (kind == kResultPotential) {
        if (auto* layered = dynamic_cast<TLayeredSimulation*>(&sim))
            return layered->ReadLayerPotential(index, transform ? 1 : 0, out, error);
    }
    const QString path = sim.ResultFilePath(QLatin1String(SuffixOf(kind)));
    // Headerless files: images and potentials real, waves complex.
    const bool complex = kind != kResultImage && kind != kResultPotential;
    TResultFileReader reader;
    if (!reader.Open(path, sim.ResultExpectation(), complex, error))
        return false;
    if (index < 0 || index >= reader.ItemCount()) {
        error = QStringLiteral("Result # %1 is not in %2 (it holds %3)").arg(index + 1).arg(path).arg(reader.ItemCount());
        return false;
    }
    if (!reader.ReadItem(index, out, error))
        return false;
    // The display choices (frequency limit, full-circle phase) shape the
    // complex wave and the real-space parts; a part asked for in Fourier
    // space is the spectrum of the plain part, on the half circle.
    const TExitWaveOutputSettings& settings = ExitWaveOutputSettings();
    const bool partSpectrum = transform && kind != kResultExitWave;
    if (IsExitWaveKind(kind) && !partSpectrum)
        sim.BandLimitExitWave(out, settings.bandLimited, settings.bandLimit);
    TakePart(out, kind, !transform && settings.phaseZeroToTwoPi);
    if (transform) {
        if (!out.IsComplex())
            out.ToComplex();
        out.FFT();
    }
    return true;
}

QString ResultReadFailure(int kind, const QString& error)
{
    const char* what = "Could not load the requested Exit Wave Function.";
    if (kind == kResultPotential)
        what = "Could not load the Potential.";
    else if (kind == kResultImage)
        what = "Could not load the requested Image.";
    else if (kind == kResultImagePlaneWave)
        what = "Could not load the requested Image Plane Wave Function.";
    return error.isEmpty() ? QString::fromLatin1(what) : QString::fromLatin1(what) + QStringLiteral("\n") + error;
}
