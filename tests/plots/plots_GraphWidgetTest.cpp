// The embeddable plot widget: point lists, new y values and its text.
#include "image/TImage.h"
#include "plots/TGraphWidget.h"

#include <QImage>
#include <gtest/gtest.h>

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
