// Lines and line traces: calibrated length and angle, snapping, and the
// profile compared with pixel values computed here.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "image/TImage.h"
#include "overlays/lines/LineProfile.h"
#include "overlays/lines/TLine.h"
#include "overlays/lines/TLineTrace.h"
#include "overlays/menus/OverlayInfoSeam.h"

namespace {

// f(x, y) = x + y^2: linear along x, curved across rows.
TImage* PlaneImage(int w, int h)
{
    // Because the rows grow as y squared, averaging neighbouring rows differs from reading the
    // middle one: rows 19 to 21 average 400.67, while row 20 alone holds 400. A linear plane would
    // hide a missing average.
    std::vector<float> v(std::size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            v[std::size_t(y * w + x)] = float(x + y * y);
    // The caller owns the result; the tests put it in a unique_ptr declared before the trace that
    // uses it, so the trace is destroyed first.
    return new TImage(w, h, kPixelFloat32, v.data());
}

} // namespace

TEST(Line, LengthAngleAndCalibratedDescription)
{
    TLine line(QPointF(10, 10), QPointF(13, 14));
    EXPECT_DOUBLE_EQ(line.Length(), 5.0);
    // The ends differ by 3 and 4, hence length 5. Image y grows downwards, so a line falling to
    // the right has a negative angle: -atan(4/3) is -53.13 degrees.
    EXPECT_NEAR(line.Angle(), -53.13, 0.005);
    EXPECT_EQ(line.Description().toStdString(), "Line=5.0px \nAngle=-53.13\nx1,y1 = 10,10\nx2,y2 = 13,14");
    // Length is multiplied by the scale: 5 px * 0.2 = 1.00 nm. With the scale 2.0 below it is 10.0
    // A, and one decimal is shown instead of two.
    line.SetCalibration(0.2f, 2);
    EXPECT_EQ(line.Description().toStdString(), "Line=1.00nm (5.0px) \nAngle=-53.13\nx1,y1 = 10,10\nx2,y2 = 13,14");
    line.SetCalibration(2.0f, 1);
    EXPECT_EQ(line.Description().left(16).toStdString(), "Line=10.0A (5.0p");
    TLine ruler(QPointF(0, 0), QPointF(3, 4), TLine::kRulerKind);
    EXPECT_TRUE(ruler.Description().startsWith(QStringLiteral("Ruler=5.0px")));
}

TEST(Line, AngleDoesNotDependOnTheOrderOfTheEnds)
{
    // Swapping the ends would turn a plain atan2 result by 180 degrees. Here a horizontal line
    // gives 0 both ways, a vertical one +90 both ways, and a slanted one the sign of its rise to
    // the right.
    const struct {
        QPointF a, b;
        double angle;
    } cases[] = {{{5, 5}, {5, 20}, 90.0},  {{5, 5}, {20, 5}, 0.0},   {{0, 0}, {10, 10}, -45.0},
                 {{0, 10}, {10, 0}, 45.0}, {{0, 0}, {10, -5}, 26.565}};
    for (const auto& c : cases) {
        EXPECT_NEAR(TLine(c.a, c.b).Angle(), c.angle, 1e-3);
        EXPECT_NEAR(TLine(c.b, c.a).Angle(), c.angle, 1e-3);
    }
}

TEST(Line, ShiftSnapsToHorizontalVerticalAndDiagonal)
{
    // From the start (10, 10) the pointer (30, 28) is 20 across and 18 down, so y takes the size
    // of x and the end is (30, 30). The last case is 18 up, and the snapped y keeps that sign:
    // (30, -10).
    const struct {
        QPointF pointer, end;
    } cases[] = {{{40, 14}, {40, 10}}, {{13, 40}, {10, 40}}, {{30, 28}, {30, 30}}, {{30, -8}, {30, -10}}};
    for (const auto& c : cases) {
        // This constructor takes only the starting point, and DragTo then pulls the end without a
        // HitTest before it.
        TLine line(QPointF(10, 10), nullptr);
        ASSERT_TRUE(line.DragTo(c.pointer, Qt::ShiftModifier));
        EXPECT_EQ(line.Start(), QPointF(10, 10));
        EXPECT_EQ(line.End(), c.end);
    }
}

TEST(Line, EndPointsFromScreenPutTheLeftPointFirst)
{
    const struct {
        QPointF p1, p2, start, end;
    } cases[] = {{{30, 5}, {10, 8}, {10, 8}, {30, 5}},
                 {{10, 8}, {30, 5}, {10, 8}, {30, 5}},
                 {{7, 1}, {7, 9}, {7, 9}, {7, 1}}}; // equal x: the second first
    for (const auto& c : cases) {
        TLine line(QPointF(0, 0), QPointF(1, 1));
        line.SetEndPointsFromScreen(c.p1, c.p2);
        EXPECT_EQ(line.Start(), c.start);
        EXPECT_EQ(line.End(), c.end);
    }
}

TEST(LineProfile, HorizontalTraceSamplesEachPixelBeforeTheEnd)
{
    std::unique_ptr<TImage> image(PlaneImage(40, 40));
    TLineProfile p;
    QString error;
    ASSERT_TRUE(ComputeLineProfile(*image, QPointF(10, 20), QPointF(20, 20), 1.0f, &p, error));
    // The length of 10 gives 10 samples, at x = 10 to 19; the end pixel at x = 20 is not among
    // them. Each value is x + 20 * 20.
    ASSERT_EQ(p.values.size(), 10u);
    for (int j = 0; j < 10; ++j)
        EXPECT_FLOAT_EQ(p.values[std::size_t(j)], float(10 + j + 400));
    // Widths 2 and 3 average rows 19, 20 and 21.
    const float across = (361.0f + 400.0f + 441.0f) / 3.0f;
    for (float width : {2.0f, 3.0f}) {
        ASSERT_TRUE(ComputeLineProfile(*image, QPointF(10, 20), QPointF(20, 20), width, &p, error));
        // Sample 3 lies at x = 13, so the average is 413.67 where the middle row alone would give
        // 413; the tolerance tells them apart.
        EXPECT_NEAR(p.values[3], 13.0f + across, 1e-3);
    }
    // Drawn right to left it is turned round.
    ASSERT_TRUE(ComputeLineProfile(*image, QPointF(20, 20), QPointF(10, 20), 1.0f, &p, error));
    // The first sample is still x = 10, giving 10 + 400, since the ends are exchanged before
    // sampling and the profile reports the left one as its start.
    EXPECT_FLOAT_EQ(p.values[0], 410.0f);
    EXPECT_EQ(p.start, QPointF(10, 20));
}

TEST(LineProfile, ClampsIntoTheImageAndRefusesBadWidths)
{
    std::unique_ptr<TImage> image(PlaneImage(30, 30));
    TLineProfile p;
    QString error;
    ASSERT_TRUE(ComputeLineProfile(*image, QPointF(5, 5), QPointF(40, 5), 1.0f, &p, error));
    // The end x = 40 is pulled back to the last column, 29, before the length is taken, which
    // leaves 29 - 5 = 24 samples.
    EXPECT_EQ(p.end, QPointF(29, 5));
    EXPECT_EQ(p.values.size(), 24u);
    for (float width : {0.0f, -2.0f}) {
        // Cleared each time round, so that a message left by the previous width cannot satisfy the
        // check below.
        error.clear();
        EXPECT_FALSE(ComputeLineProfile(*image, QPointF(5, 5), QPointF(20, 5), width, &p, error));
        EXPECT_FALSE(error.isEmpty());
    }
    // These ends are only about 0.36 pixel apart, too short for a single whole step.
    EXPECT_FALSE(ComputeLineProfile(*image, QPointF(5, 5), QPointF(5.3, 5.2), 1.0f, &p, error));
}

TEST(LineProfile, DiagonalTraceMatchesRoundedSamplePositions)
{
    std::unique_ptr<TImage> image(PlaneImage(50, 50));
    TLineProfile p;
    QString error;
    ASSERT_TRUE(ComputeLineProfile(*image, QPointF(5, 5), QPointF(25, 20), 1.0f, &p, error));
    // The length is 25, so each step is (0.8, 0.6). Sample 1 falls on (5.8, 5.6), is read from
    // pixel (6, 6) and gives 6 + 36 = 42, with no interpolation. No position lies halfway between
    // pixels, so the way ties are rounded does not matter.
    const double F = std::hypot(20.0, 15.0);
    ASSERT_EQ(p.values.size(), 25u);
    for (int j = 0; j < 25; ++j) {
        const int x = int(std::lround(5 + j * 20.0 / F)), y = int(std::lround(5 + j * 15.0 / F));
        EXPECT_FLOAT_EQ(p.values[std::size_t(j)], float(x + y * y)) << j;
    }
}

TEST(LineTrace, ShortTracesAreRejectedAndWidthsKept)
{
    std::unique_ptr<TImage> image(PlaneImage(40, 40));
    TLineTrace shortTrace(QPointF(10, 10), QPointF(14, 10), image.get());
    // A length of exactly 4 is still refused; 4.1 is accepted and gives 4 samples, the fraction
    // being dropped.
    EXPECT_FALSE(shortTrace.FinishTrace());
    TLineTrace trace(QPointF(10, 10), QPointF(14.1, 10), image.get());
    ASSERT_TRUE(trace.FinishTrace());
    EXPECT_EQ(trace.Profile().size(), 4u);
    // A width of zero is refused and the old one stays, whereas one that is too large is accepted
    // but cut to 40, the size of this image.
    EXPECT_FALSE(trace.SetIntegrationWidth(0.0f));
    EXPECT_FLOAT_EQ(trace.IntegrationWidth(), 1.0f);
    EXPECT_TRUE(trace.SetIntegrationWidth(500.0f));
    EXPECT_FLOAT_EQ(trace.IntegrationWidth(), 40.0f);
    EXPECT_TRUE(trace.Description().startsWith(QStringLiteral("LineTrace=4.1px")));
}

// Moved off a corner, both ends clamp onto it: too short for a profile, which
// stays, but the clamped points are what the trace holds.
TEST(LineTrace, EndsOffTheImageAreStoredClampedAndCopiesKeepTheLook)
{
    std::unique_ptr<TImage> image(PlaneImage(40, 40));
    TLineTrace trace(QPointF(20, 20), QPointF(30, 20), image.get());
    ASSERT_TRUE(trace.FinishTrace());
    // Held as a separate vector, so the later comparisons are with the samples from before the
    // move.
    const std::vector<float> profile = trace.Profile();
    trace.SetEndPoints(QPointF(50, 50), QPointF(60, 45));
    EXPECT_FALSE(trace.ComputeProfile());
    EXPECT_EQ(trace.Start(), QPointF(39, 39));
    EXPECT_EQ(trace.End(), QPointF(39, 39));
    EXPECT_EQ(trace.Profile(), profile);

    trace.SetHandleSize(7.0f);
    trace.SetHandleColor(Qt::blue);
    trace.SetLineColor(Qt::yellow);
    trace.SetCalibration(0.25f, 2);
    std::unique_ptr<TObject> copy(trace.Clone());
    auto* t = dynamic_cast<TLineTrace*>(copy.get());
    ASSERT_TRUE(t);
    EXPECT_FLOAT_EQ(t->HandleSize(), 7.0f);
    EXPECT_EQ(t->HandleColor(), QColor(Qt::blue));
    EXPECT_EQ(t->LineColor(), QColor(Qt::yellow));
    EXPECT_FLOAT_EQ(t->XScale(), 0.25f);
    EXPECT_EQ(t->Unit(), 2);
    // Both ends now lie on (39, 39), where no profile can be computed, so the copy has to carry
    // the old samples over rather than sample again.
    EXPECT_EQ(t->Profile(), profile);
}

// Arrow keys offset a trace; inside the image it moves and samples again,
// off it it stays, and either way its description is shown.
TEST(LineTrace, OffsetMovesInsideTheImageAndAlwaysShowsTheDescription)
{
    // Static, so that the lambda below can reach it without a capture.
    static std::vector<TObject*> shown;
    shown.clear();
    SetOverlayInfoHandler([](TObject* o) { shown.push_back(o); });
    std::unique_ptr<TImage> image(PlaneImage(40, 40));
    TLineTrace trace(QPointF(10, 10), QPointF(20, 10), image.get());
    ASSERT_TRUE(trace.FinishTrace());
    // Drops whatever was shown while the trace was being finished; the count of 2 below then
    // covers just the two offsets.
    shown.clear();
    trace.Offset(0, 5);
    EXPECT_EQ(trace.Start(), QPointF(10, 15));
    EXPECT_FLOAT_EQ(trace.Profile()[0], 10.0f + 15.0f * 15.0f);
    // The end at x = 20 would land on 45, past the last column 39, so the whole move is refused
    // rather than clamped.
    trace.Offset(25, 0); // the far end would leave the image
    EXPECT_EQ(trace.End(), QPointF(20, 15));
    // Removed before the ASSERT, which leaves the test when it fails and would otherwise leave the
    // handler set for later tests.
    SetOverlayInfoHandler(nullptr);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], &trace);
    EXPECT_EQ(shown[1], &trace);
}

