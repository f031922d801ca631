#pragma once
// Least squares of a tall system A x = b with few unknowns (the aberration
// fit's 2 to 20 columns, the atomic-shape model's few hundred) from its
// normal equations: the same solution as the iterative solvers give (the
// minimum-norm least-squares solution, so columns no row reaches get 0), in
// one pass over the rows. Columns are scaled to unit norm before the
// symmetric eigen-decomposition (cyclic Jacobi), and directions whose
// eigenvalue is below 1e-12 of the largest are dropped.
#include <vector>

class TNormalEquations {
public:
    explicit TNormalEquations(int unknowns);
    int Unknowns() const { return fN; }
    // Adds one row of A (n values) with its right-hand side.
    void AddRow(const double* row, double rhs);
    // Adds a 0/1 row given by the columns that hold 1 (each listed once).
    void AddIndicatorRow(const int* columns, int count, double rhs);
    // Starts again with the same matrix and a new right-hand side.
    void ClearRightHandSide();
    void AddToRightHandSide(int column, double value) { fAtb[std::size_t(column)] += value; }
    void AddToMatrix(int row, int column, double value) { fAta[std::size_t(row) * fN + column] += value; }
    // x (n values); false when the system has no finite solution.
    bool Solve(std::vector<double>& x) const;
    int Rows() const { return fRows; }

private:
    int fN;
    int fRows = 0;
    std::vector<double> fAta; // n x n, row-major
    std::vector<double> fAtb;
};
