// The line look in the settings store, and line arrays.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <memory>

#include "overlays/lines/LineSettings.h"
#include "overlays/lines/TLine.h"
#include "overlays/lines/TLineArray.h"

TEST(LineSettings, LinesAndRulersReadTheirFamilyKeys)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSettings s(dir.filePath("look.ini"), QSettings::IniFormat);

    // An empty store leaves the defaults: red lines, cyan rulers, width 2, handles 4.
    TLine line(QPointF(0, 0), QPointF(10, 0));
    TLine ruler(QPointF(0, 0), QPointF(10, 0), TLine::kRulerKind);
    ReadLineLook(s, line);
    ReadLineLook(s, ruler);
    EXPECT_EQ(line.LineColor(), QColor(Qt::red));
    EXPECT_EQ(ruler.LineColor(), QColor(Qt::cyan));
    EXPECT_EQ(ruler.LineWidth(), 2.0f);
    EXPECT_EQ(ruler.HandleSize(), 4.0f);

    // Line keys: rulers take width and handles from them, not the colour.
    s.setValue("LineWidth", 3.5);
    s.setValue("LineHandleSize", 6);
    s.setValue("LineColorRed", 0.0);
    s.setValue("LineColorBlue", 1.0);
    s.setValue("LineHandleColorRed", 1.0);
    TLine line2(QPointF(0, 0), QPointF(10, 0));
    TLine ruler2(QPointF(0, 0), QPointF(10, 0), TLine::kRulerKind);
    ReadLineLook(s, line2);
    ReadLineLook(s, ruler2);
    EXPECT_EQ(line2.LineWidth(), 3.5f);
    EXPECT_EQ(line2.LineColor(), QColor(0, 0, 255));
    EXPECT_EQ(line2.HandleColor(), QColor(255, 255, 0));
    EXPECT_EQ(ruler2.LineWidth(), 3.5f);
    EXPECT_EQ(ruler2.HandleSize(), 6.0f);
    EXPECT_EQ(ruler2.LineColor(), QColor(Qt::cyan));
    EXPECT_EQ(ruler2.HandleColor(), QColor(255, 255, 0));

    // A ruler writes only the ruler keys, which then win for rulers.
    ruler2.SetLineWidth(5.0f);
    ruler2.SetLineColor(QColor(0, 255, 0));
    WriteLineLook(s, ruler2);
    EXPECT_DOUBLE_EQ(s.value("LineWidth").toDouble(), 3.5);
    EXPECT_DOUBLE_EQ(s.value("RulerWidth").toDouble(), 5.0);
    EXPECT_DOUBLE_EQ(s.value("RulerColorGreen").toDouble(), 1.0);
    TLine ruler3(QPointF(0, 0), QPointF(10, 0), TLine::kRulerKind);
    ReadLineLook(s, ruler3);
    EXPECT_EQ(ruler3.LineWidth(), 5.0f);
    EXPECT_EQ(ruler3.LineColor(), QColor(0, 255, 0));

    // Nonsense in the store gives the default, not an invalid colour or width.
    s.setValue("LineColorRed", "abc");
    s.setValue("LineColorGreen", 7.0);
    s.setValue("LineWidth", -1.0);
    TLine line4(QPointF(0, 0), QPointF(10, 0));
    ReadLineLook(s, line4);
    EXPECT_TRUE(line4.LineColor().isValid());
    EXPECT_EQ(line4.LineColor(), QColor(255, 255, 255));
    EXPECT_GT(line4.LineWidth(), 0.0f);
}

TEST(LineArray, MembersActAsOneObject)
{
    TLineArray array;
    EXPECT_EQ(array.HeadColor(), QColor(Qt::red)); // no members
    array.AddLine(new TLine(QPointF(0, 0), QPointF(20, 0), TLine::kArrowKind));
    array.AddLine(new TLine(QPointF(0, 10), QPointF(20, 10), TLine::kVectorKind));
    array.AddLine(new TLine(QPointF(0, 20), QPointF(20, 20)));
    ASSERT_EQ(array.Count(), 3);
    EXPECT_EQ(array.At(0)->GetType(), TLine::kLineKind); // newest first
    // Hit tests go to every member (no owner: screen = image pixels).
    EXPECT_TRUE(array.Contains(QPoint(10, 11)));
    EXPECT_FALSE(array.Contains(QPoint(10, 5)));
    array.SetSelected(true);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(array.At(i)->IsSelected());
    array.SetLineColor(QColor(10, 20, 30, 40));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(array.At(i)->LineColor(), QColor(10, 20, 30, 255));
    // A copy keeps kinds, colours and order.
    std::unique_ptr<TLineArray> copy(static_cast<TLineArray*>(array.Clone()));
    ASSERT_EQ(copy->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(copy->At(i)->GetType(), array.At(i)->GetType());
        EXPECT_EQ(copy->At(i)->Start(), array.At(i)->Start());
        EXPECT_EQ(copy->At(i)->LineColor(), QColor(10, 20, 30));
    }
}
