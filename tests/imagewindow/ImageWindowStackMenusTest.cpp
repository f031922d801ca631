// The pop-up menus and paging keys of stack images and volume sections, and
// Copy's question on them, used as a user does: right clicks and key
// presses go to the window, menu choices are made through the popup hook
// and dialogs are answered through the modal-dialog hook.
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QGroupBox>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/floating/ToolWindow.h"
#include "app/services/RecentFiles.h"
#include "app/window/Scrap.h"
#include "core/TListArray.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/PopupMenuRunner.h"
#include "fileformats/open/TIERecord.h"
#include "image/ImageEventSeams.h"
#include "image/ImageSeams.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "imagewindow/dialogs/TCopyImageStackOptionDialog.h"
#include "overlays/selections/TSelection.h"
#include "peaks/PeakFiles.h"
#include "plots/TGraphWindow.h"
#include "plots/TTable.h"
#include "stack/StackSeams.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"
#include "support/MenuWalk.h"
#include "support/TestSupport.h"

namespace {

// Drives pop-up menus, paging keys and Copy on windows showing small stacks and volumes whose
// pixel values encode their position, so one pixel tells which frame or section is on screen. The
// fixture's builders make the window, RightClick records the menu and picks an item by its text,
// and AnswerWith installs the reply to the modal dialogs that follow. Results are then read from
// the list of image windows, the scrap, the top-level widgets or files in a temporary directory.
// Hooks, the scrap and the window list are shared by the whole program, so TearDown clears them
// after each test.
struct TStackMenuItem {
    QString text;
    bool enabled = false;
    bool checked = false;
    // QAction makes a tool tip from its own text when none has been set, so a tip that differs
    // from the text is one given on purpose, such as the reason an item is off.
    QString tip;
};

// Holds the state of one test: googletest builds a new fixture object for each, so the recorded
// menu and the temporary directory are not carried over. What lives outside the object, namely
// hooks, scrap and windows, is reset by SetUp and TearDown.
class StackMenusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs without a
        // directory for its settings and saved files.
        ASSERT_TRUE(fDir.isValid());
        SetSettingsFileForTests(fDir.filePath(QStringLiteral("settings.ini")));
        InstallImageWindows();
        ClearScrap();
    }
    void TearDown() override
    {
        // Hooks go first. They may hold lambdas that refer to locals of the finished test body,
        // and nothing done further down should be able to call into them.
        SetPopupMenuHook({});
        SetModalDialogHook({});
        ClearScrap();
        // Tables are gathered before the first is deleted, because deleting widgets changes the
        // set of top-level widgets. QPointer turns null if a table dies along with another one,
        // and deleting null does nothing.
        QList<QPointer<QWidget>> tables;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TTable*>(w))
                tables << w;
        for (const QPointer<QWidget>& table : tables)
            delete table.data();
        // The loop walks a copy of the window list, so a window leaving the list as it is deleted
        // does not upset the iteration. The modified mark is cleared before each deletion.
        for (TImageWindow* w : QList<TImageWindow*>(ImageWindowList())) {
            w->SetModified(false);
            delete w;
        }
        // Undoes the redirection made in SetUp while the directory still exists. QTemporaryDir
        // removes it later, when the fixture itself is destroyed.
        SetSettingsFileForTests(QString());
    }

    // A stack of images of constant value base + i, shown in a window.
    static TImageWindow* ShowStack(int count, int w, int h, const char* name, bool complex = false)
    {
        auto* stack = new TImageStack();
        stack->SetName(QString::fromLatin1(name));
        for (int i = 0; i < count; ++i) {
            // A complex pixel takes two floats, so the buffer doubles and both parts get the same
            // value: frame 0 holds 1 + 1i, frame 1 holds 2 + 2i. The cast to size_t makes the
            // product be computed in that type rather than in int.
            std::vector<float> v(std::size_t(w) * h * (complex ? 2 : 1), float(i + 1));
            stack->Add(new TStackImage(stack, w, h, v.data(), complex ? kPixelComplex32 : kPixelFloat32));
        }
        stack->SetCurrentImage(0);
        stack->Display();
        // The window is reached through the stack's host widget. If there is no host, or it is of
        // another class, the result is null, which is why callers check it with ASSERT_NE before
        // going on.
        auto* window = stack->GetWindow() ? dynamic_cast<TImageWindow*>(stack->GetWindow()->HostWidget()) : nullptr;
        if (window) {
            window->show();
            window->ResetView();
        }
        return window;
    }

    // A volume of nz sections, section z holding the value z + 1.
    static TImageWindow* ShowVolume(int nz, const char* name)
    {
        // Sections are 8 wide and 6 high, so each takes 48 floats and section z begins at offset z
        // * 48; section 2, for example, fills 96 to 143 with the value 3. The 48 in the loops has
        // to follow if these sizes change.
        auto* volume = new TImage3D(8, 6, nz, TArray3D::kReal);
        float* d = volume->GetData()->Data();
        for (int z = 0; z < nz; ++z)
            for (int i = 0; i < 48; ++i)
                d[std::size_t(z) * 48 + i] = float(z + 1);
        volume->SetName(QString::fromLatin1(name));
        TSectionImage* section = volume->Display();
        // Null when the volume gives no section or the section has no image window, so callers
        // test the result first.
        auto* window = section ? section->GetWindowAs<TImageWindow>() : nullptr;
        if (window) {
            window->show();
            window->ResetView();
        }
        return window;
    }

    // Relies on new windows being added at the end of the list. Tests mostly check that the count
    // grew by one before using it, since otherwise it would hand back an older window.
    static TImageWindow* Newest() { return ImageWindowList().isEmpty() ? nullptr : ImageWindowList().last(); }
    // Gives null for a null window, a window without an image, or an image that belongs to no
    // stack, so it also serves to tell a stack frame from a plain image.
    static TImageStack* StackOf(TImageWindow* w) { return w && w->Image() ? w->Image()->GetOwningStack() : nullptr; }
    static TImage3D* VolumeOf(TImageWindow* w)
    {
        // dynamic_cast passes a null image through as null, so a window without an image and one
        // showing something other than a section both end in a null volume.
        auto* s = w ? dynamic_cast<TSectionImage*>(w->Image()) : nullptr;
        return s ? s->GetVolume() : nullptr;
    }

    // Flattens the menu depth first: a submenu's entries take the place of the submenu itself,
    // whose own title is not recorded. The order on screen is kept, so the first element of the
    // result is the first real command.
    static void CollectItems(QMenu* menu, std::vector<TStackMenuItem>& out)
    {
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            if (a->menu()) {
                CollectItems(a->menu(), out);
                continue;
            }
            // The braces fill TStackMenuItem by position, so their order has to match the order of
            // its fields.
            out.push_back({a->text(), a->isEnabled(), a->isChecked(), a->toolTip()});
        }
    }

    // A right click in the middle of the window's image; the hook picks the
    // item named (submenus too) when it is enabled and records the menu.
    void RightClick(TImageWindow* w, const QString& pick)
    {
        // The record of the previous click is dropped first. If no menu comes up, fShown stays
        // false and the list stays empty, so an old menu cannot be mistaken for a new one.
        fItems.clear();
        fShown = false;
        SetPopupMenuHook([this, pick](QMenu* menu) -> QAction* {
            fShown = true;
            // The items are recorded before the pick is carried out. Check marks and enabled
            // states in fItems are therefore those the user saw, not those that result from the
            // choice.
            CollectItems(menu, fItems);
            // findChildren searches all levels below the menu, which is how entries of submenus
            // are reached. Actions that open a submenu are passed over, and a disabled item is
            // never picked, just as a user could not choose it.
            for (QAction* a : menu->findChildren<QAction*>())
                if (!a->menu() && a->text() == pick && a->isEnabled()) {
                    // Does both things a real choice does in Qt: the action is triggered, which
                    // also flips a checkable item, and it is returned as the menu's answer.
                    a->trigger();
                    return a;
                }
            return nullptr;
        });
        // The event needs the point twice, in window and in screen coordinates. sendEvent delivers
        // it at once, so the menu has been shown and answered by the time the next line removes
        // the hook.
        const QPoint p(w->width() / 2, w->height() / 2);
        QContextMenuEvent e(QContextMenuEvent::Mouse, p, w->mapToGlobal(p));
        QApplication::sendEvent(w, &e);
        SetPopupMenuHook({});
    }

    // The pointer leads into fItems and is valid until the next RightClick, which clears that
    // list. Null means no such item was in the menu, so a test asserts on it before reading
    // fields. With equal texts the first one wins.
    const TStackMenuItem* Item(const QString& text) const
    {
        for (const TStackMenuItem& i : fItems)
            if (i.text == text)
                return &i;
        return nullptr;
    }

    // keyClick sends both a press and a release straight to the window, so the result can be
    // checked on the next line.
    static void Press(TImageWindow* w, Qt::Key key) { QTest::keyClick(w, key); }

    static bool Trigger(TImageWindow* w, const char* action)
    {
        const bool reached = testsupport::TriggerReachableItem(w, action);
        // ASSERT macros work only in functions returning void, so the failure is noted here with
        // EXPECT and the result returned. Callers that cannot go on without the command wrap the
        // call in ASSERT_TRUE.
        EXPECT_TRUE(reached) << action;
        return reached;
    }

    // The hook stays in place for later dialogs until it is replaced or TearDown removes it. Tests
    // let fill capture their locals by reference, so no dialog may open once those locals are
    // gone.
    static void AnswerWith(const std::function<void(QDialog*)>& fill, int result = QDialog::Accepted)
    {
        // The code that opened the dialog gets the given result whatever fill did to the dialog. A
        // fill that calls accept() runs the dialog's own acceptance as well; an empty one leaves
        // the preset fields as they are.
        SetModalDialogHook([fill, result](QDialog* d) {
            if (fill)
                fill(d);
            return result;
        });
    }

    QTemporaryDir fDir;
    std::vector<TStackMenuItem> fItems;
    bool fShown = false;
};

