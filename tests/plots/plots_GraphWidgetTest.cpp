// The embeddable plot widget: point lists, new y values and its text; its
// derived-image commands and rulers as an owner offers them to a user.
#include "app/floating/InfoWindow.h"
#include "app/floating/ToolWindow.h"
#include "app/floating/ZoomCursor.h"
#include "app/window/TWindow.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "plots/GraphRuler.h"
#include "plots/PlotData.h"
#include "plots/PlotPainter.h"
#include "plots/PlotWindows.h"
#include "plots/TGraphWidget.h"
#include "plots/GraphCursor.h"
#include "plots/TGraphWindow.h"
#include "core/TDisplayObjectList.h"
#include "PlotKeys.h"
#include "PlotPeakDialogAnswers.h"
#include "support/ViewInput.h"
#include "peaks/TLattice.h"
#include "peaks/ui/InstallPeakWindows.h"
#include "peaks/TPeakList.h"
#include "peaks/ui/TPeakFindDialog.h"
#include "peaks/ui/TRefineLatticeDialog.h"
#include "plots/GraphPeakCommands.h"
#include "app/window/Scrap.h"
#include "core/ui/DialogRunner.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <cmath>
#include <memory>

TEST(GraphWidget, PointListModeAndItsText)
{
    TGraphWidget w;
    w.resize(300, 200);
    w.AddPoint(2, 5);
    w.AddPoint(11, 4);
    EXPECT_TRUE(w.PointListMode());
    EXPECT_FLOAT_EQ(w.Plot().xMax, 15.0f);
    EXPECT_FLOAT_EQ(w.Plot().yMin, 0.0f);
    EXPECT_EQ(w.DataText(), QByteArray("X\tY\n2.000000\t5.000000\n11.000000\t4.000000\n"));
    EXPECT_FALSE(w.RenderPlot(QSize(300, 200)).isNull());
}

TEST(GraphWidget, NewYValuesKeepTheViewAndShortArraysAreRefused)
{
    TGraphWidget w;
    auto* image = new TImage(4, 1, kPixelFloat32);
    for (int x = 0; x < 4; ++x)
        image->SetPixel(x, 0, float(x));
    w.SetImage(image);
    const TPlotData before = w.Plot();
    const float fresh[4] = {9, 8, 7, 6};
    EXPECT_FALSE(w.SetYValues(fresh, 3));
    EXPECT_FLOAT_EQ(w.Plot().Y(0)[0], 0.0f);
    EXPECT_TRUE(w.SetYValues(fresh, 4));
    EXPECT_FLOAT_EQ(w.Plot().Y(0)[0], 9.0f);
    EXPECT_FLOAT_EQ(w.Plot().dataYMax, 9.0f);
    EXPECT_FLOAT_EQ(w.Plot().yMax, before.yMax); // the view stays
    EXPECT_FLOAT_EQ(image->GetPixelValue(0, 0), 9.0f);
    w.SetImage(nullptr);
    EXPECT_TRUE(w.Plot().IsEmpty());
    EXPECT_FALSE(w.SetYValues(fresh, 4));
}

// A complex image plotted as real against imaginary parts still names its
// complex display mode above the plot; a real image shows no label there.
TEST(GraphWidget, ComplexImagesShowTheirDisplayModeAboveThePlot)
{
    const QSize size(400, 300);
    // Dark pixels in the band above the plot frame, across its middle third.
    const auto inkAboveFrame = [&](TGraphWidget& w) {
        const QImage picture = w.RenderPlot(size);
        const int frameTop = size.height() - int(std::lround((size.height() - 1) * 0.91));
        int ink = 0;
        for (int y = 0; y < frameTop - 2; ++y)
            for (int x = size.width() / 3; x < 2 * size.width() / 3; ++x)
                ink += qGray(picture.pixel(x, y)) < 128;
        return ink;
    };
    for (bool complex : {false, true}) {
        SCOPED_TRACE(complex ? "complex" : "real");
        TGraphWidget w;
        w.resize(size);
        auto* image = new TImage(8, 1, complex ? kPixelComplex32 : kPixelFloat32);
        for (int x = 0; x < 8; ++x) {
            float* p = image->GetArray()->At(x, 0);
            p[0] = float(x);
            if (complex)
                p[1] = float(8 - x);
        }
        image->SetComplexDisplayMode(kShowPhase);
        image->SetDisplayType(kArgandDisplay);
        w.SetImage(image);
        ASSERT_TRUE(w.Plot().xFromData);
        if (complex)
            EXPECT_GT(inkAboveFrame(w), 20);
        else
            EXPECT_EQ(inkAboveFrame(w), 0);
    }
}

// The widget draws its axes once more over the curves, grid included: the
// dashed grid lines show across a filled curve; without that second pass
// the fill covers them.
TEST(GraphWidget, SecondAxesPassDrawsTheGridOverTheCurves)
{
    for (bool redraw : {true, false}) {
        SCOPED_TRACE(redraw);
        TGraphWidget w;
        w.resize(400, 300);
        // Two equal values on one row: a filled block across the plot from
        // the bottom of the shown range (0.95) up to the values (1).
        auto* image = new TImage(2, 1, kPixelFloat32);
        image->SetPixel(0, 0, 1.0f);
        image->SetPixel(1, 0, 1.0f);
        w.SetImage(image);
        ASSERT_EQ(w.Plot().styles[0].graphStyle, kGraphFilled);
        w.Options().redrawAxes = redraw;
        const QImage shot = w.grab().toImage();
        const TPlotView v = w.CurrentView();
        // Inside the fill, away from the frame: grid pixels are dark grey.
        const QPoint top = DataToScreen(w.Plot(), v, 0.5, 0.995);
        const QPoint bottom = DataToScreen(w.Plot(), v, 0.5, 0.955);
        const QColor fill = QColor::fromRgbF(w.Plot().colors[0].red, w.Plot().colors[0].green, w.Plot().colors[0].blue);
        ASSERT_EQ(shot.pixel(DataToScreen(w.Plot(), v, 0.33, 0.975)), fill.rgb());
        int grey = 0;
        for (int y = top.y(); y <= bottom.y(); ++y)
            for (int x = v.frame.left + 4; x < v.frame.right - 4; ++x)
                grey += shot.pixel(x, y) == QColor(Qt::darkGray).rgb();
        if (redraw)
            EXPECT_GT(grey, 20);
        else
            EXPECT_EQ(grey, 0);
    }
}

