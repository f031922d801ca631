// Headless owners release their widgets through the window layer's handler.
#include "core/WidgetSeams.h"

#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

TEST(WidgetSeamsRelease, DestroyRunsTheWidgetsDestructorAndIgnoresNull)
{
    QPointer<QWidget> widget = new QWidget;
    auto* child = new QWidget(widget);
    QPointer<QWidget> childGuard = child;
    DestroyWidget(widget);
    EXPECT_TRUE(widget.isNull());
    EXPECT_TRUE(childGuard.isNull()); // a real destructor takes the children along
    DestroyWidget(nullptr);
}
