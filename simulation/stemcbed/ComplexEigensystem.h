#pragma once
// Complex general eigenproblems and the excitation solve of the Bloch-wave
// calculation. Matrices are column-major with leading dimension nm (or L).
// Both go to the installed linear-algebra package (zgeev: balancing, Hessenberg
// reduction, shifted QR, back-transformation; zgesv) rather than a hand-written
// copy of those steps: same results, tuned and far more widely tested. Which
// ill-conditioned matrices fail to converge follows its iteration rules.

// All eigenvalues (wr + i wi) and, when matz != 0, the eigenvectors (column j
// of zr + i zi for eigenvalue j, each of unit Euclidean length) of the n x n
// matrix ar + i ai, which is overwritten. fv1..fv3 are kept for callers that
// pass work space; they may be null. ierr: 0 on success, 10 n when n > nm, j
// (1-based) when eigenvalue j did not converge.
void ComplexGeneralEigensystem(int nm, int n, double* ar, double* ai, double* wr, double* wi, int matz,
                               double* zr, double* zi, double* fv1, double* fv2, double* fv3, int* ierr);

// Solves phi x = e0 (e0 the unit vector of row 0) with partial pivoting.
// phi: n x n complex values (re, im pairs), column-major with leading dimension
// L, overwritten; x receives n complex values. 100 on success, 0 when the
// matrix is singular (a pivot below 1e-8 in modulus).
int SolveExcitationAmplitudes(int L, int n, double* phi, double* x);
