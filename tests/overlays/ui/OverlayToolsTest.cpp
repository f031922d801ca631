// The overlay tools in image windows, used as a user does: a tool is chosen,
// the pointer presses, drags and releases over the window, and commands run
// through their menu actions after checking that they are enabled.
#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QFontMetricsF>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLabel>
#include <QFrame>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <memory>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "app/floating/InfoWindow.h"
#include "app/services/AppGlobals.h"
#include "app/floating/ToolWindow.h"
#include "app/window/TWindow.h"
#include "core/TDisplayObjectList.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/PopupMenuRunner.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/annotations/TAnnotation.h"
#include "overlays/annotations/TAnnotationLine.h"
#include "overlays/annotations/TScaleMarker.h"
#include "overlays/detector/TAnnularDetector.h"
#include "overlays/shapes/TOval.h"
#include "overlays/lines/TLineTrace.h"
#include "overlays/masks/TCircleMask.h"
#include "overlays/masks/TLatticeMask.h"
#include "overlays/masks/TLineMask.h"
#include "overlays/masks/TSpotMask.h"
#include "overlays/lines/TLine.h"
#include "overlays/masks/MaskArrays.h"
#include "overlays/masks/MaskDescription.h"
#include "overlays/selections/TSelection.h"
#include "overlays/selections/TSelectionPoint.h"
#include "overlays/ui/InstallOverlays.h"
#include "overlays/ui/LineTraceGraphs.h"
#include "overlays/ui/MaskOptionsWindows.h"
#include "peaks/TLattice.h"
#include "plots/TGraphOptionsWindow.h"
#include "plots/TGraphWindow.h"
#include "support/MenuWalk.h"

namespace {

// Vertical fringes of period 8 pixels plus a slow ramp across rows.
float Fringes(int x, int y) { return float(10.0 + 3.0 * std::cos(2.0 * std::numbers::pi * x / 8.0) + 0.01 * y); }

class OverlayToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallImageWindows();
        InstallOverlays();
        // The palette, built after the overlays are installed, as at start.
        static TToolWindow* palette = new TToolWindow(nullptr);
        fPalette = palette;
        SetCurrentTool(0);
    }

    // Clicks the palette's button as a user does.
    void Choose(const char* button)
    {
        auto* b = fPalette->findChild<QToolButton*>(QLatin1String(button));
        ASSERT_TRUE(b) << button;
        ASSERT_TRUE(b->isEnabled()) << button;
        b->click();
    }

    TToolWindow* fPalette = nullptr;

    void TearDown() override
    {
        SetCurrentTool(0);
        QList<QPointer<TGraphWindow>> graphs;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* g = qobject_cast<TGraphWindow*>(w))
                graphs.append(g);
        for (const QPointer<TGraphWindow>& g : graphs)
            delete g.data();
        for (TImageWindow* w : QList<TImageWindow*>(ImageWindowList())) {
            w->SetModified(false);
            delete w;
        }
    }

    static TImageWindow* Open(int w, int h, const QString& name)
    {
        auto* image = new TImage(w, h, kPixelFloat32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image->SetPixel(x, y, Fringes(x, y));
        image->SetName(name);
        image->Display();
        auto* window = image->GetWindowAs<TImageWindow>();
        if (window) {
            window->show();
            window->ResetView();
        }
        return window;
    }

    // The window point over image point (x, y).
    static QPoint At(TImageWindow* w, double x, double y)
    {
        const QPoint offset = w->centralWidget() ? w->centralWidget()->geometry().topLeft() : QPoint();
        return QPoint(int(std::lround(w->Origin().x() + x * w->Zoom())), int(std::lround(w->Origin().y() + y * w->Zoom())))
            + offset;
    }

    static void Press(TImageWindow* w, QPointF at)
    {
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, At(w, at.x(), at.y()));
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, At(w, at.x(), at.y()));
    }

    // A pointer move to image point p with the button held.
    static void MoveHeld(TImageWindow* w, QPointF p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(At(w, p.x(), p.y())), w->mapToGlobal(QPointF(At(w, p.x(), p.y()))),
                         Qt::NoButton, Qt::LeftButton, mods);
        QApplication::sendEvent(w, &move);
    }

    // The image point under a window point (the inverse of At).
    static QPointF ImageAt(TImageWindow* w, QPointF window)
    {
        const QPoint offset = w->centralWidget() ? w->centralWidget()->geometry().topLeft() : QPoint();
        return (window - QPointF(offset) - w->Origin()) / w->Zoom();
    }

    static void Drag(TImageWindow* w, QPointF from, QPointF to, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mousePress(w, Qt::LeftButton, mods, At(w, from.x(), from.y()));
        const int steps = 5;
        for (int i = 1; i <= steps; ++i) {
            const QPointF p = from + (to - from) * (double(i) / steps);
            QMouseEvent move(QEvent::MouseMove, QPointF(At(w, p.x(), p.y())), w->mapToGlobal(QPointF(At(w, p.x(), p.y()))),
                             Qt::NoButton, Qt::LeftButton, mods);
            QApplication::sendEvent(w, &move);
        }
        QTest::mouseRelease(w, Qt::LeftButton, mods, At(w, to.x(), to.y()));
    }

    // Opens the menus on the way to the item as a user does; true when the
    // item was enabled and has been triggered.
    static bool TriggerMenuItem(TImageWindow* w, const char* action)
    {
        for (const testsupport::TMenuItem& item : testsupport::MenuItems(w))
            if (item.action == QLatin1String(action)) {
                if (!testsupport::OpenMenusOf(w, item))
                    return false;
                w->findChild<QAction*>(QLatin1String(action))->trigger();
                return true;
            }
        return false;
    }

    static TImageWindow* Newest() { return ImageWindowList().isEmpty() ? nullptr : ImageWindowList().last(); }
    // The transform of a new 64 x 64 image, in a window of its own (null
    // when the command did not run).
    TImageWindow* OpenTransform(const char* name)
    {
        TImageWindow* w = Open(64, 64, name);
        return TriggerMenuItem(w, "actionFFT") ? Newest() : nullptr;
    }
    // A mask placed with the tool of the palette button by a click at image
    // point (x, y) (null when none of that kind came).
    template <class M>
    M* PlaceMask(TImageWindow* f, const char* button, double x = 5, double y = 5)
    {
        Choose(button);
        QTest::mouseClick(f, Qt::LeftButton, Qt::NoModifier, At(f, x, y));
        return dynamic_cast<M*>(FindOfKind(f, TMask::kMaskKind));
    }
    TCircleMask* PlaceAnnularMask(TImageWindow* f) { return PlaceMask<TCircleMask>(f, "annularMaskButton"); }

    static TObject* FindOfKind(TImageWindow* w, std::uint32_t kind)
    {
        return w->DisplayObjects() ? w->DisplayObjects()->FindOfType(kind, 0) : nullptr;
    }

    // A trace drawn with its tool along row 20 from x 4 to 36.
    TLineTrace* DrawTrace(TImageWindow* w)
    {
        Choose("lineTraceToolButton");
        Drag(w, QPointF(4, 20), QPointF(36, 20));
        return dynamic_cast<TLineTrace*>(FindOfKind(w, TLineTrace::kTraceKind));
    }
};

} // namespace

TEST_F(OverlayToolsTest, RectangleToolCutsTheRegionForTheTransform)
{
    TImageWindow* w = Open(64, 64, "fringes");
    ASSERT_TRUE(w);
    Choose("selectionRectButton");
    Drag(w, QPointF(8, 16), QPointF(40, 48));
    auto* s = dynamic_cast<TSelection*>(w->CurrentSelection());
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->IsFinished());
    EXPECT_EQ(GetCurrentTool(), 0); // back to the pointer
    const QRect region = *w->CommandRegionOfImage();
    EXPECT_NEAR(region.left(), 8, 1);
    EXPECT_NEAR(region.top(), 16, 1);
    ASSERT_EQ(region.width(), region.height());

    // The arrow keys move it one image pixel.
    const TDoubleRect before = s->ObjectRect();
    QTest::keyClick(w, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(s->ObjectRect().left, before.left + 1.0);

    const int count = ImageWindowList().size();
    ASSERT_TRUE(TriggerMenuItem(w, "actionFFT"));
    ASSERT_EQ(ImageWindowList().size(), count + 1);
    TImage* transform = Newest()->Image();
    const QRect cut = *w->CommandRegionOfImage();
    // The region's right and bottom are its exclusive edges.
    ASSERT_EQ(transform->Width(), cut.right() - cut.left());
    // The zero frequency is the sum or the mean of exactly the cut pixels.
    double sum = 0.0;
    for (int y = cut.top(); y < cut.bottom(); ++y)
        for (int x = cut.left(); x < cut.right(); ++x)
            sum += Fringes(x, y);
    const float* dc = transform->GetArray()->At(0, 0);
    const double n = double(cut.right() - cut.left()) * (cut.bottom() - cut.top());
    EXPECT_TRUE(std::abs(dc[0] - sum) < 1e-3 * sum || std::abs(dc[0] - sum / n) < 1e-3 * sum / n
                || std::abs(dc[0] - sum / std::sqrt(n)) < 1e-3 * sum / std::sqrt(n))
        << dc[0] << " vs sum " << sum;
}

TEST_F(OverlayToolsTest, AClickWithTheRectangleToolLeavesNoSelection)
{
    TImageWindow* w = Open(32, 32, "click");
    for (const char* button : {"selectionRectButton", "selectionOvalButton"}) {
        SCOPED_TRACE(button);
        Choose(button);
        const int tool = GetCurrentTool();
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, At(w, 10, 10));
        EXPECT_EQ(w->CurrentSelection(), nullptr);
        // Nothing was finished: the tool stays for the next try.
        EXPECT_EQ(GetCurrentTool(), tool);
    }
}

namespace overlay_tools_test {
class SelectionListener : public TListener {
public:
    bool HandleMessage(TMessage* m) override
    {
        changes += m->code == TImageWindow::kSelectionChangedCode;
        return true;
    }
    int changes = 0;
};
} // namespace overlay_tools_test

TEST_F(OverlayToolsTest, ListenersFollowASelectionDraggedWithThePointerStepByStep)
{
    TImageWindow* w = Open(64, 64, "follow");
    Choose("selectionRectButton");
    Drag(w, QPointF(8, 8), QPointF(24, 24));
    ASSERT_TRUE(w->CurrentSelection());
    ASSERT_EQ(GetCurrentTool(), 0);
    overlay_tools_test::SelectionListener listener;
    w->AddListenerForCode(&listener, TImageWindow::kSelectionChangedCode);
    Drag(w, QPointF(16, 16), QPointF(36, 36)); // five steps, then the release
    EXPECT_GE(listener.changes, 6);
}

TEST_F(OverlayToolsTest, SelectionsStayOnTheImageWhenDraggedPastIt)
{
    TImageWindow* w = Open(48, 48, "edge");
    Choose("selectionRectButton");
    Drag(w, QPointF(10, 10), QPointF(30, 30));
    auto* s = dynamic_cast<TSelection*>(w->CurrentSelection());
    ASSERT_TRUE(s);
    const double width = s->ObjectRect().right - s->ObjectRect().left;
    Drag(w, QPointF(20, 20), QPointF(200, 200)); // pointer tool: moves it
    EXPECT_NEAR(s->ObjectRect().right, 48.0, 1e-6);
    EXPECT_NEAR(s->ObjectRect().right - s->ObjectRect().left, width, 1e-6);
    const QRect region = *w->CommandRegionOfImage();
    EXPECT_LE(region.right(), 48); // the exclusive edge
}

