// What an image does with the mouse tools, the wheel, keys and its context menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <cmath>
#include <memory>

#include "core/TObjectInfo.h"
#include "core/ui/PopupMenuRunner.h"
#include "image/ImageEventSeams.h"
#include "image/ui/ImageContextMenu.h"
#include "image/ImageSeams.h"
#include "image/TImage.h"

namespace {

// A window of a given kind code that paints nowhere.
class FakeHost : public TObjectHost {
public:
    // The code is a four-character constant such as 'iwnd' or 'wind'. It reaches the image through
    // the windowKind hook set up in the fixture, while HostKind() answers Window for every code.
    explicit FakeHost(std::uint32_t kind) : kind(kind) {}
    Kind HostKind() const override { return Kind::Window; }
    QWidget* HostWidget() override { return &widget; }
    double HostZoom() const override { return 1.0; }
    QRect GetDrawingRect() override { return QRect(0, 0, 500, 500); }
    void AddDisplayObject(TObject*) override {}
    std::uint32_t kind;
    QWidget widget;
};

// A selection that records what the image asks of it.
class FakeSelection : public TObject {
public:
    // The rectangle is what Contains() tests, so it decides whether a press counts as inside. The
    // counter is optional and lets a test see that the image has deleted its selection.
    explicit FakeSelection(QRect r, int* destroyed = nullptr) : destroyed(destroyed) { fRect = r; }
    ~FakeSelection() override
    {
        if (destroyed)
            ++*destroyed;
    }
    bool Contains(QPoint p) override { return fRect.contains(p); }
    // Answering true takes the event, which lets a test tell the selection's answer from the
    // image's own.
    bool MouseDown(QMouseEvent*, int tool) override
    {
        lastDownTool = tool;
        return true;
    }
    bool MouseMove(QMouseEvent*, int tool) override
    {
        lastMoveTool = tool;
        return true;
    }
    // -1 is no tool number used here, so it means that the call has not arrived.
    int lastDownTool = -1;
    int lastMoveTool = -1;
    // Borrowed, not owned: the counter has to live until the selection is gone, because the
    // destructor writes through it.
    int* destroyed;
};

// Local and global position are the same point, and the left button is both the cause of the event
// and held down, for moves too.
QMouseEvent Mouse(QEvent::Type type, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    return QMouseEvent(type, QPointF(p), QPointF(p), Qt::LeftButton, Qt::LeftButton, mods);
}

// The step travels as the vertical angle delta, with the pixel delta left empty. A usual wheel
// notch is 120, in eighths of a degree.
QWheelEvent Wheel(int delta)
{
    return QWheelEvent(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
}

// The pixels form a ramp x + y, so the display has contrast to show. The rectangle starts at the
// origin with one point per pixel, which lets the tests read pointer positions as pixel positions.
std::unique_ptr<TImage> Image(int w, int h, bool complex = false)
{
    auto image = std::make_unique<TImage>(w, h, kPixelFloat32, nullptr, 90.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->SetPixel(x, y, float(x + y));
    if (complex)
        image->MakeComplex();
    image->SetRect(QRect(0, 0, w, h));
    return image;
}

// Searches depth first and compares the whole text, so "Paste" does not find "Paste Into". A
// submenu's own title is tried before its entries, and null means that no such entry exists at any
// level.
QAction* FindAction(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        if (a->text() == text)
            return a;
        if (a->menu())
            if (QAction* inner = FindAction(a->menu(), text))
                return inner;
    }
    return nullptr;
}

// Saves and restores every hook the tests touch.
class ImageEvents : public ::testing::Test {
protected:
    // The hooks are shared by the whole process, so the old ones are saved before anything is
    // replaced. The event hooks then start from defaults with only windowKind set, and a test that
    // needs more adds to a copy of the current set.
    void SetUp() override
    {
        savedEvents = ImageEventHooks();
        savedWindows = ImageWindowHooks();
        TImageEventHooks h;
        // The cast holds only because every host in these tests is a FakeHost; another TObjectHost
        // would be read as the wrong type.
        h.windowKind = [](TObjectHost* host) { return static_cast<FakeHost*>(host)->kind; };
        SetImageEventHooks(h);
        InstallImageContextMenu();
    }
    // Clearing the popup hook matters as much as restoring the rest: several tests install lambdas
    // that refer to their own locals, which no longer exist at this point.
    void TearDown() override
    {
        SetImageEventHooks(savedEvents);
        SetImageWindowHooks(savedWindows);
        SetPopupMenuHook({});
    }
    TImageEventHooks savedEvents;
    TImageWindowHooks savedWindows;
};

TEST_F(ImageEvents, ZoomToolFactorFollowsModifiers)
{
    // Shift picks 2 in place of 1.1 and Alt inverts the factor: 1 / 1.1 = 0.9090909 and 1 / 2 =
    // 0.5.
    struct Case {
        Qt::KeyboardModifiers mods;
        float factor;
    } cases[] = {{Qt::NoModifier, 1.1f},
                 {Qt::ShiftModifier, 2.0f},
                 {Qt::AltModifier, 0.9090909f},
                 {Qt::AltModifier | Qt::ShiftModifier, 0.5f}};
    for (const Case& c : cases) {
        // Each case gets a fresh image, since zoom factors would otherwise multiply from one case
        // to the next.
        auto image = Image(200, 100);
        QMouseEvent e = Mouse(QEvent::MouseButtonPress, QPoint(50, 50), c.mods);
        EXPECT_TRUE(image->MouseDown(&e, 1));
        EXPECT_FLOAT_EQ(image->GetOwnZoom(), c.factor) << int(c.mods);
    }
    // The application's flags count as well as the event's.
    TImageEventHooks h = ImageEventHooks();
    // The event below carries no modifier, so the factor 1 / 1.1 can only come from this hook.
    // Starting from the current hooks keeps windowKind in place.
    h.altKeyDown = [] { return true; };
    SetImageEventHooks(h);
    auto image = Image(200, 100);
    QMouseEvent e = Mouse(QEvent::MouseButtonPress, QPoint(50, 50));
    image->MouseDown(&e, 1);
    EXPECT_FLOAT_EQ(image->GetOwnZoom(), 1.0f / 1.1f);
}

TEST_F(ImageEvents, ToolAnswersWithoutSelection)
{
    auto image = Image(20, 10);
    QMouseEvent e = Mouse(QEvent::MouseButtonPress, QPoint(5, 5));
    EXPECT_FALSE(image->MouseDown(&e, 0));
    EXPECT_TRUE(image->MouseDown(&e, 19));
    EXPECT_FALSE(image->MouseDown(&e, 7));
    // No line traces until the selections module installs them.
    EXPECT_FALSE(image->MouseDown(&e, 26));
    EXPECT_EQ(image->GetSelection(), nullptr);
    // A callback answers instead.
    image->SetMouseDownCallback([](TObject*, QMouseEvent*, int) { return true; });
    // Tool 7 was refused a few lines above, so the true here is the callback's answer.
    EXPECT_TRUE(image->MouseDown(&e, 7));
}

TEST_F(ImageEvents, PointerToolHandsPressesToTheSelection)
{
    auto image = Image(100, 100);
    // The image takes the selection over and deletes it, so the raw pointer is good only while the
    // selection stays set.
    auto* sel = new FakeSelection(QRect(10, 10, 20, 20));
    image->SetSelection(sel);
    QMouseEvent inside = Mouse(QEvent::MouseButtonPress, QPoint(15, 15));
    EXPECT_TRUE(image->MouseDown(&inside, 0));
    EXPECT_EQ(sel->lastDownTool, 0);
    EXPECT_TRUE(sel->IsSelected());

    QMouseEvent move = Mouse(QEvent::MouseMove, QPoint(16, 16));
    const QRect before = image->GetRect();
    // The press inside made the selection the target, so the move goes to it and the image's own
    // rectangle must not follow.
    EXPECT_TRUE(image->MouseMove(&move, 0));
    EXPECT_EQ(sel->lastMoveTool, 0);
    EXPECT_EQ(image->GetRect(), before);

    QMouseEvent outside = Mouse(QEvent::MouseButtonPress, QPoint(80, 80));
    // A press outside the selection deselects it but does not remove it, and the event counts as
    // not handled.
    EXPECT_FALSE(image->MouseDown(&outside, 0));
    EXPECT_FALSE(sel->IsSelected());
}

TEST_F(ImageEvents, CornerDragKeepsTheShape)
{
    auto image = Image(200, 100);
    image->SetSelected(true);
    // Contains() does more than answer: it sets the handle mode and notes the starting point for
    // the drag, so it has to come before MouseMove(). Mode 2 is the top-left corner.
    ASSERT_TRUE(image->Contains(QPoint(0, 0)));
    ASSERT_EQ(image->GetHandleMode(), 2);
    const QPoint bottomRight = image->GetRect().bottomRight();
    QMouseEvent up = Mouse(QEvent::MouseMove, QPoint(3, -10)); // only the height counts
    EXPECT_FALSE(image->MouseMove(&up, 0));
    // The top edge moves to -10 while the bottom stays at 99, so the height is 110. The width
    // follows from the 2:1 shape as 220, and the zoom is 110 / 100. The pointer's x of 3 plays no
    // part.
    EXPECT_EQ(image->GetRect().width(), 220);
    EXPECT_EQ(image->GetRect().height(), 110);
    EXPECT_EQ(image->GetRect().bottomRight(), bottomRight);
    EXPECT_FLOAT_EQ(image->GetOwnZoom(), 1.1f);

    // Bottom-right handle, anchor top-left: shrinking to half.
    auto other = Image(200, 100);
    other->SetSelected(true);
    // QRect's bottomRight() is the last pixel inside, here (199, 99), which is why a pointer at y
    // = 49 gives a height of 50.
    ASSERT_TRUE(other->Contains(other->GetRect().bottomRight()));
    ASSERT_EQ(other->GetHandleMode(), 6);
    QMouseEvent shrink = Mouse(QEvent::MouseMove, QPoint(150, 49));
    other->MouseMove(&shrink, 0);
    EXPECT_EQ(other->GetRect(), QRect(0, 0, 100, 50));
    EXPECT_FLOAT_EQ(other->GetOwnZoom(), 0.5f);
}

TEST_F(ImageEvents, MoveDragFollowsThePointer)
{
    auto image = Image(40, 30);
    // The hit test on the body sets mode 1, moving, and fixes (10, 10) as the point the first move
    // is measured from: (15, 7) shifts the image by (5, -3).
    ASSERT_TRUE(image->Contains(QPoint(10, 10)));
    ASSERT_EQ(image->GetHandleMode(), 1);
    QMouseEvent m1 = Mouse(QEvent::MouseMove, QPoint(15, 7));
    EXPECT_FALSE(image->MouseMove(&m1, 0));
    EXPECT_EQ(image->GetRect(), QRect(5, -3, 40, 30));
    // Each move counts from the previous pointer position. From (15, 7) to (16, 7) is one pixel,
    // so x goes from 5 to 6; measured from the press again it would reach 11.
    QMouseEvent m2 = Mouse(QEvent::MouseMove, QPoint(16, 7));
    image->MouseMove(&m2, 0);
    EXPECT_EQ(image->GetRect().topLeft(), QPoint(6, -3));
    // Other tools move nothing.
    QMouseEvent m3 = Mouse(QEvent::MouseMove, QPoint(30, 30));
    EXPECT_FALSE(image->MouseMove(&m3, 1));
    EXPECT_EQ(image->GetRect().topLeft(), QPoint(6, -3));
}

TEST_F(ImageEvents, WheelIgnoresFineStepsAndZoomsByNotches)
{
    auto image = Image(200, 100);
    const QRect before = image->GetRect();
    // A delta of 1 is far below a notch and changes neither rectangle nor zoom.
    QWheelEvent fine = Wheel(1);
    image->MouseWheel(&fine);
    EXPECT_EQ(image->GetRect(), before);
    EXPECT_FLOAT_EQ(image->GetOwnZoom(), 1.0f);

    QWheelEvent notch = Wheel(120);
    image->MouseWheel(&notch);
    // One notch multiplies the zoom by sqrt(1.2) = 1.0954, so two notches make 1.2. The sides
    // become 219.09 and 109.54, rounded to 219 and 110, about an unchanged centre.
    EXPECT_NEAR(image->GetOwnZoom(), std::sqrt(1.2), 1e-6);
    EXPECT_EQ(image->GetRect().width(), 219);
    EXPECT_EQ(image->GetRect().height(), 110);
    EXPECT_EQ(image->GetRect().center(), before.center());
    EXPECT_TRUE(notch.isAccepted());

    // The opposite notch divides by the same factor, and the rounding on the way up leaves no
    // trace in the size.
    QWheelEvent back = Wheel(-120);
    image->MouseWheel(&back);
    EXPECT_NEAR(image->GetOwnZoom(), 1.0, 1e-6);
    EXPECT_EQ(image->GetRect().size(), before.size());
}

TEST_F(ImageEvents, ZoomDoubleClickRestoresTheExtentAboutTheCentre)
{
    auto image = Image(200, 100);
    // The zoom makes the rectangle differ from the image's own extent, so the double click has
    // something to restore.
    image->Zoom(2.0f);
    const QPoint centre = image->GetRect().center();
    QMouseEvent e = Mouse(QEvent::MouseButtonDblClick, centre);
    EXPECT_TRUE(image->MouseDoubleClick(&e, 1));
    EXPECT_FLOAT_EQ(image->GetOwnZoom(), 1.0f);
    EXPECT_EQ(image->GetRect().size(), QSize(200, 100));
    // An even size has no middle pixel: the centre may move by half a pixel.
    EXPECT_LE(std::abs(image->GetRect().center().x() - centre.x()), 1);
    EXPECT_LE(std::abs(image->GetRect().center().y() - centre.y()), 1);
    EXPECT_TRUE(image->MouseDoubleClick(&e, 5));
}

TEST_F(ImageEvents, KeysDeleteAndNudgeTheSelection)
{
    auto image = Image(50, 50);
    int destroyed = 0;
    QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier);
    QKeyEvent ctrlX(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);

    // Without a selection neither Delete nor an arrow key is taken, which leaves them free for
    // others.
    EXPECT_FALSE(image->KeyDown(&del));
    EXPECT_FALSE(image->KeyDown(&left));

    image->SetSelection(new FakeSelection(QRect(10, 10, 5, 5), &destroyed));
    // X deletes only together with Ctrl; alone it is refused and the selection stays.
    EXPECT_FALSE(image->KeyDown(&x));
    EXPECT_NE(image->GetSelection(), nullptr);
    EXPECT_FALSE(image->KeyDown(&other));
    EXPECT_TRUE(image->KeyDown(&left));
    EXPECT_TRUE(image->KeyDown(&down));
    // Each arrow key moves by one pixel, with y growing downwards: Left takes x from 10 to 9 and
    // Down takes y from 10 to 11.
    EXPECT_EQ(image->GetSelection()->GetRect().topLeft(), QPoint(9, 11));
    EXPECT_TRUE(image->KeyDown(&ctrlX));
    EXPECT_EQ(image->GetSelection(), nullptr);
    EXPECT_EQ(destroyed, 1);

    image->SetSelection(new FakeSelection(QRect(10, 10, 5, 5), &destroyed));
    EXPECT_TRUE(image->KeyDown(&del));
    // Both selections share the counter, so 2 stands for one deletion by Ctrl+X and one by Delete.
    EXPECT_EQ(destroyed, 2);
}

TEST_F(ImageEvents, LineTraceStartsAndEndsThroughTheSelectionsModule)
{
    // These are static so that the hook lambdas can use them without a capture. The first is the
    // answer finishLineTrace gives, the second the last tool the image asked for.
    static bool accept = false;
    static int tool = -1;
    TImageEventHooks h = ImageEventHooks();
    // The new trace is a one-pixel selection at the press point, and the image owns it from then
    // on.
    h.createLineTrace = [](const QPoint& p, TImage*) -> TObject* { return new FakeSelection(QRect(p, QSize(1, 1))); };
    h.finishLineTrace = [](TObject*, TImage*) { return accept; };
    h.setCurrentTool = [](int t) { tool = t; };
    SetImageEventHooks(h);

    auto image = Image(50, 50);
    int destroyed = 0;
    image->SetSelection(new FakeSelection(QRect(1, 1, 3, 3), &destroyed));
    QMouseEvent press = Mouse(QEvent::MouseButtonPress, QPoint(20, 20));
    // Starting a trace replaces the selection already there: the old one is destroyed once and the
    // new one is selected at once.
    EXPECT_TRUE(image->MouseDown(&press, 26));
    EXPECT_EQ(destroyed, 1);
    ASSERT_NE(image->GetSelection(), nullptr);
    EXPECT_TRUE(image->GetSelection()->IsSelected());

    accept = false;
    // When finishLineTrace answers false the image drops the trace and leaves the current tool
    // alone, so tool keeps its -1.
    image->MouseUp(&press, 26);
    EXPECT_EQ(image->GetSelection(), nullptr); // too short: gone
    EXPECT_EQ(tool, -1);

    image->MouseDown(&press, 26);
    accept = true;
    image->MouseUp(&press, 0); // other tools leave it
    EXPECT_FALSE(image->GetSelection()->IsCompleted());
    // Only a release with tool 26 ends the trace. Once accepted it is marked completed and the
    // image switches back to tool 0, the pointer.
    image->MouseUp(&press, 26);
    ASSERT_NE(image->GetSelection(), nullptr);
    EXPECT_TRUE(image->GetSelection()->IsCompleted());
    EXPECT_EQ(tool, 0);
}

TEST_F(ImageEvents, ContextMenuNeedsAWindow)
{
    auto image = Image(10, 10);
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));
    bool shown = false;
    SetPopupMenuHook([&](QMenu*) {
        shown = true;
        return nullptr;
    });
    // The image has no window here, so the call is refused before a menu reaches the popup hook.
    EXPECT_FALSE(image->ContextMenu(&e));
    EXPECT_FALSE(shown);
}

