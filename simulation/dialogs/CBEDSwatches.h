#pragma once
// The two 32 x 32 swatches beside the CBED dialog's snap boxes: a red circle (the
// disk the first box snaps) and a red square (the area the second box snaps), each
// on white with a frame.
#include <QFrame>

class TCBEDSwatch : public QFrame {
    Q_OBJECT
public:
    explicit TCBEDSwatch(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The red mark inside the white ground.
    virtual void DrawMark(QPainter& painter, const QRect& inner) = 0;
};

class TCBEDCircle : public TCBEDSwatch {
    Q_OBJECT
public:
    using TCBEDSwatch::TCBEDSwatch;

protected:
    void DrawMark(QPainter& painter, const QRect& inner) override;
};

class TCBEDSquare : public TCBEDSwatch {
    Q_OBJECT
public:
    using TCBEDSwatch::TCBEDSwatch;

protected:
    void DrawMark(QPainter& painter, const QRect& inner) override;
};
