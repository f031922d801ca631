// Complex eigenpairs and the excitation solve: residuals, normalisation, the
// error codes, and a system the last row has to pivot.
#include <gtest/gtest.h>

#include <complex>
#include <random>
#include <vector>

#include "simulation/stemcbed/ComplexEigensystem.h"

namespace {

using cplx = std::complex<double>;

// Eigenvalue j is wr[j] + i wi[j] and its vector is column j of zr and zi, stored column by column
// with nm elements from one column to the next. ierr starts at -1, so a solver that never wrote it
// could not pass for the success code 0.
struct TEigenRun {
    std::vector<double> wr, wi, zr, zi;
    int ierr = -1;
};

// Takes a packed column-major matrix of order n and spreads it into separate real and imaginary
// arrays with column stride nm. Needs nm >= n, or the columns would overlap; rows n to nm - 1 stay
// zero.
TEigenRun SolveEigen(int nm, int n, const std::vector<cplx>& a)
{
    std::vector<double> ar(static_cast<size_t>(nm) * n), ai(static_cast<size_t>(nm) * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // The two strides differ: for n = 60 and nm = 64, element (2, 1) moves from a[62] to
            // ar[66].
            ar[i + j * nm] = a[i + j * n].real();
            ai[i + j * nm] = a[i + j * n].imag();
        }
    TEigenRun r;
    r.wr.resize(n);
    r.wi.resize(n);
    r.zr.resize(static_cast<size_t>(nm) * n);
    r.zi.resize(static_cast<size_t>(nm) * n);
    std::vector<double> fv(n);
    ComplexGeneralEigensystem(nm, n, ar.data(), ai.data(), r.wr.data(), r.wi.data(), 1, r.zr.data(), r.zi.data(),
                              fv.data(), fv.data(), fv.data(), &r.ierr);
    return r;
}

} // namespace

TEST(CbedComplexEigensystem, RandomGeneralMatrixEigenpairsSatisfyTheirEquation)
{
    // nm is larger than n, so a solver that mixed up the order and the column stride would fail
    // the residual check.
    const int n = 60, nm = 64;
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<cplx> a(n * n);
    for (cplx& v : a)
        v = {u(gen), u(gen)};
    const TEigenRun r = SolveEigen(nm, n, a);
    ASSERT_EQ(r.ierr, 0);
    for (int j = 0; j < n; ++j) {
        const cplx lambda(r.wr[j], r.wi[j]);
        double norm2 = 0, residual2 = 0;
        for (int i = 0; i < n; ++i) {
            cplx av = 0;
            // Row i of A times vector j: the matrix is read with stride n, the eigenvectors with
            // stride nm.
            for (int k = 0; k < n; ++k)
                av += a[i + k * n] * cplx(r.zr[k + j * nm], r.zi[k + j * nm]);
            residual2 += std::norm(av - lambda * cplx(r.zr[i + j * nm], r.zi[i + j * nm]));
            norm2 += std::norm(cplx(r.zr[i + j * nm], r.zi[i + j * nm]));
        }
        // std::norm is the squared modulus, so this fixes the vector's length at 1 and leaves its
        // phase free. The unit length also gives the absolute residual bound below a meaning,
        // since a zero vector would satisfy the equation trivially.
        EXPECT_NEAR(norm2, 1.0, 1e-12) << j;
        EXPECT_LT(std::sqrt(residual2), 1e-10) << j;
    }
}

