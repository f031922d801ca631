// The embeddable image view driven as a user drives it: real mouse, wheel
// and key events, checked against zoom, origin, the selection in image
// pixels, the overlays it hosts, its messages and the pixel readout.
#include "app/floating/InfoWindow.h"
#include "app/floating/ToolWindow.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakList.h"
#include "peaks/TPeakArray.h"
#include "peaks/ui/PeakListMenus.h"
#include "support/TestSupport.h"
#include "app/services/AppGlobals.h"
#include "core/RectConversions.h"
#include "core/TDisplayObjectList.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/PopupMenuRunner.h"
#include "image/TImage.h"
#include "imagewindow/TImageWidget.h"
#include "imagewindow/TImageWindow.h"
#include "app/floating/ZoomCursor.h"
#include "overlays/lines/TLine.h"
#include "overlays/lines/TLineTrace.h"
#include "overlays/masks/TMask.h"
#include "overlays/selections/TSelection.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "stack/TSectionImage.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// value(x, y) = x + 100 y
TImage* Ramp(int w, int h)
{
    auto* image = new TImage(w, h, kPixelFloat32);
    float* d = image->GetData();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            d[y * w + x] = float(x + 100 * y);
    image->GetArray()->ResetCaches();
    return image;
}

// value(x, y, z) = x + 100 y + 1000 z over 4 x 3 x 2 voxels
TImage3D* RampVolume()
{
    TArray3D data(4, 3, 2);
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                *data.At(x, y, z) = float(x + 100 * y + 1000 * z);
    return new TImage3D(data);
}

class Recorder : public TListener {
public:
    bool HandleMessage(TMessage* m) override
    {
        codes.push_back(m->code);
        if (m->code == TImageWidget::kViewChanged && m->DataAs<TViewRecord>())
            view = *m->DataAs<TViewRecord>();
        if (m->code == TImageWidget::kSelectionTransform && m->DataAs<TImage>()) {
            transformWidth = m->DataAs<TImage>()->Width();
            transformComplex = m->DataAs<TImage>()->IsComplex();
        }
        if (m->code == TImageWidget::kClickMessage)
            click = *m->DataAs<QPoint>();
        return true;
    }
    int Count(TCommandCode code) const { return int(std::count(codes.begin(), codes.end(), code)); }
    std::vector<TCommandCode> codes;
    TViewRecord view;
    QPoint click;
    int transformWidth = 0;
    bool transformComplex = false;
};

class ImageWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallImageWindows();
        fSavedTools = gToolWindow;
        gToolWindow = &fTools;
        fSavedInfo = gInfoWindow;
        gInfoWindow = &fInfo;
        SetCurrentTool(0);
    }
    void TearDown() override
    {
        SetCurrentTool(0);
        gToolWindow = fSavedTools;
        gInfoWindow = fSavedInfo;
        SetPopupMenuHook({});
    }

    // A view of w x h widget pixels over a ramp image.
    void Bind(TImageWidget& view, int w, int h, int iw, int ih)
    {
        view.resize(w, h);
        view.SetImage(Ramp(iw, ih), true);
    }
    static void Press(TImageWidget& v, QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::mousePress(&v, Qt::LeftButton, m, p);
    }
    static void Move(TImageWidget& v, QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier,
                     Qt::MouseButtons held = Qt::LeftButton)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), v.mapToGlobal(QPointF(p)), Qt::NoButton, held, m);
        QApplication::sendEvent(&v, &e);
    }
    static void Release(TImageWidget& v, QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::mouseRelease(&v, Qt::LeftButton, m, p);
    }
    static void DragWith(TImageWidget& v, QPoint from, QPoint to, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        Press(v, from, m);
        Move(v, (from + to) / 2, m);
        Move(v, to, m);
        Release(v, to, m);
    }
    static bool Wheel(TImageWidget& v, QPointF at, int delta)
    {
        QWheelEvent e(at, v.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        e.setAccepted(false);
        QApplication::sendEvent(&v, &e);
        return e.isAccepted();
    }
    static QPointF ImagePointAt(const TImageWidget& v, QPointF p)
    {
        v.ScreenToImage(p);
        return p;
    }

    TToolWindow fTools;
    TToolWindow* fSavedTools = nullptr;
    TInfoWindow fInfo;
    TInfoWindow* fSavedInfo = nullptr;
};

TEST_F(ImageWidgetTest, FitCentresTheImageAtTheSmallerScale)
{
    TImageWidget view;
    view.show(); // hidden widgets get their resize events only when shown
    Bind(view, 200, 100, 50, 50);
    EXPECT_DOUBLE_EQ(view.Zoom(), 2.0);
    EXPECT_EQ(view.ImageRect(), QRect(QPoint(50, 0), QPoint(150, 100)));
    EXPECT_EQ(view.Origin(), QPointF(50.0, 0.0));
    // Every resize fits again.
    view.resize(100, 300);
    EXPECT_DOUBLE_EQ(view.Zoom(), 2.0);
    EXPECT_EQ(view.Origin(), QPointF(0.0, 100.0));
    // Binding the same owned image again keeps it alive.
    TImage* image = view.Image();
    view.SetImage(image, true);
    EXPECT_EQ(view.Image(), image);
    EXPECT_EQ(image->Width(), 50);
    // A small kernel fills a large view, and a large image shrinks into a
    // small one: the fit has no zoom limits of its own.
    Bind(view, 600, 600, 8, 8);
    EXPECT_DOUBLE_EQ(view.Zoom(), 75.0);
    EXPECT_EQ(view.ImageRect(), QRect(QPoint(0, 0), QPoint(600, 600)));
    Bind(view, 40, 40, 2000, 1000);
    EXPECT_DOUBLE_EQ(view.Zoom(), double(0.02f));
    EXPECT_EQ(view.ImageRect().left(), 0);
    EXPECT_EQ(view.ImageRect().right(), 40);
}

TEST_F(ImageWidgetTest, ObliqueCellsMapWithTheShearAndComeBack)
{
    TImageWidget view;
    view.resize(300, 300);
    TImage* image = Ramp(40, 30);
    image->SetCellAngle(120.0f);
    view.SetImage(image, true);
    const double z = view.Zoom(), ox = view.Origin().x(), oy = view.Origin().y();
    // gamma > 90: the shift h = -30 cos 120 = 15 puts the lower-left corner at x = origin.
    QPointF corner(0.0, 30.0);
    view.ImageToScreen(corner);
    EXPECT_NEAR(corner.x(), ox, 1e-4);
    EXPECT_NEAR(corner.y(), oy + z * 30.0 * std::sin(2.0 * std::numbers::pi / 3.0), 1e-4);
    // An interior point against the shear written out: x + y cos g + h.
    QPointF p(10.0, 20.0);
    view.ImageToScreen(p);
    EXPECT_NEAR(p.x(), ox + z * (10.0 - 10.0 + 15.0), 1e-4);
    for (const QPointF start : {QPointF(0, 0), QPointF(39.5, 0.25), QPointF(7.25, 29.0), QPointF(20, 15)}) {
        QPointF q = start;
        view.ImageToScreen(q);
        view.ScreenToImage(q);
        EXPECT_NEAR(q.x(), start.x(), 1e-4);
        EXPECT_NEAR(q.y(), start.y(), 1e-4);
    }
    // The display rectangle is the sheared bounding box: 40 + 15 by 30 sin 60.
    EXPECT_EQ(view.ImageRect().right() - view.ImageRect().left(), int(std::lround(55 * z)));
}

