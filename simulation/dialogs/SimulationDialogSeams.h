#pragma once
// The seams of SimulationDialogs.h as the dialogs read them.
#include "simulation/dialogs/SimulationDialogs.h"

// Null until the simulation windows install the microscope dialog.
TMicroscopeDialogRunner MicroscopeDialogRunner();
// The user's microscopes; empty without a provider.
QList<TMicroscopeListEntry> DefinedMicroscopes();