TEST_F(StackMenusTest, RealStackMenuOffersTheStackCommandsAndSaysWhyOthersAreOff)
{
    // Without the 3D views (another test of this program may have installed
    // them); they come back afterwards.
    struct TWithoutVolumeViews {
        // This initialiser runs before the constructor body, so the handlers are saved before they
        // are changed. The destructor puts them back on every way out of the test, including the
        // early return of a failed ASSERT.
        TStackMenuHandlers saved = StackMenuHandlers();
        TWithoutVolumeViews()
        {
            TStackMenuHandlers h = saved;
            h.showVolume = nullptr;
            h.createIsoSurface = nullptr;
            SetStackMenuHandlers(h);
        }
        ~TWithoutVolumeViews() { SetStackMenuHandlers(saved); }
    } withoutViews;
    // The size matters: 16 x 12 is not square, which is what turns the Fourier alignment item off
    // and gives it the tip checked at the end.
    TImageWindow* w = ShowStack(3, 16, 12, "series.mrc");
    ASSERT_NE(w, nullptr);
    RightClick(w, QString());
    ASSERT_TRUE(fShown);
    ASSERT_FALSE(fItems.empty());
    EXPECT_EQ(fItems.front().text, QStringLiteral("Align Stack..."));
    // These are expected on for a real stack with no selection. The extraction item reads "from
    // Volume..." for that reason, and its selection wording is checked to be absent below.
    const char* enabled[] = {"Create Stack Average", "Save Stack...", "Save Stack Images As Raw Data...",
                             "Save Stack Images As TIFF...", "Save Stack Images As Movie...",
                             "Extract New Stack from Volume...", "Get Stack Info"};
    for (const char* text : enabled) {
        const TStackMenuItem* i = Item(QLatin1String(text));
        ASSERT_TRUE(i) << text;
        EXPECT_TRUE(i->enabled) << text;
    }
    EXPECT_FALSE(Item(QStringLiteral("Display Phase"))) << "no display modes for a real stack";
    EXPECT_FALSE(Item(QStringLiteral("Extract New Stack from Selection")));
    // Views not built are off and say why; a non-square stack says so.
    for (const char* text : {"Show 3D Volume representation of Image", "Create Iso-Surface of Image Volume...",
                             "Align Using Fourier Phases..."}) {
        const TStackMenuItem* i = Item(QLatin1String(text));
        ASSERT_TRUE(i) << text;
        EXPECT_FALSE(i->enabled) << text;
        EXPECT_FALSE(i->tip.isEmpty()) << text;
    }
    EXPECT_EQ(Item(QStringLiteral("Align Using Fourier Phases..."))->tip, QStringLiteral("Needs square images"));
}

// The menu is recorded before the pick is carried out, so the first click still shows Display
// Modulus checked although it chooses Display Phase. The new check mark is visible only in the
// menu of the second click.
TEST_F(StackMenusTest, AverageAndDisplayModesFromTheMenu)
{
    TImageWindow* w = ShowStack(3, 8, 8, "trio", true);
    ASSERT_NE(w, nullptr);
    RightClick(w, QStringLiteral("Display Phase"));
    ASSERT_TRUE(Item(QStringLiteral("Display Modulus")));
    EXPECT_TRUE(Item(QStringLiteral("Display Modulus"))->checked);
    ASSERT_TRUE(Item(QStringLiteral("Real Part")));
    // The mode chosen on the displayed frame has to reach all three frames, since otherwise the
    // display would change its kind while paging. Mode 2 is what Display Phase sets.
    TImageStack* stack = StackOf(w);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(stack->GetImage(i)->GetComplexDisplayMode(), 2) << i;
    RightClick(w, QString());
    EXPECT_TRUE(Item(QStringLiteral("Display Phase"))->checked);

    // Frames of 1, 2 and 3 have the mean 2, which equals the middle frame, so the name is checked
    // too: it tells the average from a mere copy of that frame.
    TImageWindow* real = ShowStack(3, 8, 8, "values");
    const int before = ImageWindowList().size();
    RightClick(real, QStringLiteral("Create Stack Average"));
    ASSERT_EQ(ImageWindowList().size(), before + 1);
    TImage* average = Newest()->Image();
    EXPECT_EQ(average->GetName(), QStringLiteral("Average Image From values"));
    EXPECT_FLOAT_EQ(average->GetPixelValue(3, 3), 2.0f); // (1 + 2 + 3) / 3
}