TEST_F(ImageWidgetTest, WheelZoomsAboutTheCursorAndACoupledViewFollows)
{
    TImageWidget a, b;
    Bind(a, 128, 128, 64, 64);
    Bind(b, 128, 128, 64, 64);
    a.Switches().zoom = true;
    a.AddListenerForCode(&b, TImageWidget::kViewChanged);
    b.AddCommandCode(TImageWidget::kViewChanged);
    const QPointF at(41.0, 77.0);
    const QPointF before = ImagePointAt(a, at);
    EXPECT_TRUE(Wheel(a, at, 240));
    EXPECT_NEAR(a.Zoom(), 2.0 * 1.2, 1e-9);
    const QPointF after = ImagePointAt(a, at);
    EXPECT_NEAR(after.x(), before.x(), 1e-9);
    EXPECT_NEAR(after.y(), before.y(), 1e-9);
    EXPECT_NEAR(b.Zoom(), a.Zoom(), 1e-6);
    EXPECT_NEAR(b.Origin().x(), a.Origin().x(), 1e-4);
    EXPECT_NEAR(b.Origin().y(), a.Origin().y(), 1e-4);
    EXPECT_EQ(b.ImageRect(), a.ImageRect());
    // On the image's left border (image x = 0) the wheel is the parent's.
    const double z = a.Zoom();
    EXPECT_FALSE(Wheel(a, QPointF(a.Origin().x(), 60.0), 240));
    EXPECT_DOUBLE_EQ(a.Zoom(), z);
    // However far it is pushed, the zoom stays in range.
    for (int i = 0; i < 80; ++i)
        Wheel(a, QPointF(a.ImageRect().center()), 480);
    EXPECT_LE(a.Zoom(), TDrawingArea::kMaxZoom);
    EXPECT_TRUE(std::isfinite(a.Origin().x()));
    // Switched off, the wheel is taken and changes nothing.
    a.Switches().zoom = false;
    const double kept = a.Zoom();
    EXPECT_TRUE(Wheel(a, QPointF(64, 64), 240));
    EXPECT_DOUBLE_EQ(a.Zoom(), kept);
}

TEST_F(ImageWidgetTest, ZoomToolStepsAboutTheClickAndZoomsToAFrame)
{
    TImageWidget view;
    Bind(view, 256, 256, 64, 64); // zoom 4, origin 0
    view.Switches().zoom = true;
    Recorder r;
    view.AddListenerForCode(&r, TImageWidget::kViewChanged);
    SetCurrentTool(1);
    struct Case {
        Qt::KeyboardModifiers mods;
        double factor;
    } cases[] = {{Qt::NoModifier, double(1.1f)},
                 {Qt::ShiftModifier, 2.0},
                 {Qt::AltModifier, double(1.0f / 1.1f)},
                 {Qt::AltModifier | Qt::ShiftModifier, 0.5}};
    for (const Case& c : cases) {
        const double z = view.Zoom();
        const QPoint at(100, 60);
        QPoint pixel = at;
        view.ScreenToImagePixel(pixel);
        Press(view, at, c.mods);
        Release(view, at, c.mods);
        EXPECT_NEAR(view.Zoom(), z * c.factor, 1e-6 * z);
        QPointF exact(pixel);
        view.ImageToScreen(exact);
        EXPECT_NEAR(exact.x(), at.x(), 1.0);
        EXPECT_NEAR(exact.y(), at.y(), 1.0);
    }
    EXPECT_GE(r.Count(TImageWidget::kViewChanged), 4);
    EXPECT_EQ(r.view.zoom, float(view.Zoom()));
    // A frame of exactly 16 pixels is still a step.
    double z = view.Zoom();
    DragWith(view, QPoint(50, 50), QPoint(66, 66));
    EXPECT_NEAR(view.Zoom(), z * double(1.1f), 1e-6 * z);
    EXPECT_EQ(GetCurrentTool(), 1);
    // A bigger frame fills the view: 64 screen pixels wide at zoom z.
    view.ResetView();
    z = view.Zoom();
    DragWith(view, QPoint(40, 40), QPoint(104, 72));
    EXPECT_NEAR(view.Zoom(), std::min(256.0 / (64.0 / z), 256.0 / (32.0 / z)), 1e-4);
    EXPECT_EQ(GetCurrentTool(), 0);
    EXPECT_EQ(view.DisplayObjects()->GetCount(), 0) << "the frame goes with the release";
    // A double click with the zoom tool fits again.
    SetCurrentTool(1);
    QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
    EXPECT_DOUBLE_EQ(view.Zoom(), 4.0);
    EXPECT_EQ(view.DisplayObjects()->GetCount(), 0);
    // With zooming switched off the tool neither zooms nor leaves its frame.
    view.Switches().zoom = false;
    DragWith(view, QPoint(40, 40), QPoint(104, 72));
    EXPECT_DOUBLE_EQ(view.Zoom(), 4.0);
    EXPECT_EQ(view.DisplayObjects()->GetCount(), 0);
}

TEST_F(ImageWidgetTest, RectangleToolDrawsTheSelectionInImagePixels)
{
    TImageWidget view;
    Bind(view, 128, 128, 64, 64); // zoom 2
    Recorder r;
    view.AddListenerForCode(&r, TImageWidget::kSelectionChanged);
    view.AddListenerForCode(&r, TImageWidget::kClickMessage);
    SetCurrentTool(2);
    DragWith(view, QPoint(20, 20), QPoint(60, 50));
    EXPECT_EQ(r.click, QPoint(10, 10));
    auto* s = dynamic_cast<TSelection*>(view.Selection());
    ASSERT_NE(s, nullptr);
    const TIntRect box = DoubleRectToIntRect(s->ObjectRect());
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 10);
    EXPECT_EQ(box.right, 30);
    EXPECT_EQ(box.bottom, 25);
    EXPECT_TRUE(s->IsSelected());
    EXPECT_EQ(GetCurrentTool(), 0);
    EXPECT_EQ(r.Count(TImageWidget::kSelectionChanged), 1);
    // Shift held at the release makes the finished selection a square;
    // Shift only at the press does not.
    struct Case {
        Qt::KeyboardModifiers atPress, atRelease;
        bool square;
    } cases[] = {{Qt::ShiftModifier, Qt::NoModifier, false}, {Qt::NoModifier, Qt::ShiftModifier, true}};
    for (const Case& c : cases) {
        SetCurrentTool(2);
        view.SetSelection(nullptr);
        Press(view, QPoint(80, 80), c.atPress);
        Move(view, QPoint(100, 90));
        Move(view, QPoint(120, 100));
        Release(view, QPoint(120, 100), c.atRelease);
        s = dynamic_cast<TSelection*>(view.Selection());
        ASSERT_NE(s, nullptr);
        const TDoubleRect o = s->ObjectRect();
        EXPECT_EQ(o.right - o.left == o.bottom - o.top, c.square) << c.square;
        EXPECT_NEAR(o.bottom - o.top, 10.0, 0.5) << "the smaller side stays";
    }
    // A click without a drag leaves no selection, and says so.
    SetCurrentTool(2);
    const int before = r.Count(TImageWidget::kSelectionChanged);
    Press(view, QPoint(5, 110));
    Release(view, QPoint(5, 110));
    EXPECT_EQ(view.Selection(), nullptr);
    EXPECT_EQ(r.Count(TImageWidget::kSelectionChanged), before + 1);
}

