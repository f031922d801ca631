/*
 * Checks the base window and the global state around it: placement, titles and tags, menu states,
 * the routing of command codes, the scrap and the tool palette. A window enters gWindowList and
 * becomes gFrontWindow as it is built and leaves both when destroyed, so many tests simply create
 * windows and read these globals. Menu states are worked out when a menu is about to open; the
 * tests call that handler or emit the signal before they look at an action. Routing is followed
 * through a window that counts its copies and through handlers that add to a sum. Tests that set
 * global hooks or flags put them back, since later tests share them.
 */
#include "AppFixture.h"
#include "app/services/AppGlobals.h"
#include "app/QuorelApplication.h"
#include "fileformats/open/ReadImageFileData.h"
#include "app/floating/ToolWindow.h"
#include "app/window/ApplicationCommands.h"
#include "app/window/Scrap.h"
#include "app/window/TWindow.h"
#include "app/window/WindowRegistry.h"
#include "core/TDisplayObjectList.h"
#include "core/TObject.h"
#include "image/TImage.h"
#include "support/TestSupport.h"
#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <memory>

using WindowBase = ShellTest;

TEST(Cascade, StartsAt160_140AndWraps)
{
    // The position is global and moves on with each call, so it is reset before counting, and
    // again at the end for whoever places the next window.
    ResetCascadePosition();
    QList<QPoint> at;
    for (int i = 0; i < 28; ++i)
        at << TakeCascadePosition();
    EXPECT_EQ(at[0], QPoint(160, 140));
    EXPECT_EQ(at[1], QPoint(190, 170));
    // Each step adds 30 to both coordinates: 140 + 18 * 30 = 680. One more would give 710, but y
    // starts again at 90 while x goes on.
    EXPECT_EQ(at[18].y(), 680);
    EXPECT_EQ(at[19].y(), 90);  // the twentieth
    // x wraps on its own, later than y: 160 + 26 * 30 = 940, and the step to 970 becomes 180
    // instead.
    EXPECT_EQ(at[26].x(), 940);
    EXPECT_EQ(at[27].x(), 180); // the twenty-eighth
    ResetCascadePosition();
}

// A window made by another goes where it covers least of its maker: right,
// below, left, above, each kept on the screen.
TEST(Cascade, PlaceClearOfKeepsTheMakerUncovered)
{
    const QRect screen(0, 0, 1600, 1200);
    // In the first case the right edge is 160 + 882 = 1042, and 1042 + 400 still fits in 1600. In
    // the second 1042 + 600 does not, so the window goes below, at 140 + 730 = 870. The third goes
    // left, at 700 - 650 = 50, and the fourth above, at 700 - 690 = 10. In the last, each of the
    // four places, moved onto the screen, covers 200 * 300 pixels; the right one is tried first
    // and wins the tie.
    const struct {
        const char* what;
        QRect owner;
        QSize frame;
        QPoint at;
        int covered; // pixels of the owner under the new window
    } cases[] = {
        {"room on the right", {160, 140, 882, 730}, {400, 420}, {1042, 140}, 0},
        {"too wide for the right: below", {160, 140, 882, 730}, {600, 300}, {160, 870}, 0},
        {"neither: left of a window at the right edge", {700, 100, 882, 730}, {650, 700}, {50, 100}, 0},
        {"above a wide window at the bottom", {300, 700, 1300, 500}, {660, 690}, {300, 10}, 0},
        {"nowhere free: the least covered", {100, 100, 1400, 1000}, {300, 300}, {1300, 100}, 200 * 300},
    };
    for (const auto& c : cases) {
        // Names the case in the message of any check that fails below.
        SCOPED_TRACE(c.what);
        const QPoint at = PlaceClearOf(c.owner, c.frame, screen);
        EXPECT_EQ(at, c.at);
        const QRect placed(at, c.frame);
        EXPECT_TRUE(screen.contains(placed));
        const QRect covered = placed.intersected(c.owner);
        EXPECT_EQ(covered.isEmpty() ? 0 : covered.width() * covered.height(), c.covered);
    }
}