// A selection drawn on a stack frame retitles the extraction item as the
// button comes up, and a click without a drag (which drops the selection)
// titles it back.
TEST_F(StackMenusTest, DrawnSelectionRetitlesTheExtractionItemAtOnce)
{
    // The current tool is kept in a tool window, so the test supplies one of its own. The global
    // points at this local object, and the former pointer is put back at the end of the test.
    TToolWindow tools;
    TToolWindow* savedTools = gToolWindow;
    gToolWindow = &tools;
    TImageWindow* w = ShowStack(3, 64, 64, "series.mrc");
    ASSERT_NE(w, nullptr);
    // Menus are refreshed once to fix the starting title. The test does not refresh them again, so
    // the later changes of the title have to come from the mouse events themselves.
    w->UpdateAllMenus();
    QAction* extract = w->FindAction("actionExtract_Volume_to_New_Stack");
    ASSERT_NE(extract, nullptr);
    ASSERT_EQ(extract->text(), QStringLiteral("Extract New Stack from Volume..."));
    // Takes a position in image coordinates. ObjectToScreen converts it in place, and the offset
    // of the central widget is then added because the event goes to the window, whose origin lies
    // outside the image area.
    auto send = [w](QEvent::Type type, QPointF image, Qt::MouseButtons buttons) {
        w->ObjectToScreen(image);
        const QPointF at = image + w->centralWidget()->geometry().topLeft();
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    SetCurrentTool(2);
    // A drag needs moves between press and release. The release carries NoButton as the held
    // buttons, since Qt leaves out the button just let go from that state.
    send(QEvent::MouseButtonPress, QPointF(8, 8), Qt::LeftButton);
    send(QEvent::MouseMove, QPointF(20, 20), Qt::LeftButton);
    send(QEvent::MouseMove, QPointF(40, 30), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPointF(40, 30), Qt::NoButton);
    ASSERT_NE(w->CurrentSelection(), nullptr);
    EXPECT_EQ(extract->text().toStdString(), "Extract New Stack from Selection");
    // The tool is set again so that the click is made with the same tool whatever was current
    // after the drawing. Press and release share one point, so no rectangle is spanned and the
    // selection goes.
    SetCurrentTool(2);
    send(QEvent::MouseButtonPress, QPointF(50, 50), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPointF(50, 50), Qt::NoButton);
    ASSERT_EQ(w->CurrentSelection(), nullptr);
    EXPECT_EQ(extract->text().toStdString(), "Extract New Stack from Volume...");
    SetCurrentTool(0);
    gToolWindow = savedTools;
}

// Covers the rule that sides differing by at most 1 are meant as a square and get an even side,
// while a larger difference is left alone. So 103 x 103 becomes 102 x 102, but 101 x 103 keeps
// both its odd sides.
TEST_F(StackMenusTest, ExtractionFromASelectionSquaresNearlySquareRectangles)
{
    TImageWindow* w = ShowStack(4, 200, 200, "crystal.mrc");
    ASSERT_NE(w, nullptr);
    const struct {
        TDoubleRect rect; // top, left, bottom, right
        int width, height;
    } cases[] = {
        {{10.0, 20.0, 110.0, 121.0}, 100, 100}, // 101 x 100: square of 100
        {{10.0, 20.0, 113.0, 121.0}, 101, 103}, // differ by 2: kept
        {{10.0, 20.0, 113.0, 123.0}, 102, 102}, // 103 x 103: even side 102
    };
    for (const auto& c : cases) {
        w->SetCurrentSelection(new TSelection(c.rect));
        // Each case leaves its new window open, so the count is taken anew on every pass.
        const int before = ImageWindowList().size();
        RightClick(w, QStringLiteral("Extract New Stack from Selection"));
        ASSERT_EQ(ImageWindowList().size(), before + 1);
        TImageStack* cut = StackOf(Newest());
        ASSERT_NE(cut, nullptr);
        ASSERT_EQ(cut->GetCount(), 4);
        // The last of the four frames is examined: its value 4 shows that the frames kept their
        // order and that the cut reached the end of the stack. The new name drops the source's
        // ".mrc".
        EXPECT_EQ(cut->GetImage(3)->Width(), c.width);
        EXPECT_EQ(cut->GetImage(3)->Height(), c.height);
        EXPECT_FLOAT_EQ(cut->GetImage(3)->GetPixelValue(0, 0), 4.0f);
        EXPECT_EQ(cut->GetName(), QStringLiteral("Extracted Stack From crystal"));
    }
}

TEST_F(StackMenusTest, ExtractionFromTheVolumeTakesTheDialogsRangesInEitherOrder)
{
    TImageWindow* w = ShowStack(6, 12, 8, "run.mrc");
    ASSERT_NE(w, nullptr);
    QString title;
    // The fields x2 and z2 are checked before they are changed, so the preset end of each range is
    // seen to be the full 12 columns and 6 images.
    AnswerWith([&title](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Extract New Stack From Existing Stack"));
        title = d->findChild<QLineEdit*>("title")->text();
        EXPECT_EQ(d->findChild<QLineEdit*>("x2")->text(), QStringLiteral("12"));
        EXPECT_EQ(d->findChild<QLineEdit*>("z2")->text(), QStringLiteral("6"));
        // The column range is given backwards and past the edge: 50 and 10 are put in order and 50
        // is cut to the width 12, which leaves columns 10 and 11. Rows stay as preset. Images 0 to
        // 3 end before index 3, giving three.
        d->findChild<QLineEdit*>("x1")->setText("50");
        d->findChild<QLineEdit*>("x2")->setText("10");
        d->findChild<QLineEdit*>("z1")->setText("0");
        d->findChild<QLineEdit*>("z2")->setText("3");
        d->accept();
    });
    const int before = ImageWindowList().size();
    RightClick(w, QStringLiteral("Extract New Stack from Volume..."));
    ASSERT_EQ(ImageWindowList().size(), before + 1);
    EXPECT_EQ(title, QStringLiteral("Extracted Stack From run"));
    TImageStack* out = StackOf(Newest());
    ASSERT_EQ(out->GetCount(), 3); // images 1 to 3
    EXPECT_EQ(out->GetImage(0)->Width(), 2); // columns 10 and 11
    EXPECT_FLOAT_EQ(out->GetImage(2)->GetPixelValue(0, 0), 3.0f);

    // The recorder is created after the successful extraction, so it holds just what the next
    // attempts raise. Equal ends, 7 and 7, span no columns, and this is answered with one message
    // and no new window.
    testsupport::AlertRecorder alerts;
    AnswerWith([](QDialog* d) {
        d->findChild<QLineEdit*>("x1")->setText("7");
        d->findChild<QLineEdit*>("x2")->setText("7");
        d->accept();
    });
    RightClick(w, QStringLiteral("Extract New Stack from Volume..."));
    EXPECT_EQ(ImageWindowList().size(), before + 1);
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts().front(), QStringLiteral("Width must be greater than zero"));
    // Cancel makes nothing.
    AnswerWith(nullptr, QDialog::Rejected);
    RightClick(w, QStringLiteral("Extract New Stack from Volume..."));
    EXPECT_EQ(ImageWindowList().size(), before + 1);
}

