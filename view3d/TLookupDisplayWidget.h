#pragma once
// Small widgets of the volume display window: the lookup display that draws
// the brightness/contrast transfer line over 32 decoration bars, the control
// dock that paints a lookup display child named "displayLUT", and the
// placeholder the window replaces by its graph.
#include <QDockWidget>
#include <QPoint>
#include <QWidget>

class QPainter;

class TLookupDisplayWidget : public QWidget {
    Q_OBJECT
public:
    explicit TLookupDisplayWidget(QWidget* parent = nullptr);

    float Contrast() const { return fContrast; }
    float Brightness() const { return fBrightness; }
    // The outline, the transfer line and the bars, with the given painter.
    void DrawCurve(QPainter& painter);

public slots:
    // contrast = tan(pi/2 value/100), keeping the sign of an inverted line.
    void setContrastValue(int value);
    void setBrightnessValue(int value);
    void updateBrightness(float brightness);
    void updateContrast(float contrast);
    void updateBrightnessAndContrast(float contrast, float brightness);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int fBars[32] = {};
    // The renderer's defaults: the diagonal until a slider moves.
    float fContrast = 1.0f;
    float fBrightness = 0.5f;
    QPoint fLast{0, 0};
    QPoint fPress{0, 0};
};

class TImageControlDockWidget : public QDockWidget {
    Q_OBJECT
public:
    explicit TImageControlDockWidget(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TImage3dDisplayWidget : public QWidget {
    Q_OBJECT
public:
    explicit TImage3dDisplayWidget(QWidget* parent = nullptr) : QWidget(parent) {}
};
