#pragma once
// A tool button showing one colour, framed in black. A click does nothing by
// itself: its owner connects the click to doClicked (or its own slot), which
// asks for a new colour.
#include <QColor>
#include <QToolButton>

class TColorPushButton : public QToolButton {
    Q_OBJECT
public:
    explicit TColorPushButton(QWidget* parent = nullptr);
    // The toolkit's invalid colour until one is chosen.
    QColor Color() const { return fColor; }
    void SetColor(const QColor& color);

public slots:
    // The colour dialog, parented on the button and starting at its colour;
    // an accepted choice becomes the button's colour. Repaints either way.
    void doClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fColor;
};