// Grid lines: dark grey on a light ground; on a dark one grey in the
// widget, still dark grey in the window.
TEST(GraphWidget, GridIsGreyOnADarkGroundInTheWidgetOnly)
{
    TPlotData d;
    d.Reset(1, 50);
    for (int i = 0; i < 50; ++i) {
        d.X(0)[i] = float(i);
        d.Y(0)[i] = float(i % 7);
    }
    ComputeExtremes(d);
    FitShownRanges(d);
    struct Case {
        bool dark, widget;
        QColor grid;
    } cases[] = {{false, true, Qt::darkGray}, {true, true, Qt::gray}, {true, false, Qt::darkGray}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dark ? "dark " : "light ") + (c.widget ? "widget" : "window"));
        const QSize size(400, 300);
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(c.dark ? Qt::black : Qt::white);
        QPainter painter(&picture);
        painter.setBackground(c.dark ? Qt::black : Qt::white);
        TPlotPaintOptions o;
        o.whiteBackground = false;
        o.fillBackground = false;
        o.widgetTicks = c.widget;
        PaintPlot(painter, size, d, o);
        painter.end();
        int grid = 0, other = 0;
        const QColor wrong = c.grid == QColor(Qt::gray) ? QColor(Qt::darkGray) : QColor(Qt::gray);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                grid += picture.pixel(x, y) == c.grid.rgb();
                other += picture.pixel(x, y) == wrong.rgb();
            }
        EXPECT_GT(grid, 50);
        EXPECT_EQ(other, 0);
    }
}

namespace graph_widget_paint_test {

// Counts what the widget paints.
class TCountingGraphWidget : public TGraphWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        TGraphWidget::paintEvent(event);
    }
};

} // namespace graph_widget_paint_test

TEST(GraphWidget, NewDataIsPaintedWithoutTheOwnerAskingForIt)
{
    graph_widget_paint_test::TCountingGraphWidget w;
    w.resize(200, 120);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    // A shown, then removed curve: each change of data is a paint of its own.
    for (bool withData : {true, false}) {
        const int before = w.paints;
        TImage* image = nullptr;
        if (withData) {
            image = new TImage(8, 1, kPixelFloat32);
            for (int x = 0; x < 8; ++x)
                image->SetPixel(x, 0, float(x * x));
        }
        w.SetImage(image);
        QCoreApplication::processEvents();
        EXPECT_GT(w.paints, before) << (withData ? "curve shown" : "curve removed");
    }
}

namespace graph_widget_test {

constexpr int kN = 64;
constexpr double kSigma = 4.0;

// exp(-(x - N/2)^2 / (2 sigma^2)), one curve.
TImage* GaussianLine()
{
    auto* image = new TImage(kN, 1, kPixelFloat32);
    for (int x = 0; x < kN; ++x)
        image->SetPixel(x, 0, float(std::exp(-0.5 * std::pow((x - kN / 2) / kSigma, 2))));
    image->SetDisplayType(kLinePlotDisplay);
    image->SetName(QStringLiteral("gauss"));
    return image;
}

class GraphWidgetCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        static bool installed = false;
        if (!installed) {
            InstallPlotWindows();
            installed = true;
        }
        fTools = std::make_unique<TToolWindow>();
        SetCurrentTool(0);
        fWidget = std::make_unique<TGraphWidget>();
        fWidget->resize(600, 400);
        fWidget->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        SetCurrentTool(0);
        fWidget.reset();
        for (TGraphWindow* w : QList<TGraphWindow*>(GraphWindowList()))
            delete w;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The owner's menu opens, then the item is taken when it is enabled.
    ::testing::AssertionResult Trigger(const char* name)
    {
        QAction* a = Item(name);
        if (!a)
            return ::testing::AssertionFailure() << name << " is not in the widget's menu";
        if (!a->isEnabled())
            return ::testing::AssertionFailure() << name << " is disabled";
        a->trigger();
        QCoreApplication::processEvents();
        return ::testing::AssertionSuccess();
    }
    QAction* Item(const char* name)
    {
        QMenu* menu = fWidget->CommandMenu();
        emit menu->aboutToShow();
        return menu->findChild<QAction*>(QLatin1String(name));
    }
    bool PickRulerTool()
    {
        QToolButton* button = fTools->ButtonForTool(5);
        if (!button || !button->isEnabled())
            return false;
        button->click();
        return GetCurrentTool() == 5;
    }
    QPoint PixelOf(double x) { return DataToScreen(fWidget->Plot(), fWidget->CurrentView(), x, 0.0); }
    void Drag(double x1, double x2)
    {
        const int y = fWidget->CurrentView().frame.top + 20;
        QTest::mousePress(fWidget.get(), Qt::LeftButton, {}, QPoint(PixelOf(x1).x(), y));
        if (x2 != x1) {
            QMouseEvent move(QEvent::MouseMove, QPointF(PixelOf(x2).x(), y),
                             fWidget->mapToGlobal(QPointF(PixelOf(x2).x(), y)), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(fWidget.get(), &move);
        }
        QTest::mouseRelease(fWidget.get(), Qt::LeftButton, {}, QPoint(PixelOf(x2).x(), y));
    }

    std::unique_ptr<TToolWindow> fTools;
    std::unique_ptr<TGraphWidget> fWidget;
};

} // namespace graph_widget_test

using namespace graph_widget_test;

