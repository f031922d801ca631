// The graph ruler: its read-out against lengths computed here, its drag
// rules on a plot of known geometry, and the plot window's ruler tool and
// keys driven as a user does (menu item, mouse on the plot, keys).
#include "app/floating/ToolWindow.h"
#include "core/TDisplayObjectList.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "plots/GraphRuler.h"
#include "plots/PlotView.h"
#include "plots/PlotWindows.h"
#include "plots/TGraphWindow.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <cmath>
#include <memory>

namespace ruler_test {

// A plot of x = 0 … 20 (one sample per unit) on a 200 × 100 pixel frame:
// 10 pixels per x unit.
class FakeHost : public TGraphRulerHost {
public:
    // The view spans the samples exactly, so their spacing in pixels is 200 / (points - 1)
    // whatever the step: 10 pixels for 21 points, about 6.7 for 31. The image's pixels are left
    // unset; the tests change only its scale and unit.
    explicit FakeHost(int points = 21, float step = 1.0f)
    {
        fImage = std::make_unique<TImage>(points, 1, kPixelFloat32);
        fData.Reset(1, points);
        for (int i = 0; i < points; ++i) {
            fData.X(0)[i] = float(i) * step;
            fData.Y(0)[i] = std::sin(float(i));
        }
        fData.dataXMin = fData.xMin = 0.0f;
        fData.dataXMax = fData.xMax = float(points - 1) * step;
        // With y running from -1 to 1, nine tenths of the way up is -1 + 0.9 * 2 = 0.8, the line
        // height expected below.
        fData.dataYMin = fData.yMin = -1.0f;
        fData.dataYMax = fData.yMax = 1.0f;
        fView.frame = TPlotFrame{0, 0, 200, 100};
    }
    const TPlotData& RulerPlot() const override { return fData; }
    TPlotView RulerView() const override { return fView; }
    const TImage* RulerSourceImage() const override { return fImage.get(); }
    void RulerMarks(double x1, double x2) override { marks = {x1, x2}; }
    void RulerClearMarks() override { marks = {-1.0, -1.0}; }
    void RulerRepaint() override { ++repaints; }
    // Only the x of the result matters to most callers; y = 0 is the middle row of the frame,
    // pixel 50, and not the row of the ruler's line.
    QPoint PixelOf(double x) const { return DataToScreen(fData, fView, x, 0.0); }

    std::unique_ptr<TImage> fImage;
    TPlotData fData;
    TPlotView fView;
    // Starts at -2 so that marks never set can be told from cleared ones, which are -1.
    std::pair<double, double> marks{-2.0, -2.0};
    int repaints = 0;
};

// Takes the row from the ruler itself, so the point lies on its line wherever the ruler has placed
// it.
QPoint OnLine(const TGraphRuler& r, int px) { return QPoint(px, r.StartPixel().y()); }

} // namespace ruler_test

using namespace ruler_test;

