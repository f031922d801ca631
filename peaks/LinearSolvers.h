#pragma once
// Small dense solvers of the lattice and plane fits. A zero (or vanishing)
// pivot or determinant means singular: the solvers then report failure and
// leave their outputs unchanged; they never divide by it.
#include <QString>

#include "core/ValueTypes.h"

// The 3 x 3 upper-left block of a row-major 4 x 4 matrix, by Cramer's rule.
// False, with "\nDeterminant = 0 in Solve3LinearEquation" in error, when
// |det| < 1e-10 for the block with its rows and columns scaled to unit size
// (Equilibration.h), so that neither the units nor the size of the sums
// decide.
bool Solve3LinearEquation(const double matrix[4][4], const FPoint3D& rhs, FPoint3D& result,
                          QString* error = nullptr);

// Crout LU decomposition with partial pivoting and implicit row scaling, in
// place on n x n row-major values (computed in double). 0 when singular.
int LUDecompose(double* rows, int n, int* permutation, int* parity);
void LUBackSubstitute(const double* rows, int n, const int* permutation, double* rhs);
// Solves rows x = rhs for n unknowns in single precision storage; rhs is
// overwritten by the solution. 1 on success, 0 when singular (rhs kept).
int SolveLinearSystem(const float* rows, int n, float* rhs);
