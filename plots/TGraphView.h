#pragma once
// The drawing surface of a plot window: paints through the window and hands
// mouse and wheel events to its tools.
#include <QWidget>

class TGraphWindow;

class TGraphView : public QWidget {
    Q_OBJECT
public:
    explicit TGraphView(TGraphWindow* owner);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    TGraphWindow* fOwner;
};