TEST(GraphRulerText, LabelAndDescriptionByUnit)
{
    struct Case {
        float length;
        int unit;
        float scale;
        bool whole;
        const char* label;
        const char* description;
    };
    // The pixel count is length / scale, for example 3.0 / 0.2 = 15.0. The decimals depend on the
    // unit, and for reciprocal nanometres also on the text: four in the label, two in the
    // description.
    const Case cases[] = {
        {3.0f, kUnitNanometre, 0.2f, false, "3.000 nm (15.0 px)", "Ruler:\nL=3.000 nm(15.0px)"},
        {1.5f, kUnitAngstrom, 0.5f, false, "1.50 A (3.0 px)", "Ruler:\nL=1.50 A(3.0px)"},
        {0.25f, kUnitReciprocalNanometre, 0.05f, false, "0.2500 1/nm (5.0 px)", "Ruler:\nL=0.25 1/nm(5.0px)"},
        {13.0f, kUnitPixels, 1.0f, true, "13 px", "Ruler:\nL=13px"},
        {12.5f, kUnitPixels, 1.0f, false, "12.5 px", "Ruler:\nL=12.5px"},
        // An end beyond the curve keeps a fraction: whole axes still round.
        {12.5f, kUnitPixels, 1.0f, true, "13 px", "Ruler:\nL=13px"},
        // Unknown units read in pixels.
        {4.0f, kUnitSpectrum, 2.0f, false, "4.0 px", "Ruler:\nL=4.0px"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(TGraphRuler::LabelFor(c.length, c.unit, c.scale, c.whole), QString::fromUtf8(c.label));
        EXPECT_EQ(TGraphRuler::DescriptionFor(c.length, c.unit, c.scale, c.whole), QString::fromUtf8(c.description));
    }
}

TEST(GraphRulerGeometry, LengthIsBetweenNearestSamples)
{
    FakeHost host;
    // At 10 pixels per unit x = 3.2 falls exactly on pixel 32, so nothing is lost when the ruler
    // converts the pixel back. A new ruler is already in kDragEnd, which lets DragTo follow
    // without a call to Contains.
    TGraphRuler ruler(host.PixelOf(3.2), &host, TRGBAColor{1, 0, 0, 1});
    EXPECT_TRUE(ruler.WholeNumbers());
    EXPECT_EQ(ruler.DragMode(), TGraphRuler::kDragEnd);
    EXPECT_NEAR(ruler.StartX(), 3.2, 1e-6);
    // Nine tenths of the way up the view.
    EXPECT_NEAR(ruler.LineY(), 0.8, 1e-6);
    ruler.DragTo(OnLine(ruler, 167));
    EXPECT_NEAR(ruler.EndX(), 16.7, 1e-6);
    // Snapped ends 3 and 17.
    EXPECT_FLOAT_EQ(ruler.Length(), 14.0f);
    EXPECT_EQ(ruler.LengthLabel(), QStringLiteral("14 px"));
    EXPECT_TRUE(ruler.IsSelected());
    // The host is given the ends as dragged, 3.2 and 16.7, and not the samples 3 and 17 that the
    // length is measured between.
    EXPECT_NEAR(host.marks.first, 3.2, 1e-6);
    EXPECT_NEAR(host.marks.second, 16.7, 1e-6);
}

TEST(GraphRulerGeometry, CalibratedAxisGivesUnitAndPixels)
{
    // 0.2 nm per sample: a ruler from sample 5 to sample 20 is 3 nm, 15 px.
    FakeHost host(31, 0.2f);
    // The scale has to equal the sample step of 0.2, or the pixel count in the label would no
    // longer be the number of samples between the ends.
    host.fImage->SetScale(0.2f, 0.2f);
    host.fImage->SetCalibrationUnit(kUnitNanometre);
    // Here x = 1.0 is pixel 33.3, rounded to 33, which reads back as 0.99. Snapping to sample 5
    // recovers 1.0, and in the same way the other end recovers 4.0, so the length is 3.0 despite
    // the rounding.
    TGraphRuler ruler(host.PixelOf(1.0), &host, TRGBAColor{1, 0, 0, 1});
    EXPECT_FALSE(ruler.WholeNumbers());
    ruler.DragTo(host.PixelOf(4.0));
    EXPECT_NEAR(ruler.Length(), 3.0f, 1e-5);
    EXPECT_EQ(ruler.LengthLabel(), QStringLiteral("3.000 nm (15.0 px)"));
    char text[256];
    ruler.GetDescription(text);
    EXPECT_STREQ(text, "Ruler:\nL=3.000 nm(15.0px)");
}

TEST(GraphRulerGeometry, ZeroScaleReadsInPixelsWithoutDividingByZero)
{
    FakeHost host;
    host.fImage->SetCalibrationUnit(kUnitNanometre);
    host.fImage->SetScale(0.0f, 0.0f);
    TGraphRuler ruler(host.PixelOf(2.0), &host, TRGBAColor{1, 0, 0, 1});
    ruler.DragTo(host.PixelOf(6.0));
    // A zero scale is replaced by 1, so the 4 units count as 4 / 1 = 4.0 pixels while the unit's
    // name stays in the label.
    EXPECT_FLOAT_EQ(ruler.UnitScale(), 1.0f);
    EXPECT_EQ(ruler.LengthLabel(), QStringLiteral("4.000 nm (4.0 px)"));
}

TEST(GraphRulerGeometry, EndsStayInsideTheDataAndWholeDragKeepsLength)
{
    FakeHost host;
    TGraphRuler ruler(host.PixelOf(5.0), &host, TRGBAColor{1, 0, 0, 1});
    ruler.DragTo(QPoint(400, 20)); // far right of the frame
    // Pixel 400 would be x = 40; the end stops at the last sample, x = 20.
    EXPECT_DOUBLE_EQ(ruler.EndX(), 20.0);
    ruler.SetEnds(5.0, 10.0);
    // Pick up the band between the ends and drag it against the left bound.
    const QPoint mid = OnLine(ruler, host.PixelOf(7.5).x());
    // Contains does more than test the point: it also sets the drag mode that the next DragTo
    // obeys, so it has to come first, with the point where the mouse goes down.
    ASSERT_TRUE(ruler.Contains(mid));
    EXPECT_EQ(ruler.DragMode(), TGraphRuler::kDragWhole);
    ruler.DragTo(QPoint(mid.x() - 150, mid.y()));
    // 150 pixels to the left is 15 units, which would put the start at -10. The move is cut to 5
    // units for both ends together, giving 0 to 5 instead of a shortened ruler.
    EXPECT_DOUBLE_EQ(ruler.StartX(), 0.0);
    EXPECT_DOUBLE_EQ(ruler.EndX() - ruler.StartX(), 5.0);
    // Handles choose which end moves.
    ASSERT_TRUE(ruler.Contains(ruler.StartPixel() + QPoint(5, -5)));
    EXPECT_EQ(ruler.DragMode(), TGraphRuler::kDragStart);
    // One pixel to the right: a tenth of an x unit; length kept.
    ruler.Offset(1, 0);
    // Offset moves both ends even though the drag mode is still kDragStart: 0 to 5 becomes 0.1 to
    // 5.1.
    EXPECT_NEAR(ruler.StartX(), 0.1, 1e-9);
    EXPECT_NEAR(ruler.EndX(), 5.1, 1e-9);
}

TEST(GraphRulerGeometry, RightToLeftRulerOnlyByHandles)
{
    FakeHost host;
    TGraphRuler ruler(host.PixelOf(12.0), &host, TRGBAColor{1, 0, 0, 1});
    // The ends are not swapped when the drag runs leftwards: the start stays at 12 and the end
    // becomes 4, while Length gives the distance without a sign.
    ruler.DragTo(host.PixelOf(4.0));
    EXPECT_FLOAT_EQ(ruler.Length(), 8.0f);
    // Between the ends there is nothing to pick up while the start lies right of the end. The miss
    // also resets the mode to kDragNone, so the DragTo that follows is refused and returns false.
    EXPECT_FALSE(ruler.Contains(OnLine(ruler, host.PixelOf(8.0).x())));
    EXPECT_EQ(ruler.DragMode(), TGraphRuler::kDragNone);
    EXPECT_FALSE(ruler.DragTo(host.PixelOf(9.0)));
    EXPECT_TRUE(ruler.Contains(ruler.EndPixel()));
    EXPECT_EQ(ruler.DragMode(), TGraphRuler::kDragEnd);
}

TEST(GraphRulerGeometry, DrawsNothingWithoutSourceAndMarksWithOne)
{
    FakeHost host;
    TGraphRuler ruler(host.PixelOf(2.0), &host, TRGBAColor{1, 0, 0, 1});
    ruler.DragTo(host.PixelOf(12.0));
    QImage picture(220, 120, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        // The inner block ends the painter before the picture's pixels are read.
        QPainter painter(&picture);
        ruler.Draw(&painter);
    }
    // The vertical line at the start end is in the line colour.
    EXPECT_EQ(picture.pixelColor(host.PixelOf(2.0).x(), 50), QColor(255, 0, 0));

    // From here RulerSourceImage returns null. A ruler can still be built and given ends without a
    // source, but Draw must leave the picture white.
    host.fImage.reset();
    TGraphRuler bare(host.PixelOf(2.0), &host, TRGBAColor{1, 0, 0, 1});
    bare.SetEnds(2.0, 12.0);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        bare.Draw(&painter);
    }
    EXPECT_EQ(picture.pixelColor(host.PixelOf(2.0).x(), 50), QColor(Qt::white));
}

