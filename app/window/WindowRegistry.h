#pragma once
// The window list, the front window, the cascade of new-window positions and
// the table of window tags 0-499 shared by every document window.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class TWindow;

extern QList<TWindow*> gWindowList;
extern TWindow* gFrontWindow;

// Position for the next new window; TakeCascadePosition also advances it
// (+30, +30; x back to 180 past 960, y back to 90 past 700).
QPoint PeekCascadePosition();
QPoint TakeCascadePosition();
// The same position, advanced by (+30, +30) with no wrap-around.
QPoint TakeCascadePositionWithoutWrap();
void ResetCascadePosition(); // back to (160, 140), left edge 160
// New windows start right of x (the floating column's right edge); the
// cascade wraps back to that edge.
void SetCascadeLeft(int x);

constexpr int kWindowTagCount = 500;
bool IsWindowTagUsed(int tag);
void MarkWindowTag(int tag, bool used); // ignores numbers outside 0-499
int LowestFreeWindowTag();              // -1 when all are used
void ClearWindowTags();

// Where a window of the given frame size goes instead of `at` so that it
// stays inside the available screen area (the top-left corner wins when
// the window is larger than the screen).
QPoint KeepOnScreen(QPoint at, QSize frame, const QRect& screen);
// A corner for a new window near `at` on which no other window sits: `at`
// when it is free, else the nearest step of the cascade (30 pixels each way)
// back or on that stays on the screen and is free; `at` when none is. Large
// windows pushed back inside the screen would otherwise all land on one corner.
QPoint AvoidTakenCorners(QPoint at, QSize frame, const QRect& screen, const QList<QPoint>& taken);

// Where a new window of the given frame size goes so that it covers as little
// as possible of `owner`, the window that made it: right of it, below, left
// of it or above, each kept on the screen; the first that covers nothing
// wins, else the one that covers least.
QPoint PlaceClearOf(const QRect& owner, QSize frame, const QRect& screen);