// At a high zoom a rectangle moved with the pointer follows it: slow moves
// of one screen pixel add up, fast ones carry it no further than the
// pointer went (the rectangle keeps to whole image pixels).
TEST_F(OverlayToolsTest, ARectangleMovedAtAHighZoomFollowsThePointer)
{
    const struct {
        int steps, pixels; // pointer moves and screen pixels per move
    } cases[] = {{40, 1}, {10, 10}, {6, -7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.steps << " moves of " << c.pixels);
        // A small image opens magnified (16 times for 16 pixels).
        auto* image = new TImage(16, 16, kPixelFloat32);
        image->SetName(QStringLiteral("zoomed"));
        image->Display();
        TImageWindow* w = image->GetWindowAs<TImageWindow>();
        ASSERT_TRUE(w);
        w->show();
        QApplication::processEvents();
        ASSERT_GE(w->Zoom(), 8.0);
        Choose("selectionRectButton");
        Drag(w, QPointF(5, 4), QPointF(10, 9));
        auto* s = dynamic_cast<TSelection*>(w->CurrentSelection());
        ASSERT_TRUE(s);
        const TDoubleRect before = s->ObjectRect();
        ASSERT_GT(before.right - before.left, 2.0);
        const QPoint grab = At(w, 7.5, 6.5);
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, grab);
        QPoint at = grab;
        for (int i = 1; i <= c.steps; ++i) {
            at = grab + QPoint(i * c.pixels, 0);
            QMouseEvent move(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(w, &move);
        }
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at);
        const double travel = c.steps * c.pixels / w->Zoom();
        const TDoubleRect after = s->ObjectRect();
        EXPECT_NEAR(after.left - before.left, travel, 0.5 + 1e-9);
        EXPECT_DOUBLE_EQ(after.top, before.top);
        EXPECT_DOUBLE_EQ(after.right - after.left, before.right - before.left);
        w->SetModified(false);
        delete w;
    }
}

// In a window that leaves the tools to the window base (no image of its
// own), the polygon tool's presses add corners to one polygon until a press
// near the first corner closes it and hands back the pointer tool.
TEST_F(OverlayToolsTest, PolygonToolBuildsOnePolygonInAPlainWindow)
{
    auto window = std::make_unique<TWindow>();
    window->resize(400, 400);
    window->show();
    Choose("selectionPolygonButton");
    ASSERT_EQ(GetCurrentTool(), 4);
    const QPoint corners[] = {{100, 100}, {200, 100}, {200, 200}, {100, 200}};
    for (const QPoint& p : corners) {
        QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, p);
    }
    auto* polygon = dynamic_cast<TPolygonSelection*>(window->CurrentSelection());
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(polygon->Vertices().size(), 4u);
    EXPECT_FALSE(polygon->IsCompleted());
    EXPECT_EQ(GetCurrentTool(), 4);
    // Within sqrt(30) pixels of the first corner: closed, not a fifth corner.
    QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(102, 101));
    QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(102, 101));
    ASSERT_EQ(window->CurrentSelection(), polygon);
    EXPECT_EQ(polygon->Vertices().size(), 4u);
    EXPECT_TRUE(polygon->IsCompleted());
    EXPECT_TRUE(polygon->IsSelected());
    EXPECT_EQ(GetCurrentTool(), 0);
    EXPECT_TRUE(polygon->ContainsPixel(150, 150));
    EXPECT_FALSE(polygon->ContainsPixel(250, 150));
}

TEST_F(OverlayToolsTest, CircleMaskToolAndApplyMasks)
{
    TImageWindow* w = Open(64, 64, "masked");
    ASSERT_TRUE(TriggerMenuItem(w, "actionFFT"));
    TImageWindow* f = Newest();
    ASSERT_NE(f, w);
    EXPECT_FALSE(f->ShowsMask());
    TCircleMask* mask = PlaceAnnularMask(f);
    ASSERT_TRUE(mask);
    EXPECT_EQ(GetCurrentTool(), 0);
    EXPECT_FLOAT_EQ(mask->Params().outerRadius, 8.0f);
    mask->Params().innerRadius = 0.0f;

    TImage* transform = f->Image();
    ASSERT_TRUE(TriggerMenuItem(f, "actionApply_Masks"));
    TImage* masked = Newest()->Image();
    ASSERT_NE(masked, transform);
    // Kept within radius 8 of the centre, which is stored at the origin.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int dx = x < 32 ? x : x - 64, dy = y < 32 ? y : y - 64;
            const float* a = transform->GetArray()->At(x, y);
            const float* b = masked->GetArray()->At(x, y);
            const bool in = dx * dx + dy * dy <= 64;
            ASSERT_FLOAT_EQ(b[0], in ? a[0] : 0.0f) << x << "," << y;
            ASSERT_FLOAT_EQ(b[1], in ? a[1] : 0.0f) << x << "," << y;
        }
}

// Mask descriptions follow the image's calibration: recalibrated through
// the ruler and the Calibrate command, they show the new scale and unit.
TEST_F(OverlayToolsTest, MaskDescriptionsFollowARecalibration)
{
    TImageWindow* f = OpenTransform("recalibrated");
    ASSERT_TRUE(f);
    TCircleMask* circle = PlaceAnnularMask(f);
    ASSERT_TRUE(circle);
    auto* lattice = PlaceMask<TLatticeMask>(f, "latticeMaskButton", 40, 40);
    ASSERT_TRUE(lattice);
    const int before = f->Image()->GetCalibrationUnit();
    ASSERT_NE(before, 5);
    Choose("rulerButton");
    Drag(f, QPointF(10, 50), QPointF(40, 50));
    SetModalDialogHook([](QDialog* d) {
        auto* length = d->findChild<QLineEdit*>(QStringLiteral("calibratedLength"));
        length->setText(QStringLiteral("3"));
        emit length->textEdited(length->text());
        d->findChild<QRadioButton*>(QStringLiteral("inverseNanometer"))->setChecked(true);
        d->accept();
        return d->result();
    });
    const bool calibrated = TriggerMenuItem(f, "actionCalibrate");
    SetModalDialogHook({});
    ASSERT_TRUE(calibrated);
    const TImage* image = f->Image();
    ASSERT_EQ(image->GetCalibrationUnit(), 5);
    const double scale = image->XScale();
    ASSERT_NE(scale, 1.0);
    const QString r2 = QStringLiteral("R2 = %1 1/nm").arg(FormatLength(scale * circle->Params().outerRadius));
    EXPECT_TRUE(circle->Description().contains(r2)) << circle->Description().toStdString();
    EXPECT_TRUE(lattice->Description().contains(QStringLiteral("nm-1 V="))) << lattice->Description().toStdString();
}

TEST_F(OverlayToolsTest, MaskHandlesDragAndOptionWindowsEdit)
{
    TImageWindow* f = OpenTransform("options");
    ASSERT_TRUE(f);
    TCircleMask* mask = PlaceAnnularMask(f);
    ASSERT_TRUE(mask);
    // Drag the outer ring's right handle out to radius 12.
    Drag(f, QPointF(32 + 8, 32), QPointF(32 + 12, 32));
    EXPECT_NEAR(mask->Params().outerRadius, 12.0f, 0.6f);

    // A double-click on the ring opens its options; the radius fields take
    // a value only while "Use soft edge of width" is checked.
    QTest::mouseDClick(f, Qt::LeftButton, Qt::NoModifier, At(f, 32 + mask->Params().outerRadius, 32));
    QWidget* options = MaskOptionsWindow(mask);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->windowTitle(), QStringLiteral("Annular Mask Properties"));
    auto* outer = options->findChild<QLineEdit*>(QStringLiteral("outerRadius"));
    auto* soft = options->findChild<QCheckBox*>(QStringLiteral("useSoftEdge"));
    ASSERT_TRUE(outer && soft);
    ASSERT_FALSE(soft->isChecked());
    const float dragged = mask->Params().outerRadius;
    outer->selectAll();
    QTest::keyClicks(outer, QStringLiteral("20"));
    EXPECT_FLOAT_EQ(mask->Params().outerRadius, dragged);
    soft->click();
    outer->selectAll();
    QTest::keyClicks(outer, QStringLiteral("20"));
    EXPECT_FLOAT_EQ(mask->Params().outerRadius, 20.0f);
    auto* inner = options->findChild<QLineEdit*>(QStringLiteral("innerRadius"));
    inner->selectAll();
    QTest::keyClicks(inner, QStringLiteral("25")); // not below the outer radius: refused
    EXPECT_LT(mask->Params().innerRadius, 20.0f);
    // Deleting the mask closes its window.
    f->DisplayObjects()->Remove(mask);
    EXPECT_EQ(MaskOptionsWindow(mask), nullptr);
}

// An inner radius below 3 pixels is settled to 0 when the mask is applied:
// the whole disc passes and the mask then shows and describes a disc.
TEST_F(OverlayToolsTest, ApplyingACircleMaskWithATinyInnerRadiusMakesItADisc)
{
    TImageWindow* f = OpenTransform("disc");
    ASSERT_TRUE(f);
    TCircleMask* mask = PlaceAnnularMask(f);
    ASSERT_TRUE(mask);
    mask->Params().innerRadius = 2.5f;
    mask->Params().outerRadius = 10.0f;
    TImage* transform = f->Image();
    ASSERT_TRUE(TriggerMenuItem(f, "actionApply_Masks"));
    TImage* masked = Newest()->Image();
    ASSERT_NE(masked, transform);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int dx = x < 32 ? x : x - 64, dy = y < 32 ? y : y - 64;
            const bool in = dx * dx + dy * dy <= 100;
            ASSERT_FLOAT_EQ(masked->GetArray()->At(x, y)[0], in ? transform->GetArray()->At(x, y)[0] : 0.0f)
                << x << "," << y;
        }
    EXPECT_EQ(mask->Params().innerRadius, 0.0f);
    EXPECT_TRUE(mask->Description().contains(QStringLiteral("R1 = 0"))) << mask->Description().toStdString();
    // It stays a disc: applying again keeps 0.
    ASSERT_TRUE(TriggerMenuItem(f, "actionApply_Masks"));
    EXPECT_EQ(mask->Params().innerRadius, 0.0f);
}

// While a ring is dragged the information window follows its radius, not
// only when the button is released.
TEST_F(OverlayToolsTest, DraggingAMaskRingUpdatesTheInformationWindowAsItGoes)
{
    TInfoWindow* saved = gInfoWindow;
    auto info = std::make_unique<TInfoWindow>();
    TImageWindow* f = OpenTransform("live");
    ASSERT_TRUE(f);
    TCircleMask* mask = PlaceAnnularMask(f);
    ASSERT_TRUE(mask);
    const QString before = mask->Description();
    QTest::mousePress(f, Qt::LeftButton, Qt::NoModifier, At(f, 32 + 8, 32));
    for (double x : {41.0, 42.0, 43.0, 44.0}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(At(f, x, 32)), f->mapToGlobal(QPointF(At(f, x, 32))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f, &move);
    }
    EXPECT_NEAR(mask->Params().outerRadius, 12.0f, 0.6f);
    EXPECT_NE(mask->Description(), before);
    EXPECT_EQ(info->ObjectText(), mask->Description());
    QTest::mouseRelease(f, Qt::LeftButton, Qt::NoModifier, At(f, 44, 32));
    info.reset();
    gInfoWindow = saved;
}

// A mask or a lattice placed with a press that goes on into a drag: the
// new object takes the drag, the view does not pan under it.
TEST_F(OverlayToolsTest, PlacingWithADragKeepsTheViewStill)
{
    TImageWindow* w = Open(64, 64, "placing");
    ASSERT_TRUE(TriggerMenuItem(w, "actionFFT"));
    TImageWindow* f = Newest();
    for (const char* tool : {"annularMaskButton", "spotMaskButton", "latticeMaskButton"}) {
        SCOPED_TRACE(tool);
        const QPointF origin = f->Origin();
        Choose(tool);
        Drag(f, QPointF(40, 40), QPointF(50, 46));
        EXPECT_EQ(f->Origin(), origin);
        auto* circle = dynamic_cast<TCircleMask*>(f->DisplayObjects()->FindSelected());
        if (std::string(tool) == "annularMaskButton") {
            ASSERT_TRUE(circle);
            EXPECT_FLOAT_EQ(circle->Params().outerRadius, 8.0f) << "no handle was grabbed";
        }
    }
    // The lattice's origin, made at the press, follows the drag.
    const QPointF origin = w->Origin();
    Choose("latticeToolButton");
    Drag(w, QPointF(20, 20), QPointF(30, 26));
    EXPECT_EQ(w->Origin(), origin);
    auto* lattice = dynamic_cast<TLattice*>(FindOfKind(w, TLattice::kLatticeKind));
    ASSERT_TRUE(lattice);
    EXPECT_NEAR(lattice->origin.x, 30.0, 1.0);
    EXPECT_NEAR(lattice->origin.y, 26.0, 1.0);
    EXPECT_EQ(GetCurrentTool(), 0);
}

