/*
 * Exercises matrix and vector arithmetic, determinant, inverse, sorting, printing and pixel
 * import, comparing results with small hand-computed cases. Make turns nested lists into a matrix,
 * ExpectElements compares one with such lists, and ScriptErrorOf turns a raised script error into
 * text that can be compared. Misuse surfaces in two ways: the operators raise script errors, while
 * determinant and inverse post an alert and return 0 or false, which the tests collect with an
 * AlertRecorder. Script error and log handlers are shared state, so a test that installs one puts
 * back nullptr before it ends.
 */
#include "core/numerics/Matrix.h"
#include "core/numerics/ScriptError.h"
#include "core/Alerts.h"
#include "support/TestSupport.h"
#include <gtest/gtest.h>
#include <cmath>
#include <initializer_list>

namespace {

// The first row fixes the column count, so the list must not be empty and no later row may be
// longer. Elements go in by row and column, so the same lists describe the same matrix in either
// storage order.
TMatrix Make(std::initializer_list<std::initializer_list<double>> rows, int order = 0)
{
    const int r = int(rows.size());
    const int c = int(rows.begin()->size());
    TMatrix m(r, c, order);
    int i = 0;
    for (const auto& row : rows) {
        int j = 0;
        for (double v : row)
            m.Set(i, j++, v);
        ++i;
    }
    return m;
}

// Compares real parts only; imaginary parts need their own checks. A failed ASSERT leaves just
// this helper, so the calling test carries on after a size mismatch.
void ExpectElements(const TMatrix& m, std::initializer_list<std::initializer_list<double>> rows, double tol = 1e-12)
{
    ASSERT_EQ(m.Rows(), int(rows.size()));
    int i = 0;
    for (const auto& row : rows) {
        ASSERT_EQ(m.Cols(), int(row.size()));
        int j = 0;
        for (double v : row) {
            EXPECT_NEAR(m.At(i, j).real(), v, tol) << "(" << i << "," << j << ")";
            ++j;
        }
        ++i;
    }
}

// Message of the script error raised by f, or empty when none is raised.
template <class F> QString ScriptErrorOf(F f)
{
    // Only script errors are turned into text; another exception type passes through to the test
    // framework.
    try {
        f();
    } catch (const TScriptRuntimeError& e) {
        return e.Message();
    }
    return {};
}

QString gLogMatrix;
void CaptureLog(const QString& t) { gLogMatrix += t; }

} // namespace

TEST(NumericsScriptError, ThrowsTheMessageAfterAnyHandler)
{
    // Static, so the lambda can write to it without a capture.
    static QString seen;
    SetScriptRuntimeErrorHandler([](const QString& m) { seen = m; });
    EXPECT_EQ(ScriptErrorOf([] { ScriptRuntimeError("boom"); }), "boom");
    EXPECT_EQ(seen, "boom");
    SetScriptRuntimeErrorHandler(nullptr);
    EXPECT_EQ(ScriptErrorOf([] { ThrowMatrixNotDefined(); }), "Matrix is not Defined");
}

TEST(NumericsMatrix, StorageOrderDoesNotChangeResults)
{
    for (int orderA : {0, 1})
        for (int orderB : {0, 1}) {
            const TMatrix a = Make({{1, 2}, {3, 4}}, orderA);
            const TMatrix b = Make({{0, 1}, {5, -2}}, orderB);
            // First row: 1*0 + 2*5 = 10 and 1*1 + 2*(-2) = -3.
            ExpectElements(MatrixProduct(a, b), {{10, -3}, {20, -5}});
            EXPECT_EQ(MatrixProduct(a, b).Order(), orderA);
            TMatrix sum(a);
            sum += b;
            ExpectElements(sum, {{1, 3}, {8, 2}});
            EXPECT_DOUBLE_EQ(ComputeDeterminant(a), -2.0);
            TMatrix t = a.Transposed();
            ExpectElements(t, {{1, 3}, {2, 4}});
            // The target may have a different storage order from b, so assignment has to go by row
            // and column; a raw copy of the storage read in the target's order would come out
            // transposed.
            TMatrix copy(b.Rows(), b.Cols(), orderA);
            copy = b;
            ExpectElements(copy, {{0, 1}, {5, -2}});
        }
}

