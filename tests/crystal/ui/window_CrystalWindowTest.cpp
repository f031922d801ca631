// The crystal window as a user reaches it: the title, the File and Edit
// menus and their rules, saving the structure, Save Screen by suffix, the
// context menu, the rotate and zoom tools, keys and the wheel.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>
#include <functional>
#include <memory>

#include "app/floating/ToolWindow.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/PopupMenuRunner.h"
#include "core/ui/TDrawingArea.h"
#include "crystal/model/AtFile.h"
#include "crystal/model/AtomTypes.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "crystal/ui/CrystalWindowSeams.h"
#include "crystal/ui/TCrystalDrawingArea.h"
#include "crystal/ui/TCrystalWindow.h"
#include "imagewindow/DrawingAreaHooks.h"
#include "overlays/selections/TSelection.h"
#include "support/MenuWalk.h"
#include "support/TestSupport.h"

namespace crystal_window_test {

int gTool = 0;
int CurrentTool() { return gTool; }

QString Fixture(const char* name) { return QStringLiteral(QUOREL_SOURCE_DIR "/tests/crystal/data/") + name; }

TCrystal* OpenCrystal(const char* name)
{
    TStructureFileRecord record(false);
    EXPECT_TRUE(ReadAtDocumentFile(Fixture(name), record));
    auto* crystal = new TCrystal(&record);
    return crystal;
}

// Opens the menus above the item as a user does and triggers it; false when it cannot be reached.
bool TriggerMenuItem(QMainWindow* window, const char* action)
{
    for (const testsupport::TMenuItem& item : testsupport::MenuItems(window))
        if (item.action == QLatin1String(action)) {
            if (!testsupport::OpenMenusOf(window, item))
                return false;
            window->findChild<QAction*>(QLatin1String(action))->trigger();
            return true;
        }
    ADD_FAILURE() << action << " is not in the menu bar";
    return false;
}

class CrystalWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadCovalentRadii();
        InstallCrystalWindowSeams();
        fSavedHooks = DrawingAreaHooks();
        TDrawingAreaHooks h = fSavedHooks;
        h.currentTool = &CurrentTool;
        SetDrawingAreaHooks(h);
        gTool = 0;
        RejectUnexpectedDialogs();
        fWindow = new TCrystalWindow(OpenCrystal("SrTiO3.at"));
        fWindow->resize(400, 400);
        fWindow->show();
        QApplication::processEvents();
        Crystal()->SetNumberOfUnitCells(2, 2, 2);
        Crystal()->BuildModel();
    }
    void TearDown() override
    {
        SetPopupMenuHook({});
        SetModalDialogHook({});
        SetDrawingAreaHooks(fSavedHooks);
        delete fWindow;
        ResetElementTables();
    }

    // A dialog no test answers would wait for a person: it fails the test instead.
    static void RejectUnexpectedDialogs()
    {
        SetModalDialogHook([](QDialog* d) {
            ADD_FAILURE() << "unexpected dialog " << d->windowTitle().toStdString();
            return int(QDialog::Rejected);
        });
    }

    TCrystal* Crystal() const { return fWindow->Crystal(); }
    TCrystalDrawingArea* Area() const { return fWindow->DrawingArea(); }

    // Chooses the context-menu item of that object name; whether it was there and enabled.
    bool ChooseFromContextMenu(const char* name)
    {
        bool found = false;
        SetPopupMenuHook([&](QMenu* menu) -> QAction* {
            QAction* a = menu->findChild<QAction*>(QLatin1String(name));
            found = a && a->isEnabled();
            return found ? a : nullptr;
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), Area()->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(Area(), &event);
        SetPopupMenuHook({});
        return found;
    }

    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent press(QEvent::MouseButtonPress, from, Area()->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                          mods);
        QApplication::sendEvent(Area(), &press);
        for (int i = 1; i <= 4; ++i) {
            const QPoint at = from + (to - from) * i / 4;
            QMouseEvent move(QEvent::MouseMove, at, Area()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, mods);
            QApplication::sendEvent(Area(), &move);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, to, Area()->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                            mods);
        QApplication::sendEvent(Area(), &release);
    }

    void Wheel(int delta)
    {
        const QPoint at(50, 50);
        QWheelEvent wheel(at, Area()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(Area(), &wheel);
    }

    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(Area(), &press);
    }

    bool ViewMatrixFinite() const
    {
        for (auto& row : Crystal()->viewMatrix)
            for (double v : row)
                if (!std::isfinite(v))
                    return false;
        return true;
    }

    TCrystalWindow* fWindow = nullptr;
    TDrawingAreaHooks fSavedHooks;
};

