// The oval overlay and the annular detector: hit tests, handle codes and
// resizing, on a fake surface that zooms by 2 and shifts by (10, 20).
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <memory>
#include <vector>

#include "core/TListener.h"
#include "image/TImage.h"
#include "overlays/detector/AnnularDetectorAngles.h"
#include "overlays/detector/TAnnularDetector.h"
#include "overlays/shapes/TOval.h"

namespace {

class TZoomedSurface : public TObjectHost {
public:
    Kind HostKind() const override { return Kind::DrawingArea; }
    QWidget* HostWidget() override { return nullptr; }
    double HostZoom() const override { return 2.0; }
    QPointF HostOrigin() const override { return QPointF(10.0, 20.0); }
    QRect GetDrawingRect() override { return QRect(0, 0, 400, 400); }
    void AddDisplayObject(TObject*) override {}
};

// Screen position of an object point on the zoomed surface.
QPoint OnScreen(double x, double y) { return QPoint(int(std::lround(10.0 + 2.0 * x)), int(std::lround(20.0 + 2.0 * y))); }

} // namespace

TEST(OvalOverlay, BoxAndHandlesRoundHalfAwayFromZero)
{
    TOval oval(10.5f, 20.0f, 3.0f, 2.0f, Qt::red);
    EXPECT_EQ(oval.ObjectBox(), QRect(QPoint(8, 14), QPoint(14, 26)));
    const auto h = oval.HandlePoints();
    EXPECT_EQ(h[0], QPointF(7.5, 20.0));  // left
    EXPECT_EQ(h[1], QPointF(13.5, 20.0)); // right
    EXPECT_EQ(h[2], QPointF(10.5, 14.0)); // top
    EXPECT_EQ(h[3], QPointF(10.5, 26.0)); // bottom
    EXPECT_TRUE(oval.IsSelected());
    EXPECT_FALSE(oval.IsFilled());
    // A flat or inverted aspect cannot divide the hit test by zero.
    TOval flat(0, 0, 5, 0.0f, Qt::red);
    EXPECT_EQ(flat.Aspect(), 1.0f);
}