TEST_F(ImageEvents, ImageWindowMenuEnablesPasteByTheClipboard)
{
    // Stands in for the clipboard. It does not own the image it points to, which lives in the loop
    // below for one round only.
    static TObject* scrap = nullptr;
    TImageEventHooks h = ImageEventHooks();
    h.firstScrapObject = [] { return scrap; };
    SetImageEventHooks(h);

    // The kind 'iwnd' leads to the menu with paste and extract entries. The window is declared
    // before the image so that it is destroyed after it.
    FakeHost window('iwnd');
    auto image = Image(64, 32, true);
    image->SetWindow(&window);
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));

    // Filled anew by the popup hook each time a menu opens. The answers are copied out because the
    // entries belong to the menu.
    struct Seen {
        bool paste, pasteInto;
        QString pasteIntoText;
        bool hasExtract, hasModes;
    } seen{};
    SetPopupMenuHook([&](QMenu* menu) -> QAction* {
        QAction* paste = FindAction(menu, "Paste");
        // The entry changes its text with its state, "Paste Into Image" when possible and "Paste
        // Into" otherwise, so both texts are tried.
        QAction* into = FindAction(menu, "Paste Into Image");
        if (!into)
            into = FindAction(menu, "Paste Into");
        seen = {paste && paste->isEnabled(), into && into->isEnabled(), into ? into->text() : QString(),
                FindAction(menu, "Extract Modulus Square") != nullptr, FindAction(menu, "Display Phase") != nullptr};
        // A null answer means that the menu was closed without a choice; ContextMenu() still
        // returns true, since the menu was shown.
        return nullptr;
    });

    // The target is 64 x 32. Pasting into it needs both sides strictly smaller, so 64 x 16 fails
    // on the width and 32 x 32 on the height, while plain paste needs only an object on the
    // clipboard.
    struct Case {
        int w, h;
        bool paste, into;
    } cases[] = {
        {0, 0, false, false},   // empty clipboard
        {64, 16, true, false},  // as wide, though lower
        {32, 32, true, false},  // as high
        {63, 31, true, true},   // strictly smaller
    };
    for (const Case& c : cases) {
        std::unique_ptr<TImage> clip = c.w ? Image(c.w, c.h) : nullptr;
        scrap = clip.get();
        EXPECT_TRUE(image->ContextMenu(&e));
        EXPECT_TRUE(e.isAccepted());
        EXPECT_EQ(seen.paste, c.paste) << c.w << "x" << c.h;
        EXPECT_EQ(seen.pasteInto, c.into) << c.w << "x" << c.h;
        EXPECT_EQ(seen.pasteIntoText, c.into ? "Paste Into Image" : "Paste Into");
        EXPECT_TRUE(seen.hasExtract);
        EXPECT_TRUE(seen.hasModes);
    }
    // A clipboard object that is not a raster image never pastes into.
    auto plot = Image(8, 8);
    // At 8 x 8 the object would fit, so the refusal rests on the display type alone.
    plot->SetDisplayType(kLinePlotDisplay);
    EXPECT_FALSE(PasteIntoPossible(image.get(), plot.get()));
    // The last clipboard image was destroyed with its round of the loop, so the pointer is cleared
    // before another menu asks for it.
    scrap = nullptr;

    // A real image offers no complex entries.
    auto real = Image(64, 32);
    real->SetWindow(&window);
    real->ContextMenu(&e);
    EXPECT_FALSE(seen.hasExtract);
    EXPECT_FALSE(seen.hasModes);
}

