// The diffraction window as a user meets it: the background image loaded or
// pasted and fitted, put on the pattern's scale, zoomed with the wheel,
// removed; the Edit items refreshed per kind; copy, duplicate, Save Screen
// and the context menu, each reached through its menu item.
#include <algorithm>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>

#include "app/floating/ToolWindow.h"
#include "app/window/Scrap.h"
#include "app/window/WindowRegistry.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/PopupMenuRunner.h"
#include "diffraction/LatticeFixtures.h"
#include "diffraction/TRecipLattice.h"
#include "diffraction/ui/DiffractionWindows.h"
#include "diffraction/ui/TDiffractionWindow.h"
#include "diffraction/ui/TSADPatternOptionsDialog.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "support/MenuWalk.h"
#include "support/TestSupport.h"

namespace diffraction_window_test {

QList<TDiffractionWindow*> DiffractionWindows();

// A cubic pattern along [001] shown in its own window; the window owns the
// pattern, the holder the crystal the pattern shows.
struct TShownPattern {
    lattice_fixtures::TCrystalHolder holder =
        lattice_fixtures::MakeCrystal(4, 4, 4, 90, 90, 90, 1, {"1 Cu 0 0 0 0.0 1.0"});
    TDiffractionWindow* window = nullptr;
    explicit TShownPattern(int kind = TRecipLattice::kSAD, const char* title = "Cu pattern")
    {
        auto* pattern = new TRecipLattice(holder.crystal.get(), kind, false);
        const double zone[4] = {0, 0, 1, 0};
        pattern->SetZoneAxis(zone);
        window = ShowDiffractionWindow(pattern, QString::fromLatin1(title));
        window->grab();  // the first painting places the origin and the scale
    }
    TRecipLattice& P() const { return *window->Pattern(); }
    // The window shows the holder's crystal: it closes before the crystal goes.
    ~TShownPattern()
    {
        const auto open = DiffractionWindows();
        if (std::find(open.begin(), open.end(), window) != open.end())
            delete window;
    }
};

// Opens the menus of the item as a user does; the action when it is reachable.
QAction* ReachableAction(QMainWindow* window, const char* name)
{
    for (const testsupport::TMenuItem& item : testsupport::MenuItems(window))
        if (item.action == QLatin1String(name))
            return testsupport::OpenMenusOf(window, item) ? window->findChild<QAction*>(QLatin1String(name))
                                                          : nullptr;
    return nullptr;
}

bool Trigger(QMainWindow* window, const char* name)
{
    QAction* a = ReachableAction(window, name);
    if (!a)
        return false;
    a->trigger();
    return true;
}

QList<TDiffractionWindow*> DiffractionWindows()
{
    QList<TDiffractionWindow*> out;
    for (TWindow* w : gWindowList)
        if (auto* d = dynamic_cast<TDiffractionWindow*>(w))
            out << d;
    return out;
}

void SendWheel(QWidget* w, int delta)
{
    QWheelEvent e(QPointF(100, 100), w->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

class DiffractionWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallDiffractionWindowSeams();
        ClearScrap();
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        SetPopupMenuHook({});
        ClearScrap();
        for (TDiffractionWindow* w : DiffractionWindows())
            delete w;
        TRecipLattice::sHooks = {};
    }
    QTemporaryDir fDir;
};

// A calibrated image of the given size, on the clipboard, pasted through Edit > Paste.
void PasteImage(TDiffractionWindow* window, int w, int h, int unit, float scale)
{
    auto* image = new TImage(w, h, kPixelFloat32);
    image->SetCalibrationUnit(unit);
    image->SetScale(scale, scale);
    ClearScrap();
    PutOnScrap(image);
    ASSERT_TRUE(Trigger(window, "actionPaste"));
}

} // namespace diffraction_window_test

using namespace diffraction_window_test;