// Corner handles dragged past the image: the top-left and bottom-right
// corners stop at its edge, the horizontal side of the top-right and
// bottom-left corners follows the pointer beyond it.
TEST_F(ImageWidgetTest, CornerDragsPastTheImageEdge)
{
    TImageWidget view;
    Bind(view, 128, 128, 64, 64); // zoom 2
    SetCurrentTool(2);
    DragWith(view, QPoint(20, 40), QPoint(60, 80));
    auto* s = dynamic_cast<TSelection*>(view.Selection());
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(DoubleRectToIntRect(s->ObjectRect()).right, 30);
    // The image's edge as the selection's limit has it, in image pixels.
    const int edge = int(std::lround(s->GetLimits().right / view.Zoom()));
    ASSERT_EQ(edge, int(std::lround(s->GetLimits().bottom / view.Zoom())));
    ASSERT_NEAR(edge, 64, 1);
    SetCurrentTool(0);
    DragWith(view, QPoint(60, 40), QPoint(150, 30)); // top-right
    TIntRect r = DoubleRectToIntRect(s->ObjectRect());
    EXPECT_EQ((std::array<int, 4>{r.left, r.top, r.right, r.bottom}), (std::array<int, 4>{10, 15, 75, 40}));
    DragWith(view, QPoint(20, 80), QPoint(-30, 150)); // bottom-left
    r = DoubleRectToIntRect(s->ObjectRect());
    EXPECT_EQ((std::array<int, 4>{r.left, r.top, r.right, r.bottom}), (std::array<int, 4>{-15, 15, 75, edge}));

    SetCurrentTool(2);
    DragWith(view, QPoint(20, 20), QPoint(40, 40));
    s = dynamic_cast<TSelection*>(view.Selection());
    ASSERT_NE(s, nullptr);
    SetCurrentTool(0);
    DragWith(view, QPoint(40, 40), QPoint(150, 160)); // bottom-right
    r = DoubleRectToIntRect(s->ObjectRect());
    EXPECT_EQ((std::array<int, 4>{r.left, r.top, r.right, r.bottom}), (std::array<int, 4>{10, 10, edge, edge}));
    DragWith(view, QPoint(20, 20), QPoint(-30, -40)); // top-left
    r = DoubleRectToIntRect(s->ObjectRect());
    EXPECT_EQ((std::array<int, 4>{r.left, r.top, r.right, r.bottom}), (std::array<int, 4>{0, 0, edge, edge}));
}

TEST_F(ImageWidgetTest, KeysMoveAndDeleteTheSelection)
{
    TImageWidget view;
    Bind(view, 128, 128, 64, 64);
    Recorder r;
    view.AddListenerForCode(&r, TImageWidget::kSelectionChanged);
    view.AddListenerForCode(&r, TImageWidget::kSelectionTransform);
    SetCurrentTool(2);
    DragWith(view, QPoint(20, 20), QPoint(52, 52)); // 16 x 16 image pixels
    auto* s = dynamic_cast<TSelection*>(view.Selection());
    ASSERT_NE(s, nullptr);
    const TDoubleRect before = s->ObjectRect();
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(s->ObjectRect().left, before.left + 1.0);
    EXPECT_GE(r.Count(TImageWidget::kSelectionChanged), 2);
    // The listener for the transform gets the region's Fourier transform.
    EXPECT_EQ(r.transformWidth, 16);
    EXPECT_TRUE(r.transformComplex);
    // A plain X deletes the selection, as Delete and Backspace do.
    QTest::keyClick(&view, Qt::Key_X);
    EXPECT_EQ(view.Selection(), nullptr);
}

TEST_F(ImageWidgetTest, RulerShorterThanFivePixelsIsDroppedOnRelease)
{
    TImageWidget view;
    Bind(view, 128, 128, 64, 64); // zoom 2: image length = screen length / 2
    SetCurrentTool(5);
    DragWith(view, QPoint(20, 20), QPoint(29, 20)); // 4.5 pixels
    EXPECT_TRUE(!view.DisplayObjects() || view.DisplayObjects()->GetCount() == 0);
    EXPECT_EQ(GetCurrentTool(), 5);
    DragWith(view, QPoint(20, 20), QPoint(30, 20)); // 5.0 pixels
    ASSERT_NE(view.DisplayObjects(), nullptr);
    ASSERT_EQ(view.DisplayObjects()->GetCount(), 1);
    auto* ruler = dynamic_cast<TLine*>(view.DisplayObjects()->GetHead());
    ASSERT_NE(ruler, nullptr);
    EXPECT_EQ(ruler->GetType(), TLine::kRulerKind);
    EXPECT_NEAR(ruler->Length(), 5.0, 1e-9);
    EXPECT_TRUE(ruler->IsCompleted());
    EXPECT_TRUE(ruler->IsSelected());
    EXPECT_EQ(view.CurrentObject(), ruler);
    EXPECT_EQ(GetCurrentTool(), 0);
    // With the pointer the ruler is dragged by an end.
    Press(view, QPoint(30, 20));
    Move(view, QPoint(40, 20));
    Release(view, QPoint(40, 20));
    EXPECT_NEAR(ruler->Length(), 10.0, 1e-9);
    // A double click on it opens its properties, as in the image window.
    QString opened;
    SetModalDialogHook([&](QDialog* d) {
        opened = d->metaObject()->className();
        return int(QDialog::Rejected);
    });
    Press(view, QPoint(30, 20));
    Release(view, QPoint(30, 20));
    QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(30, 20));
    SetModalDialogHook({});
    EXPECT_EQ(opened, QString("TLinePropertiesDialog"));
}

TEST_F(ImageWidgetTest, RulersLinesAndSelectionsShowTheirMeasurementInTheInfoWindow)
{
    TImageWidget view;
    Bind(view, 128, 128, 64, 64); // zoom 2
    view.Image()->SetScale(0.2f, 0.2f);
    view.Image()->SetCalibrationUnit(kUnitNanometre);
    // The ruler reports as soon as it is pressed.
    SetCurrentTool(5);
    Press(view, QPoint(20, 20));
    EXPECT_TRUE(fInfo.ObjectText().startsWith("Ruler=0.00nm")) << fInfo.ObjectText().toStdString();
    Release(view, QPoint(20, 20));
    // Each tool's measurement while it is drawn (half way) and after.
    struct Case {
        int tool;
        QPoint from, to;
        const char* halfWay;
        const char* done;
    };
    const Case cases[] = {
        {5, {20, 20}, {40, 20}, "Ruler=1.00nm (5.0px) \nAngle=0.00", "Ruler=2.00nm (10.0px) \nAngle=0.00"},
        {25, {20, 60}, {20, 80}, "Line=1.00nm (5.0px) \nAngle=90.00", "Line=2.00nm (10.0px) \nAngle=90.00"},
        {2, {60, 60}, {80, 88}, "Selection: \nW=5 H=7", "Selection: \nW=10 H=14"}, // image pixels
    };
    for (const Case& c : cases) {
        SetCurrentTool(c.tool);
        Press(view, c.from);
        Move(view, (c.from + c.to) / 2);
        EXPECT_TRUE(fInfo.ObjectText().startsWith(c.halfWay)) << fInfo.ObjectText().toStdString();
        Move(view, c.to);
        Release(view, c.to);
        EXPECT_TRUE(fInfo.ObjectText().startsWith(c.done)) << fInfo.ObjectText().toStdString();
    }
}