TEST(CbedComplexEigensystem, DiagonalHermitianAndOversizedInputs)
{
    // Column-major 3 x 3, so the diagonal sits at indices 0, 4 and 8: 2 + i, -3 and 0.5 - 2i.
    const std::vector<cplx> diag = {{2, 1}, 0, 0, 0, {-3, 0}, 0, 0, 0, {0.5, -2}};
    TEigenRun r = SolveEigen(3, 3, diag);
    ASSERT_EQ(r.ierr, 0);
    for (int j = 0; j < 3; ++j) {
        // the eigenvalue is one of the diagonal entries and its vector that unit vector
        int which = -1;
        // The solver's order of eigenvalues is not assumed; each one is looked up on the diagonal,
        // and which stays -1 when nothing matches.
        for (int d = 0; d < 3; ++d)
            if (std::abs(cplx(r.wr[j], r.wi[j]) - diag[d * 4]) < 1e-14)
                which = d;
        ASSERT_GE(which, 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(std::abs(cplx(r.zr[i + 3 * j], r.zi[i + 3 * j])), i == which ? 1.0 : 0.0, 1e-14);
    }

    const int n = 5;
    std::vector<cplx> h(n * n);
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(-1, 1);
    // Fills the lower triangle and mirrors its conjugate. The diagonal has to be real for the
    // matrix to be Hermitian, which in turn makes the eigenvalues real, so wi may hold rounding
    // error only.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            h[i + j * n] = i == j ? cplx(u(gen), 0) : cplx(u(gen), u(gen));
            h[j + i * n] = std::conj(h[i + j * n]);
        }
    r = SolveEigen(n, n, h);
    ASSERT_EQ(r.ierr, 0);
    for (int j = 0; j < n; ++j)
        EXPECT_NEAR(r.wi[j], 0.0, 1e-13);

    r = SolveEigen(4, 4, std::vector<cplx>(16, 1.0));
    std::vector<double> ar(16), ai(16), w(5), z(20);
    int ierr = 0;
    // Order 5 does not fit a leading dimension of 4. The expected code is ten times the order, 50,
    // and the null work arrays mean the call has to return before it uses them.
    ComplexGeneralEigensystem(4, 5, ar.data(), ai.data(), w.data(), w.data(), 1, z.data(), z.data(), nullptr,
                              nullptr, nullptr, &ierr);
    EXPECT_EQ(ierr, 50);
}

TEST(CbedExcitationSolve, UnitaryMatrixGivesConjugateOfRowZero)
{
    // A unitary 3 x 3 (a Fourier matrix times phases): the solution of U x = e0
    // is U^H e0, the conjugate of row 0.
    const int n = 3, L = 4;
    std::vector<cplx> u(n * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            u[i + j * n] = std::polar(1 / std::sqrt(3.0), 2 * M_PI * i * j / 3 + 0.3 * j);
    // Real and imaginary parts alternate, and a column takes L = 4 complex elements although only
    // 3 are used: element (1, 2) lands at phi[18] and phi[19].
    std::vector<double> phi(2 * L * n), x(2 * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            phi[2 * (i + j * L)] = u[i + j * n].real();
            phi[2 * (i + j * L) + 1] = u[i + j * n].imag();
        }
    // 100 is the code for a solved system; the singular matrices in the next test give 0.
    ASSERT_EQ(SolveExcitationAmplitudes(L, n, phi.data(), x.data()), 100);
    // Row 0 of U is exp(0.3 i j) / sqrt(3), so for j = 1 the solution is about 0.5516 - 0.1706i.
    for (int j = 0; j < n; ++j) {
        EXPECT_NEAR(x[2 * j], std::conj(u[0 + j * n]).real(), 1e-14);
        EXPECT_NEAR(x[2 * j + 1], std::conj(u[0 + j * n]).imag(), 1e-14);
    }
}

TEST(CbedExcitationSolve, SingularMatricesAndTheLastRowPivot)
{
    struct TCase {
        const char* name;
        std::vector<double> re; // 3 x 3, column-major
        int result;
        std::vector<double> x;  // real solution when solvable
    };
    // The right-hand side is e0. With row 0 zero, the first equation reads 0 = 1. In the
    // permutation, row 0 is (0, 1, 0), which gives x = (0, 1, 0). In the rank-two matrix the
    // second column is twice the first.
    const TCase cases[] = {
        {"row 0 zero", {0, 1, 0, 0, 0, 1, 0, 2, 1}, 0, {}},
        // only the last row has a non-zero first element: solvable, needs that row as pivot
        {"permutation", {0, 0, 1, 1, 0, 0, 0, 1, 0}, 100, {0, 1, 0}},
        {"rank two", {1, 2, 3, 2, 4, 6, 0, 1, 1}, 0, {}},
    };
    for (const TCase& c : cases) {
        std::vector<double> phi(18, 0.0), x(6, 0.0);
        for (int k = 0; k < 9; ++k)
            phi[2 * k] = c.re[k];
        EXPECT_EQ(SolveExcitationAmplitudes(3, 3, phi.data(), x.data()), c.result) << c.name;
        // Singular cases carry an empty x, so for them only the return code is checked.
        for (size_t i = 0; i < c.x.size(); ++i)
            EXPECT_NEAR(x[2 * i], c.x[i], 1e-14) << c.name;
    }
}