TEST_F(OverlayToolsTest, EditMaskOpensTheOptionsOfTheSelectedMask)
{
    TImageWindow* w = Open(64, 64, "edit mask");
    ASSERT_TRUE(TriggerMenuItem(w, "actionFFT"));
    TImageWindow* f = Newest();
    EXPECT_FALSE(TriggerMenuItem(f, "actionEdit_Masks")) << "no mask selected";
    TCircleMask* mask = PlaceAnnularMask(f);
    ASSERT_TRUE(mask);
    ASSERT_TRUE(mask->IsSelected());
    EXPECT_EQ(MaskOptionsWindow(mask), nullptr);
    ASSERT_TRUE(TriggerMenuItem(f, "actionEdit_Masks"));
    QWidget* options = MaskOptionsWindow(mask);
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->isVisible());
    EXPECT_EQ(options->windowTitle(), QStringLiteral("Annular Mask Properties"));
    // A press away from the mask deselects it, and the item goes off again.
    options->close();
    QTest::mouseClick(f, Qt::LeftButton, Qt::NoModifier, At(f, 60, 3));
    EXPECT_FALSE(mask->IsSelected());
    EXPECT_FALSE(TriggerMenuItem(f, "actionEdit_Masks"));
    EXPECT_TRUE(f->handleCommand('emsk')) << "the code is the window's";
}

TEST_F(OverlayToolsTest, DoubleClickOpensTheMaskOptionsAtThePointer)
{
    TImageWindow* w = Open(64, 64, "double click");
    ASSERT_TRUE(TriggerMenuItem(w, "actionFFT"));
    TImageWindow* f = Newest();
    TCircleMask* mask = PlaceAnnularMask(f);
    ASSERT_TRUE(mask);
    Choose("pointerButton");
    // On the outer ring (radius 8 about the centre (32, 32)), then on the inner one.
    const QPoint first = At(f, 40, 32);
    QTest::mouseDClick(f, Qt::LeftButton, Qt::NoModifier, first);
    QWidget* options = MaskOptionsWindow(mask);
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->isVisible());
    EXPECT_EQ(options->pos(), f->mapToGlobal(first));
    const QPoint second = At(f, 32, 28);
    QTest::mouseDClick(f, Qt::LeftButton, Qt::NoModifier, second);
    EXPECT_EQ(MaskOptionsWindow(mask), options) << "the same window";
    EXPECT_EQ(options->pos(), f->mapToGlobal(second));
    // Edit Mask has no pointer: the window stays where it is.
    ASSERT_TRUE(TriggerMenuItem(f, "actionEdit_Masks"));
    EXPECT_EQ(options->pos(), f->mapToGlobal(second));
}

// The line mask's "Number of lattice vectors" counts the lines in one
// offset: typing 2 keeps the offset handle where it is and halves the
// spacing of the lines; 1 gives the spacing back.
TEST_F(OverlayToolsTest, LineMaskLatticeVectorsDivideTheOffset)
{
    TImageWindow* f = OpenTransform("lines");
    ASSERT_TRUE(f);
    auto* mask = PlaceMask<TLineMask>(f, "lineMaskButton", 40, 20);
    ASSERT_TRUE(mask);
    ASSERT_TRUE(mask->IsSelected());
    const TLineMaskParams start = mask->Params();
    ASSERT_EQ(start.multiplicity, 1);
    const double offset = std::hypot(start.offsetX, start.offsetY);
    ASSERT_GT(offset, 1.0);
    ASSERT_NEAR(LineMaskSpacing(start), offset, 1e-9) << "the offset lies across the lines";
    ASSERT_TRUE(TriggerMenuItem(f, "actionEdit_Masks"));
    QWidget* options = MaskOptionsWindow(mask);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->windowTitle(), QStringLiteral("Line Mask Properties"));
    auto* count = options->findChild<QLineEdit*>(QStringLiteral("numLatticeVectorsV"));
    auto* distance = options->findChild<QLineEdit*>(QStringLiteral("lineDistance"));
    auto* width = options->findChild<QLineEdit*>(QStringLiteral("lineWidth"));
    ASSERT_TRUE(count && distance && width);
    // A new window shows the sizes as whole numbers.
    EXPECT_EQ(distance->text(), QString::number(std::lround(offset)));
    EXPECT_EQ(width->text(), QString::number(std::lround(start.lineWidth)));
    for (int n : {2, 3, 1}) {
        SCOPED_TRACE(n);
        count->selectAll();
        QTest::keyClicks(count, QString::number(n));
        EXPECT_EQ(mask->Params().multiplicity, n);
        EXPECT_DOUBLE_EQ(mask->Params().offsetX, start.offsetX);
        EXPECT_DOUBLE_EQ(mask->Params().offsetY, start.offsetY);
        EXPECT_NEAR(LineMaskSpacing(mask->Params()), offset / n, 1e-9);
        EXPECT_NEAR(distance->text().toDouble(), offset / n, 1e-4 * offset);
    }
}

TEST_F(OverlayToolsTest, PointToolMarksOnePointThatFollowsTheDrag)
{
    TImageWindow* w = Open(64, 64, "point");
    // The palette has no button for it: a dialog's tool button chooses it.
    SetCurrentTool(3);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, At(w, 10, 12));
    auto* marker = dynamic_cast<TSelectionPoint*>(FindOfKind(w, TSelectionPoint::kPointKind));
    ASSERT_TRUE(marker);
    EXPECT_NEAR(marker->ObjectPoint().x(), 10.0, 1.0);
    EXPECT_NEAR(marker->ObjectPoint().y(), 12.0, 1.0);
    // Pressed on, it is dragged; the object point follows, whatever the zoom.
    Drag(w, QPointF(10, 12), QPointF(30, 20));
    EXPECT_NEAR(marker->ObjectPoint().x(), 30.0, 1.0);
    EXPECT_NEAR(marker->ObjectPoint().y(), 20.0, 1.0);
    // Elsewhere a new marker replaces it: one per window.
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, At(w, 50, 40));
    ASSERT_EQ(w->DisplayObjects()->GetCount(), 1);
    marker = dynamic_cast<TSelectionPoint*>(FindOfKind(w, TSelectionPoint::kPointKind));
    ASSERT_TRUE(marker);
    EXPECT_NEAR(marker->ObjectPoint().x(), 50.0, 1.0);
    // The pointer moves it too.
    Choose("pointerButton");
    Drag(w, QPointF(50, 40), QPointF(45, 30));
    EXPECT_NEAR(marker->ObjectPoint().x(), 45.0, 1.0);
    EXPECT_NEAR(marker->ObjectPoint().y(), 30.0, 1.0);
}

TEST_F(OverlayToolsTest, LatticeOptionsRefuseZeroStepsAndColourTheirVectors)
{
    TImageWindow* w = Open(64, 64, "lattice");
    ASSERT_TRUE(TriggerMenuItem(w, "actionFFT"));
    TImageWindow* f = Newest();
    auto* mask = PlaceMask<TLatticeMask>(f, "latticeMaskButton");
    ASSERT_TRUE(mask);
    QWidget* options = ShowMaskOptionsWindow(mask);
    // The two "Number of lattice vectors" fields are told apart by the
    // colours the vectors are drawn in.
    auto* red = options->findChild<QFrame*>(QStringLiteral("colorU"));
    auto* blue = options->findChild<QFrame*>(QStringLiteral("colorV"));
    ASSERT_TRUE(red && blue);
    EXPECT_EQ(red->palette().color(QPalette::Window), QColor(Qt::red));
    EXPECT_EQ(blue->palette().color(QPalette::Window), QColor(Qt::blue));
    auto* u = options->findChild<QLineEdit*>(QStringLiteral("numLatticeVectorsU"));
    ASSERT_TRUE(u);
    u->selectAll();
    QTest::keyClicks(u, QStringLiteral("0"));
    EXPECT_EQ(mask->Params().multiplicityU, 1);
    u->selectAll();
    QTest::keyClicks(u, QStringLiteral("3"));
    EXPECT_EQ(mask->Params().multiplicityU, 3);
    EXPECT_TRUE(mask->CreateMaskArray(*f->Image()));
}

TEST_F(OverlayToolsTest, LineTraceAcrossFringesShowsTheProfile)
{
    TImageWindow* w = Open(64, 64, "trace");
    TLineTrace* trace = DrawTrace(w);
    ASSERT_TRUE(trace);
    EXPECT_TRUE(trace->IsActive());
    EXPECT_EQ(GetCurrentTool(), 0);
    TGraphWindow* graph = LineTraceGraphWindow(trace);
    ASSERT_TRUE(graph);
    TImage* shown = graph->Image();
    ASSERT_TRUE(shown);
    const std::vector<float>& p = trace->Profile();
    ASSERT_EQ(shown->Width(), int(p.size()));
    ASSERT_GE(p.size(), 30u);
    // One sample per pixel from the start: the fringes come back.
    const int x0 = int(std::lround(trace->Start().x())), y0 = int(std::lround(trace->Start().y()));
    for (int j = 0; j < int(p.size()); ++j) {
        EXPECT_NEAR(p[std::size_t(j)], Fringes(x0 + j, y0), 1e-4) << j;
        EXPECT_FLOAT_EQ(*shown->GetArray()->At(j, 0), p[std::size_t(j)]);
    }
    // A short drag is refused and leaves no new trace; the first stays.
    Choose("lineTraceToolButton");
    const int objects = w->DisplayObjects()->GetCount();
    Drag(w, QPointF(4, 40), QPointF(6, 41));
    EXPECT_EQ(w->DisplayObjects()->GetCount(), objects);
    EXPECT_EQ(FindOfKind(w, TLineTrace::kTraceKind), trace);
}