TEST_F(GraphWidgetCommands, FourierTransformOfAGaussianAndBackAgain)
{
    fWidget->SetImage(GaussianLine());
    EXPECT_FALSE(Item("actionIFFT")->isEnabled());
    EXPECT_FALSE(Item("complexPhase")->isEnabled());
    const int windows = GraphWindowList().size();
    ASSERT_TRUE(Trigger("actionFFT"));
    ASSERT_EQ(GraphWindowList().size(), windows + 1);
    TGraphWindow* fft = GraphWindowList().last();
    EXPECT_TRUE(fft->windowTitle().endsWith(QStringLiteral("Fourier Transform of gauss")));
    // The widget's plot is untouched.
    EXPECT_NEAR(fWidget->Plot().Y(0)[kN / 2], 1.0f, 1e-6);
    EXPECT_EQ(fWidget->Image()->GetArray()->IsComplex(), false);
    // |F(k)|^2 / |F(0)|^2 = exp(-4 pi^2 sigma^2 k^2 / N^2), shown centred.
    const TPlotData& d = fft->Plot();
    const float step = fft->Image()->XScale();
    int zero = -1;
    for (int i = 0; i < d.width; ++i)
        if (std::lround(d.X(0)[i] / step) == 0)
            zero = i;
    ASSERT_GE(zero, 0);
    for (int k = 1; k <= 5; ++k) {
        const double expected = std::exp(-4.0 * M_PI * M_PI * kSigma * kSigma * k * k / (kN * kN));
        EXPECT_NEAR(d.Y(0)[zero + k] / d.Y(0)[zero], expected, 1e-4) << k;
        EXPECT_NEAR(d.Y(0)[zero - k] / d.Y(0)[zero], expected, 1e-4) << k;
    }

    // The transform in a widget of its own goes back to the Gaussian.
    TGraphWidget back;
    back.SetImage(new TImage(*fft->Image()));
    QMenu* menu = back.CommandMenu();
    emit menu->aboutToShow();
    QAction* forward = menu->findChild<QAction*>(QStringLiteral("actionFFT"));
    QAction* inverse = menu->findChild<QAction*>(QStringLiteral("actionIFFT"));
    ASSERT_TRUE(forward && inverse);
    EXPECT_FALSE(forward->isEnabled());
    ASSERT_TRUE(inverse->isEnabled());
    inverse->trigger();
    ASSERT_EQ(GraphWindowList().size(), windows + 2);
    const TImage* restored = GraphWindowList().last()->Image();
    ASSERT_FALSE(restored->GetArray()->IsComplex());
    for (int x = 0; x < kN; ++x)
        EXPECT_NEAR(restored->GetPixelValue(x, 0), fWidget->Image()->GetPixelValue(x, 0), 1e-5) << x;
}

TEST_F(GraphWidgetCommands, PowerSpectrumKeepsParsevalAndPointListsOfferNothing)
{
    fWidget->SetImage(GaussianLine());
    double energy = 0.0;
    for (int x = 0; x < kN; ++x)
        energy += std::pow(double(fWidget->Image()->GetPixelValue(x, 0)), 2);
    const int windows = GraphWindowList().size();
    ASSERT_TRUE(Trigger("actionPower_Spectrum"));
    ASSERT_EQ(GraphWindowList().size(), windows + 1);
    TGraphWindow* power = GraphWindowList().last();
    EXPECT_TRUE(power->windowTitle().endsWith(QStringLiteral("Power Spectrum of gauss")));
    // Unnormalised forward transform: sum |F|^2 = N sum |f|^2.
    double sum = 0.0;
    for (int i = 0; i < power->Plot().width; ++i)
        sum += power->Plot().Y(0)[i];
    EXPECT_NEAR(sum / (kN * energy), 1.0, 1e-5);

    // Collected points have no image to derive anything from.
    fWidget->AddPoint(1.0, 2.0);
    fWidget->AddPoint(2.0, 3.0);
    for (const char* name : {"actionFFT", "actionIFFT", "actionPower_Spectrum", "actionInvert", "complexModulus"})
        EXPECT_FALSE(Item(name)->isEnabled()) << name;
}

TEST_F(GraphWidgetCommands, ComplexModesReplotTheCurveOfAComplexLinePlot)
{
    auto* image = new TImage(6, 1, kPixelComplex32);
    for (int x = 0; x < 6; ++x) {
        float* p = image->GetArray()->At(x, 0);
        p[0] = float(x) - 2.0f;
        p[1] = 1.0f;
    }
    image->SetDisplayType(kComplexLinePlotDisplay);
    fWidget->SetImage(image);
    ASSERT_TRUE(Trigger("complexPhase"));
    EXPECT_EQ(image->GetComplexDisplayMode(), kShowPhase);
    EXPECT_NEAR(fWidget->Plot().Y(0)[0], std::atan2(1.0, -2.0), 1e-5);
    EXPECT_TRUE(Item("complexPhase")->isChecked());
    ASSERT_TRUE(Trigger("complexRealPart"));
    EXPECT_FLOAT_EQ(fWidget->Plot().Y(0)[5], 3.0f);
    EXPECT_FALSE(Item("complexPhase")->isChecked());
    // A real-space complex curve has no inverse transform to offer.
    EXPECT_FALSE(Item("actionIFFT")->isEnabled());
}

