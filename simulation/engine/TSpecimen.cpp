// Making specimens: from a document's crystal and structure-file record, re-cut for
// another zone, and copies; and the specimen's own listener commands.
#include "simulation/engine/TSpecimen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Matrix4.h"
#include "crystal/model/TStructureFileRecord.h"
#include "simulation/engine/ZoneAxisCell.h"

namespace specimen_construction {

// The four-index zone [U V W T] as the name shows it: [U, V, T, W], T = -(U + V).
void NameSpecimen(TSpecimen& s)
{
    char text[TObjectInfo::kNameSize];
    if (s.hexagonalAxes) {
        // Each index is cut toward zero, so 1.9 shows as 1 and -1.9 as -1; a hexagonal zone with U
        // = 1, V = 1, W = 0 reads [1,1,-2,0]. Only the label is rounded: the zone fields keep
        // their full values.
        const double U = s.hexZoneAxis[0], V = s.hexZoneAxis[1], W = s.hexZoneAxis[2];
        std::snprintf(text, sizeof text, "Simulation Cell: Zone[%d,%d,%d,%d]", int(std::trunc(U)), int(std::trunc(V)),
                      int(std::trunc(-(U + V))), int(std::trunc(W)));
    } else {
        std::snprintf(text, sizeof text, "Simulation Cell: Zone[%d,%d,%d]", int(std::trunc(s.zoneAxis.x)),
                      int(std::trunc(s.zoneAxis.y)), int(std::trunc(s.zoneAxis.z)));
    }
    s.name[0] = '\0';
    s.SetInfo(new TCrystalInfo(text));
}

void SetDrawingZoneToC(TSpecimen& s)
{
    // The qualified name below is needed because TSpecimen::zoneAxis, the zone in the source
    // crystal, hides the drawing zone of the crystal part. A bare zoneAxis would mean the wrong
    // field.
    const double z[4] = {0, 0, 1, 0};
    std::memcpy(s.TCrystal::zoneAxis, z, sizeof z);
}

// One cell viewed along the new c axis, orientation reset.
void SetUpSingleCellModel(TSpecimen& s)
{
    // Set before the matrices and the view are worked out, and again at the end, so the specimen
    // is left with the identity whatever the calls in between do to it.
    SetIdentityMatrix4(s.orientation);
    SetDrawingZoneToC(s);
    s.CalculateReciprocalCell();
    s.SetNumberOfUnitCells(1, 1, 1);
    s.CalculateCartesianMatrix();
    s.CalculateMetricTensor();
    s.CalculateViewMatrix(s.TCrystal::zoneAxis);
    s.BuildModel();
    s.ComputeProjectionExtent();
    SetIdentityMatrix4(s.orientation);
}

} // namespace specimen_construction

using namespace specimen_construction;

// Shared by the two constructors that cut a cell. It runs after the TCrystal constructor, so its
// values replace what the base set. The copy constructor must not call it, since that would drop
// the atoms the base has just copied.
void TSpecimen::InitialiseSpecimenDefaults()
{
    SetType(kKind);
    isSpecimen = true;
    // The crystal part starts empty: no atoms until the cell is cut.
    delete[] basisAtoms;
    // Pointer and count are cleared together, so nothing later reads or frees the deleted array.
    basisAtoms = nullptr;
    basisAtomCount = 0;
    ReplaceUnitCellAtoms(nullptr, 0);
    unitCellAtomCount = generatedAtomCount = unitCellCapacity = 0;
    viewKind = 2;
}