TEST_F(ImageEvents, ImageWindowMenuEntriesReachTheWindow)
{
    // Counts in two scales: 1 for each time the window is asked to connect the menu, 100 for each
    // time the phase entry fires. One menu with one choice gives 101.
    static int connected = 0;
    static TImageWindowMenuActions got;
    TImageEventHooks h = ImageEventHooks();
    h.connectImageWindowMenu = [](TObjectHost*, const TImageWindowMenuActions& a) {
        ++connected;
        got = a;
        QObject::connect(a.displayMode[1], &QAction::triggered, [] { connected += 100; });
    };
    SetImageEventHooks(h);
    FakeHost window('iwnd');
    auto image = Image(16, 16, true);
    image->SetWindow(&window);
    // Returning an entry plays the part of the user choosing it.
    SetPopupMenuHook([](QMenu* menu) { return FindAction(menu, "Display Phase"); });
    const int modeBefore = image->GetComplexDisplayMode();
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));
    EXPECT_TRUE(image->ContextMenu(&e));
    EXPECT_EQ(connected, 101);
    // The stored pointers are only tested for null, as the entries may be gone together with their
    // menu.
    EXPECT_TRUE(got.copy && got.paste && got.pasteInto && got.extract[4]);
    // The slot does the work, not the image.
    EXPECT_EQ(image->GetComplexDisplayMode(), modeBefore);
}

