/*
 * Tests the randomized least-squares solver from its parts upwards: the alias table that draws
 * indices by weight, the vector kernels, and then whole systems. Systems are built from a known
 * solution, or have one that can be worked out by hand, and the solver's log line tells at which
 * step it stopped. Random draws are seeded before the solves that are checked for accuracy, so
 * that these runs repeat. Log handler, event handler and stop flag are shared by the whole
 * program, so a test that sets one puts it back.
 */
#include "core/numerics/Kaczmarz.h"
#include "core/numerics/Random.h"
#include "core/Alerts.h"
#include "core/StopFlag.h"
#include <gtest/gtest.h>
#include <QRegularExpression>
#include <cmath>

namespace {

QString gLog;
int gEventPasses = 0;

// The values are given row by row whatever the storage order. Set finds the right place, so order
// changes the layout but not the matrix.
TMatrix FromRows(int rows, int cols, const double* values, int order)
{
    TMatrix a(rows, cols, order);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            a.Set(r, c, values[r * cols + c]);
    return a;
}

} // namespace

TEST(NumericsAlias, TableFromKnownWeights)
{
    // The mean is 1, so the weights need no scaling. Slot 2 keeps 0.7 and gets 0.5 from slot 1 and
    // 0.3 from slot 3, which makes up its 1.5. Slot 4 gets 0.3 from slot 2 and reaches 1.3.
    const double w[] = {0.5, 1.5, 0.7, 1.3};
    const AliasTable t = BuildAliasTable(w, 4);
    const double probability[] = {0.5, 0.7, 0.7, 1.0};
    for (int h = 1; h <= 4; ++h)
        EXPECT_NEAR(t.probability[h], probability[h - 1], 1e-12) << h;
    EXPECT_EQ(t.alias[1], 2u);
    EXPECT_EQ(t.alias[2], 4u);
    EXPECT_EQ(t.alias[3], 2u);
}

TEST(NumericsAlias, SamplingFollowsTheWeights)
{
    SeedRan1(11);
    const double w[] = {1.0, 3.0, 0.0};
    const AliasTable t = BuildAliasTable(w, 3);
    std::vector<std::uint32_t> out(100000);
    SampleAliasTable(out.data(), std::int64_t(out.size()), t);
    int counts[3] = {};
    for (std::uint32_t o : out) {
        // Drawn indices count from 0, although the table counts from 1. The check has to stop the
        // test here, since the value is used as an index next.
        ASSERT_LT(o, 3u);
        ++counts[o];
    }
    EXPECT_EQ(counts[2], 0);   // weight 0 is never drawn
    // About 25000 draws against 75000, so a tolerance of 0.1 on the ratio leaves room for chance.
    EXPECT_NEAR(double(counts[1]) / counts[0], 3.0, 0.1);

    const double equal[] = {2.0, 2.0, 2.0};
    const AliasTable e = BuildAliasTable(equal, 3);
    for (int h = 1; h <= 3; ++h) {
        // A weight equal to the mean fills its own slot, so no alias is needed.
        EXPECT_EQ(e.probability[h], 1.0);
        EXPECT_EQ(e.alias[h], std::uint32_t(h));
    }
    // All-zero weights give a usable uniform table, not non-numbers.
    const double zeros[] = {0.0, 0.0};
    const AliasTable z = BuildAliasTable(zeros, 2);
    EXPECT_EQ(z.probability[1], 1.0);
    EXPECT_EQ(z.probability[2], 1.0);
}