TEST_F(WindowBase, NewWindowIsPlacedRegisteredAndFront)
{
    auto w = std::make_unique<TWindow>();
    // The first cascade position together with the default size of 750 by 620.
    EXPECT_EQ(w->geometry(), QRect(160, 140, 750, 620));
    EXPECT_EQ(gFrontWindow, w.get());
    EXPECT_TRUE(gWindowList.contains(w.get()));
    // A new window has no tag yet, which its short name shows as -1.
    EXPECT_STREQ(w->ShortName(), "W-1");
    // Kept for its address alone: after the reset it is looked up in the list but not
    // dereferenced.
    TWindow* raw = w.get();
    w.reset();
    // The destructor has to clear the front window too, or commands would be sent to a freed
    // window.
    EXPECT_EQ(gFrontWindow, nullptr);
    EXPECT_FALSE(gWindowList.contains(raw));
}

// Scripts find windows by title and the Windows menu lists them by it: a
// second window given a title already shown is numbered, once its title is
// complete (a title built in steps is judged at the end).
TEST_F(WindowBase, NoTwoWindowsShareATitle)
{
    auto a = std::make_unique<TWindow>();
    auto b = std::make_unique<TWindow>();
    auto c = std::make_unique<TWindow>();
    a->SetTitle(QStringLiteral("Fitted Peaks"));
    // This window passes through another title on its way to the one already taken; only the last
    // title may count.
    b->SetTitle(QStringLiteral("Fitted"));
    b->SetTitle(QStringLiteral("Fitted Peaks"));
    c->SetTitle(QStringLiteral("Fitted Peaks"));
    // Titles are compared when events are handled, not inside SetTitle. That is what allows a
    // title to be built in steps.
    QCoreApplication::processEvents();
    EXPECT_EQ(a->windowTitle(), QStringLiteral("Fitted Peaks"));
    EXPECT_EQ(b->windowTitle(), QStringLiteral("Fitted Peaks (2)"));
    // The number 2 is taken by the window before, so the third one gets the next.
    EXPECT_EQ(c->windowTitle(), QStringLiteral("Fitted Peaks (3)"));
    // A title made in two steps keeps its final form when that is free.
    c->SetTitle(QStringLiteral("Untitled Script"));
    // Both titles are set before events are handled, so the first is not judged, and the (3) from
    // before does not stick to the new title.
    c->SetTitle(QStringLiteral("Untitled Script 1"));
    QCoreApplication::processEvents();
    EXPECT_EQ(c->windowTitle(), QStringLiteral("Untitled Script 1"));
}

TEST_F(WindowBase, TagsAreBoundedAndReleased)
{
    // Catches the alert that the tag out of range raises below, so that it can be counted.
    testsupport::AlertRecorder alerts;
    auto a = std::make_unique<TWindow>();
    auto b = std::make_unique<TWindow>();
    // Asking for -1 means any free tag: the lowest is given out, 0 to the first window and 1 to
    // the second.
    a->AssignWindowTag(-1);
    b->AssignWindowTag(-1);
    EXPECT_STREQ(a->ShortName(), "W0");
    EXPECT_STREQ(b->ShortName(), "W1");
    // Moving from 9 to 3 has to give 9 back; otherwise each change of tag would use up a place in
    // the table.
    b->SetWindowTag(9);
    b->SetWindowTag(3);
    EXPECT_FALSE(IsWindowTagUsed(9));
    EXPECT_TRUE(IsWindowTagUsed(3));
    EXPECT_EQ(b->windowTitle(), QStringLiteral("W3 : untitled"));
    b->SetWindowTag(100000); // from a script: kept inside the table
    EXPECT_STREQ(b->ShortName(), "W499");
    // One alert for the one number out of range; the valid changes before it raise none.
    EXPECT_EQ(alerts.Alerts().size(), 1);
    a.reset();
    EXPECT_FALSE(IsWindowTagUsed(0));
    // Marks the whole table as used. The window created next finds no free tag and stays at -1
    // instead of sharing one.
    for (int i = 0; i < kWindowTagCount; ++i)
        MarkWindowTag(i, true);
    auto c = std::make_unique<TWindow>();
    c->AssignWindowTag(-1);
    EXPECT_STREQ(c->ShortName(), "W-1");
}