TEST_F(ImageEvents, WidgetMenuSwitchesTheComplexDisplayMode)
{
    static int controlForced = 0;
    TImageWindowHooks w = ImageWindowHooks();
    // Only forced updates are counted, so the 1 expected below means exactly one of them.
    w.updateControlWindow = [](TImage*, bool force) { controlForced += force ? 1 : 0; };
    SetImageWindowHooks(w);

    // In a window of kind 'wind' the image carries out the choice itself, whereas in an 'iwnd'
    // window the connected slot does.
    FakeHost widget('wind');
    auto image = Image(16, 16, true);
    image->SetWindow(&widget);
    image->SetShown(true);
    image->RebuildDisplay(true);
    // Held by value, since the switch rebuilds the display and a pointer would show the new
    // picture or a deleted one.
    const QImage modulus = *image->GetDisplayPicture();
    // Starts as true so that the later check for false also proves that the popup hook ran.
    bool phaseChecked = true;
    SetPopupMenuHook([&](QMenu* menu) {
        QAction* phase = FindAction(menu, "Display Phase");
        phaseChecked = phase->isChecked();
        EXPECT_TRUE(FindAction(menu, "Display Modulus")->isChecked());
        EXPECT_EQ(FindAction(menu, "Extract Phase"), nullptr);
        return phase;
    });
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));
    EXPECT_TRUE(image->ContextMenu(&e));
    EXPECT_FALSE(phaseChecked);
    EXPECT_EQ(image->GetComplexDisplayMode(), kShowPhase);
    EXPECT_EQ(controlForced, 1);
    ASSERT_NE(image->GetDisplayPicture(), nullptr);
    EXPECT_NE(*image->GetDisplayPicture(), modulus);
}

