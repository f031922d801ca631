#pragma once
// Elastic electron scattering factor with its Debye-Waller damping and the
// absorptive factor of thermal diffuse scattering, interpolated from tables.

// Plain Lagrange interpolation at x over four (three) nodes.
double LagrangeInterpolate4(double x, const double nodes[4], const double values[4]);
double LagrangeInterpolate3(double x, const double nodes[3], const double values[3]);
// values[row][column]: rows over bNodes... interpolated in a, then in b over mNodes.
// values[i][j] belongs to B-node j and M-node i.
double LagrangeInterpolate3x3(double a, double b, const double bNodes[3], const double mNodes[3],
                              const double values[3][3]);

// s = sin(theta)/lambda in 1/A, B in A^2, V in kV; results in A.
// 0 computed; 1 unknown element; 2 B outside 0..2; 3 s < 0; 4 V outside 0..10000.
// Both outputs are 0 unless the code is 0 (and also when B s^2 > 6 or s > 6).
int CalculateComplexScatteringFactor(const char* symbol, double B, double s, double V, double* fElastic,
                                     double* fAbsorptive);
// The same by atomic number (0 or beyond the table: code 1).
int CalculateComplexScatteringFactorZ(int Z, double B, double s, double V, double* fElastic,
                                      double* fAbsorptive);
