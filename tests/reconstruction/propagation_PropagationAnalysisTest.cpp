// Propagation at peaks against a construction made here: Gaussian columns of
// known complex heights eps on a vacuum wave, propagated by this file's own
// Fresnel propagator (a plain DFT), trace circles centred at 1 + eps/2 of
// radius |eps|/2 through the common point (1, 0); a column defocused in
// advance by d passes the point opposite (1, 0) at focus -d. Then the
// arithmetic of the offsets, the file, the plate and the histogram, and the
// guards against degenerate input.
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "image/TImage.h"
#include "reconstruction/propagation/PropagationAnalysis.h"

namespace propagationanalysistest {

using Cd = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

double LambdaAt(double kv)
{
    const double h = 6.62607015e-34, m = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0;
    const double v = kv * 1e3;
    return h / std::sqrt(2 * m * e * v * (1 + e * v / (2 * m * c * c))) * 1e10;
}

struct Column {
    int x, y;
    Cd eps;
    double predefocus; // Angstrom
};

constexpr int kN = 256;
constexpr double kDx = 0.05, kSigma = 0.5, kKv = 300;

// The wave 1 + sum eps exp(-r^2 / (2 s^2)) / (1 + i t_d), s^2 = sigma^2 (1 + i t_d):
// each column as a Gaussian already propagated by its own defocus.
std::vector<Cd> ColumnWave(const std::vector<Column>& columns)
{
    const double lambda = LambdaAt(kKv);
    std::vector<Cd> psi(std::size_t(kN) * kN, Cd(1, 0));
    for (const Column& c : columns) {
        const Cd q(1.0, lambda * c.predefocus / (2 * kPi * kSigma * kSigma));
        for (int y = 0; y < kN; ++y)
            for (int x = 0; x < kN; ++x) {
                const double dx = (x - c.x) * kDx, dy = (y - c.y) * kDx;
                psi[std::size_t(y) * kN + x] += c.eps * std::exp(-(dx * dx + dy * dy) / (2 * kSigma * kSigma * q)) / q;
            }
    }
    return psi;
}

// Plain Fresnel propagation by df, evaluated at pixel (px, py):
// psi(r) = sum_k Psi(k) exp(-i pi lambda df k^2) exp(2 pi i k r) / N^2.
class Fresnel {
public:
    explicit Fresnel(const std::vector<Cd>& psi) : fSpectrum(psi)
    {
        std::vector<Cd> tw(kN);
        for (int i = 0; i < kN; ++i)
            tw[std::size_t(i)] = std::polar(1.0, -2 * kPi * i / kN);
        std::vector<Cd> line(kN);
        for (int pass = 0; pass < 2; ++pass)
            for (int a = 0; a < kN; ++a) {
                for (int u = 0; u < kN; ++u) {
                    Cd s = 0;
                    for (int b = 0; b < kN; ++b)
                        s += At(pass, a, b) * tw[std::size_t((u * b) % kN)];
                    line[std::size_t(u)] = s;
                }
                for (int u = 0; u < kN; ++u)
                    At(pass, a, u) = line[std::size_t(u)];
            }
    }
    Cd Value(double df, int px, int py) const
    {
        const double lambda = LambdaAt(kKv), step = 1.0 / (kN * kDx);
        Cd sum = 0;
        for (int v = 0; v < kN; ++v)
            for (int u = 0; u < kN; ++u) {
                const int tu = u < (kN + 1) / 2 ? u : u - kN, tv = v < (kN + 1) / 2 ? v : v - kN;
                const double k2 = (tu * step) * (tu * step) + (tv * step) * (tv * step);
                sum += fSpectrum[std::size_t(v) * kN + u] *
                       std::polar(1.0, -kPi * lambda * df * k2 + 2 * kPi * (double(tu) * px + double(tv) * py) / kN);
            }
        return sum / double(kN * kN);
    }

private:
    // pass 0 runs along rows (a = y, b = x), pass 1 along columns.
    Cd& At(int pass, int a, int b) { return pass == 0 ? fSpectrum[std::size_t(a) * kN + b] : fSpectrum[std::size_t(b) * kN + a]; }
    std::vector<Cd> fSpectrum;
};

std::unique_ptr<TImage> ToImage(const std::vector<Cd>& psi, int w, int h)
{
    auto image = std::make_unique<TImage>(w, h, kPixelComplex32);
    auto* c = reinterpret_cast<std::complex<float>*>(image->GetData());
    for (std::size_t i = 0; i < psi.size(); ++i)
        c[i] = std::complex<float>(psi[i]);
    return image;
}

// A trajectory image: one row per peak, column 0 the position x + i y.
std::unique_ptr<TImage> Trajectories(const std::vector<QPointF>& at, const std::vector<std::vector<Cd>>& values)
{
    const int n = int(values[0].size());
    std::vector<Cd> all;
    for (std::size_t p = 0; p < at.size(); ++p) {
        all.emplace_back(at[p].x(), at[p].y());
        all.insert(all.end(), values[p].begin(), values[p].end());
    }
    return ToImage(all, n + 1, int(at.size()));
}

const std::vector<Column> kColumns = {{64, 64, Cd(0.30, 0.0), 0.0},
                                      {192, 64, std::polar(0.25, 1.0), 20.0},
                                      {64, 192, std::polar(0.20, -0.8), -20.0},
                                      {192, 192, std::polar(0.15, 2.5), 40.0}};

TEST(PropagationAnalysis, GaussianColumnsTraceCirclesThroughOneCommonPoint)
{
    const std::vector<Cd> psi = ColumnWave(kColumns);
    const auto wave = ToImage(psi, kN, kN);
    const auto before = *wave->GetArray();
    std::vector<QPointF> at;
    for (const Column& c : kColumns)
        at.emplace_back(c.x, c.y);
    TFocusSeries series;
    QString message;
    ASSERT_TRUE(PeaksFocusSeries(-60, 60, 10, &series, &message)) << message.toStdString();
    ASSERT_EQ(series.count, 13);
    TPropagationAnalysis analysis;
    TWaveOptics optics{float(kKv), float(kDx), float(kDx)};
    ASSERT_TRUE(analysis.Propagate(*wave, at, series, optics, &message)) << message.toStdString();
    ASSERT_EQ(analysis.PeakCount(), 4);
    ASSERT_EQ(analysis.FocusValueCount(), 13);
    // The wave is left as it was.
    for (int i = 0; i < 2 * kN * kN; ++i)
        ASSERT_EQ(before.Data()[i], wave->GetArray()->Data()[i]);

    // Every sample against the plain propagator, column 0 the positions.
    const Fresnel fresnel(psi);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(analysis.Position(p), at[std::size_t(p)]);
        for (int j = 0; j < series.count; j += 3) {
            const Cd expected = fresnel.Value(series.Focus(j), kColumns[std::size_t(p)].x, kColumns[std::size_t(p)].y);
            EXPECT_NEAR(analysis.Sample(p, j).real(), expected.real(), 2e-4) << p << " " << j;
            EXPECT_NEAR(analysis.Sample(p, j).imag(), expected.imag(), 2e-4) << p << " " << j;
        }
    }
    // Outside the table (a view asking for a step past the last focus, or a
    // peak past the last) there is no sample.
    EXPECT_EQ(analysis.Sample(0, series.count), std::complex<float>());
    EXPECT_EQ(analysis.Sample(4, 0), std::complex<float>());
    EXPECT_EQ(analysis.Sample(-1, 0), std::complex<float>());

