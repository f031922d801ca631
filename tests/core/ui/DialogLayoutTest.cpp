#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "core/ui/DialogLayout.h"

// A form gets its drawn size where its layout fits, the screen's free area
// (less a title bar) where the drawn size is larger, and the layout's
// minimum where the fonts need more than either.
TEST(DialogLayout, ResizeToFormKeepsTheFormOnTheScreenAndItsLayoutWhole)
{
    QDialog small;
    auto* layout = new QVBoxLayout(&small);
    layout->addWidget(new QLabel(QStringLiteral("x"), &small));
    ResizeToForm(&small, QSize(300, 200));
    small.show();
    EXPECT_EQ(small.size(), QSize(300, 200));

    const QSize room = small.screen()->availableGeometry().size() - QSize(0, 40);
    ResizeToForm(&small, room + QSize(500, 500));
    EXPECT_EQ(small.size(), room);

    QDialog crowded;
    auto* column = new QVBoxLayout(&crowded);
    auto* wide = new QLabel(QStringLiteral("wide"), &crowded);
    wide->setMinimumSize(400, 50);
    column->addWidget(wide);
    ResizeToForm(&crowded, QSize(300, 200));
    crowded.show();
    EXPECT_EQ(crowded.size(), QSize(300, 200).expandedTo(crowded.minimumSizeHint()));
    EXPECT_GE(crowded.width(), 400);
}
