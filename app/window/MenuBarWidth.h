#pragma once
// The width a menu bar needs to show every visible title side by side, laid
// out as the bar lays them out (the style's item size for each title in the
// bar's font, the spacing between items, the margins and the frame), so a
// window at least that wide never moves a menu behind the overflow arrow.
class QMenuBar;

int MenuBarTitlesWidth(const QMenuBar& bar);
