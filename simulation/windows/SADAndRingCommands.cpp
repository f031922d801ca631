/*
 * Runs the SAD and ring pattern commands of the display window: a pattern is built over a copy of
 * the document's crystal, filled with the choices of the last one of its kind, edited in a dialog
 * and shown. The last choices live in gLastChoices, shared by the display windows and kept in
 * memory while the program runs. They are applied before the dialog opens and stored after it is
 * accepted. SADAndRingAvailable and ShowPatternOfSimulation are open to other pattern commands
 * too.
 */
#include "simulation/windows/SADAndRingCommands.h"

#include <memory>
#include <optional>

#include <QAction>
#include <QFileInfo>

#include "core/TCommander.h"
#include "crystal/model/TCrystal.h"
#include "diffraction/TRecipLattice.h"
#include "diffraction/ui/PatternOptionDialogs.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/windows/TDisplayWindow.h"

namespace {

// What the user chose in a pattern's dialog, offered again by the next one of
// its kind; the SAD orientation comes from the simulation and its voltage and
// divergence from the microscope, a ring pattern keeps its own 200 kV and
// spot size, so they are not kept.
struct TPatternChoices {
    // ChoicesOf fills these fields by position, so their order here is part of its contract.
    float cameraLength, maxExcitationError, maxGVector, minStructureFactor;
    bool indexDiffractionSpots, showDSpacings, includeStructureFactors, dspacingReciprocaUnits, drawKikuchiLines,
        includeHOLZLines, indexKikuchiLines, grayScale, drawWhiteOnBlack, lockCameraLength, lockDiskRadius,
        drawPartialRings, drawCenterSpot, drawArcs, drawRightSideCircles, showSpotValues;
    TRGBAColor spotColor, lineColor, textColor, windowColor;
    bool spotColorSet, lineColorSet, textColorSet, windowColorSet;
};

std::optional<TPatternChoices> gLastChoices[2]; // SAD, ring

// The values must follow the declaration order of TPatternChoices. Two neighbouring flags
// exchanged here would still compile and swap their meaning, and a field left off the end would
// silently become zero or false. A new field also needs a line in ApplyChoices.
TPatternChoices ChoicesOf(const TRecipLattice& p)
{
    return {p.cameraLength, p.maxExcitationError, p.maxGVector, p.minStructureFactor,
            p.indexDiffractionSpots, p.showDSpacings, p.includeStructureFactors, p.dspacingReciprocaUnits,
            p.drawKikuchiLines, p.includeHOLZLines, p.indexKikuchiLines, p.grayScale, p.drawWhiteOnBlack,
            p.lockCameraLength, p.lockDiskRadius, p.drawPartialRings, p.drawCenterSpot, p.drawArcs,
            p.drawRightSideCircles, p.showSpotValues, p.spotColor, p.lineColor, p.textColor, p.windowColor,
            p.spotColorSet, p.lineColorSet, p.textColorSet, p.windowColorSet};
}

// Copies the fields directly except maxGVector, which goes through SetMaxGVector because that can
// be refused. It is called just when the value differs, which spares the pattern needless work.
void ApplyChoices(const TPatternChoices& c, TRecipLattice& p)
{
    p.cameraLength = c.cameraLength;
    p.maxExcitationError = c.maxExcitationError;
    p.minStructureFactor = c.minStructureFactor;
    p.indexDiffractionSpots = c.indexDiffractionSpots;
    p.showDSpacings = c.showDSpacings;
    p.includeStructureFactors = c.includeStructureFactors;
    p.dspacingReciprocaUnits = c.dspacingReciprocaUnits;
    p.drawKikuchiLines = c.drawKikuchiLines;
    p.includeHOLZLines = c.includeHOLZLines;
    p.indexKikuchiLines = c.indexKikuchiLines;
    p.grayScale = c.grayScale;
    p.drawWhiteOnBlack = c.drawWhiteOnBlack;
    p.lockCameraLength = c.lockCameraLength;
    p.lockDiskRadius = c.lockDiskRadius;
    p.drawPartialRings = c.drawPartialRings;
    p.drawCenterSpot = c.drawCenterSpot;
    p.drawArcs = c.drawArcs;
    p.drawRightSideCircles = c.drawRightSideCircles;
    p.showSpotValues = c.showSpotValues;
    p.spotColor = c.spotColor;
    p.lineColor = c.lineColor;
    p.textColor = c.textColor;
    p.windowColor = c.windowColor;
    p.spotColorSet = c.spotColorSet;
    p.lineColorSet = c.lineColorSet;
    p.textColorSet = c.textColorSet;
    p.windowColorSet = c.windowColorSet;
    // A g-max this crystal's table cannot hold leaves the pattern's default.
    if (c.maxGVector != p.maxGVector)
        p.SetMaxGVector(c.maxGVector, nullptr);
    // Marks the pattern for drawing again, since assigning the fields directly tells it nothing
    // about the change.
    p.needsRedraw = true;
}

} // namespace