TEST(NumericsMatrix, AssignScalarSetsTheDiagonal)
{
    TMatrix square(3, 3);
    // An off-diagonal value set beforehand shows that AssignScalar also clears what lies off the
    // diagonal.
    square.Set(0, 1, 7.0);
    square.AssignScalar(2.0f);
    ExpectElements(square, {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}});
    TMatrix wide(2, 3, 1);
    wide.AssignScalar(2.0f);
    ExpectElements(wide, {{2, 0, 0}, {0, 2, 0}});
}

TEST(NumericsMatrix, SizeErrorsAbandonAndLeaveOperandsUnchanged)
{
    const TMatrix three = Make({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    TMatrix target(2, 3);
    // A marker value: it must survive the refused assignment.
    target.Set(0, 0, 42.0);
    EXPECT_EQ(ScriptErrorOf([&] { target = three; }), "Attempting to Equate Two Matricies of unequal Size");
    EXPECT_EQ(target.Rows(), 2);
    EXPECT_EQ(target.At(0, 0).real(), 42.0);

    TMatrix same(3, 3);
    same = three;
    ExpectElements(same, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});

    // Ordinary algebra allows 2 x 3 times 3 x 3, but the product here wants square operands of
    // equal size. The left operand is non-square in both calls, so the second message shows that
    // unequal sizes are reported ahead of non-square ones.
    const TMatrix a23(2, 3), b23(2, 3), b33(3, 3);
    EXPECT_EQ(ScriptErrorOf([&] { MatrixProduct(a23, b23); }), "Attempting to Multiply Non-Square Matricies");
    EXPECT_EQ(ScriptErrorOf([&] { MatrixProduct(a23, b33); }), "Attempting to operate on Matricies of unequal Size");
    TMatrix acc(2, 3);
    EXPECT_EQ(ScriptErrorOf([&] { acc += b33; }), "Attempting to Add Matrix of unequal Size");
    EXPECT_EQ(ScriptErrorOf([&] { acc -= b33; }), "Attempting to Subtract Matrix of unequal Size");
    EXPECT_EQ(ScriptErrorOf([&] { acc /= b33; }), "Attempting to operate on Matricies of unequal Size");
    EXPECT_EQ(ScriptErrorOf([&] { acc *= b23; }), "Attempting to Multiply Non-Square Matricies");
    // Length 2 matches the rows of acc but not its 3 columns, and the columns are what count.
    EXPECT_EQ(ScriptErrorOf([&] { (void)(acc * TDataVector(2)); }),
              "Attempting to Multiply Matrix with Vector of unequal Size");

    TMatrix empty;
    EXPECT_EQ(ScriptErrorOf([&] { empty *= 2.0; }), "Matrix is not Defined");
    // The sizes differ too, but the undefined matrix is what gets reported.
    EXPECT_EQ(ScriptErrorOf([&] { empty += three; }), "Matrix is not Defined");
    EXPECT_EQ(ScriptErrorOf([&] { TMatrix bad(-2, 3); }), "Invalid Matrix size -2 x 3");
    // 4e18 elements still fit a signed 64-bit count, but at 8 bytes each the 3.2e19 bytes do not,
    // so the size must not wrap round to a small allocation.
    EXPECT_EQ(ScriptErrorOf([&] { TMatrix huge(2000000000, 2000000000); }),
              "Could not allocate object Matrix. Terminating");
}

TEST(NumericsMatrix, TransposeInPlace)
{
    TMatrix m = Make({{1, 2, 3}, {4, 5, 6}});
    m.Transpose();
    ExpectElements(m, {{1, 4}, {2, 5}, {3, 6}});
    TMatrix sq = Make({{1, 2}, {3, 4}}, 1);
    sq.Transpose();
    ExpectElements(sq, {{1, 3}, {2, 4}});
}

TEST(NumericsMatrix, ComplexArithmetic)
{
    TMatrix a(2, 2, 0, true);
    a.Set(0, 0, 1, 1);   // 1 + i
    a.Set(1, 1, 0, 2);   // 2i
    const TMatrix b = Make({{2, 0}, {0, 4}}, 1);
    const TMatrix p = MatrixProduct(b, a);   // real times complex
    EXPECT_TRUE(p.IsComplex());
    EXPECT_EQ(p.At(0, 0), std::complex<double>(2, 2));
    EXPECT_EQ(p.At(1, 1), std::complex<double>(0, 8));

    TMatrix q = Make({{1, 1}, {1, 1}});
    // Division goes element by element; it does not multiply by an inverse.
    q /= a;   // 1 / (1 + i) = (1 - i) / 2
    EXPECT_TRUE(q.IsComplex());
    EXPECT_NEAR(q.At(0, 0).real(), 0.5, 1e-15);
    EXPECT_NEAR(q.At(0, 0).imag(), -0.5, 1e-15);
    // The divisor's off-diagonal elements are zero, so this is a division by zero. It raises no
    // error, and either infinity or NaN is accepted.
    EXPECT_TRUE(std::isinf(q.At(0, 1).real()) || std::isnan(q.At(0, 1).real()));

    TMatrix s(a);
    s += 3.0f;   // real parts only
    EXPECT_EQ(s.At(1, 1), std::complex<double>(3, 2));
    s *= 2.0;    // both parts
    EXPECT_EQ(s.At(1, 1), std::complex<double>(6, 4));

    // A complex source makes a real target complex instead of mixing parts.
    TMatrix real(2, 2);
    real = a;
    EXPECT_TRUE(real.IsComplex());
    EXPECT_EQ(real.At(0, 0), std::complex<double>(1, 1));

    TDataVector x(2);
    x.Data()[0] = 1.0;
    x.Data()[1] = 1.0;
    const TDataVector y = a * x;
    EXPECT_TRUE(y.IsComplex());
    EXPECT_EQ(y.At(0), std::complex<double>(1, 1));
    EXPECT_EQ(y.At(1), std::complex<double>(0, 2));
}

TEST(NumericsMatrix, DeterminantByElimination)
{
    EXPECT_DOUBLE_EQ(ComputeDeterminant(Make({{1, 2}, {3, 4}})), -2.0);
    EXPECT_DOUBLE_EQ(ComputeDeterminant(Make({{-7.5}})), -7.5);
    // The second row is twice the first, and the comparison is exact: elimination must cancel to a
    // true zero.
    EXPECT_EQ(ComputeDeterminant(Make({{1, 2, 3}, {2, 4, 6}, {1, 0, 1}})), 0.0);
    // Needs a row exchange: a zero in the top left corner.
    EXPECT_DOUBLE_EQ(ComputeDeterminant(Make({{0, 1}, {1, 0}})), -1.0);

    // Fourteen rows cost nothing now; det of a triangular matrix times a
    // permutation is the signed product of its diagonal.
    const int n = 14;
    TMatrix t(n, n);
    // The factors run from 1 to 4.25 and multiply to about 2.2e5, which is why the tolerance below
    // is relative.
    double expected = 1.0;
    for (int r = 0; r < n; ++r) {
        for (int c = r; c < n; ++c)
            t.Set(n - 1 - r, c, c == r ? 1.0 + 0.25 * r : 0.1 * (r + c));   // rows reversed
        expected *= 1.0 + 0.25 * r;
    }
    // Reversing 14 rows is 7 exchanges.
    EXPECT_NEAR(ComputeDeterminant(t), -expected, 1e-9 * expected);

    testsupport::AlertRecorder alerts;
    // A non-square matrix gives 0, the same as a singular one; only the alert tells them apart.
    EXPECT_EQ(ComputeDeterminant(TMatrix(2, 3)), 0.0);
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts()[0], "The Matrix is not square");
}

