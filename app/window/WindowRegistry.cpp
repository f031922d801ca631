/*
 * Holds the state shared by document windows (list, front window, cascade point, used tags) and
 * works out corners for new windows. The cascade functions all read or advance one point, so each
 * position taken affects the next caller. The placement functions at the end keep no state and
 * depend only on their arguments; they pass their candidates through KeepOnScreen.
 */
#include "app/window/WindowRegistry.h"
#include <algorithm>
#include <array>

QList<TWindow*> gWindowList;
TWindow* gFrontWindow = nullptr;

namespace {
QPoint gCascade(160, 140);
int gCascadeLeft = 160;
std::array<unsigned char, kWindowTagCount> gTags{};
}

QPoint PeekCascadePosition() { return gCascade; }

QPoint TakeCascadePosition()
{
    // Returns the point as it was and moves the stored one on. With the left edge at 160, taking
    // (940, 680) steps to (970, 710), and both axes wrap, giving (180, 90) next.
    const QPoint at = gCascade;
    gCascade += QPoint(30, 30);
    if (gCascade.x() > 960)
        gCascade.setX(gCascadeLeft + 20);
    if (gCascade.y() > 700)
        gCascade.setY(90);
    return at;
}

QPoint TakeCascadePositionWithoutWrap()
{
    const QPoint at = gCascade;
    gCascade += QPoint(30, 30);
    return at;
}

void ResetCascadePosition()
{
    gCascade = QPoint(160, 140);
    gCascadeLeft = 160;
}

void SetCascadeLeft(int x)
{
    gCascadeLeft = std::min(x, 900); // the cascade still wraps on a narrow screen
    // Only pushes the next position right; one already past the new edge stays where it is.
    if (gCascade.x() < gCascadeLeft)
        gCascade.setX(gCascadeLeft);
}

bool IsWindowTagUsed(int tag) { return tag >= 0 && tag < kWindowTagCount && gTags[size_t(tag)]; }

void MarkWindowTag(int tag, bool used)
{
    if (tag >= 0 && tag < kWindowTagCount)
        gTags[size_t(tag)] = used ? 1 : 0;
}

// Finds a tag without reserving it: until MarkWindowTag is called, the next call returns the same
// number.
int LowestFreeWindowTag()
{
    for (int i = 0; i < kWindowTagCount; ++i)
        if (!gTags[size_t(i)])
            return i;
    return -1;
}

void ClearWindowTags() { gTags.fill(0); }

QPoint KeepOnScreen(QPoint at, QSize frame, const QRect& screen)
{
    if (screen.isEmpty())
        return at;
    // The right and bottom limits are applied first and the left and top last, so the latter win.
    // On x from 0 to 1919, a frame 600 wide asked for at 1500 goes to 1320; one 2000 wide gets -80
    // here and ends at 0.
    int x = std::min(at.x(), screen.right() + 1 - frame.width());
    int y = std::min(at.y(), screen.bottom() + 1 - frame.height());
    return QPoint(std::max(x, screen.left()), std::max(y, screen.top()));
}

QPoint AvoidTakenCorners(QPoint at, QSize frame, const QRect& screen, const QList<QPoint>& taken)
{
    if (!taken.contains(at))
        return at;
    // Tries 30 pixels back, 30 on, 60 back and so forth, up to 960. Each step is compared after
    // being pushed onto the screen, since that push can land it on a taken corner.
    for (int k = 1; k <= 32; ++k)
        for (const int sign : {-1, 1}) {
            const QPoint step = KeepOnScreen(at + sign * k * QPoint(30, 30), frame, screen);
            if (!taken.contains(step))
                return step;
        }
    return at;
}

QPoint PlaceClearOf(const QRect& owner, QSize frame, const QRect& screen)
{
    const QPoint tries[4] = {QPoint(owner.right() + 1, owner.top()), QPoint(owner.left(), owner.bottom() + 1),
                             QPoint(owner.left() - frame.width(), owner.top()),
                             QPoint(owner.left(), owner.top() - frame.height())};
    QPoint best;
    // -1 marks that nothing has been tried, so the first candidate is always accepted. Later ones
    // must cover strictly less, which keeps the earlier side on a tie.
    long long least = -1;
    for (const QPoint& at : tries) {
        const QPoint placed = KeepOnScreen(at, frame, screen);
        const QRect covered = QRect(placed, frame).intersected(owner);
        const long long area = covered.isEmpty() ? 0 : (long long)covered.width() * covered.height();
        if (least < 0 || area < least) {
            least = area;
            best = placed;
        }
        if (area == 0)
            break;
    }
    return best;
}
