#pragma once
// The 2D transfer-function window's two drawing widgets: the map scaled into
// the widget as grey levels (its own minimum to maximum), and the horizontal
// profile as a filled step curve over 0 .. 1.2 1/A and -1 .. 1. Neither owns
// what it shows; the window repaints them after each recomputation.
#include <QImage>
#include <QWidget>
#include <vector>

// Grey picture of a row-major float map, its smallest value black and its
// largest white, as an image's display picture is built; a flat map is mid-grey.
QImage StretchedGreyPicture(const float* values, int width, int height);

class TCTFImageWidget : public QWidget {
public:
    explicit TCTFImageWidget(QWidget* parent = nullptr);
    // Row-major size x size values; null: only the frame is painted.
    void SetMap(const std::vector<float>* map, int size)
    {
        fMap = map;
        fSize = size;
    }
protected:
    void paintEvent(QPaintEvent*) override;
private:
    const std::vector<float>* fMap = nullptr;
    int fSize = 0;
};

class TCTFDrawingSurface : public QWidget {
public:
    explicit TCTFDrawingSurface(QWidget* parent = nullptr);
    void SetProfile(const std::vector<float>* values, const std::vector<float>* axis, int count)
    {
        fValues = values;
        fAxis = axis;
        fCount = count;
    }
    float HorizontalRange() const { return fRange; }
    bool shown = true;
protected:
    void paintEvent(QPaintEvent*) override;
private:
    int fCount = 512;
    const std::vector<float>* fValues = nullptr;
    const std::vector<float>* fAxis = nullptr;
    float fRange = 1.2f;
};