// Columns past 32767 are taken as typed, not wrapped or lost.
TEST_F(StackMenusTest, ExtractionFromTheVolumeReachesColumnsPast32767)
{
    // One row keeps the images small while the width passes the largest signed 16-bit number. Held
    // in 16 bits, 33000 would turn into -32536 and the range would be lost.
    TImageWindow* w = ShowStack(2, 33000, 1, "line");
    ASSERT_NE(w, nullptr);
    AnswerWith([](QDialog* d) {
        EXPECT_EQ(d->findChild<QLineEdit*>("x2")->text(), QStringLiteral("33000"));
        d->findChild<QLineEdit*>("x1")->setText("32000");
        d->accept();
    });
    testsupport::AlertRecorder alerts;
    const int before = ImageWindowList().size();
    RightClick(w, QStringLiteral("Extract New Stack from Volume..."));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
    ASSERT_EQ(ImageWindowList().size(), before + 1);
    TImageStack* out = StackOf(Newest());
    ASSERT_EQ(out->GetCount(), 2);
    // The width shows that both ends were kept, 33000 - 32000 = 1000, and the pixel at column 999
    // that the data extends to the last column.
    EXPECT_EQ(out->GetImage(1)->Width(), 1000); // columns 32000 to 32999
    EXPECT_FLOAT_EQ(out->GetImage(1)->GetPixelValue(999, 0), 2.0f);
}

// The pop-up menu's save dialogs start at the stack's name (not at the file
// it came from) with the file's suffix, in a dialog over the window; an
// unnamed stack starts at "untitled", its raw files at the size alone.
TEST_F(StackMenusTest, SaveDialogsStartAtTheStacksNameOverTheWindow)
{
    TImageWindow* named = ShowStack(2, 12, 8, "crystal.mrc");
    TImageWindow* unnamed = ShowStack(2, 512, 512, "");
    ASSERT_TRUE(named && unnamed);
    // The file name is set to something other than the stack's name so that the two can be told
    // apart in the proposals. The name is set after it, so it holds whatever the file name call
    // does to the name.
    StackOf(named)->SetFileName(fDir.filePath(QStringLiteral("source.mrc")));
    StackOf(named)->SetName(QStringLiteral("crystal.mrc"));
    const struct {
        TImageWindow* window;
        const char* item;
        const char* start;
    } cases[] = {
        {named, "Save Stack...", "crystal.mrc"},
        {named, "Save Stack Images As Raw Data...", "crystal12x8_.raw"},
        {named, "Save Stack Images As TIFF...", "crystal.tif"},
        {named, "Save Stack Images As Movie...", "crystal.mpg"},
        {unnamed, "Save Stack...", "untitled.mrc"},
        {unnamed, "Save Stack Images As Raw Data...", "512x512_.raw"},
        {unnamed, "Save Stack Images As TIFF...", "untitled.tif"},
    };
    for (const auto& c : cases) {
        // Both are reset on each pass. If an item opened no file dialog, the values stay empty and
        // the checks fail instead of passing on the previous item's answers.
        QString start;
        QWidget* parent = nullptr;
        AnswerWith([&](QDialog* d) {
            // Dialogs other than file dialogs are turned down without a record. As the result is
            // Rejected, no item gets as far as writing a file.
            if (auto* files = qobject_cast<QFileDialog*>(d)) {
                start = QFileInfo(files->selectedFiles().value(0)).fileName();
                parent = files->parentWidget();
            }
        }, QDialog::Rejected);
        RightClick(c.window, QLatin1String(c.item));
        EXPECT_EQ(start, QLatin1String(c.start)) << c.item;
        EXPECT_EQ(parent, c.window) << c.item;
    }
}

// A 3D view opened from either pop-up menu is a handled menu: the window
// that passed the event repaints after it.
TEST_F(StackMenusTest, ThreeDViewsFromThePopUpMenusAnswerHandled)
{
    // The handlers below capture nothing, so the count they share is a static. It outlives the
    // test body and is therefore set to zero before use, which matters when tests are repeated in
    // one process.
    static int sOpened = 0;
    struct TRecordingViews {
        TStackMenuHandlers saved = StackMenuHandlers();
        TRecordingViews()
        {
            TStackMenuHandlers h = saved;
            h.showVolume = [](TImage3D*, TImageStack*) { ++sOpened; };
            h.createIsoSurface = [](TImage3D*, TImageStack*) { ++sOpened; };
            SetStackMenuHandlers(h);
        }
        ~TRecordingViews() { SetStackMenuHandlers(saved); }
    } views;
    sOpened = 0;
    TImageWindow* stack = ShowStack(3, 8, 8, "pile");
    // Eight sections are needed here: with fewer, the item for the 3D view is off and the hook
    // would pass it over.
    TImageWindow* volume = ShowVolume(8, "cube");
    ASSERT_TRUE(stack && volume);
    for (TImageWindow* w : {stack, volume})
        for (const char* item : {"Show 3D Volume representation of Image", "Create Iso-Surface of Image Volume..."}) {
            // Unlike RightClick, this hook returns the action without triggering it. The handlers
            // therefore run on the strength of the returned choice alone.
            SetPopupMenuHook([item](QMenu* menu) -> QAction* {
                for (QAction* a : menu->findChildren<QAction*>())
                    if (!a->menu() && a->text() == QLatin1String(item) && a->isEnabled())
                        return a;
                return nullptr;
            });
            const QPoint p(w->width() / 2, w->height() / 2);
            QContextMenuEvent e(QContextMenuEvent::Mouse, p, w->mapToGlobal(p));
            // The image's handler is called directly instead of through the window, because its
            // return value is what is being tested and sendEvent would not show it.
            EXPECT_TRUE(w->Image()->ContextMenu(&e)) << item;
            SetPopupMenuHook({});
        }
    // Two windows times two items: each choice opened its view exactly once.
    EXPECT_EQ(sOpened, 4);
}

TEST_F(StackMenusTest, ArrowKeysPageThroughTheStackWrappingAtBothEnds)
{
    TImageWindow* w = ShowStack(3, 8, 8, "pages");
    ASSERT_NE(w, nullptr);
    TImageStack* stack = StackOf(w);
    // From frame 0, Left wraps to the last frame and Right wraps back to 0. Up goes forward like
    // Right and Down goes back like Left, so the steps cross both ends with both pairs of keys.
    const struct {
        Qt::Key key;
        int index;
    } steps[] = {{Qt::Key_Left, 2}, {Qt::Key_Right, 0}, {Qt::Key_Up, 1}, {Qt::Key_Up, 2},
                 {Qt::Key_Right, 0}, {Qt::Key_Down, 2}, {Qt::Key_Down, 1}};
    // The control window follows each image shown.
    static TImage* sFollowed = nullptr;
    // The installed hooks are copied and one member is replaced, so the others keep working while
    // the test runs. The static pointer lets the captureless lambda report which image it was
    // given.
    const TImageWindowHooks installed = ImageWindowHooks();
    TImageWindowHooks recording = installed;
    recording.updateControlWindow = [](TImage* image, bool) { sFollowed = image; };
    SetImageWindowHooks(recording);
    for (const auto& s : steps) {
        Press(w, s.key);
        EXPECT_EQ(stack->GetCurrentIndex(), s.index);
        // Index, pixel and followed image are checked together: the index could move while the
        // window still showed the old frame, whose value would then be off by at least one.
        EXPECT_FLOAT_EQ(w->Image()->GetPixelValue(1, 1), float(s.index + 1));
        EXPECT_EQ(sFollowed, w->Image());
    }
    SetImageWindowHooks(installed);
}