    ASSERT_TRUE(analysis.FitCircles(&message)) << message.toStdString();
    for (int p = 0; p < 4; ++p) {
        const TPropagationCircle& c = analysis.Circles()[std::size_t(p)];
        const Cd eps = kColumns[std::size_t(p)].eps;
        const double r = std::abs(eps) / 2;
        ASSERT_TRUE(c.fitted);
        EXPECT_NEAR(c.cx, 1 + eps.real() / 2, 0.01 * r) << p;
        EXPECT_NEAR(c.cy, eps.imag() / 2, 0.01 * r) << p;
        EXPECT_NEAR(c.r, r, 0.01 * r) << p;
        EXPECT_EQ(c.x0, float(kColumns[std::size_t(p)].x));
    }
    // The pairwise estimate starts a few hundredths off; the default step
    // factor barely moves a point among circles of radius 0.15 (its moves
    // scale as r^4), so the search gets the factor a user would type.
    for (bool pairwise : {false, true}) {
        analysis.settings.gamma = pairwise ? 100.0f : 1e-4f;
        ASSERT_TRUE(analysis.FindCommonPoint({}, pairwise, &message)) << message.toStdString();
        EXPECT_NEAR(analysis.CommonPoint().x, 1.0, 1e-3) << pairwise;
        EXPECT_NEAR(analysis.CommonPoint().y, 0.0, 1e-3) << pairwise;
    }
    ASSERT_TRUE(analysis.FitToCommonPoint2(&message)) << message.toStdString();
    for (const TPropagationCircle& c : analysis.Circles())
        EXPECT_NEAR(c.r, std::hypot(c.cx - analysis.CommonPoint().x, c.cy - analysis.CommonPoint().y), 1e-5);