// Switching a complex wave's display mode from the View menu resamples the trace.
TEST_F(OverlayToolsTest, LineTraceFollowsTheComplexDisplayMode)
{
    const int n = 64;
    std::vector<float> pairs(2 * std::size_t(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            pairs[2 * (std::size_t(y) * n + x)] = Fringes(x, y);
            pairs[2 * (std::size_t(y) * n + x) + 1] = 3.0f;
        }
    auto* wave = new TImage(n, n, kPixelComplex32, pairs.data());
    wave->SetName("wave");
    wave->Display();
    TImageWindow* w = wave->GetWindowAs<TImageWindow>();
    ASSERT_TRUE(w);
    w->show();
    w->ResetView();
    TLineTrace* trace = DrawTrace(w);
    ASSERT_TRUE(trace);
    const int x0 = int(std::lround(trace->Start().x())), y0 = int(std::lround(trace->Start().y()));
    const struct {
        const char* action;
        float (*expected)(float re);
    } modes[] = {
        {"complexRealPart", [](float re) { return re; }},
        {"complexImaginaryPart", [](float) { return 3.0f; }},
        {"complexModulusSquare", [](float re) { return re * re + 9.0f; }},
    };
    for (const auto& mode : modes) {
        ASSERT_TRUE(TriggerMenuItem(w, mode.action)) << mode.action;
        const std::vector<float>& p = trace->Profile();
        ASSERT_GE(p.size(), 30u);
        for (int j = 0; j < int(p.size()); ++j)
            ASSERT_NEAR(p[std::size_t(j)], mode.expected(Fringes(x0 + j, y0)), 1e-3) << mode.action << " " << j;
    }
}

TEST_F(OverlayToolsTest, LineToolMeasuresInCalibratedUnits)
{
    TImageWindow* w = Open(64, 64, "measure");
    w->Image()->SetScale(0.2f, 0.2f);
    w->Image()->SetCalibrationUnit(2);
    Choose("lineToolButton");
    Drag(w, QPointF(10, 10), QPointF(40, 50));
    auto* line = dynamic_cast<TLine*>(FindOfKind(w, TLine::kLineKind));
    ASSERT_TRUE(line);
    const double length = line->Length();
    EXPECT_NEAR(length, 50.0, 2.0);
    EXPECT_TRUE(line->Description().startsWith(QStringLiteral("Line=%1nm").arg(length * 0.2, 0, 'f', 2)))
        << line->Description().toStdString();
}

TEST_F(OverlayToolsTest, ArrangeObjectMovesTheObjectPickedWithThePointer)
{
    TImageWindow* w = Open(64, 64, "arranged");
    // Two lines drawn with the line tool: the first is the back one.
    Choose("lineToolButton");
    Drag(w, QPointF(10, 10), QPointF(50, 10));
    Choose("lineToolButton");
    Drag(w, QPointF(10, 40), QPointF(50, 40));
    TDisplayObjectList* objects = w->DisplayObjects();
    ASSERT_EQ(objects->GetCount(), 2);
    TObject* back = objects->GetTail();
    TObject* front = objects->GetHead();

    // Picked with the pointer, the back line can only come forward.
    Choose("pointerButton");
    Press(w, QPointF(30, 10));
    ASSERT_TRUE(back->IsSelected());
    EXPECT_FALSE(TriggerMenuItem(w, "actionSend_To_Back"));
    EXPECT_FALSE(TriggerMenuItem(w, "actionSend_Backward"));
    ASSERT_TRUE(TriggerMenuItem(w, "actionBring_To_Front"));
    EXPECT_EQ(objects->GetHead(), back);
    EXPECT_EQ(objects->GetTail(), front);
    ASSERT_TRUE(TriggerMenuItem(w, "actionSend_Backward"));
    EXPECT_EQ(objects->GetHead(), front);
    // The other one, picked in turn, goes back by the same items.
    Press(w, QPointF(30, 40));
    ASSERT_TRUE(TriggerMenuItem(w, "actionSend_To_Back"));
    EXPECT_EQ(objects->GetTail(), front);
    ASSERT_TRUE(TriggerMenuItem(w, "actionBring_Forward"));
    EXPECT_EQ(objects->GetHead(), front);
}

TEST_F(OverlayToolsTest, ARulerOnACalibratedImageShowsItsLengthInTheInfoWindow)
{
    TInfoWindow* saved = gInfoWindow;
    auto info = std::make_unique<TInfoWindow>();
    TImageWindow* w = Open(64, 64, "measure");
    w->Image()->SetScale(0.2f, 0.2f);
    w->Image()->SetCalibrationUnit(2);
    Choose("rulerButton");
    Drag(w, QPointF(10, 20), QPointF(40, 20));
    auto* ruler = dynamic_cast<TLine*>(FindOfKind(w, TLine::kRulerKind));
    ASSERT_TRUE(ruler);
    const QString expected = QStringLiteral("Ruler=%1nm").arg(ruler->Length() * 0.2, 0, 'f', 2);
    EXPECT_TRUE(info->ObjectText().startsWith(expected)) << info->ObjectText().toStdString();
    // Hovering the image reads pixels and leaves the selected ruler's length.
    QMouseEvent hover(QEvent::MouseMove, QPointF(At(w, 30, 40)), w->mapToGlobal(QPointF(At(w, 30, 40))), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &hover);
    EXPECT_TRUE(info->PixelText().startsWith("x = 30, y = 40")) << info->PixelText().toStdString();
    EXPECT_TRUE(info->ObjectText().startsWith(expected)) << info->ObjectText().toStdString();
    // A press beside it deselects it: the image is described again.
    Choose("pointerButton");
    Press(w, QPointF(30, 50));
    EXPECT_TRUE(info->ObjectText().startsWith("Image")) << info->ObjectText().toStdString();
    // Closing the window leaves no description of what it showed.
    Press(w, QPointF(25, 20));
    EXPECT_TRUE(info->ObjectText().startsWith("Ruler=")) << info->ObjectText().toStdString();
    w->SetModified(false);
    delete w;
    EXPECT_TRUE(info->ObjectText().isEmpty()) << info->ObjectText().toStdString();
    info.reset();
    gInfoWindow = saved;
}

TEST_F(OverlayToolsTest, ScaleMarkerAndAnnotationsFromTheMenu)
{
    TImageWindow* w = Open(100, 80, "calibrated");
    // Without a calibration giving a usable bar the item stays off.
    w->Image()->SetScale(0.0f, 0.0f);
    EXPECT_FALSE(TriggerMenuItem(w, "actionScaleBar"));
    w->Image()->SetScale(0.2f, 0.2f);
    w->Image()->SetCalibrationUnit(2);
    ASSERT_TRUE(TriggerMenuItem(w, "actionScaleBar"));
    auto* marker = dynamic_cast<TScaleMarker*>(FindOfKind(w, TAnnotation::kAnnotationKind));
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->Length(), 5);
    EXPECT_EQ(marker->Label(), QStringLiteral("1nm"));
    EXPECT_EQ(marker->Start(), QPointF(48, 40));

    ASSERT_TRUE(TriggerMenuItem(w, "actionAddRectAnnotation"));
    auto* box = dynamic_cast<TAnnotation*>(FindOfKind(w, TAnnotation::kAnnotationKind));
    ASSERT_TRUE(box);
    EXPECT_EQ(w->CountAnnotations(), 2) << "the scale bar and the box";
    // Dragged by its frame with the pointer: made in the middle of the
    // window, beside this small image, it comes onto the image whole.
    const QPointF a = box->PointA(), b = box->PointB();
    const double midY = (a.y() + b.y()) / 2;
    Drag(w, QPointF(a.x(), midY), QPointF(a.x() - 300, midY - 300));
    EXPECT_NEAR(box->PointA().x(), 0.0, 1.0 / w->Zoom() + 0.01);
    EXPECT_NEAR(box->PointA().y(), 0.0, 1.0 / w->Zoom() + 0.01);
    EXPECT_NEAR(box->PointB().x() - box->PointA().x(), b.x() - a.x(), 1e-6);
    ASSERT_TRUE(TriggerMenuItem(w, "actionRemove_Annotations"));
    EXPECT_EQ(w->CountAnnotations(), 0);
    EXPECT_EQ(w->DisplayObjects()->GetCount(), 0) << "the scale bar goes with the other annotations";

    // The straight kinds are line annotations, each of its own class.
    ASSERT_TRUE(TriggerMenuItem(w, "actionAddLineAnnotation"));
    ASSERT_TRUE(TriggerMenuItem(w, "actionAddArrowAnnotation"));
    ASSERT_TRUE(TriggerMenuItem(w, "actionAddDoubleArrowAnnotation"));
    ASSERT_EQ(w->CountAnnotations(), 3);
    TDisplayObjectList* objects = w->DisplayObjects();
    // Newest first.
    EXPECT_TRUE(dynamic_cast<TAnnotationDoubleArrow*>(objects->FindOfType(TAnnotation::kAnnotationKind, 0)));
    EXPECT_TRUE(dynamic_cast<TAnnotationArrow*>(objects->FindOfType(TAnnotation::kAnnotationKind, 1)));
    auto* line = dynamic_cast<TAnnotationLine*>(objects->FindOfType(TAnnotation::kAnnotationKind, 2));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->GetShape(), TAnnotation::kLine);
    EXPECT_GT(line->Length(), 0.0f);
}

// Scale bars from the menu get numbers of their own, as the other
// annotations do; a copied and pasted bar is a scale bar again, with its
// label and length; and the pointer and the arrow keys cannot take a bar
// off the image.
// A scale bar is an annotation like the others: found by its number and its
// place among the annotations, counted, and taken by Remove All Annotations,
// which is offered when a scale bar is the only annotation.
TEST_F(OverlayToolsTest, AScaleBarIsOneOfTheWindowsAnnotations)
{
    TImageWindow* w = Open(100, 80, "lone bar");
    w->Image()->SetScale(0.2f, 0.2f);
    w->Image()->SetCalibrationUnit(2);
    ASSERT_TRUE(TriggerMenuItem(w, "actionScaleBar"));
    auto* marker = dynamic_cast<TScaleMarker*>(w->SelectedObject());
    ASSERT_TRUE(marker);
    const int number = int(reinterpret_cast<std::intptr_t>(marker->GetUserData()));
    EXPECT_EQ(w->CountAnnotations(), 1);
    EXPECT_EQ(w->FindAnnotation(number), marker);
    EXPECT_EQ(w->GetNthAnnotation(1), marker);
    EXPECT_EQ(w->GetNthAnnotation(2), nullptr);
    ASSERT_TRUE(TriggerMenuItem(w, "actionRemove_Annotations")) << "offered for a lone scale bar";
    EXPECT_EQ(w->DisplayObjects()->GetCount(), 0);
    EXPECT_EQ(w->SelectedObject(), nullptr);
    EXPECT_FALSE(TriggerMenuItem(w, "actionRemove_Annotations")) << "nothing left to remove";
}

TEST_F(OverlayToolsTest, ScaleBarsAreNumberedCopiedAsBareLinesAndKeptOnTheImage)
{
    TImageWindow* w = Open(100, 80, "bars");
    // 20 pixels to the nm: a bar long enough to be taken between its end squares.
    w->Image()->SetScale(0.05f, 0.05f);
    w->Image()->SetCalibrationUnit(2);
    ASSERT_TRUE(TriggerMenuItem(w, "actionScaleBar"));
    ASSERT_TRUE(TriggerMenuItem(w, "actionScaleBar"));
    TDisplayObjectList* objects = w->DisplayObjects();
    auto* newer = dynamic_cast<TScaleMarker*>(objects->FindOfType(TAnnotation::kAnnotationKind, 0));
    auto* older = dynamic_cast<TScaleMarker*>(objects->FindOfType(TAnnotation::kAnnotationKind, 1));
    ASSERT_TRUE(newer && older);
    auto id = [](const TObject* o) { return int(reinterpret_cast<std::intptr_t>(o->GetUserData())); };
    EXPECT_EQ(id(older), 1);
    EXPECT_EQ(id(newer), 2);

    // Copy and Paste of the selected (newer) bar: the bare bar, a line
    // annotation with its ends, colour and width, without ticks or label.
    ASSERT_TRUE(newer->IsSelected());
    ASSERT_TRUE(TriggerMenuItem(w, "actionCopy"));
    ASSERT_TRUE(TriggerMenuItem(w, "actionPaste"));
    ASSERT_EQ(objects->GetCount(), 3);
    TObject* newest = objects->FindOfType(TAnnotation::kAnnotationKind, 0);
    EXPECT_EQ(dynamic_cast<TScaleMarker*>(newest), nullptr) << "the copy is no scale bar";
    auto* pasted = dynamic_cast<TAnnotationLine*>(newest);
    ASSERT_TRUE(pasted) << "the pasted object is a line annotation";
    EXPECT_EQ(pasted->GetShape(), TAnnotation::kLine);
    EXPECT_FLOAT_EQ(pasted->Length(), 20.0f);
    EXPECT_EQ(pasted->PointB() - pasted->PointA(), QPointF(20, 0));
    EXPECT_EQ(pasted->PointA(), newer->Start() + QPointF(20, 20));
    EXPECT_EQ(pasted->Color(), newer->Color());
    EXPECT_FLOAT_EQ(pasted->LineWidth(), newer->LineWidth());
    EXPECT_NE(id(pasted), 0);
    EXPECT_NE(id(pasted), id(older));
    EXPECT_NE(id(pasted), id(newer));
    // It is drawn: the window's picture has its colour (green, inverted while
    // selected) along the bar.
    QImage picture;
    w->RenderToImage(&picture);
    QPointF middle = 0.5 * (pasted->PointA() + pasted->PointB());
    pasted->ObjectToScreen(middle);
    bool drawn = false;
    for (int dy = -1; dy <= 1; ++dy) {
        const QColor c = picture.pixelColor(int(std::lround(middle.x())), int(std::lround(middle.y())) + dy);
        drawn = drawn || (c.red() > 200 && c.green() < 60 && c.blue() > 200);
    }
    EXPECT_TRUE(drawn);

    // Dragged far left and up with the pointer, the line stops at the image's
    // edge with its length kept (the window has painted itself as it is now).
    QApplication::processEvents();
    const QPointF grab = 0.5 * (pasted->PointA() + pasted->PointB());
    Drag(w, grab, grab - QPointF(300, 300));
    // One screen pixel, and the image rectangle's last pixel on screen.
    const double pixel = 1.0 / w->Zoom() + 0.01, edge = 2.0 / w->Zoom() + 0.01;
    EXPECT_NEAR(pasted->PointA().x(), 0.0, pixel);
    EXPECT_NEAR(pasted->PointA().y(), 0.0, pixel);
    EXPECT_EQ(pasted->PointB() - pasted->PointA(), QPointF(20, 0));
    // The arrow keys move it one pixel at a time, and not past the edge.
    ASSERT_TRUE(pasted->IsSelected());
    const QPointF before = pasted->PointA();
    QTest::keyClick(w, Qt::Key_Right);
    EXPECT_NEAR(pasted->PointA().x(), before.x() + 1.0, 1e-9);
    for (int i = 0; i < 120; ++i)
        QTest::keyClick(w, Qt::Key_Right);
    EXPECT_NEAR(pasted->PointB().x(), 100.0, edge);
    EXPECT_EQ(pasted->PointB() - pasted->PointA(), QPointF(20, 0));
}