TEST_F(StackMenusTest, SectionMenuOffersPeakItemsOnlyWithPeaksAndTablesThem)
{
    TImageWindow* w = ShowVolume(5, "cube");
    ASSERT_NE(w, nullptr);
    TImage3D* volume = VolumeOf(w);
    RightClick(w, QString());
    ASSERT_TRUE(fShown);
    EXPECT_FALSE(Item(QStringLiteral("Show Peaks")));
    // This pointer is used up before the next right click, which clears the list it points into.
    // Five sections are too few for the 3D view, so the item is there but off.
    const TStackMenuItem* volumeView = Item(QStringLiteral("Show 3D Volume representation of Image"));
    ASSERT_TRUE(volumeView);
    EXPECT_FALSE(volumeView->enabled);
    EXPECT_EQ(volumeView->tip, QStringLiteral("Needs a volume of 8 or more sections"));
    EXPECT_TRUE(Item(QStringLiteral("Get Image3D Info"))->enabled);

    // The values 10, 20 and 30 rise with the position in the list, so a value read from the table
    // tells which peak its row stands for. The test hands the list to the volume and does not
    // delete it.
    auto* peaks = new TListArray<TPeak3D>;
    for (int i = 0; i < 3; ++i) {
        auto* p = new TPeak3D;
        p->x = 1.0 + i;
        p->y = 2.0;
        p->z = double(i);
        p->value = 10.0 * (i + 1);
        peaks->Append(p);
    }
    volume->SetPeakList(peaks); // shown from the start
    RightClick(w, QStringLiteral("Show Peaks"));
    ASSERT_TRUE(Item(QStringLiteral("Show Peaks")));
    // The menu was recorded before the pick, so it shows the mark still set, while the volume
    // already reports the state after the choice: peaks hidden.
    EXPECT_TRUE(Item(QStringLiteral("Show Peaks"))->checked);
    EXPECT_FALSE(volume->ShowsPeaks());
    RightClick(w, QStringLiteral("Show Peaks Only At Current Depth"));
    EXPECT_TRUE(volume->CurrentSectionPeaksOnly());
    // The peak layer's commands are there.
    for (const char* text : {"Create Histogram Of Peaks", "Save Peaks As Crystal Structure File"}) {
        ASSERT_TRUE(Item(QLatin1String(text))) << text;
        EXPECT_TRUE(Item(QLatin1String(text))->enabled) << text;
        // With no reason set, QAction hands back its own text as the tip, so equality shows that
        // none was given.
        EXPECT_EQ(Item(QLatin1String(text))->tip, QLatin1String(text)) << "no reason given";
    }

    RightClick(w, QStringLiteral("Show Peaks In Table"));
    // The table is a window of its own and is found by class and title among the top-level
    // widgets. TearDown deletes it.
    TTable* table = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* t = dynamic_cast<TTable*>(top); t && t->windowTitle() == QStringLiteral("Peak List"))
            table = t;
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->Rows(), 3);
    EXPECT_EQ(table->GetRowTitle(3), QStringLiteral("3"));
    const char* columns[] = {"X", "Y", "Z", "Value"};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(table->GetColumnTitle(c + 1), QLatin1String(columns[c]));
    float value = 0.0f;
    // The cell is given as row and column, both counted from 1: row 2 is the second peak and
    // column 4 its value, 20. The peak list counts from 0, so the same peak is item 1 there.
    ASSERT_TRUE(table->GetCellValue({2, 4}, &value));
    EXPECT_FLOAT_EQ(value, 20.0f);
    // Selecting row 2 in the table selects the second peak.
    table->SelectRow(2);
    EXPECT_TRUE(peaks->GetItem(1)->selected);

    // From here on the list is asked for through the volume, and the local pointer is not used
    // again once its peaks have been deleted.
    RightClick(w, QStringLiteral("Delete Peaks"));
    EXPECT_EQ(volume->GetPeakList(), nullptr);
    RightClick(w, QString());
    EXPECT_FALSE(Item(QStringLiteral("Delete Peaks")));
}

// Operations that renew a shown volume's section image (the script's
// volume members end with them) hand the window the new image: the window
// never keeps the deleted one, and its listeners hear of the change.
TEST_F(StackMenusTest, RenewedSectionImageIsTheOneTheWindowShows)
{
    TImageWindow* w = ShowVolume(5, "cube");
    ASSERT_NE(w, nullptr);
    TImage3D* volume = VolumeOf(w);
    ASSERT_NE(volume, nullptr);
    // Section 2 is chosen so that the displayed value, 3, differs from that of section 0. The
    // rotation case then shows by its value that the display went back to the first section.
    volume->SetCurrentImage(2);
    // Counts the window's messages about a changed image and ignores other codes. The window is
    // closed and its pending deletion carried out inside this scope, so the listener outlives the
    // window it is attached to.
    struct TChangeCounter : TListener {
        int heard = 0;
        bool HandleMessage(TMessage* m) override
        {
            heard += m->code == TImageWindow::kImageChangedCode ? 1 : 0;
            return false;
        }
    } listener;
    w->AddListener(&listener);

    // The cases run one after another on the same volume, so each starts from the result of the
    // one before. The value is 3 at first, -3 after the negation, still -3 after the transform and
    // back, and the turn shows -1.
    const struct {
        const char* what;
        std::function<void(TImage3D&)> run;
        float value; // section 2 holds 3 at the start
    } cases[] = {
        {"negate", [](TImage3D& v) { v.Negate(); }, -3.0f},
        {"transform and back", [](TImage3D& v) { v.FFT(); v.IFFT(false); v.ResetSectionImage(); }, -3.0f},
        // A turn shows section 0 (value 1, negated) at the new shape.
        {"rotate about z", [](TImage3D& v) { v.RotateAroundZ(90.0f); }, -1.0f},
    };
    for (const auto& c : cases) {
        const int heardBefore = listener.heard;
        c.run(*volume);
        ASSERT_NE(volume->GetSectionImage(), nullptr) << c.what;
        // Window and volume have to agree on the image in both directions. The cast picks the
        // window's TObjectHost part, so that the comparison is between pointers of the same base
        // type.
        EXPECT_EQ(w->Image(), volume->GetSectionImage()) << c.what;
        EXPECT_EQ(w->Image()->GetWindow(), static_cast<TObjectHost*>(w)) << c.what;
        EXPECT_EQ(w->Image()->Width(), volume->Nx()) << c.what;
        // The tolerance allows for the rounding of a forward and an inverse transform in floating
        // point.
        EXPECT_NEAR(w->Image()->GetPixelValue(1, 1), c.value, 1e-4) << c.what;
        EXPECT_GT(listener.heard, heardBefore) << c.what;
        w->repaint(); // draws the image it holds
    }
    // Closing the window frees the volume with its section, once.
    w->SetModified(false);
    w->close();
    // Deletions put off with deleteLater wait for the event loop, which does not run in a test.
    // Sending them here makes the window go away now, within reach of this test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

namespace stack_menus_test {

// Peaks of values 10, 20, 20, 30 and phases 0, 0.25, 0.6, 1 in a volume.
void GiveVolumePeaks(TImage3D* volume, float commonValue = 0.0f)
{
    const double values[] = {10.0, 20.0, 20.0, 30.0};
    const float phases[] = {0.0f, 0.25f, 0.6f, 1.0f};
    auto* peaks = new TListArray<TPeak3D>;
    for (int i = 0; i < 4; ++i) {
        auto* p = new TPeak3D;
        p->x = 2.0 + i;
        p->y = 3.0;
        p->z = double(i);
        p->value = commonValue != 0.0f ? commonValue : values[i];
        p->phase = phases[i];
        peaks->Append(p);
    }
    volume->SetPeakList(peaks);
}

// The windows are known by their title, so graphs of other kinds are left out. The vector is
// complete before it is returned, which lets the caller delete the windows while walking it.
std::vector<TGraphWindow*> HistogramWindows()
{
    std::vector<TGraphWindow*> out;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* g = dynamic_cast<TGraphWindow*>(top); g && g->windowTitle().contains(QStringLiteral("Histogram of")))
            out.push_back(g);
    return out;
}

// TearDown removes tables and image windows but no graph windows, so the histogram test clears
// these itself, both before it starts and between its parts.
void CloseHistogramWindows()
{
    for (TGraphWindow* g : HistogramWindows())
        delete g;
}

// The counts plotted, one per bin, and their abscissae.
std::vector<double> PlottedCounts(const TGraphWindow* g, std::vector<double>* xs = nullptr)
{
    std::vector<double> counts;
    // Only curve 0 is read, and a plot without curves gives an empty vector. The abscissae are
    // appended to xs without clearing it, so the caller passes an empty one.
    const TPlotData& plot = g->Plot();
    if (plot.curveCount > 0)
        for (int i = 0; i < plot.width; ++i) {
            counts.push_back(plot.Y(0)[i]);
            if (xs)
                xs->push_back(plot.X(0)[i]);
        }
    return counts;
}

} // namespace stack_menus_test