TEST_F(ImageEvents, ShowInNewWindowNamesOnlySimulatedCopies)
{
    static TImage* opened = nullptr;
    TImageWindowHooks w = ImageWindowHooks();
    // Whoever opens the window receives the new image to keep, so the test deletes it after each
    // part.
    w.openWindow = [](TImage* image) { opened = image; };
    SetImageWindowHooks(w);
    SetPopupMenuHook([](QMenu* menu) { return FindAction(menu, "Show Image in new Window"); });
    FakeHost widget('wind');
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));

    auto image = Image(8, 8);
    image->SetName(QStringLiteral("original"));
    image->SetWindow(&widget);
    opened = nullptr;
    EXPECT_TRUE(image->ContextMenu(&e));
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(opened, image.get());
    // The copy of a plain image loses the name "original"; the simulated one further down keeps
    // its name.
    EXPECT_TRUE(opened->GetName().isEmpty());
    delete opened;

    // A stand-in for the simulation module's class, whose copy keeps the kind.
    struct SimulatedStandIn : TImage {
        explicit SimulatedStandIn(const TImage& pixels) : TImage(pixels) { SetType('simg'); }
        // Copying through TImage gives a plain image kind, as the last check shows, so the type
        // has to be set again here.
        SimulatedStandIn(const SimulatedStandIn& source) : TImage(source) { SetType('simg'); }
        // Without this override the copy could not keep the derived class, which the dynamic_cast
        // below looks for.
        TObject* Clone() override { return new SimulatedStandIn(*this); }
    };
    SimulatedStandIn simulated(*Image(8, 8));
    simulated.SetName(QStringLiteral("simulated"));
    simulated.SetWindow(&widget);
    // Cleared again, so that a pointer left from the first part cannot satisfy the check.
    opened = nullptr;
    simulated.ContextMenu(&e);
    // The copy is made by the image itself (a simulated image keeps its class).
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(opened, &simulated);
    EXPECT_NE(dynamic_cast<SimulatedStandIn*>(opened), nullptr);
    EXPECT_EQ(opened->GetType(), std::uint32_t('simg'));
    EXPECT_EQ(opened->GetName(), QStringLiteral("simulated"));
    delete opened;
    // A plain copy of it is a plain image.
    EXPECT_EQ(TImage(simulated).GetType(), TImage::kImageKind);
}