TEST(NumericsKaczmarz, VectorKernels)
{
    const double v[] = {3.0, 4.0};
    EXPECT_EQ(EuclideanNorm(2, v, 1), 5.0);
    const double zero[] = {0.0, 0.0};
    EXPECT_EQ(EuclideanNorm(2, zero, 1), 0.0);
    EXPECT_EQ(EuclideanNorm(1, v + 1, 1), 4.0);
    // A stride of 0 gives 0 rather than counting one element twice.
    EXPECT_EQ(EuclideanNorm(2, v, 0), 0.0);
    const double big[] = {1e200, 1e200};
    // The squares would be 1e400, beyond the range of a double, so the norm has to scale its
    // terms.
    EXPECT_NEAR(EuclideanNorm(2, big, 1), std::sqrt(2.0) * 1e200, 1e186);   // no overflow

    const double x[] = {1, 2, 3};
    double y[] = {10, 20, 30};
    // A negative stride starts at the far end: y[0] gets 2 * 3 and becomes 16, y[2] gets 2 * 1 and
    // becomes 32.
    AddScaledVector(3, 2.0, x, 1, y, -1);   // y reversed: y[2] += 2 x[0] ...
    EXPECT_EQ(y[0], 16);
    EXPECT_EQ(y[2], 32);
    EXPECT_EQ(DotProduct(3, x, 1, x, -1), 1 * 3 + 2 * 2 + 3 * 1);
    EXPECT_EQ(DotProduct(0, x, 1, x, 1), 0.0);
    // Stride 2 takes elements 0 and 2, the values 1 and 3.
    EXPECT_EQ(DotProduct(2, x, 2, x, 2), 1 + 9);
}

TEST(NumericsKaczmarz, SolvesASmallConsistentSystemInEitherOrder)
{
    // Over-determined but consistent: x = (1, -2, 0.5).
    const double values[] = {2, 1, 0, 1, 3, -1, 0, 1, 4, 1, 1, 1, 3, 0, 2, -1, 2, 1};
    const double xTrue[] = {1, -2, 0.5};
    for (int order : {0, 1}) {
        const TMatrix a = FromRows(6, 3, values, order);
        // Must start at 0 because MultiplyAdd adds the product to what is there.
        std::vector<double> b(6, 0.0);
        a.MultiplyAdd(xTrue, b.data());
        gLog.clear();
        SetLogHandler([](const QString& t) { gLog += t; });
        SeedRan1(3);
        // Junk on entry, which must not show in the solution.
        double x[3] = {9, 9, 9};
        a.SolveLeastSquares(x, b.data());
        SetLogHandler(nullptr);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(x[k], xTrue[k], 1e-6) << "order " << order;
        EXPECT_LT(a.ResidualNorm(x, b.data()), 1e-6);
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("-->REK_Dense stopped at (\\d+) <--\n")).match(gLog);
        ASSERT_TRUE(m.hasMatch()) << gLog.toStdString();
        // Steps count from 0 and the stop test falls on the last of every 1000, so the log can say
        // 999 or 1999 but not 1000.
        EXPECT_EQ((m.captured(1).toLongLong() + 1) % 1000, 0);
    }
}

TEST(NumericsKaczmarz, SquareSystemsStopOnceSolved)
{
    // z vanishes for a square system; the stop test must still pass.
    for (int n : {2, 3, 10}) {
        TMatrix a(n, n, 1);
        SeedRan1(17);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                a.Set(r, c, Ran1() + (r == c ? 1.0 : 0.0));
        // REK_Dense is called directly here, so x is set to 0 beforehand.
        std::vector<double> xTrue(n), b(n, 0.0), x(n, 0.0);
        for (int i = 0; i < n; ++i)
            xTrue[i] = i + 1;
        a.MultiplyAdd(xTrue.data(), b.data());
        gLog.clear();
        SetLogHandler([](const QString& t) { gLog += t; });
        a.REK_Dense(x.data(), b.data(), 1e-7);
        SetLogHandler(nullptr);
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("-->REK_Dense stopped at (\\d+) <--")).match(gLog);
        ASSERT_TRUE(m.hasMatch()) << n;
        // A low count shows that the loop ended because the system was solved.
        EXPECT_LT(m.captured(1).toLongLong(), 200000) << n;
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(x[i], xTrue[i], 1e-5 * n) << n;
    }
    // b = 0: x = 0 is the answer and is recognised as such.
    TMatrix a(2, 2);
    a.AssignScalar(1.0f);
    const double b[] = {0, 0};
    double x[] = {0, 0};
    gLog.clear();
    SetLogHandler([](const QString& t) { gLog += t; });
    a.REK_Dense(x, b, 1e-7);
    SetLogHandler(nullptr);
    // 999 is the first step at which the stop test can pass.
    EXPECT_EQ(gLog, "-->REK_Dense stopped at 999 <--\n");
}