TEST_F(CrystalWindowTest, TitleNamesTheKindAndTheCrystal)
{
    struct Case {
        std::uint32_t kind;
        const char* name;
        const char* title;
    } cases[] = {
        {'crys', "", "Crystal Object: untitled"},
        {'crys', "SrTiO3", "Crystal Object: SrTiO3"},
        {'spec', "slab", "Specimen Object: slab"},
        {'xsec', "", "Cross-Section Object: untitled"},
        {'abcd', "other", "other"},
    };
    for (const Case& c : cases) {
        auto* x = new TCrystal();
        x->SetType(c.kind);
        x->SetName(c.name);
        TCrystalWindow w(x);
        EXPECT_EQ(w.windowTitle(), QString::fromLatin1(c.title));
    }
}

TEST_F(CrystalWindowTest, SaveAsWritesTheStructureAndTheMenusFollow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.at"));
    // Never saved: Save offers the dialog, Save As is not there yet.
    EXPECT_TRUE(testsupport::OpenMenusOf(fWindow, {QStringLiteral("actionSave"), {QStringLiteral("menuFILE")}}));
    EXPECT_EQ(fWindow->FindAction("actionSave")->text(), QStringLiteral("Save..."));
    EXPECT_FALSE(fWindow->FindAction("actionSave_As")->isEnabled());
    SetModalDialogHook([&](QDialog* d) {
        auto* f = qobject_cast<QFileDialog*>(d);
        EXPECT_NE(f, nullptr);
        f->selectFile(path);
        return int(QDialog::Accepted);
    });
    testsupport::AlertRecorder alerts;
    ASSERT_TRUE(TriggerMenuItem(fWindow, "actionSave"));
    RejectUnexpectedDialogs();
    ASSERT_TRUE(QFile::exists(path)) << alerts.Alerts().join('\n').toStdString();
    EXPECT_FALSE(Crystal()->modified);
    EXPECT_EQ(fWindow->windowTitle(), QStringLiteral("copy"));
    EXPECT_TRUE(testsupport::OpenMenusOf(fWindow, {QStringLiteral("actionSave_As"), {QStringLiteral("menuFILE")}}));
    EXPECT_EQ(fWindow->FindAction("actionSave")->text(), QStringLiteral("Save \"copy\""));

    // A later Save writes the same file and leaves the window's title alone.
    Crystal()->modified = true;
    fWindow->SetTitle(QStringLiteral("Crystal Object: perovskite"));
    QFile::remove(path);
    EXPECT_TRUE(testsupport::OpenMenusOf(fWindow, {QStringLiteral("actionSave"), {QStringLiteral("menuFILE")}}));
    EXPECT_TRUE(fWindow->FindAction("actionSave")->isEnabled());
    ASSERT_TRUE(TriggerMenuItem(fWindow, "actionSave"));  // no file dialog is answered now
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(Crystal()->modified);
    EXPECT_EQ(fWindow->windowTitle(), QStringLiteral("Crystal Object: perovskite"));

    // What was written reads back as the same structure, under the title line
    // the crystal was read with.
    TStructureFileRecord again(false);
    ASSERT_TRUE(ReadAtDocumentFile(path, again));
    EXPECT_STREQ(again.title, "SrTiO3 perovskite");
    TCrystal reread(&again);
    EXPECT_EQ(reread.spaceGroup, 221);
    EXPECT_NEAR(reread.a, 3.905, 1e-6);
    EXPECT_EQ(reread.atomCount, Crystal()->atomCount);
}