TEST_F(StackMenusTest, SectionMenuDrawsHistogramsOfPeakValueAndPhase)
{
    using namespace stack_menus_test;
    CloseHistogramWindows();
    TImageWindow* w = ShowVolume(5, "cube");
    ASSERT_NE(w, nullptr);
    GiveVolumePeaks(VolumeOf(w));

    // The value dialog is offered 10 % beyond the values and min(n, 10)
    // bins; 3 bins chosen there are offered again for the phases.
    struct Asked {
        QString title, min, max, bins;
    };
    std::vector<Asked> asked;
    auto field = [](QDialog* d, const char* name) { return d->findChild<QLineEdit*>(QLatin1String(name)); };
    AnswerWith([&](QDialog* d) {
        asked.push_back({d->windowTitle(), field(d, "minValue")->text(), field(d, "maxValue")->text(),
                         field(d, "numBins")->text()});
        // Only the first dialog is changed. The second is accepted as offered, so the 3 bins it
        // shows must have been carried over from the first.
        if (asked.size() == 1) {
            field(d, "minValue")->setText(QStringLiteral("5"));
            field(d, "maxValue")->setText(QStringLiteral("35"));
            field(d, "numBins")->setText(QStringLiteral("3"));
        }
        d->accept();
    });
    RightClick(w, QStringLiteral("Create Histogram Of Peaks"));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Create Histogram of Modulus"));
    // The values run from 10 to 30, and a tenth of that span is 2, so 8 and 32 are offered. Phases
    // from 0 to 1 give -0.1 and 1.1 in the same way. Four peaks give min(4, 10) = 4 bins.
    EXPECT_EQ(asked[0].min, QStringLiteral("8"));
    EXPECT_EQ(asked[0].max, QStringLiteral("32"));
    EXPECT_EQ(asked[0].bins, QStringLiteral("4"));
    EXPECT_EQ(asked[1].title, QStringLiteral("Create Histogram of Phase"));
    EXPECT_EQ(asked[1].min, QStringLiteral("-0.1"));
    EXPECT_EQ(asked[1].max, QStringLiteral("1.1"));
    EXPECT_EQ(asked[1].bins, QStringLiteral("3"));

    // Bins of width (35 - 5) / 2 from 5: 10 | 20 20 30; phases in bins of
    // 0.6 from -0.1: 0 0.25 | 0.6 1. Every peak is counted once.
    TGraphWindow* modulus = nullptr;
    TGraphWindow* phase = nullptr;
    // A title without "Modulus" is taken to be the phase graph, which works because all earlier
    // histogram windows were closed at the start.
    for (TGraphWindow* g : HistogramWindows())
        (g->windowTitle().contains(QStringLiteral("Modulus")) ? modulus : phase) = g;
    ASSERT_NE(modulus, nullptr);
    ASSERT_NE(phase, nullptr);
    std::vector<double> centres;
    // With a width of 15, the value 20 gives (20 - 5) / 15 = 1 exactly and so falls in the second
    // bin, together with the other 20 and the 30. The plot has one point more than the bins asked
    // for, plus its empty end.
    EXPECT_EQ(PlottedCounts(modulus, &centres), (std::vector<double>{1, 3, 0, 0}));
    EXPECT_EQ(PlottedCounts(phase), (std::vector<double>{2, 2, 0, 0}));
    ASSERT_EQ(centres.size(), 4u);
    // Half a width below the lower limit plus one full width, 5 - 7.5 + 15 = 12.5, which is the
    // middle of the range from 5 to 20.
    EXPECT_NEAR(centres[1], 5.0 - 7.5 + 15.0, 1e-4);
    CloseHistogramWindows();

    // Cancel in the value dialog ends it: no phase dialog, no window.
    asked.clear();
    AnswerWith([&](QDialog* d) { asked.push_back({d->windowTitle(), {}, {}, {}}); }, QDialog::Rejected);
    RightClick(w, QStringLiteral("Create Histogram Of Peaks"));
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(HistogramWindows().empty());

    // Equal values go straight to the phases; a single bin is refused
    // with a message and draws nothing.
    GiveVolumePeaks(VolumeOf(w), 7.0f);
    testsupport::AlertRecorder alerts;
    asked.clear();
    AnswerWith([&](QDialog* d) {
        asked.push_back({d->windowTitle(), {}, {}, {}});
        // The bin width used above divides the range by the number of bins less one, which is zero
        // for a single bin.
        field(d, "numBins")->setText(QStringLiteral("1"));
        d->accept();
    });
    RightClick(w, QStringLiteral("Create Histogram Of Peaks"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Create Histogram of Phase"));
    EXPECT_TRUE(HistogramWindows().empty());
    ASSERT_EQ(alerts.Alerts().size(), 1);
    CloseHistogramWindows();
}

TEST_F(StackMenusTest, SectionMenuSavesPeaksAsAStructureFile)
{
    using namespace stack_menus_test;
    TImageWindow* w = ShowVolume(5, "cube");
    ASSERT_NE(w, nullptr);
    TImage3D* volume = VolumeOf(w);
    GiveVolumePeaks(volume);
    const QString path = fDir.filePath(QStringLiteral("cube-peaks.at"));
    QString prompt;
    AnswerWith([&](QDialog* d) {
        prompt = d->windowTitle();
        // Any dialog that is not a file dialog is accepted unchanged. The window title is noted
        // first, so it is known which prompt came up last.
        if (auto* fd = dynamic_cast<QFileDialog*>(d))
            fd->selectFile(path);
    });
    RightClick(w, QStringLiteral("Save Peaks As Crystal Structure File"));
    EXPECT_EQ(prompt, QStringLiteral("Save File As"));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The same file the peak writer makes directly.
    const QString direct = fDir.filePath(QStringLiteral("direct.at"));
    QString error;
    ASSERT_TRUE(WritePeak3DStructureFile(*volume->GetPeakList(), *volume, direct, error)) << error.toStdString();
    QFile reference(direct);
    ASSERT_TRUE(reference.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    // Two empty files would also compare equal, so the saved one is first checked to hold
    // something.
    EXPECT_FALSE(bytes.isEmpty());
    EXPECT_EQ(bytes, reference.readAll());

    // Cancel writes nothing.
    const QString other = fDir.filePath(QStringLiteral("never.at"));
    // A file name is chosen before the dialog is turned down, so the missing file shows that the
    // result counts and not merely that no name was given.
    AnswerWith([&](QDialog* d) {
        if (auto* fd = dynamic_cast<QFileDialog*>(d))
            fd->selectFile(other);
    }, QDialog::Rejected);
    RightClick(w, QStringLiteral("Save Peaks As Crystal Structure File"));
    EXPECT_FALSE(QFile::exists(other));
}

TEST_F(StackMenusTest, SectionsExtractAsAStackOrTheirDepthAverage)
{
    // Eight sections is the least number the 3D view takes, so its tip must no longer give the
    // reason that mentions 8, whether or not the view itself is installed.
    TImageWindow* w = ShowVolume(8, "cube");
    ASSERT_NE(w, nullptr);
    RightClick(w, QStringLiteral("Extract 3D Image Volume As an ImageStack"));
    EXPECT_FALSE(Item(QStringLiteral("Show 3D Volume representation of Image"))->tip.contains(QStringLiteral("8")));
    TImageStack* stack = StackOf(Newest());
    ASSERT_NE(stack, nullptr);
    // One frame per section in the same order: frame 7 holds 8, the value of the last section.
    ASSERT_EQ(stack->GetCount(), 8);
    EXPECT_EQ(stack->GetName(), QStringLiteral("ImageStack From cube"));
    EXPECT_FLOAT_EQ(stack->GetImage(7)->GetPixelValue(2, 2), 8.0f);

    RightClick(w, QStringLiteral("Extract 2D depth-average"));
    TImage* average = Newest()->Image();
    EXPECT_EQ(average->GetName(), QStringLiteral("Depth Average of cube"));
    EXPECT_FLOAT_EQ(average->GetPixelValue(2, 2), 4.5f); // (1 + ... + 8) / 8
}

TEST_F(StackMenusTest, ArrowKeysPageThroughSectionsWrappingAtBothEnds)
{
    TImageWindow* w = ShowVolume(4, "slab");
    ASSERT_NE(w, nullptr);
    TImage3D* volume = VolumeOf(w);
    // Starting from the last of the four sections, the first key already wraps: Up goes from 3 to
    // 0 and Down from 0 back to 3. Left then makes an ordinary step to 2, the same way as Down.
    volume->SetCurrentImage(3);
    Press(w, Qt::Key_Up);
    EXPECT_EQ(volume->CurrentSection(), 0);
    EXPECT_FLOAT_EQ(w->Image()->GetPixelValue(0, 0), 1.0f);
    Press(w, Qt::Key_Down);
    EXPECT_EQ(volume->CurrentSection(), 3);
    EXPECT_FLOAT_EQ(w->Image()->GetPixelValue(0, 0), 4.0f);
    Press(w, Qt::Key_Left);
    EXPECT_EQ(volume->CurrentSection(), 2);
}

TEST_F(StackMenusTest, DoubleClickOpensTheVolumeAsAStackOnlyInASimulationDisplay)
{
    TImageWindow* w = ShowVolume(3, "potential");
    ASSERT_NE(w, nullptr);
    auto* section = dynamic_cast<TSectionImage*>(w->Image());
    ASSERT_NE(section, nullptr);
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(4, 4), QPointF(4, 4), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The handler answers false in all four calls, including the one that opens the stack, so the
    // number of windows is what tells whether anything happened.
    const int before = ImageWindowList().size();
    // In an image window, or with another tool: nothing.
    EXPECT_FALSE(section->MouseDoubleClick(&click, 0));
    EXPECT_FALSE(section->MouseDoubleClick(&click, 1));
    EXPECT_EQ(ImageWindowList().size(), before);
    // Shown by a simulation display window ('dspl') with the pointer tool.
    const TImageEventHooks installed = ImageEventHooks();
    TImageEventHooks display = installed;
    // The kind of window is asked for through this hook, so replacing it makes the ordinary image
    // window pass for a simulation display. No such window has to be built.
    display.windowKind = [](TObjectHost*) -> std::uint32_t { return 'dspl'; };
    SetImageEventHooks(display);
    EXPECT_FALSE(section->MouseDoubleClick(&click, 1));
    EXPECT_EQ(ImageWindowList().size(), before);
    EXPECT_FALSE(section->MouseDoubleClick(&click, 0));
    // The hooks are put back before the first ASSERT that follows, so a failure there cannot leave
    // later tests with the false window kind.
    SetImageEventHooks(installed);
    ASSERT_EQ(ImageWindowList().size(), before + 1);
    TImageStack* stack = StackOf(Newest());
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->GetCount(), 3);
    // The stack takes over the volume's name as it is, unlike the menu's extraction, which puts
    // "ImageStack From" before it.
    EXPECT_EQ(stack->GetName(), QStringLiteral("potential"));
    EXPECT_FLOAT_EQ(stack->GetImage(2)->GetPixelValue(0, 0), 3.0f);
}

TEST_F(StackMenusTest, CopyAsksWhetherTheWholeStackIsMeant)
{
    TImageWindow* w = ShowStack(3, 10, 8, "pile");
    ASSERT_NE(w, nullptr);
    int asked = 0;
    // OK with the preset choice: the whole stack; Paste shows all of it.
    AnswerWith([&asked](QDialog* d) {
        ++asked;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Copy Operation"));
        EXPECT_EQ(d->findChild<QGroupBox*>("groupBox")->title(), QStringLiteral("Copy Options"));
        EXPECT_TRUE(d->findChild<QRadioButton*>("copyImageStack")->isChecked());
        EXPECT_EQ(d->findChild<QRadioButton*>("copyImage")->text(), QStringLiteral("Copy Displayed Image"));
    });
    ASSERT_TRUE(Trigger(w, "actionCopy"));
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(ScrapHasObjects());
    const int before = ImageWindowList().size();
    ASSERT_TRUE(Trigger(w, "actionPaste"));
    ASSERT_EQ(ImageWindowList().size(), before + 1);
    TImageStack* pasted = StackOf(Newest());
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->GetCount(), 3);
    EXPECT_FLOAT_EQ(pasted->GetImage(2)->GetPixelValue(0, 0), 3.0f);

    // The displayed image only: Paste makes one plain image.
    AnswerWith([](QDialog* d) { d->findChild<QRadioButton*>("copyImage")->setChecked(true); });
    ASSERT_TRUE(Trigger(w, "actionCopy"));
    ASSERT_TRUE(Trigger(w, "actionPaste"));
    EXPECT_EQ(Newest()->Image()->GetType(), TImage::kImageKind);

    // Cancel leaves the clipboard as it was.
    ClearScrap();
    AnswerWith(nullptr, QDialog::Rejected);
    ASSERT_TRUE(Trigger(w, "actionCopy"));
    EXPECT_FALSE(ScrapHasObjects());

    // A plain image is copied without a question.
    asked = 0;
    AnswerWith([&asked](QDialog*) { ++asked; });
    // The newest window is still the one with the plain image pasted above, because the cancelled
    // Copy opened none.
    ASSERT_TRUE(Trigger(Newest(), "actionCopy"));
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(ScrapHasObjects());
}

// A stack copied cut to a selection and pasted is a new stack: Save Stack
// proposes none of the source's file, and saving as proposed leaves that
// file as it was.
TEST_F(StackMenusTest, StackCutToASelectionIsNotSavedOverItsSourceFile)
{
    TImageWindow* w = ShowStack(3, 10, 8, "series");
    ASSERT_NE(w, nullptr);
    const QString source = fDir.filePath(QStringLiteral("series.mrc"));
    StackOf(w)->SetFileName(source);
    // The source is really written, so there are bytes to compare later. The helper gives an empty
    // array for a file it cannot open, and the check for emptiness keeps two failed reads from
    // passing as equal.
    ASSERT_TRUE(StackOf(w)->SaveAsMRC(source));
    auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytes(source);
    ASSERT_FALSE(before.isEmpty());
    {
        // The settings object lives in its own block because QSettings writes out its changes when
        // destroyed. The directory is thus on record before the save dialog is opened, and the
        // proposed file lands in the temporary directory beside the source.
        std::unique_ptr<QSettings> settings(NewSettings());
        settings->setValue(QStringLiteral("images/opendirectory"), fDir.path());
    }
    // The rectangle is given as top, left, bottom, right: it spans columns 2 to 8 and rows 1 to 5,
    // less than the 10 x 8 frame, so the pasted stack cannot be a copy of the whole.
    w->SetCurrentSelection(new TSelection(TDoubleRect{1.0, 2.0, 5.0, 8.0}));
    AnswerWith(nullptr); // the whole stack
    ASSERT_TRUE(Trigger(w, "actionCopy"));
    ASSERT_TRUE(Trigger(w, "actionPaste"));
    TImageWindow* pasted = Newest();
    ASSERT_NE(pasted, w);
    TImageStack* cut = StackOf(pasted);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->GetCount(), 3);
    EXPECT_LT(cut->GetImage(0)->Width(), 10);
    EXPECT_TRUE(cut->GetFilePath().isEmpty());
    QString proposed;
    // The proposal is noted and then accepted unchanged, so the file is really saved under the
    // name offered. That makes the final comparison of the source's bytes meaningful.
    AnswerWith([&proposed](QDialog* d) {
        if (auto* files = qobject_cast<QFileDialog*>(d))
            proposed = files->selectedFiles().value(0);
    });
    ASSERT_TRUE(Trigger(pasted, "actionSave_As_MRC_File"));
    ASSERT_FALSE(proposed.isEmpty());
    EXPECT_NE(QFileInfo(proposed).fileName().toStdString(), "series.mrc");
    EXPECT_TRUE(QFileInfo::exists(proposed)) << proposed.toStdString();
    EXPECT_EQ(bytes(source), before);
}