TEST_F(WindowBase, MenuBarHoldsTheWholeForm)
{
    TWindow w;
    // The form counts all its menus, while the bar counts only the entries directly on it.
    EXPECT_EQ(w.MenuForm().MenuCount(), 34);
    EXPECT_EQ(w.menuBar()->actions().size(), 12);
    QAction* saveAs = w.FindAction("actionSave_As");
    ASSERT_NE(saveAs, nullptr);
    EXPECT_EQ(saveAs->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    // Save has no shortcut of its own, so it cannot be confused with that of Save As.
    EXPECT_TRUE(w.FindAction("actionSave")->shortcut().isEmpty());
    // Ctrl+L is on both; the base rules leave both off.
    EXPECT_EQ(w.FindAction("actionAtom_Overlay")->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
    EXPECT_EQ(w.FindAction("actionLinked_Fourier_Transform")->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
    // Qt treats a shortcut shared by two enabled actions as ambiguous and triggers neither. A
    // window may therefore enable at most one of the two, and the base window enables none.
    w.UpdateAllMenus();
    EXPECT_FALSE(w.FindAction("actionAtom_Overlay")->isEnabled());
    EXPECT_FALSE(w.FindAction("actionLinked_Fourier_Transform")->isEnabled());
    EXPECT_FALSE(w.FindAction("actionFFT")->isEnabled());
    QMenu* file = w.FindMenu("menuFILE");
    const QList<QAction*> items = file->actions();
    const int openImage = int(items.indexOf(w.FindAction("actionOpen_Image")));
    // Guards the two lookups before this index, and also catches -1, which indexOf gives for an
    // action that is not in the menu.
    ASSERT_GE(openImage, 3);
    EXPECT_TRUE(items[openImage - 1]->isSeparator());
    EXPECT_EQ(items[openImage - 2]->objectName(), QStringLiteral("actionOpen_Script_File"));
    // Actions and menus are found by object name, and the text shown can differ from it. Renaming
    // what the user sees must leave the object name alone.
    EXPECT_EQ(w.FindMenu("menuImages")->title(), QStringLiteral("Processing"));
    EXPECT_EQ(w.FindAction("actionCalculate_Incoherent_Images")->text(),
              QStringLiteral("Image(s) (incoherent summation)"));
    EXPECT_EQ(w.FindAction("actionCalculate_Frozen_Phonon_Images")->text(), QStringLiteral("Image(s) (frozen phonons)"));
}

namespace {
// The smallest display object, with a type code that can be chosen. The code is what the lookups
// and menu rules in these tests go by.
struct Probe : TObject {
    explicit Probe(std::uint32_t kind = 'tobj') { SetType(kind); }
};

// Counts Copy instead of carrying it out, so a test can tell which window a command reached and
// how often.
class CountingWindow : public TWindow {
public:
    int copies = 0;
    void doCommandCopy() override { ++copies; }
};
}

TEST_F(WindowBase, CommandsRouteByCode)
{
    CountingWindow w;
    EXPECT_TRUE(w.handleCommand('copy'));
    EXPECT_EQ(w.copies, 1);
    // Codes are four characters compared exactly: the blank at the end of this one belongs to it,
    // and neither an underscore in its place nor capitals match.
    EXPECT_TRUE(w.handleCommand('cut '));
    EXPECT_FALSE(w.handleCommand('cut_'));
    EXPECT_FALSE(w.handleCommand('CUT '));
    // Set to the opposite of what is expected, so a status call that writes nothing fails the
    // checks.
    bool enabled = true, checked = true;
    QString text = QStringLiteral("x");
    w.CommandStatus('PAST', &enabled, &checked, &text);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(text, QStringLiteral("Paste Into"));
    // An unknown code clears the text as well; the Paste Into of the call before must not remain.
    w.CommandStatus('zzzz', &enabled, &checked, &text);
    EXPECT_TRUE(text.isEmpty());
    // The outputs that the caller does not want may be null.
    w.CommandStatus('sall', &enabled, nullptr, nullptr);
    EXPECT_FALSE(enabled);
    w.AddDisplayObject(new Probe);
    w.CommandStatus('sall', &enabled, nullptr, nullptr);
    EXPECT_TRUE(enabled);
}

TEST_F(WindowBase, ApplicationChainRoutesByCode)
{
    CountingWindow front, display;
    // Set by hand, because the window built last would otherwise be in front. The order tested is
    // listener, front window, front display window, application; the first to take the code ends
    // the chain.
    gFrontWindow = &front;
    gFrontDisplayWindow = &display;
    TCommander commander;
    TListener listener;
    commander.AddListenerForCode(&listener, 'copy');
    EXPECT_EQ(RouteApplicationCommand(&commander, 'copy'), TCommandStage::Listener); // swallowed
    EXPECT_EQ(front.copies, 0);
    listener.RemoveCode('copy');
    EXPECT_EQ(RouteApplicationCommand(&commander, 'copy'), TCommandStage::FrontWindow);
    EXPECT_EQ(front.copies, 1);
    EXPECT_EQ(display.copies, 0);
    gFrontWindow = nullptr;
    EXPECT_EQ(RouteApplicationCommand(&commander, 'copy'), TCommandStage::DisplayWindow);
    EXPECT_EQ(display.copies, 1);
    // With both globals on the same window, one copy command raises the count from 1 to 2 and not
    // to 3.
    gFrontWindow = &display; // the same window is asked once
    EXPECT_EQ(RouteApplicationCommand(&commander, 'LogW'), TCommandStage::Application);
    EXPECT_EQ(RouteApplicationCommand(&commander, 'copy'), TCommandStage::FrontWindow);
    EXPECT_EQ(display.copies, 2);
    gFrontDisplayWindow = nullptr;
    EXPECT_TRUE(SendCommandToApplication('copy')); // no application object: nothing happens
}

// The application's own codes that other layers carry out are reached only
// when no listener and no window took the code; 'sytc' is taken and ignored.
TEST_F(WindowBase, OwnCodesOfOtherLayersRunWhenNoWindowTakesThem)
{
    // The handlers add 1, 10 and 100, so the sum tells which of them ran: the final 11 is one
    // 'tsto' and one 'copy', and 'sytc' has added nothing.
    int runs = 0;
    RegisterApplicationCodeHandler('copy', [&runs] { runs += 1; });
    RegisterApplicationCodeHandler('tsto', [&runs] { runs += 10; });
    RegisterApplicationCodeHandler('sytc', [&runs] { runs += 100; });
    CountingWindow front;
    gFrontWindow = &front;
    TCommander commander;
    HandleApplicationCommand(&commander, 'copy'); // the front window takes it
    EXPECT_EQ(front.copies, 1);
    EXPECT_EQ(runs, 0);
    HandleApplicationCommand(&commander, 'tsto');
    EXPECT_EQ(runs, 10);
    TListener listener;
    commander.AddListenerForCode(&listener, 'tsto');
    HandleApplicationCommand(&commander, 'tsto'); // swallowed by the listener
    EXPECT_EQ(runs, 10);
    listener.RemoveCode('tsto');
    // With no front window left, 'copy' gets past the windows and reaches its registered handler
    // for the first time.
    gFrontWindow = nullptr;
    HandleApplicationCommand(&commander, 'copy');
    HandleApplicationCommand(&commander, 'sytc');
    HandleApplicationCommand(&commander, 'zzzz'); // nobody's: dropped
    EXPECT_EQ(runs, 11);
    // An empty function removes a handler. This is needed because the handlers refer to the local
    // runs, which ends with the test; the last command checks that the removal worked.
    for (int code : {int('copy'), int('tsto'), int('sytc')})
        RegisterApplicationCodeHandler(code, {});
    HandleApplicationCommand(&commander, 'tsto');
    EXPECT_EQ(runs, 11);
}

TEST_F(WindowBase, FloatingWindowsCloseOnlyWhileQuitting)
{
    TToolWindow palette;
    palette.show();
    // A refused close returns false and leaves the palette on the screen.
    EXPECT_FALSE(palette.close());
    EXPECT_TRUE(palette.isVisible());
    // The flag is global, so it is cleared right after the one close that needs it.
    gQuitInProgress = true;
    EXPECT_TRUE(palette.close());
    gQuitInProgress = false;
}

TEST_F(WindowBase, RegionToolsNeedTheSelectionsLayer)
{
    const char* regionTools[] = {"selectionRectButton", "selectionOvalButton", "selectionPolygonButton"};
    // An empty factory stands for a program without the selections layer.
    SetSelectionFactory({});
    {
        // A palette is built anew for each state of the factory, and the block ends its life
        // before the factory changes.
        TToolWindow palette;
        for (const char* name : regionTools)
            EXPECT_FALSE(palette.findChild<QToolButton*>(name)->isEnabled()) << name;
        EXPECT_TRUE(palette.findChild<QToolButton*>("zoomButton")->isEnabled());
    }
    // The factory returns no object and need not: that one is registered is enough to enable the
    // buttons.
    SetSelectionFactory([](int, QPoint, TWindow*) -> TObject* { return nullptr; });
    {
        TToolWindow palette;
        for (const char* name : regionTools)
            EXPECT_TRUE(palette.findChild<QToolButton*>(name)->isEnabled()) << name;
    }
    SetSelectionFactory({});
}

TEST_F(WindowBase, EditMenuFollowsTheObjectList)
{
    TWindow w;
    w.on_actionEditMenuAboutToShow();
    EXPECT_FALSE(w.FindAction("actionSelect_All")->isEnabled());
    EXPECT_FALSE(w.FindAction("actionBring_To_Front")->isEnabled());
    auto* oldest = new Probe;
    // The code 'anot' marks this one as an annotation, which is what enables Remove Annotations
    // and is counted at the end.
    auto* middle = new Probe('anot');
    auto* newest = new Probe;
    w.AddDisplayObject(oldest);
    w.AddDisplayObject(middle);
    w.AddDisplayObject(newest); // selected object: the newest, at the head
    w.on_actionEditMenuAboutToShow();
    EXPECT_TRUE(w.FindAction("actionSelect_All")->isEnabled());
    EXPECT_TRUE(w.FindAction("actionRemove_Annotations")->isEnabled());
    // The selected object is already at the head, so it can move back but not forward.
    EXPECT_FALSE(w.FindAction("actionBring_To_Front")->isEnabled());
    EXPECT_TRUE(w.FindAction("actionSend_To_Back")->isEnabled());
    EXPECT_EQ(w.FindAction("actionPlace_Object_In_Window")->text(), QStringLiteral("Show Object In Separate Window"));
    // The drawn annotations are off; a text annotation keeps its own state.
    EXPECT_FALSE(w.FindAction("actionAddRectAnnotation")->isEnabled());
    // Connects the menus to their handlers; from here on emitting aboutToShow has an effect.
    w.SetupMenuCallBacks();
    // Both states are tried, since a handler that forces one of them would pass with that one
    // alone.
    for (bool state : {true, false}) {
        w.FindAction("actionAddTextAnnotation")->setEnabled(state);
        emit w.FindMenu("menuEdit")->aboutToShow();
        EXPECT_EQ(w.FindAction("actionAddTextAnnotation")->isEnabled(), state);
    }
    // Select All leaves the oldest object selected: the reverse holds.
    w.doCommandSelectAll();
    ASSERT_EQ(w.SelectedObject(), oldest);
    w.on_actionEditMenuAboutToShow();
    EXPECT_TRUE(w.FindAction("actionBring_To_Front")->isEnabled());
    EXPECT_TRUE(w.FindAction("actionBring_Forward")->isEnabled());
    EXPECT_FALSE(w.FindAction("actionSend_To_Back")->isEnabled());
    EXPECT_FALSE(w.FindAction("actionSend_Backward")->isEnabled());
    w.SetTitle(QStringLiteral("Log"));
    w.on_actionFileMenuAboutToShow();
    EXPECT_EQ(w.FindAction("actionSave")->text(), QStringLiteral("Save \"Log\"..."));
    EXPECT_EQ(w.CountAnnotations(), 1);
    // Only the middle object goes; of the three, the oldest and the newest remain.
    w.RemoveAnnotations();
    EXPECT_EQ(w.CountAnnotations(), 0);
    EXPECT_EQ(w.DisplayObjects()->GetCount(), 2);
}

// Opening Processing in a plain window turns off the raw export submenu of
// File and leaves the stack submenu on; the View submenus stay the View
// menu's, which turns them off as it opens.
TEST_F(WindowBase, ProcessingMenuSetsSubmenusOfOtherMenus)
{
    TWindow w;
    w.SetupMenuCallBacks();
    // Both submenus start in the state opposite to the expected one, so the test sees the menu
    // change them.
    w.FindMenu("menuExport_Raw_Data_As")->setEnabled(true);
    w.FindMenu("menuImage_Stack")->setEnabled(false);
    emit w.FindMenu("menuImages")->aboutToShow();
    EXPECT_FALSE(w.FindMenu("menuExport_Raw_Data_As")->isEnabled());
    EXPECT_TRUE(w.FindMenu("menuImage_Stack")->isEnabled());
    const char* viewSubmenus[] = {"menuImage_Representation", "menuColor_Mode", "menuComplex_Display_Mode"};
    for (const char* m : viewSubmenus)
        w.FindMenu(m)->setEnabled(true);
    emit w.FindMenu("viewMenu")->aboutToShow();
    for (const char* m : viewSubmenus)
        EXPECT_FALSE(w.FindMenu(m)->isEnabled()) << m;
}

TEST_F(WindowBase, DisplayObjectsOfAKindInOrderOfAddition)
{
    // The window keeps the newest object at the head of its list, yet objects of one kind come
    // back oldest first. The object of another kind in between must be left out.
    TWindow w;
    auto* first = new Probe('pkLs');
    auto* other = new Probe;
    auto* second = new Probe('pkLs');
    w.AddDisplayObject(first);
    w.AddDisplayObject(other);
    w.AddDisplayObject(second); // the selected object
    const std::vector<TObject*> lists = w.DisplayObjectsOfKind('pkLs');
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0], first);
    EXPECT_EQ(lists[1], second);
    // Removing a kind frees its objects, keeps the others and forgets a
    // selection among the removed.
    w.RemoveDisplayObjectsOfKind('pkLs');
    EXPECT_TRUE(w.DisplayObjectsOfKind('pkLs').empty());
    EXPECT_EQ(w.DisplayObjects()->GetCount(), 1);
    EXPECT_EQ(w.FindDisplayObject('tobj'), other);
    w.on_actionEditMenuAboutToShow(); // reads the selected object: must not touch a freed one
    EXPECT_FALSE(w.FindAction("actionBring_To_Front")->isEnabled());
}

TEST(AnnotationGeometry, CentreAndHalfSizes)
{
    const auto b = TWindow::AnnotationBox(750, 620);
    // The centre is half the size less one: 750 / 2 - 1 = 374 and 620 / 2 - 1 = 309.
    EXPECT_EQ(b.cx, 374);
    EXPECT_EQ(b.cy, 309);
    EXPECT_EQ(b.c, 30);
    EXPECT_EQ(b.d, 40);
    // c is the half height and d the half width, so the box spans 374 - 40 to 374 + 40 and 309 -
    // 30 to 309 + 30.
    EXPECT_EQ(b.cx - b.d, 334); // rectangle (334, 279)-(414, 339)
    EXPECT_EQ(b.cy - b.c, 279);
    // In a window only 50 wide the box shrinks, here to a half height of 20.
    EXPECT_EQ(TWindow::AnnotationBox(50, 620).c, 20);
}

TEST_F(WindowBase, ScrapHoldsOneObjectAndShowingKeepsIt)
{
    PutOnScrap(new Probe);
    // The second object replaces the first instead of joining it.
    PutOnScrap(new Probe('pict'));
    EXPECT_TRUE(ScrapHasObjects());
    EXPECT_EQ(FirstScrapObject()->GetType(), std::uint32_t('pict'));
    FirstScrapObject()->SetRect(QRect(0, 0, 20, 10));
    TIntRect b;
    // The right and bottom edges lie just past the rectangle, at 20 and 10; QRect's own right()
    // would give 19.
    GetScrapBounds(&b);
    EXPECT_EQ(b.right, 20);
    EXPECT_EQ(b.bottom, 10);
    ShowClipboardWindow();
    EXPECT_TRUE(ScrapHasObjects());
    // Goes through a copy of the list, because each deleted window takes itself out of
    // gWindowList.
    for (TWindow* w : QList<TWindow*>(gWindowList))
        delete w;
    ClearScrap();
}

TEST_F(WindowBase, ClipboardWindowOfAnImageIsItsDisplayPictureSize)
{
    auto* image = new TImage(240, 120, kPixelFloat32);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 240; ++x)
            image->SetPixel(x, y, float(x));
    image->BuildDisplayImage(true);
    ASSERT_NE(image->GetDisplayPicture(), nullptr);
    const QSize picture = image->GetDisplayPicture()->size();
    // A rectangle unlike the picture in place and size, so a window that took its size from the
    // object would fail below.
    image->SetRect(QRect(50, 60, 64, 32)); // shown elsewhere at another size
    PutOnScrap(image);
    // The list as it was, so that the new window can be told by its absence from it.
    const QList<TWindow*> before(gWindowList);
    ShowClipboardWindow();
    TWindow* shown = nullptr;
    for (TWindow* w : QList<TWindow*>(gWindowList))
        if (!before.contains(w))
            shown = w;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("Application Clipboard"));
    EXPECT_EQ(shown->geometry(), QRect(QPoint(200, 200), picture));
    ASSERT_EQ(shown->DisplayObjects()->GetCount(), 1);
    // The object in the clipboard window starts at the origin with the picture's size and does not
    // keep the rectangle set above.
    EXPECT_EQ(shown->DisplayObjects()->Get(0)->GetRect(), QRect(QPoint(0, 0), picture));
    delete shown;
    ClearScrap();
}