TEST_F(OverlayToolsTest, AnnotationShapesResizeByTheirHandlesAndStayOnTheImage)
{
    TImageWindow* w = Open(100, 80, "shapes");
    // The view reset shows the image pixel for pixel; fitted to a larger
    // window, the annotation the command makes is smaller than the image.
    w->setMinimumWidth(0);
    for (int i = 0; i < 3 && w->centralWidget()->size() != QSize(250, 200); ++i) {
        w->resize(w->size() + QSize(250, 200) - w->centralWidget()->size());
        QApplication::processEvents();
    }
    ASSERT_GT(w->Zoom(), 2.0);
    ASSERT_TRUE(TriggerMenuItem(w, "actionAddRectAnnotation"));
    auto* box = dynamic_cast<TAnnotation*>(FindOfKind(w, TAnnotation::kAnnotationKind));
    ASSERT_TRUE(box);
    auto rect = [](TAnnotation* a) { return QRectF(a->PointA(), a->PointB()).normalized(); };
    const QRectF made = rect(box);
    ASSERT_GT(made.width(), 12.0);
    ASSERT_GT(made.height(), 12.0);
    ASSERT_LT(made.width(), 50.0);
    ASSERT_LT(made.height(), 40.0);
    // One screen pixel, and the image rectangle's last pixel on screen.
    const double tolerance = 1.0 / w->Zoom() + 0.01, edge = 2.0 / w->Zoom() + 0.01;
    // Unselected, the box lets a press in its middle through; its outline takes one.
    Press(w, QPointF(5, 5));
    ASSERT_FALSE(box->IsSelected());
    Press(w, made.center());
    EXPECT_FALSE(box->IsSelected());
    Press(w, QPointF(made.center().x(), made.top()));
    EXPECT_TRUE(box->IsSelected());
    // Selected, it is moved by its middle. Made in the middle of the window,
    // beside this small image, it comes onto the image whole.
    Drag(w, made.center(), QPointF(30, 30));
    EXPECT_GE(rect(box).left(), -tolerance);
    EXPECT_LE(rect(box).right(), 100 + tolerance);
    EXPECT_GE(rect(box).top(), -tolerance);
    EXPECT_LE(rect(box).bottom(), 80 + tolerance);
    EXPECT_NEAR(rect(box).width(), made.width(), 1e-6);
    // On the image it follows the pointer; against the image's left it stops.
    Drag(w, rect(box).center(), QPointF(30, 30));
    EXPECT_NEAR(rect(box).center().x(), 30, tolerance);
    EXPECT_NEAR(rect(box).center().y(), 30, tolerance);
    Drag(w, QPointF(30, 30), QPointF(-170, 30));
    EXPECT_NEAR(rect(box).left(), 0, tolerance);
    EXPECT_NEAR(rect(box).width(), made.width(), 1e-6);
    EXPECT_NEAR(rect(box).center().y(), 30, tolerance);

    // The bottom-right handle: the top-left corner stays, the other follows.
    const QPointF topLeft = rect(box).topLeft();
    Drag(w, rect(box).bottomRight(), QPointF(70, 75));
    EXPECT_NEAR(rect(box).left(), topLeft.x(), tolerance);
    EXPECT_NEAR(rect(box).top(), topLeft.y(), tolerance);
    EXPECT_NEAR(rect(box).right(), 70, tolerance);
    EXPECT_NEAR(rect(box).bottom(), 75, tolerance);
    // Pulled past the image it stops at the image's edge.
    Drag(w, rect(box).bottomRight(), QPointF(140, 120));
    EXPECT_NEAR(rect(box).right(), 100, edge);
    EXPECT_NEAR(rect(box).bottom(), 80, edge);
    // Pulled up and left past the fixed corner: the box runs from that corner to the pointer.
    Drag(w, rect(box).bottomRight(), QPointF(topLeft.x(), topLeft.y() - 10));
    EXPECT_NEAR(rect(box).top(), topLeft.y() - 10, tolerance);
    EXPECT_NEAR(rect(box).bottom(), topLeft.y(), tolerance);

    // An oval's right handle dragged with Ctrl widens it on both sides.
    ASSERT_TRUE(TriggerMenuItem(w, "actionRemove_Annotations"));
    ASSERT_TRUE(TriggerMenuItem(w, "actionAddOvalAnnotation"));
    auto* oval = dynamic_cast<TAnnotation*>(FindOfKind(w, TAnnotation::kAnnotationKind));
    ASSERT_TRUE(oval);
    ASSERT_EQ(oval->GetShape(), TAnnotation::kOval);
    ASSERT_TRUE(oval->IsSelected());
    Drag(w, rect(oval).center(), QPointF(50, 40));
    Drag(w, rect(oval).center(), QPointF(50, 40));
    const QRectF o = rect(oval);
    EXPECT_NEAR(o.center().x(), 50, tolerance);
    Drag(w, QPointF(o.right(), o.center().y()), QPointF(o.right() + 6, o.center().y()), Qt::ControlModifier);
    EXPECT_NEAR(rect(oval).right(), o.right() + 6, tolerance);
    EXPECT_NEAR(rect(oval).left(), o.left() - 6, tolerance);
    EXPECT_NEAR(rect(oval).center().x(), o.center().x(), tolerance);
    EXPECT_NEAR(rect(oval).height(), o.height(), 1e-6);
    // Without Ctrl only the pulled edge moves.
    const QRectF wide = rect(oval);
    Drag(w, QPointF(wide.right(), wide.center().y()), QPointF(wide.right() + 6, wide.center().y()));
    EXPECT_NEAR(rect(oval).right(), wide.right() + 6, tolerance);
    EXPECT_NEAR(rect(oval).left(), wide.left(), tolerance);
}

TEST_F(OverlayToolsTest, LineAnnotationEndsDragAndSnapWithShift)
{
    TImageWindow* w = Open(100, 80, "lines");
    ASSERT_TRUE(TriggerMenuItem(w, "actionAddArrowAnnotation"));
    auto* arrow = dynamic_cast<TAnnotationArrow*>(FindOfKind(w, TAnnotation::kAnnotationKind));
    ASSERT_TRUE(arrow);
    arrow->SetEnds(30, 40, 60, 50); // on the image, whatever the window's size
    const double tolerance = 1.0 / w->Zoom() + 0.01;
    const QPointF start = arrow->PointA();
    // The tip dragged with Shift to a point nearly level with the start: a
    // horizontal arrow ending under the pointer's x.
    Drag(w, arrow->PointB(), QPointF(start.x() + 30, start.y() + 4), Qt::ShiftModifier);
    EXPECT_EQ(arrow->PointA(), start);
    EXPECT_NEAR(arrow->PointB().x(), start.x() + 30, tolerance);
    EXPECT_NEAR(arrow->PointB().y(), start.y(), 1e-6);
    EXPECT_NEAR(arrow->Length(), 30.0, tolerance);
    // Near the diagonal: 45 degrees.
    Drag(w, arrow->PointB(), QPointF(start.x() + 20, start.y() - 17), Qt::ShiftModifier);
    EXPECT_NEAR(arrow->PointB().x() - start.x(), -(arrow->PointB().y() - start.y()), 1e-6);
    EXPECT_NEAR(arrow->PointB().x() - start.x(), 20, tolerance);
    // The start end dragged off the image stops at the last step on it (x 2
    // of the steps 16, 2, -12, -26, -40).
    Drag(w, start, QPointF(-40, start.y()));
    EXPECT_NEAR(arrow->PointA().x(), 2, tolerance);
    EXPECT_NEAR(arrow->PointA().y(), start.y(), tolerance);
    // Moved by its middle so far that an end would leave the image: it stays.
    const QPointF a = arrow->PointA(), b = arrow->PointB(), mid = (a + b) / 2;
    Drag(w, mid, mid + QPointF(0, 200));
    EXPECT_EQ(arrow->PointA(), a);
    EXPECT_EQ(arrow->PointB(), b);
    Drag(w, mid, mid + QPointF(0, 3));
    EXPECT_NEAR(arrow->PointA().y(), a.y() + 3, tolerance);
    EXPECT_NEAR(arrow->PointB().y(), b.y() + 3, tolerance);
}

TEST_F(OverlayToolsTest, TraceDialogSetsTheIntegrationWidthAndRefusesZero)
{
    TImageWindow* w = Open(64, 64, "dialog");
    TLineTrace* trace = DrawTrace(w);
    ASSERT_TRUE(trace);
    QString title;
    bool refused = false;
    int inputPoints = 0, buttonPoints = 0;
    SetModalDialogHook([&](QDialog* d) {
        title = d->windowTitle();
        auto* width = d->findChild<QLineEdit*>(QStringLiteral("integrationWidth"));
        auto* buttons = d->findChild<QWidget*>(QStringLiteral("buttonBox"));
        if (!width || !buttons)
            return int(QDialog::Rejected);
        inputPoints = width->font().pointSize();
        buttonPoints = buttons->font().pointSize();
        width->setText(QStringLiteral("0"));
        QMetaObject::invokeMethod(d, "accept");
        refused = d->isVisible() || d->result() != QDialog::Accepted;
        width->setText(QStringLiteral("3"));
        QMetaObject::invokeMethod(d, "accept");
        return d->result();
    });
    // The dialog is the context menu's Options.
    SetPopupMenuHook([](QMenu* menu) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("Options...") && a->isEnabled())
                return a;
        return nullptr;
    });
    const QPoint at = At(w, 20, 20);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &menu);
    SetPopupMenuHook({});
    SetModalDialogHook({});
    EXPECT_EQ(title, QStringLiteral("Line Trace Properties"));
    EXPECT_EQ(inputPoints, 8);
    EXPECT_EQ(buttonPoints, 8);
    EXPECT_TRUE(refused);
    EXPECT_FLOAT_EQ(trace->IntegrationWidth(), 3.0f);
    // Width 3 averages the rows either side: the ramp across rows cancels.
    const int x0 = int(std::lround(trace->Start().x()));
    EXPECT_NEAR(trace->Profile()[2], Fringes(x0 + 2, 20), 1e-4);
}

TEST_F(OverlayToolsTest, DoubleClickOnATraceAsksForItsWidthAlone)
{
    TImageWindow* w = Open(48, 40, "double click");
    TLineTrace* trace = DrawTrace(w);
    ASSERT_TRUE(trace);
    // The answer typed into the one-number prompt, and the width it gives:
    // below 1 gives 1, more than both image sides the larger side.
    struct TAnswer {
        const char* typed;
        float width;
    };
    const TAnswer answers[] = {{"3", 3.0f}, {"0", 1.0f}, {"-5", 1.0f}, {"500", 48.0f}, {"7", 7.0f}};
    for (const TAnswer& answer : answers) {
        QString prompt, shown, title;
        SetModalDialogHook([&](QDialog* d) {
            title = d->windowTitle();
            auto* value = d->findChild<QLineEdit*>(QStringLiteral("valueString"));
            auto* label = d->findChild<QLabel*>(QStringLiteral("secondString"));
            if (!value || !label)
                return int(QDialog::Rejected);
            prompt = label->text();
            shown = value->text();
            value->setText(QLatin1String(answer.typed));
            return int(QDialog::Accepted);
        });
        const float before = trace->IntegrationWidth();
        QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, At(w, 20, 20));
        SetModalDialogHook({});
        EXPECT_NE(title, QStringLiteral("Line Trace Properties"));
        EXPECT_EQ(prompt, QStringLiteral("Line Trace Integration Width"));
        EXPECT_EQ(shown, QString::number(int(before)));
        EXPECT_FLOAT_EQ(trace->IntegrationWidth(), answer.width) << answer.typed;
    }
    // The profile follows: width 7 averages rows 17 to 23 of the ramp, whose
    // mean is row 20's value.
    const int x0 = int(std::lround(trace->Start().x()));
    EXPECT_NEAR(trace->Profile()[2], Fringes(x0 + 2, 20), 1e-4);
}