// The base gets a null record; the options come from the crystal and the record instead. The order
// matters: BuildZoneAxisCell is handed only the specimen and the zone, so the fields are filled
// first, then the cell is cut, the site groups and the one-cell model are built, and the box is
// applied last.
TSpecimen::TSpecimen(TCrystal* crystal, const TStructureFileRecord& record)
    : TCrystal(static_cast<TStructureFileRecord*>(nullptr))
{
    InitialiseSpecimenDefaults();
    sourceCrystal = crystal;
    if (crystal) {
        std::memcpy(name, crystal->name, sizeof name);
        useElectronScatteringParameters = crystal->useElectronScatteringParameters;
        use5ParameterXRayFit = crystal->use5ParameterXRayFit;
        hexagonalAxes = crystal->hexagonalAxes;
    }

    thicknessStart = record.thicknessStart;
    thicknessEnd = record.thicknessEnd;
    thicknessIncrement = record.thicknessIncrement;
    zoneIsHKL = record.zoneAsHKL;
    zoneAxis = TVector{record.zoneAxis[0], record.zoneAxis[1], record.zoneAxis[2], 0.0};
    std::memcpy(hexZoneAxis, record.zoneAxisAsRead, sizeof hexZoneAxis);
    laueCircleH = record.laueCircleH;
    laueCircleK = record.laueCircleK;
    absorption.type = record.absorptionType;
    absorption.percentage = record.absorptionPercentage;
    for (int i = 0; i < 3; ++i)
        absorption.parameters[i] = record.absorptionParameters[i];
    absorption.lenzModel = record.lenzModel;
    // At least one slice: every later division by the slice count relies on it.
    slicesPerCell = std::max<std::int16_t>(1, record.slicesPerCell);
    // Decides how the cut below searches the cell: when true, every atom image is wrapped into the
    // cell.
    completeCell = record.threeDPotential != 0;
    subSlicing = record.subSlicing;
    keepCellVolume = record.subSliceOption;
    gMax = record.gMax;
    bounded = record.bounded != 0;
    CopyMatrix4(boundsFactors, record.boundingMatrix);
    fixedBounds = record.fixedBoundingBox;
    boundsSize[0] = record.boxA;
    boundsSize[1] = record.boxB;
    boundsSize[2] = record.boxC;
    rotationX = record.boxRotationX;
    rotationY = record.boxRotationY;
    storeAmplitudes = record.storeAmplitudes;
    // The beams are taken only when all three index lists are present. With the flag set but one
    // list missing, numStoredBeams is 0 while storeAmplitudes stays true, so code that reads the
    // beams must go by the count.
    if (storeAmplitudes && record.numberOfAmplitudeBeams > 0 && record.beamH && record.beamK && record.beamL) {
        numStoredBeams = record.numberOfAmplitudeBeams;
        storedBeamH.assign(record.beamH, record.beamH + numStoredBeams);
        storedBeamK.assign(record.beamK, record.beamK + numStoredBeams);
        storedBeamL.assign(record.beamL, record.beamL + numStoredBeams);
    } else {
        numStoredBeams = 0;
    }
    SetDrawingZoneToC(*this);
    drawUnitCellOutline = true;
    drawOrigin = false;
    positionTolerance = 1e-7f;

    BuildZoneAxisCell(*this, zoneAxis);
    // The groups hold copies of the unit-cell atoms, so they have to be rebuilt after every cut.
    RebuildSiteGroups(*this);

    if (crystal)
        showBonds = crystal->showBonds;
    ComputeNeighbourDistances();
    SetUpSingleCellModel(*this);
    LoadScatteringFactors();

    // ApplyBounds crops the drawn model, so it can only run once SetUpSingleCellModel has built
    // one.
    if (bounded) {
        ApplyBounds();
        // Applying the box makes its height the thickness; the file keeps the
        // thickness it was saved with (a refined one, or the user's).
        thicknessStart = record.thicknessStart;
        thicknessEnd = record.thicknessEnd;
        thicknessIncrement = record.thicknessIncrement;
    }

    useTagGroups = false;
    // Repeated because the box may have replaced the cell and its atoms since the first pass.
    ComputeNeighbourDistances();
    NameSpecimen(*this);
    viewKind = 2;
    const double c[4] = {0, 0, 1, 0};
    std::memcpy(viewDirection, c, sizeof c);
}