TEST_F(DiffractionWindowTest, ImagesAreFittedIntoTheWindowShrunkAndCentred)
{
    struct TCase {
        QSize image, window;
        QRect fitted;
    };
    const TCase cases[] = {
        {{2048, 2048}, {750, 620}, {65, 0, 620, 620}},  // shrunk by 2048/620, integer sides
        {{100, 50}, {750, 620}, {325, 285, 100, 50}},   // small: centred as it is
        {{1500, 310}, {750, 620}, {0, 232, 750, 155}},  // the wider ratio decides
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TDiffractionWindow::FitRect(c.image, c.window), c.fitted) << c.image.width() << "x" << c.image.height();

    // Load Background Image... fits the file's image the same way.
    TShownPattern shown;
    ASSERT_EQ(shown.window->size(), QSize(750, 620));
    const QString path = fDir.filePath(QStringLiteral("recorded.tif"));
    QImage picture(2048, 2048, QImage::Format_Grayscale8);
    picture.fill(40);
    ASSERT_TRUE(picture.save(path, "tif"));
    SetModalDialogHook([&](QDialog* d) {
        auto* files = dynamic_cast<QFileDialog*>(d);
        if (!files)
            return int(QDialog::Rejected);
        files->selectFile(path);
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(Trigger(shown.window, "actionLoad_Background_Image"));
    ASSERT_NE(shown.window->BackgroundImage(), nullptr);
    EXPECT_EQ(shown.window->BackgroundImage()->GetRect(), QRect(65, 0, 620, 620));
    EXPECT_FALSE(shown.window->ScaleToModel());
    EXPECT_EQ(shown.window->BackgroundCenter(), QPoint(375, 310));
}

TEST_F(DiffractionWindowTest, ScaleToModelPutsACalibratedBackgroundOnThePatternScale)
{
    TShownPattern shown;
    // Without a background both items are off, and the context menu's options too.
    EXPECT_EQ(ReachableAction(shown.window, "actionRemove_Background_Image"), nullptr);
    EXPECT_EQ(ReachableAction(shown.window, "actionScale_Background_Image"), nullptr);

    // 1/nm with 0.1 per pixel on a pattern of 0.01 1/A per pixel: one screen pixel each.
    PasteImage(shown.window, 200, 100, kUnitReciprocalNanometre, 0.1f);
    ASSERT_NE(shown.window->BackgroundImage(), nullptr);
    const QPoint centre = shown.window->BackgroundCenter();
    shown.P().reciprocalPerPixel = 0.01f;
    ASSERT_TRUE(Trigger(shown.window, "actionScale_Background_Image"));
    EXPECT_TRUE(shown.window->ScaleToModel());
    EXPECT_EQ(shown.window->BackgroundImage()->GetRect(), QRect(centre.x() - 100, centre.y() - 50, 200, 100));
    EXPECT_TRUE(ReachableAction(shown.window, "actionScale_Background_Image")->isChecked());

    // 1/A with 0.02 per pixel: two screen pixels per image pixel.
    PasteImage(shown.window, 200, 100, kUnitReciprocalAngstrom, 0.02f);
    EXPECT_FALSE(shown.window->ScaleToModel()) << "a paste starts unscaled";
    ASSERT_TRUE(Trigger(shown.window, "actionScale_Background_Image"));
    EXPECT_EQ(shown.window->BackgroundImage()->GetRect().size(), QSize(400, 200));

    // A real-space calibration cannot follow the pattern: the image stays, the flag toggles.
    PasteImage(shown.window, 200, 100, kUnitAngstrom, 0.02f);
    const QRect fitted = shown.window->BackgroundImage()->GetRect();
    ASSERT_TRUE(Trigger(shown.window, "actionScale_Background_Image"));
    EXPECT_TRUE(shown.window->ScaleToModel());
    EXPECT_EQ(shown.window->BackgroundImage()->GetRect(), fitted);

    // A pattern without a scale yet (never painted) leaves the background as fitted.
    PasteImage(shown.window, 200, 100, kUnitReciprocalAngstrom, 0.02f);
    const QRect unscaled = shown.window->BackgroundImage()->GetRect();
    shown.P().reciprocalPerPixel = 0;
    ASSERT_TRUE(Trigger(shown.window, "actionScale_Background_Image"));
    EXPECT_TRUE(shown.window->ScaleToModel());
    EXPECT_EQ(shown.window->BackgroundImage()->GetRect(), unscaled);

    ASSERT_TRUE(Trigger(shown.window, "actionRemove_Background_Image"));
    EXPECT_EQ(shown.window->BackgroundImage(), nullptr);
    EXPECT_FALSE(shown.window->ScaleToModel());
}

TEST_F(DiffractionWindowTest, WheelZoomsThePatternAndAScaledBackgroundFollows)
{
    TShownPattern shown;
    const float before = shown.P().cameraLength;
    SendWheel(shown.window, 5);  // resting touch pads
    EXPECT_EQ(shown.P().cameraLength, before);
    SendWheel(shown.window, 120);
    EXPECT_NEAR(shown.P().cameraLength, before * std::sqrt(1.2), 1e-3);

    PasteImage(shown.window, 200, 100, kUnitReciprocalAngstrom, 0.01f);
    shown.window->grab();
    ASSERT_TRUE(Trigger(shown.window, "actionScale_Background_Image"));
    const int width = shown.window->BackgroundImage()->GetRect().width();
    const float perPixel = shown.P().reciprocalPerPixel;
    ASSERT_GT(perPixel, 0.0f);
    EXPECT_NEAR(width, 200 * 0.01 / perPixel, 1.0);
    // The background follows at once, before the next painting.
    SendWheel(shown.window, 120);
    EXPECT_NEAR(shown.window->BackgroundImage()->GetRect().width(), width * std::sqrt(1.2), 1.0);
    shown.window->grab();
    EXPECT_NEAR(shown.P().reciprocalPerPixel, perPixel / std::sqrt(1.2), 0.01 * perPixel);
}

TEST_F(DiffractionWindowTest, PastingOtherObjectsLeavesTheBackgroundAlone)
{
    TShownPattern shown;
    PutOnScrap(new TObject);
    ASSERT_TRUE(Trigger(shown.window, "actionPaste"));
    EXPECT_EQ(shown.window->BackgroundImage(), nullptr);
    EXPECT_EQ(DiffractionWindows().size(), 1);

    // Copy puts the pattern on the clipboard; pasting it opens a window of its own.
    ASSERT_TRUE(Trigger(shown.window, "actionCopy"));
    ASSERT_NE(FirstScrapObject(), nullptr);
    EXPECT_EQ(FirstScrapObject()->GetType(), TRecipLattice::kKind);
    EXPECT_FALSE(QApplication::clipboard()->image().isNull());
    ASSERT_TRUE(Trigger(shown.window, "actionPaste"));
    ASSERT_EQ(DiffractionWindows().size(), 2);
    EXPECT_NE(DiffractionWindows().last()->Pattern(), FirstScrapObject());
    EXPECT_EQ(shown.window->BackgroundImage(), nullptr);
}

TEST_F(DiffractionWindowTest, DuplicateIsNamedByKindAndOpensACopy)
{
    const std::pair<int, const char*> kinds[] = {{TRecipLattice::kSAD, "Duplicate SAD Pattern"},
                                                 {TRecipLattice::kRing, "Duplicate Ring Pattern"},
                                                 {TRecipLattice::kKinematicalCBED, "Duplicate Kinematical CBED Pattern"}};
    for (const auto& [kind, text] : kinds) {
        TShownPattern shown(kind, "Original");
        QAction* duplicate = ReachableAction(shown.window, "actionDuplicate");
        ASSERT_NE(duplicate, nullptr) << text;
        EXPECT_EQ(duplicate->text(), QLatin1String(text));
        EXPECT_EQ(duplicate->shortcut(), QKeySequence(QStringLiteral("Ctrl+D")));
        duplicate->trigger();
        const QList<TDiffractionWindow*> windows = DiffractionWindows();
        ASSERT_EQ(windows.size(), 2);
        TDiffractionWindow* copy = windows.last();
        EXPECT_EQ(copy->windowTitle(), QStringLiteral("Duplicate of Original"));
        EXPECT_NE(copy->Pattern(), shown.window->Pattern());
        EXPECT_EQ(copy->Pattern()->patternKind, kind);
        delete copy;
        delete shown.window;
    }
}

TEST_F(DiffractionWindowTest, SaveScreenWritesTheFormatItsNameSaysAndAsksBeforeReplacing)
{
    TShownPattern shown;
    QString path;
    int questions = 0;
    bool overwrite = false;
    SetModalDialogHook([&](QDialog* d) {
        if (auto* files = dynamic_cast<QFileDialog*>(d)) {
            EXPECT_EQ(files->windowTitle(), QStringLiteral("Save Screen As"));
            files->selectFile(path);
            return int(QDialog::Accepted);
        }
        ++questions;
        return int(overwrite ? QDialog::Accepted : QDialog::Rejected);
    });
    testsupport::AlertRecorder alerts;
    auto head = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.read(4) : QByteArray();
    };
    // The picture of the whole window, menu and info line included.
    const std::pair<const char*, QByteArray> kinds[] = {{"screen.png", QByteArray("\x89PNG", 4)},
                                                         {"screen.tif", QByteArray("II*\0", 4)},
                                                         {"screen.pic", QByteArray("\x89PNG", 4)}};
    for (const auto& [name, magic] : kinds) {
        path = fDir.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(Trigger(shown.window, "actionSaveWindow")) << name;
        EXPECT_EQ(head(path), magic) << name;
        EXPECT_EQ(QImage(path).size(), shown.window->size()) << name;
    }
    EXPECT_EQ(questions, 0);

    // Existing file: No keeps it, Yes replaces it.
    path = fDir.filePath(QStringLiteral("screen.png"));
    QFile::resize(path, 10);
    ASSERT_TRUE(Trigger(shown.window, "actionSaveWindow"));
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(QFileInfo(path).size(), 10);
    overwrite = true;
    ASSERT_TRUE(Trigger(shown.window, "actionSaveWindow"));
    EXPECT_EQ(questions, 2);
    EXPECT_GT(QFileInfo(path).size(), 10);
    EXPECT_TRUE(alerts.Alerts().isEmpty());

    // A folder that cannot be written to is reported, not passed over.
    path = fDir.filePath(QStringLiteral("missing/screen.png"));
    ASSERT_TRUE(Trigger(shown.window, "actionSaveWindow"));
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_TRUE(alerts.Alerts().first().contains(path));
}

TEST_F(DiffractionWindowTest, ContextMenuEditsThePatternAndOffersScalingWithABackground)
{
    TShownPattern shown;
    QStringList seen;
    bool optionsEnabled = true;
    QString choose;
    SetPopupMenuHook([&](QMenu* menu) -> QAction* {
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions()) {
            seen << a->text();
            if (a->menu())
                optionsEnabled = a->menu()->isEnabled();
            if (a->text() == choose)
                chosen = a;
        }
        if (chosen)
            chosen->trigger();
        return chosen;
    });
    QString dialogTitle;
    SetModalDialogHook([&](QDialog* d) {
        if (dynamic_cast<TSADPatternOptionsDialog*>(d))
            dialogTitle = d->windowTitle();
        return int(QDialog::Rejected);
    });
    choose = QStringLiteral("Edit pattern...");
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(30, 60), shown.window->mapToGlobal(QPoint(30, 60)));
    QApplication::sendEvent(shown.window, &event);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Edit pattern..."), QStringLiteral("Image Options")}));
    EXPECT_FALSE(optionsEnabled);
    EXPECT_EQ(dialogTitle, QStringLiteral("SAD Pattern Options"));

    PasteImage(shown.window, 64, 64, kUnitReciprocalAngstrom, 0.01f);
    choose.clear();
    QApplication::sendEvent(shown.window, &event);
    EXPECT_TRUE(optionsEnabled);
}