TEST_F(OverlayToolsTest, CircleOverlayAndAnnularDetectorFromTheAnnotationsMenu)
{
    TImageWindow* w = Open(64, 64, "real space");
    // A real-space image takes a circle but no detector.
    EXPECT_FALSE(TriggerMenuItem(w, "actionAddAnnularDetector"));
    ASSERT_TRUE(TriggerMenuItem(w, "actionAddCircleOverlay"));
    auto* circle = dynamic_cast<TOval*>(FindOfKind(w, TOval::kOvalKind));
    ASSERT_TRUE(circle);
    EXPECT_EQ(circle->Center(), QPointF(32, 32));
    EXPECT_FLOAT_EQ(circle->Radius(), 8.0f);
    // Its right handle dragged outwards: the centre stays, the outline follows.
    Drag(w, QPointF(40, 32), QPointF(52, 32));
    EXPECT_NEAR(circle->Radius(), 20.0, 0.75);
    EXPECT_EQ(circle->Center(), QPointF(32, 32));

    // The transform of a calibrated image is a pattern in 1/nm.
    w->Image()->SetScale(0.2f, 0.2f);
    w->Image()->SetCalibrationUnit(2);
    w->SetCurrentSelection(nullptr);
    ASSERT_TRUE(TriggerMenuItem(w, "actionFFT"));
    TImageWindow* pattern = Newest();
    ASSERT_NE(pattern, w);
    ASSERT_TRUE(TriggerMenuItem(pattern, "actionAddAnnularDetector"));
    auto* detector = dynamic_cast<TAnnularDetector*>(FindOfKind(pattern, TAnnularDetector::kDetectorKind));
    ASSERT_TRUE(detector);
    EXPECT_GT(detector->Calibration().reciprocalPerPixel, 0.0);
    EXPECT_GT(detector->Calibration().wavelength, 0.0);
    const QPointF c = detector->Center();
    const float outer = detector->OuterRadius();
    // The outer ring is pulled in by 6 pattern pixels.
    Drag(pattern, QPointF(c.x() + outer, c.y()), QPointF(c.x() + outer - 6, c.y()));
    EXPECT_NEAR(detector->OuterRadius(), outer - 6, 0.75);
    TAnnularDetectorAngles angles;
    QString error;
    ASSERT_TRUE(detector->Angles(&angles, error)) << error.toStdString();
    EXPECT_GT(angles.outerMrad, angles.innerMrad);
}

// A scale bar is taken like a line: pressed on its body it follows the
// pointer, pressed on an end or on its label it stays. Once drawn, its
// object rectangle holds everything painted for it: bar, ticks and label.
TEST_F(OverlayToolsTest, AScaleBarMovesByItsBodyAndItsRectangleHoldsItsLabel)
{
    TImageWindow* w = Open(100, 80, "bar");
    w->Image()->SetScale(0.05f, 0.05f); // a 20-pixel bar
    w->Image()->SetCalibrationUnit(2);
    ASSERT_TRUE(TriggerMenuItem(w, "actionScaleBar"));
    auto* marker = dynamic_cast<TScaleMarker*>(FindOfKind(w, TAnnotation::kAnnotationKind));
    ASSERT_TRUE(marker);
    ASSERT_EQ(marker->Start(), QPointF(40, 40));
    QApplication::processEvents();

    // Unselected it is green; every green pixel of the picture lies in its
    // rectangle, and the label's pixels are among them.
    Press(w, QPointF(3, 3));
    ASSERT_FALSE(marker->IsSelected());
    QImage picture;
    w->RenderToImage(&picture);
    const QRect box = marker->GetRect();
    QPointF a = marker->Start(), b = marker->End();
    marker->ObjectToScreen(a);
    marker->ObjectToScreen(b);
    int outside = 0, below = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.green() - std::max(c.red(), c.blue()) < 80)
                continue;
            outside += box.adjusted(-1, -1, 1, 1).contains(x, y) ? 0 : 1;
            below += y > a.y() + 8.0 ? 1 : 0;
        }
    EXPECT_EQ(outside, 0) << "rectangle " << box.left() << "," << box.top() << " " << box.width() << "x" << box.height();
    EXPECT_GT(below, 0) << "the label is drawn under the bar";

    // The label's middle, below the bar: its base line lies 8 pixels plus
    // the label's height under the bar.
    QFont font(QStringLiteral("Times"));
    font.setPointSize(std::max(1, int(std::lround(14 * w->Zoom()))));
    const QRectF label = QFontMetricsF(font).boundingRect(marker->Label());
    const QPointF labelMiddle(0.5 * (a.x() + b.x()), a.y() + 8.0 + label.height() / 2.0);
    const QPointF central(w->centralWidget()->geometry().topLeft());
    const struct {
        const char* what;
        QPointF at; // image point pressed
        bool moves;
    } presses[] = {{"first end", marker->Start(), false},
                   {"second end", marker->End(), false},
                   {"label", ImageAt(w, labelMiddle + central), false},
                   {"body", 0.5 * (marker->Start() + marker->End()), true}};
    for (const auto& p : presses) {
        SCOPED_TRACE(p.what);
        const QPointF before = marker->Start();
        Drag(w, p.at, p.at + QPointF(-10, 12));
        if (p.moves)
            EXPECT_NEAR(std::hypot(marker->Start().x() - before.x() + 10, marker->Start().y() - before.y() - 12), 0.0,
                        2.0 / w->Zoom());
        else
            EXPECT_EQ(marker->Start(), before);
        EXPECT_EQ(marker->End() - marker->Start(), QPointF(20, 0));
    }
}

// Edit > Duplicate of annotation number 3 gives number 30 (scripts find
// the copy by it), of the same kind, without a description of its own.
TEST_F(OverlayToolsTest, ADuplicatedAnnotationIsNumberedTenTimesTheOriginal)
{
    TImageWindow* w = Open(100, 80, "numbers");
    for (const char* item : {"actionAddRectAnnotation", "actionAddOvalAnnotation", "actionAddLineAnnotation"})
        ASSERT_TRUE(TriggerMenuItem(w, item));
    auto id = [](const TObject* o) { return int(reinterpret_cast<std::intptr_t>(o->GetUserData())); };
    auto* third = dynamic_cast<TAnnotationLine*>(FindOfKind(w, TAnnotation::kAnnotationKind));
    ASSERT_TRUE(third);
    ASSERT_EQ(id(third), 3);
    // Only the line is selected: a press on its middle after a press on nothing.
    Press(w, QPointF(3, 3));
    const QPointF middle = 0.5 * (third->PointA() + third->PointB());
    Press(w, middle);
    ASSERT_TRUE(third->IsSelected());
    ASSERT_EQ(w->DisplayObjects()->CountSelected(), 1);
    ASSERT_TRUE(TriggerMenuItem(w, "actionDuplicate"));
    auto* copy = dynamic_cast<TAnnotationLine*>(FindOfKind(w, TAnnotation::kAnnotationKind));
    ASSERT_TRUE(copy);
    ASSERT_NE(copy, third);
    EXPECT_EQ(id(copy), 30);
    EXPECT_EQ(copy->GetShape(), TAnnotation::kLine);
    EXPECT_EQ(copy->Color(), third->Color());
    char text[256];
    third->GetDescription(text);
    EXPECT_STREQ(text, "Annotation");
    copy->GetDescription(text);
    EXPECT_STREQ(text, "");
}

// A press on the outer corner of a spot's compass handle resizes the spot
// (the handle square reaches 5 pixels each way); a press on its middle moves it.
TEST_F(OverlayToolsTest, ASpotMaskIsResizedByTheWholeHandleSquare)
{
    TImageWindow* f = OpenTransform("spot");
    ASSERT_TRUE(f);
    auto* mask = PlaceMask<TSpotMask>(f, "spotMaskButton");
    ASSERT_TRUE(mask);
    const TSpotMaskParams start = mask->Params();
    const QPointF spot(mask->CenterX() + start.offsetX, mask->CenterY() + start.offsetY);
    const double z = f->Zoom();
    // The east handle sits at the ring's right; pressed 4 screen pixels right of and below it.
    const QPointF from = spot + QPointF(start.spotRadius + 4.0 / z, 4.0 / z);
    const QPointF to = from + QPointF(3, 0);
    Drag(f, from, to);
    EXPECT_EQ(mask->Params().offsetX, start.offsetX);
    EXPECT_EQ(mask->Params().offsetY, start.offsetY);
    const QPointF pointer = ImageAt(f, QPointF(At(f, to.x(), to.y())));
    EXPECT_NEAR(mask->Params().spotRadius, std::hypot(pointer.x() - spot.x(), pointer.y() - spot.y()), 1e-3);

    Drag(f, spot, spot + QPointF(-2, 3));
    EXPECT_NEAR(mask->Params().offsetX, start.offsetX - 2, 1.0 / z);
    EXPECT_NEAR(mask->Params().offsetY, start.offsetY + 3, 1.0 / z);
}

// The line mask's offset handle follows the pointer along the offset's own
// direction: a steep offset takes the pointer's row (and keeps its slope),
// a shallow one its column. An Alt-click near both offset handles (a short
// offset) counts a lattice vector for each.
TEST_F(OverlayToolsTest, LineMaskOffsetHandleFollowsThePointerRowOrColumn)
{
    TImageWindow* f = OpenTransform("line offset");
    ASSERT_TRUE(f);
    auto* mask = PlaceMask<TLineMask>(f, "lineMaskButton", 40, 20);
    ASSERT_TRUE(mask);
    const double cx = mask->CenterX(), cy = mask->CenterY();
    // The pointer goes to a point off the offset's line, on the same and on the opposite handle.
    const struct {
        const char* what;
        double sign; // +1 the handle at centre + offset, -1 the opposite one
        QPointF to;  // relative to the centre
    } drags[] = {{"steep, own handle", 1.0, {6, -12}}, {"steep, opposite handle", -1.0, {-2, 9}}};
    for (const auto& d : drags) {
        SCOPED_TRACE(d.what);
        const TLineMaskParams p = mask->Params();
        const double slope = p.offsetY / p.offsetX;
        ASSERT_GT(std::fabs(slope), 1.0);
        Drag(f, QPointF(cx + d.sign * p.offsetX, cy + d.sign * p.offsetY), QPointF(cx, cy) + d.to);
        const QPointF pointer = ImageAt(f, QPointF(At(f, cx + d.to.x(), cy + d.to.y())));
        const double oy = d.sign * (pointer.y() - cy);
        EXPECT_NEAR(mask->Params().offsetY, oy, 1e-6);
        EXPECT_NEAR(mask->Params().offsetX, oy / slope, 1e-6);
        EXPECT_NEAR(mask->LineDistance(), std::hypot(oy, oy / slope), 1e-6);
    }
    // Turned shallow by its direction handle, the offset takes the pointer's column.
    Drag(f, QPointF(cx + mask->Params().directionX, cy + mask->Params().directionY), QPointF(cx + 4, cy + 14));
    {
        const TLineMaskParams p = mask->Params();
        const double slope = p.offsetY / p.offsetX;
        ASSERT_LT(std::fabs(slope), 1.0);
        Drag(f, QPointF(cx + p.offsetX, cy + p.offsetY), QPointF(cx + 11, cy + 7));
        const QPointF pointer = ImageAt(f, QPointF(At(f, cx + 11, cy + 7)));
        EXPECT_NEAR(mask->Params().offsetX, pointer.x() - cx, 1e-6);
        EXPECT_NEAR(mask->Params().offsetY, slope * (pointer.x() - cx), 1e-6);
    }

    // One screen pixel between the centre and each offset handle.
    ASSERT_TRUE(TriggerMenuItem(f, "actionEdit_Masks"));
    QWidget* options = MaskOptionsWindow(mask);
    ASSERT_TRUE(options);
    auto* distance = options->findChild<QLineEdit*>(QStringLiteral("lineDistance"));
    ASSERT_TRUE(distance);
    distance->selectAll();
    QTest::keyClicks(distance, QString::number(1.0 / f->Zoom(), 'g', 8));
    ASSERT_NEAR(std::hypot(mask->Params().offsetX, mask->Params().offsetY) * f->Zoom(), 1.0, 1e-3);
    ASSERT_EQ(mask->Params().multiplicity, 1);
    const QPoint centre = At(f, cx, cy);
    QTest::mouseClick(f, Qt::LeftButton, Qt::AltModifier, centre);
    EXPECT_EQ(mask->Params().multiplicity, 3);
    QTest::mouseClick(f, Qt::LeftButton, Qt::AltModifier | Qt::ShiftModifier, centre);
    EXPECT_EQ(mask->Params().multiplicity, 1);
}