TEST_F(CrystalWindowTest, FailedSaveKeepsTheModifiedFlagAndTheTitle)
{
    testsupport::AlertRecorder alerts;
    Crystal()->modified = true;
    const QString title = fWindow->windowTitle();
    EXPECT_FALSE(fWindow->SaveCrystalTo(QStringLiteral("/nonexistent-folder/x/crystal.at")));
    EXPECT_TRUE(Crystal()->modified);
    EXPECT_FALSE(Crystal()->fileFlag);
    EXPECT_EQ(fWindow->windowTitle(), title);
    EXPECT_FALSE(alerts.Alerts().isEmpty());
}

TEST_F(CrystalWindowTest, SaveScreenWritesTheFormatItsSuffixNames)
{
    QTemporaryDir dir;
    struct Case {
        const char* file;
        QByteArray magic;
    } cases[] = {
        {"shot.png", QByteArray("\x89PNG", 4)},
        {"shot.tif", QByteArray("II*\0", 4)},
        {"shot.noformat", QByteArray("\x89PNG", 4)},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QLatin1String(c.file));
        QString error;
        ASSERT_TRUE(fWindow->SaveScreenTo(path, error)) << error.toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray head = f.read(4);
        EXPECT_TRUE(head == c.magic || (QByteArray(c.file).endsWith(".tif") && head == QByteArray("MM\0*", 4)))
            << c.file;
    }
    // Through the menu item: a failed write is alerted.
    testsupport::AlertRecorder alerts;
    SetModalDialogHook([&](QDialog* d) {
        qobject_cast<QFileDialog*>(d)->selectFile(QStringLiteral("/nonexistent-folder/shot.png"));
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(TriggerMenuItem(fWindow, "actionSaveWindow"));
    EXPECT_EQ(alerts.Alerts().size(), 1);
}

TEST_F(CrystalWindowTest, ShowPolyhedraDrawsTheOctahedraOnce)
{
    const QImage before = fWindow->RenderDrawing();
    ASSERT_TRUE(ChooseFromContextMenu("actionCrystalShowPolyhedra"));
    EXPECT_TRUE(Crystal()->showPolyhedra);
    EXPECT_EQ(Crystal()->CoordinationShapeCount(), 1); // Ti only: Sr has 12 O, O has 2 Ti and 4 coplanar Sr
    EXPECT_NE(fWindow->RenderDrawing(), before);
    // The reciprocal lattice opens only through the opener the program installs.
    EXPECT_FALSE(ChooseFromContextMenu("actionViewReciprocalLattice"));
    EXPECT_FALSE(ChooseFromContextMenu("actionCrystalRemoveAnnotations"));
}

TEST_F(CrystalWindowTest, BackgroundDecidesTheOverlayColour)
{
    ASSERT_TRUE(ChooseFromContextMenu("actionCrystalBackground1"));
    fWindow->RenderDrawing();
    EXPECT_EQ(Area()->BackgroundMode(), 1);
    EXPECT_EQ(Crystal()->textColor.red, 1.0f);
    ASSERT_TRUE(ChooseFromContextMenu("actionCrystalBackground2"));
    fWindow->RenderDrawing();
    EXPECT_EQ(Crystal()->textColor.red, 0.0f);
}

TEST_F(CrystalWindowTest, RotateToolTurnsTheViewAndPansWithAlt)
{
    gTool = 26;
    double before[4][4];
    std::memcpy(before, Crystal()->viewMatrix, sizeof before);
    Drag(QPoint(100, 100), QPoint(140, 120));
    EXPECT_NE(std::memcmp(before, Crystal()->viewMatrix, sizeof before), 0);
    EXPECT_TRUE(ViewMatrixFinite());
    // A Shift drag turns about the viewing axis; one starting at the rotation centre stays finite.
    const QPoint centre(int(Crystal()->rotationCentre[0]), int(Crystal()->rotationCentre[1]));
    Drag(centre, centre + QPoint(30, 5), Qt::ShiftModifier);
    EXPECT_TRUE(ViewMatrixFinite());
    // With Alt the drag pans: the turn stays, the picture moves.
    std::memcpy(before, Crystal()->viewMatrix, sizeof before);
    const FPoint3D origin = Crystal()->FractionalToScreenPoint({0, 0, 0});
    Drag(QPoint(100, 100), QPoint(130, 100), Qt::AltModifier);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(before[r][c], Crystal()->viewMatrix[r][c]);
    EXPECT_NEAR(Crystal()->FractionalToScreenPoint({0, 0, 0}).x - origin.x, 30.0, 1.0);
}

TEST_F(CrystalWindowTest, WheelZoomToolAndKeys)
{
    const float s0 = Crystal()->scale;
    Wheel(120);
    EXPECT_NEAR(Crystal()->scale / s0, std::sqrt(1.2), 1e-5);
    Wheel(5);
    EXPECT_NEAR(Crystal()->scale / s0, std::sqrt(1.2), 1e-5);
    gTool = 1;
    const float s1 = Crystal()->scale;
    for (int i = 0; i < 3; ++i)
        Drag(QPoint(60, 60), QPoint(60, 60));
    EXPECT_NEAR(Crystal()->scale / s1, 1.1 * 1.1 * 1.1, 1e-4);
    gTool = 0;
    const float r0 = Crystal()->atomRadiusFactor;
    for (int i = 0; i < 3; ++i)
        Key(Qt::Key_Right, Qt::AltModifier);
    EXPECT_NEAR(Crystal()->atomRadiusFactor, r0 * 1.1f * 1.1f * 1.1f, 1e-6);
    double before[4][4];
    std::memcpy(before, Crystal()->viewMatrix, sizeof before);
    Key(Qt::Key_Left);
    EXPECT_NE(std::memcmp(before, Crystal()->viewMatrix, sizeof before), 0);
}

TEST_F(CrystalWindowTest, ShowInNewWindowOpensACopyWithItsViewLabel)
{
    const int windowsBefore = int(QApplication::topLevelWidgets().size());
    ASSERT_TRUE(ChooseFromContextMenu("actionCrystalInNewWindow"));
    TCrystalWindow* opened = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<TCrystalWindow*>(w); c && c != fWindow)
            opened = c;
    ASSERT_NE(opened, nullptr);
    EXPECT_GT(int(QApplication::topLevelWidgets().size()), windowsBefore);
    EXPECT_NE(opened->Crystal(), Crystal());
    EXPECT_TRUE(opened->Crystal()->drawZoneAxis);
    EXPECT_EQ(opened->Crystal()->atomCount, Crystal()->atomCount);
    delete opened;
}

