// The image window's point conversions. Pixel axes that are not
// perpendicular (a cell angle other than 90 degrees) are drawn sheared, so
// the point forms go through the oblique map; rectangles and single
// coordinates keep the plain zoom-and-origin map of every window.
#include "imagewindow/TImageWindow.h"

#include "core/Rounding.h"
#include "image/TImage.h"

#include <cmath>
#include <numbers>

namespace image_window_mapping {

// cos and sin of the cell angle and the shift that keeps the sheared
// picture right of the origin; plain for exactly 90 degrees.
struct TShear {
    bool oblique = false;
    double c = 0.0, s = 1.0, h = 0.0;
};

TShear ShearOf(const TImage* image)
{
    TShear m;
    if (!image)
        return m;
    const float gamma = image->CellAngle();
    if (gamma == 90.0f)
        return m;
    const double t = double(gamma) * std::numbers::pi / 180.0;
    m.oblique = true;
    m.c = std::cos(t);
    m.s = std::sin(t);
    m.h = gamma > 90.0f ? -double(image->Height()) * m.c : 0.0;
    return m;
}

int Truncate(double v) { return int(std::trunc(v)); }

} // namespace image_window_mapping

using namespace image_window_mapping;

void TImageWindow::ImageToWindowExact(double& x, double& y) const
{
    const TShear m = ShearOf(fImage);
    if (!m.oblique) {
        x = x * fZoom + fOriginX;
        y = y * fZoom + fOriginY;
        return;
    }
    const double xf = float(x), yf = float(y);
    const double yp = yf * m.s;
    const double xp = xf - (-m.c / m.s) * yp + m.h;
    x = fOriginX + xp * fZoom;
    y = fOriginY + yp * fZoom;
}

void TImageWindow::WindowToImageExact(double& x, double& y) const
{
    const TShear m = ShearOf(fImage);
    if (!m.oblique) {
        x = (x - fOriginX) / fZoom;
        y = (y - fOriginY) / fZoom;
        return;
    }
    const double xs = float((x - fOriginX) / fZoom), ys = float((y - fOriginY) / fZoom);
    y = ys / m.s;
    x = ys * (-m.c / m.s) + xs - m.h;
}

void TImageWindow::ScreenToObject(FWholePoint& p)
{
    WindowToImageExact(p.x, p.y);
    p = {double(RoundToInt(p.x)), double(RoundToInt(p.y))};
}

void TImageWindow::ScreenToObject(QPointF& p)
{
    double x = p.x(), y = p.y();
    WindowToImageExact(x, y);
    p = QPointF(x, y);
}

void TImageWindow::ScreenToObject(FPoint& p) { WindowToImageExact(p.x, p.y); }

void TImageWindow::ScreenToObject(QPoint& p)
{
    double x = p.x(), y = p.y();
    WindowToImageExact(x, y);
    p = QPoint(Truncate(x), Truncate(y));
}

void TImageWindow::ObjectToScreen(FWholePoint& p)
{
    ImageToWindowExact(p.x, p.y);
    p = {double(RoundToInt(p.x)), double(RoundToInt(p.y))};
}

void TImageWindow::ObjectToScreen(QPointF& p)
{
    double x = p.x(), y = p.y();
    ImageToWindowExact(x, y);
    p = QPointF(x, y);
}

void TImageWindow::ObjectToScreen(FPoint& p) { ImageToWindowExact(p.x, p.y); }

void TImageWindow::ObjectToScreen(QPoint& p)
{
    double x = p.x(), y = p.y();
    ImageToWindowExact(x, y);
    p = QPoint(Truncate(x), Truncate(y));
}

QPoint TImageWindow::ImagePointAt(QPoint c) const
{
    double x = c.x(), y = c.y();
    WindowToImageExact(x, y);
    return QPoint(RoundToInt(x), RoundToInt(y));
}