TEST(LineTrace, FollowsTheImageItListensTo)
{
    std::unique_ptr<TImage> image(PlaneImage(40, 40));
    TLineTrace trace(QPointF(0, 0), QPointF(10, 0), image.get());
    ASSERT_TRUE(trace.FinishTrace());
    EXPECT_FLOAT_EQ(trace.Profile()[5], 5.0f);
    // The pixel is written directly and the change message handed to the trace by hand; on
    // receiving it the trace samples the image again.
    image->GetArray()->At(5, 0)[0] = 99.0f;
    TMessage changed('chIM', image.get());
    EXPECT_TRUE(trace.HandleMessage(&changed));
    EXPECT_FLOAT_EQ(trace.Profile()[5], 99.0f);
}

TEST(LineTrace, ComplexImagesGiveTheirDisplayedPart)
{
    std::vector<float> v(16 * 8 * 2);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            // Complex pixels are stored as pairs of floats, real part first: here the real part is
            // x and the imaginary part 1.
            v[std::size_t(2 * (y * 16 + x))] = float(x);
            v[std::size_t(2 * (y * 16 + x) + 1)] = 1.0f;
        }
    TImage image(16, 8, kPixelComplex32, v.data());
    image.SetRealSpace(true);
    TLineProfile p;
    QString error;
    // Sample 3 is the value 3 + 1i. The modes give, in order, its modulus (3.162), its phase
    // (0.322), its squared modulus (9 + 1 = 10), its real part and its imaginary part.
    const struct { int mode; float expected; } cases[] = {
        {1, std::hypot(3.0f, 1.0f)}, {2, std::atan2(1.0f, 3.0f)}, {3, 10.0f}, {4, 3.0f}, {5, 1.0f}};
    for (const auto& c : cases) {
        image.SetComplexDisplayMode(c.mode);
        ASSERT_TRUE(ComputeLineProfile(image, QPointF(0, 2), QPointF(10, 2), 1.0f, &p, error));
        EXPECT_NEAR(p.values[3], c.expected, 1e-5) << c.mode;
    }
}