TEST_F(ImageWidgetTest, LineTraceInTheViewFollowsTheImage)
{
    TImageWidget view;
    Bind(view, 64, 64, 64, 64); // zoom 1
    SetCurrentTool(26);
    DragWith(view, QPoint(10, 30), QPoint(50, 30));
    ASSERT_NE(view.DisplayObjects(), nullptr);
    auto* trace = dynamic_cast<TLineTrace*>(view.GetLineTrace());
    ASSERT_NE(trace, nullptr);
    EXPECT_TRUE(trace->IsCompleted());
    ASSERT_GE(trace->Profile().size(), 30u);
    // Along a row of x + 100 y the profile rises by one per pixel.
    const auto& p = trace->Profile();
    EXPECT_NEAR(p[5] - p[4], 1.0, 0.05);
    EXPECT_NEAR(p[0], 10.0 + 3000.0, 1.0);
    EXPECT_EQ(GetCurrentTool(), 0);
    // Too short a trace is removed.
    SetCurrentTool(26);
    DragWith(view, QPoint(5, 5), QPoint(7, 5));
    EXPECT_EQ(view.DisplayObjects()->GetCount(), 1);
}

TEST_F(ImageWidgetTest, MaskToolsActOnlyWithTheMaskSwitch)
{
    TImageWidget view;
    Bind(view, 64, 64, 64, 64);
    SetCurrentTool(22);
    Press(view, QPoint(32, 32));
    Release(view, QPoint(32, 32));
    EXPECT_TRUE(!view.DisplayObjects() || view.DisplayObjects()->GetCount() == 0);
    view.Switches().mask = true;
    Press(view, QPoint(32, 32));
    Release(view, QPoint(32, 32));
    ASSERT_NE(view.DisplayObjects(), nullptr);
    EXPECT_EQ(view.DisplayObjects()->GetCount(), 1);
    EXPECT_NE(dynamic_cast<TMask*>(view.DisplayObjects()->GetHead()), nullptr);
    EXPECT_EQ(GetCurrentTool(), 0);
}

TEST_F(ImageWidgetTest, LatticeToolMakesOneLatticeAtThePressedPixel)
{
    TImageWidget view;
    Bind(view, 128, 128, 64, 64); // zoom 2
    for (QPoint press : {QPoint(40, 90), QPoint(100, 20)}) {
        SetCurrentTool(18);
        Press(view, press);
        Release(view, press);
        EXPECT_EQ(GetCurrentTool(), 0) << "back to the pointer";
    }
    ASSERT_NE(view.DisplayObjects(), nullptr);
    EXPECT_EQ(view.DisplayObjects()->FindOfType(TLattice::kLatticeKind, 1), nullptr) << "the second replaces the first";
    auto* lattice = dynamic_cast<TLattice*>(view.DisplayObjects()->FindOfType(TLattice::kLatticeKind, 0));
    ASSERT_NE(lattice, nullptr);
    const QPointF pixel = ImagePointAt(view, QPointF(100, 20));
    EXPECT_NEAR(lattice->origin.x, std::floor(pixel.x()), 1.0);
    EXPECT_NEAR(lattice->origin.y, std::floor(pixel.y()), 1.0);
    EXPECT_TRUE(lattice->IsSelected());
}