// What a lattice mask opens on a double-click and from Edit Mask is its
// menu of "Edit..." and "Refine Lattice"; "Edit..." opens its window.
TEST_F(OverlayToolsTest, ALatticeMaskOffersItsMenuBeforeItsWindow)
{
    TImageWindow* f = OpenTransform("lattice menu");
    ASSERT_TRUE(f);
    auto* mask = PlaceMask<TLatticeMask>(f, "latticeMaskButton");
    ASSERT_TRUE(mask);
    QStringList offered;
    SetPopupMenuHook([&offered](QMenu* menu) -> QAction* {
        QAction* edit = nullptr;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            offered << a->text();
            if (a->text() == QStringLiteral("Edit..."))
                edit = a;
        }
        return edit;
    });
    ASSERT_TRUE(TriggerMenuItem(f, "actionEdit_Masks"));
    EXPECT_EQ(offered, QStringList({QStringLiteral("Edit..."), QStringLiteral("Refine Lattice")}));
    QWidget* options = MaskOptionsWindow(mask);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->windowTitle(), QStringLiteral("Lattice Mask Properties"));
    options->close();
    offered.clear();
    // The double-click lands on the centre spot.
    Choose("pointerButton");
    QTest::mouseDClick(f, Qt::LeftButton, Qt::NoModifier, At(f, mask->CenterX(), mask->CenterY()));
    EXPECT_EQ(offered, QStringList({QStringLiteral("Edit..."), QStringLiteral("Refine Lattice")}));
    EXPECT_TRUE(options->isVisible());
    SetPopupMenuHook({});

    // An Alt-click on the tip of u counts one more lattice step in it, with
    // Shift one less (never below 1); v stays.
    const TLatticeMaskParams start = mask->Params();
    const QPoint tip = At(f, mask->CenterX() + start.ux, mask->CenterY() + start.uy);
    const struct {
        Qt::KeyboardModifiers modifiers;
        int u;
    } clicks[] = {{Qt::AltModifier, start.multiplicityU + 1},
                  {Qt::AltModifier | Qt::ShiftModifier, start.multiplicityU},
                  {Qt::AltModifier | Qt::ShiftModifier, std::max(1, start.multiplicityU - 1)}};
    for (const auto& c : clicks) {
        QTest::mouseClick(f, Qt::LeftButton, c.modifiers, tip);
        EXPECT_EQ(mask->Params().multiplicityU, c.u);
        EXPECT_EQ(mask->Params().multiplicityV, start.multiplicityV);
    }
}

// "Use soft edge of width" switches the spot's soft edge off and on; the
// typed width stays, and the mask array follows the box.
TEST_F(OverlayToolsTest, TheSoftEdgeBoxKeepsTheTypedWidth)
{
    TImageWindow* f = OpenTransform("soft");
    ASSERT_TRUE(f);
    auto* mask = PlaceMask<TSpotMask>(f, "spotMaskButton");
    ASSERT_TRUE(mask);
    ASSERT_TRUE(TriggerMenuItem(f, "actionEdit_Masks"));
    QWidget* options = MaskOptionsWindow(mask);
    ASSERT_TRUE(options);
    auto* box = options->findChild<QCheckBox*>(QStringLiteral("useSoftEdge"));
    auto* width = options->findChild<QLineEdit*>(QStringLiteral("edgeWidth"));
    ASSERT_TRUE(box && width);
    // Values strictly between 0 and 1: the soft edge's ring.
    auto softPixels = [&] {
        std::unique_ptr<TArray> a = mask->CreateMaskArray(*f->Image());
        int n = 0;
        for (int y = 0; a && y < a->Height(); ++y)
            for (int x = 0; x < a->Width(); ++x) {
                const float v = a->At(x, y)[0];
                n += v > 1e-4f && v < 1.0f - 1e-4f ? 1 : 0;
            }
        return n;
    };
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(softPixels(), 0);
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("3"));
    EXPECT_TRUE(box->isChecked());
    EXPECT_FLOAT_EQ(mask->EdgeWidth(), 3.0f);
    const int soft = softPixels();
    EXPECT_GT(soft, 0);
    box->click(); // off: a hard edge, the width kept
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(softPixels(), 0);
    EXPECT_EQ(width->text(), QStringLiteral("3"));
    box->click(); // on again: the same edge
    EXPECT_EQ(softPixels(), soft);
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("x")); // no number: the edge goes off
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(softPixels(), 0);
}

namespace overlay_tools_test {
class MaskChangeCounter : public TListener {
public:
    bool HandleMessage(TMessage* m) override
    {
        changes += m->code == 'cMsk';
        return true;
    }
    int changes = 0;
};
} // namespace overlay_tools_test

// A mask on an image of odd width is centred on width div 2; an Alt-press on
// a lattice tip with the pointer steps its multiplicity and tells the views.
TEST_F(OverlayToolsTest, AltPressOnALatticeTipOfAnOddWidthImage)
{
    TImageWindow* w = Open(513, 64, "odd");
    ASSERT_TRUE(w);
    auto* mask = PlaceMask<TLatticeMask>(w, "latticeMaskButton", 100, 10);
    ASSERT_TRUE(mask);
    EXPECT_FLOAT_EQ(mask->CenterX(), 256.0f);
    EXPECT_FLOAT_EQ(mask->CenterY(), 32.0f);
    overlay_tools_test::MaskChangeCounter counter;
    mask->AddListenerForCode(&counter, 'cMsk');
    const QPointF tip(mask->CenterX() + mask->Params().ux, mask->CenterY() + mask->Params().uy);
    ASSERT_EQ(mask->Params().multiplicityU, 1);
    QTest::mouseClick(w, Qt::LeftButton, Qt::AltModifier, At(w, tip.x(), tip.y()));
    EXPECT_EQ(mask->Params().multiplicityU, 2);
    EXPECT_EQ(mask->Params().multiplicityV, 1);
    EXPECT_GE(counter.changes, 1);
    EXPECT_TRUE(mask->IsSelected());
    // A press beside it deselects it, Alt or not.
    QTest::mouseClick(w, Qt::LeftButton, Qt::AltModifier, At(w, 20, 60));
    EXPECT_FALSE(mask->IsSelected());
    EXPECT_EQ(mask->Params().multiplicityU, 2);
}

// The spot window ignores radii of 0 or less, takes decimals as typed, and
// every click on "Opaque mask" tells the mask's views.
TEST_F(OverlayToolsTest, SpotOptionsIgnoreNonPositiveRadiiAndTellEveryClick)
{
    TImageWindow* f = OpenTransform("spotfields");
    ASSERT_TRUE(f);
    auto* mask = PlaceMask<TSpotMask>(f, "spotMaskButton");
    ASSERT_TRUE(mask);
    ASSERT_TRUE(TriggerMenuItem(f, "actionEdit_Masks"));
    QWidget* options = MaskOptionsWindow(mask);
    ASSERT_TRUE(options);
    auto* radius = options->findChild<QLineEdit*>(QStringLiteral("spotRadius"));
    auto* edge = options->findChild<QLineEdit*>(QStringLiteral("edgeWidth"));
    auto* soft = options->findChild<QCheckBox*>(QStringLiteral("useSoftEdge"));
    auto* opaque = options->findChild<QCheckBox*>(QStringLiteral("opaque"));
    ASSERT_TRUE(radius && edge && soft && opaque);
    const float start = mask->Params().spotRadius;
    for (const char* typed : {"0", "-2"}) {
        radius->selectAll();
        QTest::keyClicks(radius, QLatin1String(typed));
        EXPECT_FLOAT_EQ(mask->Params().spotRadius, start) << typed;
    }
    // Typed with the field in focus, as the user does: the field keeps "2."
    // while the number is typed.
    QApplication::setActiveWindow(options);
    radius->setFocus();
    radius->selectAll();
    QTest::keyClicks(radius, QStringLiteral("2.5"));
    EXPECT_FLOAT_EQ(mask->Params().spotRadius, 2.5f);
    edge->setFocus();
    edge->selectAll();
    QTest::keyClicks(edge, QStringLiteral("1.5"));
    EXPECT_FLOAT_EQ(mask->EdgeWidth(), 1.5f);
    EXPECT_TRUE(soft->isChecked());

    overlay_tools_test::MaskChangeCounter counter;
    mask->AddListenerForCode(&counter, 'cMsk');
    const bool was = mask->IsOpaque();
    opaque->click();
    EXPECT_EQ(mask->IsOpaque(), !was);
    EXPECT_EQ(counter.changes, 1);
    opaque->click();
    EXPECT_EQ(mask->IsOpaque(), was);
    EXPECT_EQ(counter.changes, 2);
}

// The option windows' fields carry their labels and units as the user
// reads them.
TEST_F(OverlayToolsTest, MaskOptionWindowsLabelTheirFields)
{
    TImageWindow* f = OpenTransform("labels");
    ASSERT_TRUE(f);
    struct Width {
        const char* name;
        int least, most;
    };
    const struct {
        const char* button;
        std::vector<QString> labels;
        std::vector<Width> widths;
    } kinds[] = {
        {"spotMaskButton", {QStringLiteral("Spot Radius"), QStringLiteral("Pixels")},
         {{"spotRadius", 0, 40}, {"edgeWidth", 0, 40}}},
        {"lineMaskButton", {QStringLiteral("Line Width     "), QStringLiteral("Line Distance  "), QStringLiteral("Pixels"),
                            QStringLiteral("Number of lattice vectors")},
         {{"numLatticeVectorsV", 47, QWIDGETSIZE_MAX}}},
        {"annularMaskButton", {QStringLiteral("Inner Radius     "), QStringLiteral("Outer Radius    "),
                               QStringLiteral("   Pixels"), QStringLiteral("Pixels")},
         {{"innerRadius", 47, 47}, {"outerRadius", 47, 47}, {"edgeWidth", 0, 40}}},
        {"latticeMaskButton", {QStringLiteral("Spot Radius"), QStringLiteral("Number of lattice vectors")},
         {{"numLatticeVectorsU", 47, 47}, {"numLatticeVectorsV", 47, 47}, {"edgeWidth", 0, 41}}},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.button);
        auto* mask = PlaceMask<TMask>(f, k.button);
        ASSERT_TRUE(mask);
        QWidget* options = ShowMaskOptionsWindow(mask);
        ASSERT_TRUE(options);
        QStringList texts;
        for (QLabel* l : options->findChildren<QLabel*>())
            texts << l->text();
        for (const QString& want : k.labels)
            EXPECT_TRUE(texts.contains(want)) << want.toStdString() << " in " << texts.join('|').toStdString();
        for (QLabel* l : options->findChildren<QLabel*>())
            if (l->text() == QStringLiteral("Number of lattice vectors"))
                EXPECT_EQ(l->font().pointSize(), dynamic_cast<TLatticeMask*>(mask) ? 9 : 8);
        // Field widths: {name, least, most}.
        for (const auto& [name, least, most] : k.widths) {
            auto* edit = options->findChild<QLineEdit*>(QLatin1String(name));
            ASSERT_TRUE(edit) << name;
            EXPECT_GE(edit->minimumWidth(), least) << name;
            EXPECT_LE(edit->maximumWidth(), most) << name;
        }
        // Its size is fixed.
        EXPECT_EQ(options->minimumSize(), options->maximumSize());
        f->DisplayObjects()->Remove(mask);
    }
}

