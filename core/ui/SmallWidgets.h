#pragma once
// A colour-swatch button that opens the colour dialog, and a plain frame that
// paints a filled, outlined rectangle in colours of its own.
#include "core/ValueTypes.h"
#include <QColor>
#include <QFrame>
#include <QToolButton>

class TColorButton : public QToolButton {
    Q_OBJECT
public:
    explicit TColorButton(QWidget* parent = nullptr);
    TRGBAColor color() const;
    void setColor(const TRGBAColor& color);
    QColor swatchColor() const { return fColor; }
signals:
    void modified(QColor color);
public slots:
    void doClicked();
protected:
    void paintEvent(QPaintEvent* event) override;
private:
    QColor fColor = Qt::red;
};

class TFrame : public QFrame {
    Q_OBJECT
public:
    explicit TFrame(QWidget* parent = nullptr);
    TRGBAColor fillColor{1, 1, 1, 1};
    TRGBAColor frameColor{0, 0, 0, 1};
    bool fill = true;
    bool frame = true;
    float lineWidth = 2.0f;
protected:
    void paintEvent(QPaintEvent* event) override;
};