    // Offsets: the crossing of the opposite point at focus -d, in steps from
    // -60. The 1/angle line is an approximation, so only the order and a
    // rough place are checked.
    ASSERT_TRUE(analysis.FindFocusVariation(&message)) << message.toStdString();
    const std::vector<float>& k = analysis.FocusOffsets();
    EXPECT_GT(k[2], k[0]);
    EXPECT_GT(k[0], k[1]);
    EXPECT_GT(k[1], k[3]);
    for (int p = 0; p < 4; ++p)
        EXPECT_NEAR(k[std::size_t(p)], (-kColumns[std::size_t(p)].predefocus + 60) / 10, 3.0) << p;
    // Intersections are the circles' points opposite the common point.
    const QPointF q = analysis.Intersections()[0];
    EXPECT_NEAR(q.x(), 1.30, 0.01);
    EXPECT_NEAR(q.y(), 0.0, 0.01);
}

TEST(PropagationAnalysis, FocusSeriesOfBothWindows)
{
    TFocusSeries s;
    QString message;
    ASSERT_TRUE(ColumnsFocusSeries(2, 10, true, &s, &message));
    EXPECT_EQ(s.count, 5);
    for (int j = 0; j < 5; ++j)
        EXPECT_FLOAT_EQ(s.Focus(j), -25.0f + 10.0f * j);
    ASSERT_TRUE(ColumnsFocusSeries(0, 10, false, &s, &message));
    EXPECT_EQ(s.count, 1);
    ASSERT_TRUE(PeaksFocusSeries(0, 100, 30, &s, &message));
    EXPECT_EQ(s.count, 4);
    EXPECT_NEAR(s.step, 33.3333, 1e-3);
    EXPECT_FLOAT_EQ(s.Focus(3), 100.0f);
    ASSERT_TRUE(PeaksFocusSeries(100, 0, 30, &s, &message));
    EXPECT_NEAR(s.step, -33.3333, 1e-3);
    ASSERT_TRUE(PeaksFocusSeries(0, 20, 3, &s, &message));
    EXPECT_EQ(s.count, 8);
    // No step, no range: refused with a message, never a division by zero.
    const float bad[][3] = {{0, 20, 0}, {10, 10, 1}, {0, NAN, 1}, {0, 0.4f, 1}};
    for (const auto& b : bad) {
        message.clear();
        EXPECT_FALSE(PeaksFocusSeries(b[0], b[1], b[2], &s, &message));
        EXPECT_FALSE(message.isEmpty());
    }
    EXPECT_FALSE(ColumnsFocusSeries(-1, 10, true, &s, &message));
}

TEST(PropagationAnalysis, DegenerateTrajectoriesGiveMessagesNeverNaN)
{
    TPropagationAnalysis analysis;
    QString message;
    // Collinear values (a real trajectory image: all on the real axis), and
    // two samples only.
    const std::vector<std::vector<Cd>> collinear = {{0.9, 1.0, 1.1, 1.2}, {1.1, 1.0, 0.9, 0.8}};
    ASSERT_TRUE(analysis.SetTrajectories(*Trajectories({{1, 1}, {2, 2}}, collinear), &message));
    EXPECT_FALSE(analysis.FitCircles(&message));
    EXPECT_FALSE(message.isEmpty());
    EXPECT_TRUE(analysis.Circles().empty());
    EXPECT_FALSE(analysis.FindCommonPoint({}, false, &message));
    EXPECT_FALSE(analysis.FindFocusVariation(&message));
    EXPECT_FALSE(analysis.SaveFittedData(QStringLiteral("/nonexistent/x.txt"), &message));

    const std::vector<std::vector<Cd>> two = {{Cd(1, 0), Cd(0, 1)}};
    ASSERT_TRUE(analysis.SetTrajectories(*Trajectories({{1, 1}}, two), &message));
    message.clear();
    EXPECT_FALSE(analysis.FitCircles(&message));
    EXPECT_FALSE(message.isEmpty());

    // Centres on one line: no least-squares common point.
    std::vector<std::vector<Cd>> rows;
    for (double c : {1.1, 1.2, 1.3}) {
        std::vector<Cd> v;
        for (int j = 0; j < 8; ++j)
            v.push_back(Cd(c, 0) + std::polar(c - 1, 0.7 * j));
        rows.push_back(v);
    }
    ASSERT_TRUE(analysis.SetTrajectories(*Trajectories({{1, 1}, {2, 2}, {3, 3}}, rows), &message));
    ASSERT_TRUE(analysis.FitCircles(&message)) << message.toStdString();
    TPropagationPoint point;
    EXPECT_FALSE(analysis.EstimateCommonPointLeastSquares(&point, &message));
    // The pairwise estimate still finds where they touch.
    ASSERT_TRUE(analysis.FindCommonPoint({}, false, &message)) << message.toStdString();
    EXPECT_TRUE(std::isfinite(analysis.CommonPoint().x));
    EXPECT_NEAR(analysis.CommonPoint().x, 1.0, 1e-2);
}

