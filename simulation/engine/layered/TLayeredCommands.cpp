// The commands of a layered simulation. Its potentials are the layers'
// files, so a simulation with its parameters set counts its potentials as
// present; the steps after them are those of every simulation.
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/layered/TLayeredSimulation.h"

namespace layered_commands {

bool Has(std::int16_t state, int bits) { return (state & bits) == bits; }

std::int16_t Effective(std::int16_t state)
{
    return (state & kStateParameters) ? std::int16_t(state | kStatePotentials) : state;
}

bool SaveAndShow(TSimulation& sim, TCommandCode what, QString& error)
{
    if (sim.mDocument && sim.mSaveAfterCommands && !sim.mDocument->Save(error))
        return false;
    if (sim.mRunControl.showResults)
        sim.mRunControl.showResults(what);
    return true;
}

bool Failed(const char* step, QString& error, const std::atomic<bool>* stop)
{
    if (stop && stop->load()) {
        error = QStringLiteral("Calculation Canceled");
    } else if (error != QLatin1String("No phase-grating sequence has been specified")) {
        const QString detail = error;
        error = QStringLiteral("An Error occurred while calculating the %1").arg(QLatin1String(step)) +
                (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
    }
    return false;
}

} // namespace layered_commands

bool TLayeredSimulation::GetCommandStatus(TCommandCode code, bool* enabled, bool* checked)
{
    using layered_commands::Has;
    (void)checked;
    // Asking never changes the state word.
    const std::int16_t s = layered_commands::Effective(mCalculationState);
    const bool n = !fLayers.stacking.empty();
    bool on = false;
    switch (code) {
    case 'calc': on = n && !Has(s, kStateExitWaves | kStateImages); break;
    case 'clxw': on = n && !(s & kStateExitWaves); break;
    case 'clim': on = n && (s & kStateExitWaves) && !(s & kStateImages); break;
    case 'ipwf': on = n && (s & kStateExitWaves) && !(s & kStateImagePlaneWaves); break;
    case 'ichi': on = n; break;
    case 'dppl': on = n && mStoreAmplitudes; break;
    // The stack's integrated pattern has its own calculation (TLayeredPattern.cpp)
    // and the command runs it: left off, the pattern could never be asked for.
    case 'indp': on = n; break;
    // 'parm' and 'eSpc' open the layered dialogs, not the atom-based ones.
    case 'dfpg': case 'opdp': case 'iscl': case 'magn': case 'mont': case 'parm': case 'eSpc': on = true; break;
    case 'stpg': on = !fLayers.layers.empty(); break;
    case 'clpp': case 'cwpo': case 'kcbd': case 'sadp': case 'stem': on = false; break;
    // The crystal-structure dialog does not apply to a stack of layers.
    case 'eCry': on = false; break;
    default:
        if (enabled)
            *enabled = false;
        return false;
    }
    if (enabled)
        *enabled = on;
    return true;
}

bool TLayeredSimulation::RunCommand(TCommandCode code, bool* handled, QString& error)
{
    using layered_commands::Failed;
    const std::atomic<bool>* stop = mRunControl.stop;
    mCalculationState = layered_commands::Effective(mCalculationState);
    switch (code) {
    case 'calc': {
        if (handled)
            *handled = true;
        bool newExitWaves = false;
        if (!(mCalculationState & kStateExitWaves)) {
            if (!CalculateExitWaveFunctions(mRunControl.report, error))
                return Failed("Exit Waves", error, stop);
            mCalculationState = kStateParameters | kStatePotentials | kStateExitWaves;
            newExitWaves = true;
        }
        if (!(mCalculationState & kStateImages)) {
            if (!CalculateImages(error))
                return Failed("Images", error, stop);
            mCalculationState = std::int16_t(mCalculationState | kStateImages);
        } else if (!newExitWaves) {
            return true;
        }
        return layered_commands::SaveAndShow(*this, 'clim', error);
    }
    case 'clxw':
        if (handled)
            *handled = true;
        if (!CalculateExitWaveFunctions(mRunControl.report, error))
            return Failed("Exit Waves", error, stop);
        mCalculationState = kStateParameters | kStatePotentials | kStateExitWaves;
        return layered_commands::SaveAndShow(*this, code, error);
    case 'indp':
        if (fLayers.stacking.empty()) {
            if (handled)
                *handled = true;
            error = QStringLiteral("No phase-grating sequence has been specified");
            return false;
        }
        return TSimulation::RunCommand(code, handled, error);
    case 'clpp': case 'cwpo': case 'kcbd': case 'sadp': case 'stem':
        // Not steps of a layered simulation.
        if (handled)
            *handled = true;
        return true;
    default:
        return TSimulation::RunCommand(code, handled, error);
    }
}
