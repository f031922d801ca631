#pragma once
// Derived quantities of a unit cell (reciprocal cell, metric tensor, Cartesian
// matrix) and the lattice arithmetic built on them. Lengths in Angstrom, angles in
// radians; direct vectors [u,v,w] in units of a, b, c, reciprocal (h,k,l) in a*, b*, c*.
#include <cstdint>

struct TCellGeometry {
    double a = 1, b = 1, c = 1;
    double alpha = 0, beta = 0, gamma = 0;     // radians
    double volume = 0;
    double cosAlpha = 0, cosBeta = 0, cosGamma = 0;
    double sinAlpha = 1, sinBeta = 1, sinGamma = 1;
    double aStar = 0, bStar = 0, cStar = 0;
    double alphaStar = 0, betaStar = 0, gammaStar = 0;
    double cosAlphaStar = 0, sinAlphaStar = 1;
    double cosBetaStar = 0, sinBetaStar = 1;
    double cosGammaStar = 0, sinGammaStar = 1;
    double volumeStar = 0;
    double metric[4][4] = {};      // G, row-major
    double cartesian[4][4] = {};   // M: rows are a, b, c in Cartesian coordinates

    // Sets a, b, c and the angles (degrees) and brings everything up to date.
    void SetCell(double a, double b, double c, double alphaDeg, double betaDeg, double gammaDeg);
};

// Cosines, sines and volume from the stored angles, then the reciprocal cell
// (metric and Cartesian matrix untouched).
void UpdateCellGeometry(TCellGeometry& cell);
// Reciprocal lengths, angles, their cosines and sines, V*; the general path also
// replaces V. Needs cos/sin of the angles only on the general path (it recomputes them).
void CalculateReciprocalCell(TCellGeometry& cell);
void CalculateMetricTensor(TCellGeometry& cell);
// Returns M[2][2].
double CalculateCartesianMatrix(TCellGeometry& cell);
// UpdateCellGeometry, metric tensor and Cartesian matrix together.
void CalculateCellGeometry(TCellGeometry& cell);

double DirectVectorLength(const TCellGeometry& cell, const double v[3]);
double DirectDotProduct(const TCellGeometry& cell, const double r1[3], const double r2[3]);
double ReciprocalVectorLength(const TCellGeometry& cell, const double g[3]);
double ReciprocalDotProduct(const TCellGeometry& cell, const double g1[3], const double g2[3]);
// (h,k,l,t) -> the same reciprocal vector in direct components [u,v,w,t] (G^-1 . g).
void ReciprocalToDirectComponents(const TCellGeometry& cell, const double hklt[4], double out[4]);

// Sorts vectors and keys together by ascending key (Shell sort; equal keys in no fixed order).
void SortVectorsByKey(double (*vectors)[4], double* keys, int16_t count);

// True when |dx*a|, |dy*b|, |dz*c| are all below the limit (fractional differences).
bool PositionsCoincide(const TCellGeometry& cell, double dx, double dy, double dz, double limit);