TEST(PropagationAnalysis, CommonPointEstimatesOfCirclesThroughOneZero)
{
    // Three circles through (1, 0) with centres off one line; first samples
    // away from (1, 0) so the pairwise choice is the common point.
    const Cd centres[] = {Cd(1.2, 0.1), Cd(0.9, 0.25), Cd(1.05, -0.3)};
    // Angular steps largest at step 4 and shrinking outwards, or smallest
    // there and growing outwards.
    const auto rowsWith = [&](bool shrinking) {
        std::vector<std::vector<Cd>> rows;
        for (const Cd& c : centres) {
            const double r = std::abs(c - Cd(1, 0));
            double angle = std::arg(Cd(1, 0) - c) + kPi - 1.2;
            std::vector<Cd> v;
            for (int j = 0; j < 9; ++j) {
                v.push_back(c + std::polar(r, angle));
                const double wing = std::abs(j - 4);
                angle += shrinking ? 0.4 - 0.05 * wing : 0.2 + 0.05 * wing;
            }
            rows.push_back(v);
        }
        return rows;
    };
    TPropagationAnalysis analysis;
    QString message;
    const std::vector<QPointF> at = {{1, 1}, {2, 2}, {3, 3}};
    ASSERT_TRUE(analysis.SetTrajectories(*Trajectories(at, rowsWith(true)), &message));
    ASSERT_TRUE(analysis.FitCircles(&message)) << message.toStdString();
    for (std::size_t p = 0; p < 3; ++p)
        EXPECT_LT(analysis.CircleChiSquares()[p], 1e-8);
    TPropagationPoint ls, pairwise;
    ASSERT_TRUE(analysis.EstimateCommonPointLeastSquares(&ls, &message));
    ASSERT_TRUE(analysis.EstimateCommonPointFromIntersections(&pairwise, &message));
    for (const TPropagationPoint& p : {ls, pairwise}) {
        EXPECT_NEAR(p.x, 1.0, 1e-5);
        EXPECT_NEAR(p.y, 0.0, 1e-5);
    }
    // The largest step is step 4, so the offset is the focus of column 6.
    const TFocusSeries series{9, -40.0f, 10.0f};
    ASSERT_TRUE(analysis.PlotFocusSeparations(series, &message));
    EXPECT_EQ(analysis.LargestSteps()[0], 4);
    EXPECT_FLOAT_EQ(analysis.FocusOffsets()[0], 10.0f);
    // Shrinking outwards: the cosine fit takes the start points of all steps.
    ASSERT_TRUE(analysis.FitCosines(&message)) << message.toStdString();
    EXPECT_EQ(analysis.CosineFitPoints()[0].size(), 8u);
    EXPECT_NEAR(analysis.Circles()[0].cx, 1.2, 1e-4);
    analysis.SetCommonPoint({1.0, 0.0});
    ASSERT_TRUE(analysis.FitToCommonPoint(&message)) << message.toStdString();
    EXPECT_NEAR(analysis.Circles()[1].cx, 0.9, 1e-4);

    // Growing outwards from a largest first step: the run ends at the
    // smallest step, five points.
    ASSERT_TRUE(analysis.SetTrajectories(*Trajectories(at, rowsWith(false)), &message));
    ASSERT_TRUE(analysis.FitCircles(&message));
    ASSERT_TRUE(analysis.PlotFocusSeparations(series, &message));
    EXPECT_EQ(analysis.LargestSteps()[0], 0);
    ASSERT_TRUE(analysis.FitCosines(&message));
    EXPECT_EQ(analysis.CosineFitPoints()[0].size(), 5u);
}