// A specimen or a cross-section shown in its own window is drawn and edited
// like a crystal: its view and structure items are on, and the view runs.
TEST_F(CrystalWindowTest, SpecimenAndCrossSectionWindowsOfferTheViewAndTheStructure)
{
    for (const std::uint32_t kind : {std::uint32_t('spec'), std::uint32_t('xsec')}) {
        TCrystal* copy = OpenCrystal("SrTiO3.at");
        ASSERT_NE(copy, nullptr);
        copy->SetType(kind);
        TCrystalWindow window(copy);
        window.show();
        EXPECT_TRUE(testsupport::ItemReachable(&window, "actionDraw_Atomic_Model")) << kind;
        EXPECT_TRUE(testsupport::ItemReachable(&window, "actionEditCrystalStructure")) << kind;
        bool asked = false;
        SetModalDialogHook([&](QDialog* d) {
            asked = d->objectName() == QLatin1String("TViewCrystalDialog");
            return int(QDialog::Rejected);
        });
        EXPECT_TRUE(testsupport::TriggerReachableItem(&window, "actionDraw_Atomic_Model"));
        EXPECT_TRUE(asked) << "the view dialog opens for kind " << kind;
        RejectUnexpectedDialogs();
    }
}

TEST_F(CrystalWindowTest, ItemsWithoutTheirWindowsAreDisabled)
{
    // Without polyhedra there is no style to edit; the reciprocal views need an overlay.
    for (const char* name : {"actionCrystalEditPolyhedra", "actionViewRealAndReciprocal", "actionReciprocalLatticeOptions"})
        EXPECT_FALSE(ChooseFromContextMenu(name)) << name;
    // The structure editor is built: its item is reachable.
    EXPECT_TRUE(testsupport::OpenMenusOf(
        fWindow, {QStringLiteral("actionEditCrystalStructure"), {QStringLiteral("menuParameters")}}));
}

