#pragma once
// The specimen ('spec'): the crystal a simulation slices and propagates through, re-cut
// from its source crystal into the simulation cell. Either the cell's c axis lies along
// the zone axis (ZoneAxisCell.h), or the specimen is bounded: a box cut out of the
// crystal with vacuum around it (SpecimenSampling.cpp). On top of the crystal it carries
// what the potential, multislice and image code read: g-max and the sampling, slicing,
// output thicknesses, beam tilt, absorption, stored beams and the three transforms
// between the source crystal and the cell.
//
// Lengths in Angstrom, g in 1/A, angles in radians unless a field says degrees.
// Ownership: the specimen never owns `sourceCrystal` or `simulation`; everything else it
// holds is its own. Not thread-safe: the interface thread builds and changes it, workers
// only read it.
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <QString>

#include "core/ValueTypes.h"
#include "core/platform/LargeTables.h"
#include "crystal/model/TCrystal.h"
#include "simulation/engine/energy/MolecularModel.h"

class TArray;
class TSimulation;
struct TOptimiserResult;

// Command codes the specimen answers as a listener. The display and dialog sides of
// these commands belong to the simulation windows.
constexpr TCommandCode kSpecimenMonoLayerCommand = 'mono';   // toggles `bounded`
constexpr TCommandCode kSpecimenSliceFilesCommand = 'slic';  // one structure file per slice
constexpr TCommandCode kSpecimenViewingOptionsCommand = 'ucel';
constexpr TCommandCode kSpecimenExportCIFCommand = 'sCIF';

struct TAbsorptionParameters {
    enum : int { kNone = 1, kPercentage = 2, kInelasticFactors = 3 };
    int type = kNone;
    float percentage = 0.0f;          // percent of the real potential, with kPercentage
    float parameters[3] = {0, 0, 0};  // kept with kInelasticFactors (file values only)
    bool lenzModel = false;           // add the Lenz-model inelastic scattering
};

// One row of the reflection table of the last projected potential.
struct TReflectionRow {
    std::int16_t h = 0, k = 0;        // in the simulation cell
    std::int16_t H = 0, K = 0, L = 0; // the same reflection in the source crystal
    std::int16_t spare[3] = {0, 0, 0};
    float g = 0.0f;                   // |g|, 1/A
    float re = 0.0f, im = 0.0f;       // elastic coefficient, V
    float elastic = 0.0f, absorptive = 0.0f, inelastic = 0.0f;  // moduli, V
};
constexpr int kMaxReflectionRows = 400;

// Copies of the unit-cell atoms that share one site (partial occupancies), newest first.
// (Named apart from the site browser's TSiteGroup: two classes of one name in one
// program would share, and confuse, their compiled member functions.)
struct TSpecimenSiteGroup {
    double x = 0.0, y = 0.0, z = 0.0;  // the site: the coordinates of the atom added last
    std::vector<TAtom> atoms;
};

class TSpecimen : public TCrystal {
public:
    static constexpr std::uint32_t kKind = 'spec';

    // The specimen of a simulation document, from its crystal and structure-file record.
    TSpecimen(TCrystal* crystal, const TStructureFileRecord& record);
    // Re-cut from crystal for another zone; the cell's own zone then reads [0 0 1] and
    // its slices per cell 1. g-max, sampling, absorption and box size stay with the caller.
    TSpecimen(TCrystal* crystal, const TVector& zone, bool zoneIsHKL);
    // A copy without stored beams, slice lists or neighbour data; tables reloaded.
    TSpecimen(const TSpecimen& source);
    TSpecimen& operator=(const TSpecimen&) = delete;
    ~TSpecimen() override;
    TSpecimen* Clone() override;

