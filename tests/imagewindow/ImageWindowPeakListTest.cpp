// A peak list over an image window answers the user directly: presses with
// the pointer select, delete and add peaks (Alt gestures, or Ctrl for
// desktops that take Alt with a press), the lattice is made with its tool,
// and the right-click menu refines, filters, fits and tabulates the peaks.
// Presses are sent to the window as mouse events at the peaks' screen
// positions; menu entries are chosen through the pop-up hook.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <vector>

#include "app/floating/InfoWindow.h"
#include "app/floating/ToolWindow.h"
#include "app/services/AppGlobals.h"
#include "core/Alerts.h"
#include "core/TDisplayObjectList.h"
#include "core/TListener.h"
#include "core/TMessage.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/PopupMenuRunner.h"
#include "image/TImage.h"
#include "imagewindow/TImageWidget.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/lines/TLine.h"
#include "overlays/selections/TSelection.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"
#include "peaks/ui/PeakListDisplay.h"
#include "plots/TTable.h"
#include "support/MenuWalk.h"
#include "support/TestSupport.h"

namespace image_window_peak_list {

// Three Gaussian spots (height 100 over 10, sigma 1.5) at known sub-pixel
// centres on a 64 x 64 image.
constexpr double kSpots[3][2] = {{20.3, 18.6}, {40.7, 22.2}, {30.4, 44.8}};

TImage* SpotImage()
{
    std::vector<float> v(64 * 64, 10.0f);
    for (const auto& s : kSpots)
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const double r2 = (x - s[0]) * (x - s[0]) + (y - s[1]) * (y - s[1]);
                v[std::size_t(y) * 64 + x] += float(100.0 * std::exp(-r2 / (2 * 1.5 * 1.5)));
            }
    return new TImage(64, 64, kPixelFloat32, v.data());
}

class ImageWindowPeakList : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallImageWindows();
        fSavedTools = gToolWindow;
        gToolWindow = &fTools;
        TImage* image = SpotImage();
        image->Display();
        fWindow = image->GetWindowAs<TImageWindow>();
        ASSERT_NE(fWindow, nullptr);
        fWindow->resize(400, 400);
        // The peaks at the pixels nearest the spots, added in order.
        fList = new TPeakList;
        for (const auto& s : kSpots) {
            TPeak p(std::round(s[0]), std::round(s[1]), 100.0f);
            fList->AddPeak(&p);
        }
        fWindow->AddDisplayObject(fList);
        SetCurrentTool(0);
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        SetPopupMenuHook({});
        SetCurrentTool(0);
        gToolWindow = fSavedTools;
        for (TImageWindow* w : QList<TImageWindow*>(ImageWindowList())) {
            w->SetModified(false);
            delete w;
        }
        QCoreApplication::processEvents();
    }

    // The window point of an image position: the objects' screen is the
    // window's content, below the menu bar.
    QPoint At(double x, double y) const
    {
        QPointF p(x, y);
        fList->ObjectToScreen(p);
        const QPoint content(int(std::lround(p.x())), int(std::lround(p.y())));
        QWidget* c = fWindow->centralWidget();
        return content + (c ? c->geometry().topLeft() : QPoint());
    }

    void Press(double x, double y, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(fWindow, Qt::LeftButton, modifiers, At(x, y));
    }

    // Chooses the entry with this text from the next pop-up menu.
    static void Choose(const QString& text, bool* wasEnabled = nullptr)
    {
        SetPopupMenuHook([text, wasEnabled](QMenu* menu) -> QAction* {
            std::function<QAction*(QMenu*)> find = [&](QMenu* m) -> QAction* {
                for (QAction* a : m->actions()) {
                    if (a->menu())
                        if (QAction* inner = find(a->menu()))
                            return inner;
                    if (a->text() == text)
                        return a;
                }
                return nullptr;
            };
            QAction* a = find(menu);
            if (wasEnabled)
                *wasEnabled = a && a->isEnabled();
            return a && a->isEnabled() ? a : nullptr;
        });
    }
    // A right click on a peak, as the window receives it.
    void RightClick()
    {
        const TPeak* p = fList->GetCount() > 0 ? fList->GetPeak(0) : nullptr;
        const QPoint at = p ? At(p->x, p->y) : At(kSpots[0][0], kSpots[0][1]);
        if (!p)
            fList->SetSelected(true); // no peak left to hit: the list is the window's current object
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, fWindow->mapToGlobal(at));
        QApplication::sendEvent(fWindow, &e);
    }

    TImageWindow* fWindow = nullptr;
    TPeakList* fList = nullptr;
    TToolWindow fTools;
    TToolWindow* fSavedTools = nullptr;
};