// Three circles through (1, 0), sampled at 9 angles each, the steps largest
// in the middle.
std::unique_ptr<TImage> ThreeCirclesThroughOneZero()
{
    const Cd centres[] = {Cd(1.2, 0.1), Cd(0.9, 0.25), Cd(1.05, -0.3)};
    std::vector<std::vector<Cd>> rows;
    for (const Cd& c : centres) {
        const double r = std::abs(c - Cd(1, 0));
        double angle = std::arg(Cd(1, 0) - c) + 0.5;
        std::vector<Cd> v;
        for (int j = 0; j < 9; ++j) {
            v.push_back(c + std::polar(r, angle));
            angle += 0.8 - 0.08 * std::abs(j - 4);
        }
        rows.push_back(v);
    }
    return Trajectories({{1, 1}, {2, 2}, {3, 3}}, rows);
}

// The protocol goes to the log only when asked for, in peak order, with the
// fit's own line; the cosine refit through the common point heads every
// circle, the whole-trajectory refit once.
TEST(PropagationAnalysis, FitProtocolsReachTheLogWhenAskedFor)
{
    TPropagationAnalysis analysis;
    QString message, text;
    analysis.log = [&text](const QString& line) { text += line; };
    ASSERT_TRUE(analysis.SetTrajectories(*ThreeCirclesThroughOneZero(), &message));
    ASSERT_TRUE(analysis.FitCircles(&message)) << message.toStdString();
    EXPECT_TRUE(text.isEmpty()) << text.toStdString();

    analysis.settings.logProgress = true;
    ASSERT_TRUE(analysis.FitCircles(&message)) << message.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("*** FitCircles ***")), 1);
    EXPECT_EQ(text.count(QStringLiteral("Fitted Circle after ")), 3);
    const qsizetype first = text.indexOf(QStringLiteral("-- Fitting Circle # 1\nFitted Circle after "));
    const qsizetype third = text.indexOf(QStringLiteral("Fitted Circle # 3: "));
    EXPECT_GE(first, 0) << text.toStdString();
    EXPECT_GT(third, text.indexOf(QStringLiteral("-- Fitting Circle # 3\n")));
    EXPECT_GT(text.indexOf(QStringLiteral("-- Fitting Circle # 2\n")), first);

    text.clear();
    analysis.SetCommonPoint({1.0, 0.0});
    ASSERT_TRUE(analysis.PlotFocusSeparations({9, 0.0f, 10.0f}, &message));
    ASSERT_TRUE(analysis.FitCosines(&message)) << message.toStdString();
    ASSERT_TRUE(analysis.FitToCommonPoint(&message)) << message.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("*** FitToCommonPoint ***")), 3);
    EXPECT_EQ(text.count(QStringLiteral("Circle # ")), 3);
    text.clear();
    ASSERT_TRUE(analysis.FitToCommonPoint2(&message)) << message.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("*** FitToCommonPoint ***")), 1);
    EXPECT_EQ(text.count(QStringLiteral("Circle # ")), 3);
}

// The cosine refit's protocol: the column window's one line per circle
// under a heading with blank lines, the peak window's two lines per circle
// under its shorter heading.
TEST(PropagationAnalysis, CosineRefitProtocolOfEachWindow)
{
    for (const bool twoLines : {false, true}) {
        TPropagationAnalysis analysis;
        QString message, text;
        analysis.log = [&text](const QString& line) { text += line; };
        ASSERT_TRUE(analysis.SetTrajectories(*ThreeCirclesThroughOneZero(), &message));
        ASSERT_TRUE(analysis.FitCircles(&message)) << message.toStdString();
        analysis.SetCommonPoint({1.0, 0.0});
        ASSERT_TRUE(analysis.PlotFocusSeparations({9, 0.0f, 10.0f}, &message));
        ASSERT_TRUE(analysis.FitCosines(&message)) << message.toStdString();
        analysis.settings.logProgress = true;
        analysis.settings.cosineRefitLogInTwoLines = twoLines;
        text.clear();
        ASSERT_TRUE(analysis.FitToCommonPoint(&message)) << message.toStdString();
        const QString heading = twoLines
            ? QStringLiteral("\n\n*** FitToCommonPoint ***\nCommon Point : xc = 1.000000 , yc = 0.000000 \nCircle # ")
            : QStringLiteral("\n\n*** FitToCommonPoint ***\n\nCommon Point : xc = 1.000000 , yc = 0.000000 \n\nCircle # ");
        EXPECT_EQ(text.count(heading), 3) << text.toStdString();
        const QRegularExpression final(twoLines ? QStringLiteral("ro = [-0-9.]+\nFinal:  xo = ")
                                                : QStringLiteral("ro = [-0-9.]+; Final:  xo = "));
        EXPECT_EQ(text.count(final), 3) << text.toStdString();
    }
}

