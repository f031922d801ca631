#pragma once
// Scattering-factor parameters per atom type and the structure factor of a cell.
// Electron factors: four Gaussians (Doyle-Turner form); X-ray factors: four
// Gaussians plus a constant, or the built-in five-Gaussian fit (XRayScattering.h),
// through Mott-Bethe.
#include <cstdint>
#include <string>
#include <vector>

#include "crystal/model/CellGeometry.h"

struct TElectronScatteringParameters {
    char symbol[8] = {};
    std::int32_t atomicNumber = 0;
    float a[4] = {};  // A
    float b[4] = {};  // A^2
};

struct TXRayScatteringParameters {
    char symbol[8] = {};
    std::int32_t atomicNumber = 0;
    float a[5] = {};  // electrons
    float b[5] = {};  // A^2
    float c = 0;      // electrons
};

// The two line tables, filled from ":/Datafiles/ElectronScatteringFactors.txt" (98
// slots, H..U filled) and ":/Datafiles/ScatteringFactors.txt" (92 slots). Loaded on
// first use; LoadScatteringFactorTables reloads them (false when a resource is missing).
bool LoadScatteringFactorTables();
const std::vector<std::string>& ElectronScatteringLines();
const std::vector<std::string>& XRayScatteringLines();

// Parameters of element Z from the tables. Z outside 1..92, an empty or malformed
// line give false and all-zero parameters (such a type then scatters nothing).
bool ReadElectronScatteringParameters(int Z, TElectronScatteringParameters& out);
bool ReadXRayScatteringParameters(int Z, TXRayScatteringParameters& out);


// Electron f(g) in A: exp(-(2/3) B s^2) * sum a_i exp(-b_i s^2), s^2 = g^2/4.
double ElectronScatteringFactor(const TElectronScatteringParameters& p, float g2, float B);
// Mott-Bethe f(g) in A from X-ray parameters with n (4 or 5) Gaussians; at g = 0
// 0.023934 (c + sum a_i b_i) without temperature factor.
double XRayScatteringFactor(const TXRayScatteringParameters& p, int n, int Z, float g2, float B);

// One atom as the structure-factor sums need it.
struct TScatteringAtom {
    int type;       // from 1
    int atomicNumber;
    double x, y, z; // fractional
    double B;       // A^2
    double occupancy;
};

// The per-type parameters of one crystal.
class TScatteringFactorSet {
public:
    // Rebuilds the records for the given types (atomic number and symbol per type).
    void Load(const std::vector<int>& atomicNumbers, const std::vector<std::string>& symbols, bool electron,
              bool fiveGaussian);
    void Clear();
    bool HasElectronRecords() const { return !fElectron.empty(); }
    bool HasXRayRecords() const { return !fXRay.empty(); }
    int TypeCount() const { return static_cast<int>(fElectron.empty() ? fXRay.size() : fElectron.size()); }
    const std::vector<TElectronScatteringParameters>& ElectronRecords() const { return fElectron; }
    const std::vector<TXRayScatteringParameters>& XRayRecords() const { return fXRay; }

    // f in A for type (from 1); 0 for a type without a record.
    double ScatteringFactor(float g2, int type, int atomicNumber, float B) const;
    // Real and imaginary sums over the atoms; f computed once per run of atoms with equal
    // type, atomic number and B (each atom's own Debye-Waller factor counts).
    void StructureFactorSums(const TCellGeometry& cell, const TScatteringAtom* atoms, int count, int h, int k,
                             int l, double* re, double* im) const;
    double StructureFactorAmplitude(const TCellGeometry& cell, const TScatteringAtom* atoms, int count, int h,
                                    int k, int l) const;
    // Both sums times (1 + 0.0019569341 V)/(pi V_cell), V in kV.
    void PotentialFourierCoefficient(const TCellGeometry& cell, const TScatteringAtom* atoms, int count,
                                     float kilovolts, int h, int k, int l, float out[2]) const;

private:
    std::vector<TElectronScatteringParameters> fElectron;
    std::vector<TXRayScatteringParameters> fXRay;
    bool fFiveGaussian = false;
};