TEST_F(ImageEvents, SimulatedImageEntries)
{
    static bool overlay = false;
    static int live = 0;
    TImageEventHooks h = ImageEventHooks();
    // The two overlay hooks act on one flag, so choosing the entry while it is off must hand true
    // to the setter.
    h.overlayAtoms = [](TImage*) { return overlay; };
    h.setOverlayAtoms = [](TImage*, bool on) { overlay = on; };
    h.showLiveMicroscopeControl = [](TImage*) { ++live; };
    SetImageEventHooks(h);
    FakeHost widget('dspl');
    auto image = Image(8, 8);
    // The type code alone brings up the simulation entries; the object is still a plain TImage.
    image->SetType('simg');
    image->SetWindow(&widget);
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));

    SetPopupMenuHook([](QMenu* menu) { return FindAction(menu, "Overlay Atoms"); });
    image->ContextMenu(&e);
    EXPECT_TRUE(overlay);
    SetPopupMenuHook([](QMenu* menu) { return FindAction(menu, "Live Microscope Control"); });
    image->ContextMenu(&e);
    EXPECT_EQ(live, 1);
    // A projected potential has no live control: the entry is disabled.
    image->CreateInfo("potential");
    // Kind 4 marks a projected potential. The popup hook still returns the live control entry, yet
    // the count stays at 1, so being chosen is not enough for a disabled entry to act.
    image->GetInfo()->SetKind(4);
    image->ContextMenu(&e);
    EXPECT_EQ(live, 1);
}

} // namespace