// The arrow keys move a selected line one image pixel; the information
// window then shows where it is.
TEST_F(OverlayToolsTest, ALineMovedByTheArrowKeysShowsItsDescription)
{
    TInfoWindow* saved = gInfoWindow;
    auto info = std::make_unique<TInfoWindow>();
    TImageWindow* w = Open(64, 64, "keys");
    Choose("lineToolButton");
    Drag(w, QPointF(4, 20), QPointF(36, 20));
    auto* line = dynamic_cast<TLine*>(FindOfKind(w, TLine::kLineKind));
    ASSERT_TRUE(line);
    ASSERT_TRUE(line->IsSelected());
    const QPointF start = line->Start();
    QTest::keyClick(w, Qt::Key_Right);
    EXPECT_NEAR(line->Start().x(), start.x() + 1.0, 1e-9);
    char text[256];
    line->GetDescription(text);
    EXPECT_EQ(info->ObjectText(), QString::fromUtf8(text));
    info.reset();
    gInfoWindow = saved;
}

// A rectangle selection moved by the arrow keys shows where it now is in the
// information window.
TEST_F(OverlayToolsTest, ARectangleSelectionMovedByTheArrowKeysShowsItsDescription)
{
    TInfoWindow* saved = gInfoWindow;
    auto info = std::make_unique<TInfoWindow>();
    TImageWindow* w = Open(64, 64, "keys");
    Choose("selectionRectButton");
    Drag(w, QPointF(8, 16), QPointF(40, 40));
    auto* s = dynamic_cast<TSelection*>(w->CurrentSelection());
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->IsSelected());
    const QString drawn = info->ObjectText();
    const double top = s->ObjectRect().top;
    QTest::keyClick(w, Qt::Key_Down);
    ASSERT_DOUBLE_EQ(s->ObjectRect().top, top + 1.0);
    char text[256];
    s->GetDescription(text);
    EXPECT_NE(QString::fromUtf8(text), drawn);
    EXPECT_EQ(info->ObjectText(), QString::fromUtf8(text));
    info.reset();
    gInfoWindow = saved;
}

// On a magnified image an arrow key moves a polygon selection and the
// annotations one screen pixel, a fraction of an image pixel.
TEST_F(OverlayToolsTest, TheArrowKeysMovePolygonsAndAnnotationsByScreenPixels)
{
    auto* image = new TImage(16, 16, kPixelFloat32);
    image->SetName(QStringLiteral("magnified"));
    image->SetScale(0.25f, 0.25f); // a 4-pixel scale bar
    image->SetCalibrationUnit(2);
    image->Display();
    TImageWindow* w = image->GetWindowAs<TImageWindow>();
    ASSERT_TRUE(w);
    w->show();
    QApplication::processEvents();
    const double zoom = w->Zoom();
    ASSERT_GE(zoom, 4.0);

    Choose("selectionPolygonButton");
    for (const QPointF p : {QPointF(3, 3), QPointF(10, 3), QPointF(10, 9), QPointF(3, 3)})
        Press(w, p);
    auto* polygon = dynamic_cast<TPolygonSelection*>(w->CurrentSelection());
    ASSERT_TRUE(polygon);
    ASSERT_TRUE(polygon->IsCompleted());
    ASSERT_TRUE(polygon->IsSelected());
    const std::vector<QPointF> corners = polygon->Vertices();
    QTest::keyClick(w, Qt::Key_Right);
    ASSERT_EQ(polygon->Vertices().size(), corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i) {
        EXPECT_NEAR(polygon->Vertices()[i].x(), corners[i].x() + 1.0 / zoom, 1e-4);
        EXPECT_NEAR(polygon->Vertices()[i].y(), corners[i].y(), 1e-9);
    }
    polygon->SetSelected(false);

    const struct {
        const char* name;
        TObject* object;
    } notes[] = {{"box", TAnnotation::Make(TAnnotation::kRect, QPointF(4, 4), QPointF(8, 8))},
                 {"line", TAnnotation::Make(TAnnotation::kLine, QPointF(4, 10), QPointF(9, 6))},
                 {"text", TAnnotation::Make(TAnnotation::kText, QPointF(4, 12), QPointF(4, 12))},
                 {"scale bar", [&] {
                      QString error;
                      return static_cast<TObject*>(TScaleMarker::ForImage(*image, error));
                  }()}};
    auto start = [](TObject* o) {
        if (auto* bar = dynamic_cast<TScaleMarker*>(o))
            return bar->Start();
        return static_cast<TAnnotation*>(o)->PointA();
    };
    // A short, small text: its box, magnified, stays well inside the image.
    static_cast<TAnnotation*>(notes[2].object)->SetText(QStringLiteral("a"));
    static_cast<TAnnotation*>(notes[2].object)->SetTextSize(1);
    for (const auto& note : notes) {
        SCOPED_TRACE(note.name);
        ASSERT_TRUE(note.object);
        w->AddDisplayObject(note.object);
        note.object->SetSelected(true);
        const QPointF before = start(note.object);
        QTest::keyClick(w, Qt::Key_Down);
        EXPECT_NEAR(start(note.object).x(), before.x(), 1e-9);
        EXPECT_NEAR(start(note.object).y(), before.y() + 1.0 / zoom, 1e-4);
        note.object->SetSelected(false);
    }
}

// A text annotation pushed against the image's right edge stops with its
// box touching it, its base line where it was in the box; a click right of
// a short text, past its letters, misses it.
TEST_F(OverlayToolsTest, ATextAnnotationStaysOnTheImageAndIsTakenByItsLetters)
{
    TImageWindow* w = Open(100, 80, "text");
    ASSERT_TRUE(TriggerMenuItem(w, "actionAddTextAnnotation"));
    auto* text = dynamic_cast<TAnnotation*>(FindOfKind(w, TAnnotation::kAnnotationKind));
    ASSERT_TRUE(text);
    ASSERT_EQ(text->GetShape(), TAnnotation::kText);
    EXPECT_EQ(text->TextSize(), 12);
    Press(w, QPointF(3, 3)); // leaves the edit field
    QApplication::processEvents();
    // Its box in the font it is drawn in, at this zoom.
    QFont font(text->FontFamily());
    font.setPointSize(std::max(1, int(std::lround(12 * w->Zoom()))));
    const QRectF letters = QFontMetricsF(font).boundingRect(text->Text());
    auto screenOf = [&](QPointF p) {
        text->ObjectToScreen(p);
        return p;
    };
    QPointF base = screenOf(text->PointA());
    // Right of its letters: missed.
    const QPointF right = ImageAt(w, base + QPointF(letters.right() + 8, letters.center().y())
                                         + QPointF(w->centralWidget()->geometry().topLeft()));
    Press(w, right);
    EXPECT_FALSE(text->IsSelected());
    // On them: taken, and dragged far right it stops at the image's edge.
    const QPointF on = ImageAt(w, base + letters.center() + QPointF(w->centralWidget()->geometry().topLeft()));
    Press(w, on);
    ASSERT_TRUE(text->IsSelected());
    Drag(w, on, on + QPointF(400, 0));
    base = screenOf(text->PointA());
    const QRectF box = letters.translated(base);
    QPointF imageEnd(100, 80);
    w->Image()->ObjectToScreen(imageEnd);
    EXPECT_NEAR(box.right(), screenOf(QPointF(100, 0)).x(), 1.5);
    // And by the arrow keys no further.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(w, Qt::Key_Right);
    EXPECT_NEAR(letters.translated(screenOf(text->PointA())).right(), screenOf(QPointF(100, 0)).x(), 1.5);
}

// A text annotation is lettered in the family of the font its window paints
// with; a family a script chose stays.
TEST_F(OverlayToolsTest, ATextAnnotationTakesTheFamilyItIsPaintedWith)
{
    TImageWindow* w = Open(100, 80, "font");
    QFont look = w->font();
    look.setFamily(QStringLiteral("Courier"));
    w->setFont(look);
    ASSERT_TRUE(TriggerMenuItem(w, "actionAddTextAnnotation"));
    auto* text = dynamic_cast<TAnnotation*>(FindOfKind(w, TAnnotation::kAnnotationKind));
    ASSERT_TRUE(text);
    Press(w, QPointF(3, 3)); // leaves the edit field
    QApplication::processEvents();
    w->grab();
    EXPECT_EQ(text->FontFamily(), QStringLiteral("Courier"));
    // Its box, taken by clicks, is measured in that family.
    QFont font(QStringLiteral("Courier"));
    font.setPointSize(text->DrawnTextSize(w->Zoom()));
    EXPECT_EQ(text->ScreenTextBox().size(), QFontMetricsF(font).boundingRect(text->Text()).size());

    text->SetFontFamily(QStringLiteral("Helvetica"));
    w->grab();
    EXPECT_EQ(text->FontFamily(), QStringLiteral("Helvetica"));
    std::unique_ptr<TObject> copy(text->Clone());
    EXPECT_EQ(static_cast<TAnnotation*>(copy.get())->FontFamily(), QStringLiteral("Helvetica"));
}

// An ellipse shows its handles while it is dragged; a corner handle taken
// half a turn around the middle turns it by 180 degrees.
TEST_F(OverlayToolsTest, AnEllipseShowsItsHandlesInADragAndTurnsByItsCorner)
{
    TImageWindow* w = Open(100, 80, "oval");
    Choose("selectionOvalButton");
    Drag(w, QPointF(30, 30), QPointF(70, 50));
    auto* oval = dynamic_cast<TOvalSelection*>(w->CurrentSelection());
    ASSERT_TRUE(oval);
    ASSERT_TRUE(oval->IsFinished());
    ASSERT_FALSE(oval->IsCircle());
    // Taken inside and moved a little, the button still held.
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, At(w, 50, 40));
    MoveHeld(w, QPointF(51, 41));
    QImage picture;
    w->RenderToImage(&picture);
    // Unturned, its handles sit at the edges' middles and at the corners of
    // its box (screen points).
    const TDoubleRect r = oval->ObjectRect();
    auto screenOf = [&](double x, double y) {
        QPointF p(x, y);
        oval->ObjectToScreen(p);
        return p;
    };
    const double cx = 0.5 * (r.left + r.right), cy = 0.5 * (r.top + r.bottom);
    const std::array<QPointF, 8> handles = {screenOf(r.left, r.top),  screenOf(r.right, r.top), screenOf(r.left, r.bottom),
                                            screenOf(r.right, r.bottom), screenOf(cx, r.top),  screenOf(r.left, cy),
                                            screenOf(cx, r.bottom),      screenOf(r.right, cy)};
    for (const QPointF& h : handles) {
        const QColor c = picture.pixelColor(int(std::lround(h.x())), int(std::lround(h.y())));
        EXPECT_TRUE(c.green() > 200 && c.red() < 60 && c.blue() < 60) << h.x() << "," << h.y();
    }
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, At(w, 51, 41));

    const QPointF grab = QPointF(r.right, r.top);
    const QPointF mid(cx, cy);
    const double radius = std::hypot(grab.x() - mid.x(), grab.y() - mid.y());
    const double from = std::atan2(grab.y() - mid.y(), grab.x() - mid.x());
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, At(w, grab.x(), grab.y()));
    for (int i = 1; i <= 12; ++i) {
        const double t = from + std::numbers::pi * i / 12.0;
        MoveHeld(w, mid + radius * QPointF(std::cos(t), std::sin(t)));
    }
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, At(w, mid.x() - (grab.x() - mid.x()), mid.y() - (grab.y() - mid.y())));
    EXPECT_NEAR(std::fmod(oval->Rotation() + 720.0, 360.0), 180.0, 3.0);
}
