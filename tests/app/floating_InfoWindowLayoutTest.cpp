// The information window as it is painted: every read-out line above the
// rule, descriptions below it, and nothing left over from a closed window.
#include "AppFixture.h"
#include "app/floating/InfoWindow.h"
#include "app/window/TWindow.h"
#include "core/TObject.h"
#include "image/CalibrationUnit.h"
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QImage>
#include <memory>

namespace info_window_layout_test {

// Rows (top and bottom) where two paintings of the window differ; -1 when equal.
std::pair<int, int> ChangedRows(const QImage& a, const QImage& b)
{
    int top = -1, bottom = -1;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
    return {top, bottom};
}

TEST(InfoWindowLayout, AFourierReadOutFitsAboveTheRuleAndADescriptionBelowIt)
{
    TInfoWindow info;
    info.show();
    // A transform: x/y, amplitude, phase, then g and |g| with d.
    ShowAmplitudePhaseInfo(40, 20, 12.5f, 0.75f);
    info.SetCalibratedText(CalibratedPositionText(kUnitReciprocalAngstrom, 0.01f, 0.01f, 40, 20, 64, 64));
    ASSERT_EQ((info.PixelText() + "\n" + info.CalibratedText()).count('\n') + 1, 5);
    const QImage readOut = info.grab().toImage();
    // The window widens for a font whose lines are wider (and the rule with
    // it), never narrows: the empty painting is taken at the widened size.
    info.SetPixelText(QString());
    info.SetCalibratedText(QString());
    const QImage empty = info.grab().toImage();
    ASSERT_EQ(empty.size(), readOut.size());
    const int rule = info.findChild<QFrame*>(QStringLiteral("line"))->geometry().center().y();
    const auto [top, bottom] = ChangedRows(empty, readOut);
    ASSERT_GE(top, 0);
    EXPECT_LT(bottom, rule - 1) << "the last read-out line reaches the rule";
    // A ruler's description: four lines between the rule and the bottom.
    info.SetObjectText(QStringLiteral("Ruler=2.00nm (10.0px) \nAngle=0.00\nx1,y1 = 10,10\nx2,y2 = 20,10"));
    const QImage description = info.grab().toImage();
    info.SetObjectText(QString());
    const auto [otop, obottom] = ChangedRows(info.grab().toImage(), description);
    EXPECT_GT(otop, rule + 1);
    EXPECT_LT(obottom, info.height() - 1);
}

// The rightmost column where two paintings differ; -1 when equal.
int RightmostChange(const QImage& a, const QImage& b)
{
    int right = -1;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                right = std::max(right, x);
    return right;
}

// A description longer or wider than the window was made for: the window
// grows, so its last line and the end of its longest line are painted.
TEST(InfoWindowLayout, ALongDescriptionShowsItsLastLineWhole)
{
    TInfoWindow info;
    info.show();
    const QImage empty = info.grab().toImage();
    const QString name = QStringLiteral("Fourier Transform of Fourier Transform of a long image name");
    info.SetObjectText(QStringLiteral("Image: \n") + name + QStringLiteral("\nWidth = 1024\nHeight = 1024\nDepth = 17\nLast"));
    QCoreApplication::processEvents();
    const QImage shown = info.grab().toImage();
    // Against an empty window of the new size.
    TInfoWindow blank;
    blank.resize(info.size());
    blank.show();
    const QImage background = blank.grab().toImage();
    const auto [top, bottom] = ChangedRows(background, shown);
    ASSERT_GE(top, 0);
    EXPECT_LT(bottom, info.height() - 1) << "the sixth line is painted inside the window";
    EXPECT_GT(info.height(), empty.height());
    const int right = RightmostChange(background, shown);
    EXPECT_LT(right, info.width() - 2) << "the long name ends inside the window";
    EXPECT_GE(info.width(), QFontMetrics(info.font()).horizontalAdvance(name) / 2);
}

using InfoWindowClosing = ShellTest;

TEST_F(InfoWindowClosing, ClosingTheDescribedWindowClearsTheReadOut)
{
    TInfoWindow info;
    auto* shown = new TWindow;
    auto* other = new TWindow;
    TObject image, elsewhere;
    image.CreateInfo("Image: a.tif\nWidth=64\nHeight=64");
    image.SetWindow(shown);
    elsewhere.CreateInfo("Image: b.tif");
    elsewhere.SetWindow(other);
    ShowObjectInfo(&image);
    ShowPixelInfo(3, 4, 1.0f);
    // Another window closing leaves the texts alone.
    delete other;
    EXPECT_EQ(info.ObjectText(), QStringLiteral("Image: a.tif\nWidth=64\nHeight=64"));
    delete shown;
    EXPECT_TRUE(info.ObjectText().isEmpty());
    EXPECT_TRUE(info.PixelText().isEmpty());
}

} // namespace info_window_layout_test
