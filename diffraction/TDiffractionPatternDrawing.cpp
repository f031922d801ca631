// A pattern in a simulation display: filled or Gaussian spots with optional index and
// spacing labels, the aperture and Laue circles; the live control's reduced view; the
// pointer picks a spot, drags the centre, the camera length or the spot size; the
// wheel zooms; a double click or the context menu edits the options.
#include "diffraction/TDiffractionPattern.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "core/platform/DarkTheme.h"
#include "image/TImage.h"

namespace {
// Both tools may press on the pattern and drag its centre, but only tool 0 changes the camera
// length or the spot size by dragging a spot. With tool 10 a spot press still logs its report.
constexpr int kPointerTool = 0;
constexpr int kPatternPressTool = 10;

QColor SpotColour(QPainter* painter, float threshold)
{
    // The background's brightness is judged by its red channel alone, so a grey background is
    // assumed. A red of 0.45 gives black spots at the threshold 0.4 but white at 0.5.
    return painter->background().color().redF() < threshold ? QColor(Qt::white) : QColor(Qt::black);
}

void DrawCircle(QPainter* painter, int cx, int cy, float radius)
{
    // The radius is truncated, and both corner points belong to the rectangle, which makes it 2r +
    // 1 pixels wide with (cx, cy) as its middle pixel.
    const int r = int(radius);
    painter->drawEllipse(QRect(QPoint(cx - r, cy - r), QPoint(cx + r, cy + r)));
}
} // namespace

void TDiffractionPattern::PlanePosition(float h, float k, float* x, float* y) const
{
    // The b* axis runs straight up and a* lies at the angle gamma* from it, so h adds to both
    // coordinates while k adds to y alone. At gamma* = 90 degrees this reduces to x = h a*, y = k
    // b*.
    const float u = h * aStar;
    *x = u * sinGammaStar;
    *y = k * bStar + u * cosGammaStar;
}

float TDiffractionPattern::ScreenScale() const
{
    // Pixels per 1/A. With a camera length of 520 and a limit of 2 the scale is 520 x 300 / (520 x
    // 2) = 150. An unusable limit or camera length gives 0, and PaintSpots then draws no spots or
    // circles. The negated comparisons also catch NaN.
    const float g = GLimit();
    if (!(g > 0) || !(options.cameraLength > 0) || !std::isfinite(g))
        return 0;
    return options.cameraLength * 300.0f / (520.0f * g);
}

void TDiffractionPattern::Draw(QPainter* painter)
{
    if (options.gaussianSpots)
        DrawGaussianSpots(painter);
    else
        DrawSpots(painter);
}

QString TDiffractionPattern::IndexLabel(const TDiffractionSpot& spot) const
{
    return options.threeDIndexing ? QString::asprintf("%d %d %d", RoundToInt(spot.hkl[0]), RoundToInt(spot.hkl[1]),
                                                      RoundToInt(spot.hkl[2]))
                                  : QString::asprintf("%d %d", RoundToInt(spot.hk[0]), RoundToInt(spot.hk[1]));
}

QString TDiffractionPattern::SpacingLabel(const TDiffractionSpot& spot) const
{
    // The central spot keeps 0 and is labelled "0.00" instead of dividing by zero. A spot at |g| =
    // 0.5 reads "2.00" in real units and "0.50" otherwise.
    float d = std::sqrt(spot.LengthSquared());
    if (d != 0 && options.realUnits)
        d = 1.0f / d;
    return QString::asprintf("%.2f", double(d));
}

void TDiffractionPattern::DrawSpots(QPainter* painter) { PaintSpots(painter, false); }

void TDiffractionPattern::DrawGaussianSpots(QPainter* painter) { PaintSpots(painter, true); }

