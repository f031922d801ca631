// "View as" replaces a document window by one of another kind over the same
// image, keeping the name and the tag number.
#include "app/window/TImageHolderWindow.h"
#include "app/window/TWindow.h"
#include "app/ViewAs.h"
#include "app/window/WindowRegistry.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "plots/PlotWindows.h"
#include "plots/TGraphWindow.h"
#include "plots/TTable.h"
#include "support/TestSupport.h"
#include <QApplication>
#include <QAction>
#include "support/MenuWalk.h"
#include "support/WindowsBefore.h"
#include "view3d/SurfaceWindows.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TImage* MakeImage(bool complex)
{
    auto* image = new TImage(16, 8, complex ? kPixelComplex32 : kPixelFloat32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            float* p = image->GetArray()->At(x, y);
            p[0] = float(x + 16 * y);
            if (complex)
                p[1] = -float(x);
        }
    image->SetName(QStringLiteral("lattice"));
    return image;
}

class ViewAsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallImageWindows();
        InstallSurfaceWindows();
        InstallPlotWindows();
    }
    void TearDown() override
    {
        for (QPointer<TWindow>& w : fOpened)
            if (w) {
                w->SetModified(false);
                w->close();
            }
        FlushDeletes();
    }
    TWindow* Show(TImage* image)
    {
        image->Display();
        auto* w = dynamic_cast<TWindow*>(image->GetWindow());
        fOpened.append(w);
        return w;
    }
    // Replaces the window and returns the new one.
    TWindow* ViewAs(TWindow* window, int type)
    {
        const QPointer<TWindow> old(window);
        EXPECT_TRUE(ViewWindowImageAs(window, type));
        FlushDeletes();
        EXPECT_TRUE(old.isNull()) << "the old window is closed and deleted";
        TWindow* shown = nullptr;
        for (TWindow* w : gWindowList)
            if (w->isVisible() && ImageShownBy(w))
                shown = w;
        fOpened.append(shown);
        return shown;
    }
    QList<QPointer<TWindow>> fOpened;
    testsupport::AlertRecorder fAlerts;
};

TEST_F(ViewAsTest, ModifiedImageWindowBecomesATableWithTheSameTagAndData)
{
    TImage* image = MakeImage(false);
    TWindow* window = Show(image);
    ASSERT_NE(window, nullptr);
    image->SetModified(true); // unsaved: still closes without a question
    const int tag = window->TagNumber();
    ASSERT_GE(tag, 0);

    TWindow* table = ViewAs(window, kTableDisplay);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Kind(), std::uint32_t('iTbl'));
    EXPECT_EQ(table->TagNumber(), tag);
    TImage* copy = ImageShownBy(table);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetName(), QStringLiteral("lattice"));
    EXPECT_EQ(copy->GetDisplayType(), int(kTableDisplay));
    EXPECT_FLOAT_EQ(copy->GetArray()->At(3, 2)[0], 35.0f);
    EXPECT_TRUE(fAlerts.Alerts().isEmpty());
}

TEST_F(ViewAsTest, LinePlotOfAComplexImageShowsTheModulusSquareAndBackToRaster)
{
    TWindow* window = Show(MakeImage(true));
    const int tag = window->TagNumber();
    TWindow* graph = ViewAs(window, kLinePlotDisplay);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->Kind(), std::uint32_t('igrf'));
    TImage* copy = ImageShownBy(graph);
    EXPECT_EQ(copy->GetDisplayType(), int(kComplexLinePlotDisplay));
    EXPECT_EQ(copy->GetComplexDisplayMode(), int(kShowModulusSquared));
    EXPECT_EQ(graph->TagNumber(), tag);

    TWindow* raster = ViewAs(graph, kRasterDisplay);
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(raster->Kind(), std::uint32_t('iwnd'));
    EXPECT_EQ(raster->TagNumber(), tag);
    EXPECT_TRUE(ImageShownBy(raster)->IsComplex());
}