TEST(NumericsKaczmarz, LeastSquaresOfAnInconsistentSystem)
{
    // Fit a line through points off the line: normal-equation solution.
    const double values[] = {1, 0, 1, 1, 1, 2, 1, 3};
    const TMatrix a = FromRows(4, 2, values, 1);
    const double b[] = {1.0, 2.5, 2.5, 4.0};
    SeedRan1(5);
    double x[2] = {0, 0};
    // Normal equations for t = 0 to 3: the sums are 6 for t, 14 for t squared, 10 for b and 19.5
    // for t b. The slope is (4 * 19.5 - 6 * 10) / (4 * 14 - 36) = 0.9 and the intercept (10 - 0.9
    // * 6) / 4 = 1.15.
    a.REK_Dense(x, b, 1e-9);
    // Intercept 1.15, slope 0.9.
    EXPECT_NEAR(x[0], 1.15, 1e-6);
    EXPECT_NEAR(x[1], 0.9, 1e-6);
}

TEST(NumericsKaczmarz, ZeroMatrixAndStopFlag)
{
    // All row and column norms are 0, so there is nothing to draw from or divide by. The answer is
    // 0, and the 5s must be overwritten.
    TMatrix zero(3, 2);
    const double b[] = {1, 2, 3};
    double x[2] = {5, 5};
    zero.SolveLeastSquares(x, b);
    EXPECT_EQ(x[0], 0.0);
    EXPECT_EQ(x[1], 0.0);

    // The stop flag is read after an event pass, and the loop leaves without a log line.
    const double values[] = {2, 1, 1, 3};
    const TMatrix a = FromRows(2, 2, values, 0);
    gLog.clear();
    gEventPasses = 0;
    SetLogHandler([](const QString& t) { gLog += t; });
    // Raises the stop flag from within the event pass, as a user's click would during a long
    // calculation.
    SetProcessEventsHandler([] {
        ++gEventPasses;
        gStopCalculation = true;
    });
    double y[2] = {0, 0};
    a.REK_Dense(y, b, 1e-7);
    SetProcessEventsHandler(nullptr);
    SetLogHandler(nullptr);
    // The flag is global: it is saved for the check and lowered at once, or it would stop later
    // calculations too.
    const bool stopped = gStopCalculation;
    gStopCalculation = false;
    EXPECT_TRUE(stopped);
    EXPECT_EQ(gEventPasses, 1);
    // The flag took effect before any step changed y.
    EXPECT_EQ(y[0], 0.0);
    EXPECT_TRUE(gLog.isEmpty());
}

TEST(NumericsKaczmarz, ResidualHelpers)
{
    const double values[] = {1, 2, 3, 4};
    const TMatrix a = FromRows(2, 2, values, 1);
    double norms[2];
    a.ColumnNormsSquared(norms);
    // Columns are (1, 3) and (2, 4), giving 1 + 9 and 4 + 16.
    EXPECT_DOUBLE_EQ(norms[0], 10.0);
    EXPECT_DOUBLE_EQ(norms[1], 20.0);
    const double x[] = {1, 1};
    // Equal to A x for x = (1, 1), so the residual is 0.
    const double p[] = {3, 7};
    const double q[] = {0, 1};
    EXPECT_NEAR(a.ResidualNorm(x, p), 0.0, 1e-15);
    // ||A x - (p - q)|| / ||x|| = ||(0, 1)|| / sqrt 2
    EXPECT_NEAR(a.RelativeResidual(x, p, q), 1.0 / std::sqrt(2.0), 1e-15);
    const TMatrix r = RandomMatrix(4, 3);
    EXPECT_TRUE(r.IsColumnMajor());
    // The 4 by 3 matrix has 12 elements in one block, each from 0 up to but not including 100.
    for (int i = 0; i < 12; ++i) {
        EXPECT_GE(r.Data()[i], 0.0);
        EXPECT_LT(r.Data()[i], 100.0);
    }
}