// A grey blob for a Gaussian spot: the square of pixels within r - 1 of the centre,
// background red a blended toward the spot colour by exp(-d^2/(rf/2)^2).
namespace {
QImage GaussianBlob(int r, float rf, const QColor& background, bool dark)
{
    // The side is odd so that one pixel, at index r - 1, is the exact centre. A radius of 3 gives
    // 5 x 5 pixels, a radius of 1 a single pixel.
    const int n = 2 * r - 1;
    QImage blob(std::max(n, 1), std::max(n, 1), QImage::Format_ARGB32);
    blob.fill(Qt::transparent);
    const float a = float(background.redF()), w = rf / 2;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const float di = float(i - (r - 1)), dj = float(j - (r - 1));
            // At the distance rf the weight has fallen to exp(-4), about 0.02, so the blob fades
            // out near its edge. A zero width gives weight 0 and avoids the division.
            const float G = w > 0 ? std::exp(-(di * di + dj * dj) / (w * w)) : 0.0f;
            // On the dark look the grey rises from a to 1, otherwise it falls from a to 0. On
            // white (a = 1) the centre is 0, and at the distance w it is 1 - 0.37 = 0.63, grey
            // 161.
            const float c = dark ? a + (1 - a) * G : a * (1 - G);
            const int grey = std::clamp(int(c * 255.0f + 0.5f), 0, 255);
            blob.setPixelColor(i, j, QColor(grey, grey, grey, background.alpha()));
        }
    return blob;
}
} // namespace

// Besides painting, this stores each drawn spot's pixel position and radius, which FindSpotAt and
// the drags rely on. It gathers the extent of everything drawn and finally resizes the object's
// rectangle around the unchanged middle, so picking has to follow a drawing.
void TDiffractionPattern::PaintSpots(QPainter* painter, bool gaussian)
{
    painter->save();
    const QColor background = painter->background().color();
    const QColor colour = SpotColour(painter, gaussian ? 0.5f : 0.4f);
    const bool dark = gaussian && IsDarkLookOn();
    const int cx = (fRect.left() + fRect.right()) / 2, cy = (fRect.top() + fRect.bottom()) / 2;
    const float s = ScreenScale();
    const float g = GLimit();
    // Radius in pixels of a spot of value 1; the others scale with the square root of their value.
    // At scale 150 and a divergence of 0.001 it is 37.5, so a value of 0.01 gives 3.75, drawn as
    // 4. In structure factor mode the same input gives q = 3.
    const float q = s * (structureFactorMode ? 0.02f : 0.25f) * options.divergenceAngle * 1000.0f;
    const bool labels = options.showHKL || options.showDSpacings;
    if (labels) {
        QFont font(QStringLiteral("monaco"), 9);
        painter->setFont(font);
        painter->setLayoutDirection(Qt::LeftToRight);
    }
    // Taken after the label font is set, since the label widths used for centring have to be those
    // of that font.
    const QFontMetrics metrics(painter->font());
    int X = 0, Y = 0;
    if (s > 0) {
        for (TDiffractionSpot& spot : spots) {
            // Spots exactly on the limit are left out, and so is one whose length is NaN.
            if (!(spot.LengthSquared() < g * g))
                continue;
            // Screen y grows downwards, hence the minus sign. The offset is truncated before the
            // centre is added, so spots at +g and -g land symmetrically about it.
            const int px = int(spot.x * s), py = int(-spot.y * s);
            const float rf = std::sqrt(spot.value * q * q);
            // At least one pixel, so that the weakest spot is still drawn and can still be hit in
            // FindSpotAt.
            const int r = std::max(1, RoundFloatToInt(rf));
            X = std::max(X, std::abs(px) + r);
            Y = std::max(Y, std::abs(py) + r);
            const int x = cx + px, y = cy + py;
            spot.screenX = x;
            spot.screenY = y;
            // The field holds 16 bits; a huge divergence would otherwise wrap the radius round to
            // a negative number.
            spot.radius = std::int16_t(std::min(r, 32767));
            spot.visible = true;
            if (gaussian) {
                // The blob is 2r - 1 pixels wide, so this corner puts its middle pixel on (x, y).
                painter->drawImage(x - r + 1, y - r + 1, GaussianBlob(r, rf, background, dark));
            } else {
                painter->setPen(Qt::NoPen);
                painter->setBrush(colour);
                painter->drawEllipse(QRect(QPoint(x - r, y - r), QPoint(x + r, y + r)));
            }
            // The squared length is below 0.01 squared, which singles out the central beam. Its
            // red box marks the selected pattern.
            if (spot.LengthSquared() < 0.0001f && IsSelected()) {
                painter->setBrush(Qt::NoBrush);
                painter->setPen(QColor(Qt::red));
                painter->drawRect(QRect(QPoint(x - 4, y - 4), QPoint(x + 4, y + 4)));
            }
            painter->setPen(colour);
            if (options.showHKL) {
                const QString text = IndexLabel(spot);
                painter->drawText(x - metrics.horizontalAdvance(text) / 2, y - r - 2, text);
            }
            if (options.showDSpacings) {
                const QString text = SpacingLabel(spot);
                painter->drawText(x - metrics.horizontalAdvance(text) / 2, int(y + rf + 10), text);
            }
        }
    }
    // Ten pixels of margin on each side: a farthest extent of 150 gives a width of 320. With no
    // spot drawn the rectangle is still 20 x 20.
    int W = 2 * X + 20, H = 2 * Y + 20;
    painter->setBrush(Qt::NoBrush);
    if (options.displayAperture && s > 0) {
        float ax = 0, ay = 0;
        PlanePosition(apertureCenterH, apertureCenterK, &ax, &ay);
        const int acx = int(cx + ax * s), acy = int(cy - ay * s);
        painter->setPen(QColor(Qt::green));
        // A zero inner radius means an open aperture, and no dot is drawn in its middle.
        if (s * innerApertureRadius > 0)
            DrawCircle(painter, acx, acy, s * innerApertureRadius);
        DrawCircle(painter, acx, acy, s * outerApertureRadius);
        // The rectangle stays symmetric about the centre beam, so a circle shifted to one side
        // widens both. An offset of 30 with a radius of 40 needs 2 x (30 + 40 + 8) = 156 pixels.
        W = std::max(W, int(2 * (std::fabs(ax * s) + s * outerApertureRadius + 8)));
        H = std::max(H, int(2 * (std::fabs(ay * s) + s * outerApertureRadius + 8)));
    }
    if (options.displayLaueCircle && s > 0) {
        float lx = 0, ly = 0;
        PlanePosition(laueCircleH, laueCircleK, &lx, &ly);
        // The radius is the distance from the Laue centre to the origin, so the circle passes
        // through the central beam.
        const int R = RoundFloatToInt(std::sqrt(lx * lx + ly * ly) * s);
        painter->setPen(QColor(Qt::blue));
        DrawCircle(painter, int(cx + lx * s), int(cy - ly * s), float(R));
        W = std::max(W, int(2 * (std::fabs(lx * s) + R + 8)));
        H = std::max(H, int(2 * (std::fabs(ly * s) + R + 8)));
    }
    // The first drawing sizes the rectangle, later ones adapt it; both keep its middle
    // (which is where the spots were just drawn) to the pixel.
    sizeOnFirstDraw = false;
    const int mx = (fRect.left() + fRect.right()) / 2, my = (fRect.top() + fRect.bottom()) / 2;
    // Equal halves on both sides make the edges sum to 2 mx, so the next drawing finds the same
    // middle. An odd W loses a pixel instead of shifting the pattern.
    fRect.setCoords(mx - W / 2, my - H / 2, mx + W / 2, my + H / 2);
    centerX = (fRect.left() + fRect.right()) / 2;
    centerY = (fRect.top() + fRect.bottom()) / 2;
    centerHandle = QRect(centerX - 4, centerY - 4, 8, 8);
    painter->restore();
}