// A selected peak list in a view takes Alt+Shift (or Ctrl+Shift) presses
// anywhere on the image, far from its peaks, as in an image window; presses
// off the image or on an unselected list add nothing.
TEST_F(ImageWidgetTest, SelectedPeakListAddsPeaksAwayFromItsPeaks)
{
    TImageWidget view;
    Bind(view, 200, 128, 64, 64); // zoom 2, the image from x = 36 to 164
    auto* list = new TPeakList;
    TPeak first(10, 10, 1010.0f);
    list->AddPeak(&first);
    view.AddDisplayObject(list);
    list->SetSelected(true);
    auto screen = [&](int x, int y) {
        QPoint p(x, y);
        view.ObjectToScreen(p);
        return p;
    };
    // value = x + 100 y: the snap goes to the far corner of the 11 x 11 window.
    Press(view, screen(40, 30), Qt::AltModifier | Qt::ShiftModifier);
    Release(view, screen(40, 30), Qt::AltModifier | Qt::ShiftModifier);
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetPeak(0)->x, 45.0);
    EXPECT_EQ(list->GetPeak(0)->y, 35.0);
    EXPECT_FLOAT_EQ(list->GetPeak(0)->value, 3545.0f);
    EXPECT_TRUE(list->IsSelected());
    Press(view, screen(20, 50), Qt::ControlModifier | Qt::ShiftModifier);
    Release(view, screen(20, 50), Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetPeak(0)->x, 25.0);
    EXPECT_EQ(list->GetPeak(0)->y, 55.0);

    Press(view, QPoint(10, 60), Qt::AltModifier | Qt::ShiftModifier); // beside the image
    Release(view, QPoint(10, 60), Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(list->GetCount(), 3);
    // A plain press away from the peaks deselects the list; then an add-press
    // away from its peaks is the view's, not the list's.
    Press(view, screen(50, 50));
    Release(view, screen(50, 50));
    EXPECT_FALSE(list->IsSelected());
    Press(view, screen(50, 10), Qt::AltModifier | Qt::ShiftModifier);
    Release(view, screen(50, 10), Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(list->GetCount(), 3);
}

TEST_F(ImageWidgetTest, HoverReadsThePixelUnderTheCursor)
{
    TImageWidget view;
    view.show();
    view.setMouseTracking(true); // as the embedding windows that want the readout do
    Bind(view, 64, 64, 16, 16); // zoom 4
    // The right half of pixel (3, 5) still belongs to that pixel.
    Move(view, QPoint(15, 23), Qt::NoModifier, Qt::NoButton);
    EXPECT_TRUE(fInfo.PixelText().startsWith("x = 3, y = 5")) << fInfo.PixelText().toStdString();
    EXPECT_TRUE(fInfo.PixelText().contains("503")) << fInfo.PixelText().toStdString();
    // Beyond the image the text stays.
    const QString last = fInfo.PixelText();
    view.resize(64, 128);
    Move(view, QPoint(10, 5), Qt::NoModifier, Qt::NoButton); // above the refitted image
    EXPECT_EQ(fInfo.PixelText(), last);
}

TEST_F(ImageWidgetTest, HoverOverAnObliqueCellUsesTheShearedPixel)
{
    TImageWidget view;
    view.setMouseTracking(true);
    view.resize(300, 300);
    TImage* image = Ramp(40, 30);
    image->SetCellAngle(120.0f);
    view.SetImage(image, true);
    // The centre of pixel (12, 20) on the screen, with the shear and shift.
    QPointF centre(12.5, 20.5);
    view.ImageToScreen(centre);
    Move(view, centre.toPoint(), Qt::NoModifier, Qt::NoButton);
    EXPECT_TRUE(fInfo.PixelText().startsWith("x = 12, y = 20")) << fInfo.PixelText().toStdString();
}

// The phase under the cursor reads in radians over a square cell and in
// degrees over an oblique one.
TEST_F(ImageWidgetTest, HoverPhaseIsInDegreesOverAnObliqueCell)
{
    for (const float angle : {90.0f, 120.0f}) {
        TImageWidget view;
        view.setMouseTracking(true);
        view.resize(300, 300);
        auto* image = new TImage(40, 30, kPixelComplex32);
        float* p = image->GetArray()->At(12, 20);
        p[0] = 0.0f;
        p[1] = 2.0f; // phase pi / 2
        image->SetCellAngle(angle);
        view.SetImage(image, true);
        QPointF centre(12.5, 20.5);
        view.ImageToScreen(centre);
        Move(view, centre.toPoint(), Qt::NoModifier, Qt::NoButton);
        const QString text = fInfo.PixelText();
        EXPECT_TRUE(text.startsWith("x = 12, y = 20")) << text.toStdString();
        EXPECT_TRUE(text.endsWith(angle == 90.0f ? "phs = 1.5708" : "phs = 90.0000")) << text.toStdString();
    }
}

TEST_F(ImageWidgetTest, HandToolPansAndTellsTheCoupledView)
{
    TImageWidget view;
    Bind(view, 128, 128, 64, 64);
    Recorder r;
    view.AddListenerForCode(&r, TImageWidget::kViewChanged);
    SetCurrentTool(19);
    const QPointF origin = view.Origin();
    const QRect rect = view.ImageRect();
    Press(view, QPoint(30, 30));
    Move(view, QPoint(33, 31));
    Move(view, QPoint(37, 33));
    Release(view, QPoint(37, 33));
    EXPECT_EQ(view.Origin(), origin + QPointF(7, 3));
    EXPECT_EQ(view.ImageRect(), rect.translated(7, 3));
    EXPECT_FLOAT_EQ(r.view.originX, float(origin.x() + 7));
    EXPECT_EQ(r.Count(TImageWidget::kViewChanged), 2);
}

TEST_F(ImageWidgetTest, ZoomToSelectionKeepsTheSelectionInPlace)
{
    TImageWidget view;
    Bind(view, 400, 400, 400, 400); // zoom 1
    TIntRect r{150, 160, 250, 240};
    view.SetSelectionRect(r);
    ASSERT_NE(view.Selection(), nullptr);
    view.ZoomToSelection();
    // 100 + 200 wide, 80 + 200 high: the wider side decides.
    EXPECT_NEAR(view.Zoom(), 400.0 / 300.0, 1e-6);
    QPointF centre(200.0, 200.0);
    view.ImageToScreen(centre);
    EXPECT_NEAR(centre.x(), 200.0, 1e-3);
    EXPECT_NEAR(centre.y(), 200.0, 1e-3);
    // The selection rectangle is clamped to the image.
    TIntRect wide{-5, -5, 900, 900};
    view.SetSelectionRect(wide);
    EXPECT_EQ(wide.left, 0);
    EXPECT_EQ(wide.right, 400);
}

TEST_F(ImageWidgetTest, ComplexImagesOfferTheirDisplayModesInTheContextMenu)
{
    TImageWidget view;
    view.resize(64, 64);
    auto* image = new TImage(32, 32, kPixelComplex32);
    view.SetImage(image, true);
    Recorder r;
    view.AddListenerForCode(&r, TImageWidget::kDisplayModeChanged);
    QStringList entries;
    SetPopupMenuHook([&](QMenu* menu) -> QAction* {
        QAction* phase = nullptr;
        for (QAction* a : menu->actions()) {
            entries << a->text();
            if (a->text() == "Display Phase")
                phase = a;
        }
        return phase;
    });
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(10, 10), view.mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(&view, &e);
    EXPECT_EQ(entries, (QStringList{"Display Modulus", "Display Phase", "Display Modulus Square", "Display Real Part",
                                    "Display Imaginary Part"}));
    EXPECT_EQ(image->GetComplexDisplayMode(), 2);
    EXPECT_EQ(r.Count(TImageWidget::kDisplayModeChanged), 1);
    // A real image has no such menu.
    entries.clear();
    view.SetImage(Ramp(8, 8), true);
    QApplication::sendEvent(&view, &e);
    EXPECT_TRUE(entries.isEmpty());
}

TEST_F(ImageWidgetTest, StatisticsReportsDescribeTheShownImage)
{
    TImageWidget view;
    Bind(view, 64, 64, 4, 3); // values x + 100 y: 0..203
    EXPECT_EQ(view.MinMaxText(), QString("Min = 0.000000 at (0,0)\nMax = 203.000000 at (3,2)\n"));
    // Mean 101.5; population deviation over rows 0, 100, 200 and columns 0..3.
    const double sd = std::sqrt((2.0 * 100.0 * 100.0) / 3.0 + (2.25 + 0.25 + 0.25 + 2.25) / 4.0);
    EXPECT_EQ(view.MeanStdDeviationText(), QString::asprintf("Mean = 101.500000\nStdv = %.2f\n", sd));
    EXPECT_TRUE(view.AllStatisticsText().endsWith("Sum = 1218.00\n")) << view.AllStatisticsText().toStdString();
    TImageWidget empty;
    EXPECT_TRUE(empty.MinMaxText().isEmpty());
}

// The plain drawing area with the selection shapes the program installs.
TEST_F(ImageWidgetTest, DrawingAreaRectangleToolFinishesOrDiscardsItsSelection)
{
    TDrawingArea area;
    area.resize(200, 200);
    Recorder r;
    area.AddListenerForCode(&r, TDrawingArea::kSelectionMessage);
    SetCurrentTool(2);
    QTest::mousePress(&area, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QMouseEvent move(QEvent::MouseMove, QPointF(80, 50), area.mapToGlobal(QPointF(80, 50)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&area, &move);
    QTest::mouseRelease(&area, Qt::LeftButton, Qt::ShiftModifier, QPoint(80, 50));
    auto* s = dynamic_cast<TSelection*>(area.Selection());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(GetCurrentTool(), 0);
    const TDoubleRect box = s->ObjectRect();
    EXPECT_DOUBLE_EQ(box.right - box.left, 30.0) << "Shift keeps the shorter side";
    EXPECT_DOUBLE_EQ(box.bottom - box.top, 30.0);
    ASSERT_EQ(r.Count(TDrawingArea::kSelectionMessage), 1);
    // A click elsewhere without a drag discards the new selection.
    SetCurrentTool(2);
    QTest::mousePress(&area, Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
    QTest::mouseRelease(&area, Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
    EXPECT_EQ(area.Selection(), nullptr);
    EXPECT_EQ(r.Count(TDrawingArea::kSelectionMessage), 2);
    // SetSelectionRect clamps to the widget and makes a selection.
    TIntRect wide{-10, 5, 500, 90};
    ASSERT_NE(area.SetSelectionRect(wide), nullptr);
    EXPECT_EQ(wide.left, 0);
    EXPECT_EQ(wide.right, 200);
}

// A press deep inside a finished selection: the pointer leaves an unselected
// one unselected; the rectangle and oval tools drag a selected one and draw
// anew inside an unselected one (a region covering the whole view stays
// replaceable).
TEST_F(ImageWidgetTest, DrawingAreaSelectionToolsInsideAFinishedSelection)
{
    TDrawingArea area;
    area.resize(200, 200);
    auto drag = [&area](QPoint from, QPoint to) {
        QTest::mousePress(&area, Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), area.mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&area, &move);
        QTest::mouseRelease(&area, Qt::LeftButton, Qt::NoModifier, to);
    };
    for (const int tool : {2, 11}) {
        SCOPED_TRACE(tool);
        area.SetSelection(nullptr);
        SetCurrentTool(tool);
        drag(QPoint(20, 20), QPoint(80, 80));
        auto* s = dynamic_cast<TSelection*>(area.Selection());
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(s->IsFinished());
        EXPECT_EQ(tool == 11, dynamic_cast<TOvalSelection*>(s) != nullptr);
        ASSERT_TRUE(s->IsSelected());
        SetCurrentTool(tool);
        drag(QPoint(50, 50), QPoint(60, 50));
        ASSERT_EQ(area.Selection(), s) << "a selected one is dragged";
        EXPECT_NEAR(s->ObjectRect().left, 30.0, 0.51);
        EXPECT_NEAR(s->ObjectRect().right, 90.0, 0.51);
        s->SetSelected(false);
        SetCurrentTool(0);
        QTest::mouseClick(&area, Qt::LeftButton, Qt::NoModifier, QPoint(60, 50));
        EXPECT_FALSE(s->IsSelected()) << "the pointer deep inside leaves it unselected";
        SetCurrentTool(tool);
        drag(QPoint(60, 50), QPoint(70, 70));
        auto* drawn = dynamic_cast<TSelection*>(area.Selection());
        ASSERT_NE(drawn, nullptr);
        EXPECT_NE(drawn, s);
        EXPECT_NEAR(drawn->ObjectRect().left, 60.0, 0.51);
        EXPECT_NEAR(drawn->ObjectRect().bottom, 70.0, 0.51);
    }
    SetCurrentTool(0);
}

// Drags on a plain drawing area, as the mouse gives them.
static void DragOnArea(TDrawingArea& area, QPoint from, QPoint to)
{
    QTest::mousePress(&area, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), area.mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&area, &move);
    QTest::mouseRelease(&area, Qt::LeftButton, Qt::NoModifier, to);
}

// Setting the rectangle of an existing oval selection reshapes the oval to it.
TEST_F(ImageWidgetTest, DrawingAreaSelectionRectReshapesAnOval)
{
    TDrawingArea area;
    area.resize(200, 200);
    SetCurrentTool(11);
    DragOnArea(area, QPoint(20, 20), QPoint(80, 80));
    auto* oval = dynamic_cast<TOvalSelection*>(area.Selection());
    ASSERT_NE(oval, nullptr);
    TIntRect r{100, 110, 180, 170};
    ASSERT_EQ(area.SetSelectionRect(r), oval);
    EXPECT_DOUBLE_EQ(oval->ObjectRect().left, 100.0);
    EXPECT_DOUBLE_EQ(oval->ObjectRect().bottom, 170.0);
    EXPECT_TRUE(oval->ContainsPoint(140.0, 140.0)) << "the new centre";
    EXPECT_TRUE(oval->ContainsPoint(175.0, 140.0)) << "near the end of the new long axis";
    EXPECT_FALSE(oval->ContainsPoint(50.0, 50.0)) << "the old centre";
    EXPECT_FALSE(oval->ContainsPoint(175.0, 115.0)) << "a corner of the new rectangle";
    SetCurrentTool(0);
}

// A selection on a drawing area stays inside the widget: drawn past its
// edge, moved against it (keeping its size), or made from a rectangle.
TEST_F(ImageWidgetTest, DrawingAreaSelectionsStayInsideTheWidget)
{
    TDrawingArea area;
    area.resize(200, 150);
    SetCurrentTool(2);
    DragOnArea(area, QPoint(120, 100), QPoint(260, 240));
    auto* s = dynamic_cast<TSelection*>(area.Selection());
    ASSERT_NE(s, nullptr);
    EXPECT_LE(s->ObjectRect().right, 200.0);
    EXPECT_LE(s->ObjectRect().bottom, 150.0);

    area.SetSelection(nullptr);
    SetCurrentTool(2);
    DragOnArea(area, QPoint(20, 20), QPoint(80, 60));
    s = dynamic_cast<TSelection*>(area.Selection());
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->IsSelected());
    SetCurrentTool(0);
    DragOnArea(area, QPoint(50, 40), QPoint(290, 240));
    ASSERT_EQ(area.Selection(), s);
    EXPECT_NEAR(s->ObjectRect().right, 200.0, 0.51);
    EXPECT_NEAR(s->ObjectRect().bottom, 150.0, 0.51);
    EXPECT_NEAR(s->ObjectRect().right - s->ObjectRect().left, 60.0, 0.51);
    EXPECT_NEAR(s->ObjectRect().bottom - s->ObjectRect().top, 40.0, 0.51);

    area.SetSelection(nullptr);
    TIntRect r{150, 100, 190, 140};
    auto* made = dynamic_cast<TSelection*>(area.SetSelectionRect(r));
    ASSERT_NE(made, nullptr);
    made->SetSelected(true);
    DragOnArea(area, QPoint(170, 120), QPoint(200, 150));
    EXPECT_DOUBLE_EQ(made->ObjectRect().right, 200.0);
    EXPECT_DOUBLE_EQ(made->ObjectRect().bottom, 150.0);
    EXPECT_DOUBLE_EQ(made->ObjectRect().left, 160.0);
}

TEST_F(ImageWidgetTest, RightClickOnAnObjectOpensTheObjectsMenu)
{
    TImageWidget view;
    Bind(view, 128, 128, 64, 64); // zoom 2
    SetCurrentTool(18);
    Press(view, QPoint(40, 40));
    Release(view, QPoint(40, 40));
    ASSERT_NE(view.DisplayObjects()->FindOfType(TLattice::kLatticeKind, 0), nullptr);
    view.DisplayObjects()->DeselectAll();
    QStringList offered;
    SetPopupMenuHook([&offered](QMenu* menu) -> QAction* {
        for (QAction* a : menu->actions())
            offered << a->text();
        return nullptr;
    });
    auto rightClick = [&view](QPoint at) {
        QTest::mousePress(&view, Qt::RightButton, Qt::NoModifier, at);
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, view.mapToGlobal(at));
        QApplication::sendEvent(&view, &e);
        QTest::mouseRelease(&view, Qt::RightButton, Qt::NoModifier, at);
    };
    // On the lattice: the lattice's own menu, and the lattice is selected.
    rightClick(QPoint(40, 40));
    EXPECT_TRUE(offered.contains("Fit Lattice")) << offered.join("|").toStdString();
    EXPECT_TRUE(view.DisplayObjects()->FindOfType(TLattice::kLatticeKind, 0)->IsSelected());
    // Away from it the lattice menu does not open; no tool acted.
    offered.clear();
    rightClick(QPoint(110, 110));
    EXPECT_FALSE(offered.contains("Fit Lattice"));
    EXPECT_EQ(view.DisplayObjects()->GetCount(), 1);
}

TEST_F(ImageWidgetTest, AltDoubleClickOnAVolumeOpensACopyOfTheWholeVolume)
{
    TImageWidget view;
    view.resize(64, 64);
    view.SetVolume(RampVolume(), true);
    const int before = int(ImageWindowList().size());
    QTest::mouseDClick(&view, Qt::LeftButton, Qt::AltModifier, QPoint(20, 20));
    ASSERT_EQ(int(ImageWindowList().size()), before + 1);
    TImageWindow* opened = ImageWindowList().last();
    auto* section = dynamic_cast<TSectionImage*>(opened->Image());
    ASSERT_NE(section, nullptr) << "a volume, not one section";
    TImage3D* copy = section->GetVolume();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, view.Volume());
    EXPECT_EQ(copy->GetName(), QString("Image Volume"));
    ASSERT_EQ(copy->Nz(), 2);
    EXPECT_FLOAT_EQ(*copy->GetData()->At(3, 2, 1), 1203.0f);
    delete opened;
}