    // ---- fields (in the order of the data model) ----
    TCrystal* sourceCrystal = nullptr;           // not owned
    int sampleWidth = 0, sampleHeight = 0;       // pixels, powers of two
    int sampleDepth = 0;                         // planes of 3D potentials, a power of two
    float gMax = 0.0f;                           // 1/A
    bool zoneIsHKL = false;
    bool storeAmplitudes = false;
    std::int16_t numStoredBeams = 0;
    std::vector<std::int16_t> storedBeamH, storedBeamK, storedBeamL;
    std::int16_t slicesPerCell = 1;
    std::int16_t currentSlice = 0;               // 1-based slice loaded during sub-slicing
    std::int16_t subSlicing = 0;
    std::int16_t keepCellVolume = 0;
    float positionTolerance = 1e-7f;             // fractional, atom search of the new cell
    std::vector<std::vector<TAtom>> sliceAtoms;  // per slice, z measured within the slice
    // Neighbour lists and energy terms of structure refinement.
    std::vector<int> neighbourCount, neighbourStart, neighbourIndices;
    bool useTagGroups = false;
    std::vector<double> forces;                  // 3 per unit-cell atom
    double energy = 0.0, tersoffEnergy = 0.0, pairEnergy = 0.0;
    std::vector<double> restraintForces;
    std::vector<double> bondValenceTable, bondLengthTable;
    // Optimum distances of element pairs that scripts set; the energies and relaxations use them.
    std::vector<TBondLengthEntry> bondLengths;
    // Set by the structure refinement that drives this specimen: its chemical bond table
    // as it stands when asked. Its Lennard-Jones relaxation then only weighs the table's
    // pairs and moves nothing. Copies never carry it.
    std::function<std::vector<TBondLengthEntry>()> refinementBondTable;
    TLargeVector<TSpecimenSiteGroup> siteGroups;
    int numSiteGroups = 0;
    int viewKind = 2;                            // 0 crystal cell, 1 cross-section, 2 specimen
    // Zone of the cell in the source crystal's direct lattice (plane indices with
    // zoneIsHKL). It hides the crystal part's drawing zone, reached as TCrystal::zoneAxis.
    TVector zoneAxis{0, 0, 1, 0};
    TVector cellVectorA{}, cellVectorB{}, cellVectorC{};  // A; c along z, a in the x-z plane
    TSimulation* simulation = nullptr;           // not owned
    double thicknessStart = 0.0, thicknessEnd = 0.0, thicknessIncrement = 0.0;
    double laueCircleH = 0.0, laueCircleK = 0.0; // reciprocal-lattice units of the cell
    double laueCircleTilt = 0.0;                 // radians
    double laueCircleAngle = 0.0;                // degrees
    bool bounded = false;
    bool fixedBounds = false;
    float boundsSize[3] = {0, 0, 0};             // A, box edges along x, y, z
    float rotationX = 0.0f, rotationY = 0.0f;    // degrees
    double boundsFactors[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    double hklTransform[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    double coordinateTransform[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    double latticeTransform[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    TAbsorptionParameters absorption;
    std::vector<TReflectionRow> reflectionTable; // at most kMaxReflectionRows
    // When the transformed cell is searched, every atom image is wrapped into the cell.
    bool completeCell = false;

    // ---- re-deriving from the source crystal (ZoneAxisCell.cpp) ----
    // Drops the tables, takes the crystal's types, re-cuts (bounds or zone cell), rebuilds
    // the site groups, loads the tables and rebuilds the drawn model.
    void SetCrystal(TCrystal* crystal);
    // 'mono': toggles `bounded` and re-derives the specimen.
    void ToggleBounded();
    // The cell as a crystal of space group 1 in a crystal window of its own
    // (ExtractedCrystal.cpp).
    void ExtractCrystal() override;
    // A clicked atom's position x s1 + y s2 + z s3 from the cell vectors
    // (c along z), the frame the specimen's cell is cut in.
    void PickedAtomCartesian(const TAtom& atom, double out[3]) override;

    // ---- bounds and sampling (SpecimenSampling.cpp) ----
    // Crops the drawn model to the box and makes the box the (orthogonal) cell.
    void ApplyBounds();
    // Extent of the source crystal's cell seen along zone (turns the source crystal's
    // view), optionally replaced by the box. x, y, z in A.
    void GetBoundingBox(const TVector& zone, double& x, double& y, double& z, bool applyBounds);
    // Angle between a and b seen along c, degrees; 90 and 120 within 0.001 are exact.
    float GetCellAngle() const;

    // ---- listener ----
    void DoCommand(TCommandCode code, bool* handled) override;
    bool GetCommandStatus(TCommandCode code, bool* enabled, bool* checked) override;

    // ---- projected potentials (defined with the potential code) ----
    bool CalculateProjectedPotential(TArray* potential, bool verbose);
    bool CalculateConcurrent2DPotential(TArray* potential, bool verbose);
    void SortReflectionTable();
    void DistributeAtomsIntoSlices();

    // ---- random snapshots (variants/SiteConfiguration.cpp) ----
    // Replaces the unit-cell atoms by one random configuration: with onePerSite one atom
    // per site group, drawn by occupancy and given occupancy 1 (a vacancy stays empty);
    // with displace each atom shifted in x and y by the thermal width of its B. The atoms
    // and site groups replaced stay with this specimen until RestoreSavedAtoms; a second
    // call before that starts again from them. rng null: the program's own generator,
    // seeded once per run; pass one to repeat a run.
    void MakeSiteConfiguration(bool displace, bool onePerSite, std::mt19937_64* rng = nullptr);
    // Puts back the atoms, atom count and site groups the last site configuration
    // replaced; false (nothing changed) when none are kept.
    bool RestoreSavedAtoms();
    bool HasSavedAtoms() const { return fHasSavedAtoms; }
    // Moves every unit-cell atom by a random vector shorter than range (A), fractional
    // coordinates wrapped into [0, 1). For good: nothing is kept. False with a message
    // (nothing moved) when range is negative or not finite.
    bool RandomizeAtomPositions(float range, QString& error, std::mt19937_64* rng = nullptr);

    // ---- relaxation (energy/SpecimenEnergy.cpp) ----
    // Move the unit-cell atoms in place to a minimum of a model energy: Lennard-Jones
    // pairs, Tersoff carbon, or Tersoff inside blocks plus pairs between the blocks.
    // forceConstant (eV/A^2) holds the atoms near their start across the beam. Log lines
    // go to the log window unless a log is given. The basis is left to ResetToP1Basis.
    TOptimiserResult OptimizeLennardJones(const std::function<void(const QString&)>& log = {});
    TOptimiserResult OptimizeTersoff(double forceConstant, const std::function<void(const QString&)>& log = {});
    TOptimiserResult OptimizeTersoffInBlocks(double forceConstant,
                                             const std::function<void(const QString&)>& log = {});
    // The current atoms become the basis in space group 1 with the single operator "x,y,z".
    void ResetToP1Basis();

private:
    void InitialiseSpecimenDefaults();

    // What the site configuration replaced. Kept per specimen: copies never carry it.
    std::vector<TAtom> fSavedAtoms;
    TLargeVector<TSpecimenSiteGroup> fSavedSiteGroups;
    std::int32_t fSavedUnitCellAtomCount = 0;
    bool fHasSavedAtoms = false;
};

// A copy cut again from the source crystal with its c axis along zone (indices of the
// source crystal; planes with zoneIsHKL), as a document with that zone has it: a bounded
// specimen keeps its box. Null with a message when no cell is found for the zone.
// Interface thread only (the zone-cell build).
std::unique_ptr<TSpecimen> SpecimenAlongZone(const TSpecimen& specimen, const TVector& zone, QString& error);

// ---- bounds and sampling (SpecimenSampling.cpp) ----

// Resizes the cell of a bounded specimen to `boundsSize`, keeping every atom's distance
// from the cell centre.
void ApplyFixedBounds(TSpecimen& specimen);
// Unless `fixedBounds`: x (0.5, 1, 1), y (0.5, 1, 1), z (0.6, 1, 1).
void ResetBoundsFactors(TSpecimen& specimen);
// Rotates the unit-cell atoms of an orthogonal cell about its centre (axis 0 x, 1 y,
// 2 z), degrees. Atoms leaving the cell along z are wrapped back into [0, 1) so that the
// slice code can always place them.
void RotateAtoms(TCrystal& crystal, float angleDegrees, int axis);
// Four samples per 1/g-max along a and b, rounded to powers of two (g-max giving way
// when the power of two is within 10 %); depth along c. Writes the specimen's
// sampleWidth/Height/Depth and gMax. False with a message (and nothing changed) when
// g-max or a cell length is not a positive finite number.
bool ComputeSampling(TSpecimen& specimen, float& gMax, int& width, int& height, int& depth, QString& error);
// The 3 A thick, alpha = beta = 90 degree layer cell of a layered simulation.
void MakeLayerCell(TCrystal& crystal);