TEST(NumericsMatrix, InverseByElimination)
{
    // The determinant is 4*6 - 7*2 = 10, so the inverse is {{6, -7}, {-2, 4}} / 10.
    const TMatrix in = Make({{4, 7}, {2, 6}});
    TMatrix out(2, 2, 1);
    ASSERT_TRUE(ComputeInverse(in, out));
    ExpectElements(out, {{0.6, -0.7}, {-0.2, 0.4}}, 1e-14);

    // In and out may be the same matrix.
    TMatrix self = Make({{0, 2, 0}, {1, 0, 0}, {0, 0, 4}});
    // The zero in the top left corner also forces a row exchange while input and output share
    // storage.
    ASSERT_TRUE(ComputeInverse(self, self));
    ExpectElements(self, {{0, 1, 0}, {0.5, 0, 0}, {0, 0, 0.25}});

    TMatrix c(2, 2, 0, true);
    c.Set(0, 0, 0, 1);
    c.Set(1, 1, 2, 0);
    // Starts out real, yet must take the imaginary part of 1 / i = -i.
    TMatrix cinv(2, 2);
    ASSERT_TRUE(ComputeInverse(c, cinv));
    EXPECT_NEAR(cinv.At(0, 0).imag(), -1.0, 1e-15);
    EXPECT_NEAR(cinv.At(1, 1).real(), 0.5, 1e-15);
}