TEST_F(GraphWidgetCommands, RulerToolMeasuresMarksAndKeysMoveOrDeleteIt)
{
    // 51 samples 0.2 nm apart.
    auto* image = new TImage(51, 1, kPixelFloat32);
    for (int x = 0; x < 51; ++x)
        image->SetPixel(x, 0, std::sin(0.2f * float(x)));
    image->SetScale(0.2f, 0.2f);
    image->SetCalibrationUnit(kUnitNanometre);
    fWidget->SetImage(image);
    fWidget->SetMouseToolsEnabled(true);
    std::pair<double, double> marks{-2.0, -2.0};
    fWidget->SetProfileMarker([&](double p1, double p2) { marks = {p1, p2}; });

    ASSERT_TRUE(PickRulerTool());
    Drag(2.0, 2.0);
    EXPECT_TRUE(fWidget->Rulers().isEmpty()); // no drag, no ruler

    ASSERT_TRUE(PickRulerTool());
    Drag(1.0, 4.0);
    ASSERT_EQ(fWidget->Rulers().size(), 1);
    TGraphRuler* r = fWidget->Rulers()[0];
    EXPECT_EQ(GetCurrentTool(), 0);
    EXPECT_TRUE(r->IsSelected());
    EXPECT_TRUE(r->IsPlaced());
    EXPECT_EQ(fWidget->SelectedObject(), r);
    EXPECT_NEAR(r->Length(), 3.0, 0.21);
    EXPECT_EQ(r->LengthLabel(), QString::asprintf("%.3f nm (%.1f px)", double(r->Length()), r->Length() / 0.2));
    // Both ends marked as sample positions of the profile.
    EXPECT_NEAR(marks.first, r->StartX() / 0.2, 1e-4);
    EXPECT_NEAR(marks.second, r->EndX() / 0.2, 1e-4);

    const QPoint before = r->StartPixel();
    const double width = r->EndX() - r->StartX();
    QTest::keyClick(fWidget.get(), Qt::Key_Right);
    EXPECT_EQ(r->StartPixel().x(), before.x() + 1);
    EXPECT_NEAR(r->EndX() - r->StartX(), width, 1e-9);
    QTest::keyClick(fWidget.get(), Qt::Key_X);
    EXPECT_TRUE(fWidget->Rulers().isEmpty());
    EXPECT_EQ(fWidget->SelectedObject(), nullptr);
    ASSERT_TRUE(PickRulerTool());
    Drag(1.0, 4.0);
    ASSERT_EQ(fWidget->Rulers().size(), 1);
    QTest::keyClick(fWidget.get(), Qt::Key_Delete);
    EXPECT_TRUE(fWidget->Rulers().isEmpty());

    // The pointer's cursor marks one sample; a new image drops rulers.
    QTest::mouseClick(fWidget.get(), Qt::LeftButton, {}, QPoint(PixelOf(2.0).x(), fWidget->CurrentView().frame.top + 30));
    ASSERT_NE(fWidget->Cursor(), nullptr);
    EXPECT_NEAR(marks.first, 10.0, 1e-4);
    EXPECT_EQ(marks.second, -1.0);
    // A resize drops the cursor and its mark.
    fWidget->resize(640, 420);
    QCoreApplication::processEvents();
    EXPECT_EQ(fWidget->Cursor(), nullptr);
    EXPECT_EQ(marks.first, -1.0);
    ASSERT_TRUE(PickRulerTool());
    Drag(1.0, 4.0);
    fWidget->SetImage(GaussianLine());
    EXPECT_TRUE(fWidget->Rulers().isEmpty());
    EXPECT_EQ(marks.first, -1.0);
}

TEST_F(GraphWidgetCommands, HandToolAndAltPointerPanTheView)
{
    fWidget->SetImage(GaussianLine());
    QToolButton* hand = fTools->ButtonForTool(19);
    ASSERT_TRUE(hand && hand->isEnabled());
    hand->click();
    ASSERT_EQ(GetCurrentTool(), 19);
    const TPlotView v = fWidget->CurrentView();
    const TPlotData before = fWidget->Plot();
    const QPoint from((v.frame.left + v.frame.right) / 2, (v.frame.top + v.frame.bottom) / 2);
    const QPoint to = from + QPoint(40, 0);
    auto drag = [&](Qt::KeyboardModifiers mods) {
        QTest::mousePress(fWidget.get(), Qt::LeftButton, mods, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), fWidget->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, mods);
        QCoreApplication::sendEvent(fWidget.get(), &move);
        QTest::mouseRelease(fWidget.get(), Qt::LeftButton, mods, to);
    };
    drag(Qt::NoModifier);
    // Dragging right by 40 pixels shows x 40 pixels' worth further left.
    const float shift = (before.xMax - before.xMin) * 40.0f / float(v.frame.Width());
    EXPECT_NEAR(fWidget->Plot().xMin, before.xMin - shift, 1e-3);
    EXPECT_NEAR(fWidget->Plot().xMax, before.xMax - shift, 1e-3);
    EXPECT_FLOAT_EQ(fWidget->Plot().yMin, before.yMin);
    // Alt with the pointer does the same and places no cursor.
    SetCurrentTool(0);
    drag(Qt::AltModifier);
    EXPECT_NEAR(fWidget->Plot().xMin, before.xMin - 2 * shift, 1e-3);
    EXPECT_EQ(fWidget->Cursor(), nullptr);
}

