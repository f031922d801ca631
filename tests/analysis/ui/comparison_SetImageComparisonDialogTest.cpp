// The comparison-area dialog: a rectangle drawn on the experimental image
// becomes the area (fractions of the image) with "Selection", OK stores it,
// Cancel and a drawn-but-unused rectangle leave the stored area alone, the
// area reopens as the same rectangle, "Entire Image" restores the whole.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "analysis/comparison/ComparisonSettings.h"
#include "analysis/ui/comparison/TSetImageComparisonDialog.h"
#include "app/floating/ToolWindow.h"
#include "app/services/AppGlobals.h"
#include "core/RectConversions.h"
#include "image/TImage.h"
#include "imagewindow/TImageWidget.h"
#include "overlays/selections/TSelection.h"
#include "support/ViewInput.h"

namespace comparison_area_dialog_test {

class SetImageComparisonDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fSaved = ComparisonSettings();
        ComparisonSettings().region = WholeImageRegion();
        fSavedTools = gToolWindow;
        gToolWindow = &fTools;
    }
    void TearDown() override
    {
        ComparisonSettings() = fSaved;
        gToolWindow = fSavedTools;
    }

    // A rectangle drawn with the dialog's rectangle tool, from one image pixel to another.
    static void Draw(TSetImageComparisonDialog& d, QPointF from, QPointF to)
    {
        d.findChild<QToolButton*>(QStringLiteral("selectionRectButton"))->click();
        testsupport::DragAcrossPixels(d.View(), from, to);
    }

    static QPushButton* Button(TSetImageComparisonDialog& d, const char* name)
    {
        return d.findChild<QPushButton*>(QLatin1String(name));
    }

    static QPushButton* Ok(TSetImageComparisonDialog& d)
    {
        return d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
    }

    TComparisonSettings fSaved;
    TToolWindow fTools;
    TToolWindow* fSavedTools = nullptr;
    TImage fImage{200, 100, kPixelFloat32};
};

TEST_F(SetImageComparisonDialogTest, ASelectionBecomesTheAreaAndReopensTheSame)
{
    {
        TSetImageComparisonDialog d(&fImage);
        d.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Set Image Comparison Region"));
        EXPECT_FALSE(Button(d, "selection")->isEnabled());
        EXPECT_FALSE(Button(d, "entireImage")->isEnabled());
        Draw(d, QPointF(50, 20), QPointF(150, 80));
        ASSERT_TRUE(Button(d, "selection")->isEnabled());
        EXPECT_EQ(GetCurrentTool(), 0); // back to the pointer
        Button(d, "selection")->click();
        const TDoubleRect a = d.WorkingArea();
        EXPECT_DOUBLE_EQ(a.top, double(0.2f));
        EXPECT_DOUBLE_EQ(a.left, 0.25);
        EXPECT_DOUBLE_EQ(a.bottom, double(0.8f));
        EXPECT_DOUBLE_EQ(a.right, 0.75);
        EXPECT_FALSE(Button(d, "selection")->isEnabled());
        EXPECT_TRUE(Button(d, "entireImage")->isEnabled());
        Ok(d)->click();
    }
    EXPECT_DOUBLE_EQ(ComparisonSettings().region.left, 0.25);
    TSetImageComparisonDialog again(&fImage);
    auto* s = dynamic_cast<TSelection*>(again.View()->Selection());
    ASSERT_NE(s, nullptr);
    const TIntRect r = DoubleRectToIntRect(s->ObjectRect());
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 150);
    EXPECT_EQ(r.bottom, 80);
}

TEST_F(SetImageComparisonDialogTest, CancelAndUnusedRectanglesLeaveTheArea)
{
    // A side at 70 of 100 comes back at 70 (the stored fraction is rounded back).
    ComparisonSettings().region = TDoubleRect{0.0, 0.01, 1.0, double(70.0f / 100.0f)};
    {
        TSetImageComparisonDialog d(&fImage);
        auto* s = dynamic_cast<TSelection*>(d.View()->Selection());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(DoubleRectToIntRect(s->ObjectRect()).right, 140);
        EXPECT_EQ(DoubleRectToIntRect(s->ObjectRect()).left, 2);
        d.show();
        QCoreApplication::processEvents();
        Draw(d, QPointF(10, 10), QPointF(60, 60));
        Ok(d)->click(); // drawn, never taken with "Selection"
    }
    EXPECT_DOUBLE_EQ(ComparisonSettings().region.left, 0.01);
    {
        TSetImageComparisonDialog d(&fImage);
        d.show();
        QCoreApplication::processEvents();
        Draw(d, QPointF(10, 10), QPointF(60, 60));
        Button(d, "selection")->click();
        d.reject();
    }
    EXPECT_DOUBLE_EQ(ComparisonSettings().region.left, 0.01);
    // Past the right edge: the right fraction is 1; "Entire Image" gives the whole.
    TSetImageComparisonDialog d(&fImage);
    d.show();
    QCoreApplication::processEvents();
    Draw(d, QPointF(100, 10), QPointF(260, 60));
    Button(d, "selection")->click();
    EXPECT_DOUBLE_EQ(d.WorkingArea().right, 1.0);
    Button(d, "entireImage")->click();
    EXPECT_TRUE(IsWholeImageRegion(d.WorkingArea()));
    EXPECT_FALSE(Button(d, "entireImage")->isEnabled());
    Ok(d)->click();
    EXPECT_TRUE(IsWholeImageRegion(ComparisonSettings().region));
}

} // namespace comparison_area_dialog_test
