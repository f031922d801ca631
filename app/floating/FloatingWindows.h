#pragma once
// The tool palette, image control and information windows together: hidden
// while a document window is full screen, shown again after.
#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

void ShowFloatingWindows();
void HideFloatingWindows();

// Where the floating windows go, top to bottom in one column: the inner
// geometry of each, so that the frames (inner size plus the window system's
// margins) follow each other gap pixels apart, starting with the first
// frame's top-left corner at topLeft.
QList<QRect> StackFloatingFrames(QPoint topLeft, const QList<QSize>& sizes, const QList<QMargins>& frames, int gap);
// The width a floating window needs for its title not to be cut: the title
// text plus room for the title bar's buttons (titleBarHeight each).
int WidthForTitle(const QString& title, int titleBarHeight);
// Tools, Display, Info and Image Control in one column at the top left,
// widened to their titles; run once they are shown (the window system's
// frames are known then).
void ArrangeFloatingWindows();
