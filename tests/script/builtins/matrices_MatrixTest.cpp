// Matrix built-ins: values checked by hand-computed results and, for the
// solver, by the residual of the answer.
#include "BuiltinTestSupport.h"
#include "core/numerics/Matrix.h"
#include "image/TImage.h"
#include <cmath>
#include <gtest/gtest.h>

namespace matrices_matrix_test {

using builtin_test_support::RunBuiltinScript;

// Images stand in for matrices here: irow is the matrix row and icol the column, so createimage(3,
// 2, ...) is a matrix of 2 rows and 3 columns. Products and transposes are tried both as returned
// values and through an output argument, which the call fills in place.
TEST(MatrixBuiltins, DeterminantInverseProductTranspose)
{
    // Rows (1, 2), (3, 4) as a 2 x 2 image; diag(2, 4); a 2 x 3 matrix.
    const auto run = RunBuiltinScript(
        QStringLiteral("image a := createimage(2, 2, 1 + icol + 2*irow)\n"
                       "image d := createimage(2, 2, (icol == irow) * (2 + 2*irow))\n"
                       "image p := createimage(3, 2, icol + 3*irow)\n"
                       "number det = determinant(a)\nmatrix inv = invertmatrix(d)\nmatrix ad = matrixmultiply(a, d)\n"
                       "matrix into = creatematrix(2, 2)\nmatrixmultiply(d, a, into)\n"
                       "matrix t = matrixtranspose(p)\nmatrix z = creatematrix(2.9, 3.9)\n"
                       "matrix held = creatematrix(2, 3)\nmatrixtranspose(p, held)\n"
                       "number det3 = matrixdeterminant(createimage(3, 3, (icol + 1) * (irow + 1) + (icol == irow)))\n"),
        {"det", "inv", "ad", "into", "t", "z", "det3", "held"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // By hand: 1 * 4 - 2 * 3 = -2.
    EXPECT_NEAR(run.Number("det"), -2, 1e-6);
    const TMatrix* inv = run["inv"]->Matrix();
    ASSERT_TRUE(inv);
    EXPECT_NEAR(inv->Real(0, 0), 0.5, 1e-12);
    EXPECT_NEAR(inv->Real(1, 1), 0.25, 1e-12);
    EXPECT_NEAR(inv->Real(0, 1), 0, 1e-12);
    // A D scales the columns of A by 2 and 4, D A its rows: A = (1 2; 3 4).
    const double ad[2][2] = {{2, 8}, {6, 16}}, da[2][2] = {{2, 4}, {12, 16}};
    const TMatrix* product = run["ad"]->Matrix();
    const TMatrix* into = run["into"]->Matrix();
    // Both pointers and the sizes are asserted before the loop, since reading elements of an
    // absent or smaller matrix would end the test run instead of reporting a failure.
    ASSERT_TRUE(product && into);
    ASSERT_EQ(product->Rows(), 2);
    ASSERT_EQ(into->Cols(), 2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            EXPECT_NEAR(product->Real(r, c), ad[r][c], 1e-12) << r << "," << c;
            EXPECT_NEAR(into->Real(r, c), da[r][c], 1e-12) << r << "," << c;
        }
    const TMatrix* t = run["t"]->Matrix();
    ASSERT_EQ(t->Rows(), 3);
    // The input p has the rows 0 1 2 and 3 4 5. Element (2, 1) of the transpose is p's row 1,
    // column 2, which is 2 + 3 * 1 = 5.
    EXPECT_NEAR(t->Real(2, 1), 5, 1e-12);
    // A 2 x 3 matrix held in the output takes the input and is turned: 3 x 2.
    const TMatrix* held = run["held"]->Matrix();
    // The output argument was created with the shape of the input, 2 x 3, not with that of the
    // result. The call changes its dimensions, so code that keeps the old row and column counts
    // across it would be wrong.
    ASSERT_TRUE(held);
    EXPECT_EQ(held->Rows(), 3);
    EXPECT_EQ(held->Cols(), 2);
    EXPECT_NEAR(held->Real(2, 1), 5, 1e-12);
    // Fractional sizes are cut off, not rounded: creatematrix(2.9, 3.9) makes 2 x 3, where
    // rounding would have made 3 x 4.
    EXPECT_EQ(run["z"]->Matrix()->Rows(), 2);
    EXPECT_EQ(run["z"]->Matrix()->Cols(), 3);
    // u v^T + I with u = v = (1, 2, 3): det = 1 + |u|^2 = 15.
    EXPECT_NEAR(run.Number("det3"), 15, 1e-4);
}

// Rows and columns scaled over fourteen orders of magnitude (D1 M D2 with M
// tridiagonal 2, 1 and D1, D2 diagonal exponentials) leave a regular
// matrix: its determinant and inverse are those the cofactors of its own
// entries give, worked out here in long double.
TEST(MatrixBuiltins, BadlyScaledMatricesAreRegular)
{
    // The rows of a are scaled by e^18, 1 and e^-18 and its columns by e^-14, 1 and e^14. The
    // second matrix is diag(1e6, 1e-9), with determinant 1e-3. Tiny entries are therefore
    // legitimate, and a singularity test that compares pivots with a fixed threshold would wrongly
    // reject such matrices.
    const auto run = RunBuiltinScript(
        QStringLiteral("image a := createimage(3, 3, exp(18*(1 - irow)) * (2*(icol == irow) + "
                       "((icol - irow)*(icol - irow) == 1)) * exp(14*(icol - 1)))\n"
                       "image d := createimage(2, 2, (icol == irow) * (1e6*(irow == 0) + 1e-9*(irow == 1)))\n"
                       "number det = determinant(a)\nmatrix inv = invertmatrix(a)\n"
                       "number detd = determinant(d)\nmatrix invd = invertmatrix(d)\n"),
        {"a", "d", "det", "inv", "detd", "invd"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // Each row names three script variables that belong together: the input image, its determinant
    // and its inverse.
    struct Case {
        const char* image;
        const char* det;
        const char* inverse;
    } cases[] = {{"a", "det", "inv"}, {"d", "detd", "invd"}};
    for (const Case& c : cases) {
        const TImage* image = run[c.image]->Image();
        ASSERT_TRUE(image);
        const int n = image->Width();
        // The reference is computed from the pixels the image really holds, not from the
        // exponentials in the script, so rounding on the way into the image is not blamed on the
        // built-ins. Note the swap: pixels are addressed by column first, the lambda by row first.
        auto at = [image](int r, int col) { return (long double)image->GetPixelValue(col, r); };
        // Cofactors of the (at most 3 x 3) matrix.
        auto minor = [&](int r, int col) -> long double {
            // Striking one row and one column from a 2 x 2 matrix leaves the diagonally opposite
            // entry: minor(0, 0) is at(1, 1).
            if (n == 2)
                return at(1 - r, 1 - col);
            // The remaining rows and columns are collected in ascending order, for example 0 and 2
            // when r is 1. The order matters, since swapping two of them would flip the sign of
            // the minor.
            int rs[2], cs[2];
            for (int i = 0, k = 0; i < 3; ++i)
                if (i != r)
                    rs[k++] = i;
            for (int j = 0, k = 0; j < 3; ++j)
                if (j != col)
                    cs[k++] = j;
            return at(rs[0], cs[0]) * at(rs[1], cs[1]) - at(rs[0], cs[1]) * at(rs[1], cs[0]);
        };
        // Expansion along row 0, with signs alternating from plus. It needs a nonzero result,
        // because the inverse below divides by it.
        long double det = 0;
        for (int j = 0; j < n; ++j)
            det += ((j % 2) ? -1 : 1) * at(0, j) * minor(0, j);
        // A relative tolerance is essential here: the determinants are about 4 and 1e-3, and a
        // fixed one fit for the first would say little about the second.
        EXPECT_NEAR(run.Number(c.det), double(det), 1e-6 * std::fabs(double(det))) << c.det;
        const TMatrix* inv = run[c.inverse]->Matrix();
        ASSERT_TRUE(inv) << c.inverse;
        for (int r = 0; r < n; ++r)
            for (int col = 0; col < n; ++col) {
                // The inverse is the transposed cofactor matrix over the determinant, hence
                // minor(col, r) with its indices swapped. For d, element (0, 0) is 1e-9 / 1e-3 =
                // 1e-6.
                const long double truth = (((r + col) % 2) ? -1 : 1) * minor(col, r) / det;
                // Each element is judged relative to its own size, as the inverse spans many
                // orders of magnitude too. The added 1e-300 only keeps the bound positive; where
                // the true value is 0, as off the diagonal of d, the result must be practically
                // zero.
                EXPECT_NEAR(inv->Real(r, col), double(truth), 1e-9 * std::fabs(double(truth)) + 1e-300)
                    << c.inverse << " " << r << "," << col;
            }
    }
    // The three row factors multiply to 1, and so do the column factors, which leaves the
    // determinant of the tridiagonal matrix: 2 * (4 - 1) - 1 * 2 = 4.
    EXPECT_NEAR(run.Number("det"), 4.0, 1e-3); // det M, the scalings cancel
    // Rows 1 2 3, 4 5 6, 7 8 9 stay singular.
    EXPECT_EQ(RunBuiltinScript(QStringLiteral("number z = determinant(createimage(3, 3, 1 + icol + 3*irow))\n"), {"z"})
                  .Number("z"),
              0.0f);
}

// Four equations for three unknowns: the rows of A are 4 1 1, 1 5 3, 1 3 8 and 1 4 7, and b is -1,
// 0, 3, 8. The solver has to accept more rows than columns and return one entry per column. Matrix
// and vector are declared with their sizes first and then filled by assignment from images.
TEST(MatrixBuiltins, SolveAxEqualBHasASmallResidual)
{
    const auto run = RunBuiltinScript(
        QStringLiteral("image ai := createimage(3, 4, 1 + icol*irow + (icol == irow)*3)\n"
                       "matrix a = creatematrix(4, 3)\na = ai\n"
                       "image bi := createimage(4, 1, icol*icol - 1)\nvector b(4)\nb = bi\n"
                       "vector x = solveaxequalb(a, b)\n"),
        {"a", "b", "x"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const TMatrix* a = run["a"]->Matrix();
    const TDataVector* b = run["b"]->Vector();
    const TDataVector* x = run["x"]->Vector();
    ASSERT_TRUE(a && b && x);
    ASSERT_EQ(x->Length(), 3);
    // Least squares: the residual is orthogonal to the columns of A.
    std::vector<double> r(4);
    // Builds r = b - A x from the values read back from the script, so the check uses the same A
    // and b as the solver.
    for (int i = 0; i < 4; ++i) {
        r[size_t(i)] = b->Data()[i];
        for (int j = 0; j < 3; ++j)
            r[size_t(i)] -= a->Real(i, j) * x->Data()[j];
    }
    // These are the normal equations, A^T r = 0. They identify the least-squares answer without a
    // precomputed x, and they do not ask r itself to be small, which it need not be with more
    // equations than unknowns.
    for (int j = 0; j < 3; ++j) {
        double dot = 0;
        for (int i = 0; i < 4; ++i)
            dot += a->Real(i, j) * r[size_t(i)];
        EXPECT_NEAR(dot, 0, 1e-4) << j;
    }
}

// What the determinant and the inverse cannot do they say in an alert, and
// the script goes on: the determinant is 0, the one-argument inverse a copy of
// the input, an output of another size is left as it was.
TEST(MatrixBuiltins, DeterminantAndInverseAlertAndTheScriptGoesOn)
{
    const auto run = RunBuiltinScript(
        QStringLiteral("image wide := createimage(3, 2, 1 + icol)\nnumber d = determinant(wide)\n"
                       "image ones := createimage(2, 2, 1)\nmatrix same = invertmatrix(ones)\n"
                       "image four := createimage(2, 2, (icol == irow) * (2 + 2*irow))\n"
                       "matrix out = creatematrix(3, 3)\ninvertmatrix(four, out)\n"
                       "matrix copy = invertmatrix(wide)\nnumber after = 7\n"
                       "matrix empty\ninvertmatrix(four, empty)\n"),
        {"d", "same", "out", "copy", "after", "empty"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // The whole list is compared, so order and number count as well: one message for each of the
    // four failing calls, and none from the last inversion, into the empty matrix.
    EXPECT_EQ(run.alerts, QStringList({QStringLiteral("The Matrix is not square"),
                                       QStringLiteral("The Matrix is singular and has no inverse"),
                                       QStringLiteral("The two Input Matricies do not have the same dimensions"),
                                       QStringLiteral("The Input Matrix is not square")}));
    EXPECT_EQ(run.Number("d"), 0.0f);
    // This assignment stands after the failing calls, so its value shows that the script ran past
    // their alerts.
    EXPECT_EQ(run.Number("after"), 7.0f);
    const TMatrix* same = run["same"]->Matrix();
    ASSERT_TRUE(same && same->Rows() == 2 && same->Cols() == 2);
    // The matrix of ones has determinant 1 * 1 - 1 * 1 = 0. What comes back is the input itself,
    // so a script cannot tell failure from the returned matrix alone.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(same->Real(r, c), 1.0);
    // The inverse of four is 2 x 2 and does not fit the 3 x 3 output, which keeps both its size
    // and the zeros it was created with.
    const TMatrix* out = run["out"]->Matrix();
    ASSERT_TRUE(out && out->Rows() == 3 && out->Cols() == 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(out->Real(r, c), 0.0);
    const TMatrix* copy = run["copy"]->Matrix();
    ASSERT_TRUE(copy && copy->Rows() == 2 && copy->Cols() == 3);
    // Pixels of wide hold 1 + icol, so the last column is 3. The copy keeps the 2 x 3 shape of the
    // input as well as its values.
    EXPECT_EQ(copy->Real(1, 2), 3.0);
    // A declared matrix without elements receives the inverse without an alert.
    const TMatrix* empty = run["empty"]->Matrix();
    // Unlike the 3 x 3 output above, a matrix without elements takes on the size of the result,
    // here the inverse of diag(2, 4).
    ASSERT_TRUE(empty && empty->Rows() == 2 && empty->Cols() == 2);
    EXPECT_NEAR(empty->Real(0, 0), 0.5, 1e-12);
    EXPECT_NEAR(empty->Real(1, 1), 0.25, 1e-12);
    EXPECT_NEAR(empty->Real(1, 0), 0.0, 1e-12);
}

// invert of a matrix takes the same path: the alert, a copy, and on.
TEST(MatrixBuiltins, InvertOfAMatrixAlertsAndTheScriptGoesOn)
{
    const auto run = RunBuiltinScript(
        QStringLiteral("matrix wide = creatematrix(2, 3)\nmatrix copy = invert(wide)\n"
                       "matrix zero = creatematrix(2, 2)\nmatrix same = invert(zero)\n"
                       "image four := createimage(2, 2, (icol == irow) * (2 + 2*irow))\n"
                       "matrix quarter = invertmatrix(four)\nmatrix back = invert(quarter)\nnumber after = 7\n"),
        {"copy", "same", "back", "after"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // Two alerts for four inversions: the non-square and the zero matrix are reported, while
    // inverting diag(2, 4) and inverting the result again stay silent.
    EXPECT_EQ(run.alerts, QStringList({QStringLiteral("The Input Matrix is not square"),
                                       QStringLiteral("The Matrix is singular and has no inverse")}));
    EXPECT_EQ(run.Number("after"), 7.0f);
    const TMatrix* copy = run["copy"]->Matrix();
    ASSERT_TRUE(copy && copy->Rows() == 2 && copy->Cols() == 3);
    const TMatrix* same = run["same"]->Matrix();
    ASSERT_TRUE(same && same->Rows() == 2 && same->Cols() == 2);
    // The singular input was the zero matrix, and its zeros are handed back unchanged.
    EXPECT_EQ(same->Real(1, 1), 0.0);
    const TMatrix* back = run["back"]->Matrix();
    ASSERT_TRUE(back && back->Rows() == 2 && back->Cols() == 2);
    // Inverting twice leads back to the start: diag(2, 4) becomes diag(0.5, 0.25) and then diag(2,
    // 4) again.
    EXPECT_NEAR(back->Real(0, 0), 2.0, 1e-12);
    EXPECT_NEAR(back->Real(1, 1), 4.0, 1e-12);
    EXPECT_NEAR(back->Real(0, 1), 0.0, 1e-12);
}

TEST(MatrixBuiltins, ShapesAndTypesAreRefused)
{
    // Unlike the alerts above, these errors end the script. The first three rows also fix the
    // order of checks in matrixmultiply: row counts are compared first, then column counts, and
    // squareness comes last. A 2 x 3 by 3 x 2 product is thus refused for its rows, although it is
    // defined in algebra, and two equal 2 x 3 matrices are refused for not being square.
    const builtin_test_support::TStopCase cases[] = {
        {"image a := createimage(3, 2, 1)\nmatrix m = matrixmultiply(a, a)", "Attempting to Multiply Non-Square Matricies"},
        {"image a := createimage(3, 2, 1)\nimage b := createimage(2, 3, 1)\nmatrix m = matrixmultiply(a, b)",
         "Matricies have different number of rows"},
        {"image a := createimage(2, 2, 1)\nimage b := createimage(3, 2, 1)\nmatrix m = matrixmultiply(a, b)",
         "Matricies have different number of columns"},
        {"image a := createimage(2, 2, 1)\nmatrix m = creatematrix(3, 3)\nmatrixmultiply(a, a, m)",
         "Attempting to Equate Two Matricies of unequal Size"},
        {"number d = determinant(5)", "Argument is not a Matrix or an Image"},
        {"matrixprint()", "is not a Matrix"},
        {"matrix m = creatematrix(1)", "Wrong number of arguments to Matrix(int rows, int cols)"},
        {"matrix m = creatematrix(-1, 2)", "at least 1"},
        {"matrix m = creatematrix(100000, 100000)", "at most"},
        {"matrix m = creatematrix(2, 2)\nvector b(3)\nvector x = solveaxequalb(m, b)", "3 entries, the matrix 2 rows"},
        {"matrix m = creatematrix(2, 2)\nvector x = solveaxequalb(m, m)", "The dimensions must be numbers"},
        {"vector b(2)\nvector x = solveaxequalb(b, b)", "The dimensions must be numbers"},
        {"matrix m = creatematrix(2, 2)\nvector x = solveaxequalb(m)", "Wrong number of arguments to Matrix(int rows, int cols)"},
        {"image a := createimage(2, 2, 1)\nnumber k = 1\ninvertmatrix(a, k)", "Argument 2 is not a Matrix"},
        {"image p := createimage(3, 2, 1)\nmatrix m = creatematrix(3, 2)\nmatrixtranspose(p, m)",
         "Attempting to Equate Two Matricies of unequal Size"},
    };
    // In the last row the output already has the transposed shape, 3 x 2, and is refused:
    // matrixtranspose expects an output shaped like its input, as the first test shows with 2 x 3.
    // The solver reports a missing argument with the text of creatematrix, so changing that text
    // affects both.
    builtin_test_support::ExpectScriptsStop(cases);
}

} // namespace matrices_matrix_test