TEST_F(ViewAsTest, RealLinePlotIsAnOrdinaryPlotAndTheTagMovesOnWhenTaken)
{
    TWindow* first = Show(MakeImage(false));
    TWindow* second = Show(MakeImage(false));
    const int firstTag = first->TagNumber();
    TWindow* graph = ViewAs(first, kLinePlotDisplay);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(ImageShownBy(graph)->GetDisplayType(), int(kLinePlotDisplay));
    EXPECT_EQ(ImageShownBy(graph)->GetName(), QStringLiteral("lattice"));
    EXPECT_EQ(graph->TagNumber(), firstTag);
    EXPECT_NE(second->TagNumber(), firstTag);
}

TEST_F(ViewAsTest, LinePlotsFromTheMenuShowEveryRowUnderTheImageName)
{
    InstallViewAsCommands();
    TWindow* window = Show(MakeImage(false));
    ASSERT_NE(window, nullptr);
    window->show();
    QApplication::setActiveWindow(window);
    const QPointer<TWindow> old(window);
    bool triggered = false;
    for (const testsupport::TMenuItem& item : testsupport::MenuItems(window))
        if (item.action == QLatin1String("actionViewAsLine_Plot")) {
            ASSERT_TRUE(testsupport::OpenMenusOf(window, item)) << "View > Image Representation > Line Plot(s)";
            window->findChild<QAction*>(QStringLiteral("actionViewAsLine_Plot"))->trigger();
            triggered = true;
            break;
        }
    ASSERT_TRUE(triggered);
    FlushDeletes();
    EXPECT_TRUE(old.isNull());
    TGraphWindow* plot = nullptr;
    for (TWindow* w : gWindowList)
        if (auto* g = dynamic_cast<TGraphWindow*>(w))
            plot = g;
    ASSERT_NE(plot, nullptr);
    fOpened.append(plot);
    // One curve per row of the 16 x 8 image, titled with its name.
    EXPECT_EQ(plot->Plot().curveCount, 8);
    EXPECT_EQ(plot->Plot().width, 16);
    EXPECT_TRUE(plot->windowTitle().contains("lattice")) << plot->windowTitle().toStdString();
}


// View As moves the very image object: a table of an image read from a file
// keeps the image, its file and its tag, and Raster Image from the table's
// window and then from the image window's own item brings it back unchanged.
TEST_F(ViewAsTest, ViewAsMovesTheSameImageWithItsFile)
{
    InstallViewAsCommands();
    TImage* image = MakeImage(false);
    image->SetFilePath(QStringLiteral("/nowhere/lattice.mrc"));
    ASSERT_TRUE(image->HasFile());
    auto* window = dynamic_cast<TImageWindow*>(Show(image));
    ASSERT_NE(window, nullptr);
    const int tag = window->TagNumber();

    TWindow* table = ViewAs(window, kTableDisplay);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(ImageShownBy(table), image);
    EXPECT_TRUE(image->HasFile());

    TWindow* raster = ViewAs(table, kRasterDisplay);
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(ImageShownBy(raster), image);
    EXPECT_EQ(raster->TagNumber(), tag);

    // The image window's own Raster Image item acts on that window even when
    // another window is active.
    TWindow* other = Show(MakeImage(false));
    other->show();
    QApplication::setActiveWindow(other);
    raster->show();
    const QPointer<TWindow> old(raster);
    ASSERT_TRUE(testsupport::TriggerReachableItem(raster, "actionViewAsRaster_Image"));
    FlushDeletes();
    EXPECT_TRUE(old.isNull());
    EXPECT_TRUE(gWindowList.contains(other));
    auto* again = dynamic_cast<TImageWindow*>(image->GetWindowAs<TWindow>());
    ASSERT_NE(again, nullptr);
    fOpened.append(again);
    EXPECT_EQ(again->Image(), image);
    EXPECT_EQ(image->GetFilePath(), QStringLiteral("/nowhere/lattice.mrc"));
    EXPECT_TRUE(image->HasFile());
    EXPECT_TRUE(fAlerts.Alerts().isEmpty()) << fAlerts.Alerts().join(QLatin1Char('|')).toStdString();
}

// The window that appeared since `before`.
TWindow* NewWindowSince(const testsupport::TWindowsBefore& before)
{
    const QList<TWindow*> made = before.NewWindows();
    return made.isEmpty() ? nullptr : made.last();
}

void CloseEveryWindow()
{
    for (TWindow* w : QList<TWindow*>(gWindowList)) {
        w->SetModified(false);
        delete w;
    }
    QCoreApplication::processEvents();
}