TEST_F(ImageWidgetTest, TheZoomToolShowsTheMagnifierAndAltTurnsItToZoomOut)
{
    for (bool out : {false, true}) {
        const QCursor c = ZoomCursor(out);
        EXPECT_EQ(c.shape(), Qt::BitmapCursor) << "the pictures are compiled in";
        EXPECT_EQ(c.hotSpot(), QPoint(16, 16));
    }
    // The two differ only in the plus's upright bar.
    const QImage up = ZoomCursor(false).bitmap().toImage(), down = ZoomCursor(true).bitmap().toImage();
    EXPECT_NE(up, down);
    TImageWidget view;
    Bind(view, 64, 64, 32, 32);
    SetCurrentTool(1);
    QTest::keyPress(&view, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(view.cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(view.cursor().bitmap().toImage(), down);
    QTest::keyRelease(&view, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_EQ(view.cursor().bitmap().toImage(), up);
}

TEST_F(ImageWidgetTest, VolumeSectionReportsCoverTheWholeVolume)
{
    TImageWidget view;
    view.resize(64, 64);
    view.SetVolume(RampVolume(), true);
    ASSERT_NE(view.ShownImage(), nullptr);
    EXPECT_EQ(view.ShownImage()->GetType(), TSectionImage::kSectionKind);
    EXPECT_DOUBLE_EQ(view.Zoom(), 16.0);
    EXPECT_EQ(view.MinMaxText(), QString("Min = 0.000000 at (0,0,0)\nMax = 1203.000000 at (3,2,1)\n"));
    EXPECT_TRUE(view.MeanStdDeviationText().startsWith("Mean = 601.500000\n"));
    EXPECT_TRUE(view.AllStatisticsText().endsWith("Sum = 14436.00\n")) << view.AllStatisticsText().toStdString();
}

TEST_F(ImageWidgetTest, ImageListShowsItsImagesWithoutRefittingAndOpensACopy)
{
    auto** list = new TImage*[2];
    list[0] = Ramp(32, 32);
    list[0]->SetName("first");
    list[1] = Ramp(64, 64);
    list[1]->SetName("second");
    auto view = std::make_unique<TImageWidget>();
    view->resize(128, 128);
    view->SetImageList(list, 2, true);
    EXPECT_EQ(view->ShownImage(), list[0]);
    EXPECT_EQ(view->Image(), nullptr);
    EXPECT_DOUBLE_EQ(view->Zoom(), 4.0);
    view->SetImage(list[1], false);
    EXPECT_EQ(view->ShownImage(), list[1]);
    EXPECT_DOUBLE_EQ(view->Zoom(), 4.0) << "an image of the list keeps the view";
    // A double click opens the shown image in a window of its own.
    const int before = int(ImageWindowList().size());
    QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    ASSERT_EQ(int(ImageWindowList().size()), before + 1);
    TImageWindow* opened = ImageWindowList().last();
    ASSERT_NE(opened->Image(), nullptr);
    EXPECT_NE(opened->Image(), list[1]);
    EXPECT_EQ(opened->Image()->GetName(), QString("second"));
    EXPECT_EQ(opened->Image()->Width(), 64);
    delete opened;
    // The view owns the list: both images go with it.
    view.reset();
}

TEST_F(ImageWidgetTest, PaintsTheImageIntoItsRectangleAndSelectionsOverIt)
{
    auto* image = new TImage(20, 10, kPixelFloat32);
    float* d = image->GetData();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            d[y * 20 + x] = x < 10 ? 0.0f : 1.0f;
    image->GetArray()->ResetCaches();
    TImageWidget view;
    view.resize(200, 200);
    view.SetImage(image, true);
    const QRect r = view.ImageRect(); // 200 x 100, centred vertically
    EXPECT_EQ(r, QRect(QPoint(0, 50), QPoint(200, 150)));
    const QImage shot = view.grab().toImage();
    EXPECT_LT(qGray(shot.pixel(50, 100)), 30);
    EXPECT_GT(qGray(shot.pixel(150, 100)), 225);
    // A selection is drawn over the image, clipped to it.
    TIntRect sel{2, 2, 8, 8};
    view.SetSelectionRect(sel);
    const QImage withSelection = view.grab().toImage();
    int changed = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (withSelection.pixel(x, y) != shot.pixel(x, y)) {
                ++changed;
                EXPECT_TRUE(r.contains(x, y)) << x << "," << y;
            }
    EXPECT_GT(changed, 20);
}

} // namespace

namespace {

// The peak list's menu in a view: the selection and lattice items work on
// the view's own selection and lattice, as they do in an image window.
TEST_F(ImageWidgetTest, PeakListMenuFiltersByTheViewsSelectionAndLattice)
{
    TImageWidget view;
    Bind(view, 128, 128, 128, 128); // zoom 1
    view.AddDisplayObject(new TLattice(FPoint{10, 10}, FPoint{20, 0}, FPoint{0, 20}));
    auto* list = new TPeakList;
    // On lattice points: (10, 10), (30, 10), (30, 30), (90, 90); off: (20, 20), (100, 75).
    for (const QPointF& at : {QPointF(10, 10), QPointF(30, 10), QPointF(30, 30), QPointF(20, 20), QPointF(90, 90),
                              QPointF(100, 75)}) {
        TPeak p(at.x(), at.y(), 500.0f);
        list->AddPeak(&p);
    }
    view.AddDisplayObject(list);
    TIntRect area{0, 0, 40, 40};
    ASSERT_NE(view.SetSelectionRect(area), nullptr);

    // Right-click on a peak of the list opens the list's menu; the item is
    // chosen when enabled.
    QStringList disabled;
    auto choose = [&](QPoint at, const QString& item) {
        SetPopupMenuHook([&disabled, item](QMenu* menu) -> QAction* {
            QAction* chosen = nullptr;
            for (QAction* a : menu->actions()) {
                if (!a->isEnabled() && !a->text().isEmpty())
                    disabled << a->text();
                if (a->text() == item)
                    chosen = a;
            }
            return chosen && chosen->isEnabled() ? chosen : nullptr;
        });
        QTest::mousePress(&view, Qt::RightButton, Qt::NoModifier, at);
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, view.mapToGlobal(at));
        QApplication::sendEvent(&view, &e);
        QTest::mouseRelease(&view, Qt::RightButton, Qt::NoModifier, at);
    };
    using P = std::vector<std::pair<double, double>>;
    auto positions = [list] {
        P out;
        for (int i = 0; i < list->GetCount(); ++i)
            out.push_back({list->GetPeak(i)->x, list->GetPeak(i)->y});
        std::sort(out.begin(), out.end());
        return out;
    };

    choose(QPoint(100, 75), QStringLiteral("Remove Peaks Outside Selection"));
    EXPECT_EQ(positions(), P({{10, 10}, {20, 20}, {30, 10}, {30, 30}}));

    // The tolerance is asked: 15 per cent of the lattice spacing.
    QString offered;
    SetModalDialogHook([&offered](QDialog* d) {
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("valueString"));
        if (!edit)
            return int(QDialog::Rejected);
        offered = edit->text();
        return int(QDialog::Accepted);
    });
    choose(QPoint(20, 20), QStringLiteral("Remove Peaks NOT at Lattice Points..."));
    SetModalDialogHook({});
    EXPECT_EQ(offered, QStringLiteral("15"));
    EXPECT_EQ(positions(), P({{10, 10}, {30, 10}, {30, 30}}));
    EXPECT_TRUE(disabled.isEmpty()) << disabled.join(QLatin1Char('|')).toStdString();
}

// "Fit to Gaussians" of a peak array tells of badly formed entries even when
// others were fitted.
TEST_F(ImageWidgetTest, PeakArrayGaussianFitTellsOfBadlyFormedPeaksBesideFittedOnes)
{
    TImageWidget view;
    view.resize(64, 64);
    auto* image = new TImage(64, 64, kPixelFloat32);
    float* d = image->GetData();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            d[y * 64 + x] = 10.0f + 100.0f * std::exp(-float((x - 20) * (x - 20) + (y - 20) * (y - 20)) / 8.0f);
    image->GetArray()->ResetCaches();
    view.SetImage(image, true);
    auto* array = new TPeakArray(2);
    array->x[0] = 20, array->y[0] = 20, array->value[0] = 110;
    array->x[1] = 45, array->y[1] = 45, array->value[1] = 0; // below its surroundings
    view.AddDisplayObject(array);

    testsupport::AlertRecorder alerts;
    SetPopupMenuHook([](QMenu* menu) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("Fit to Gaussians"))
                return a->isEnabled() ? a : nullptr;
        return nullptr;
    });
    const QPoint at(20, 20);
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, view.mapToGlobal(at));
    QApplication::sendEvent(&view, &e);
    SetPopupMenuHook({});
    EXPECT_TRUE(alerts.Alerts().join('\n').contains(
        QStringLiteral("There were 1 badly formed peaks. Were these minima instead of maxima")))
        << alerts.Alerts().join('\n').toStdString();
    ASSERT_GE(array->GetCount(), 1);
    EXPECT_NEAR(array->x[0], 20, 0.2);
}