// Moving over the plot without a button reads out the point under the mouse.
TEST_F(GraphWidgetCommands, HoveringShowsThePointInTheInformationWindow)
{
    TInfoWindow* saved = gInfoWindow;
    auto info = std::make_unique<TInfoWindow>();
    fWidget->SetImage(GaussianLine());
    const TPlotView v = fWidget->CurrentView();
    const QPoint at((v.frame.left + v.frame.right) / 2, (v.frame.top + v.frame.bottom) / 2);
    const QPointF data = ScreenToData(fWidget->Plot(), v, at.x(), at.y());
    QMouseEvent move(QEvent::MouseMove, QPointF(at), fWidget->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    ShowGraphPointInfo(float(data.x()), float(data.y()));
    const QString expected = info->PixelText();
    info->SetPixelText(QString());
    QCoreApplication::sendEvent(fWidget.get(), &move);
    EXPECT_EQ(info->PixelText(), expected);
    EXPECT_TRUE(info->PixelText().startsWith(QStringLiteral("x = ")));
    EXPECT_EQ(fWidget->Cursor(), nullptr);
    info.reset();
    gInfoWindow = saved;
}

TEST_F(GraphWidgetCommands, ShiftPicksTheNearestOfSeveralCurves)
{
    // Two rows: y = x and y = 20 - x.
    auto* image = new TImage(11, 2, kPixelFloat32);
    for (int x = 0; x < 11; ++x) {
        image->SetPixel(x, 0, float(x));
        image->SetPixel(x, 1, 20.0f - float(x));
    }
    image->SetDisplayType(kLinePlotDisplay);
    fWidget->SetImage(image);
    ASSERT_EQ(fWidget->Plot().curveCount, 2);
    auto shiftClick = [&](double x, double y) {
        QTest::mouseClick(fWidget.get(), Qt::LeftButton, Qt::ShiftModifier,
                          DataToScreen(fWidget->Plot(), fWidget->CurrentView(), x, y));
    };
    shiftClick(2.2, 17.0);
    EXPECT_EQ(fWidget->Plot().activeGraph, 1);
    ASSERT_NE(fWidget->Cursor(), nullptr);
    EXPECT_DOUBLE_EQ(fWidget->Cursor()->Y(), 18.0);
    // A new cursor even inside the old one's strip, on the curve now active.
    shiftClick(2.3, 2.0);
    EXPECT_EQ(fWidget->Plot().activeGraph, 0);
    ASSERT_NE(fWidget->Cursor(), nullptr);
    EXPECT_DOUBLE_EQ(fWidget->Cursor()->Y(), 2.0);
}

TEST_F(GraphWidgetCommands, AltShowsTheZoomOutAndHandCursors)
{
    fWidget->SetImage(GaussianLine());
    ExpectAltCursors(fWidget.get(), fWidget.get());
}

namespace graph_widget_test {

// The rectangle-selection tool of the palette: the view becomes the
// rectangle dragged out (more than 16 pixels each way), a smaller one changes
// nothing, and the pointer tool comes back.
TEST_F(GraphWidgetCommands, RectangleSelectionBecomesTheView)
{
    fWidget->SetImage(GaussianLine());
    // The palette offers the region tools once the selections layer is there
    // (the program installs it at start); the plot draws its own rectangle.
    SetSelectionFactory([](int, QPoint, TWindow*) -> TObject* { return nullptr; });
    fTools = std::make_unique<TToolWindow>();
    QToolButton* selection = fTools->ButtonForTool(2);
    SetSelectionFactory({});
    ASSERT_TRUE(selection && selection->isEnabled());
    auto dragOut = [&](QPoint from, QPoint to) {
        selection->click();
        ASSERT_EQ(GetCurrentTool(), 2);
        QTest::mousePress(fWidget.get(), Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), fWidget->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(fWidget.get(), &move);
        QTest::mouseRelease(fWidget.get(), Qt::LeftButton, {}, to);
        EXPECT_EQ(GetCurrentTool(), 0);
    };
    const TPlotView v = fWidget->CurrentView();
    const TPlotData before = fWidget->Plot();
    dragOut(QPoint(v.frame.left + 30, v.frame.top + 30), QPoint(v.frame.left + 40, v.frame.top + 40));
    EXPECT_FLOAT_EQ(fWidget->Plot().xMin, before.xMin) << "10 pixels: no view change";
    EXPECT_FLOAT_EQ(fWidget->Plot().xMax, before.xMax);
    const QPoint p1(v.frame.left + 40, v.frame.top + 30), p2(v.frame.left + 200, v.frame.top + 120);
    const QPointF d1 = ScreenToData(fWidget->Plot(), v, p1.x(), p1.y());
    const QPointF d2 = ScreenToData(fWidget->Plot(), v, p2.x(), p2.y());
    dragOut(p1, p2);
    EXPECT_NEAR(fWidget->Plot().xMin, d1.x(), 1e-3);
    EXPECT_NEAR(fWidget->Plot().xMax, d2.x(), 1e-3);
    EXPECT_NEAR(fWidget->Plot().yMax, d1.y(), 1e-4);
    EXPECT_NEAR(fWidget->Plot().yMin, d2.y(), 1e-4);
}

// A zoom-tool click zooms about the point also while the owner has not
// enabled zooming; only the rectangle and the wheel wait for that.
TEST_F(GraphWidgetCommands, ZoomClickWorksWithoutZoomEnabled)
{
    fWidget->SetImage(GaussianLine());
    SetCurrentTool(1);
    const TPlotView v = fWidget->CurrentView();
    const TPlotData start = fWidget->Plot();
    const QPoint at((v.frame.left + v.frame.right) / 2, (v.frame.top + v.frame.bottom) / 2);
    const QPointF before = ScreenToData(fWidget->Plot(), v, at.x(), at.y());
    QTest::mouseClick(fWidget.get(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_NEAR((start.xMax - start.xMin) / (fWidget->Plot().xMax - fWidget->Plot().xMin), 1.1, 1e-4);
    const QPointF after = ScreenToData(fWidget->Plot(), fWidget->CurrentView(), at.x(), at.y());
    EXPECT_NEAR(after.x(), before.x(), 1e-3);
    // A dragged rectangle is no view here: the release zooms about its point.
    const float width = fWidget->Plot().xMax - fWidget->Plot().xMin;
    const QPoint to = at + QPoint(60, 60);
    QTest::mousePress(fWidget.get(), Qt::LeftButton, Qt::NoModifier, at);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), fWidget->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(fWidget.get(), &move);
    QTest::mouseRelease(fWidget.get(), Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_NEAR(width / (fWidget->Plot().xMax - fWidget->Plot().xMin), 1.1, 1e-4);
}

// A right press starts a drag: with the pointer it drags the curve cursor.
TEST_F(GraphWidgetCommands, RightButtonDragsTheCurveCursor)
{
    fWidget->SetImage(GaussianLine());
    const int y = fWidget->CurrentView().frame.top + 20;
    const QPoint from(PixelOf(20.0).x(), y), to(PixelOf(40.0).x(), y);
    QTest::mouseClick(fWidget.get(), Qt::LeftButton, Qt::NoModifier, from);
    ASSERT_NE(fWidget->Cursor(), nullptr);
    EXPECT_EQ(fWidget->Cursor()->X(), 20.0);
    QTest::mousePress(fWidget.get(), Qt::RightButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), fWidget->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::RightButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(fWidget.get(), &move);
    QTest::mouseRelease(fWidget.get(), Qt::RightButton, Qt::NoModifier, to);
    ASSERT_NE(fWidget->Cursor(), nullptr);
    EXPECT_EQ(fWidget->Cursor()->X(), 40.0);
}

} // namespace graph_widget_test

// The lattice tool of the palette in an embedded plot: a press starts a
// lattice at the pressed x in the plot's units (a second press replaces it)
// and hands over to the pointer; a plot without a source image takes none.
TEST_F(GraphWidgetCommands, LatticeToolPlacesOneLatticeAtThePressedValue)
{
    InstallPeakWindows();
    fWidget->SetMouseToolsEnabled(true);
    QToolButton* latticeTool = fTools->ButtonForTool(18);
    ASSERT_TRUE(latticeTool && latticeTool->isEnabled());
    const int y = fWidget->CurrentView().frame.top + 30;

    fWidget->AddPoint(1.0, 2.0);
    fWidget->AddPoint(5.0, 3.0);
    latticeTool->click();
    QTest::mouseClick(fWidget.get(), Qt::LeftButton, {}, QPoint(fWidget->width() / 2, y));
    EXPECT_EQ(fWidget->FindLattice(), nullptr) << "no source image, no lattice";

    fWidget->SetImage(GaussianLine());
    TInfoWindow* saved = gInfoWindow;
    auto info = std::make_unique<TInfoWindow>();
    for (const double x : {20.0, 41.0}) {
        latticeTool->click();
        ASSERT_EQ(GetCurrentTool(), 18);
        const QPoint at(PixelOf(x).x(), y);
        QTest::mouseClick(fWidget.get(), Qt::LeftButton, {}, at);
        EXPECT_EQ(GetCurrentTool(), 0);
        auto* lattice = dynamic_cast<TLattice*>(fWidget->FindLattice());
        ASSERT_NE(lattice, nullptr);
        EXPECT_TRUE(lattice->InGraphWindow()) << "drawn in the plot's axis units";
        const QPointF pressed = ScreenToData(fWidget->Plot(), fWidget->CurrentView(), at.x(), at.y());
        EXPECT_NEAR(lattice->origin.x, pressed.x(), 1e-6);
        EXPECT_GT(lattice->u.x, 0.0);
        EXPECT_EQ(fWidget->DisplayObjects()->FindOfType(TLattice::kLatticeKind, 1), nullptr) << "one lattice";
        // The new lattice describes itself in the information window.
        char text[256] = {};
        lattice->GetDescription(text);
        EXPECT_FALSE(QString::fromUtf8(text).isEmpty());
        EXPECT_EQ(info->ObjectText(), QString::fromUtf8(text));
        info->SetObjectText(QString());
    }
    // Any tool's press selects and describes the lattice under it; a press
    // on nothing describes the image, and so does hovering.
    auto* placed = dynamic_cast<TLattice*>(fWidget->FindLattice());
    ASSERT_NE(placed, nullptr);
    char text[256] = {};
    placed->GetDescription(text);
    const QString latticeText = QString::fromUtf8(text);
    fWidget->Image()->GetDescription(text);
    const QString imageText = QString::fromUtf8(text);
    SetCurrentTool(19);
    placed->SetSelected(false);
    QTest::mouseClick(fWidget.get(), Qt::LeftButton, {}, QPoint(PixelOf(placed->origin.x).x(), y));
    EXPECT_TRUE(placed->IsSelected());
    EXPECT_EQ(fWidget->SelectedObject(), placed);
    EXPECT_EQ(info->ObjectText(), latticeText);
    const QPoint off(PixelOf(placed->origin.x + placed->u.x / 2).x(), y);
    ASSERT_FALSE(placed->Contains(off));
    QTest::mouseClick(fWidget.get(), Qt::LeftButton, {}, off);
    EXPECT_EQ(fWidget->SelectedObject(), nullptr);
    EXPECT_EQ(info->ObjectText(), imageText);
    info->SetObjectText(QString());
    QMouseEvent hover(QEvent::MouseMove, QPointF(off), fWidget->mapToGlobal(QPointF(off)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(fWidget.get(), &hover);
    EXPECT_EQ(info->ObjectText(), imageText);
    SetCurrentTool(0);
    info.reset();
    gInfoWindow = saved;
    // Painted: the lattice's lines run down the plot at its x values.
    const QImage shot = fWidget->grab().toImage();
    auto* lattice = dynamic_cast<TLattice*>(fWidget->FindLattice());
    ASSERT_NE(lattice, nullptr);
    const QPoint line = DataToScreen(fWidget->Plot(), fWidget->CurrentView(), lattice->origin.x + lattice->u.x, 0.5);
    EXPECT_EQ(shot.pixelColor(line.x(), fWidget->CurrentView().frame.top + 40).red(), 255);
}

// The widget's peak and lattice items, as its owner's menu offers them: Find
// Peaks on a sine of period 8 (maxima at 2, 10, 18, ...), Fit Lattice from a
// start near the period (its dialog keeps the form's title), Edit Lattice
// with a new multiplicity; each item only when its objects are there.
TEST_F(GraphWidgetCommands, PeakAndLatticeItemsFindFitAndEdit)
{
    auto* sine = new TImage(64, 1, kPixelFloat32);
    for (int x = 0; x < 64; ++x)
        sine->SetPixel(x, 0, float(10.0 + std::cos(2.0 * M_PI * (x - 2) / 8.0)));
    sine->SetDisplayType(kLinePlotDisplay);
    fWidget->SetImage(sine);
    SetGraphWidgetPeakCommandRunner(nullptr);
    EXPECT_FALSE(Item("actionFind_Peaks")->isEnabled()) << "no peak window layer";
    InstallPeakWindows();
    EXPECT_FALSE(Item("actionEdit_Lattice")->isEnabled()) << "no lattice yet";
    EXPECT_FALSE(Item("actionFit_Lattice")->isEnabled());

    SetModalDialogHook(plot_peak_dialog_answers::AnswerSinePeakSearch);
    ASSERT_TRUE(Trigger("actionFind_Peaks"));
    auto* list = dynamic_cast<TPeakList*>(fWidget->FindPeakList());
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->GetCount(), 6);
    for (int i = 0; i < list->GetCount(); ++i)
        EXPECT_EQ(int(std::lround(list->GetPeak(i)->x)) % 8, 2) << list->GetPeak(i)->x;
    ASSERT_TRUE(Trigger("actionFind_Peaks"));
    EXPECT_EQ(fWidget->DisplayObjects()->FindOfType(TPeakList::kPeakListKind, 1), nullptr) << "one list";
    list = dynamic_cast<TPeakList*>(fWidget->FindPeakList());
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(Item("actionFit_Lattice")->isEnabled()) << "peaks but no lattice";

    SetCurrentTool(18);
    fWidget->SetMouseToolsEnabled(true);
    QTest::mouseClick(fWidget.get(), Qt::LeftButton, {}, QPoint(PixelOf(20.0).x(), fWidget->CurrentView().frame.top + 30));
    auto* lattice = dynamic_cast<TLattice*>(fWidget->FindLattice());
    ASSERT_NE(lattice, nullptr);

    QString title;
    SetModalDialogHook([&title](QDialog* d) {
        title = d->windowTitle();
        return plot_peak_dialog_answers::AnswerFitNearThePeriod(d);
    });
    ASSERT_TRUE(Trigger("actionFit_Lattice"));
    EXPECT_EQ(title, QStringLiteral("Dialog"));
    EXPECT_NEAR(lattice->u.x, 8.0, 1e-3);
    EXPECT_NEAR(std::fmod(lattice->origin.x, 8.0), 2.0, 1e-3);

    // Two lattice vectors in the span U: a becomes half of U.
    SetModalDialogHook([](QDialog* d) {
        auto* count = d->findChild<QLineEdit*>(QStringLiteral("numLatticeVectorsU"));
        if (!count)
            return int(QDialog::Rejected);
        EXPECT_FALSE(d->findChild<QLineEdit*>(QStringLiteral("vx"))->isEnabled()) << "a lattice along x";
        count->clear();
        QTest::keyClicks(count, QStringLiteral("2"));
        QMetaObject::invokeMethod(d, "accept");
        return d->result();
    });
    const double span = lattice->spanU.x;
    ASSERT_TRUE(Trigger("actionEdit_Lattice"));
    SetModalDialogHook({});
    EXPECT_EQ(lattice->numLatticeVectorsU, 2);
    EXPECT_NEAR(lattice->u.x, span / 2, 1e-3);

    // The peaks lie at every other point of the halved lattice: keeping the
    // peaks at the lattice keeps them all, removing them leaves none. The
    // question is the plot's own.
    const int found = list->GetCount();
    QStringList asked;
    SetModalDialogHook([&asked](QDialog* d) {
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("valueString"));
        asked << d->windowTitle() << (edit ? edit->text() : QString());
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(Trigger("actionKeep_Only_Peak_at_Lattice_Points"));
    EXPECT_EQ(list->GetCount(), found);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1], QStringLiteral("0.15"));
    ASSERT_TRUE(Trigger("actionRemove_Peaks_at_Lattice_Points"));
    EXPECT_EQ(list->GetCount(), 0);
    SetModalDialogHook({});

    // Add Lattice puts one more lattice at the widget's centre and selects it.
    ASSERT_TRUE(Trigger("actionAdd_Lattice"));
    TObject* added = fWidget->DisplayObjects()->FindOfType(TLattice::kLatticeKind, 0);
    ASSERT_NE(added, nullptr);
    EXPECT_NE(added, lattice);
    EXPECT_NE(fWidget->DisplayObjects()->FindOfType(TLattice::kLatticeKind, 1), nullptr) << "the first one stays";
    EXPECT_TRUE(added->IsSelected());
    EXPECT_EQ(fWidget->SelectedObject(), added);
    EXPECT_FALSE(lattice->IsSelected());
}

// A right click on a selected plot object opens that object's own menu; on
// an object that is not selected it opens the plot's options window.
TEST_F(GraphWidgetCommands, RightClickOnASelectedLatticeGetsTheLatticeMenu)
{
    InstallPeakWindows();
    fWidget->SetMouseToolsEnabled(true);
    fWidget->SetImage(GaussianLine());
    SetCurrentTool(18);
    const QPoint at(PixelOf(20.0).x(), fWidget->CurrentView().frame.top + 30);
    QTest::mouseClick(fWidget.get(), Qt::LeftButton, {}, at);
    TObject* lattice = fWidget->FindLattice();
    ASSERT_NE(lattice, nullptr);
    // A pointer press between the lattice's lines leaves it unselected.
    auto* placed = dynamic_cast<TLattice*>(lattice);
    ASSERT_NE(placed, nullptr);
    const QPoint between(DataToScreen(fWidget->Plot(), fWidget->CurrentView(), placed->origin.x + placed->u.x / 2, 0.0).x(),
                         fWidget->CurrentView().frame.top + 5);
    ASSERT_FALSE(lattice->Contains(between));
    QTest::mouseClick(fWidget.get(), Qt::LeftButton, Qt::NoModifier, between);
    ASSERT_FALSE(lattice->IsSelected());
    EXPECT_TRUE(testsupport::RightClickMenuTexts(fWidget.get(), at).isEmpty());
    ASSERT_NE(fWidget->OptionsWindow(), nullptr) << "an unselected lattice leaves the options window";
    delete fWidget->OptionsWindow();

    QTest::mouseClick(fWidget.get(), Qt::LeftButton, {}, at); // the pointer selects it
    ASSERT_TRUE(lattice->IsSelected());
    EXPECT_EQ(testsupport::RightClickMenuTexts(fWidget.get(), at), (QStringList{"Fit Lattice", "Copy"}));
    EXPECT_EQ(fWidget->OptionsWindow(), nullptr);
}

// Copy, Paste Into and Save of the widget, through its menu as an owner
// offers it: a Gaussian copied from one plot becomes a third curve of a plot
// of two shorter curves, and the text file holds all three at the longer
// length.
TEST_F(GraphWidgetCommands, CopiedGraphPastesIntoAnotherAndAllCurvesAreSaved)
{
    ClearScrap();
    fWidget->SetImage(GaussianLine());
    ASSERT_TRUE(Trigger("actionCopy"));
    auto* copied = dynamic_cast<TImage*>(FirstScrapObject());
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, fWidget->Image()); // a copy, not the plot's own image

    constexpr int kShort = 16;
    TGraphWidget other;
    other.resize(400, 300);
    auto* two = new TImage(kShort, 2, kPixelFloat32);
    for (int r = 0; r < 2; ++r)
        for (int x = 0; x < kShort; ++x)
            two->SetPixel(x, r, float(100 * (r + 1) + x));
    two->SetDisplayType(kLinePlotDisplay);
    other.SetImage(two);
    const TPlotData before = other.Plot();

    QMenu* menu = other.CommandMenu();
    emit menu->aboutToShow();
    QAction* into = menu->findChild<QAction*>(QStringLiteral("actionPasteInto"));
    ASSERT_TRUE(into);
    EXPECT_EQ(into->text(), QStringLiteral("Paste Into Graph"));
    ASSERT_TRUE(into->isEnabled());
    into->trigger();

    const TPlotData& d = other.Plot();
    ASSERT_EQ(d.curveCount, 3);
    ASSERT_EQ(d.width, kN);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(d.PointCount(k), kShort) << k;
        EXPECT_EQ(d.colors[size_t(k)].red, before.colors[size_t(k)].red) << "old curves keep their colours";
        EXPECT_EQ(d.colors[size_t(k)].green, before.colors[size_t(k)].green);
        EXPECT_EQ(d.colors[size_t(k)].blue, before.colors[size_t(k)].blue);
        for (int x = 0; x < kShort; ++x)
            EXPECT_FLOAT_EQ(d.Y(k)[x], float(100 * (k + 1) + x));
    }
    EXPECT_EQ(d.PointCount(2), kN);
    for (int x = 0; x < kN; ++x)
        EXPECT_NEAR(d.Y(2)[x], std::exp(-0.5 * std::pow((x - kN / 2) / kSigma, 2)), 1e-6) << x;
    EXPECT_GE(d.yMax, 215.0f); // the view shows every curve: the largest value
    EXPECT_LT(d.yMin, 1e-6f);  // and the Gaussian's tails

    // A plot in the other space (a transform) cannot be merged.
    auto* reciprocal = new TImage(*copied);
    reciprocal->SetRealSpace(false);
    PutOnScrap(reciprocal);
    emit menu->aboutToShow();
    EXPECT_FALSE(into->isEnabled());

    // Save: three blocks of 64 points, no empty lines; the short curves are
    // written at the full length with zeros beyond their end.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("merged.txt"));
    SetModalDialogHook([path](QDialog* dialog) {
        if (auto* fd = dynamic_cast<QFileDialog*>(dialog))
            fd->selectFile(path);
        return int(QDialog::Accepted);
    });
    QAction* save = menu->findChild<QAction*>(QStringLiteral("actionSave"));
    ASSERT_TRUE(save && save->isEnabled());
    save->trigger();
    SetModalDialogHook({});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 3 * (kN + 1) + 1); // the last split is after the final line feed
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(lines[k * (kN + 1)], QByteArray("X\tY")) << k;
    EXPECT_EQ(lines[1 + 5], QByteArray("5.000000\t105.000000"));
    EXPECT_TRUE(lines[1 + kShort + 3].endsWith("\t0.000000")) << lines[1 + kShort + 3].constData();
    ClearScrap();
}

