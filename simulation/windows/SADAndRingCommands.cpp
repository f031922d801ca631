#include "simulation/windows/SADAndRingCommands.h"

#include <memory>

#include <QAction>
#include <QFileInfo>

#include "crystal/model/TCrystal.h"
#include "diffraction/TRecipLattice.h"
#include "diffraction/ui/DiffractionWindows.h"
#include "diffraction/ui/PatternOptionDialogs.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/windows/TDisplayWindow.h"

void ConnectSADAndRingCommands(TDisplayWindow& window)
{
    if (QAction* a = window.FindAction("actionCalculate_SAD_Pattern"))
        QObject::connect(a, &QAction::triggered, &window, [&window] { window.handleCommand(int('sadp')); });
    if (QAction* a = window.FindAction("actionCalculate_Ring_Pattern"))
        QObject::connect(a, &QAction::triggered, &window, [&window] { window.handleCommand(int('ring')); });
}

bool SADAndRingAvailable(const TDisplayWindow& window)
{
    const TSimulationDocument* doc = window.Document();
    return doc && !doc->layered && doc->Crystal() && doc->Crystal()->basisAtomCount > 0;
}

bool RunSADOrRingCommand(TDisplayWindow& window, std::uint32_t code)
{
    TSimulationDocument* doc = window.Document();
    TSimulation* sim = window.Simulation();
    if (!SADAndRingAvailable(window) || !sim || (code != 'sadp' && code != 'ring'))
        return false;
    const bool sad = code == 'sadp';
    const QString stem = QFileInfo(sim->mDocumentPath).completeBaseName();
    // The pattern turns its own copy of the crystal; the document's stays as it is.
    auto lattice = std::make_unique<TRecipLattice>(new TCrystal(*doc->Crystal()), sad ? TRecipLattice::kSAD
                                                                                       : TRecipLattice::kRing,
                                                   true);
    lattice->SetTitle((sad ? QStringLiteral("Kinematical SAD Pattern ") : QStringLiteral("Ring Pattern ")) + stem);
    lattice->SetMicroscope(sim->mMicroscope);
    if (sad) {
        lattice->zoneU = sim->mZoneAxis[0];
        lattice->zoneV = sim->mZoneAxis[1];
        lattice->zoneW = sim->mZoneAxis[2];
        lattice->zoneSpare = sim->mZoneAxis[3];
        const double zone[4] = {lattice->zoneU, lattice->zoneV, lattice->zoneW, lattice->zoneSpare};
        if (zone[0] != 0.0 || zone[1] != 0.0 || zone[2] != 0.0)
            lattice->SetZoneAxis(zone);
    }
    const bool accepted =
        sad ? RunSADPatternOptionsDialog(*lattice, &window,
                                         QStringLiteral("Calculate Selected Area Diffraction Pattern for ") + stem)
            : RunRingPatternOptionsDialog(*lattice, &window, QStringLiteral("Calculate Ring Pattern for ") + stem);
    if (!accepted)
        return false;
    const QString title = lattice->patternTitle;
    return ShowDiffractionWindow(lattice.release(), title) != nullptr;
}
