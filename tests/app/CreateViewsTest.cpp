// Create Table / Line Plots / Argand Plot / Surface Plot From Image, reached
// through the image window's View menu, and the application's own view
// codes: each shows a copy of the image in a new window that comes to the
// front, and the image window keeps its image.
#include "app/ViewAs.h"
#include "app/window/TImageHolderWindow.h"
#include "app/window/TWindow.h"
#include "app/window/WindowRegistry.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "plots/PlotWindows.h"
#include "plots/TTable.h"
#include "support/MenuWalk.h"
#include "support/TestSupport.h"
#include "view3d/SurfaceWindows.h"

#include <QApplication>
#include <QPointer>
#include <gtest/gtest.h>

namespace create_views_test {

TImage* CreateViewsImage(bool complex)
{
    auto* image = new TImage(12, 6, complex ? kPixelComplex32 : kPixelFloat32);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x) {
            float* p = image->GetArray()->At(x, y);
            p[0] = float(x + 12 * y);
            if (complex)
                p[1] = float(y);
        }
    image->SetName(QStringLiteral("ramp"));
    return image;
}

class CreateViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallImageWindows();
        InstallSurfaceWindows();
        InstallPlotWindows();
    }
    void TearDown() override
    {
        for (TWindow* w : QList<TWindow*>(gWindowList)) {
            w->SetModified(false);
            delete w;
        }
        QCoreApplication::processEvents();
    }
    TImageWindow* ShowImage(bool complex)
    {
        TImage* image = CreateViewsImage(complex);
        image->Display();
        auto* w = image->GetWindowAs<TImageWindow>();
        QApplication::setActiveWindow(w);
        return w;
    }
    // The window that appeared since `before`.
    static TWindow* NewWindow(const QList<TWindow*>& before)
    {
        TWindow* made = nullptr;
        for (TWindow* w : gWindowList)
            if (!before.contains(w))
                made = w;
        return made;
    }
    testsupport::AlertRecorder fAlerts;
};

TEST_F(CreateViews, EachItemShowsACopyInANewFrontWindow)
{
    struct Case {
        bool complex;
        const char* action;
        std::uint32_t kind;
        int displayType;
        const char* title;
    };
    const Case cases[] = {
        {false, "actionCreateTable", TTable::kKind, kRasterDisplay, "Table from Image ramp"},
        {false, "actionCreateLine_Plot", 'igrf', kLinePlotDisplay, "Line Plots of ramp"},
        {true, "actionCreateLine_Plot", 'igrf', kComplexLinePlotDisplay, "Line Plots of ramp"},
        {true, "actionCreateArgand_Plot", 'igrf', kArgandDisplay, "Argand Plots of ramp"},
        {false, "actionCreateSurfacePlot", 'srfc', kSurfaceDisplay, "ramp"},
    };
    for (const Case& c : cases) {
        TImageWindow* window = ShowImage(c.complex);
        ASSERT_NE(window, nullptr);
        TImage* own = window->Image();
        const QList<TWindow*> before = gWindowList;
        ASSERT_TRUE(testsupport::TriggerReachableItem(window, c.action)) << c.action;
        QCoreApplication::processEvents();
        TWindow* made = NewWindow(before);
        ASSERT_NE(made, nullptr) << c.action;
        EXPECT_EQ(made->Kind(), c.kind) << c.action;
        TImage* copy = ImageShownBy(made);
        ASSERT_NE(copy, nullptr) << c.action;
        EXPECT_NE(copy, own);
        EXPECT_EQ(copy->GetName(), QString::fromLatin1(c.title)) << c.action;
        if (c.kind != TTable::kKind)
            EXPECT_EQ(copy->GetDisplayType(), c.displayType) << c.action;
        EXPECT_FLOAT_EQ(copy->GetArray()->At(5, 3)[0], 41.0f) << c.action;
        // The image window keeps its image, and the new window is in front.
        EXPECT_TRUE(gWindowList.contains(window));
        EXPECT_EQ(window->Image(), own);
        EXPECT_EQ(gFrontWindow, made) << c.action;
        if (c.kind == TTable::kKind)
            EXPECT_EQ(made->windowTitle().section(QStringLiteral(" : "), -1), QString::fromLatin1(c.title));
        TearDown();
    }
    // A real image offers no Argand plot.
    TImageWindow* real = ShowImage(false);
    EXPECT_FALSE(testsupport::ItemReachable(real, "actionCreateArgand_Plot"));
    EXPECT_TRUE(fAlerts.Alerts().isEmpty()) << fAlerts.Alerts().join(QLatin1Char('|')).toStdString();
}

// The codes scripts send to the application: the view codes need a front
// window and replace the active one's view; 'SURF' plots a copy of the front
// window's image, here a table's, as a surface.
TEST_F(CreateViews, ApplicationViewCodes)
{
    for (TWindow* w : QList<TWindow*>(gWindowList))
        delete w;
    gFrontWindow = nullptr;
    EXPECT_TRUE(RunApplicationViewCode('argn')); // taken, nothing to do
    EXPECT_TRUE(gWindowList.isEmpty());
    EXPECT_FALSE(RunApplicationViewCode('xxxx'));

    TImage* image = CreateViewsImage(false);
    auto* table = new TTable(image, 60, 24);
    table->show();
    table->MakeFront();
    QApplication::setActiveWindow(table);
    const QList<TWindow*> before = gWindowList;
    EXPECT_TRUE(RunApplicationViewCode('SURF'));
    QCoreApplication::processEvents();
    TWindow* surface = NewWindow(before);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->Kind(), std::uint32_t('srfc'));
    EXPECT_EQ(ImageShownBy(surface)->GetName(), QStringLiteral("Surface Plot of ramp"));
    EXPECT_EQ(ImageShownBy(table), image) << "the table keeps its image";

    // 'lplt' turns the active table into a line plot of its image.
    table->MakeFront();
    QApplication::setActiveWindow(table);
    const QPointer<TWindow> old(table);
    EXPECT_TRUE(RunApplicationViewCode('lplt'));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    bool plot = false;
    for (TWindow* w : gWindowList)
        plot = plot || w->Kind() == std::uint32_t('igrf');
    EXPECT_TRUE(plot);
}

} // namespace create_views_test
