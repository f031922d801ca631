#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/Alerts.h"
#include "image/TArray.h"
#include "peaks/CircleFit.h"

namespace circlefittest {

TArray CirclePoints(int n, double xc, double yc, double r, double wobble = 0.0)
{
    TArray p(n, 2, TArray::kReal);
    for (int i = 0; i < n; ++i) {
        const double t = 2.0 * std::numbers::pi * i / n;
        const double rr = r + wobble * ((i % 2) ? 1.0 : -1.0);
        *p.At(i, 0) = float(xc + rr * std::cos(t));
        *p.At(i, 1) = float(yc + rr * std::sin(t));
    }
    return p;
}

} // namespace circlefittest

using namespace circlefittest;

TEST(CircleFit, RecoversCentreAndRadiusFromEveryStart)
{
    const TArray twelve = CirclePoints(12, 3.0, 4.0, 5.0);
    for (short kind : {kCircleStartAlgebraic, kCircleStartBisectors, short(0)}) {
        SCOPED_TRACE(kind);
        float x = 1.5f, y = 6.0f, r = 3.0f; // the caller's start for kind 0
        TCircleFitResult result;
        QString message;
        ASSERT_TRUE(FitCircleToPoints(&twelve, &x, &y, &r, 1000, 1e-4f, false, 0.00001f, kind, &result, &message))
            << message.toStdString();
        EXPECT_NEAR(x, 3.0f, 1e-3f);
        EXPECT_NEAR(y, 4.0f, 1e-3f);
        EXPECT_NEAR(r, 5.0f, 1e-3f);
    }
    // A large circle started far off: the adjugate step of factor 1e-4
    // overshoots by orders of magnitude; each overshoot is dropped and the
    // factor shortened until the fit converges.
    const TArray big = CirclePoints(30, 200.0, 150.0, 80.0, 0.5);
    float x = 190.0f, y = 160.0f, r = 70.0f;
    TCircleFitResult result;
    ASSERT_TRUE(FitCircleToPoints(&big, &x, &y, &r, 1000, 1e-4f, false, 1e-9f, 0, &result, nullptr));
    EXPECT_NEAR(x, 200.0f, 0.01f);
    EXPECT_NEAR(y, 150.0f, 0.01f);
    EXPECT_NEAR(r, 80.0f, 0.01f);
    EXPECT_LT(result.iterations, 1000);
}

// The step factor decides how far each move goes: a vanishing one leaves
// the caller's start where it was; the same fit with a usable one reaches
// the circle.
TEST(CircleFit, StepFactorSetsHowFarTheFitMoves)
{
    const TArray twelve = CirclePoints(12, 3.0, 4.0, 5.0);
    float x = 2.5f, y = 4.5f, r = 4.5f;
    TCircleFitResult result;
    ASSERT_TRUE(FitCircleToPoints(&twelve, &x, &y, &r, 1000, 1e-20f, false, 1e-5f, 0, &result, nullptr));
    EXPECT_NEAR(x, 2.5f, 1e-6f);
    EXPECT_NEAR(r, 4.5f, 1e-6f);
    ASSERT_TRUE(FitCircleToPoints(&twelve, &x, &y, &r, 1000, 1e-3f, false, 1e-9f, 0, &result, nullptr));
    EXPECT_NEAR(x, 3.0f, 1e-3f);
    EXPECT_NEAR(y, 4.0f, 1e-3f);
    EXPECT_NEAR(r, 5.0f, 1e-3f);
}

TEST(CircleFit, DegeneratePointsGiveAMessageAndLeaveTheCircle)
{
    TArray two(2, 2, TArray::kReal);
    TArray line(5, 2, TArray::kReal);
    for (int i = 0; i < 5; ++i) {
        *line.At(i, 0) = 2.0f; // one vertical line
        *line.At(i, 1) = float(i);
    }
    for (const TArray* points : {&two, &line}) {
        for (short kind : {kCircleStartAlgebraic, kCircleStartBisectors}) {
            float x = 1.0f, y = 2.0f, r = 3.0f;
            QString message;
            EXPECT_FALSE(FitCircleToPoints(points, &x, &y, &r, 100, 1e-4f, false, 1e-5f, kind, nullptr, &message));
            EXPECT_FALSE(message.isEmpty());
            EXPECT_EQ(x, 1.0f);
            EXPECT_EQ(r, 3.0f);
        }
    }
}

QString gCircleLog;
void RecordCircleLog(const QString& text) { gCircleLog += text; }

// The stop rule: the sum S at the start of an iteration against the last
// one's, relatively. A sum of exactly 0 has no relative change, so a start on
// the circle runs every iteration and reports 0; so does a tolerance of 0;
// no iteration at all reports 0 too.
TEST(CircleFit, StopsOnTheRelativeChangeOfTheResidualSum)
{
    // On a circle of radius 2 about the origin (exact in floats: 2 and 0).
    TArray exact(4, 2, TArray::kReal);
    const float px[4] = {2, 0, -2, 0}, py[4] = {0, 2, 0, -2};
    for (int i = 0; i < 4; ++i) {
        *exact.At(i, 0) = px[i];
        *exact.At(i, 1) = py[i];
    }
    const TArray noisy = CirclePoints(12, 3.0, 4.0, 5.0, 0.05);
    struct Case {
        const TArray* points;
        int iterations;
        float tolerance;
        int ran; // -1: fewer than the maximum
        bool zeroSum;
    } cases[] = {
        {&exact, 50, 1e-5f, 50, true},
        {&noisy, 40, 0.0f, 40, false},
        {&noisy, 1000, 1e-5f, -1, false},
        {&noisy, 0, 1e-5f, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.iterations << " " << c.tolerance);
        float x = 0.0f, y = 0.0f, r = 2.0f;
        if (c.points == &noisy)
            x = 2.8f, y = 4.1f, r = 4.8f;
        TCircleFitResult result;
        gCircleLog.clear();
        SetLogHandler(RecordCircleLog);
        ASSERT_TRUE(FitCircleToPoints(c.points, &x, &y, &r, c.iterations, 1e-4f, true, c.tolerance, 0, &result,
                                      nullptr));
        SetLogHandler(nullptr);
        if (c.ran >= 0)
            EXPECT_EQ(result.iterations, c.ran);
        else
            EXPECT_LT(result.iterations, c.iterations);
        EXPECT_EQ(gCircleLog, QString::asprintf("Fitted Circle after %d iterations\n", result.iterations));
        EXPECT_EQ(result.residualSum == 0.0f, c.zeroSum);
    }
}
