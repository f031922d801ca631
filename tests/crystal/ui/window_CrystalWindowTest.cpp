// The crystal window as a user reaches it: the title, the File and Edit
// menus and their rules, saving the structure, Save Screen by suffix, the
// context menu, the rotate and zoom tools, keys and the wheel.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "app/floating/ToolWindow.h"
#include "app/floating/ZoomCursor.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/PopupMenuRunner.h"
#include "core/ui/TDrawingArea.h"
#include "crystal/model/AtFile.h"
#include "core/Alerts.h"
#include "core/DrawingHelpers.h"
#include "crystal/model/AtomTypes.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TPlane.h"
#include "crystal/model/TStructureFileRecord.h"
#include "crystal/ui/CrystalWindowSeams.h"
#include "crystal/ui/TCrystalDrawingArea.h"
#include "crystal/ui/TCrystalWindow.h"
#include "crystal/ui/TSiteBrowser.h"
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

    // A press and release of the left button in the window's drawing area.
    static void ClickIn(TCrystalWindow* window, QPoint at)
    {
        QWidget* area = window->DrawingArea();
        QMouseEvent press(QEvent::MouseButtonPress, at, area->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(area, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, area->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(area, &release);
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

    // What was written reads back as the same structure, under the program's
    // title line whatever the crystal was read with.
    TStructureFileRecord again(false);
    ASSERT_TRUE(ReadAtDocumentFile(path, again));
    EXPECT_STREQ(again.title, "Quorel Structure File");
    TCrystal reread(&again);
    EXPECT_EQ(reread.spaceGroup, 221);
    EXPECT_NEAR(reread.a, 3.905, 1e-6);
    EXPECT_EQ(reread.atomCount, Crystal()->atomCount);
}

TEST_F(CrystalWindowTest, ABlockWaitingToBecomeOneCellIsSavedAsThatCell)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("block.at"));
    Crystal()->SetNumberOfUnitCells(2, 1, 1);
    Crystal()->BuildModel();
    const int perCell = Crystal()->atomCount;
    Crystal()->supercellMode = true;
    SetModalDialogHook([&](QDialog* d) {
        qobject_cast<QFileDialog*>(d)->selectFile(path);
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(TriggerMenuItem(fWindow, "actionSave"));
    RejectUnexpectedDialogs();
    EXPECT_FALSE(Crystal()->supercellMode);
    EXPECT_EQ(Crystal()->cellsA, 1);
    TStructureFileRecord again(false);
    ASSERT_TRUE(ReadAtDocumentFile(path, again));
    TCrystal reread(&again);
    EXPECT_EQ(reread.spaceGroup, 1);
    EXPECT_NEAR(reread.a, 2 * 3.905, 1e-5);
    EXPECT_NEAR(reread.b, 3.905, 1e-5);
    // Two cells' atoms, the copies on the far faces of the block left out.
    EXPECT_EQ(reread.atomCount, 2 * perCell);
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

// Ball and stick and space filling set their size factor and centre the
// model again (projecting the atoms from the current view); wireframe keeps
// the last factor and leaves the model where it is.
TEST_F(CrystalWindowTest, ModelViewItemsSetTheSizeFactorAndProjectAgain)
{
    TCrystal& x = *Crystal();
    ASSERT_GT(x.projectedAtomCount, 0);
    const struct {
        const char* action;
        int style;
        float factor;
        bool centres;
    } steps[] = {
        {"actionCrystalSpaceFilling", 2, 2.0f, true},
        {"actionCrystalWireframe", 1, 2.0f, false},
        {"actionCrystalBallAndStick", 0, 0.5f, true},
        {"actionCrystalWireframe", 1, 0.5f, false},
    };
    for (const auto& step : steps) {
        // A view moved without projecting: only centring brings the atoms along.
        x.viewMatrix[0][3] += 15.0;
        const double before = x.projectedAtoms[0].screenX;
        ASSERT_TRUE(ChooseFromContextMenu(step.action)) << step.action;
        EXPECT_EQ(x.modelStyle, step.style) << step.action;
        EXPECT_EQ(x.atomRadiusFactor, step.factor) << step.action;
        const TProjectedAtom& p = x.projectedAtoms[0];
        if (step.centres) {
            EXPECT_EQ(p.screenX, std::round(p.viewX * x.scale + x.viewMatrix[0][3])) << step.action;
            EXPECT_NE(p.screenX, before) << step.action;
        } else {
            EXPECT_EQ(p.screenX, before) << step.action;
        }
        // Sized again in place (truncated) when not projected again (rounded).
        EXPECT_NEAR(p.screenRadius, step.factor * x.scale * p.atom.radius, step.centres ? 0.5 : 1.0) << step.action;
    }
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
    Crystal()->ComputeProjectionExtent();
    Crystal()->CenterInView();
    gTool = 2;
    Drag(QPoint(40, 40), QPoint(120, 120));
    ASSERT_NE(Area()->Selection(), nullptr);
    EXPECT_EQ(gTool, 0);
    auto* selection = dynamic_cast<TSelection*>(Area()->Selection());
    ASSERT_NE(selection, nullptr);
    const TDoubleRect held = selection->ObjectRect();
    const double left = selection->ScreenRect().left;
    // A pointer drag far from the selection pans the crystal, and the
    // selection, held in the crystal's coordinates, goes along unselected.
    const FPoint3D origin = Crystal()->FractionalToScreenPoint({0, 0, 0});
    Drag(QPoint(300, 300), QPoint(330, 300));
    EXPECT_NEAR(Crystal()->FractionalToScreenPoint({0, 0, 0}).x - origin.x, 30.0, 1.0);
    EXPECT_FALSE(Area()->Selection()->IsSelected());
    EXPECT_EQ(selection->ObjectRect().left, held.left);
    EXPECT_EQ(selection->ObjectRect().top, held.top);
    EXPECT_NEAR(selection->ScreenRect().left, left + 30.0, 1.0);
    // A drag on its rim moves the selection, not the crystal.
    const FPoint3D panned = Crystal()->FractionalToScreenPoint({0, 0, 0});
    const TDoubleRect shown = selection->ScreenRect();
    const int rim = int(std::lround(shown.left)), middle = int(std::lround(0.5 * (shown.top + shown.bottom)));
    Drag(QPoint(rim, middle), QPoint(rim + 40, middle));
    EXPECT_NEAR(Crystal()->FractionalToScreenPoint({0, 0, 0}).x, panned.x, 1e-6);
    EXPECT_TRUE(Area()->Selection()->IsSelected());
    EXPECT_GT(selection->ObjectRect().left, held.left);
}

// Objects on the drawing are held in the crystal's Cartesian coordinates: a
// rectangle drawn after a zoom and a pan covers the crystal's points under
// its corners, and after a further zoom and pan it is drawn, and picked by a
// click, where the crystal now shows those points.
TEST_F(CrystalWindowTest, SelectionsFollowTheCrystalsZoomAndPan)
{
    InstallDrawingAreaHooks();
    TDrawingAreaHooks h = DrawingAreaHooks();
    h.currentTool = &CurrentTool;
    h.setCurrentTool = [](int tool) { gTool = tool; };
    SetDrawingAreaHooks(h);
    TCrystal& x = *Crystal();
    auto toCrystal = [&x](double sx, double sy) {
        double v[4] = {sx, sy, 0.0, 0.0};
        x.ScreenToCartesian(v);
        return QPointF(v[0], v[1]);
    };
    auto toScreen = [&x](double cx, double cy) {
        double v[4] = {cx, cy, 0.0, 0.0};
        x.CartesianToScreen(v);
        return QPointF(v[0], v[1]);
    };
    Wheel(240);
    gTool = 19;
    Drag(QPoint(200, 200), QPoint(230, 180));

    gTool = 2;
    Drag(QPoint(60, 50), QPoint(220, 170));
    auto* selection = dynamic_cast<TSelection*>(Area()->Selection());
    ASSERT_NE(selection, nullptr);
    // The crystal's y runs up: the screen's lower corner is the rectangle's top.
    const QPointF a = toCrystal(60, 50), b = toCrystal(220, 170);
    const TDoubleRect held = selection->ObjectRect();
    EXPECT_NEAR(held.left, std::min(a.x(), b.x()), 0.5);
    EXPECT_NEAR(held.right, std::max(a.x(), b.x()), 0.5);
    EXPECT_NEAR(held.top, std::min(a.y(), b.y()), 0.5);
    EXPECT_NEAR(held.bottom, std::max(a.y(), b.y()), 0.5);

    Wheel(-240);
    gTool = 19;
    Drag(QPoint(300, 300), QPoint(250, 330));
    EXPECT_EQ(selection->ObjectRect().left, held.left);
    EXPECT_EQ(selection->ObjectRect().bottom, held.bottom);
    const QPointF topLeft = toScreen(held.left, held.bottom), bottomRight = toScreen(held.right, held.top);
    const TDoubleRect shown = selection->ScreenRect();
    EXPECT_NEAR(shown.left, topLeft.x(), 1e-6);
    EXPECT_NEAR(shown.top, topLeft.y(), 1e-6);
    EXPECT_NEAR(shown.right, bottomRight.x(), 1e-6);
    EXPECT_NEAR(shown.bottom, bottomRight.y(), 1e-6);

    // A pointer click on its rim where the crystal now shows it selects it.
    gTool = 0;
    selection->SetSelected(false);
    ClickIn(fWindow, QPoint(int(std::lround(shown.left)), int(std::lround(0.5 * (shown.top + shown.bottom)))));
    EXPECT_TRUE(selection->IsSelected());
}

// A rectangle or oval click without a drag leaves no selection and hands over to
// the pointer; Alt with the zoom tool shows the zoom-out cursor until it is let go.
TEST_F(CrystalWindowTest, SelectionClicksReturnToThePointerAndAltTurnsTheZoomCursor)
{
    InstallDrawingAreaHooks();
    TDrawingAreaHooks h = DrawingAreaHooks();
    h.currentTool = &CurrentTool;
    h.setCurrentTool = [](int tool) { gTool = tool; };
    SetDrawingAreaHooks(h);
    for (int tool : {2, 11}) {
        gTool = tool;
        QTest::mouseClick(Area(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
        EXPECT_EQ(Area()->Selection(), nullptr) << tool;
        EXPECT_EQ(gTool, 0) << tool;
    }
    gTool = 1;
    const QImage zoomOut = ZoomCursor(true).bitmap().toImage();
    const QImage zoomIn = ZoomCursor(false).bitmap().toImage();
    ASSERT_FALSE(zoomOut.isNull());
    ASSERT_NE(zoomOut, zoomIn);
    QTest::keyPress(Area(), Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(Area()->cursor().bitmap().toImage(), zoomOut);
    QTest::keyRelease(Area(), Qt::Key_Alt, Qt::NoModifier);
    EXPECT_EQ(Area()->cursor().bitmap().toImage(), zoomIn);
    gTool = 0;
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

// A cubic P1 cell whose two oxygens differ in B, so that they are two atom types.
TCrystal* TwoOxygenTypes()
{
    const QByteArray t = "two oxygen types\n1\n4 4 4 90 90 90\n2.0 0\n0 0 1\n1 1 0 0 0\n3 3\n"
                         "1 Sr 0.000000 0.000000 0.000000 0.5 1\n"
                         "2 O 0.500000 0.500000 0.000000 0.6 1\n"
                         "3 O 0.500000 0.000000 0.500000 0.9 1\n"
                         "CM300 0.6 20 0.2 0 0 0 0 0 0 0 0 0 0.01 0 0 0.01\n300\n0 0\n100\nNO\n-600\n2 0\n 0 0 0 0\n"
                         "x,y,z\n";
    TStructureFileRecord record(t, 0);
    EXPECT_TRUE(record.readOk);
    return new TCrystal(&record);
}

// The screen point of the front-most drawn copy of a unit-cell atom that the
// pointer picks there (small atoms seen off the axes, so none covers it).
QPoint PickablePointOf(TCrystal& x, int unitCellAtom)
{
    for (int i = x.projectedAtomCount - 1; i >= 0; --i) {
        const TProjectedAtom& p = x.projectedAtoms[i];
        if (p.index != unitCellAtom)
            continue;
        QPoint at(int(p.screenX), int(p.screenY)), moved = at;
        TProjectedAtom picked;
        if (x.PickAtom(&moved, &picked) && picked.index == unitCellAtom)
            return at;
    }
    ADD_FAILURE() << "no drawn copy of atom " << unitCellAtom << " can be picked";
    return {};
}

// The colouring tool recolours every basis atom of the picked atom's type (and
// no other, not even of the same element) with the colour chosen, draws them
// so, and the site inspector shows it; a cancelled dialog changes nothing.
TEST_F(CrystalWindowTest, ColouringToolRecoloursTheTypeAndTheInspectorFollows)
{
    auto* window = new TCrystalWindow(TwoOxygenTypes());
    window->resize(400, 400);
    window->show();
    QApplication::processEvents();
    TCrystal& x = *window->Crystal();
    x.atomRadiusFactor = 0.15f;
    x.RotateByMouse(17, 11, false);
    x.BuildModel();
    ASSERT_EQ(x.basisAtomCount, 3);
    int oxygen[2] = {-1, -1}, n = 0;
    for (int i = 0; i < x.basisAtomCount && n < 2; ++i)
        if (x.basisAtoms[i].atomicNumber == 8)
            oxygen[n++] = i;
    ASSERT_EQ(n, 2);
    const TAtom& first = x.basisAtoms[oxygen[0]];
    ASSERT_NE(first.type, x.basisAtoms[oxygen[1]].type);
    int target = -1;
    for (int i = 0; i < x.atomCount; ++i)
        if (x.atoms[i].sourceIndex == oxygen[0])
            target = i;
    ASSERT_GE(target, 0);

    // The inspector is open while the colour changes.
    bool enabled = false;
    SetPopupMenuHook([&](QMenu* menu) -> QAction* {
        QAction* a = menu->findChild<QAction*>(QStringLiteral("actionCrystalSiteInspector"));
        enabled = a && a->isEnabled();
        return enabled ? a : nullptr;
    });
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5),
                                window->DrawingArea()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(window->DrawingArea(), &menuEvent);
    SetPopupMenuHook({});
    ASSERT_TRUE(enabled);
    auto* browser = dynamic_cast<TSiteBrowser*>(x.siteBrowser);
    ASSERT_NE(browser, nullptr);

    std::vector<TRGB16Color> before;
    for (int i = 0; i < x.basisAtomCount; ++i)
        before.push_back(x.basisAtoms[i].color);
    const QPoint at = PickablePointOf(x, target);
    gTool = 17;
    auto click = [&] { ClickIn(window, at); };
    int asked = 0;
    SetModalDialogHook([&](QDialog* d) {
        ++asked;
        auto* chooser = qobject_cast<QColorDialog*>(d);
        EXPECT_NE(chooser, nullptr);
        // It starts at the picked atom's colour.
        QColor start;
        RGB16ToQColor(&first.color, &start);
        if (chooser)
            EXPECT_EQ(chooser->currentColor().rgb(), start.rgb());
        return int(QDialog::Rejected);
    });
    click();
    EXPECT_EQ(asked, 1);
    for (int i = 0; i < x.basisAtomCount; ++i)
        EXPECT_EQ(x.basisAtoms[i].color.red, before[size_t(i)].red) << i;

    SetModalDialogHook([&](QDialog* d) {
        if (auto* chooser = qobject_cast<QColorDialog*>(d))
            chooser->setCurrentColor(QColor(255, 0, 0));
        return int(QDialog::Accepted);
    });
    click();
    RejectUnexpectedDialogs();
    for (int i = 0; i < x.basisAtomCount; ++i) {
        const TRGB16Color c = x.basisAtoms[i].color;
        if (i == oxygen[0]) {
            EXPECT_EQ(c.red, 65535);
            EXPECT_EQ(c.green, 0);
            EXPECT_EQ(c.blue, 0);
        } else {
            EXPECT_EQ(c.red, before[size_t(i)].red) << i;
            EXPECT_EQ(c.green, before[size_t(i)].green) << i;
        }
    }
    // Every drawn atom shows the colour of its basis atom.
    for (int i = 0; i < x.projectedAtomCount; ++i) {
        const TProjectedAtom& p = x.projectedAtoms[i];
        const TRGB16Color want = x.basisAtoms[x.atoms[p.index].sourceIndex].color;
        EXPECT_EQ(p.atom.color.red, want.red) << i;
        EXPECT_EQ(p.atom.color.green, want.green) << i;
    }
    // The inspector's atom rows show their atoms' colours, the red one among them.
    int red = 0;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* row) {
        if (row->childCount() == 0) {
            QColor shown = row->background(2).color(), want;
            const int atom = row->data(0, Qt::UserRole + 1).toInt();
            RGB16ToQColor(&x.basisAtoms[atom].color, &want);
            EXPECT_EQ(shown.rgb(), want.rgb()) << row->text(0).toStdString();
            red += shown.rgb() == QColor(255, 0, 0).rgb();
        }
        for (int k = 0; k < row->childCount(); ++k)
            walk(row->child(k));
    };
    for (int k = 0; k < browser->Tree()->topLevelItemCount(); ++k)
        walk(browser->Tree()->topLevelItem(k));
    EXPECT_EQ(red, 1);
    delete window;
}

// A surface plane among the measurements: the pointer with Alt, and the
// colouring tool, ask for its colour (its alpha kept) and then its opacity
// in percent; a plain pointer click only selects it.
TEST_F(CrystalWindowTest, SurfacePlaneTakesItsColourAndOpacityFromTheirDialogs)
{
    auto* plane = new TPlane();
    plane->SetType(TCrystal::kSurfacePlaneKind);
    plane->SetRect(QRect(2, 2, 12, 12));
    plane->color = {0, 0, 1, 0.5f};
    plane->opacity = 0.6f;
    Crystal()->AddMeasurement(plane);
    int answer = 25;
    QStringList titles;
    SetModalDialogHook([&](QDialog* d) {
        titles << d->windowTitle();
        if (auto* chooser = qobject_cast<QColorDialog*>(d)) {
            chooser->setCurrentColor(QColor(0, 255, 0));
            return int(QDialog::Accepted);
        }
        auto* number = qobject_cast<QInputDialog*>(d);
        EXPECT_NE(number, nullptr);
        if (!number)
            return int(QDialog::Rejected);
        EXPECT_EQ(number->labelText(), QStringLiteral("Enter Opacity of plane (0-100):"));
        EXPECT_EQ(number->intValue(), int(std::lround(plane->opacity * 100)));
        EXPECT_EQ(number->intMinimum(), 0);
        EXPECT_EQ(number->intMaximum(), 100);
        EXPECT_EQ(number->intStep(), 1);
        number->setIntValue(answer);
        return int(QDialog::Accepted);
    });
    gTool = 0;
    Drag(QPoint(6, 6), QPoint(6, 6), Qt::AltModifier);
    ASSERT_EQ(titles.size(), 2);
    EXPECT_EQ(titles[1], QStringLiteral("Plane Opacity"));
    EXPECT_FLOAT_EQ(plane->color.green, 1.0f);
    EXPECT_FLOAT_EQ(plane->color.blue, 0.0f);
    EXPECT_FLOAT_EQ(plane->color.alpha, 0.5f);
    EXPECT_FLOAT_EQ(plane->opacity, 0.25f);
    EXPECT_FALSE(plane->IsSelected());

    answer = 80;
    gTool = 17;
    Drag(QPoint(6, 6), QPoint(6, 6));
    EXPECT_EQ(titles.size(), 4);
    EXPECT_FLOAT_EQ(plane->opacity, 0.8f);

    RejectUnexpectedDialogs();
    gTool = 0;
    Drag(QPoint(6, 6), QPoint(6, 6));
    EXPECT_TRUE(plane->IsSelected());
}

// Alt+Shift and an arrow move the direction vector, then the key does what it
// does without Alt: it moves a shown section plane, else it turns the view.
// The atoms keep their size either way.
TEST_F(CrystalWindowTest, AltShiftArrowsMoveTheDirectionThenActAsWithoutAlt)
{
    TCrystal& x = *Crystal();
    const float size = x.atomRadiusFactor;
    const float dx = x.directionVector[0], dy = x.directionVector[1];
    double before[4][4];
    std::memcpy(before, x.viewMatrix, sizeof before);
    Key(Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    Key(Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_FLOAT_EQ(x.directionVector[0], dx + 0.1f);
    EXPECT_FLOAT_EQ(x.directionVector[1], dy + 0.1f);
    EXPECT_EQ(x.atomRadiusFactor, size);
    EXPECT_NE(std::memcmp(before, x.viewMatrix, sizeof before), 0);

    x.planeIndices[0] = 1;
    x.planeIndices[1] = x.planeIndices[2] = 0;
    x.showPlane = true;
    x.BuildModel();
    ASSERT_GE(x.planeVertexCount, 3);
    const double planeX = x.planeVertices[0][0];
    std::memcpy(before, x.viewMatrix, sizeof before);
    Key(Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_GT(x.planeVertices[0][0], planeX);
    EXPECT_EQ(std::memcmp(before, x.viewMatrix, sizeof before), 0);
    EXPECT_EQ(x.atomRadiusFactor, size);
    Key(Qt::Key_Left, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_NEAR(x.planeVertices[0][0], planeX, 1e-9);
    // Right then Left: back to where the first Right left it.
    EXPECT_FLOAT_EQ(x.directionVector[0], dx + 0.1f);
}

// The crystal's own menu (a crystal shown in a simulation's window) lists the
// drawing toggles with the outline last, then the new-window item after a separator.
TEST_F(CrystalWindowTest, CrystalOwnMenuListsTheOutlineAfterTheZoneAxis)
{
    std::unique_ptr<TCrystal> x(OpenCrystal("SrTiO3.at"));
    QStringList texts;
    SetPopupMenuHook([&](QMenu* menu) -> QAction* {
        for (QAction* a : menu->actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return nullptr;
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), QPoint(10, 10));
    EXPECT_FALSE(x->ContextMenu(&event));
    SetPopupMenuHook({});
    const int at = int(texts.indexOf(QStringLiteral("Draw Origin")));
    ASSERT_GE(at, 1);
    EXPECT_EQ(texts[at - 1], QStringLiteral("-"));
    EXPECT_EQ(texts.mid(at, 6), (QStringList{QStringLiteral("Draw Origin"), QStringLiteral("Draw Labels"),
                                             QStringLiteral("Draw Zone Axis"), QStringLiteral("Draw Unit Cell Outline"),
                                             QStringLiteral("-"), QStringLiteral("Show Crystal in new window")}));
}

// A measurement whose context-menu hook records that it was asked.
std::vector<TObject*> gAskedMeasurements;
bool gMeasurementTakesMenu = false;
bool RecordMeasurementMenu(TObject* object, QContextMenuEvent*)
{
    gAskedMeasurements.push_back(object);
    return gMeasurementTakesMenu;
}

// The crystal's own menu closed without a choice, or with an item that only
// opens a window, lets the selected measurements have the request, oldest
// first, and their answer is the menu's; an item that changes the drawing
// keeps it.
TEST_F(CrystalWindowTest, CrystalOwnMenuPassesOnToTheSelectedMeasurements)
{
    std::unique_ptr<TCrystal> x(OpenCrystal("SrTiO3.at"));
    auto* older = new TObject;
    auto* newer = new TObject;
    auto* unselected = new TObject;
    for (TObject* m : {older, newer, unselected}) {
        m->SetContextMenuCallback(&RecordMeasurementMenu);
        x->AddMeasurement(m);
    }
    older->SetSelected(true);
    newer->SetSelected(true);
    const struct {
        const char* item; // empty: the menu is dismissed
        bool takes;
        std::vector<TObject*> asked;
        bool result;
    } cases[] = {
        {"", false, {older, newer}, false},
        {"", true, {older}, true},
        {"actionCrystalSiteInspector", true, {older}, true},
        {"actionCrystalShowBonds", true, {}, true},
    };
    for (const auto& c : cases) {
        gAskedMeasurements.clear();
        gMeasurementTakesMenu = c.takes;
        SetPopupMenuHook([&](QMenu* menu) -> QAction* {
            QAction* a = *c.item ? menu->findChild<QAction*>(QLatin1String(c.item)) : nullptr;
            EXPECT_TRUE(!*c.item || (a && a->isEnabled())) << c.item;
            return a;
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), QPoint(10, 10));
        EXPECT_EQ(x->ContextMenu(&event), c.result) << c.item << " " << c.takes;
        EXPECT_EQ(gAskedMeasurements, c.asked) << c.item << " " << c.takes;
    }
    SetPopupMenuHook({});
}

// A window that keeps what its info line was given.
class InfoLineWindow : public TCrystalWindow {
public:
    using TCrystalWindow::TCrystalWindow;
    void ShowInfoMessage(const char* text) override { lines << QString::fromLatin1(text); }
    QStringList lines;
};

QStringList gLogged;

// Atom reports of a crystal in a window go to that window's info line, not
// to the log: the pointer's report, and the question tool's line, cleared
// when the same atom is asked again.
TEST_F(CrystalWindowTest, AtomReportsGoToTheWindowsInfoLine)
{
    auto* window = new InfoLineWindow(OpenCrystal("SrTiO3.at"));
    window->resize(400, 400);
    window->show();
    QApplication::processEvents();
    TCrystal& x = *window->Crystal();
    x.RotateByMouse(17, 11, false);
    x.BuildModel();
    gLogged.clear();
    SetLogHandler([](const QString& text) { gLogged << text; });
    const QPoint at = PickablePointOf(x, 0);
    auto click = [&](int tool) {
        gTool = tool;
        ClickIn(window, at);
    };
    const QString symbol = QString::fromLatin1(x.atoms[0].element);
    click(0);
    ASSERT_EQ(window->lines.size(), 1);
    EXPECT_TRUE(window->lines[0].startsWith(QStringLiteral("Atom ( #   1 ):\t") + symbol))
        << window->lines[0].toStdString();
    click(10);
    click(10);
    SetLogHandler(nullptr);
    ASSERT_EQ(window->lines.size(), 3);
    EXPECT_TRUE(window->lines[1].startsWith(symbol)) << window->lines[1].toStdString();
    EXPECT_TRUE(window->lines[1].contains(QStringLiteral(": at\tx: ")));
    EXPECT_EQ(window->lines[2], QString());
    EXPECT_TRUE(gLogged.isEmpty()) << gLogged.join('|').toStdString();
    delete window;
}

} // namespace crystal_window_test