namespace ruler_test {

// Drives real plot windows through mouse and key events. The tool, the window list and the
// installed plot windows are global, so SetUp and TearDown put the tool back to 0 and remove the
// windows a test leaves behind.
class GraphWindowRuler : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Static, because the installation lasts for the whole process while SetUp runs before
        // each test.
        static bool installed = false;
        if (!installed) {
            InstallPlotWindows();
            installed = true;
        }
        fTools = std::make_unique<TToolWindow>();
        SetCurrentTool(0);
    }
    void TearDown() override
    {
        SetCurrentTool(0);
        // Loops over a copy of the list, so that windows leaving the global list as they are
        // deleted cannot upset the iteration.
        for (TGraphWindow* w : QList<TGraphWindow*>(GraphWindowList()))
            delete w;
        // Objects released with deleteLater would otherwise outlive the test, as no event loop
        // returns here to delete them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A 0.2 nm/px line of 51 samples.
    TGraphWindow* Show(int type = kLinePlotDisplay, bool complex = false)
    {
        auto* image = new TImage(51, 1, complex ? kPixelComplex32 : kPixelFloat32);
        for (int x = 0; x < 51; ++x) {
            // A complex pixel is two floats, real part first, so p[1] exists only when complex is
            // set.
            float* p = image->GetArray()->At(x, 0);
            p[0] = std::sin(0.2f * float(x));
            if (complex)
                p[1] = std::cos(0.2f * float(x));
        }
        // Scale, unit and display type are set before Display, which brings up the window that is
        // fetched below.
        image->SetScale(0.2f, 0.2f);
        image->SetCalibrationUnit(kUnitNanometre);
        image->SetDisplayType(type);
        image->Display();
        auto* w = image->GetWindowAs<TGraphWindow>();
        if (w) {
            // The fixed size and the processed events settle the layout first; PixelOf depends on
            // the frame in CurrentView, and positions worked out earlier could miss the plot.
            w->resize(600, 400);
            w->show();
            QCoreApplication::processEvents();
        }
        return w;
    }
    // Picks the ruler in the tool palette as a user does.
    bool PickRulerTool()
    {
        // Tool 5 is the ruler. A finished drag sets the tool back to 0, so this has to be called
        // again before each new ruler.
        QToolButton* button = fTools->ButtonForTool(5);
        if (!button || !button->isEnabled())
            return false;
        button->click();
        QCoreApplication::processEvents();
        return GetCurrentTool() == 5;
    }
    QPoint PixelOf(TGraphWindow* w, double x) { return DataToScreen(w->Plot(), w->CurrentView(), x, 0.0); }
    // Press at x1, drag to x2 and release, in data units.
    void DragRuler(TGraphWindow* w, double x1, double x2)
    {
        // Mouse events go to the central widget, because the frame's pixel positions are relative
        // to it; the key presses in the tests go to the window itself.
        QWidget* view = w->centralWidget();
        const int y = w->CurrentView().frame.top + 20;
        QTest::mousePress(view, Qt::LeftButton, {}, QPoint(PixelOf(w, x1).x(), y));
        // With equal ends no move is sent, which makes the press and release a plain click.
        if (x2 != x1)
            QTest::mouseMove(view, QPoint(PixelOf(w, x2).x(), y));
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(PixelOf(w, x2).x(), y));
    }
    std::unique_ptr<TToolWindow> fTools;
};

} // namespace ruler_test