// Create Table / Line Plots / Argand Plot / Surface Plot From Image, reached
// through the image window's View menu: each shows a copy of the image in a
// new window that comes to the front, and the image window keeps its image.
TEST_F(ViewAsTest, CreateItemsShowACopyInANewFrontWindow)
{
    struct Case {
        bool complex;
        const char* action;
        std::uint32_t kind;
        int displayType;
        const char* title;
    };
    const Case cases[] = {
        {false, "actionCreateTable", TTable::kKind, kRasterDisplay, "Table from Image lattice"},
        {false, "actionCreateLine_Plot", 'igrf', kLinePlotDisplay, "Line Plots of lattice"},
        {true, "actionCreateLine_Plot", 'igrf', kComplexLinePlotDisplay, "Line Plots of lattice"},
        {true, "actionCreateArgand_Plot", 'igrf', kArgandDisplay, "Argand Plots of lattice"},
        {false, "actionCreateSurfacePlot", 'srfc', kSurfaceDisplay, "lattice"},
    };
    for (const Case& c : cases) {
        auto* window = dynamic_cast<TImageWindow*>(Show(MakeImage(c.complex)));
        ASSERT_NE(window, nullptr);
        QApplication::setActiveWindow(window);
        TImage* own = window->Image();
        const testsupport::TWindowsBefore before;
        ASSERT_TRUE(testsupport::TriggerReachableItem(window, c.action)) << c.action;
        QCoreApplication::processEvents();
        TWindow* made = NewWindowSince(before);
        ASSERT_NE(made, nullptr) << c.action;
        EXPECT_EQ(made->Kind(), c.kind) << c.action;
        TImage* copy = ImageShownBy(made);
        ASSERT_NE(copy, nullptr) << c.action;
        EXPECT_NE(copy, own);
        EXPECT_EQ(copy->GetName(), QString::fromLatin1(c.title)) << c.action;
        if (c.kind != TTable::kKind)
            EXPECT_EQ(copy->GetDisplayType(), c.displayType) << c.action;
        EXPECT_FLOAT_EQ(copy->GetArray()->At(5, 3)[0], 53.0f) << c.action;
        EXPECT_TRUE(gWindowList.contains(window));
        EXPECT_EQ(window->Image(), own) << "the image window keeps its image";
        EXPECT_EQ(gFrontWindow, made) << "the new window is in front: " << c.action;
        if (c.kind == TTable::kKind)
            EXPECT_EQ(made->windowTitle().section(QStringLiteral(" : "), -1), QString::fromLatin1(c.title));
        CloseEveryWindow();
    }
    auto* real = dynamic_cast<TImageWindow*>(Show(MakeImage(false)));
    EXPECT_FALSE(testsupport::ItemReachable(real, "actionCreateArgand_Plot")) << "the menu offers it for complex images";
    // The command code still plots a real image: rows paired as x and y.
    const testsupport::TWindowsBefore before;
    EXPECT_TRUE(real->handleCommand('ARGN'));
    QCoreApplication::processEvents();
    TWindow* plot = NewWindowSince(before);
    ASSERT_NE(plot, nullptr);
    ASSERT_NE(ImageShownBy(plot), nullptr);
    EXPECT_EQ(ImageShownBy(plot)->GetDisplayType(), kArgandDisplay);
    EXPECT_EQ(ImageShownBy(plot)->GetName(), QStringLiteral("Argand Plots of lattice"));
    EXPECT_EQ(real->Image()->GetDisplayType(), kRasterDisplay);
    EXPECT_TRUE(fAlerts.Alerts().isEmpty()) << fAlerts.Alerts().join(QLatin1Char('|')).toStdString();
}