TEST_F(WindowBase, ToolPaletteKeepsTheCurrentTool)
{
    // Without a palette the current tool reads as 0.
    EXPECT_EQ(GetCurrentTool(), 0);
    SetCurrentTool(5); // no palette: nothing
    ShowRotateToolIcon();
    ShowLineTraceToolIcon();
    EXPECT_EQ(GetCurrentTool(), 0);
    {
        TToolWindow palette;
        // Fifteen buttons in three rows of five, in a fixed 152 x 100 window.
        EXPECT_EQ(palette.size(), QSize(152, 100));
        EXPECT_EQ(palette.minimumSize(), palette.maximumSize());
        const QList<QToolButton*> buttons = palette.findChildren<QToolButton*>();
        EXPECT_EQ(buttons.size(), 15);
        for (const char* row : {"horizontalLayout", "horizontalLayout_2", "horizontalLayout_3"}) {
            auto* h = palette.findChild<QHBoxLayout*>(QLatin1String(row));
            ASSERT_TRUE(h) << row;
            int inRow = 0;
            // A layout may also hold spacers, whose widget is null; the cast then gives null and
            // they are not counted.
            for (int i = 0; i < h->count(); ++i)
                inRow += qobject_cast<QToolButton*>(h->itemAt(i)->widget()) ? 1 : 0;
            EXPECT_EQ(inRow, 5) << row;
        }
        for (QToolButton* b : buttons) {
            EXPECT_EQ(b->size(), QSize(30, 30)) << b->objectName().toStdString();
            EXPECT_EQ(b->iconSize(), QSize(32, 32)) << b->objectName().toStdString();
        }
        EXPECT_TRUE(palette.ButtonForTool(0)->isChecked());
        // The pointer, selection and ruler buttons look checked when selected.
        auto looks = [&](int tool, QIcon::Mode mode, QIcon::State state) {
            // Compared as images, because QImage compares pixels.
            return palette.ButtonForTool(tool)->icon().pixmap(QSize(32, 32), mode, state).toImage();
        };
        for (int tool : {0, 2, 11, 4, 5})
            EXPECT_EQ(looks(tool, QIcon::Selected, QIcon::Off), looks(tool, QIcon::Normal, QIcon::On)) << tool;
        // A button without this treatment, to show that the two looks are not equal for every
        // button.
        EXPECT_NE(looks(20, QIcon::Selected, QIcon::Off), looks(20, QIcon::Normal, QIcon::On));

        // Tool 9 is set but 26 is read back: both numbers lead to the line trace button, and the
        // button's own number is the one kept.
        SetCurrentTool(9);
        EXPECT_EQ(GetCurrentTool(), 26);
        QToolButton* lineTrace = palette.findChild<QToolButton*>(QStringLiteral("lineTraceToolButton"));
        EXPECT_EQ(palette.CurrentButton(), lineTrace);
        EXPECT_TRUE(lineTrace->isChecked());
        // Tools the dialogs choose have no button: none is current, the
        // checked one stays shown.
        for (int tool : {3, 6, 14}) {
            SetCurrentTool(tool);
            EXPECT_EQ(GetCurrentTool(), tool);
            EXPECT_EQ(palette.CurrentButton(), nullptr) << tool;
            EXPECT_EQ(palette.ButtonForTool(tool), nullptr) << tool;
        }
        EXPECT_TRUE(lineTrace->isChecked());
        // Choosing a tool that has a button moves the check mark, which the tools without one left
        // in place.
        SetCurrentTool(0);
        EXPECT_EQ(palette.CurrentButton(), palette.ButtonForTool(0));
        EXPECT_TRUE(palette.ButtonForTool(0)->isChecked());
        EXPECT_FALSE(lineTrace->isChecked());

        // The rotate picture changes the look only: a click still gives 26.
        ShowRotateToolIcon();
        lineTrace->click();
        EXPECT_EQ(GetCurrentTool(), 26);
        // A click on the checked button keeps it checked.
        lineTrace->click();
        EXPECT_TRUE(lineTrace->isChecked());
        EXPECT_EQ(GetCurrentTool(), 26);
        SetCurrentTool(0);
    }
    // The palette holds the current tool; once it is destroyed the tool reads as 0 again.
    EXPECT_EQ(GetCurrentTool(), 0);
}

