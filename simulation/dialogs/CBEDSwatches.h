#pragma once
// The two 32 x 32 swatches beside the CBED dialog's snap boxes: a red circle (the
// disk the first box snaps) and a red square (the area the second box snaps), each
// on white with a frame.
#include <QFrame>

class TCBEDCircle : public QFrame {
    Q_OBJECT
public:
    explicit TCBEDCircle(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TCBEDSquare : public QFrame {
    Q_OBJECT
public:
    explicit TCBEDSquare(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
