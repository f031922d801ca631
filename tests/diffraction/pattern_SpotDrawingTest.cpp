// A simulation pattern on the screen: where spots land at the display scale, what the
// pointer and the wheel do, the live control's reduced view with its Laue circle, and
// the option edit that asks for a table.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

#include "PatternFixtures.h"
#include "core/Alerts.h"
#include "crystal/model/CellGeometry.h"
#include "diffraction/HKLTableData.h"
#include "diffraction/TDiffractionPattern.h"
#include "image/TArray.h"
#include "microscope/LiveControlModel.h"

namespace spot_drawing_test {

struct TBeam {
    int h, k;
    std::complex<double> c;
};

// The transform of a wave made of the given beams on a W x H grid (unnormalised).
TArray BeamTransform(int W, int H, const std::vector<TBeam>& beams)
{
    TArray a(W, H, TArray::kComplex);
    std::fill(a.Data(), a.Data() + a.FloatCount(), 0.0f);
    for (const TBeam& b : beams) {
        float* p = a.AtWrapped(b.h, b.k);
        p[0] = float(b.c.real() * W * H);
        p[1] = float(b.c.imag() * W * H);
    }
    return a;
}

// a* = 1.01 along x, b* = 0.5 up, limit 2 1/A: 150 pixels per 1/A at 520 mm.
TDiffractionPatternSource RectangularSource()
{
    TDiffractionPatternSource s;
    s.aStar = 1.01f;
    s.bStar = 0.5f;
    s.specimenGMax = 2;
    s.wavelength = 0.025078f;
    return s;
}

const TDiffractionSpot* Spot(const TDiffractionPattern& p, int h, int k)
{
    return pattern_fixtures::FindPatternSpot(p, h, k);
}

void Paint(TDiffractionPattern& p, QImage& canvas)
{
    QPainter painter(&canvas);
    painter.setBackground(Qt::white);
    p.Draw(&painter);
}

std::unique_ptr<QMouseEvent> Mouse(QEvent::Type type, QPoint at)
{
    return std::make_unique<QMouseEvent>(type, QPointF(at), QPointF(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                       type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
}

std::unique_ptr<QWheelEvent> Wheel(int delta)
{
    return std::make_unique<QWheelEvent>(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
}

QStringList gLoggedLines;
void RecordLog(const QString& text) { gLoggedLines << text; }

} // namespace spot_drawing_test

using namespace spot_drawing_test;

TEST(PatternSpotDrawing, SpotsLandAtTheDisplayScaleAndThePointerPicksAndReports)
{
    const std::vector<TBeam> beams = {{0, 0, {0.9, 0}}, {1, 0, {0.0, 0.2}}, {0, 2, {0.05, 0}}, {-1, 1, {0.01, 0}}};
    TDiffractionPatternSource source = RectangularSource();
    source.options.minIntensity = 6;
    TDiffractionPattern p(BeamTransform(32, 32, beams), source, 1.0f);
    ASSERT_EQ(p.SpotCount(), 4);
    p.options.divergenceAngle = 5e-6f;  // spots of a pixel or less
    EXPECT_FLOAT_EQ(p.ScreenScale(), 150.0f);
    p.SetCenter(400, 300);
    QImage canvas(800, 600, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    Paint(p, canvas);
    // x = 1.01 1/A: 151.5 pixels, truncated to 151 right of the centre; (0 2) 150 up.
    EXPECT_EQ(Spot(p, 1, 0)->screenX, 400 + 151);
    EXPECT_EQ(Spot(p, 1, 0)->screenY, 300);
    EXPECT_EQ(Spot(p, 0, 2)->screenX, 400);
    EXPECT_EQ(Spot(p, 0, 2)->screenY, 300 - 150);
    EXPECT_EQ(canvas.pixelColor(400 + 151, 300), QColor(Qt::black));
    // The weakest spot is smaller than half a pixel and still drawn and picked with radius 1.
    const TDiffractionSpot* weak = Spot(p, -1, 1);
    EXPECT_EQ(weak->radius, 1);
    EXPECT_EQ(p.FindSpotAt(QPoint(weak->screenX, weak->screenY)), weak);
    // The first drawing sized the rectangle around the spots, keeping the centre.
    EXPECT_EQ(p.centerX, 400);
    EXPECT_EQ(p.centerY, 300);
    EXPECT_LT(p.GetRect().width(), 400);

    // A press on (1 0) logs its indices, |g| and |F|^2 divided once by W*H:
    // (0.2 * 1024)^2 / 1024 = 40.96.
    gLoggedLines.clear();
    const TLogHandler before = CurrentLogHandler();
    SetLogHandler(&RecordLog);
    EXPECT_TRUE(p.MouseDown(Mouse(QEvent::MouseButtonPress, QPoint(400 + 151, 300)).get(), 0));
    SetLogHandler(before);
    ASSERT_EQ(gLoggedLines.size(), 1);
    EXPECT_EQ(gLoggedLines[0].toStdString(), " [1,0,0] g=1.01 1/A : |F|**2 = 40.96\n");
    EXPECT_EQ(p.selectedSpot, Spot(p, 1, 0));
    EXPECT_TRUE(p.IsSelected());
    // A press on nothing clears the selection and logs nothing.
    EXPECT_TRUE(p.MouseDown(Mouse(QEvent::MouseButtonPress, QPoint(700, 50)).get(), 0));
    EXPECT_EQ(p.selectedSpot, nullptr);
}

TEST(PatternSpotDrawing, DraggingASpotPutsItUnderThePointerAndTheCentreMoves)
{
    const std::vector<TBeam> beams = {{0, 0, {0.9, 0}}, {1, 0, {0.2, 0}}};
    TDiffractionPattern p(BeamTransform(16, 16, beams), RectangularSource(), 1.0f);
    p.SetCenter(300, 300);
    QImage canvas(800, 600, QImage::Format_ARGB32);
    Paint(p, canvas);
    p.MouseDown(Mouse(QEvent::MouseButtonPress, QPoint(451, 300)).get(), 0);
    ASSERT_EQ(p.selectedSpot, Spot(p, 1, 0));
    EXPECT_TRUE(p.MouseMove(Mouse(QEvent::MouseMove, QPoint(540, 300)).get(), 0));
    p.MouseUp(Mouse(QEvent::MouseButtonRelease, QPoint(540, 300)).get(), 0);
    Paint(p, canvas);
    EXPECT_NEAR(Spot(p, 1, 0)->screenX, 540, 1);

    // The (000) spot dragged out to 20 pixels grows to a radius of 20.
    p.selectedSpot = const_cast<TDiffractionSpot*>(Spot(p, 0, 0));
    p.MouseMove(Mouse(QEvent::MouseMove, QPoint(320, 300)).get(), 0);
    Paint(p, canvas);
    EXPECT_NEAR(Spot(p, 0, 0)->radius, 20, 1);

    // With the camera length locked a spot drag leaves it.
    p.options.lockCameraLength = true;
    const float length = p.options.cameraLength;
    p.selectedSpot = const_cast<TDiffractionSpot*>(Spot(p, 1, 0));
    p.MouseMove(Mouse(QEvent::MouseMove, QPoint(700, 300)).get(), 0);
    EXPECT_EQ(p.options.cameraLength, length);
    p.MouseUp(Mouse(QEvent::MouseButtonRelease, QPoint(700, 300)).get(), 0);

    // A press on the centre drags the whole pattern; the next drawing is centred there.
    Paint(p, canvas);
    p.MouseDown(Mouse(QEvent::MouseButtonPress, QPoint(p.centerX + 2, p.centerY)).get(), 0);
    EXPECT_TRUE(p.draggingCenter);
    p.MouseMove(Mouse(QEvent::MouseMove, QPoint(200, 250)).get(), 0);
    EXPECT_EQ(p.GetRect(), QRect(QPoint(150, 200), QPoint(250, 300)));
    p.MouseUp(Mouse(QEvent::MouseButtonRelease, QPoint(200, 250)).get(), 0);
    Paint(p, canvas);
    EXPECT_EQ(Spot(p, 0, 0)->screenX, 200);
    EXPECT_EQ(Spot(p, 0, 0)->screenY, 250);
}

TEST(PatternSpotDrawing, WheelZoomsBySteps)
{
    TDiffractionPattern p(BeamTransform(8, 8, {{0, 0, {1, 0}}}), RectangularSource(), 1.0f);
    struct {
        int delta;
        double factor;
    } const steps[] = {{120, std::sqrt(1.2)}, {13, 1.0}, {-13, 1.0}, {14, std::pow(1.2, 14.0 / 240)}, {-240, 1 / 1.2}};
    for (const auto& step : steps) {
        const float before = p.options.cameraLength;
        p.MouseWheel(Wheel(step.delta).get());
        EXPECT_NEAR(p.options.cameraLength / before, step.factor, 1e-5) << step.delta;
    }
    p.options.lockCameraLength = true;
    const float before = p.options.cameraLength;
    p.MouseWheel(Wheel(120).get());
    EXPECT_EQ(p.options.cameraLength, before);
}

TEST(PatternSpotDrawing, NothingIsDrawnWithoutAUsableScale)
{
    TDiffractionPatternSource source = RectangularSource();
    source.options.limitGMax = true;
    source.options.maxG = 2;
    TDiffractionPattern p(BeamTransform(8, 8, {{0, 0, {1, 0}}, {1, 0, {0.3, 0}}}), source, 1.0f);
    ASSERT_EQ(p.SpotCount(), 2);
    QImage canvas(200, 200, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    // A camera length or a limit of 0 (from a script or an old record) draws nothing.
    for (auto broken : {+[](TDiffractionPattern& q) { q.options.cameraLength = 0; },
                        +[](TDiffractionPattern& q) { q.options.maxG = 0; }}) {
        TDiffractionPattern copy(p);
        broken(copy);
        copy.SetCenter(100, 100);
        EXPECT_EQ(copy.ScreenScale(), 0.0f);
        Paint(copy, canvas);
        for (const TDiffractionSpot& s : copy.Spots())
            EXPECT_EQ(s.radius, 0);
    }
    EXPECT_EQ(canvas.pixelColor(100, 100), QColor(Qt::white));
}

// The live control's view: reflections of an oblique zone-axis cell where the cell puts
// them, down to 10^-5 of the intensity, the limit at the right edge, and the Laue
// circle of a beam tilt centred sin(tilt)/lambda from the origin along its azimuth.
TEST(PatternSpotDrawing, LiveViewOfAnObliqueCellAndItsLaueCircle)
{
    TCellGeometry cell;
    cell.SetCell(4, 5, 6, 90, 90, 60);
    const float lambda = 0.0196875f;
    double h0 = 0, k0 = 0;
    LiveTiltToHK(0.01, 90, lambda, cell.a, cell.cosGamma, cell.aStar, cell.bStar, &h0, &k0);
    const std::vector<TBeam> beams = {{0, 0, {0.8, 0}}, {1, 0, {0, 0.4}}, {-1, 0, {-0.4, 0}}, {0, 1, {0.2, 0}},
                                      {2, 0, {0.002, 0}}};
    TDiffractionPattern p(BeamTransform(16, 16, beams), LivePatternSource(cell, lambda, 1.25f, h0, k0), 1.0f);
    ASSERT_EQ(p.SpotCount(), 4);  // 0.002^2 = 4e-6 is below 1e-5
    const double s60 = std::sin(std::numbers::pi / 3);
    EXPECT_NEAR(Spot(p, 1, 0)->x, 0.25, 1e-6);
    EXPECT_NEAR(Spot(p, 1, 0)->y, -1.0 / (8 * s60), 1e-6);
    EXPECT_NEAR(Spot(p, 0, 1)->x, 0, 1e-6);
    EXPECT_NEAR(Spot(p, 0, 1)->y, 1.0 / (5 * s60), 1e-6);
    EXPECT_NEAR(Spot(p, 0, 1)->value, std::log10(0.04) + 6, 1e-4);
    float lx = 0, ly = 0;
    p.PlanePosition(p.laueCircleH, p.laueCircleK, &lx, &ly);
    EXPECT_NEAR(lx, 0, 1e-4);
    EXPECT_NEAR(ly, std::sin(0.01) / lambda, 1e-3);

    // Painted into 200 x 200 at limit 1.25: (1 0) at 100 + 0.25 * 80 = 120 across.
    QImage canvas(200, 200, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        p.PaintInRect(&painter, QRect(0, 0, 200, 200), 1.25f);
    }
    // Centre 99 (the middle of 0..199), 99 / 1.25 pixels per 1/A: (1 0) at (118, 110).
    EXPECT_EQ(canvas.pixelColor(118, 110), QColor(Qt::black));
    // The Laue circle passes through the origin: blue just above (000)'s centre line.
    bool blue = false;
    for (int y = 90; y <= 110; ++y)
        blue = blue || canvas.pixelColor(99, y) == QColor(Qt::blue) || canvas.pixelColor(100, y) == QColor(Qt::blue);
    EXPECT_TRUE(blue);
}

namespace spot_drawing_test {
THKLTableData gShownTable;
QString gShownTitle;
void RecordTable(const THKLTableData& t, const QString& title)
{
    gShownTable = t;
    gShownTitle = title;
}
bool LowerThresholdAndAskForTable(TDiffractionPattern& p, bool* recompute)
{
    p.options.minIntensity = 6;
    p.options.createTable = true;
    *recompute = true;
    return true;
}
} // namespace spot_drawing_test

TEST(PatternSpotDrawing, AnAcceptedEditRecomputesAndShowsTheTableOnce)
{
    const std::vector<TBeam> beams = {{0, 0, {0.9, 0}}, {1, 0, {0.1, 0}}, {0, 1, {0.005, 0}}};
    TDiffractionPattern p(BeamTransform(16, 16, beams), RectangularSource(), 1.0f);
    p.title = QStringLiteral("Si");
    EXPECT_EQ(p.SpotCount(), 2);  // 2.5e-5 is below 10^-3
    TDiffractionPattern::sOptionsEditor = &LowerThresholdAndAskForTable;
    TDiffractionPattern::sTableShower = &RecordTable;
    EXPECT_FALSE(p.EditOptions());  // the table was shown
    TDiffractionPattern::sOptionsEditor = nullptr;
    TDiffractionPattern::sTableShower = nullptr;
    EXPECT_EQ(p.SpotCount(), 3);
    EXPECT_FALSE(p.options.createTable);
    EXPECT_EQ(gShownTitle, QStringLiteral("HKL Diffraction Data for Si"));
    ASSERT_EQ(gShownTable.rows.size(), 3u);
    EXPECT_EQ(gShownTable.columnTitles[3], QStringLiteral("Intensity"));
    // Without an editor nothing happens.
    EXPECT_FALSE(p.EditOptions());
}

// The context menu's one item runs the options edit; only a new table (or image)
// window answers false, so the display repaints after a cancelled or plain edit.
TEST(PatternSpotDrawing, ContextMenuAnswersFalseOnlyWhenATableOrImageWasMade)
{
    const std::vector<TBeam> beams = {{0, 0, {0.9, 0}}, {1, 0, {0.1, 0}}};
    TDiffractionPattern p(BeamTransform(16, 16, beams), RectangularSource(), 1.0f);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));
    static bool chosen = false;
    TDiffractionPattern::sContextMenuRunner = [](TDiffractionPattern&, QContextMenuEvent*) { return chosen; };
    TDiffractionPattern::sTableShower = &RecordTable;
    const struct {
        bool chosen;
        TPatternOptionsEditor editor;
        bool answer;
        const char* what;
    } cases[] = {
        {false, [](TDiffractionPattern&, bool*) { return true; }, true, "no choice"},
        {true, [](TDiffractionPattern&, bool*) { return false; }, true, "edit cancelled"},
        {true, [](TDiffractionPattern& q, bool*) { q.options.showHKL = true; return true; }, true, "edit accepted"},
        {true, &LowerThresholdAndAskForTable, false, "table shown"},
    };
    for (const auto& c : cases) {
        chosen = c.chosen;
        TDiffractionPattern::sOptionsEditor = c.editor;
        EXPECT_EQ(p.ContextMenu(&event), c.answer) << c.what;
    }
    TDiffractionPattern::sContextMenuRunner = nullptr;
    TDiffractionPattern::sOptionsEditor = nullptr;
    TDiffractionPattern::sTableShower = nullptr;
    EXPECT_TRUE(p.options.showHKL);
    EXPECT_EQ(p.SpotCount(), 2);
}

// Gaussian spots on a light background: black at the centre, lighter outward as
// exp(-d^2 / (rf/2)^2), and nothing painted beyond r - 1.
TEST(PatternSpotDrawing, GaussianSpotsFadeOutwardWithinTheirRadius)
{
    const std::vector<TBeam> beams = {{0, 0, {0.9, 0}}, {1, 0, {0.2, 0}}};
    TDiffractionPattern p(BeamTransform(16, 16, beams), RectangularSource(), 1.0f);
    p.options.gaussianSpots = true;
    p.SetCenter(300, 300);
    QImage canvas(600, 600, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    Paint(p, canvas);
    const TDiffractionSpot* s = Spot(p, 1, 0);
    ASSERT_GT(s->radius, 10);
    const int x = s->screenX, y = s->screenY, r = s->radius;
    EXPECT_EQ(canvas.pixelColor(x, y).red(), 0);
    int previous = -1;
    for (int d = 0; d < r; d += 3) {
        const int grey = canvas.pixelColor(x + d, y).red();
        EXPECT_GE(grey, previous) << d;
        previous = grey;
    }
    EXPECT_GT(previous, 200);
    EXPECT_EQ(canvas.pixelColor(x + r + 1, y), QColor(Qt::white));
    // The profile is a Gaussian: ln(1 - c) falls with d^2 at one rate.
    const double c1 = canvas.pixelColor(x + 4, y).redF(), c2 = canvas.pixelColor(x + 8, y).redF();
    EXPECT_NEAR(std::log(1 - c2) / std::log(1 - c1), 4.0, 0.3);
}

TEST(PatternSpotDrawing, LabelsRoundIndicesAndGiveSpacings)
{
    TDiffractionPattern p(BeamTransform(8, 8, {{0, 0, {1, 0}}}), RectangularSource(), 1.0f);
    TDiffractionSpot s;
    struct {
        double H, K, L;
        bool threeD;
        const char* label;
    } const cases[] = {{0.5, -0.5, 2.4999, true, "1 -1 2"}, {-1.5, 0.49, 3, true, "-2 0 3"}, {0.5, -0.5, 7, false, "3 -2"}};
    s.hk[0] = 2.5;
    s.hk[1] = -1.5;
    for (const auto& c : cases) {
        s.hkl[0] = c.H, s.hkl[1] = c.K, s.hkl[2] = c.L;
        p.options.threeDIndexing = c.threeD;
        EXPECT_EQ(p.IndexLabel(s), QLatin1String(c.label));
    }
    // (000) reads 0.00 in both units; |g| = 0.5 reads 2.00 A or 0.50 1/A.
    for (bool real : {true, false}) {
        p.options.realUnits = real;
        s.x = s.y = 0;
        EXPECT_EQ(p.SpacingLabel(s), QStringLiteral("0.00"));
        s.x = 0.3f, s.y = 0.4f;
        EXPECT_EQ(p.SpacingLabel(s), real ? QStringLiteral("2.00") : QStringLiteral("0.50"));
    }
}

// The aperture and Laue circles enlarge the pattern's rectangle so they can be picked.
TEST(PatternSpotDrawing, CirclesWidenTheRectangle)
{
    TDiffractionPatternSource source = RectangularSource();
    source.outerApertureRadius = 1.5f;   // 225 pixels at 150 per 1/A
    source.laueCircleK = 1.0f;           // centre 0.5 1/A up: radius 75 pixels
    TDiffractionPattern p(BeamTransform(8, 8, {{0, 0, {1, 0}}, {1, 0, {0.1, 0}}}), source, 1.0f);
    p.SetCenter(400, 400);
    QImage canvas(800, 800, QImage::Format_ARGB32);
    auto colourNear = [&canvas](int x, int y, QColor c) {
        for (int i = -2; i <= 2; ++i)
            for (int j = -2; j <= 2; ++j)
                if (canvas.pixelColor(x + i, y + j) == c)
                    return true;
        return false;
    };
    canvas.fill(Qt::white);
    Paint(p, canvas);
    const QRect bare = p.GetRect();
    EXPECT_LT(bare.width(), 2 * (225 + 8) - 1);
    EXPECT_LT(bare.height(), 2 * (75 + 75 + 8) - 1);
    p.options.displayAperture = true;
    Paint(p, canvas);
    EXPECT_GE(p.GetRect().width(), 2 * (225 + 8) - 1);
    EXPECT_TRUE(colourNear(400 + 225, 400, QColor(Qt::green)));
    p.options.displayAperture = false;
    p.options.displayLaueCircle = true;
    canvas.fill(Qt::white);
    Paint(p, canvas);
    EXPECT_GE(p.GetRect().height(), 2 * (75 + 75 + 8) - 1);
    // The Laue circle passes through (000) and reaches 150 pixels above it.
    EXPECT_TRUE(colourNear(400, 400 - 150, QColor(Qt::blue)));
}

// Without any reflection but (000) the central spot keeps a size the display can hold.
TEST(PatternSpotDrawing, ALoneCentralSpotStaysInTheView)
{
    TDiffractionPattern p(BeamTransform(8, 8, {{0, 0, {1, 0}}}), RectangularSource(), 1.0f);
    ASSERT_EQ(p.SpotCount(), 1);
    p.SetCenter(400, 400);
    QImage canvas(800, 800, QImage::Format_ARGB32);
    Paint(p, canvas);
    EXPECT_LT(p.Spots()[0].radius, 300);  // the limit circle's radius
}
