#pragma once
// What a surface plot of an image shows, prepared without a widget: the
// heights over the (column, row) grid, their range, and the colour ramp
// from the image's colour table.
#include <QColor>
#include <QString>
#include <utility>
#include <vector>

class TImage;
class TImageColorTable;

struct TSurfaceData {
    int columns = 0; // grid points along x (image columns)
    int rows = 0;    // grid points along z (image rows)
    int step = 1;    // image pixels between grid points
    std::vector<float> heights; // row-major, columns x rows; grid row r is image row (rows - 1 - r) step
    float minimum = 0.0f;
    float maximum = 0.0f;

    bool IsEmpty() const { return heights.empty(); }
    float At(int column, int row) const { return heights[size_t(row) * size_t(columns) + size_t(column)]; }
};

// Images wider or higher than this are sampled every step pixels.
constexpr int kMaxSurfaceGrid = 512;

// Real images by value, complex ones by their real part; non-finite values
// are drawn as 0. Rows turned over: the image's top row is the grid row of
// largest z.
TSurfaceData BuildSurfaceData(const TImage& image);
// The palette of a surface plot: colour i of n at i/n, and the last colour
// once more at 1.0; empty for no table.
std::vector<std::pair<double, QColor>> SurfaceColorStops(const TImageColorTable* table);
// The gradient of an image without a colour table: dark green, yellow at
// 0.5, red at 0.8, dark red at 1.0.
std::vector<std::pair<double, QColor>> DefaultSurfaceColorStops();
// "Surface Plot of " and the image's name.
QString SurfaceTitle(const TImage& image);