// A lattice in a view without a window fits itself to the view's peak list
// from its own menu.
TEST_F(ImageWidgetTest, LatticeMenuFitsToTheViewsPeaks)
{
    TImageWidget view;
    Bind(view, 128, 128, 128, 128); // zoom 1
    auto* list = new TPeakList;
    // Points of the lattice origin (50, 50), U = (20, 0), V = (0, 20), none at
    // the origin itself so the right click meets the lattice's handle.
    for (const QPointF& at : {QPointF(10, 10), QPointF(30, 10), QPointF(90, 10), QPointF(10, 70), QPointF(70, 30),
                              QPointF(30, 90), QPointF(110, 110), QPointF(90, 50)}) {
        TPeak p(at.x(), at.y(), 500.0f);
        list->AddPeak(&p);
    }
    view.AddDisplayObject(list);
    auto* lattice = new TLattice(FPoint{50.4, 49.7}, FPoint{20.3, 0.2}, FPoint{-0.2, 19.8});
    view.AddDisplayObject(lattice);
    bool enabled = false;
    SetPopupMenuHook([&enabled](QMenu* menu) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->text() == "Fit Lattice") {
                enabled = a->isEnabled();
                return a;
            }
        return nullptr;
    });
    const QPoint at(50, 50);
    QTest::mousePress(&view, Qt::RightButton, Qt::NoModifier, at);
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, view.mapToGlobal(at));
    QApplication::sendEvent(&view, &e);
    QTest::mouseRelease(&view, Qt::RightButton, Qt::NoModifier, at);
    EXPECT_TRUE(enabled);
    EXPECT_NEAR(lattice->origin.x, 50.0, 1e-4);
    EXPECT_NEAR(lattice->origin.y, 50.0, 1e-4);
    EXPECT_NEAR(lattice->u.x, 20.0, 1e-4);
    EXPECT_NEAR(lattice->u.y, 0.0, 1e-4);
    EXPECT_NEAR(lattice->v.x, 0.0, 1e-4);
    EXPECT_NEAR(lattice->v.y, 20.0, 1e-4);
}