// The ends of lines and arrows are taken 4 pixels around, whatever their
// handle size; a vector's tip as far as its handle square reaches.
TEST(Line, AVectorsTipIsTakenOverItsWholeHandle)
{
    // The area around an end is a square, not a circle: (44, 14) is 4 off along both axes, 5.66
    // away, and still takes the arrow. With handle size 7 the vector's tip is taken 6 off along
    // both axes but not 9.
    const struct {
        std::uint32_t kind;
        QPointF press; // beside the end (40, 10)
        int mode;
    } cases[] = {{TLine::kVectorKind, {46, 16}, TLine::kEndPoint},
                 {TLine::kVectorKind, {49, 19}, TLine::kNoDrag},
                 {TLine::kLineKind, {46, 16}, TLine::kNoDrag},
                 {TLine::kArrowKind, {44, 14}, TLine::kEndPoint}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.press.x() << "," << c.press.y());
        TLine line(QPointF(10, 10), QPointF(40, 10), c.kind);
        line.SetHandleSize(7.0f);
        // HitTest also sets the drag mode read on the next line, so it has to run first; a miss
        // leaves kNoDrag.
        EXPECT_EQ(line.HitTest(c.press), c.mode != TLine::kNoDrag);
        EXPECT_EQ(line.GetHandleMode(), c.mode);
    }
}