// A circle whose refit through the common point stores nothing (its passes
// used up) reports the centre it reached with the radius it keeps.
TEST(PropagationAnalysis, RefitThatStoresNothingReportsTheCentreReached)
{
    TPropagationAnalysis analysis;
    QString message, text;
    analysis.log = [&text](const QString& line) { text += line; };
    ASSERT_TRUE(analysis.SetTrajectories(*ThreeCirclesThroughOneZero(), &message));
    ASSERT_TRUE(analysis.FitCircles(&message)) << message.toStdString();
    const std::vector<TPropagationCircle> before = analysis.Circles();
    analysis.SetCommonPoint({1.03, 0.02}); // off the circles: every refit moves its centre
    analysis.settings.logProgress = true;
    analysis.settings.maxIterations = 1;
    analysis.settings.targetChiSquare = 1e-30f;
    EXPECT_FALSE(analysis.FitToCommonPoint2(&message));
    const QRegularExpression line(QStringLiteral(
        "Circle # 1 Initial origin and radius:  xo = ([-0-9.]+) , yo = ([-0-9.]+);  ro = ([-0-9.]+); Final:  "
        "xo = ([-0-9.]+) , yo = ([-0-9.]+) ,  ro = ([-0-9.]+);"));
    const QRegularExpressionMatch m = line.match(text);
    ASSERT_TRUE(m.hasMatch()) << text.toStdString();
    EXPECT_GT(std::hypot(m.captured(4).toDouble() - before[0].cx, m.captured(5).toDouble() - before[0].cy), 1e-6);
    EXPECT_EQ(m.captured(6), m.captured(3));
    EXPECT_EQ(analysis.Circles()[0].cx, before[0].cx);
}

// A trajectory image held in reciprocal-space storage is read in display
// order: pixel (c, p) shown sits at storage ((c - w/2) mod w, (p - h/2) mod h).
TEST(PropagationAnalysis, TrajectoryImageInReciprocalStorageIsReadInDisplayOrder)
{
    using Cf = std::complex<float>;
    TImage shown(4, 2, kPixelComplex32), stored(4, 2, kPixelComplex32);
    auto* d = reinterpret_cast<Cf*>(shown.GetData());
    auto* s = reinterpret_cast<Cf*>(stored.GetData());
    for (int p = 0; p < 2; ++p)
        for (int c = 0; c < 4; ++c) {
            const Cf v(float(c + 10 * p), float(p + 1));
            d[p * 4 + c] = v;
            s[((p + 1) % 2) * 4 + (c + 2) % 4] = v;
        }
    stored.SetRealSpace(false);
    TPropagationAnalysis a, b;
    QString message;
    ASSERT_TRUE(a.SetTrajectories(shown, &message));
    ASSERT_TRUE(b.SetTrajectories(stored, &message));
    EXPECT_EQ(b.Position(1), QPointF(10, 2));
    for (int p = 0; p < 2; ++p)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(a.Sample(p, j), b.Sample(p, j)) << p << "," << j;
}

// A stop after the first circle of the fit through the common point keeps
// that circle through the point and leaves the others as they were.
TEST(PropagationAnalysis, StoppedFitThroughTheCommonPointKeepsTheCirclesDone)
{
    TPropagationAnalysis analysis;
    QString message;
    ASSERT_TRUE(analysis.SetTrajectories(*ThreeCirclesThroughOneZero(), &message));
    ASSERT_TRUE(analysis.FitCircles(&message)) << message.toStdString();
    const std::vector<TPropagationCircle> before = analysis.Circles();
    const TPropagationPoint point{1.03, 0.02}; // off the circles: every refit moves its centre
    analysis.SetCommonPoint(point);
    analysis.progress = [](int percent) { return percent <= 0; }; // Stop once the first circle is done
    ASSERT_TRUE(analysis.FitToCommonPoint2(&message)) << message.toStdString();
    EXPECT_EQ(message, QStringLiteral("The fit through the common point was stopped after 1 of 3 circles"));
    const std::vector<TPropagationCircle>& after = analysis.Circles();
    EXPECT_GT(std::hypot(after[0].cx - before[0].cx, after[0].cy - before[0].cy), 1e-3);
    EXPECT_NEAR(after[0].r, std::hypot(after[0].cx - point.x, after[0].cy - point.y), 1e-5);
    for (std::size_t p = 1; p < 3; ++p) {
        EXPECT_EQ(after[p].cx, before[p].cx);
        EXPECT_EQ(after[p].cy, before[p].cy);
        EXPECT_EQ(after[p].r, before[p].r);
    }
    EXPECT_TRUE(analysis.CirclesThroughCommonPoint());
}

