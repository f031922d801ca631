#pragma once
// The structure refinement by simulated annealing: trial moves of atom groups,
// the image match and the Metropolis rule, chemical vetoes through the
// molecular energies, energy minimisation between cycles, and the run.
//
// The run is headless: it reports through the engine's log and progress
// sinks and ends its loops when mStopRequested is set. A window shows it by
// installing its sinks; the command form reaches the dialog and the progress
// window through seams the window library installs.
#include <QString>

#include "core/ValueTypes.h"
#include "refinement/StructureRefinement.h"
#include "simulation/engine/energy/StructureOptimiser.h"

class TImage;
class TSpecimen;

// The engine's log sink, or the log window without one.
void RefinementLog(const StructureRefinement& engine, const QString& text);

// ---- trial moves ----
float RandomFloat();
// The five shift values of a trial of group g at the current temperature.
TTrialShift CreateRandomShift(StructureRefinement& engine, int g);
// Adds the shift to the group's atoms under each atom's flags (coordinates wrapped
// once into 0..1, B and occupancy clamped at 0) and keeps the atoms as they were.
// False (nothing moved) for a group with an index outside the structure.
bool ApplyShiftToGroup(StructureRefinement& engine, int g, const TTrialShift& shift);
// Restores the group's atoms exactly as they were before the shift, with the
// potentials of the accepted structure.
void UndoShiftOfGroup(StructureRefinement& engine, int g, const TTrialShift& shift);
// The potentials after a shift: only the moved atom's share when the group is one
// atom, the whole potential otherwise.
bool UpdateTrialPotential(StructureRefinement& engine, int g, QString& error);
// Simulates, compares and decides a trial (Metropolis, local match, energy vetoes).
// The experimental and sigma images are the engine's working copies.
bool AcceptNewStructure(StructureRefinement& engine, TImage& trial, TImage& display, const TIntRect* localRect);
// The step of a simulation that failed.
enum class TRefinementStep { Potential, ExitWave, Image };
// Simulates and compares the current structure and makes it the accepted one, its
// sparse image included (the saved starting one, when chosen, for the first structure
// of a run); on failure `failed` (when given) names the step (bringing the image to the
// experiment's sampling and comparing it count as the image).
bool EvaluateCurrentStructure(StructureRefinement& engine, TImage& trial, TImage& display, QString& error,
                              TRefinementStep* failed = nullptr);
double LocalImageMatch(const StructureRefinement& engine, const TImage& experimental, const TImage& simulated,
                       const TIntRect& rect);
// Image match of a simulated copy (already at the experimental sampling) inside the
// comparison area; NaN when the two cannot be compared.
double ImageMatch(const StructureRefinement& engine, const TImage& experimental, const TImage* sigma,
                  const TImage& simulated, int degreesOfFreedom);

// ---- chemical energies (simulation/engine/energy) ----
// The chemical bond table as pair entries (optimum distance, weight as epsilon, 2d
// bonds measured across the beam); the first entry of a pair holds, entries of an
// unknown element or without a positive distance are left out.
std::vector<TBondLengthEntry> ChemicalBondEntries(const StructureRefinement& engine);
double StructureBondEnergy(StructureRefinement& engine);
// Energy change of the last trial's group: its atoms now against as they were.
double GroupBondEnergyChange(StructureRefinement& engine);
// With keepAtLeastOneBond: false when an atom of the last trial's group ends
// with fewer than numBondsToMaintain atoms within maxBondDistance and with
// fewer than it had before the shift (an atom that started short may move as
// long as it loses no contact).
bool TrialKeepsContacts(StructureRefinement& engine);
// Bond-valence-sum energy (0 unless mCalculateBondStrengths and a table); stores the
// unweighted sum in mBondValenceEnergy.
double RefinementBondValenceEnergy(StructureRefinement& engine);
// Minimises the energy of mBondingPotentialType and writes the positions back.
TOptimiserResult MinimizeMolecularEnergy(StructureRefinement& engine, double forceConstant);

// ---- run ----
struct TRollingAverage {
    static constexpr int kCapacity = 15;
    int count = 0;
    double mean = 0, previousMean = 0, smoothed = 0, change = 0, weight = 0.2;
    double values[kCapacity] = {};
    double Add(double value);
    double Mean() const;
    void Clear() { *this = TRollingAverage{}; }
};

// The force constants of a run. The run's own starts at mStartingForceConstant
// and is raised by mDeltaForceConstant at every mDeltaForceCycleIncrease-th
// minimisation between cycles; the minimisations the run decides on use it. A
// minimisation asked for during the run uses the value typed for it, which is
// kept for the next request only and never replaces the run's own.
struct TRunForceConstants {
    explicit TRunForceConstants(const StructureRefinement& e);
    double run = 0.0;
    double typed = 0.0;  // the last value typed, first the starting one
    int cycleMinimisations = 0;
    // The constant of a requested minimisation: `entered` when positive (and
    // kept as the last typed), otherwise the last typed.
    double Requested(double entered);
    // A minimisation between major cycles has run.
    void CycleMinimised(const StructureRefinement& e);
};

// Least-squares line through (i, values[i]).
void FitStraightLine(const double* values, int n, double* intercept, double* slope);

// 0 < end temperature < start temperature, 0 < factor < 1, attempts >= 1, a positive
// shift; each a message otherwise.
bool ValidateAnnealingSchedule(const TAnnealingParameters& p, QString& error);

// The refinement of the engine's structure against the registered experimental image.
// False with the message when it could not start; true when it ran to its end or was
// stopped (mStopRequested), the best structure kept in the specimen.
bool RunStructureRefinement(StructureRefinement& engine, QString& error);
// The two halves of that run. The preparation checks the engine, clears its stop
// request and keeps its settings as the program's retained ones: interface thread
// (it writes what other refinements read as they open). The prepared run may go on
// a worker.
bool PrepareStructureRefinementRun(StructureRefinement& engine, QString& error);
bool RunPreparedStructureRefinement(StructureRefinement& engine, QString& error);

// The command form: the annealing dialog first when showDialog, the progress window
// when showProgress (both through the seams below; without them the run is headless),
// failures shown as alerts.
bool RunStructureRefinement(StructureRefinement* engine, bool showDialog, bool showProgress);
using TStructureRefinementDialogSeam = bool (*)(StructureRefinement& engine);
// Runs the engine in a progress window with Stop and returns when the run has
// ended: true when it ran to its end or was stopped. The engine stays the caller's.
using TStructureRefinementWindowSeam = bool (*)(StructureRefinement& engine);
void SetStructureRefinementDialogSeam(TStructureRefinementDialogSeam seam);
void SetStructureRefinementWindowSeam(TStructureRefinementWindowSeam seam);

// ---- launchers ----
// Marks active (state 1) every crystal-model atom of an active element inside the
// fractional rectangle (edges included); earlier marks stay.
void SetActiveAtomsInRect(StructureRefinement& engine, float xmin, float ymin, float xmax, float ymax);
// (x, y, z, 0) through the specimen's fractional-to-Cartesian matrix (no translation).
void SpecimenFractionalToCartesian(TSpecimen& specimen, float x, float y, float z, float* ox, float* oy, float* oz);
