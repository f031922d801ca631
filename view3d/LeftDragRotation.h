#pragma once
// The input handler of the 3D volume view: a left drag turns the graph, as a
// drag does in the iso-surface view (the graph's own handler turns it only
// with the right button and keeps the left for selecting items, and the
// volume has none to select); the other buttons and the wheel act as before.
#include <QtDataVisualization/Q3DInputHandler>

class TLeftDragRotation : public Q3DInputHandler {
    Q_OBJECT
public:
    explicit TLeftDragRotation(QObject* parent = nullptr) : Q3DInputHandler(parent) {}
    void mousePressEvent(QMouseEvent* event, const QPoint& mousePos) override;
};
