// Where windows open: inside the screen's available area and beside every
// floating palette, whatever size they ask for.
#include "AppFixture.h"
#include "app/floating/InfoWindow.h"
#include "app/floating/ToolWindow.h"
#include "app/services/AppGlobals.h"
#include "app/window/TWindow.h"
#include "app/window/WindowPlacement.h"
#include <QGuiApplication>
#include <QScreen>
#include <memory>

namespace window_placement_test {

TEST(WindowPlacementRule, MovesAndShrinksIntoTheAreaBesideThePalettes)
{
    const QRect screen(0, 0, 1600, 1000);
    struct Case {
        QRect frame;
        int palettesRight;
        QRect expected;
    };
    const Case cases[] = {
        {{300, 100, 400, 300}, 250, {300, 100, 400, 300}},    // already beside and inside
        {{174, 170, 900, 700}, 260, {268, 170, 900, 700}},    // under the palettes' right part
        {{500, 400, 900, 800}, 260, {500, 200, 900, 800}},    // below the bottom
        {{500, 100, 1500, 1200}, 260, {268, 0, 1332, 1000}},  // larger than the area: shrunk
        {{-50, -20, 300, 200}, -1, {0, 0, 300, 200}},         // no palettes: only the screen
        {{100, 100, 300, 200}, 1300, {100, 100, 300, 200}},   // too little room beside: screen only
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceFrameOnScreen(c.frame, screen, c.palettesRight), c.expected)
            << c.frame.x() << "," << c.frame.y() << " " << c.frame.width() << "x" << c.frame.height();
}

class WindowPlacementTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        fSavedTools = gToolWindow;
        fSavedInfo = gInfoWindow;
        gToolWindow = &fTools;
        fTools.setGeometry(2, 30, 60, 300);
        fTools.show();
        fInfo = std::make_unique<TInfoWindow>();
        fInfo->setGeometry(2, 360, 240, 150); // wider than the tools
        fInfo->show();
    }
    void TearDown() override
    {
        fInfo.reset();
        gToolWindow = fSavedTools;
        gInfoWindow = fSavedInfo;
        ShellTest::TearDown();
    }
    static QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    TToolWindow fTools;
    std::unique_ptr<TInfoWindow> fInfo;
    TToolWindow* fSavedTools = nullptr;
    TInfoWindow* fSavedInfo = nullptr;
};

TEST_F(WindowPlacementTest, AWindowOpensOnTheScreenBesideEveryPalette)
{
    const QRect area = Available();
    const int right = FloatingPalettesRight();
    ASSERT_GE(right, fInfo->geometry().right());
    // Asked to open under the palettes and larger than the screen.
    auto w = std::make_unique<TWindow>();
    w->setGeometry(100, 140, area.width() + 300, area.height() + 200);
    w->show();
    const QRect frame = w->geometry().marginsAdded(FrameMarginsOf(w.get()));
    EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                      << frame.height();
    EXPECT_GT(frame.left(), right);
    // Once placed, the window stays where the user puts it.
    w->hide();
    w->move(area.left() + 10, w->y());
    w->show();
    EXPECT_EQ(w->x(), area.left() + 10);
}

} // namespace window_placement_test