TEST(PropagationAnalysis, OffsetFileAndPlate)
{
    // Circle centre 0, radius 1, common point (1, 0): sample j at angle
    // 1 / u_j with u on a line through -1/3.14 at k = 2.
    std::vector<std::vector<Cd>> rows(2);
    for (int j = 0; j < 5; ++j) {
        rows[0].push_back(std::polar(1.0, 1.0 / (-0.3184711 + 0.05 * (j - 2))));
        rows[1].push_back(std::polar(1.0, 1.0 / (-0.3184711 + 0.04 * (j - 3))));
    }
    TPropagationAnalysis analysis;
    QString message;
    ASSERT_TRUE(analysis.SetTrajectories(*Trajectories({{10.6, 3.2}, {20, 20}}, rows), &message));
    ASSERT_TRUE(analysis.FitCircles(&message)) << message.toStdString();
    EXPECT_FALSE(analysis.SaveFittedData(QStringLiteral("x"), &message)); // no offsets yet
    analysis.SetCommonPoint({1.0, 0.0});
    ASSERT_TRUE(analysis.FindFocusVariation(&message)) << message.toStdString();
    EXPECT_NEAR(analysis.FocusOffsets()[0], 2.00, 0.005);
    EXPECT_NEAR(analysis.FocusOffsets()[1], 3.00, 0.005);

    const QString text = analysis.FittedDataText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Fitted Data for 2 number of peaks and 5 focus values\n"
                                               "Common Point\t1.000000\t0.000000\n"
                                               "image-x\timage-y\tOrigin-x\tOrigin-y\tRadius  \tIntersect-x\t"
                                               "Intersect-y\tFocus Offset\n  11\t   3\t")))
        << text.toStdString();
    EXPECT_EQ(text.count(QLatin1Char('\n')), 5);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("FocusPropagationData.txt"));
    ASSERT_TRUE(analysis.SaveFittedData(path, &message)) << message.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), text);
    EXPECT_FALSE(analysis.SaveFittedData(dir.filePath(QStringLiteral("no/such/dir.txt")), &message));

    // 0.25 A per pixel: discs of radius 2 pixels, 13 pixels each.
    auto plate = analysis.CreateFocusPlot(40, 40, 0.25f, false, &message);
    ASSERT_TRUE(plate);
    int at2 = 0, at3 = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const float v = *plate->GetArray()->At(x, y);
            at2 += std::fabs(v - analysis.FocusOffsets()[0]) < 1e-6 ? 1 : 0;
            at3 += std::fabs(v - analysis.FocusOffsets()[1]) < 1e-6 ? 1 : 0;
        }
    EXPECT_EQ(at2, 13);
    EXPECT_EQ(at3, 13);
    EXPECT_EQ(plate->GetName(), QStringLiteral("Focus Plate"));
    EXPECT_FALSE(analysis.CreateFocusPlot(40, 40, 0.0f, false, &message));

    // Deleting a peak takes its row out of every result.
    ASSERT_TRUE(analysis.DeletePeak(0, &message));
    EXPECT_EQ(analysis.PeakCount(), 1);
    EXPECT_EQ(analysis.Circles().size(), 1u);
    EXPECT_NEAR(analysis.FocusOffsets()[0], 3.00, 0.005);
    EXPECT_EQ(analysis.Position(0), QPointF(20, 20));
    EXPECT_FALSE(analysis.DeletePeak(3, &message));
}

