// "Graph Options" over a plot widget: the controls read the opener's style
// record, and each control changes that record and every curve at once.
#include "image/TImage.h"
#include "plots/PlotStyle.h"
#include "plots/TGraphWidget.h"
#include "plots/TSimpleGraphOptionsWindow.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace simple_options_test {

// Returns a heap widget that the caller owns. The image's three rows become three curves: row y
// holds x * (y + 1), so the last row ends at 7 * 3 = 21.
TGraphWidget* ThreeCurveWidget()
{
    auto* w = new TGraphWidget;
    auto* image = new TImage(8, 3, kPixelFloat32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x)
            image->GetArray()->At(x, y)[0] = float(x * (y + 1));
    // The type is set before the hand-over, so the image already asks for a line plot when
    // SetImage receives it.
    image->SetDisplayType(kLinePlotDisplay);
    w->SetImage(image);
    return w;
}

} // namespace simple_options_test

using namespace simple_options_test;

TEST(SimpleGraphOptions, ControlsReadTheRecordAndChangeEveryCurve)
{
    std::unique_ptr<TGraphWidget> widget(ThreeCurveWidget());
    ASSERT_EQ(widget->Plot().curveCount, 3);
    // The dialog gets this record by address and later clicks write into it, so it has to stay
    // alive while the controls are used.
    TPlotStyle record;
    record.graphStyle = kGraphPointsLine;
    record.markerStyle = kMarkerCircle;
    record.markerSize = 5;
    record.drawFilledMarkers = false;
    TSimpleGraphOptionsWindow* dialog = widget->OpenSimpleOptionsWindow(&record);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Graph Options"));
    EXPECT_TRUE(dialog->findChild<QRadioButton*>("graphStylePointLine")->isChecked());
    EXPECT_TRUE(dialog->findChild<QRadioButton*>("graphStyleCircles")->isChecked());
    EXPECT_FALSE(dialog->findChild<QRadioButton*>("graphStyleLine")->isChecked());
    EXPECT_EQ(dialog->findChild<QLineEdit*>("graphStylePointSize")->text(), QStringLiteral("5"));
    EXPECT_FALSE(dialog->findChild<QCheckBox*>("graphStyleDrawFilled")->isChecked());

    // Style and marker shape are separate choices: picking one keeps the other.
    QTest::mouseClick(dialog->findChild<QRadioButton*>("graphStylePoint"), Qt::LeftButton);
    // If style and marker buttons shared one exclusive group, this click would uncheck
    // "graphStylePoint"; the next line rules that out.
    QTest::mouseClick(dialog->findChild<QRadioButton*>("graphStyleCrosses"), Qt::LeftButton);
    EXPECT_TRUE(dialog->findChild<QRadioButton*>("graphStylePoint")->isChecked());
    QTest::mouseClick(dialog->findChild<QCheckBox*>("graphStyleDrawFilled"), Qt::LeftButton);
    EXPECT_EQ(record.graphStyle, kGraphPoints);
    EXPECT_EQ(record.markerStyle, kMarkerCross);
    EXPECT_TRUE(record.drawFilledMarkers);
    // The curves hold styles of their own, so a correct record alone would not show that the plot
    // changed.
    for (const TPlotStyle& s : widget->Plot().styles) {
        EXPECT_EQ(s.graphStyle, kGraphPoints);
        EXPECT_EQ(s.markerStyle, kMarkerCross);
        EXPECT_TRUE(s.drawFilledMarkers);
    }
}

TEST(SimpleGraphOptions, MarkerSizeTextTable)
{
    std::unique_ptr<TGraphWidget> widget(ThreeCurveWidget());
    TPlotStyle record;
    TSimpleGraphOptionsWindow* dialog = widget->OpenSimpleOptionsWindow(&record);
    QLineEdit* size = dialog->findChild<QLineEdit*>("graphStylePointSize");
    // Blanks around the number are skipped and reading stops at the dot, so "5.5" gives 5. Text
    // without a number gives 0, and 70000 is held at 32767, the largest signed 16-bit value.
    const struct {
        const char* text;
        int size;
    } cases[] = {{"7", 7}, {"abc", 0}, {"0", 0}, {"70000", 32767}, {" 12 ", 12}, {"5.", 5}, {"5.5", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        size->clear();
        // No Return is sent, so the size has to take effect from typing alone.
        QTest::keyClicks(size, QString::fromLatin1(c.text));
        EXPECT_EQ(record.markerSize, c.size);
        EXPECT_EQ(widget->Plot().styles[2].markerSize, c.size);
    }
}

TEST(SimpleGraphOptions, OneDialogPerWidgetAndClosingForgetsIt)
{
    std::unique_ptr<TGraphWidget> widget(ThreeCurveWidget());
    TPlotStyle record;
    TSimpleGraphOptionsWindow* first = widget->OpenSimpleOptionsWindow(&record);
    EXPECT_EQ(widget->OpenSimpleOptionsWindow(&record), first);
    // Deleting the dialog directly must also clear the widget's pointer to it, or the next call
    // would hand out a dangling one.
    delete first;
    EXPECT_EQ(widget->SimpleOptionsWindow(), nullptr);
    TSimpleGraphOptionsWindow* second = widget->OpenSimpleOptionsWindow(&record);
    // The new dialog is not compared with the first, because the allocator may reuse the freed
    // address.
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(widget->SimpleOptionsWindow(), second);
}