void ConnectSADAndRingCommands(TDisplayWindow& window)
{
    if (QAction* a = window.FindAction("actionCalculate_SAD_Pattern"))
        QObject::connect(a, &QAction::triggered, &window, [&window] { window.handleCommand(int('sadp')); });
    if (QAction* a = window.FindAction("actionCalculate_Ring_Pattern"))
        QObject::connect(a, &QAction::triggered, &window, [&window] { window.handleCommand(int('ring')); });
}

// The rule for offering the patterns: a document that is not layered and has a crystal with at
// least one basis atom. The tests run from left to right, so a missing document or crystal gives
// false before it is used.
bool SADAndRingAvailable(const TDisplayWindow& window)
{
    const TSimulationDocument* doc = window.Document();
    return doc && !doc->layered && doc->Crystal() && doc->Crystal()->basisAtomCount > 0;
}

// Adds the pattern as a listener to the simulation's first commander, so it hears what that one
// sends out. A simulation without commanders leaves the pattern unconnected.
void ListenLikeSimulation(TListener* pattern, const TSimulation& sim)
{
    if (!sim.Commanders().isEmpty())
        sim.Commanders().first()->AddListener(pattern);
}

// Takes a pattern the caller has released and no longer owns. It is shown first and connected to
// the simulation's commander afterwards.
void ShowPatternOfSimulation(TRecipLattice* pattern, TSimulation& sim)
{
    ShowInFrontDisplayWindow(pattern);
    ListenLikeSimulation(pattern, sim);
}

bool RunSADOrRingCommand(TDisplayWindow& window, std::uint32_t code)
{
    TSimulationDocument* doc = window.Document();
    TSimulation* sim = window.Simulation();
    // Besides the rule for the menu items this refuses unknown codes, so below here a code that is
    // not 'sadp' means a ring pattern. It also guarantees the document and crystal that are
    // dereferenced next.
    if (!SADAndRingAvailable(window) || !sim || (code != 'sadp' && code != 'ring'))
        return false;
    const bool sad = code == 'sadp';
    const QString stem = QFileInfo(sim->mDocumentPath).completeBaseName();
    // The pattern turns its own copy of the crystal; the document's stays as it is.
    auto lattice = std::make_unique<TRecipLattice>(new TCrystal(*doc->Crystal()), sad ? TRecipLattice::kSAD
                                                                                       : TRecipLattice::kRing,
                                                   true);
    lattice->SetTitle((sad ? QStringLiteral("Kinematical SAD Pattern ") : QStringLiteral("Ring Pattern ")) + stem);
    if (sad) {
        lattice->SetMicroscope(sim->mMicroscope);
        // The fields take the simulation's indices as they are, even when they are zero.
        // SetZoneAxis is called only for a real direction, as three zero indices name none. A ring
        // pattern skips this whole block and is given neither lens nor zone.
        lattice->zoneU = sim->mZoneAxis[0];
        lattice->zoneV = sim->mZoneAxis[1];
        lattice->zoneW = sim->mZoneAxis[2];
        lattice->zoneSpare = sim->mZoneAxis[3];
        const double zone[4] = {lattice->zoneU, lattice->zoneV, lattice->zoneW, lattice->zoneSpare};
        if (zone[0] != 0.0 || zone[1] != 0.0 || zone[2] != 0.0)
            lattice->SetZoneAxis(zone);
    }
    // A reference, not a copy: the assignment after the dialog writes back into the same slot. SAD
    // and ring patterns have separate slots, so choices made for one do not show up in the other.
    std::optional<TPatternChoices>& last = gLastChoices[sad ? 0 : 1];
    // Comes after the lens and zone are set and before the dialog, so the dialog opens with the
    // earlier choices. The first pattern of a kind finds the slot empty and keeps its defaults.
    if (last)
        ApplyChoices(*last, *lattice);
    const bool accepted =
        sad ? RunSADPatternOptionsDialog(*lattice, &window,
                                         QStringLiteral("Calculate Selected Area Diffraction Pattern for ") + stem)
            : RunRingPatternOptionsDialog(*lattice, &window, QStringLiteral("Calculate Ring Pattern for ") + stem);
    // Cancelling destroys the pattern and leaves the remembered choices as they were.
    if (!accepted)
        return false;
    // Must come before the release in the next statement, after which lattice is null.
    last = ChoicesOf(*lattice);
    ShowPatternOfSimulation(lattice.release(), *sim);
    return true;
}
