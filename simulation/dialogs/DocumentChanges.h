#pragma once
// What a committed dialog does to its document: lower the calculation-state word
// just as far as the change requires, and bring crystal, specimen and simulation
// up to date with the values the dialog stored.
//
// Grades, from the least to the most: images (bits 8 and 16 cleared: a lens or
// focus change), exit waves (4, 8 and 16 cleared: thickness, tilt, voltage), all
// (the word becomes 1: crystal, zone, slicing, g-max, scattering factors).
// Interface thread only.
#include <cstdint>

class TSimulation;
class TSimulationDocument;

enum class TInvalidation : int { kNone = 0, kImages = 1, kExitWaves = 2, kAll = 3 };

// The state word lowered by a grade.
std::uint16_t LoweredState(std::uint16_t state, TInvalidation grade);
// The larger of two grades.
inline TInvalidation Worse(TInvalidation a, TInvalidation b) { return int(a) >= int(b) ? a : b; }

// Writes the lowered word into document and simulation; sets `parametersChanged`
// and `modified` unless the grade is kNone.
void Invalidate(TSimulationDocument& doc, TInvalidation grade);

// Re-reads the simulation's working values from its specimen and microscope
// (wavelength, zone, tilt, g-max and sampling, slices, thicknesses, focus series,
// stored beams). The calculation-state word is left alone.
void RefreshSimulationParameters(TSimulation& simulation);

// After a commit: when rebuildCrystal the crystal is rebuilt from its cell, space
// group and basis; when rederiveSpecimen (or the crystal was rebuilt) the specimen is
// cut again from the crystal; then the wavelength and the simulation's values are
// refreshed. The state word is not touched here (Invalidate does that).
void ApplyDocumentChanges(TSimulationDocument& doc, bool rebuildCrystal, bool rederiveSpecimen);

// A layered document's zone: [0 0 1] in both records of the specimen, the
// crystal not in hexagonal axes. A simulation whose state word is exactly
// parameters and potentials (3) then has it set again on the document: true
// in that case, which counts as a pending change.
bool ResetLayeredZone(TSimulationDocument& doc);