TEST(PropagationAnalysis, RadiiHistogramBins)
{
    struct Case {
        int peaks;
        std::size_t bins;
    };
    for (const Case c : {Case{12, 11}, Case{250, 26}, Case{5, 11}}) {
        std::vector<std::vector<Cd>> rows;
        std::vector<QPointF> at;
        for (int p = 0; p < c.peaks; ++p) {
            const double r = 0.05 + 0.001 * p;
            std::vector<Cd> v;
            for (int j = 0; j < 6; ++j)
                v.push_back(Cd(1 + r, 0) + std::polar(r, 0.5 * j));
            rows.push_back(v);
            at.emplace_back(p, 0);
        }
        TPropagationAnalysis analysis;
        QString message;
        ASSERT_TRUE(analysis.SetTrajectories(*Trajectories(at, rows), &message));
        ASSERT_TRUE(analysis.FitCircles(&message)) << message.toStdString();
        std::vector<float> x, n;
        ASSERT_TRUE(analysis.RadiiHistogram(&x, &n, &message));
        EXPECT_EQ(x.size(), c.bins) << c.peaks;
        float total = 0;
        for (float k : n)
            total += k;
        EXPECT_EQ(total, float(c.peaks));
    }
    // Equal radii: one bin with every circle, no division by a zero width.
    std::vector<std::vector<Cd>> rows(3);
    for (int p = 0; p < 3; ++p)
        for (int j = 0; j < 6; ++j)
            rows[std::size_t(p)].push_back(Cd(1.1 + p, 0) + std::polar(0.1, 0.5 * j));
    TPropagationAnalysis analysis;
    QString message;
    ASSERT_TRUE(analysis.SetTrajectories(*Trajectories({{1, 1}, {2, 2}, {3, 3}}, rows), &message));
    ASSERT_TRUE(analysis.FitCircles(&message));
    std::vector<float> x, n;
    ASSERT_TRUE(analysis.RadiiHistogram(&x, &n, &message));
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0], 3.0f);
    EXPECT_NEAR(x[0], 0.1f, 1e-5);
}

TEST(PropagationAnalysis, PeakOutsideTheWaveSamplesZeroAndStopEndsTheRun)
{
    const auto wave = ToImage(std::vector<Cd>(64 * 64, Cd(1, 0)), 64, 64);
    TPropagationAnalysis analysis;
    QString message;
    TFocusSeries series{4, 0.0f, 10.0f};
    ASSERT_TRUE(analysis.Propagate(*wave, {{-3, 5}, {10, 10}}, series, {300, 0.2f, 0.2f}, &message));
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(analysis.Sample(0, j), std::complex<float>(0, 0));
        EXPECT_NEAR(analysis.Sample(1, j).real(), 1.0f, 1e-5);
    }
    float window[4];
    analysis.PlotWindow(window); // real parts 0..1, imaginary 0: a square of side 2
    EXPECT_NEAR(window[1] - window[0], 2.0f, 1e-5);
    EXPECT_NEAR(window[3] - window[2], 2.0f, 1e-5);

    // All values equal: both axes widened by 5 % of the value.
    ASSERT_TRUE(analysis.SetTrajectories(*Trajectories({{1, 1}}, {{Cd(0.5, 0.5), Cd(0.5, 0.5)}}), &message));
    analysis.PlotWindow(window);
    EXPECT_NEAR(window[1], 0.525f, 1e-6);
    EXPECT_NEAR(window[0], 0.5f - 0.05f * 0.525f, 1e-6);
    EXPECT_NEAR(window[3], 0.525f, 1e-6);

    analysis.progress = [](int) { return false; };
    EXPECT_FALSE(analysis.Propagate(*wave, {{10, 10}}, series, {300, 0.2f, 0.2f}, &message));
    EXPECT_EQ(analysis.PeakCount(), 1); // the previous table stays
    analysis.progress = nullptr;
    EXPECT_FALSE(analysis.Propagate(*wave, {}, series, {300, 0.2f, 0.2f}, &message));
    EXPECT_FALSE(analysis.Propagate(*wave, {{1, 1}}, series, {300, 0.0f, 0.2f}, &message));
}

TEST(PropagationAnalysis, EachFocusReachedIsReportedWithItsWave)
{
    // A plane wave keeps its modulus through focus; the last report is the
    // series' last focus.
    const auto wave = ToImage(std::vector<Cd>(32 * 32, Cd(0.5, 0.5)), 32, 32);
    TPropagationAnalysis analysis;
    std::vector<float> reached;
    analysis.stepDone = [&](float focus, const TImage& at) {
        reached.push_back(focus);
        EXPECT_EQ(at.Width(), 32);
        EXPECT_NEAR(std::abs(std::complex<float>(at.GetArray()->At(5, 5)[0], at.GetArray()->At(5, 5)[1])),
                    std::sqrt(0.5f), 1e-4);
    };
    QString message;
    ASSERT_TRUE(analysis.Propagate(*wave, {{4, 4}}, {7, -30.0f, 10.0f}, {300, 0.2f, 0.2f}, &message));
    ASSERT_FALSE(reached.empty());
    EXPECT_FLOAT_EQ(reached.back(), 30.0f);
    EXPECT_TRUE(std::is_sorted(reached.begin(), reached.end()));
}

} // namespace propagationanalysistest