TEST_F(GraphWindowRuler, ToolMeasuresInCalibratedUnits)
{
    TGraphWindow* w = Show();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(PickRulerTool());
    DragRuler(w, 1.0, 4.0);
    const QList<TGraphRuler*> rulers = w->Rulers();
    ASSERT_EQ(rulers.size(), 1);
    TGraphRuler* r = rulers[0];
    // The drag handed over to the pointer tool; the ruler stays selected.
    EXPECT_EQ(GetCurrentTool(), 0);
    EXPECT_TRUE(r->IsSelected());
    EXPECT_TRUE(r->IsPlaced());
    // Ends snap to samples 0.2 nm apart: 3 nm is 15 px.
    const double expected = std::round(r->EndX() / 0.2) * 0.2 - std::round(r->StartX() / 0.2) * 0.2;
    // The mouse lands on whole pixels, so the ends are only near 1.0 and 4.0. The expected length
    // is therefore snapped from the actual ends, and the check against 3.0 below allows for one
    // sample of 0.2.
    EXPECT_NEAR(r->Length(), expected, 1e-5);
    EXPECT_NEAR(r->Length(), 3.0, 0.21);
    EXPECT_EQ(r->LengthLabel(), QString::asprintf("%.3f nm (%.1f px)", double(r->Length()), r->Length() / 0.2));
}

TEST_F(GraphWindowRuler, PressWithoutDragLeavesNoRuler)
{
    TGraphWindow* w = Show();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(PickRulerTool());
    DragRuler(w, 2.0, 2.0);
    EXPECT_TRUE(w->Rulers().isEmpty());
}