// Cuts a bare cell: no box is applied, no model is built and no name is set. The crystal gives
// only its scattering and axis options and its bond display; a null crystal leaves those at their
// defaults.
TSpecimen::TSpecimen(TCrystal* crystal, const TVector& zone, bool hkl)
    : TCrystal(static_cast<TStructureFileRecord*>(nullptr))
{
    InitialiseSpecimenDefaults();
    sourceCrystal = crystal;
    if (crystal) {
        useElectronScatteringParameters = crystal->useElectronScatteringParameters;
        use5ParameterXRayFit = crystal->use5ParameterXRayFit;
        hexagonalAxes = crystal->hexagonalAxes;
    }
    zoneIsHKL = hkl;
    zoneAxis = zone;
    drawUnitCellOutline = false;
    drawOrigin = false;
    positionTolerance = 1e-6f;
    // Two slices and a complete cell hold only while the cell is cut; both are replaced right
    // after it.
    slicesPerCell = 2;
    completeCell = true;
    subSlicing = keepCellVolume = 0;
    BuildZoneAxisCell(*this, zoneAxis);
    ComputeNeighbourDistances();
    slicesPerCell = 1;
    completeCell = false;
    // Reset only after the cut, which needed the real zone. From here on the specimen describes
    // its own cell, whose c axis is the viewing direction.
    zoneAxis = TVector{0, 0, 1, 0};
    RebuildSiteGroups(*this);
    useTagGroups = false;
    ComputeNeighbourDistances();
    if (crystal)
        showBonds = crystal->showBonds;
    LoadScatteringFactors();
}

// Members not assigned here start at their defaults, because a copy constructor with its own body
// copies nothing by itself. A new field therefore needs its own line, or copies silently lose it.
// Slice lists, forces, the refinement bond table and the saved atoms are left out this way.
TSpecimen::TSpecimen(const TSpecimen& source) : TCrystal(source)
{
    SetType(kKind);
    isSpecimen = true;
    SetWindow(nullptr);
    // Both specimens now point to the same crystal, which neither owns, so it must outlive them
    // both.
    sourceCrystal = source.sourceCrystal;
    sampleWidth = source.sampleWidth;
    sampleHeight = source.sampleHeight;
    sampleDepth = source.sampleDepth;
    gMax = source.gMax;
    zoneIsHKL = source.zoneIsHKL;
    // A copy never stores beam amplitudes.
    storeAmplitudes = false;
    numStoredBeams = 0;
    slicesPerCell = source.slicesPerCell;
    currentSlice = source.currentSlice;
    subSlicing = source.subSlicing;
    keepCellVolume = source.keepCellVolume;
    positionTolerance = source.positionTolerance;
    useTagGroups = source.useTagGroups;
    energy = source.energy;
    tersoffEnergy = source.tersoffEnergy;
    pairEnergy = source.pairEnergy;
    bondLengths = source.bondLengths;
    viewKind = source.viewKind;
    zoneAxis = source.zoneAxis;
    cellVectorA = source.cellVectorA;
    cellVectorB = source.cellVectorB;
    cellVectorC = source.cellVectorC;
    simulation = source.simulation;
    thicknessStart = source.thicknessStart;
    thicknessEnd = source.thicknessEnd;
    thicknessIncrement = source.thicknessIncrement;
    laueCircleH = source.laueCircleH;
    laueCircleK = source.laueCircleK;
    laueCircleTilt = source.laueCircleTilt;
    laueCircleAngle = source.laueCircleAngle;
    bounded = source.bounded;
    fixedBounds = source.fixedBounds;
    std::memcpy(boundsSize, source.boundsSize, sizeof boundsSize);
    rotationX = source.rotationX;
    rotationY = source.rotationY;
    CopyMatrix4(boundsFactors, source.boundsFactors);
    CopyMatrix4(hklTransform, source.hklTransform);
    CopyMatrix4(coordinateTransform, source.coordinateTransform);
    CopyMatrix4(latticeTransform, source.latticeTransform);
    absorption = source.absorption;
    reflectionTable = source.reflectionTable;
    completeCell = source.completeCell;
    std::memcpy(hexZoneAxis, source.hexZoneAxis, sizeof hexZoneAxis);

    // The crystal copy renumbers the basis types; the specimen keeps its own list.
    delete[] atomTypeNumbers;
    delete[] atomTypeSymbols;
    atomTypeCount = source.atomTypeCount;
    // The arrays are sized by the source's count and null when it is 0. If the source lacks one of
    // them, the entries become number 0 or an empty symbol rather than staying uninitialised.
    atomTypeNumbers = atomTypeCount > 0 ? new short[atomTypeCount] : nullptr;
    atomTypeSymbols = atomTypeCount > 0 ? new char[atomTypeCount][8] : nullptr;
    for (int t = 0; t < atomTypeCount; ++t) {
        atomTypeNumbers[t] = source.atomTypeNumbers ? source.atomTypeNumbers[t] : 0;
        if (source.atomTypeSymbols)
            std::memcpy(atomTypeSymbols[t], source.atomTypeSymbols[t], 8);
        else
            atomTypeSymbols[t][0] = '\0';
    }
    for (int i = 0; i < atomCount && i < source.atomCount; ++i)
        std::memcpy(atoms[i].neighbours, source.atoms[i].neighbours, sizeof atoms[i].neighbours);
    drawUnitCellOutline = source.drawUnitCellOutline;
    drawOrigin = source.drawOrigin;
    // Built from the copy's current atoms, not taken from the source's list.
    RebuildSiteGroups(*this);
    LoadScatteringFactors();
}