// The widget's keys: Ctrl+C on a plot with the focus copies its point list
// as two rows (x, y); Paste opens the copy in a window of its own.
TEST_F(GraphWidgetCommands, CopyKeyTakesThePointListAndPasteOpensAWindow)
{
    ClearScrap();
    const double xs[] = {1, 3, 5}, ys[] = {2, 4, 7};
    for (int i = 0; i < 3; ++i)
        fWidget->AddPoint(xs[i], ys[i]);
    fWidget->setFocus();
    QTest::keyClick(fWidget.get(), Qt::Key_C, Qt::ControlModifier);
    auto* copied = dynamic_cast<TImage*>(FirstScrapObject());
    ASSERT_NE(copied, nullptr) << "Ctrl+C did not reach the plot";
    ASSERT_EQ(copied->Width(), 3);
    ASSERT_EQ(copied->Height(), 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(copied->GetPixelValue(i, 0), float(xs[i]));
        EXPECT_FLOAT_EQ(copied->GetPixelValue(i, 1), float(ys[i]));
    }
    EXPECT_TRUE(fWidget->PointListMode()); // the plot still shows its points
    EXPECT_EQ(fWidget->PointList().size(), 3u);
    // A point list is no graph to paste into; Paste needs curves.
    EXPECT_FALSE(Item("actionPasteInto")->isEnabled());
    EXPECT_FALSE(Item("actionPaste")->isEnabled());

    auto* gauss = GaussianLine();
    PutOnScrap(gauss->Clone());
    fWidget->SetImage(gauss);
    const int windows = GraphWindowList().size();
    ASSERT_TRUE(Trigger("actionPaste"));
    ASSERT_EQ(GraphWindowList().size(), windows + 1);
    EXPECT_EQ(GraphWindowList().last()->Image()->GetName(), QStringLiteral("untitled"));
    EXPECT_EQ(fWidget->Plot().curveCount, 1); // nothing merged without Alt
    ClearScrap();
}