TEST_F(ImageWindowPeakList, FirstPressSelectsTheListThenPeaksToggle)
{
    Press(kSpots[1][0], kSpots[1][1]);
    EXPECT_TRUE(fList->IsSelected());
    EXPECT_EQ(fList->selectedIndex, -1) << "the first press only selects the list";
    Press(kSpots[1][0], kSpots[1][1]);
    EXPECT_EQ(fList->selectedIndex, 1) << "the middle peak of three added is index 1";
    EXPECT_TRUE(fList->GetPeak(1)->selected);
    Press(kSpots[1][0], kSpots[1][1]);
    EXPECT_EQ(fList->selectedIndex, -1) << "a press on the selected peak toggles it off";
    Press(kSpots[2][0], kSpots[2][1]);
    EXPECT_EQ(fList->selectedIndex, 0);
    Press(5, 60); // nothing there
    EXPECT_EQ(fList->selectedIndex, -1);
    EXPECT_FALSE(fList->IsSelected());
}

// A selected peak list takes a press on a peak before a line drawn over
// it; an unselected one leaves it to the line. With a region on the window
// a press on nothing is not the list's: it adds no peak and drops the list.
TEST_F(ImageWindowPeakList, ASelectedListTakesThePressBeforeALineOverAPeak)
{
    auto* line = new TLine(QPointF(31, 22), QPointF(51, 22)); // across the middle peak
    fWindow->AddDisplayObject(line);
    Press(kSpots[1][0], kSpots[1][1]);
    EXPECT_TRUE(line->IsSelected());
    EXPECT_FALSE(fList->IsSelected());
    Press(kSpots[0][0], kSpots[0][1]);
    ASSERT_TRUE(fList->IsSelected());
    EXPECT_FALSE(line->IsSelected());
    Press(kSpots[1][0], kSpots[1][1]);
    EXPECT_EQ(fList->selectedIndex, 1);
    EXPECT_TRUE(fList->IsSelected());
    EXPECT_FALSE(line->IsSelected());

    Press(kSpots[0][0], kSpots[0][1]);
    ASSERT_TRUE(fList->IsSelected());
    fWindow->SetCurrentSelection(new TSelection(TDoubleRect{2, 2, 12, 12}));
    Press(50, 50, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(fList->GetCount(), 3);
    EXPECT_FALSE(fList->IsSelected());
}

// Peaks first shown in an embedded image view at another zoom, then taken
// into the image window: they are drawn and hit where the window shows the
// image, not where the view did, and cover the window.
TEST_F(ImageWindowPeakList, PeaksTakenIntoTheWindowLeaveTheirFormerView)
{
    TImageWidget view;
    view.resize(192, 192); // the 64 x 64 image fitted at zoom 3
    view.SetImage(SpotImage(), true);
    auto* moved = new TPeakList;
    TPeak p(std::round(kSpots[1][0]), std::round(kSpots[1][1]), 100.0f);
    moved->AddPeak(&p);
    moved->SetDrawingArea(&view); // drawn there until the window takes it
    fWindow->AddDisplayObject(moved);

    EXPECT_EQ(moved->GetWindow(), fWindow);
    EXPECT_EQ(moved->GetDrawingArea(), nullptr);
    EXPECT_EQ(moved->GetRect(), fWindow->rect());
    QPointF shown(p.x, p.y), expected(p.x, p.y);
    moved->ObjectToScreen(shown);
    fList->ObjectToScreen(expected);
    EXPECT_EQ(shown, expected);
    QPoint screen(int(std::lround(expected.x())), int(std::lround(expected.y())));
    EXPECT_TRUE(moved->Contains(screen));

    // An array shown in the window covers it too.
    auto* array = new TPeakArray(fList, nullptr);
    fWindow->AddDisplayObject(array);
    EXPECT_EQ(array->GetRect(), fWindow->rect());
}

// A square marker's outline runs from the rounded left to the rounded right
// side: a 2-pixel pen covers the side plus 2 pixels, not one more.
TEST_F(ImageWindowPeakList, SquareMarkersAreTheirSideAcross)
{
    fList->markerShape = 0;
    fList->markerHalfSize = 3;
    const TPeak* p = fList->GetPeak(0);
    TDoubleRect box{p->y - 3, p->x - 3, p->y + 3, p->x + 3};
    fList->ObjectToScreen(box);
    const int left = int(std::lround(box.left)), right = int(std::lround(box.right));
    const int top = int(std::lround(box.top)), bottom = int(std::lround(box.bottom));
    ASSERT_GT(right - left, 6);
    QImage canvas(fWindow->size(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        DrawPeakList(fList, &painter);
    }
    const int row = (top + bottom) / 2;
    int first = -1, last = -1;
    for (int x = std::max(0, left - 4); x <= std::min(canvas.width() - 1, right + 4); ++x)
        if (canvas.pixel(x, row) != qRgb(255, 255, 255)) {
            if (first < 0)
                first = x;
            last = x;
        }
    ASSERT_GE(first, 0);
    EXPECT_EQ(first, left - 1);
    EXPECT_EQ(last, right);
}

TEST_F(ImageWindowPeakList, AltOrCtrlDeletesAPeakWithinFourPixels)
{
    struct Case {
        Qt::KeyboardModifiers modifiers;
        double dx, dy;
        int left;
    };
    const Case cases[] = {
        {Qt::AltModifier, 3.6, 3.6, 2},     // the square, not the circle, of 4
        {Qt::ControlModifier, 0.0, 0.0, 1}, // the second modifier
        {Qt::AltModifier, 5.5, 0.0, 1},     // too far: nothing deleted
    };
    Press(kSpots[0][0], kSpots[0][1]); // selects the list
    for (const Case& c : cases) {
        const TPeak* target = fList->GetPeak(fList->GetCount() - 1);
        Press(target->x + c.dx, target->y + c.dy, c.modifiers);
        EXPECT_EQ(fList->GetCount(), c.left) << c.dx;
        EXPECT_TRUE(fList->IsSelected());
    }
}

TEST_F(ImageWindowPeakList, AltShiftAddsAPeakSnappedToTheNearestMaximum)
{
    Press(kSpots[0][0], kSpots[0][1]);
    // Beside the third spot: the snap finds its brightest pixel.
    Press(kSpots[2][0] + 3.2, kSpots[2][1] - 2.7, Qt::AltModifier | Qt::ShiftModifier);
    ASSERT_EQ(fList->GetCount(), 4);
    EXPECT_EQ(fList->GetPeak(0)->x, std::round(kSpots[2][0]));
    EXPECT_EQ(fList->GetPeak(0)->y, std::round(kSpots[2][1]));
    // On a flat part with Ctrl+Shift: the truncated press pixel, its value.
    Press(55.7, 5.2, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(fList->GetCount(), 5);
    EXPECT_EQ(fList->GetPeak(0)->x, 55.0);
    EXPECT_EQ(fList->GetPeak(0)->y, 5.0);
    EXPECT_NEAR(fList->GetPeak(0)->value, 10.0f, 1e-3);
}

// The transform of cos 2 pi (5 x + 3 y) / 64 has its spots at (5, 3) and
// (-5, -3) from the zero frequency, which the window shows at (32, 32); each
// spot's modulus is 64 x 64 / 2. Alt+Shift beside the spot at (37, 35) adds
// that pixel with its value, read where the window shows it.
TEST_F(ImageWindowPeakList, AltShiftOnATransformAddsTheSpotWhereItIsShown)
{
    std::vector<float> v(64 * 64);
    const double twoPi = 2.0 * std::acos(-1.0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            v[std::size_t(y) * 64 + x] = float(std::cos(twoPi * (5 * x + 3 * y) / 64.0));
    auto* wave = new TImage(64, 64, kPixelFloat32, v.data());
    wave->SetName(QStringLiteral("wave"));
    wave->Display();
    TImageWindow* source = wave->GetWindowAs<TImageWindow>();
    ASSERT_NE(source, nullptr);
    const int before = ImageWindowList().size();
    ASSERT_TRUE(testsupport::TriggerReachableItem(source, "actionFFT"));
    ASSERT_EQ(ImageWindowList().size(), before + 1);
    fWindow = ImageWindowList().last();
    ASSERT_TRUE(fWindow->Image()->IsComplex());
    fWindow->resize(400, 400);
    fList = new TPeakList;
    TPeak seed(10, 10, 0.0f); // a peak to press on: the press selects the list
    fList->AddPeak(&seed);
    fWindow->AddDisplayObject(fList);
    const double spot = 64.0 * 64.0 / 2.0;
    const double expected =
        fWindow->Image()->GetComplexDisplayMode() == kShowModulusSquared ? spot * spot : spot;

    Press(10, 10);
    ASSERT_TRUE(fList->IsSelected());
    Press(37 + 2.4, 35 - 1.6, Qt::AltModifier | Qt::ShiftModifier);
    ASSERT_EQ(fList->GetCount(), 2);
    EXPECT_EQ(fList->GetPeak(0)->x, 37.0);
    EXPECT_EQ(fList->GetPeak(0)->y, 35.0);
    EXPECT_NEAR(fList->GetPeak(0)->value, expected, 1e-3 * expected);
}

QStringList gPeakListLog;
void RecordPeakListLog(const QString& text) { gPeakListLog << text; }

// The elliptical fit reads a spiral of radius 20 about each peak: of the
// peaks at (20, 19), (41, 22) and (30, 45) only the second lies more than
// 20 pixels inside every edge of the 64 x 64 image. The other two stay
// unfitted, and the log says so.
TEST_F(ImageWindowPeakList, EllipticalFitLogsThePeaksLeftAtTheBorder)
{
    gPeakListLog.clear();
    SetLogHandler(&RecordPeakListLog);
    Choose(QStringLiteral("Fit to Elliptical Gaussians"));
    RightClick();
    SetLogHandler(nullptr);
    const QString log = gPeakListLog.join(QString());
    EXPECT_TRUE(log.contains(QStringLiteral("2 of 3 peaks were not fitted: they lie within 20 pixels of the image "
                                            "border, where the fit box would reach past it")))
        << log.toStdString();

    // A fit that fails (a peak on flat data) is logged as every fit is, and
    // then its reason.
    auto* flat = new TImage(64, 64, kPixelFloat32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            flat->SetPixel(x, y, 10.0f);
    flat->Display();
    fWindow = flat->GetWindowAs<TImageWindow>();
    ASSERT_NE(fWindow, nullptr);
    fWindow->resize(400, 400);
    fList = new TPeakList;
    TPeak middle(32, 32, 10.0f);
    fList->AddPeak(&middle);
    fWindow->AddDisplayObject(fList);
    gPeakListLog.clear();
    SetLogHandler(&RecordPeakListLog);
    Choose(QStringLiteral("Fit to Elliptical Gaussians"));
    RightClick();
    SetLogHandler(nullptr);
    const QString flatLog = gPeakListLog.join(QString());
    const qsizetype fitted = flatLog.indexOf(QStringLiteral("Fitted Peak #1 (chisq="));
    const qsizetype refused = flatLog.indexOf(QStringLiteral(" Peak at (32,32) NOT FITTED"));
    EXPECT_GE(fitted, 0) << flatLog.toStdString();
    EXPECT_GT(refused, fitted) << flatLog.toStdString();
    // With no fit accepted the user's peak stays where it was marked.
    ASSERT_EQ(fList->GetCount(), 1);
    EXPECT_EQ(fList->GetPeak(0)->x, 32.0);
    EXPECT_EQ(fList->GetPeak(0)->y, 32.0);
}

// Windows that keep results for the peaks listen for edits: both elliptical
// fits (real and complex) tell them.
TEST_F(ImageWindowPeakList, FitsAndSnapsTellListenersThePeaksChanged)
{
    struct EditListener : TListener {
        int edits = 0;
        bool HandleMessage(TMessage* message) override
        {
            if (message->code == TPeakList::kPeaksEditedCode)
                ++edits;
            return false;
        }
    };
    EditListener real;
    real.ListenForCode(fList, TPeakList::kPeaksEditedCode);
    Choose(QStringLiteral("Fit to Elliptical Gaussians"));
    RightClick();
    EXPECT_EQ(real.edits, 1);
    Choose(QStringLiteral("Raw peaks (Pixel position)"));
    RightClick();
    EXPECT_EQ(real.edits, 2);

    // The spots as the real part of a complex image.
    const TImage* spots = fWindow->Image();
    auto* wave = new TImage(64, 64, kPixelComplex32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            wave->GetArray()->At(x, y)[0] = spots->GetPixelValue(x, y);
    wave->Display();
    fWindow = wave->GetWindowAs<TImageWindow>();
    ASSERT_NE(fWindow, nullptr);
    fWindow->resize(400, 400);
    fList = new TPeakList;
    TPeak middle(std::round(kSpots[1][0]), std::round(kSpots[1][1]), 100.0f);
    fList->AddPeak(&middle);
    fWindow->AddDisplayObject(fList);
    EditListener complex;
    complex.ListenForCode(fList, TPeakList::kPeaksEditedCode);
    bool enabled = false;
    Choose(QStringLiteral("Fit to Complex Elliptical Gaussians"), &enabled);
    RightClick();
    EXPECT_TRUE(enabled);
    EXPECT_EQ(complex.edits, 1);
}

TEST_F(ImageWindowPeakList, TheLatticeToolMakesOneLatticeAtThePress)
{
    SetCurrentTool(18);
    QTest::mouseClick(fWindow, Qt::LeftButton, Qt::NoModifier, At(16, 40));
    TLattice* first = fWindow->Lattice();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->origin.x, 16);
    EXPECT_EQ(first->origin.y, 40);
    EXPECT_EQ(GetCurrentTool(), 0) << "back to the pointer";
    SetCurrentTool(18);
    QTest::mouseClick(fWindow, Qt::LeftButton, Qt::NoModifier, At(48, 20));
    EXPECT_EQ(fWindow->DisplayObjects()->FindOfType(TLattice::kLatticeKind, 1), nullptr) << "one lattice per window";
    EXPECT_EQ(fWindow->Lattice()->origin.x, 48);
}

TEST_F(ImageWindowPeakList, LatticeTipsStepTheirCountWithCtrlAndTheOriginDrags)
{
    auto* lattice = new TLattice(FPoint{10, 50}, FPoint{20, 0}, FPoint{0, -20});
    fWindow->AddDisplayObject(lattice);
    // Ctrl on the tip of U (Alt is often the window manager's): one more
    // vector in the same span; with Shift one fewer.
    Press(30, 50, Qt::ControlModifier);
    EXPECT_EQ(lattice->numLatticeVectorsU, 2);
    EXPECT_NEAR(lattice->u.x, 10.0, 1e-9);
    Press(30, 50, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(lattice->numLatticeVectorsU, 1);
    // A drag of the origin handle moves the lattice.
    QTest::mousePress(fWindow, Qt::LeftButton, Qt::NoModifier, At(10, 50));
    QMouseEvent move(QEvent::MouseMove, QPointF(At(14, 47)), fWindow->mapToGlobal(QPointF(At(14, 47))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(fWindow, &move);
    QTest::mouseRelease(fWindow, Qt::LeftButton, Qt::NoModifier, At(14, 47));
    EXPECT_NEAR(lattice->origin.x, 14.0, 1.0);
    EXPECT_NEAR(lattice->origin.y, 47.0, 1.0);
    EXPECT_EQ(lattice->GetHandleMode(), 0) << "the drag ends with the release";
}

// A double click with the pointer goes to the selected object: the lattice
// opens its edit dialog (a peak list beside it stays as it was).
TEST_F(ImageWindowPeakList, DoubleClickOnTheLatticeOpensItsEditDialog)
{
    auto* lattice = new TLattice(FPoint{10, 50}, FPoint{20, 0}, FPoint{0, -20});
    fWindow->AddDisplayObject(lattice);
    QStringList dialogs;
    SetModalDialogHook([&](QDialog* d) {
        dialogs << QString::fromLatin1(d->metaObject()->className());
        return int(QDialog::Rejected);
    });
    // The events of a double click, as the window gets them.
    const QPointF at(At(10, 50));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons down = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, fWindow->mapToGlobal(at), Qt::LeftButton, down, Qt::NoModifier);
        QApplication::sendEvent(fWindow, &e);
    }
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs.first(), QString("TEditLatticeDialog"));
    EXPECT_TRUE(lattice->IsSelected());
    EXPECT_EQ(fList->GetCount(), 3);
}

// Accepting the dialog opened by a double-click ends as the edit command
// does: the information window describes the lattice.
TEST_F(ImageWindowPeakList, DoubleClickOnTheLatticeDescribesItAfterTheDialog)
{
    TInfoWindow info;
    TInfoWindow* saved = gInfoWindow;
    gInfoWindow = &info;
    auto* lattice = new TLattice(FPoint{10, 50}, FPoint{20, 0}, FPoint{0, -20});
    fWindow->AddDisplayObject(lattice);
    int accepted = 0;
    SetModalDialogHook([&](QDialog* d) {
        if (QString::fromLatin1(d->metaObject()->className()) != QStringLiteral("TEditLatticeDialog"))
            return int(QDialog::Rejected);
        ++accepted;
        return int(QDialog::Accepted);
    });
    const QPointF at(At(10, 50));
    auto send = [&](QEvent::Type type) {
        const Qt::MouseButtons down = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, fWindow->mapToGlobal(at), Qt::LeftButton, down, Qt::NoModifier);
        QApplication::sendEvent(fWindow, &e);
    };
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress})
        send(type);
    ASSERT_TRUE(lattice->IsSelected());
    info.SetObjectText(QString()); // what the presses described
    send(QEvent::MouseButtonDblClick);
    send(QEvent::MouseButtonRelease);
    gInfoWindow = saved;
    EXPECT_EQ(accepted, 1);
    char described[256] = {};
    lattice->GetDescription(described);
    EXPECT_TRUE(info.ObjectText().startsWith(QStringLiteral("Lattice"))) << info.ObjectText().toStdString();
    EXPECT_EQ(info.ObjectText().toStdString(), std::string(described));
}

TEST_F(ImageWindowPeakList, ParabolicFitAndGaussianFitReachTheSpotCentres)
{
    Choose(QStringLiteral("Parabolic fit to nearest neighbors"));
    RightClick();
    for (int i = 0; i < 3; ++i) {
        const auto& s = kSpots[2 - i]; // the list holds the last added first
        EXPECT_NEAR(fList->GetPeak(i)->x, s[0], 0.15) << i; // a parabola on a Gaussian
        EXPECT_NEAR(fList->GetPeak(i)->y, s[1], 0.15) << i;
    }
    Choose(QStringLiteral("Fit to Gaussians"));
    RightClick();
    ASSERT_EQ(fList->GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        double best = 1e9;
        for (const auto& s : kSpots)
            best = std::min(best, std::hypot(fList->GetPeak(i)->x - s[0], fList->GetPeak(i)->y - s[1]));
        EXPECT_LT(best, 0.02) << i;
    }
}

TEST_F(ImageWindowPeakList, MenuFiltersFollowTheSelectionAndTheLattice)
{
    bool enabled = true;
    Choose(QStringLiteral("Remove Peaks Inside Selection"), &enabled);
    RightClick();
    EXPECT_FALSE(enabled) << "no selection yet";
    Choose(QStringLiteral("Remove Peaks AT Lattice Points..."), &enabled);
    RightClick();
    EXPECT_FALSE(enabled) << "no lattice yet";

    fWindow->SetCurrentSelection(new TSelection(TDoubleRect{10.0, 10.0, 30.0, 50.0})); // holds spots 0 and 1
    Choose(QStringLiteral("Remove Peaks Inside Selection"), &enabled);
    RightClick();
    EXPECT_TRUE(enabled);
    ASSERT_EQ(fList->GetCount(), 1);
    EXPECT_EQ(fList->GetPeak(0)->x, std::round(kSpots[2][0]));
    EXPECT_FALSE(fList->IsSelected());

    // A lattice through the remaining peak; the tolerance is asked in percent.
    // Its handles (origin and tips) lie away from the peak the right click hits.
    fWindow->AddDisplayObject(new TLattice(FPoint{2, 3}, FPoint{7, 0}, FPoint{0, 7}));
    SetModalDialogHook([](QDialog* d) {
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("valueString"));
        EXPECT_EQ(edit ? edit->text() : QString(), "15");
        return int(QDialog::Rejected);
    });
    Choose(QStringLiteral("Remove Peaks AT Lattice Points..."));
    RightClick();
    EXPECT_EQ(fList->GetCount(), 1) << "Cancel removes nothing";
    SetModalDialogHook([](QDialog*) { return int(QDialog::Accepted); });
    Choose(QStringLiteral("Remove Peaks AT Lattice Points..."));
    RightClick();
    EXPECT_EQ(fList->GetCount(), 0);
}

TEST_F(ImageWindowPeakList, TableRowsFollowPressesOnPeaks)
{
    Choose(QStringLiteral("Show Peaks in Table"));
    RightClick();
    TTable* table = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = dynamic_cast<TTable*>(w); t && t->windowTitle().contains(QStringLiteral("Peak List")))
            table = t;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Rows(), 3);
    EXPECT_EQ(table->GetColumnTitle(3), "Height");
    float x = 0;
    ASSERT_TRUE(table->GetCellValue({1, 1}, &x));
    EXPECT_EQ(x, float(std::round(kSpots[2][0])));
    fList->SetSelected(true);
    Press(kSpots[1][0], kSpots[1][1]);
    EXPECT_EQ(table->RememberedRow(), 2) << "the peak's row, counted from 1";
    delete table;
}

// A press or right-click callback installed on the list takes the event in
// place of the list's own handling.
TEST_F(ImageWindowPeakList, InstalledCallbacksTakePressesAndMenus)
{
    static int presses = 0, menus = 0;
    presses = menus = 0;
    fList->SetMouseDownCallback([](TObject*, QMouseEvent*, int) {
        ++presses;
        return true;
    });
    fList->SetContextMenuCallback([](TObject*, QContextMenuEvent*) {
        ++menus;
        return true;
    });
    bool menuShown = false;
    SetPopupMenuHook([&menuShown](QMenu*) -> QAction* {
        menuShown = true;
        return nullptr;
    });
    fList->SetSelected(true);
    Press(kSpots[1][0], kSpots[1][1]);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(fList->selectedIndex, -1) << "the list's own select did not run";
    Press(kSpots[1][0], kSpots[1][1], Qt::AltModifier);
    EXPECT_EQ(fList->GetCount(), 3) << "nor its delete";
    RightClick();
    EXPECT_EQ(menus, 1);
    EXPECT_FALSE(menuShown) << "the list's own menu did not open";
}

} // namespace image_window_peak_list