TSpecimen::~TSpecimen() = default;

// Works on a copy, so the given specimen is unchanged, and error is written only when null is
// returned.
std::unique_ptr<TSpecimen> SpecimenAlongZone(const TSpecimen& specimen, const TVector& zone, QString& error)
{
    if (!specimen.sourceCrystal) {
        error = QStringLiteral("The specimen has no crystal to cut along another zone axis");
        return nullptr;
    }
    // The steps of a document's specimen, on a copy that keeps the options and the box.
    auto s = std::make_unique<TSpecimen>(specimen);
    SetDrawingZoneToC(*s);
    BuildZoneAxisCell(*s, zone);
    // The build reports no result here, so success is read from the zone the copy holds
    // afterwards. The comparison is exact, without a tolerance.
    if (s->zoneAxis.x != zone.x || s->zoneAxis.y != zone.y || s->zoneAxis.z != zone.z) {
        error = QStringLiteral("No simulation cell was found for the zone axis [%1,%2,%3]")
                    .arg(zone.x)
                    .arg(zone.y)
                    .arg(zone.z);
        return nullptr;
    }
    RebuildSiteGroups(*s);
    s->ComputeNeighbourDistances();
    SetUpSingleCellModel(*s);
    s->LoadScatteringFactors();
    // Unlike the constructor from a record, this does not put the thicknesses back, so a bounded
    // result takes its thickness from the height of the box.
    if (s->bounded)
        s->ApplyBounds();
    NameSpecimen(*s);
    return s;
}


TSpecimen* TSpecimen::Clone() { return new TSpecimen(*this); }

// The atom's fractional coordinates weight the three cell vectors, which also holds for oblique
// cells. With a = (4, 0, 0) and b = (-2, 3.46, 0), an atom at (0.5, 0.5, 0) lies at (1, 1.73, 0).
void TSpecimen::PickedAtomCartesian(const TAtom& atom, double out[3])
{
    const TVector& s1 = cellVectorA;
    const TVector& s2 = cellVectorB;
    const TVector& s3 = cellVectorC;
    out[0] = atom.x * s1.x + atom.y * s2.x + atom.z * s3.x;
    out[1] = atom.x * s1.y + atom.y * s2.y + atom.z * s3.y;
    out[2] = atom.x * s1.z + atom.y * s2.z + atom.z * s3.z;
}

void TSpecimen::ToggleBounded()
{
    // Flipped before SetCrystal, which chooses between the box and the zone cell by this flag.
    // Passing the same crystal again forces the full re-cut.
    bounded = !bounded;
    SetCrystal(sourceCrystal);
}

// Only the bounded toggle is answered here; other codes go on to TCrystal, which then sets
// handled. A null handled is allowed.
void TSpecimen::DoCommand(TCommandCode code, bool* handled)
{
    if (code == kSpecimenMonoLayerCommand) {
        ToggleBounded();
        if (handled)
            *handled = true;
        return;
    }
    TCrystal::DoCommand(code, handled);
}

bool TSpecimen::GetCommandStatus(TCommandCode code, bool* enabled, bool* checked)
{
    if (code == kSpecimenMonoLayerCommand) {
        // Toggling cuts again from the source crystal, so the command is offered only when there
        // is one.
        if (enabled)
            *enabled = sourceCrystal != nullptr;
        if (checked)
            *checked = bounded;
        return true;
    }
    return TCrystal::GetCommandStatus(code, enabled, checked);
}
