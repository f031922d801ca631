#pragma once
// A colour-swatch button that opens the colour dialog, and a plain frame that
// paints a filled, outlined rectangle in colours of its own.
#include "core/ValueTypes.h"
#include <QColor>
#include <QFrame>
#include <QToolButton>

// A checkable 30 x 30 tool button of a dialog's tool column: the off and on
// pictures (resource paths) at 32 x 32, the text shown when a picture is missing.
QToolButton* PaletteToolButton(QWidget* parent, const char* name, const char* text, const char* off, const char* on);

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