TEST_F(StackMenusTest, CopyOfAVolumeCutToTheSelectionKeepsEverySection)
{
    TImageWindow* w = ShowVolume(5, "cube");
    ASSERT_NE(w, nullptr);
    // Top 1, left 2, bottom 4 and right 6 give a cut 4 wide and 3 high, which are the Nx and Ny
    // expected of the pasted volume. The depth is not touched by the selection.
    w->SetCurrentSelection(new TSelection(TDoubleRect{1.0, 2.0, 4.0, 6.0}));
    AnswerWith(nullptr);
    ASSERT_TRUE(Trigger(w, "actionCopy"));
    ASSERT_NE(FirstScrapObject(), nullptr);
    // The kind is checked on the scrap as well as after Paste, which separates a fault in copying
    // from one in pasting.
    EXPECT_EQ(FirstScrapObject()->GetType(), TImage3D::kVolumeKind);
    const int before = ImageWindowList().size();
    ASSERT_TRUE(Trigger(w, "actionPaste"));
    ASSERT_EQ(ImageWindowList().size(), before + 1);
    // Pasted as a volume of its own, titled "untitled".
    TImage3D* pasted = VolumeOf(Newest());
    ASSERT_NE(pasted, nullptr);
    EXPECT_NE(pasted, VolumeOf(w));
    EXPECT_EQ(pasted->GetName(), QStringLiteral("untitled"));
    ASSERT_EQ(pasted->Nz(), 5);
    EXPECT_EQ(pasted->Nx(), 4);
    EXPECT_EQ(pasted->Ny(), 3);
    for (int z = 0; z < 5; ++z)
        EXPECT_FLOAT_EQ(*pasted->GetData()->At(0, 0, z), float(z + 1)) << z;
}

