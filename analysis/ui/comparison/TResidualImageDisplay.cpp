/*
 * Shows residual images as a grid of coloured pictures in one window. The constructor fixes the
 * cell and map sizes from the screen; AddImage then turns each image into an indexed picture once
 * and keeps both, so painting only draws stored pictures. Mouse events in the inner map widget go
 * back to the owner, where ImageAt turns a point into an image and pixel for the information
 * window or for opening a copy.
 */
#include "analysis/ui/comparison/TResidualImageDisplay.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <cmath>

#include "analysis/comparison/DifferenceMapLayout.h"
#include "app/floating/InfoWindow.h"
#include "core/Rounding.h"
#include "image/TImage.h"

namespace residual_image_display {

// 256 hues (255 - k) x 0.65 / 255 at full saturation and value, entry 0 black.
QVector<QRgb> LevelColours()
{
    QVector<QRgb> table(256);
    table[0] = qRgb(0, 0, 0);
    // The colours run from blue for low levels through green to red: k = 1 gives hue 0.647, k =
    // 128 about 0.324 and k = 255 exactly 0.
    for (int k = 1; k < 256; ++k)
        table[k] = QColor::fromHsvF(float(255 - k) * 0.65f / 255.0f, 1.0f, 1.0f).rgb();
    return table;
}

float Theta(float angle)
{
    const float t = angle > 90.0f ? 180.0f - angle : angle;
    return t * 3.14159265358979323846f / 180.0f;
}

} // namespace residual_image_display

namespace rid = residual_image_display;

