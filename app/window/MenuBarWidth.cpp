/*
 * Derives a window's minimum width from its menu titles by asking the style for the same metrics
 * that place them.
 */
#include "app/window/MenuBarWidth.h"

#include "app/window/WindowPlacement.h"

#include <QAction>
#include <QFontMetrics>
#include <QMainWindow>
#include <QMenuBar>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <algorithm>

// Sums the styled width of every visible title, then adds one spacing per title and the margin and
// frame on both sides. Titles of 40, 50 and 60 with spacing 4, margin 2 and frame 1 give 150 + 12
// + 6 = 168.
int MenuBarTitlesWidth(const QMenuBar& bar)
{
    QStyle* style = bar.style();
    const int spacing = style->pixelMetric(QStyle::PM_MenuBarItemSpacing, nullptr, &bar);
    const int margin = style->pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, &bar);
    const int frame = style->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, &bar);
    const QFontMetrics metrics(bar.font());
    int width = 0, items = 0;
    for (QAction* a : bar.actions()) {
        if (!a->isVisible() || a->isSeparator())
            continue;
        QStyleOptionMenuItem option;
        option.initFrom(&bar);
        option.menuItemType = a->menu() ? QStyleOptionMenuItem::SubMenu : QStyleOptionMenuItem::Normal;
        option.text = a->text();
        option.icon = a->icon();
        option.font = bar.font();
        option.fontMetrics = metrics;
        // TextShowMnemonic treats the ampersand of a title as a shortcut mark, so it adds no
        // width.
        QSize size = metrics.size(Qt::TextShowMnemonic, a->text());
        if (!a->icon().isNull() && a->text().isEmpty()) {
            const int icon = style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &bar);
            size = size.expandedTo(QSize(icon, icon));
        }
        width += style->sizeFromContents(QStyle::CT_MenuBarItem, &option, size, &bar).width();
        ++items;
    }
    if (items == 0)
        return 0;
    // The bar puts a spacing before the first title as well as between titles.
    return width + spacing * items + 2 * (margin + frame);
}

void KeepMenuTitlesInView(QMainWindow& window)
{
    QMenuBar* bar = window.menuBar();
    if (!bar || bar->isNativeMenuBar())
        return;
    const QRect screen = AvailableAreaFor(&window);
    const int titles = MenuBarTitlesWidth(*bar);
    // Eight pixels stay free for the window's border: titles of 1100 on a screen 1000 wide give a
    // minimum of 992.
    window.setMinimumWidth(screen.isEmpty() ? titles : std::min(titles, screen.width() - 8));
}