// Align Stack... of the pop-up menu opens its dialog on the stack's own
// sampling (nm read as ten times A); images in pixels, and the window's
// menu command, keep the sampling of the shared record.
TEST_F(StackMenusTest, AlignStackFromThePopUpMenuShowsTheStackSampling)
{
    // The shared sampling is read from the program's record and formatted to six digits as text,
    // so the test does not depend on the value that record happens to hold.
    const QString shared = QString::number(double(ApplicationIERecord().sampling), 'g', 6);
    struct Case {
        const char* name;
        int unit;
        float scale;
        bool popup;
        QString sampling;
    } cases[] = {{"A, pop-up", kUnitAngstrom, 0.25f, true, QStringLiteral("0.25")},
                 {"nm, pop-up", kUnitNanometre, 0.05f, true, QStringLiteral("0.5")},
                 {"pixels, pop-up", kUnitPixels, 1.0f, true, shared},
                 {"A, window menu", kUnitAngstrom, 0.25f, false, shared}};
    // The dialog is cancelled: an aligner that does nothing lets the item on.
    SetImageSeriesAligner([](const std::vector<TImage*>& images, int, float, float, float) {
        return std::vector<FPoint>(images.size());
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImageWindow* w = ShowStack(2, 16, 16, "calibrated");
        ASSERT_NE(w, nullptr);
        TImageStack* stack = StackOf(w);
        ASSERT_NE(stack, nullptr);
        // All frames get the same scale and unit, so the stack has one sampling whichever frame it
        // is read from.
        for (int i = 0; i < stack->GetCount(); ++i) {
            stack->GetImage(i)->SetScale(c.scale, c.scale);
            stack->GetImage(i)->SetCalibrationUnit(c.unit);
        }
        QString sampling, unit;
        bool asked = false;
        // The fields are read while the dialog exists, and the dialog is then turned down so that
        // no alignment starts. A field that is not found leaves its text empty, which fails the
        // comparison.
        SetModalDialogHook([&](QDialog* d) {
            asked = true;
            if (auto* e = d->findChild<QLineEdit*>(QStringLiteral("sampling")))
                sampling = e->text();
            if (auto* l = d->findChild<QLabel*>(QStringLiteral("frequencyUnit")))
                unit = l->text();
            return int(QDialog::Rejected);
        });
        if (c.popup) {
            RightClick(w, QStringLiteral("Align Stack..."));
            // The item is looked up as well, because a disabled one would not have been picked,
            // and the dialog would then be missing for a reason the next check could not tell.
            ASSERT_TRUE(Item(QStringLiteral("Align Stack...")) && Item(QStringLiteral("Align Stack..."))->enabled);
        } else {
            Trigger(w, "actionAlign_Stack");
        }
        ASSERT_TRUE(asked);
        EXPECT_EQ(sampling, c.sampling);
        // The unit shown depends on the sampling in the field. The expectation follows the text of
        // the case, because the shared record may hold 0.2 and the last two cases take their text
        // from it.
        EXPECT_EQ(unit, c.sampling == QLatin1String("0.2") ? QStringLiteral("of range") : QStringLiteral("1/A"));
        // The hook refers to locals of this pass, so it is removed before they go out of scope.
        // The window is deleted here too, and the next case starts without it.
        SetModalDialogHook({});
        w->SetModified(false);
        delete w;
    }
    SetImageSeriesAligner(nullptr);
}

} // namespace
