/*
 * Holds the microscope dialog and microscope list that other code installs, and hands them to the
 * dialogs.
 */
#include "simulation/dialogs/SimulationDialogs.h"
#include "simulation/dialogs/SimulationDialogSeams.h"

namespace {
TMicroscopeDialogRunner gMicroscopeDialogRunner = nullptr;
// The function-local static is built on first use, so a provider can be installed during static
// initialisation too.
TMicroscopeListProvider& ListProvider()
{
    static TMicroscopeListProvider provider;
    return provider;
}
} // namespace

void SetMicroscopeDialogRunner(TMicroscopeDialogRunner runner) { gMicroscopeDialogRunner = runner; }
TMicroscopeDialogRunner MicroscopeDialogRunner() { return gMicroscopeDialogRunner; }

void SetMicroscopeListProvider(TMicroscopeListProvider provider) { ListProvider() = std::move(provider); }
QList<TMicroscopeListEntry> DefinedMicroscopes()
{
    return ListProvider() ? ListProvider()() : QList<TMicroscopeListEntry>();
}
