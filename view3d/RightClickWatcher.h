#pragma once
// A right click (press and release without a drag) on a window that keeps
// its mouse to itself, such as a 3D graph shown through a window container:
// the enclosing widget never sees a context-menu event there. The events
// still reach the window, so its own right-drag keeps working.
#include <QObject>
#include <QPoint>
#include <functional>

class TRightClickWatcher : public QObject {
public:
    // `onClick` gets the global position of the release.
    TRightClickWatcher(QObject* watched, std::function<void(QPoint)> onClick, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(QPoint)> fOnClick;
    QPoint fPressedAt;
    bool fPressed = false;
};
