#pragma once
// Lookup-table display: the brightness/contrast transfer line over a
// black-to-white ramp with the 32-bin histogram of the shown image. Dragging a
// band across it narrows the black and white limits and hands them to the
// image-control window.
#include <QPoint>
#include <QRect>
#include <QWidget>

class TLUTDisplay : public QWidget {
    Q_OBJECT
public:
    explicit TLUTDisplay(QWidget* parent = nullptr);

    // The 32 bin counts, copied in by the embedding window.
    void SetHistogram(const int* bins);
    const int* Histogram() const { return fHistogram; }
    float Contrast() const { return fContrast; }
    float Brightness() const { return fBrightness; }
    float BlackLimit() const { return fBlack; }
    float WhiteLimit() const { return fWhite; }
    QRect Band() const { return fBand; }

    void DrawHistogram(QPainter& painter);

public slots:
    void setContrastValue(int value);
    void setBrightnessValue(int value);
    void invertContrast();
    void resetLUT();
    void updateBrightness(float brightness);
    void updateContrast(float contrast);
    void updateBrightnessAndContrast(float contrast, float brightness);
    void updateDisplayLimits(float blackValue, float whiteValue);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int fHistogram[32];
    float fContrast = 1.0f;
    float fBrightness = 0.5f;
    float fBlack = 0.0f;
    float fWhite = 255.0f;
    QPoint fCurrent{0, 0};
    QPoint fPress{0, 0};
    QRect fBand;
};
