#pragma once
// Checks that a window keeps every menu title of its bar in view (none behind
// the overflow arrow), also after a user narrows it as far as it goes. The
// test screen is narrower than the titles in the default font, so the check
// runs with a small application font.
#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <gtest/gtest.h>

#include "app/window/MenuBarWidth.h"

namespace testsupport {

struct TSmallApplicationFont {
    QFont before = QApplication::font();
    TSmallApplicationFont()
    {
        QFont small = before;
        small.setPointSize(7);
        QApplication::setFont(small);
    }
    ~TSmallApplicationFont() { QApplication::setFont(before); }
};

inline void ExpectEveryMenuTitleInView(QMainWindow& w)
{
    w.show();
    QMenuBar* bar = w.menuBar();
    ASSERT_NE(bar, nullptr);
    const int needed = MenuBarTitlesWidth(*bar);
    EXPECT_GT(needed, 0);
    ASSERT_LE(needed, w.screen()->availableGeometry().width() - 8) << "the titles fit the screen";
    EXPECT_GE(w.width(), needed);
    // A user narrowing the window stops at the width that keeps every title.
    w.resize(100, w.height());
    QCoreApplication::processEvents();
    EXPECT_GE(w.width(), needed);
    EXPECT_LT(w.width(), needed + 20) << "no wider than the titles need";
    for (QAction* top : bar->actions()) {
        if (!top->isVisible())
            continue;
        const QRect r = bar->actionGeometry(top);
        EXPECT_TRUE(r.isValid() && bar->rect().contains(r))
            << top->text().toStdString() << " is behind the overflow: " << r.x() << "+" << r.width() << " in "
            << bar->width() << " (needed " << needed << ")";
    }
}

} // namespace testsupport