TEST_F(GraphWindowRuler, KeysNudgeAndDeleteTheSelectedRuler)
{
    TGraphWindow* w = Show();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(PickRulerTool());
    DragRuler(w, 2.0, 6.0);
    ASSERT_EQ(w->Rulers().size(), 1);
    TGraphRuler* r = w->Rulers()[0];
    const double start = r->StartX(), width = r->EndX() - r->StartX();
    const QPoint before = r->StartPixel();
    QTest::keyClick(w, Qt::Key_Right);
    EXPECT_EQ(r->StartPixel().x(), before.x() + 1);
    EXPECT_GT(r->StartX(), start);
    // The nudge shifts both ends by the same amount in data units; rounding each end to a pixel
    // separately would break this tolerance.
    EXPECT_NEAR(r->EndX() - r->StartX(), width, 1e-9);
    // X, Delete and Backspace each delete the selected ruler.
    QTest::keyClick(w, Qt::Key_X);
    // The key has deleted the ruler, so r must not be used from here on. The window's selection
    // must be cleared too, or it would still refer to the deleted ruler.
    EXPECT_TRUE(w->Rulers().isEmpty());
    EXPECT_EQ(w->SelectedObject(), nullptr);
    for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
        ASSERT_TRUE(PickRulerTool());
        DragRuler(w, 2.0, 6.0);
        ASSERT_EQ(w->Rulers().size(), 1);
        QTest::keyClick(w, key);
        EXPECT_TRUE(w->Rulers().isEmpty()) << key;
    }
    // With nothing selected X deletes nothing.
    ASSERT_TRUE(PickRulerTool());
    DragRuler(w, 2.0, 6.0);
    ASSERT_EQ(w->Rulers().size(), 1);
    // A ruler is still selected after its drag, so it has to be deselected by hand to reach this
    // case.
    w->Rulers()[0]->SetSelected(false);
    QTest::keyClick(w, Qt::Key_X);
    EXPECT_EQ(w->Rulers().size(), 1);
}

TEST_F(GraphWindowRuler, PointerPicksUpAPlacedRulerByItsHandle)
{
    TGraphWindow* w = Show();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(PickRulerTool());
    DragRuler(w, 2.0, 6.0);
    ASSERT_EQ(w->Rulers().size(), 1);
    TGraphRuler* r = w->Rulers()[0];
    QWidget* view = w->centralWidget();
    // Deselect by clicking elsewhere, then drag the start handle.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(PixelOf(w, 9.0).x(), w->CurrentView().frame.bottom - 5));
    // The click at x = 9 near the bottom of the frame is clear of the ruler, which spans 2 to 6
    // near the top.
    EXPECT_FALSE(r->IsSelected());
    const QPoint handle = r->StartPixel();
    QTest::mousePress(view, Qt::LeftButton, {}, handle);
    // Checked between press and move: the press alone has to choose the start handle.
    EXPECT_EQ(r->DragMode(), TGraphRuler::kDragStart);
    QTest::mouseMove(view, QPoint(PixelOf(w, 1.0).x(), handle.y()));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(PixelOf(w, 1.0).x(), handle.y()));
    // The curve's 10 nm cover fewer than 600 pixels, so one pixel is more than 0.016 nm and the
    // tolerance leaves room for only a few.
    EXPECT_NEAR(r->StartX(), 1.0, 0.05);
    EXPECT_EQ(w->Rulers().size(), 1);
}

TEST_F(GraphWindowRuler, NotOfferedOnArgandPlots)
{
    TGraphWindow* w = Show(kArgandDisplay, true);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->CanPlaceRuler());
    // The palette still offers the tool; it is the window that refuses, so the drag has to be
    // tried to show that no ruler appears.
    ASSERT_TRUE(PickRulerTool());
    DragRuler(w, 0.1, 0.5);
    EXPECT_TRUE(w->Rulers().isEmpty());
}

TEST_F(GraphWindowRuler, ControlShiftWClosesEveryPlotWindow)
{
    TGraphWindow* a = Show();
    TGraphWindow* b = Show();
    TGraphWindow* c = Show();
    ASSERT_TRUE(a && b && c);
    // Closing may delete a window, and a QPointer then turns null where a plain pointer would
    // dangle. The checks below accept either a deleted or a hidden window.
    QPointer<TGraphWindow> pa(a), pb(b), pc(c);
    // Ctrl+W closes only the window that has the key.
    QTest::keyClick(c, Qt::Key_W, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!pc || !pc->isVisible());
    ASSERT_TRUE(pa && pb);
    EXPECT_TRUE(pa->isVisible());
    // The key goes to b alone, yet a must close as well.
    QTest::keyClick(b, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!pa || !pa->isVisible());
    EXPECT_TRUE(!pb || !pb->isVisible());
}