// The widget's look as painted: white with black lines, or on its own
// background with lines chosen by that background's luminance; with a frame
// round the whole widget, its right edge one pixel further in.
TEST(GraphWidget, BackgroundAndFrameSettingsPaintTheWidget)
{
    struct Case {
        bool white, frame;
        QColor background, ink, fill;
    };
    const Case cases[] = {
        {true, false, Qt::black, Qt::black, Qt::white},
        {true, true, Qt::black, Qt::black, Qt::white},
        {false, true, QColor(20, 20, 60), Qt::white, QColor(20, 20, 60)},
        {false, true, QColor(200, 200, 200), Qt::black, QColor(200, 200, 200)},
    };
    for (const Case& c : cases) {
        TGraphWidget w;
        w.resize(300, 200);
        auto* image = new TImage(8, 1, kPixelFloat32);
        for (int x = 0; x < 8; ++x)
            image->SetPixel(x, 0, float(x % 3));
        w.SetImage(image);
        QPalette palette = w.palette();
        palette.setColor(QPalette::Window, c.background);
        w.setPalette(palette);
        w.setAutoFillBackground(true);
        w.Options().whiteBackground = c.white;
        w.Options().drawFrame = c.frame;
        w.Options().frameWidth = 3;
        const QImage shot = w.grab().toImage();
        ASSERT_EQ(shot.width(), 300);
        const QString label = QStringLiteral("white %1 frame %2").arg(c.white).arg(c.frame);
        EXPECT_EQ(shot.pixelColor(300 - 2, 6), c.fill) << label.toStdString();
        const QColor edge = c.frame ? c.ink : c.fill;
        EXPECT_EQ(shot.pixelColor(1, 190), edge) << label.toStdString();
        EXPECT_EQ(shot.pixelColor(300 - 5, 100), edge) << label.toStdString();
        EXPECT_EQ(shot.pixelColor(300 - 2, 100), c.fill) << label.toStdString();
        const TPlotView view = w.CurrentView();
        EXPECT_EQ(shot.pixelColor(view.frame.left, (view.frame.top + view.frame.bottom) / 2), c.ink)
            << label.toStdString();
    }
}
