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

namespace sad_and_ring_commands {

// What the SAD and ring dialogs set that is the user's taste rather than the
// crystal's orientation or the microscope's voltage: kept from one accepted
// dialog to the next of its kind while the program runs.
struct TPatternChoices {
    bool set = false;
    float cameraLength = 0, diskRadius = 0, maxExcitationError = 0, maxGVector = 0, minStructureFactor = 0;
    bool indexDiffractionSpots = false, showDSpacings = false, includeStructureFactors = false;
    bool dspacingReciprocaUnits = false, drawKikuchiLines = false, includeHOLZLines = false;
    bool indexKikuchiLines = false, grayScale = false, drawWhiteOnBlack = false, lockCameraLength = false;
    bool lockDiskRadius = false, drawPartialRings = false, drawCenterSpot = false, drawArcs = false;
    bool drawRightSideCircles = false;
    decltype(TRecipLattice::spotColor) spotColor{}, lineColor{}, textColor{}, windowColor{};
    bool spotColorSet = false, lineColorSet = false, textColorSet = false, windowColorSet = false;
};

TPatternChoices& RememberedChoices(bool sad)
{
    static TPatternChoices sadChoices, ringChoices;
    return sad ? sadChoices : ringChoices;
}

// The same fields, in both directions.
template <class From, class To>
void CopyChoices(const From& f, To& t)
{
    t.cameraLength = f.cameraLength;
    t.diskRadius = f.diskRadius;
    t.maxExcitationError = f.maxExcitationError;
    t.minStructureFactor = f.minStructureFactor;
    t.indexDiffractionSpots = f.indexDiffractionSpots;
    t.showDSpacings = f.showDSpacings;
    t.includeStructureFactors = f.includeStructureFactors;
    t.dspacingReciprocaUnits = f.dspacingReciprocaUnits;
    t.drawKikuchiLines = f.drawKikuchiLines;
    t.includeHOLZLines = f.includeHOLZLines;
    t.indexKikuchiLines = f.indexKikuchiLines;
    t.grayScale = f.grayScale;
    t.drawWhiteOnBlack = f.drawWhiteOnBlack;
    t.lockCameraLength = f.lockCameraLength;
    t.lockDiskRadius = f.lockDiskRadius;
    t.drawPartialRings = f.drawPartialRings;
    t.drawCenterSpot = f.drawCenterSpot;
    t.drawArcs = f.drawArcs;
    t.drawRightSideCircles = f.drawRightSideCircles;
    t.spotColor = f.spotColor;
    t.lineColor = f.lineColor;
    t.textColor = f.textColor;
    t.windowColor = f.windowColor;
    t.spotColorSet = f.spotColorSet;
    t.lineColorSet = f.lineColorSet;
    t.textColorSet = f.textColorSet;
    t.windowColorSet = f.windowColorSet;
}

void Remember(const TRecipLattice& pattern, bool sad)
{
    TPatternChoices& c = RememberedChoices(sad);
    CopyChoices(pattern, c);
    c.maxGVector = pattern.maxGVector;
    c.set = true;
}

// A new pattern starts from the last accepted choices; its reflections are
// listed again when the remembered range differs.
void Recall(TRecipLattice& pattern, bool sad)
{
    const TPatternChoices& c = RememberedChoices(sad);
    if (!c.set)
        return;
    CopyChoices(c, pattern);
    pattern.showSpotValues = pattern.showDSpacings || pattern.includeStructureFactors;
    if (pattern.maxGVector != c.maxGVector) {
        pattern.maxGVector = c.maxGVector;
        pattern.RebuildReflectionTable();
    }
    pattern.needsRedraw = true;
}

} // namespace sad_and_ring_commands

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
    sad_and_ring_commands::Recall(*lattice, sad);
    const bool accepted =
        sad ? RunSADPatternOptionsDialog(*lattice, &window,
                                         QStringLiteral("Calculate Selected Area Diffraction Pattern for ") + stem)
            : RunRingPatternOptionsDialog(*lattice, &window, QStringLiteral("Calculate Ring Pattern for ") + stem);
    if (!accepted)
        return false;
    sad_and_ring_commands::Remember(*lattice, sad);
    const QString title = lattice->patternTitle;
    return ShowDiffractionWindow(lattice.release(), title) != nullptr;
}
