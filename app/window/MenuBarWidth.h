#pragma once
// The width a menu bar needs to show every visible title side by side, laid
// out as the bar lays them out (the style's item size for each title in the
// bar's font, the spacing between items, the margins and the frame), so a
// window at least that wide never moves a menu behind the overflow arrow.
class QMainWindow;
class QMenuBar;

int MenuBarTitlesWidth(const QMenuBar& bar);
// Gives the window a minimum width that keeps every title of its menu bar in
// view; a screen too narrow for all of them bounds it (its border included).
// Native menu bars are left alone.
void KeepMenuTitlesInView(QMainWindow& window);