// The lattice filters ask and filter only in a window or an image view: in a
// plain drawing area, or with no owner at all, nothing is asked or removed,
// and the list is still deselected.
TEST_F(ImageWidgetTest, LatticeFiltersOutsideImageViewsOnlyDeselect)
{
    TDrawingArea area;
    area.resize(100, 100);
    area.AddDisplayObject(new TLattice(FPoint{10, 10}, FPoint{20, 0}, FPoint{0, 20}));
    auto* inArea = new TPeakList;
    TPeakList loose;
    for (TPeakList* list : {inArea, &loose})
        for (const QPointF& at : {QPointF(10, 10), QPointF(30, 10), QPointF(20, 20)}) {
            TPeak p(at.x(), at.y(), 5.0f);
            list->AddPeak(&p);
        }
    area.AddDisplayObject(inArea);
    int asked = 0;
    SetModalDialogHook([&asked](QDialog*) {
        ++asked;
        return int(QDialog::Accepted);
    });
    SetPopupMenuHook([](QMenu* menu) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->text() == "Remove Peaks AT Lattice Points...")
                return a;
        return nullptr;
    });
    for (TPeakList* list : {inArea, &loose}) {
        list->SetSelected(true);
        list->selectedIndex = 1;
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(10, 10), QPoint(10, 10));
        PeakListContextMenu(list, &e);
        EXPECT_EQ(list->GetCount(), 3);
        EXPECT_FALSE(list->IsSelected());
        EXPECT_EQ(list->selectedIndex, -1);
    }
    EXPECT_EQ(asked, 0);
}

} // namespace
