/*
 * Builds a kinematical CBED pattern from the simulation's crystal, lens and zone, lets the user
 * adjust it in a dialog and shows it. The menu item goes through the window's handleCommand with
 * the code 'kcbd'. The zone has to be set before the scattering sum and the disk radius, since
 * both are worked out from it. Until the dialog is accepted the pattern belongs to a local
 * pointer, so cancelling discards it.
 */
#include "simulation/windows/KCBEDCommand.h"

#include <memory>

#include <QAction>
#include <QFileInfo>

#include "crystal/model/TCrystal.h"
#include "diffraction/TRecipLattice.h"
#include "diffraction/ui/DiffractionOptionDialogs.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/windows/SADAndRingCommands.h"
#include "simulation/windows/TDisplayWindow.h"

void ConnectKCBEDCommand(TDisplayWindow& window)
{
    if (QAction* a = window.FindAction("actionCalculate_Kinematical_CBED_PAttern"))
        QObject::connect(a, &QAction::triggered, &window, [&window] { window.handleCommand(int('kcbd')); });
}

bool RunKCBEDCommand(TDisplayWindow& window)
{
    TSimulationDocument* doc = window.Document();
    TSimulation* sim = window.Simulation();
    // The availability test also establishes that the document and its crystal exist, which the
    // copy below relies on.
    if (!SADAndRingAvailable(window) || !sim)
        return false;
    const QString stem = QFileInfo(sim->mDocumentPath).completeBaseName();
    // The pattern turns its own copy of the crystal; the document's stays as it is.
    auto lattice = std::make_unique<TRecipLattice>(new TCrystal(*doc->Crystal()), TRecipLattice::kKinematicalCBED, true);
    lattice->SetTitle(QStringLiteral("Kinematical CBED Pattern ") + stem);
    lattice->SetMicroscope(sim->mMicroscope);
    const double zone[4] = {sim->mZoneAxis[0], sim->mZoneAxis[1], sim->mZoneAxis[2], sim->mZoneAxis[3]};
    // Three zero indices name no direction, so the pattern then keeps its own starting zone; the
    // fourth index alone does not count.
    if (zone[0] != 0.0 || zone[1] != 0.0 || zone[2] != 0.0)
        lattice->SetZoneAxis(zone);
    lattice->drawKikuchiLines = true;
    lattice->indexDiffractionSpots = true;
    // Read back from the pattern rather than from the simulation, so the zone is valid even when
    // SetZoneAxis was skipped.
    const double z3[3] = {lattice->zoneU, lattice->zoneV, lattice->zoneW};
    lattice->higherOrderScattering = lattice->SumHigherOrderScattering(z3);
    // Disks of half the zone's shortest spacing touch their neighbours.
    double hkl[3] = {0, 0, 0};
    lattice->FindShortestZoneReflection(z3, hkl);
    // A length of 1e20 or more is taken as no reflection found and leaves the radius alone.
    // Otherwise a shortest spacing of 0.5 gives disks of radius 0.25.
    if (lattice->shortestZoneG < 1e20f)
        lattice->cbedDiskRadius = lattice->shortestZoneG / 2;
    if (!RunKCBEDPatternOptionsDialog(*lattice, &window, QStringLiteral("Calculate Kinematical CBED Pattern for ") + stem))
        return false;
    ShowPatternOfSimulation(lattice.release(), *sim);
    return true;
}
