#include "simulation/stemcbed/CBEDPane.h"

#include <QPainter>
#include <cmath>

#include "crystal/model/ZoneAxis.h"

namespace {

double CBEDPaneReciprocalDot(const TCellGeometry& cell, const double u[3], const double v[3])
{
    // g . G* . g' through the Cartesian matrix is what ReciprocalVectorLength uses;
    // the polarisation identity keeps one source of truth.
    double s[3] = {u[0] + v[0], u[1] + v[1], u[2] + v[2]}, d[3] = {u[0] - v[0], u[1] - v[1], u[2] - v[2]};
    const double ls = ReciprocalVectorLength(cell, s), ld = ReciprocalVectorLength(cell, d);
    return (ls * ls - ld * ld) / 4;
}

void CBEDPaneCross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

} // namespace

std::vector<TCBEDSpot> CBEDZoneSpots(const TCellGeometry& cell, const TCBEDParameters& p)
{
    std::vector<TCBEDSpot> spots;
    const double gmax = p.gMaxDisplay;
    if (!(gmax > 0))
        return spots;
    const int H = int(gmax * cell.a) + 1, K = int(gmax * cell.b) + 1, L = int(gmax * cell.c) + 1;
    for (int h = -H; h <= H; ++h)
        for (int k = -K; k <= K; ++k)
            for (int l = -L; l <= L; ++l) {
                if (std::fabs(h * p.zoneAxis[0] + k * p.zoneAxis[1] + l * p.zoneAxis[2]) > 1e-6)
                    continue;
                const double g[3] = {double(h), double(k), double(l)};
                const double len = ReciprocalVectorLength(cell, g);
                if (len > gmax)
                    continue;
                const double v[4] = {g[0], g[1], g[2], 1};
                TCBEDSpot s{h, k, l, 0, 0, len};
                for (int j = 0; j < 4; ++j) {
                    s.x += p.paneTransform[0][j] * v[j];
                    s.y += p.paneTransform[1][j] * v[j];
                }
                spots.push_back(s);
            }
    return spots;
}

double CBEDSpotDistanceRadius(const TCellGeometry& cell, const double zone[4])
{
    double g[4] = {0, 0, 0, 0};
    if (!FindShortestZoneGVector(cell, zone, g))
        return 0;
    return ReciprocalVectorLength(cell, g) / 2;
}

bool CBEDTiltDirection(const TCellGeometry& cell, const double zone[4], const double gx[4], double lambda,
                       double thetaDeg, double phiDeg, double tilt[4])
{
    double y[3];
    CBEDPaneCross(zone, gx, y);
    const double lx = ReciprocalVectorLength(cell, gx), ly = ReciprocalVectorLength(cell, y);
    if (!(lx > 0) || !(ly > 0) || !(lambda > 0))
        return false;
    const double theta = thetaDeg * M_PI / 180, phi = phiDeg * M_PI / 180;
    const double a = std::cos(phi) * std::sin(theta) / lambda, b = std::sin(phi) * std::sin(theta) / lambda;
    for (int i = 0; i < 3; ++i)
        tilt[i] = gx[i] * a / lx + y[i] * b / ly;
    tilt[3] = 0;
    return true;
}

bool CBEDTiltAngles(const TCellGeometry& cell, const double zone[4], const double gx[4], double lambda,
                    const double tilt[4], double& thetaDeg, double& phiDeg)
{
    thetaDeg = phiDeg = 0;
    if (std::sqrt(tilt[0] * tilt[0] + tilt[1] * tilt[1] + tilt[2] * tilt[2]) < 1e-7)
        return true;
    double y[3];
    CBEDPaneCross(zone, gx, y);
    const double lt = ReciprocalVectorLength(cell, tilt), lx = ReciprocalVectorLength(cell, gx),
                 ly = ReciprocalVectorLength(cell, y);
    if (!(lx > 0) || !(ly > 0) || !(lt * lambda <= 1))
        return false;
    thetaDeg = std::asin(lt * lambda) * 180 / M_PI;
    const double cx = std::clamp(CBEDPaneReciprocalDot(cell, tilt, gx) / (lx * lt), -1.0, 1.0);
    const double cy = std::clamp(CBEDPaneReciprocalDot(cell, tilt, y) / (ly * lt), -1.0, 1.0);
    phiDeg = std::acos(cx) * 180 / M_PI;
    if (std::acos(cy) > M_PI / 2)
        phiDeg = 360 - phiDeg;
    return true;
}

void DrawCBEDDiscs(const std::vector<TCBEDSpot>& spots, const TCBEDParameters& p, QImage& image)
{
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double scale = p.displayScale > 0 ? p.displayScale : 1.0;
    const double r = p.diskRadiusInverseAngstrom > 0 ? p.diskRadiusInverseAngstrom / scale : 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const TCBEDSpot& s : spots)
        painter.drawEllipse(QPointF(s.x, s.y), r, r);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(Qt::red);
    painter.drawRect(QRect(QPoint(p.imageAreaRect[0], p.imageAreaRect[1]), QPoint(p.imageAreaRect[2], p.imageAreaRect[3])));
    painter.setPen(Qt::black);
    painter.drawRect(image.rect().adjusted(1, 1, -2, -2));
}