// A surface window's View menu offers Create Table / Line Plots From Image,
// and Create Argand Plot for a complex image: each shows a copy of the
// surface's image in a new front window, and the surface stays.
TEST_F(ViewAsTest, SurfaceWindowsCreateTablesAndPlotsOfTheirImage)
{
    InstallViewAsCommands();
    struct Case {
        bool complex;
        const char* action;
        std::uint32_t kind;
        const char* title;
    };
    const Case cases[] = {
        {false, "actionCreateTable", TTable::kKind, "Table from Image lattice"},
        {false, "actionCreateLine_Plot", 'igrf', "Line Plots of lattice"},
        {true, "actionCreateArgand_Plot", 'igrf', "Argand Plots of lattice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        TImage* image = MakeImage(c.complex);
        image->SetDisplayType(kSurfaceDisplay);
        TWindow* surface = Show(image);
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(surface->Kind(), std::uint32_t('srfc'));
        surface->show();
        QApplication::setActiveWindow(surface);
        EXPECT_FALSE(testsupport::ItemReachable(surface, "actionCreateSurfacePlot"));
        EXPECT_EQ(testsupport::ItemReachable(surface, "actionCreateArgand_Plot"), c.complex);
        const testsupport::TWindowsBefore before;
        ASSERT_TRUE(testsupport::TriggerReachableItem(surface, c.action));
        QCoreApplication::processEvents();
        TWindow* made = NewWindowSince(before);
        ASSERT_NE(made, nullptr);
        fOpened.append(made);
        EXPECT_EQ(made->Kind(), c.kind);
        TImage* copy = ImageShownBy(made);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, image);
        EXPECT_EQ(copy->GetName(), QString::fromLatin1(c.title));
        EXPECT_FLOAT_EQ(copy->GetArray()->At(5, 3)[0], 53.0f);
        EXPECT_TRUE(gWindowList.contains(surface));
        EXPECT_EQ(ImageShownBy(surface), image) << "the surface keeps its image";
        EXPECT_EQ(gFrontWindow, made);
        CloseEveryWindow();
    }
    EXPECT_TRUE(fAlerts.Alerts().isEmpty()) << fAlerts.Alerts().join(QLatin1Char('|')).toStdString();
}

// The codes scripts send to the application: the view codes need a front
// window and replace the active one's view; 'SURF' plots a copy of the front
// window's image, here a table's, as a surface.
TEST_F(ViewAsTest, ApplicationViewCodes)
{
    CloseEveryWindow();
    gFrontWindow = nullptr;
    EXPECT_TRUE(RunApplicationViewCode('argn')); // taken, nothing to do
    EXPECT_TRUE(gWindowList.isEmpty());
    EXPECT_FALSE(RunApplicationViewCode('xxxx'));

    TImage* image = MakeImage(false);
    auto* table = new TTable(image, 60, 24);
    table->show();
    table->MakeFront();
    QApplication::setActiveWindow(table);
    const testsupport::TWindowsBefore before;
    EXPECT_TRUE(RunApplicationViewCode('SURF'));
    QCoreApplication::processEvents();
    TWindow* surface = NewWindowSince(before);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->Kind(), std::uint32_t('srfc'));
    // Named like the image; the window says it is a surface plot, once.
    EXPECT_EQ(ImageShownBy(surface)->GetName(), QStringLiteral("lattice"));
    EXPECT_EQ(surface->windowTitle().section(QStringLiteral(" : "), 1), QStringLiteral("Surface Plot of lattice"));
    EXPECT_EQ(ImageShownBy(table), image) << "the table keeps its image";

    // 'lplt' turns the active table into a line plot of its image.
    table->MakeFront();
    QApplication::setActiveWindow(table);
    const QPointer<TWindow> old(table);
    EXPECT_TRUE(RunApplicationViewCode('lplt'));
    FlushDeletes();
    EXPECT_TRUE(old.isNull());
    bool plot = false;
    for (TWindow* w : gWindowList)
        plot = plot || w->Kind() == std::uint32_t('igrf');
    EXPECT_TRUE(plot);
    CloseEveryWindow();
}

TEST_F(ViewAsTest, WindowsWithoutAnImageAreLeftAlone)
{
    auto* plain = new TWindow;
    const QPointer<TWindow> guard(plain);
    EXPECT_EQ(plain->TagNumber(), -1) << "a window without a tag holds no number";
    EXPECT_EQ(ImageShownBy(plain), nullptr);
    EXPECT_FALSE(ViewWindowImageAs(plain, kTableDisplay));
    EXPECT_FALSE(ViewWindowImageAs(nullptr, kTableDisplay));
    FlushDeletes();
    ASSERT_FALSE(guard.isNull());
    delete plain;
}

} // namespace