void TDiffractionPattern::PaintInRect(QPainter* painter, const QRect& rect, float gLimit)
{
    // The limit stays stored in the pattern after the painting. The spots themselves are only read
    // here, so the positions used for picking remain those of the last PaintSpots.
    specimenGMax = gLimit;
    SetRect(rect);
    centerX = (rect.left() + rect.right()) / 2;
    centerY = (rect.top() + rect.bottom()) / 2;
    // The limit lands on the rectangle's right edge.
    const int half = centerX - rect.left();
    if (!(gLimit > 0) || !(wavelength > 0) || half <= 0)
        return;
    // Pixels per 1/A: a half width of 100 and a limit of 2 give 50. The camera length plays no
    // part in this view.
    const float f = float(half) / gLimit;
    // Radius of a spot of value 1. The second bound keeps it to 0.3 of the shorter reciprocal
    // axis, so that neighbours of value up to 1 stay apart apart from the one-pixel minimum. With
    // half 100, limit 2, wavelength 0.025 and axes of 0.2, the bound 0.0005 applies and the radius
    // is 1 pixel.
    const float l = (float(half) / (wavelength * gLimit)) *
                    std::min(0.0005f, wavelength * 0.3f * std::min(aStar, bStar));
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(Qt::black));
    for (const TDiffractionSpot& spot : spots) {
        if (!(spot.LengthSquared() < gLimit * gLimit))
            continue;
        const int r = std::max(1, RoundFloatToInt(std::sqrt(spot.value * l * l)));
        const int x = centerX + int(spot.x * f), y = centerY + int(-spot.y * f);
        painter->drawEllipse(QRect(QPoint(x - r, y - r), QPoint(x + r, y + r)));
    }
    float lx = 0, ly = 0;
    PlanePosition(laueCircleH, laueCircleK, &lx, &ly);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QColor(Qt::blue));
    DrawCircle(painter, int(centerX + lx * f), int(centerY - ly * f),
               float(RoundFloatToInt(std::sqrt(lx * lx + ly * ly) * f)));
    painter->restore();
}