TEST_F(DiffractionWindowTest, DeleteKeyRemovesTheSelectedBackground)
{
    TShownPattern shown;
    PasteImage(shown.window, 64, 64, kUnitPixels, 1.0f);
    const QRect r = shown.window->BackgroundImage()->GetRect();
    // A press on the image away from the pattern selects it; arrows move it.
    QPoint inside = r.topLeft() + QPoint(2, 2);
    for (int i = 0; i < 30 && shown.P().Contains(inside); ++i)
        inside += QPoint(1, 2);
    ASSERT_TRUE(r.contains(inside));
    ASSERT_FALSE(shown.P().Contains(inside));
    QTest::mouseClick(shown.window, Qt::LeftButton, Qt::NoModifier, inside);
    ASSERT_TRUE(shown.window->BackgroundImage()->IsSelected());
    QTest::keyClick(shown.window, Qt::Key_Right);
    EXPECT_EQ(shown.window->BackgroundImage()->GetRect(), r.translated(1, 0));
    QTest::keyClick(shown.window, Qt::Key_Delete);
    EXPECT_EQ(shown.window->BackgroundImage(), nullptr);
}

// The palette's tools as the user picks them: the magnifying glass scales by
// 1.1 (Alt 1/1.1, Shift 2, Alt+Shift 1/2), the ruler reports one reflection;
// the angle tool pairs two and closes with the angle between them.
TEST_F(DiffractionWindowTest, PaletteToolsZoomMeasureAndReportThroughTheInfoLine)
{
    static TToolWindow* palette = new TToolWindow(nullptr);
    auto choose = [](int tool) {
        QToolButton* b = palette->ButtonForTool(tool);
        ASSERT_NE(b, nullptr) << tool;
        ASSERT_TRUE(b->isEnabled()) << tool;
        b->click();
        ASSERT_EQ(GetCurrentTool(), tool);
    };
    TShownPattern shown;
    const QPoint far(700, 100);  // on no spot
    const std::pair<Qt::KeyboardModifiers, double> zooms[] = {{Qt::NoModifier, 1.1},
                                                              {Qt::AltModifier, 1 / 1.1},
                                                              {Qt::ShiftModifier, 2.0},
                                                              {Qt::AltModifier | Qt::ShiftModifier, 0.5}};
    choose(1);
    for (const auto& [mods, factor] : zooms) {
        const float before = shown.P().cameraLength;
        QTest::mouseClick(shown.window, Qt::LeftButton, mods, far);
        EXPECT_NEAR(shown.P().cameraLength, before * factor, 1e-3 * before) << factor;
    }
    shown.window->grab();
    const TReflection* r100 = shown.P().FindReflection(1, 0, 0);
    const TReflection* r010 = shown.P().FindReflection(0, 1, 0);
    ASSERT_TRUE(r100 && r100->drawn && r010 && r010->drawn);

    choose(5);
    QTest::mouseClick(shown.window, Qt::LeftButton, Qt::NoModifier, QPoint(r100->x, r100->y));
    EXPECT_TRUE(shown.window->statusBar()->currentMessage().startsWith(QStringLiteral("Info:  [1,0,0] V=")))
        << shown.window->statusBar()->currentMessage().toStdString();

    // The angle tool has no palette button; the refinement dialog's chooses it.
    SetCurrentTool(14);
    QTest::mouseClick(shown.window, Qt::LeftButton, Qt::NoModifier, QPoint(r100->x, r100->y));
    QTest::mouseClick(shown.window, Qt::LeftButton, Qt::NoModifier, QPoint(r010->x, r010->y));
    EXPECT_EQ(shown.window->statusBar()->currentMessage(),
              QStringLiteral("Info:  Angle between  [1,0,0] g=0.25 A-1 and [0,1,0] g=0.25 A-1 = 90.00 deg"));
    // The hand drags the pattern by its origin handle.
    choose(19);
    const QPoint origin = shown.P().GetCenter();
    QTest::mousePress(shown.window, Qt::LeftButton, Qt::NoModifier, origin);
    QMouseEvent move(QEvent::MouseMove, QPointF(origin + QPoint(40, 25)), shown.window->mapToGlobal(QPointF(origin + QPoint(40, 25))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(shown.window, &move);
    QTest::mouseRelease(shown.window, Qt::LeftButton, Qt::NoModifier, origin + QPoint(40, 25));
    EXPECT_EQ(shown.P().GetCenter(), origin + QPoint(40, 25));
    choose(0);
}

// The rotate tool as the user works it: a drag turns the crystal off [001], a
// double-click snaps back, and the window's info line names the zone.
TEST_F(DiffractionWindowTest, SnappingToTheNearestZoneShowsItOnTheInfoLine)
{
    static TToolWindow* palette = new TToolWindow(nullptr);
    TShownPattern shown;
    QToolButton* rotate = palette->ButtonForTool(26);  // the palette's rotate button
    ASSERT_TRUE(rotate && rotate->isEnabled());
    rotate->click();
    ASSERT_EQ(GetCurrentTool(), 26);
    const QPoint from(300, 200), to(330, 215);
    QTest::mousePress(shown.window, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), shown.window->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(shown.window, &move);
    QTest::mouseRelease(shown.window, Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_NEAR(shown.P().rotationY, 3.0, 1e-9);
    ASSERT_NEAR(shown.P().rotationX, 1.5, 1e-9);
    shown.window->statusBar()->clearMessage();
    QTest::mouseDClick(shown.window, Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_EQ(shown.window->statusBar()->currentMessage(), QStringLiteral("Info: Zone Axis [0,0,1]"));
    EXPECT_EQ(shown.P().rotationX, 0.0);
    EXPECT_EQ(shown.P().rotationY, 0.0);
    palette->ButtonForTool(0)->click();
}

// The pattern's own menu, as a view that shows a pattern passes its context
// menu on: its settings, or a copy in a diffraction window of its own.
TEST_F(DiffractionWindowTest, PatternMenuEditsOrShowsACopyInANewWindow)
{
    lattice_fixtures::TCrystalHolder holder = lattice_fixtures::CubicCrystal(4.0, 1, "1 Cu 0 0 0 0.0 1.0");
    TRecipLattice pattern(holder.crystal.get(), TRecipLattice::kRing, false);
    pattern.SetTitle(QStringLiteral("Rings of Cu"));
    QString choose;
    QStringList seen;
    SetPopupMenuHook([&](QMenu* menu) -> QAction* {
        seen.clear();
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions()) {
            seen << (a->isSeparator() ? QStringLiteral("-") : a->text());
            if (!a->isSeparator() && a->text() == choose)
                chosen = a;
        }
        return chosen;
    });
    QString dialogTitle;
    SetModalDialogHook([&](QDialog* d) {
        dialogTitle = d->windowTitle();
        return int(QDialog::Rejected);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), QPoint(10, 10));

    choose = QStringLiteral("Edit Pattern Settings");
    EXPECT_TRUE(pattern.ContextMenu(&event));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Edit Pattern Settings"), QStringLiteral("-"),
                                 QStringLiteral("Show Diffraction Object in new Window")}));
    EXPECT_EQ(dialogTitle, QStringLiteral("Ring Pattern Options"));
    EXPECT_TRUE(DiffractionWindows().isEmpty());

    choose = QStringLiteral("Show Diffraction Object in new Window");
    EXPECT_FALSE(pattern.ContextMenu(&event));
    ASSERT_EQ(DiffractionWindows().size(), 1);
    TDiffractionWindow* window = DiffractionWindows().first();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Rings of Cu"));
    EXPECT_NE(window->Pattern(), &pattern);
    EXPECT_NE(window->Pattern()->crystal, pattern.crystal);
    EXPECT_EQ(window->Pattern()->patternKind, TRecipLattice::kRing);
}