TEST(NumericsMatrix, SingularOrMismatchedInverseIsReportedAndLeavesTheOutput)
{
    testsupport::AlertRecorder alerts;
    // In the 3 x 3 case the third row is twice the second minus the first. Rounding can leave a
    // tiny pivot there instead of zero, and it must still count as singular.
    const struct { TMatrix in; int outRows, outCols; const char* alert; } cases[] = {
        {Make({{1, 2}, {2, 4}}), 2, 2, "The Matrix is singular and has no inverse"},
        {Make({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}), 3, 3, "The Matrix is singular and has no inverse"},
        {Make({{0, 0}, {0, 0}}), 2, 2, "The Matrix is singular and has no inverse"},
        {Make({{1, 2, 3}, {4, 5, 6}}), 2, 3, "The Input Matrix is not square"},
        {Make({{1, 2}, {3, 4}}), 3, 3, "The two Input Matricies do not have the same dimensions"},
    };
    for (const auto& c : cases) {
        alerts.Clear();
        TMatrix out(c.outRows, c.outCols);
        // Leaves 9 on the diagonal and 0 elsewhere, a pattern that a partly written inverse would
        // disturb.
        out.AssignScalar(9.0f);
        EXPECT_FALSE(ComputeInverse(c.in, out)) << c.alert;
        ASSERT_EQ(alerts.Alerts().size(), 1) << c.alert;
        EXPECT_EQ(alerts.Alerts()[0], c.alert);
        EXPECT_EQ(out.At(0, 0).real(), 9.0);
        EXPECT_EQ(out.At(0, 1).real(), 0.0);
    }
}

TEST(NumericsVector, CopyAssignmentAndElementWiseRules)
{
    TDataVector c(3, true);
    // Three complex elements take six doubles, real and imaginary parts alternating.
    for (int k = 0; k < 6; ++k)
        c.Data()[k] = k + 1;
    const TDataVector copy(c);
    ASSERT_TRUE(copy.IsComplex());
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(copy.Data()[k], k + 1);

    TDataVector shortV(2);
    EXPECT_EQ(ScriptErrorOf([&] { shortV = c; }), "Attempting to Equate Two Vectors of unequal Size");
    EXPECT_EQ(ScriptErrorOf([&] { TDataVector(3) += shortV; }), "Attempting to operate on Vectors of unequal Size");

    // Real this, complex other: a (c - d i) / (c^2 + d^2).
    TDataVector a(1), b(1, true);
    a.Data()[0] = 2.0;
    b.Data()[0] = 1.0;
    b.Data()[1] = 1.0;
    TDataVector q(a);
    // 2 / (1 + i) = 2 (1 - i) / 2 = 1 - i.
    q /= b;
    EXPECT_EQ(q.At(0), std::complex<double>(1, -1));
    TDataVector d(a);
    d -= b;
    EXPECT_EQ(d.At(0), std::complex<double>(1, -1));
    // Complex this, real other: the sum changes the real part, the product both.
    TDataVector s(b);
    s += a;
    EXPECT_EQ(s.At(0), std::complex<double>(3, 1));
    TDataVector p(b);
    p *= a;
    EXPECT_EQ(p.At(0), std::complex<double>(2, 2));
}

