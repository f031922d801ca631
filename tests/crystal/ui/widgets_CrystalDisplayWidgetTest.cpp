// The embeddable crystal view: what it shows, on black, that it lets go of a
// crystal that goes away or is replaced, and its own menu after the crystal's.
#include <gtest/gtest.h>

#include <QKeySequence>
#include <QApplication>
#include <QImage>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/Rounding.h"
#include "core/TObject.h"
#include "crystal/model/AtomTypes.h"
#include "crystal/model/StructureFileForDisplay.h"
#include "crystal/model/TCrystal.h"
#include "crystal/ui/TCrystalDisplayWidget.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <vector>

#include "core/ui/PopupMenuRunner.h"
#include "crystal/ui/CrystalWindowSeams.h"
#include "crystal/model/ReciprocalLatticeFactory.h"
#include "crystal/ui/TEditPlaneDialog.h"
#include "crystal/model/Measurements.h"
#include "core/ui/DialogRunner.h"
#include <QDialog>
#include <QGestureEvent>
#include <QPinchGesture>

namespace crystal_display_widget_test {

std::unique_ptr<TCrystal> DisplayWidgetCrystal(const char* name)
{
    QString error;
    std::unique_ptr<TCrystal> x(
        ReadStructureFileForDisplay(QStringLiteral(QUOREL_SOURCE_DIR "/tests/crystal/data/") + name, error));
    EXPECT_TRUE(x) << error.toStdString();
    return x;
}

TEST(CrystalDisplayWidget, ShowsOnBlackAndLetsGoOfACrystalThatIsGone)
{
    LoadCovalentRadii();
    TCrystalDisplayWidget widget;
    widget.resize(200, 160);
    auto first = DisplayWidgetCrystal("SrTiO3.at");
    auto second = DisplayWidgetCrystal("NaCl.at");
    widget.SetCrystal(first.get());
    EXPECT_EQ(widget.Crystal(), first.get());
    QImage shown = widget.grab().toImage();
    EXPECT_EQ(shown.pixelColor(1, 1), QColor(Qt::black));
    // On black the crystal's labels are white.
    EXPECT_EQ(first->textColor.red, 1.0f);

    widget.SetCrystal(second.get());
    first.reset(); // the former one going away is no longer the widget's concern
    EXPECT_EQ(widget.Crystal(), second.get());
    second.reset();
    EXPECT_EQ(widget.Crystal(), nullptr);
    widget.grab(); // paints nothing, touches nothing
    ResetElementTables();
}

// Right-clicks the widget: the crystal's menu gets crystalChoice (empty:
// dismissed), the widget's own menu, when it comes, displayChoice. The
// names of the menus shown, in order; enabled tells whether the display
// item and its submenu were enabled.
std::vector<QString> RightClickDisplay(TCrystalDisplayWidget& widget, const char* crystalChoice,
                                       const char* displayChoice, bool* enabled = nullptr)
{
    std::vector<QString> shown;
    SetPopupMenuHook([&](QMenu* menu) -> QAction* {
        shown.push_back(menu->objectName());
        const bool own = menu->objectName() == QLatin1String("crystalDisplayMenu");
        const char* name = own ? displayChoice : crystalChoice;
        QAction* a = *name ? menu->findChild<QAction*>(QLatin1String(name)) : nullptr;
        const bool reachable = a && a->isEnabled() && (!a->parent() || static_cast<QMenu*>(a->parent())->isEnabled());
        if (own && enabled)
            *enabled = reachable;
        return reachable ? a : nullptr;
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), widget.mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(&widget, &event);
    SetPopupMenuHook({});
    return shown;
}

TEST(CrystalDisplayWidget, OwnMenuFollowsADismissedCrystalMenuAndKeepsItsPlaneControl)
{
    LoadCovalentRadii();
    InstallCrystalWindowSeams();
    TCrystalDisplayWidget widget;
    widget.resize(240, 200);
    widget.show();
    auto x = DisplayWidgetCrystal("SrTiO3.at");
    widget.SetCrystal(x.get());
    const std::vector<QString> both = {QStringLiteral("crystalContextMenu"), QStringLiteral("crystalDisplayMenu")};

    // Space filling sets the size factor 2; wire frame keeps it.
    EXPECT_EQ(RightClickDisplay(widget, "", "actionDisplaySpaceFilling"), both);
    EXPECT_EQ(x->modelStyle, 2);
    EXPECT_FLOAT_EQ(x->atomRadiusFactor, 2.0f);
    RightClickDisplay(widget, "", "actionDisplayWireframe");
    EXPECT_EQ(x->modelStyle, 1);
    EXPECT_FLOAT_EQ(x->atomRadiusFactor, 2.0f);
    RightClickDisplay(widget, "", "actionDisplayBallAndStick");
    EXPECT_FLOAT_EQ(x->atomRadiusFactor, 0.5f);

    // An item of the crystal's menu that changes the drawing ends it there.
    const bool bonds = x->showBonds;
    EXPECT_EQ(RightClickDisplay(widget, "actionCrystalShowBonds", "actionDisplayDrawOrigin"),
              std::vector<QString>{QStringLiteral("crystalContextMenu")});
    EXPECT_NE(x->showBonds, bonds);
    const bool origin = x->drawOrigin;
    RightClickDisplay(widget, "", "actionDisplayDrawOrigin");
    EXPECT_NE(x->drawOrigin, origin);

    // Edit Polyhedra waits for polyhedra; the reciprocal lattice for its maker.
    bool enabled = true;
    RightClickDisplay(widget, "", "actionDisplayEditPolyhedra", &enabled);
    EXPECT_FALSE(enabled);
    RightClickDisplay(widget, "", "actionDisplayShowPolyhedra");
    EXPECT_GT(x->CoordinationShapeCount(), 0);
    RightClickDisplay(widget, "", "actionDisplayEditPolyhedra", &enabled);
    EXPECT_TRUE(enabled);
    SetReciprocalLatticeFactory({});
    RightClickDisplay(widget, "", "actionDisplayReciprocalLattice", &enabled);
    EXPECT_FALSE(enabled);

    // One plane control, a child of the widget, reused; closed when another crystal is shown.
    RightClickDisplay(widget, "", "actionDisplayPlaneControl");
    RightClickDisplay(widget, "", "actionDisplayPlaneControl");
    const auto panels = widget.findChildren<TEditPlaneDialog*>();
    ASSERT_EQ(panels.size(), 1);
    EXPECT_TRUE(panels.front()->isVisible());
    auto other = DisplayWidgetCrystal("NaCl.at");
    widget.SetCrystal(other.get());
    EXPECT_TRUE(widget.findChildren<TEditPlaneDialog*>().isEmpty());
    widget.SetCrystal(nullptr);
    x.reset();
    ResetElementTables();
}

// An item of the crystal's menu answers the request even when nothing
// changes (an already-checked item, a cancelled dialog), so no second menu
// follows; Remove Annotations unmarks first picks only.
TEST(CrystalDisplayWidget, CrystalMenuItemsEndTheRequestEvenWithoutAChange)
{
    LoadCovalentRadii();
    InstallCrystalWindowSeams();
    TCrystalDisplayWidget widget;
    widget.resize(240, 200);
    widget.show();
    auto x = DisplayWidgetCrystal("SrTiO3.at");
    widget.SetCrystal(x.get());
    const std::vector<QString> one = {QStringLiteral("crystalContextMenu")};

    ASSERT_EQ(x->displayMode, 0);
    EXPECT_EQ(RightClickDisplay(widget, "actionViewRealLattice", "actionDisplayDrawOrigin"), one);
    int dialogs = 0;
    SetModalDialogHook([&](QDialog*) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    for (const char* item : {"actionCrystalNumberOfCells", "actionCrystalSetViewDirection"})
        EXPECT_EQ(RightClickDisplay(widget, item, "actionDisplayDrawOrigin"), one) << item;
    SetModalDialogHook({});
    EXPECT_EQ(dialogs, 2);

    ASSERT_GE(x->projectedAtomCount, 2);
    x->projectedAtoms[0].state = 1;
    x->projectedAtoms[1].state = 2;
    x->AddMeasurement(new TLineMeasurement(x.get(), &x->projectedAtoms[0], &x->projectedAtoms[1]));
    EXPECT_EQ(RightClickDisplay(widget, "actionCrystalRemoveAnnotations", "actionDisplayDrawOrigin"), one);
    EXPECT_EQ(x->MeasurementCount(), 0);
    EXPECT_EQ(x->projectedAtoms[0].state, 0);
    EXPECT_EQ(x->projectedAtoms[1].state, 2);
    widget.SetCrystal(nullptr);
    x.reset();
    ResetElementTables();
}

// A pinch on the preview leaves the crystal's scale alone (nothing there is a
// selected display object).
TEST(CrystalDisplayWidget, PinchDoesNotZoomTheCrystal)
{
    LoadCovalentRadii();
    TCrystalDisplayWidget widget;
    widget.resize(240, 200);
    auto x = DisplayWidgetCrystal("SrTiO3.at");
    widget.SetCrystal(x.get());
    const float scale = x->scale;
    QPinchGesture pinch;
    pinch.setChangeFlags(QPinchGesture::ScaleFactorChanged);
    pinch.setScaleFactor(2.0);
    QGestureEvent event(QList<QGesture*>{&pinch});
    QApplication::sendEvent(&widget, &event);
    EXPECT_FLOAT_EQ(x->scale, scale);
    widget.SetCrystal(nullptr);
    x.reset();
    ResetElementTables();
}

// Counts the re-projections that centre the model in its rectangle.
class TCountingCrystal : public TCrystal {
public:
    explicit TCountingCrystal(const TCrystal& source) : TCrystal(source) {}
    void CenterInView() override
    {
        ++centred;
        TCrystal::CenterInView();
    }
    int centred = 0;
};

// The widget's Wireframe keeps the model where the user panned it; its other
// styles, and every style item of the crystal's own menu, centre it again.
TEST(CrystalDisplayWidget, WireframeOfTheWidgetDoesNotRecentre)
{
    LoadCovalentRadii();
    InstallCrystalWindowSeams();
    TCrystalDisplayWidget widget;
    widget.resize(240, 200);
    auto read = DisplayWidgetCrystal("SrTiO3.at");
    ASSERT_TRUE(read);
    TCountingCrystal x(*read);
    widget.SetCrystal(&x);
    x.OffsetBy(30, -20);
    const FPoint3D panned = x.FractionalToScreenPoint({0, 0, 0});
    struct Case {
        const char* crystalItem;
        const char* widgetItem;
        int style;
        bool centres;
    };
    const Case cases[] = {
        {"", "actionDisplaySpaceFilling", 2, true},
        {"", "actionDisplayWireframe", 1, false},
        {"", "actionDisplayBallAndStick", 0, true},
        {"actionCrystalWireframe", "", 1, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.crystalItem) + k.widgetItem);
        x.centred = 0;
        RightClickDisplay(widget, k.crystalItem, k.widgetItem);
        EXPECT_EQ(x.modelStyle, k.style);
        EXPECT_EQ(x.centred > 0, k.centres);
        // Centring re-projects with the user's pan: the model stays put.
        EXPECT_NEAR(x.FractionalToScreenPoint({0, 0, 0}).x, panned.x, 1e-3);
        EXPECT_NEAR(x.FractionalToScreenPoint({0, 0, 0}).y, panned.y, 1e-3);
    }
    widget.SetCrystal(nullptr);
    ResetElementTables();
}

} // namespace crystal_display_widget_test

#include <QDialog>

#include <QLineEdit>

#include "app/CrystalReciprocalLattice.h"
#include "core/ui/DialogRunner.h"
#include "crystal/ui/ReciprocalLatticeOptions.h"
#include "diffraction/TRecipLattice.h"
#include "diffraction/ui/DiffractionWindows.h"

namespace crystal_display_widget_test {

TEST(CrystalDisplayWidget, OwnMenuSetsTheLatticeViewsAndOpensTheLatticeSettings)
{
    LoadCovalentRadii();
    InstallCrystalWindowSeams();
    InstallCrystalReciprocalLattice();
    InstallDiffractionWindowSeams();
    TCrystalDisplayWidget widget;
    widget.resize(240, 200);
    auto x = DisplayWidgetCrystal("SrTiO3.at");
    widget.SetCrystal(x.get());
    const QImage real = widget.grab().toImage();

    bool enabled = true;
    RightClickDisplay(widget, "", "actionDisplayReciprocalOptions", &enabled);
    EXPECT_FALSE(enabled) << "no settings in the real view";
    RightClickDisplay(widget, "", "actionDisplayRealAndReciprocal", &enabled);
    ASSERT_TRUE(enabled);
    EXPECT_EQ(x->displayMode, 2);
    ASSERT_NE(x->reciprocalLattice, nullptr);
    EXPECT_NE(widget.grab().toImage(), real) << "the pattern is drawn over the model";

    // The widget runs the lattice's own settings dialog (the SAD form for this
    // kind); what it accepts reaches the lattice.
    auto* lattice = dynamic_cast<TRecipLattice*>(x->reciprocalLattice);
    ASSERT_NE(lattice, nullptr);
    QString form;
    SetModalDialogHook([&](QDialog* d) {
        form = d->objectName();
        auto* divergence = d->findChild<QLineEdit*>(QStringLiteral("diskRadius"));
        if (!divergence)
            return int(QDialog::Rejected);
        divergence->setText(QStringLiteral("0.25"));
        d->accept();
        return int(QDialog::Accepted);
    });
    RightClickDisplay(widget, "", "actionDisplayReciprocalOptions", &enabled);
    SetModalDialogHook({});
    EXPECT_TRUE(enabled);
    EXPECT_EQ(form, QStringLiteral("TSADPatternOptionsDialog"));
    EXPECT_FLOAT_EQ(lattice->diskRadius, 0.25f);

    RightClickDisplay(widget, "", "actionDisplayRealLattice", &enabled);
    EXPECT_EQ(x->displayMode, 0);
    EXPECT_EQ(widget.grab().toImage(), real);
    widget.SetCrystal(nullptr);
    x.reset();
    SetReciprocalLatticeFactory({});
    SetReciprocalLatticeOptionsEditor({});
    SetReciprocalLatticeOwnEditor({});
    TRecipLattice::sHooks = {};
    ResetElementTables();
}

void WheelDisplay(TCrystalDisplayWidget& widget, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const QPoint at(60, 60);
    QWheelEvent wheel(at, widget.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(&widget, &wheel);
}

// The wheel zooms the previewed crystal in every lattice view, never the
// reciprocal-lattice pattern over it; small deltas do nothing.
TEST(CrystalDisplayWidget, WheelZoomsTheCrystalInEveryLatticeView)
{
    LoadCovalentRadii();
    InstallCrystalWindowSeams();
    InstallCrystalReciprocalLattice();
    TCrystalDisplayWidget widget;
    widget.resize(240, 200);
    auto x = DisplayWidgetCrystal("SrTiO3.at");
    widget.SetCrystal(x.get());
    RightClickDisplay(widget, "", "actionDisplayReciprocalLattice");
    ASSERT_EQ(x->displayMode, 1);
    ASSERT_NE(x->reciprocalLattice, nullptr);
    const float pattern = x->reciprocalLattice->GetZoom();

    const struct {
        const char* view;
        int delta;
        Qt::KeyboardModifiers mods;
        double factor;
    } steps[] = {
        {"actionDisplayReciprocalLattice", 120, Qt::NoModifier, std::pow(1.2, 0.5)},
        {"actionDisplayReciprocalLattice", 5, Qt::NoModifier, 1.0},
        {"actionDisplayReciprocalLattice", -6, Qt::NoModifier, std::pow(1.2, -6.0 / 240.0)},
        {"actionDisplayRealAndReciprocal", 240, Qt::AltModifier, 1.2},
        {"actionDisplayRealLattice", 120, Qt::NoModifier, std::pow(1.2, 0.5)},
    };
    for (const auto& step : steps) {
        RightClickDisplay(widget, "", step.view);
        const float before = x->scale;
        WheelDisplay(widget, step.delta, step.mods);
        EXPECT_NEAR(x->scale / before, step.factor, 1e-5) << step.view << " " << step.delta;
    }
    EXPECT_FLOAT_EQ(x->reciprocalLattice->GetZoom(), pattern);
    widget.SetCrystal(nullptr);
    x.reset();
    SetReciprocalLatticeFactory({});
    ResetElementTables();
}

} // namespace crystal_display_widget_test

#include <QDir>
#include <QFileDialog>
#include <QSettings>
#include <QTemporaryDir>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "crystal/ui/OpenStructureFileForDisplay.h"
#include "support/ProgressTitles.h"
#include "support/TestSupport.h"

namespace crystal_display_widget_test {

TEST(OpenStructureFileForDisplay, ChosenFileReadOrItsFailureAlerted)
{
    LoadCovalentRadii();
    const QVariant savedFolder = QSettings().value("simulation/opendirectory");
    QTemporaryDir dir;
    const QString good = QStringLiteral(QUOREL_SOURCE_DIR "/tests/crystal/data/NaCl.at");
    QString chosen = good;
    SetModalDialogHook([&](QDialog* d) {
        auto* files = qobject_cast<QFileDialog*>(d);
        EXPECT_NE(files, nullptr);
        files->selectFile(chosen);
        return int(QDialog::Accepted);
    });
    std::unique_ptr<TCrystal> x(OpenStructureFileForDisplay());
    ASSERT_TRUE(x);
    EXPECT_STREQ(x->name, "NaCl");
    EXPECT_EQ(QSettings().value("simulation/opendirectory").toString(), QFileInfo(good).absolutePath());

    testsupport::AlertRecorder alerts;
    static QStringList boxes;
    boxes.clear();
    SetInformationHandler([](const QString& title, const QString& text) { boxes << title << text; });
    // A file that cannot be opened, whatever reader its suffix names (a CIF
    // too): the box titled "Unable to open file" gives the file system's
    // reason, with the file.
    for (const char* name : {"missing.at", "missing.cif"}) {
        boxes.clear();
        chosen = dir.filePath(QLatin1String(name));
        EXPECT_EQ(OpenStructureFileForDisplay(), nullptr);
        QFile missing(chosen);
        EXPECT_FALSE(missing.open(QIODevice::ReadOnly));
        ASSERT_EQ(boxes.size(), 2) << name;
        EXPECT_EQ(boxes[0], QStringLiteral("Unable to open file"));
        EXPECT_TRUE(boxes[1].startsWith(missing.errorString())) << boxes[1].toStdString();
        EXPECT_TRUE(boxes[1].contains(chosen));
    }
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
    // A readable file whose suffix names no reader gives no crystal and says
    // nothing; its folder is the one offered next time.
    boxes.clear();
    QDir(dir.path()).mkdir(QStringLiteral("notes"));
    chosen = dir.filePath("notes/readme.txt");
    QFile notes(chosen);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a structure\n");
    notes.close();
    EXPECT_EQ(OpenStructureFileForDisplay(), nullptr);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('|').toStdString();
    EXPECT_EQ(QSettings().value("simulation/opendirectory").toString(), QFileInfo(chosen).absolutePath());
    SetModalDialogHook([](QDialog*) { return int(QDialog::Rejected); });
    EXPECT_EQ(OpenStructureFileForDisplay(), nullptr);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(alerts.Alerts().isEmpty());
    SetInformationHandler(nullptr);

    // A file above 64000 bytes (the same structure followed by blank lines,
    // which the reader passes over) is read under a progress window.
    QFile small(good);
    ASSERT_TRUE(small.open(QIODevice::ReadOnly));
    const QString large = dir.filePath("NaCl-large.at");
    QFile big(large);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(small.readAll() + QByteArray(64001, '\n'));
    big.close();
    chosen = large;
    SetModalDialogHook([&](QDialog* d) {
        qobject_cast<QFileDialog*>(d)->selectFile(chosen);
        return int(QDialog::Accepted);
    });
    std::unique_ptr<TCrystal> bigCrystal;
    const QStringList shownWhileReading =
        testsupport::ProgressTitlesWhile([&] { bigCrystal.reset(OpenStructureFileForDisplay()); });
    ASSERT_TRUE(bigCrystal);
    EXPECT_EQ(bigCrystal->basisAtomCount, x->basisAtomCount);
    EXPECT_EQ(shownWhileReading, QStringList{QStringLiteral("Reading Structure File...")});
    EXPECT_EQ(gCurrentProgressWindow, nullptr);

    SetModalDialogHook({});
    if (savedFolder.isValid())
        QSettings().setValue("simulation/opendirectory", savedFolder);
    else
        QSettings().remove("simulation/opendirectory");
    ResetElementTables();
}

} // namespace crystal_display_widget_test

TEST(CrystalDisplayWidget, MenuTextsAreShownAsWritten)
{
    // "Ball & Stick" read "Ball _Stick": a "&" of a menu table is a character.
    LoadCovalentRadii();
    InstallCrystalWindowSeams();
    TCrystalDisplayWidget widget;
    widget.resize(240, 200);
    widget.show();
    auto x = crystal_display_widget_test::DisplayWidgetCrystal("SrTiO3.at");
    widget.SetCrystal(x.get());
    QString ballAndStick;
    SetPopupMenuHook([&](QMenu* menu) -> QAction* {
        if (QAction* a = menu->findChild<QAction*>(QStringLiteral("actionCrystalBallAndStick")))
            ballAndStick = a->text();
        return nullptr;
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), widget.mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(&widget, &event);
    SetPopupMenuHook({});
    EXPECT_EQ(ballAndStick, QStringLiteral("Ball && Stick"));
    EXPECT_TRUE(QKeySequence::mnemonic(ballAndStick).isEmpty());
    ResetElementTables();
}

#include <QMouseEvent>

#include "core/ui/TDrawingArea.h"
#include "imagewindow/DrawingAreaHooks.h"

namespace crystal_display_widget_test {

int gPreviewTool = 0;

void DragDisplay(TCrystalDisplayWidget& widget, QPoint from, QPoint to)
{
    QMouseEvent press(QEvent::MouseButtonPress, from, widget.mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    for (int i = 1; i <= 4; ++i) {
        const QPoint at = from + (to - from) * i / 4;
        QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, to, widget.mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
}

// The preview in a dialog: the hand pans with the pointer and the rotate tool
// turns, while the pointer and the selection tools leave the picture alone and
// draw no selection that no release would ever finish.
TEST(CrystalDisplayWidget, PreviewPansAndTurnsButDrawsNoSelection)
{
    LoadCovalentRadii();
    const TDrawingAreaHooks saved = DrawingAreaHooks();
    InstallDrawingAreaHooks();
    TDrawingAreaHooks hooks = DrawingAreaHooks();
    hooks.currentTool = [] { return gPreviewTool; };
    hooks.setCurrentTool = [](int tool) { gPreviewTool = tool; };
    SetDrawingAreaHooks(hooks);
    TCrystalDisplayWidget widget;
    widget.resize(240, 200);
    auto x = DisplayWidgetCrystal("SrTiO3.at");
    widget.SetCrystal(x.get());
    const QImage start = widget.grab().toImage();
    const FPoint3D origin = x->FractionalToScreenPoint({0, 0, 0});

    for (int tool : {0, 2, 11}) {
        gPreviewTool = tool;
        DragDisplay(widget, QPoint(40, 40), QPoint(120, 110));
        EXPECT_EQ(widget.Selection(), nullptr) << "tool " << tool;
        EXPECT_EQ(gPreviewTool, tool);
        EXPECT_EQ(widget.grab().toImage(), start) << "tool " << tool;
    }

    gPreviewTool = 19;
    DragDisplay(widget, QPoint(100, 100), QPoint(130, 80));
    const FPoint3D panned = x->FractionalToScreenPoint({0, 0, 0});
    EXPECT_NEAR(panned.x - origin.x, 30.0, 1.0);
    EXPECT_NEAR(panned.y - origin.y, -20.0, 1.0);

    gPreviewTool = 26;
    DragDisplay(widget, QPoint(100, 100), QPoint(140, 100));
    EXPECT_NE(widget.grab().toImage(), start);
    EXPECT_EQ(widget.Selection(), nullptr);

    // A double click goes to the crystal with the tool, whatever the tool
    // (the selection tools included); one it does not take changes nothing.
    auto doubleClick = [&widget](QPoint at) {
        QMouseEvent event(QEvent::MouseButtonDblClick, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    };
    static std::vector<int> offered;
    offered.clear();
    x->SetDoubleClickCallback([](TObject*, QMouseEvent*, int tool) {
        offered.push_back(tool);
        return false;
    });
    const QImage turned = widget.grab().toImage();
    for (int tool : {1, 2, 4, 11, 25}) {
        gPreviewTool = tool;
        doubleClick(QPoint(100, 100));
        EXPECT_EQ(widget.grab().toImage(), turned) << "tool " << tool;
        EXPECT_EQ(widget.Selection(), nullptr) << "tool " << tool;
        EXPECT_EQ(gPreviewTool, tool);
    }
    EXPECT_EQ(offered, (std::vector<int>{1, 2, 4, 11, 25}));
    // Without a callback the crystal turns onto its zone axis with the rotate tool.
    x->SetDoubleClickCallback(nullptr);
    gPreviewTool = 26;
    doubleClick(QPoint(100, 100));
    EXPECT_NE(widget.grab().toImage(), turned);

    widget.SetCrystal(nullptr);
    x.reset();
    SetDrawingAreaHooks(saved);
    ResetElementTables();
}


// Presses on the right and bottom edges count as inside; one left of the
// widget or with the right button never reaches the crystal.
TEST(CrystalDisplayWidget, PressesOnTheEdgeReachTheCrystal)
{
    LoadCovalentRadii();
    const TDrawingAreaHooks saved = DrawingAreaHooks();
    InstallDrawingAreaHooks();
    TDrawingAreaHooks hooks = DrawingAreaHooks();
    hooks.currentTool = [] { return gPreviewTool; };
    SetDrawingAreaHooks(hooks);
    TCrystalDisplayWidget widget;
    widget.resize(240, 200);
    auto x = DisplayWidgetCrystal("SrTiO3.at");
    widget.SetCrystal(x.get());
    static std::vector<QPoint> pressed;
    pressed.clear();
    x->SetMouseDownCallback([](TObject*, QMouseEvent* event, int) {
        pressed.push_back(event->position().toPoint());
        return true;
    });
    gPreviewTool = 0;
    auto press = [&widget](QPoint at, Qt::MouseButton button) {
        QMouseEvent event(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), button, button, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    };
    press(QPoint(240, 10), Qt::LeftButton);
    press(QPoint(10, 200), Qt::LeftButton);
    press(QPoint(-1, 10), Qt::LeftButton);
    press(QPoint(241, 10), Qt::LeftButton);
    press(QPoint(50, 50), Qt::RightButton);
    EXPECT_EQ(pressed, (std::vector<QPoint>{QPoint(240, 10), QPoint(10, 200)}));
    widget.SetCrystal(nullptr);
    x.reset();
    SetDrawingAreaHooks(saved);
    ResetElementTables();
}

// Objects shown on the preview convert through the crystal: after a turn and
// a zoom they land where the crystal draws the same Cartesian point.
TEST(CrystalDisplayWidget, ObjectsOnThePreviewConvertAsTheCrystalDoes)
{
    LoadCovalentRadii();
    const TDrawingAreaHooks saved = DrawingAreaHooks();
    InstallDrawingAreaHooks();
    TDrawingAreaHooks hooks = DrawingAreaHooks();
    hooks.currentTool = [] { return gPreviewTool; };
    SetDrawingAreaHooks(hooks);
    TCrystalDisplayWidget widget;
    widget.resize(240, 200);
    auto x = DisplayWidgetCrystal("SrTiO3.at");
    widget.SetCrystal(x.get());
    gPreviewTool = 26;
    DragDisplay(widget, QPoint(100, 100), QPoint(140, 125));
    QWheelEvent wheel(QPoint(60, 60), widget.mapToGlobal(QPoint(60, 60)), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &wheel);

    auto toScreen = [&](double cx, double cy) {
        double v[4] = {cx, cy, 0.0, 0.0};
        x->CartesianToScreen(v);
        return QPointF(v[0], v[1]);
    };
    auto toCrystal = [&](double sx, double sy) {
        double v[4] = {sx, sy, 0.0, 0.0};
        x->ScreenToCartesian(v);
        return QPointF(v[0], v[1]);
    };
    TObject object;
    object.SetDrawingArea(&widget);

    QPointF p(1.5, -2.25);
    object.ObjectToScreen(p);
    const QPointF expected = toScreen(1.5, -2.25);
    EXPECT_NEAR(p.x(), expected.x(), 1e-9);
    EXPECT_NEAR(p.y(), expected.y(), 1e-9);
    QPointF back(70.0, 40.0);
    object.ScreenToObject(back);
    EXPECT_NEAR(back.x(), toCrystal(70.0, 40.0).x(), 1e-9);
    EXPECT_NEAR(back.y(), toCrystal(70.0, 40.0).y(), 1e-9);

    // A QPoint is rounded on the way in and truncated on the way out; a
    // TIntRect truncated both ways, its corners kept in order (the crystal's
    // y runs up); single coordinates keep the other at 0.
    QPoint in(70, 40);
    object.ScreenToObject(in);
    EXPECT_EQ(in, QPoint(RoundToInt(toCrystal(70, 40).x()), RoundToInt(toCrystal(70, 40).y())));
    QPoint out(2, -3);
    object.ObjectToScreen(out);
    EXPECT_EQ(out, QPoint(int(toScreen(2, -3).x()), int(toScreen(2, -3).y())));
    TIntRect r{1, 2, 3, 4};
    object.ObjectToScreen(r);
    EXPECT_EQ(r.left, int(std::min(toScreen(1, 2).x(), toScreen(3, 4).x())));
    EXPECT_EQ(r.right, int(std::max(toScreen(1, 2).x(), toScreen(3, 4).x())));
    EXPECT_EQ(r.top, int(std::min(toScreen(1, 2).y(), toScreen(3, 4).y())));
    EXPECT_EQ(r.bottom, int(std::max(toScreen(1, 2).y(), toScreen(3, 4).y())));
    EXPECT_NEAR(object.ObjectToScreenX(1.5), toScreen(1.5, 0).x(), 1e-9);
    EXPECT_NEAR(object.ScreenToObjectY(40.0), toCrystal(0, 40).y(), 1e-9);

    // The 3-D form through the view matrix, in single precision.
    const FPoint3D q = object.ObjectToScreen(FPoint3D{0.5, 1.0, -0.75});
    const auto& V = x->viewMatrix;
    double e[3];
    for (int i = 0; i < 3; ++i)
        e[i] = (V[i][0] * 0.5 + V[i][1] * 1.0 - V[i][2] * 0.75) * x->scale + V[i][3];
    EXPECT_NEAR(q.x, e[0], 1e-3);
    EXPECT_NEAR(q.y, widget.height() - e[1], 1e-3);
    EXPECT_NEAR(q.z, e[2], 1e-3);

    widget.SetCrystal(nullptr);
    x.reset();
    SetDrawingAreaHooks(saved);
    ResetElementTables();
}

} // namespace crystal_display_widget_test