// The drawing toggles follow one another as the menu lists them (outline
// first, plane control last, after one separator), and each flips its flag.
TEST_F(CrystalWindowTest, DrawingTogglesComeInOrderAndFlipTheirFlags)
{
    QStringList texts;
    SetPopupMenuHook([&](QMenu* menu) -> QAction* {
        for (QAction* a : menu->actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return nullptr;
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), Area()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(Area(), &event);
    SetPopupMenuHook({});
    const int at = int(texts.indexOf(QStringLiteral("Draw Unit Cell Outline")));
    ASSERT_GE(at, 1);
    EXPECT_EQ(texts[at - 1], QStringLiteral("-"));
    EXPECT_EQ(texts.mid(at, 5), (QStringList{QStringLiteral("Draw Unit Cell Outline"), QStringLiteral("Draw Origin"),
                                             QStringLiteral("Draw Labels"), QStringLiteral("Draw Zone Axis"),
                                             QStringLiteral("Plane Control...")}));
    const bool outline = Crystal()->drawUnitCellOutline;
    EXPECT_TRUE(ChooseFromContextMenu("actionCrystalDrawOutline"));
    EXPECT_NE(Crystal()->drawUnitCellOutline, outline);
}

TEST_F(CrystalWindowTest, PointerPansAwayFromASelectionAndDragsItOnIt)
{
    InstallDrawingAreaHooks();
    TDrawingAreaHooks h = DrawingAreaHooks();
    h.currentTool = &CurrentTool;
    h.setCurrentTool = [](int tool) { gTool = tool; };
    SetDrawingAreaHooks(h);
    gTool = 2;
    Drag(QPoint(40, 40), QPoint(120, 120));
    ASSERT_NE(Area()->Selection(), nullptr);
    EXPECT_EQ(gTool, 0);
    auto* selection = dynamic_cast<TSelection*>(Area()->Selection());
    ASSERT_NE(selection, nullptr);
    const double left = selection->ScreenRect().left;
    // A pointer drag far from the selection pans the crystal and leaves the selection.
    Crystal()->ComputeProjectionExtent();
    Crystal()->CenterInView();
    const FPoint3D origin = Crystal()->FractionalToScreenPoint({0, 0, 0});
    Drag(QPoint(300, 300), QPoint(330, 300));
    EXPECT_NEAR(Crystal()->FractionalToScreenPoint({0, 0, 0}).x - origin.x, 30.0, 1.0);
    EXPECT_FALSE(Area()->Selection()->IsSelected());
    EXPECT_EQ(selection->ScreenRect().left, left);
    // A drag on its rim moves the selection, not the crystal.
    const FPoint3D panned = Crystal()->FractionalToScreenPoint({0, 0, 0});
    Drag(QPoint(40, 80), QPoint(60, 80));
    EXPECT_NEAR(Crystal()->FractionalToScreenPoint({0, 0, 0}).x, panned.x, 1e-6);
    EXPECT_TRUE(Area()->Selection()->IsSelected());
    EXPECT_NEAR(selection->ScreenRect().left, left + 20.0, 1.0);
}

TEST_F(CrystalWindowTest, ActivationGivesTheDualButtonItsRotateIcon)
{
    TToolWindow palette;
    QToolButton* dual = palette.ButtonForTool(26);
    ASSERT_NE(dual, nullptr);
    ShowRotateToolIcon();
    const qint64 rotate = dual->icon().cacheKey();
    ShowLineTraceToolIcon();
    ASSERT_NE(dual->icon().cacheKey(), rotate);
    QApplication::setActiveWindow(fWindow);
    QEvent activation(QEvent::ActivationChange);
    QApplication::sendEvent(fWindow, &activation);
    ASSERT_TRUE(fWindow->isActiveWindow());
    EXPECT_EQ(dual->icon().cacheKey(), rotate);
}

} // namespace crystal_window_test
