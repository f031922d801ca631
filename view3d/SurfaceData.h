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
    std::vector<float> heights; // row-major, columns x rows
    float minimum = 0.0f;
    float maximum = 0.0f;

    bool IsEmpty() const { return heights.empty(); }
    float At(int column, int row) const { return heights[size_t(row) * size_t(columns) + size_t(column)]; }
};

// Images wider or higher than this are sampled every step pixels.
constexpr int kMaxSurfaceGrid = 512;

// Real images by value, complex ones by their complex display mode;
// non-finite values are drawn as 0.
TSurfaceData BuildSurfaceData(const TImage& image);
// Evenly spaced stops from the table's 16-bit entries; a grey ramp without one.
std::vector<std::pair<double, QColor>> SurfaceColorStops(const TImageColorTable* table);
// "Surface Plot of " and the image's name.
QString SurfaceTitle(const TImage& image);
