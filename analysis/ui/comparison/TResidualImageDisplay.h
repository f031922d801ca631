#pragma once
// "Difference Image Map": the residual images of a comparison by the
// difference-image method side by side, one cell per compared simulated
// image (columns for focus values, rows for thicknesses) with a one-pixel
// gap, each pixel coloured by how many standard deviations it departs from
// zero (black below one). Hovering shows a pixel's position and value in the
// information window; a double click opens the residual under the pointer
// in an image window of its own. The window owns its residual images.
#include <memory>
#include <vector>

#include <QImage>

#include "app/window/TWindow.h"

class TImage;

class TResidualImageDisplay : public TWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'RsIm';

    // Cells for residual images of width x height pixels at the pixel-axis
    // angle (degrees), columns x rows of them, shrunk to fit the screen.
    TResidualImageDisplay(int width, int height, float angle, int columns, int rows);
    ~TResidualImageDisplay() override;

    // Takes the image into the next cell (row by row); false when the grid
    // is full.
    bool AddImage(std::unique_ptr<TImage> image);
    int Count() const { return int(fImages.size()); }
    int CellWidth() const { return fCellWidth; }
    int CellHeight() const { return fCellHeight; }
    QSize MapSize() const { return QSize(fMapWidth, fMapHeight); }
    // The cell rectangle of image i in the map's coordinates.
    QRect CellRect(int i) const;
    // The residual image under a point of the map, and its pixel; null over the gaps.
    const TImage* ImageAt(QPoint p, QPoint* pixel) const;
    // The picture drawn for image i (its colour levels).
    const QImage& CellPicture(int i) const { return fPictures[std::size_t(i)]; }
    // Opens a copy of the residual under the point in a window of its own.
    bool OpenImageAt(QPoint p);

private:
    class TMapArea;
    friend class TMapArea;

    int fCellWidth = 0, fCellHeight = 0;
    int fMapWidth = 0, fMapHeight = 0;
    float fAngle = 90.0f;
    int fColumns = 1, fRows = 1;
    std::vector<std::unique_ptr<TImage>> fImages;
    std::vector<QImage> fPictures;
    TMapArea* fArea = nullptr;
};