TDiffractionSpot* TDiffractionPattern::FindSpotAt(QPoint p)
{
    // The first match in list order wins where spots overlap. The comparison is strict, so a spot
    // of radius 1 is hit only on its own centre pixel.
    for (TDiffractionSpot& spot : spots) {
        const int dx = p.x() - spot.screenX, dy = p.y() - spot.screenY;
        if (spot.visible && int(spot.radius) * spot.radius > dx * dx + dy * dy)
            return &spot;
    }
    return nullptr;
}

bool TDiffractionPattern::IsOnCenterHandle(QPoint p)
{
    const int dx = p.x() - centerX, dy = p.y() - centerY;
    // The distance test matters when the centre has moved without the handle, since PaintInRect
    // sets the centre but does not set the handle itself.
    const bool on = (p.x() >= centerHandle.left() && p.x() <= centerHandle.left() + centerHandle.width() &&
                     p.y() >= centerHandle.top() && p.y() <= centerHandle.top() + centerHandle.height()) ||
                    dx * dx + dy * dy < 25;
    // A hit selects the pattern, so a mere query through Contains can change the selection too.
    if (on)
        SetSelected(true);
    return on;
}

void TDiffractionPattern::Offset(int dx, int dy)
{
    // The rectangle leads and the centre is derived from it, as in PaintSpots. The spots' stored
    // pixels are renewed by the next drawing.
    fRect.translate(dx, dy);
    centerX = (fRect.left() + fRect.right()) / 2;
    centerY = (fRect.top() + fRect.bottom()) / 2;
    centerHandle = QRect(centerX - 4, centerY - 4, 8, 8);
}

bool TDiffractionPattern::Contains(QPoint point) { return IsOnCenterHandle(point) || FindSpotAt(point); }

QString TDiffractionPattern::SpotReport(const TDiffractionSpot& spot) const
{
    // The amplitude is divided by the pixel count: re = 300, im = 400 on 10 x 10 pixels gives |F|
    // = 500 / 100 = 5.00, while the other mode reports 250000 / 100 = 2500.00. An empty size
    // reports 0.
    const double n = double(width) * double(height);
    const double f2 = double(spot.re) * spot.re + double(spot.im) * spot.im;
    const int H = RoundToInt(spot.hkl[0]), K = RoundToInt(spot.hkl[1]), L = RoundToInt(spot.hkl[2]);
    const double g = std::sqrt(double(spot.LengthSquared()));
    if (structureFactorMode)
        return QString::asprintf(" [%d,%d,%d] g=%.2f 1/A : |F| = %.2f", H, K, L, g, n > 0 ? std::sqrt(f2) / n : 0.0);
    // The intensity is divided by the pixel count once, not by its square.
    return QString::asprintf(" [%d,%d,%d] g=%.2f 1/A : |F|**2 = %.2f", H, K, L, g, n > 0 ? f2 / n : 0.0);
}

bool TDiffractionPattern::MouseDown(QMouseEvent* event, int tool)
{
    // Cleared before the tool is checked, so no press can continue an earlier drag.
    draggingCenter = false;
    selectedSpot = nullptr;
    if (tool != kPointerTool && tool != kPatternPressTool)
        return true;
    const QPoint p = event->position().toPoint();
    // The centre is tried before the spots. The central spot can therefore be picked only where it
    // reaches beyond the handle, and dragging it there changes the spot size.
    if (IsOnCenterHandle(p)) {
        draggingCenter = true;
    } else {
        TDiffractionSpot* spot = FindSpotAt(p);
        if (!spot)
            return true;
        selectedSpot = spot;
        AppendLineToLog(SpotReport(*spot));
    }
    SetSelected(true);
    return true;
}

