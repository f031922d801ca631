#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>

#include "core/ui/WidgetText.h"

// A file name too long for its label is shortened in the middle (its start
// and extension stay readable) and the whole path is the tip; one that fits
// is shown as it is.
TEST(WidgetText, FileNameLabelsElideInTheMiddleAndKeepThePathAsTip)
{
    QLabel label;
    label.setGeometry(0, 0, 90, 20);
    const QString longPath = QStringLiteral("/data/runs/columns_15_12_2026__21_44_30.log");
    ShowFileName(&label, longPath);
    EXPECT_EQ(label.toolTip(), longPath);
    EXPECT_TRUE(label.text().startsWith(QStringLiteral("col")));
    EXPECT_TRUE(label.text().endsWith(QStringLiteral(".log")));
    EXPECT_TRUE(label.text().contains(QChar(0x2026)));
    EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()), label.contentsRect().width());

    ShowFileName(&label, QStringLiteral("/tmp/a.log"));
    EXPECT_EQ(label.text(), QStringLiteral("a.log"));
}

// A check box's text that does not fit its width gets a smaller font until
// it does; one that fits keeps its font; no font goes below the floor.
TEST(WidgetText, ButtonTextsShrinkToTheirWidthDownToAFloor)
{
    QCheckBox box(QStringLiteral("Click Defines New Origin"));
    QFont font = box.font();
    font.setPointSizeF(10);
    box.setFont(font);
    box.resize(QFontMetrics(font).horizontalAdvance(box.text()) * 3 / 4, 20);
    ShrinkButtonTextToFit(&box);
    EXPECT_LT(box.font().pointSizeF(), 10.0);
    EXPECT_GE(box.font().pointSizeF(), 6.5);
    EXPECT_LT(box.fontMetrics().horizontalAdvance(box.text()), box.width());

    QCheckBox wide(QStringLiteral("Grid"));
    wide.setFont(font);
    wide.resize(300, 20);
    ShrinkButtonTextToFit(&wide);
    EXPECT_EQ(wide.font().pointSizeF(), 10.0);

    QLabel tiny(QStringLiteral("A label far too long for five pixels"));
    tiny.setFont(font);
    ShrinkFontToFit(&tiny, tiny.text(), 5);
    EXPECT_EQ(tiny.font().pointSizeF(), 6.5);
}