class TResidualImageDisplay::TMapArea : public QWidget {
public:
    explicit TMapArea(TResidualImageDisplay* owner) : QWidget(owner), fOwner(owner)
    {
        setObjectName(QStringLiteral("differenceMap"));
        // Without tracking, Qt sends move events only while a button is held, and those are the
        // ones mouseMoveEvent ignores.
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        for (int i = 0; i < fOwner->Count(); ++i)
            p.drawImage(fOwner->CellRect(i), fOwner->fPictures[std::size_t(i)]);
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (e->buttons() != Qt::NoButton)
            return;
        QPoint pixel;
        if (const TImage* image = fOwner->ImageAt(e->position().toPoint(), &pixel))
            ShowPixelInfo(pixel.x(), pixel.y(), image->GetPixelValue(pixel.x(), pixel.y()));
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override { fOwner->OpenImageAt(e->position().toPoint()); }

private:
    TResidualImageDisplay* fOwner;
};

// At least one column and row are kept, because CellRect divides by the column count.
TResidualImageDisplay::TResidualImageDisplay(int width, int height, float angle, int columns, int rows)
    : fAngle(angle), fColumns(std::max(1, columns)), fRows(std::max(1, rows))
{
    SetKind(kKind);
    QRect room(0, 0, 1920, 1080);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        room = screen->availableGeometry();
    // The 140 and 80 taken off are the window's position set below, so the map is fitted into what
    // remains to the right and below; a 1920 x 1080 area leaves 1780 x 1000.
    const TDifferenceMapLayout l =
        DifferenceMapLayoutFor(width, height, angle, fColumns, fRows, room.width() - 140, room.height() - 80);
    fCellWidth = l.cellWidth;
    fCellHeight = l.cellHeight;
    fMapWidth = l.windowWidth;
    fMapHeight = l.windowHeight;
    fArea = new TMapArea(this);
    fArea->setFixedSize(fMapWidth, fMapHeight);
    setCentralWidget(fArea);
    SetZoomValue(1.0);
    SetOrigin(0.0, 0.0);
    SetTitle(QStringLiteral("Difference Image Map"));
    SetupMenuCallBacks();
    // Measured after the menus are set up and added to the height, so the menu bar does not take
    // space from the map.
    const int menu = menuBar() ? menuBar()->sizeHint().height() : 0;
    setGeometry(140, 80, fMapWidth, fMapHeight + menu);
}

// Defined here, where TImage is a complete type, as the unique_ptr members need for deleting their
// images.
TResidualImageDisplay::~TResidualImageDisplay() = default;

QRect TResidualImageDisplay::CellRect(int i) const
{
    // With 3 columns and cells of 100 x 80, image 4 is in column 1, row 1, and starts at (102,
    // 82).
    const int column = i % fColumns, row = i / fColumns;
    return QRect((fCellWidth + 1) * column + 1, (fCellHeight + 1) * row + 1, fCellWidth, fCellHeight);
}

// Also refuses a null image or one without pixels. A refused image is destroyed, as ownership has
// already passed to the parameter.
bool TResidualImageDisplay::AddImage(std::unique_ptr<TImage> image)
{
    if (!image || !image->HasPixels() || Count() >= fColumns * fRows)
        return false;
    image->AdjustSampling();
    // Read after AdjustSampling, so the picture matches the size that call leaves.
    const int w = image->Width(), h = image->Height();
    QImage picture;
    if (fAngle == 90.0f) {
        picture = QImage(w, h, QImage::Format_Indexed8);
        picture.setColorTable(rid::LevelColours());
        for (int y = 0; y < h; ++y) {
            uchar* line = picture.scanLine(y);
            for (int x = 0; x < w; ++x)
                line[x] = uchar(ResidualLevel(image->GetPixelValue(x, y)));
        }
    } else {
        // Each row shifted along the oblique axis.
        const float theta = rid::Theta(fAngle);
        // The sheared picture is wider and lower than the image: 100 x 60 at 120 degrees gives 60
        // x 0.5 + 100 = 130 by 60 x 0.866, rounded to 52. Several image rows can thus fall on one
        // line, where the later one overwrites.
        const int pw = std::max(1, RoundFloatToInt(float(h) * std::cos(theta) + float(w)));
        const int ph = std::max(1, RoundFloatToInt(float(h) * std::sin(theta)));
        picture = QImage(pw, ph, QImage::Format_Indexed8);
        picture.setColorTable(rid::LevelColours());
        // A new QImage has undefined contents; level 0 makes the corners outside the slanted rows
        // black.
        picture.fill(0);
        for (int i = 0; i < h; ++i) {
            // Row v = 0 lands unshifted on the top line. Below 90 degrees that is the first image
            // row, otherwise the last.
            const float v = image->CellAngle() < 90.0f ? float(i) : float(h - 1 - i);
            const int x0 = RoundFloatToInt(v * std::cos(theta));
            const int y = std::clamp(RoundFloatToInt(v * std::sin(theta)), 0, ph - 1);
            uchar* line = picture.scanLine(y);
            for (int x = 0; x < w && x0 + x < pw; ++x)
                line[x0 + x] = uchar(ResidualLevel(image->GetPixelValue(x, i)));
        }
    }
    // Both vectors grow together, so one index serves the image and its picture.
    fImages.push_back(std::move(image));
    fPictures.push_back(picture);
    fArea->update();
    return true;
}

const TImage* TResidualImageDisplay::ImageAt(QPoint p, QPoint* pixel) const
{
    for (int i = 0; i < Count(); ++i) {
        const QRect r = CellRect(i);
        if (!r.contains(p))
            continue;
        const TImage& image = *fImages[std::size_t(i)];
        const int w = image.Width(), h = image.Height();
        int x = 0, y = 0;
        if (image.CellAngle() == 90.0f) {
            x = RoundToInt(double(p.x() - r.left()) * w / std::max(1, r.width()));
            y = RoundToInt(double(p.y() - r.top()) * h / std::max(1, r.height()));
        } else {
            const double g = image.CellAngle() * 3.14159265358979323846 / 180.0;
            const double s = image.CellAngle() > 90.0f ? -(std::cos(g) / std::sin(g)) * r.height() : 0.0;
            x = RoundToInt(p.x() - r.left() - s);
            y = RoundToInt(p.y() - r.top());
        }
        // Rounding can reach one past the end: offset 99 in a cell 100 wide over 10 pixels gives
        // 9.9, rounded to 10 and clamped to 9. The returned image still belongs to this window.
        if (pixel)
            *pixel = QPoint(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1));
        return &image;
    }
    return nullptr;
}

bool TResidualImageDisplay::OpenImageAt(QPoint p)
{
    const TImage* image = ImageAt(p, nullptr);
    if (!image)
        return false;
    auto* copy = new TImage(*image);
    copy->SetName(QStringLiteral("Difference Image"));
    copy->SetSpectrumPalette();
    copy->Display();
    // If no window came up, nothing else will hold the copy, so it is deleted here; otherwise it
    // is left to live on with its window.
    if (!copy->GetWindow()) {
        delete copy;
        return false;
    }
    return true;
}