TEST_F(WindowBase, FinderFilesDispatchBySuffix)
{
    // The result is 2 for an image, 1 for an .at file, 3 for .s and .txt, and 0 for a file that is
    // not opened. Case does not matter, but the suffix has to match in full: .tif is taken and
    // .tiff is not.
    EXPECT_EQ(FinderFileKind(QStringLiteral("/d/Sample.TIF")), 2);
    EXPECT_EQ(FinderFileKind(QStringLiteral("/d/si.at")), 1);
    EXPECT_EQ(FinderFileKind(QStringLiteral("/d/sample.tiff")), 0);
    EXPECT_EQ(FinderFileKind(QStringLiteral("/d/data.h5")), 0);
    EXPECT_EQ(FinderFileKind(QStringLiteral("/d/noSuffix")), 0);
    EXPECT_EQ(FinderFileKind(QStringLiteral("/d/run.s")), 3);
    EXPECT_EQ(FinderFileKind(QStringLiteral("/d/Script.TXT")), 3);
    // The two functions have to agree: a suffix dispatched as an image needs a reader, or opening
    // the file would lead nowhere.
    for (const char* name : {"/d/v.mrc", "/d/a.dm3", "/d/a.dm4", "/d/a.ser", "/d/a.tif", "/d/a.ebn"}) {
        EXPECT_NE(ReaderForSuffix(QString::fromLatin1(name)), ImageFileReader::None) << name;
        EXPECT_EQ(FinderFileKind(QString::fromLatin1(name)), 2) << name;
    }
    // No reader takes ".map" by its suffix, so it is not opened either.
    for (const char* name : {"/d/emd_3197.map", "/d/V.MAP"}) {
        EXPECT_EQ(ReaderForSuffix(QString::fromLatin1(name)), ImageFileReader::None) << name;
        EXPECT_EQ(FinderFileKind(QString::fromLatin1(name)), 0) << name;
    }
    testsupport::AlertRecorder alerts;
    // The path lies in the test's own directory and no such file was made. The missing file must
    // give exactly one alert, whose number is checked before the first is read.
    OpenImageFromPath(fDir.filePath(QStringLiteral("gone.mrc")));
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts()[0], QStringLiteral("The file no longer exists at the specified location"));
}