bool TDiffractionPattern::MouseMove(QMouseEvent* event, int tool)
{
    const QPoint p = event->position().toPoint();
    if (draggingCenter) {
        centerX = p.x();
        centerY = p.y();
        centerHandle = QRect(centerX - 4, centerY - 4, 8, 8);
        // A provisional rectangle whose middle is the new centre. The repaint takes its centre
        // from there and gives the rectangle its real size.
        fRect.setCoords(centerX - 50, centerY - 50, centerX + 50, centerY + 50);
        Invalidate();
        return true;
    }
    if (!selectedSpot)
        return false;
    // The move is consumed without changing anything, as the spot was pressed only for its report.
    if (tool != kPointerTool)
        return true;
    const float c = selectedSpot->LengthSquared();
    const float dx = float(p.x() - centerX), dy = float(p.y() - centerY);
    const float d = dx * dx + dy * dy;
    if (c != 0) {
        // The camera length that puts the dragged spot under the pointer at the display
        // scale L 300 / (520 g_lim).
        const float g = GLimit();
        // The inverse of ScreenScale: a spot at |g| = 0.5 dragged to 75 pixels with a limit of 2
        // needs 150 pixels per 1/A, so the length becomes 520. A pointer exactly on the centre is
        // skipped, as a length of 0 would leave nothing to draw.
        if (!options.lockCameraLength && g > 0 && d > 0)
            options.cameraLength = std::sqrt(d / c) * 520.0f * g / 300.0f;
    } else if (std::sqrt(d) > 4 && selectedSpot->radius > 0) {
        // The radius is proportional to the divergence, so scaling by distance over drawn radius
        // brings the edge to the pointer: radius 8 dragged to 12 multiplies it by 1.5. Within 4
        // pixels nothing changes, which keeps the spot from collapsing.
        options.divergenceAngle = options.divergenceAngle / float(selectedSpot->radius) * std::sqrt(d);
    }
    Invalidate();
    return true;
}

void TDiffractionPattern::MouseUp(QMouseEvent*, int)
{
    draggingCenter = false;
    // The pointer refers to an element of the spot list and must not outlive the drag, since the
    // list may be computed anew.
    selectedSpot = nullptr;
}

bool TDiffractionPattern::MouseDoubleClick(QMouseEvent* event, int tool)
{
    // An installed callback replaces the default editing entirely, and its answer is passed on.
    if (fDoubleClickCallback)
        return fDoubleClickCallback(this, event, tool);
    EditOptions();
    return true;
}

bool TDiffractionPattern::ContextMenu(QContextMenuEvent* event)
{
    if (fContextMenuCallback)
        return fContextMenuCallback(this, event);
    if (!sContextMenuRunner || !sContextMenuRunner(*this, event))
        return true;
    // Only a new image or table window answers false; a cancelled edit is like no choice.
    bool recompute = false;
    if (!sOptionsEditor || !sOptionsEditor(*this, &recompute))
        return true;
    return ApplyEditedOptions(recompute);
}

void TDiffractionPattern::MouseWheel(QWheelEvent* event)
{
    if (options.lockCameraLength)
        return;
    // A usual wheel notch of 120 gives the square root of 1.2, about 1.095, so two notches zoom by
    // 1.2. Steps under one percent are dropped, not accumulated.
    const float f = std::pow(1.2f, float(event->angleDelta().y()) / 240.0f);
    if (std::fabs(1.0f - f) < 0.01f)
        return;
    options.cameraLength *= f;
    Invalidate();
    event->accept();
}

bool TDiffractionPattern::EditOptions()
{
    bool recompute = false;
    if (!sOptionsEditor || !sOptionsEditor(*this, &recompute))
        return false;
    return ApplyEditedOptions(recompute);
}

bool TDiffractionPattern::ApplyEditedOptions(bool recompute)
{
    // Comes first so that an image or table is made from the edited settings.
    if (recompute)
        ComputeReflections();
    if (options.createImage) {
        // The request is good for one edit; left set, every later edit would produce another
        // image.
        options.createImage = false;
        std::unique_ptr<TImage> image = CreatePatternImage(0, nullptr);
        if (image) {
            image->SetName(QStringLiteral("Diffraction Pattern for ") + title);
            // Ownership is given up here, so the displayed image outlives this call.
            image.release()->Display();
        }
        return false;
    }
    if (options.createTable) {
        options.createTable = false;
        ShowHKLTable();
        return false;
    }
    return true;
}