TEST(OvalOverlay, HitTestsFindHandlesAndOutline)
{
    TZoomedSurface surface;
    TOval oval(50, 50, 10, 2.0f, Qt::green);
    oval.SetDrawingArea(&surface);
    struct Case {
        QPoint at;
        bool hit;
        int code;
    };
    const QPoint right = OnScreen(60, 50), top = OnScreen(50, 30), left = OnScreen(40, 50), bottom = OnScreen(50, 70);
    const Case cases[] = {
        {right + QPoint(3, 3), true, TOval::kRightHandle}, // 3 px from the point: still the handle
        {left + QPoint(-3, 0), true, TOval::kLeftHandle},
        {top + QPoint(0, -3), true, TOval::kTopHandle},
        {bottom + QPoint(2, 2), true, TOval::kBottomHandle},
        // On the outline away from the handles (45 degrees): found by the handle test as 7.
        {OnScreen(50 + 10 * std::cos(0.7), 50 + 20 * std::sin(0.7)), true, TOval::kBottomHandle},
        {OnScreen(50, 50), false, TOval::kNone}, // the centre
        {OnScreen(80, 50), false, TOval::kNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(oval.Contains(c.at), c.hit) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(oval.HandleCode(), c.code) << c.at.x() << "," << c.at.y();
    }
}

TEST(OvalOverlay, ResizeKeepsCentreAndMeetsThePointer)
{
    TZoomedSurface surface;
    TOval oval(50, 50, 10, 2.0f, Qt::green);
    oval.SetDrawingArea(&surface);
    // On the vertical axis at 30 object units below: rho = 30 / aspect = 15.
    oval.ResizeTo(QPointF(OnScreen(50, 80)));
    EXPECT_NEAR(oval.Radius(), 15.0, 1e-4);
    EXPECT_EQ(oval.Center(), QPointF(50, 50));
    // Offsetting moves the base rectangle only; the centre stays.
    oval.Offset(5, 5);
    EXPECT_EQ(oval.Center(), QPointF(50, 50));
    // The new outline is hit where the pointer was.
    EXPECT_TRUE(oval.Contains(OnScreen(50, 80)));
}

TEST(OvalOverlay, FilledOvalPaintsOutlineAndFillInOneColour)
{
    QImage picture(60, 60, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    TCircle circle(30, 30, 20, QColor(0, 0, 255));
    circle.SetSelected(false);
    circle.SetFilled(true);
    {
        QPainter p(&picture);
        circle.Draw(&p);
    }
    EXPECT_EQ(picture.pixelColor(30, 30), QColor(0, 0, 255));
    EXPECT_EQ(picture.pixelColor(30, 10), QColor(0, 0, 255)); // on the outline
    EXPECT_EQ(picture.pixelColor(2, 2), QColor(Qt::white));
    std::unique_ptr<TObject> copy(circle.Clone());
    auto* c = dynamic_cast<TCircle*>(copy.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Radius(), 20.0f);
    EXPECT_TRUE(c->IsFilled());
}

namespace {

struct TRadiiListener : TListener {
    std::vector<std::pair<float, float>> heard;
    float clampOuter = 0.0f;
    bool HandleMessage(TMessage* message) override
    {
        const float* r = message->DataAs<const float>();
        heard.emplace_back(r[0], r[1]);
        if (clampOuter > 0.0f && r[1] > clampOuter)
            static_cast<TAnnularDetector*>(message->sender)->SetOuterRadius(clampOuter);
        return true;
    }
};

} // namespace

TEST(AnnularDetector, RingsArePickedByHandleOrBand)
{
    TZoomedSurface surface;
    TAnnularDetector d(QPointF(100, 100), 10.0f, 40.0f);
    d.SetDrawingArea(&surface);
    struct Case {
        QPoint at;
        bool hit;
        int ring;
    };
    const Case cases[] = {
        {OnScreen(110, 100) + QPoint(5, -5), true, TAnnularDetector::kInnerRing}, // handle square edge
        {OnScreen(100, 60) + QPoint(0, 5), true, TAnnularDetector::kOuterRing},
        {OnScreen(100, 100) + QPoint(0, 26), true, TAnnularDetector::kInnerRing}, // 20 screen px + 6
        {OnScreen(100, 100) + QPoint(0, 27), false, TAnnularDetector::kNoRing},
        {OnScreen(100, 100) + QPoint(-74, 0), true, TAnnularDetector::kOuterRing}, // 80 - 6
        {OnScreen(100, 100), false, TAnnularDetector::kNoRing},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(d.Contains(c.at), c.hit) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(d.DragHandle(), c.ring) << c.at.x() << "," << c.at.y();
    }
}

TEST(AnnularDetector, DragsBroadcastRadiiAndListenersMayClamp)
{
    TZoomedSurface surface;
    TAnnularDetector d(QPointF(100, 100), 10.0f, 40.0f);
    d.SetDrawingArea(&surface);
    TRadiiListener listener;
    d.AddListenerForCode(&listener, TAnnularDetector::kRadiiCode);

    ASSERT_TRUE(d.Contains(OnScreen(110, 100)));
    d.DragTo(QPointF(OnScreen(100, 100)) + QPointF(1.0, 0.0)); // 1 screen px from the centre: a full disc
    EXPECT_EQ(d.InnerRadius(), 0.0f);

    ASSERT_TRUE(d.Contains(OnScreen(140, 100)));
    d.DragTo(QPointF(OnScreen(105, 100))); // inside the inner ring: taken as it is
    EXPECT_FLOAT_EQ(d.OuterRadius(), 5.0f);

    listener.clampOuter = 30.0f;
    ASSERT_TRUE(d.Contains(OnScreen(105, 100)));
    d.DragTo(QPointF(OnScreen(150, 100)));
    EXPECT_FLOAT_EQ(d.OuterRadius(), 30.0f);

    // No ring picked: the radii are sent unchanged.
    d.Contains(OnScreen(0, 0));
    d.DragTo(QPointF(OnScreen(170, 100)));
    ASSERT_EQ(listener.heard.size(), 4u);
    EXPECT_EQ(listener.heard[0], std::make_pair(0.0f, 40.0f));
    EXPECT_EQ(listener.heard[1], std::make_pair(0.0f, 5.0f));
    EXPECT_EQ(listener.heard[2], std::make_pair(0.0f, 50.0f));
    EXPECT_EQ(listener.heard[3], std::make_pair(0.0f, 30.0f));
    EXPECT_EQ(d.InitialOuterRadius(), 40.0f);
}

TEST(AnnularDetector, AnglesFromAPatternCalibration)
{
    // 300 kV: lambda from h, m0, e and c (relativistic).
    const double h = 6.62607015e-34, m0 = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0, V = 300e3;
    const double lambda = h / std::sqrt(2.0 * m0 * e * V * (1.0 + e * V / (2.0 * m0 * c * c))) * 1e10;
    EXPECT_NEAR(lambda, 0.019687, 1e-6);

    // A 512 pattern at 0.01 1/nm per pixel is 0.001 1/A per pixel.
    std::vector<float> v(512 * 512, 0.0f);
    TImage pattern(512, 512, kPixelFloat32, v.data());
    pattern.SetScale(0.01f, 0.01f);
    pattern.SetCalibrationUnit(5);
    std::unique_ptr<TAnnularDetector> d(TAnnularDetector::ForPattern(pattern));
    EXPECT_EQ(d->Center(), QPointF(256, 256));
    EXPECT_FLOAT_EQ(d->InnerRadius(), 32.0f);
    EXPECT_FLOAT_EQ(d->OuterRadius(), 128.0f);

    TAnnularDetectorAngles a;
    QString error;
    EXPECT_FALSE(d->Angles(&a, error)); // no wavelength yet
    TDetectorCalibration cal = d->Calibration();
    cal.wavelength = lambda;
    d->SetCalibration(cal);
    ASSERT_TRUE(d->Angles(&a, error)) << error.toStdString();
    EXPECT_NEAR(a.outerReciprocal, 0.128, 1e-6);
    // Small angles: theta ~ lambda q.
    EXPECT_NEAR(a.outerMrad, 1000.0 * lambda * 0.128, 1e-3);
    EXPECT_NEAR(a.innerMrad, 2000.0 * std::asin(lambda * 0.032 / 2.0), 1e-6); // float scale

    // Real-space images and frequencies beyond 2/lambda are refused with a message.
    TDetectorCalibration none;
    EXPECT_FALSE(DetectorCalibrationFromScale(0.2f, 2, lambda, &none, error));
    EXPECT_FALSE(DetectorCalibrationFromScale(0.0f, 4, lambda, &none, error));
    EXPECT_FALSE(DetectorAnglesFromRadii(0, 2.0 / lambda / 0.001 + 10, cal, &a, error));
    EXPECT_FALSE(error.isEmpty());
}