TEST(NumericsVector, NormAndSort)
{
    TDataVector v(3);
    v.Data()[0] = 3;
    v.Data()[1] = 1;
    v.Data()[2] = 2;
    v.Sort(false);
    EXPECT_EQ(v.Data()[0], 3);
    EXPECT_EQ(v.Data()[1], 2);
    EXPECT_EQ(v.Data()[2], 1);
    v.Sort(true);
    EXPECT_EQ(v.Data()[0], 1);
    EXPECT_EQ(v.Data()[2], 3);
    EXPECT_NEAR(v.Norm(), std::sqrt(14.0), 1e-15);
    EXPECT_EQ(TDataVector().Norm(), 0.0);

    TDataVector c(3, true);
    const double parts[] = {0, 5, 1, 0, 3, 4};   // moduli 5, 1, 5
    std::copy(parts, parts + 6, c.Data());
    EXPECT_NEAR(c.Norm(), std::sqrt(51.0), 1e-14);   // every part of every element
    // Complex elements sort by modulus. Two of them share modulus 5, so only the smallest has a
    // certain place.
    c.Sort(true);
    EXPECT_EQ(c.At(0), std::complex<double>(1, 0));
}

TEST(NumericsMatrix, PrintLayouts)
{
    gLogMatrix.clear();
    SetLogHandler(CaptureLog);
    TDataVector v(9);
    v.Print();
    Make({{1, 2}, {3, 4}}).Print();
    // Printing an undefined matrix logs a notice, where arithmetic on one raises an error.
    TMatrix().Print();
    SetLogHandler(nullptr);
    // Keeps only the text between the vector's header and its closing rule.
    const QString vectorPart = gLogMatrix.section(QStringLiteral("Vector size: 9 \n"), 1).section(QStringLiteral("\n------------\n"), 0, 0);
    const QStringList lines = vectorPart.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // Eight values fill a line, so the ninth wraps onto a second.
    EXPECT_EQ(lines[0].count(QStringLiteral("0.00")), 8);
    EXPECT_EQ(lines[1].count(QStringLiteral("0.00")), 1);
    EXPECT_TRUE(gLogMatrix.contains(QStringLiteral("Matrix rows: 2 , cols: 2\n    1.00    2.00\n    3.00    4.00\n-----------\n")));
    EXPECT_TRUE(gLogMatrix.endsWith(QStringLiteral("\nMatrix is not yet defined")));
}

TEST(NumericsMatrix, PixelConversions)
{
    const float pixels[] = {1, 2, 3, 4, 5, 6};   // width 3, height 2
    const TMatrix m = TMatrix::FromPixels(3, 2, false, pixels);
    ExpectElements(m, {{1, 2, 3}, {4, 5, 6}});
    EXPECT_EQ(m.Order(), 0);
    TMatrix assigned;
    // An undefined matrix takes its size from the image, height as rows and width as columns; a
    // defined one must already match, as the 3 x 3 case below shows.
    assigned.AssignPixels(3, 2, pixels);
    EXPECT_EQ(assigned.Order(), 1);
    ExpectElements(assigned, {{1, 2, 3}, {4, 5, 6}});
    TMatrix wrong(3, 3);
    EXPECT_EQ(ScriptErrorOf([&] { wrong.AssignPixels(3, 2, pixels); }),
              "Attempting to Equate a Matrix with an Image of unequal Size");
    const TDataVector v = TDataVector::FromPixels(3, true, pixels);
    // Length counts complex elements, so 3 of them use up six floats and the last is (5, 6).
    EXPECT_EQ(v.Length(), 3);
    EXPECT_EQ(v.At(2), std::complex<double>(5, 6));
}
