/*
 * Solves the Thon ring condition both ways: radius from focus for drawing a marker, and focus from
 * radius for dragging one. A drag writes the new focus into the moved marker, then passes it
 * through the owning list, where the other markers recompute their radii from it. Cs is held in A
 * here but in mm in the parameter record, so it is converted on the way in and out.
 */
#include "microscope/FocusRings.h"
#include "core/ElectronWavelength.h"

#include <cmath>

#include "core/Rounding.h"

namespace focusrings {

double Wavelength(double kv)
{
    return ElectronWavelength(kv);
}

// Radius of ring m at focus df; NaN when it has no real radius.
double RingRadius(int m, double df, double cs, double lambda)
{
    if (!(lambda > 0))
        return std::nan("");
    if (cs == 0) {
        // Without Cs: pi lambda df k^2 = m pi / 2.
        const double k2 = df != 0 ? m / (2 * lambda * df) : -1;
        return k2 >= 0 ? std::sqrt(k2) : std::nan("");
    }
    // The ring condition is a quadratic in k^2, Cs lambda^3 k^4 + 2 lambda df k^2 - m = 0, and q
    // is its reduced discriminant; a negative q means no real ring.
    const double q = m * cs * lambda + df * df;
    if (q < 0)
        return std::nan("");
    const double A = cs * lambda * lambda;
    // With positive Cs this is the smaller root, so the innermost ring wins when both are
    // positive; the other root is tried only if this one is negative.
    double k2 = (-df - std::sqrt(q)) / A;
    if (k2 < 0)
        k2 = (std::sqrt(q) - df) / A;
    return k2 >= 0 ? std::sqrt(k2) : std::nan("");
}

}  // namespace focusrings

// The same condition solved for df. With m = 1, k = 0.1, Cs = 0 and lambda = 0.02 it gives 100 /
// 0.04 = 2500 A, and RingRadius turns that back into 0.1.
double FocusForRingRadius(int m, double k, double cs, double lambda)
{
    return (m / (k * k) - cs * lambda * lambda * lambda * k * k) / (2 * lambda);
}

void CFocusRing::UpdateForFocus(const TDefocusParameters& p, int newOrder, bool atCreation)
{
    if (newOrder != 0)
        order = newOrder;
    csAngstrom = p.cs * 1e7f;
    voltage = p.voltage;
    focus = p.focus;
    wavelength = float(focusrings::Wavelength(p.voltage));
    radius = float(focusrings::RingRadius(order, focus, csAngstrom, wavelength));
    // A NaN must not reach the integer conversion, so a marker without a ring keeps its last
    // positions.
    if (std::isfinite(radius)) {
        const float x = radius / plotScale;
        plotX = atCreation ? RoundFloatToInt(x) : int(x);
        pictureRadius = radius / pictureScale;
    }
    dragLimit = 2.0f;
    // The limit is the ring's radius at zero focus, which is why a marker dragged inside it gets a
    // positive focus; without positive order and Cs it stays at 2.
    const double mlc = double(order) * wavelength * csAngstrom;
    if (order > 0 && mlc > 0)
        dragLimit = float(std::sqrt(std::sqrt(mlc) / (double(csAngstrom) * wavelength * wavelength)));
}

bool CFocusRing::IsShown() const
{
    return std::isfinite(radius) && radius <= dragLimit;
}

bool CFocusRing::Contains(float x) const
{
    return std::fabs(x - float(plotX)) < 4.0f;
}

bool CFocusRing::MouseMove(int x)
{
    const float k = float(x) * plotScale;
    // All refusals come before the first write, so a rejected drag leaves the marker intact.
    if (!(k > 0) || k >= dragLimit || !(wavelength > 0))
        return false;
    plotX = x;
    radius = k;
    pictureRadius = k / pictureScale;
    focus = float(FocusForRingRadius(order, k, csAngstrom, wavelength));
    if (owner) {
        TDefocusParameters p;
        p.focus = focus;
        p.cs = csAngstrom * 1e-7f;
        p.voltage = voltage;
        // The dragged marker is skipped so that its plot x stays exactly where the mouse put it.
        for (int i = 0; i < owner->Count(); ++i)
            if (&owner->Ring(i) != this)
                owner->Ring(i).UpdateForFocus(p, 0);
        owner->focus = focus;
    }
    return true;
}

CFocusRing& CFocusRingList::AddRing(const TDefocusParameters& p, float plotScale, float pictureScale, int order)
{
    auto ring = std::make_unique<CFocusRing>();
    ring->plotScale = plotScale > 0 ? plotScale : 1.0f;
    ring->pictureScale = pictureScale > 0 ? pictureScale : 1.0f;
    ring->owner = this;
    // Both scales must be set by now because the update divides by them. Order 0 would mean
    // "keep", so it becomes 1.
    ring->UpdateForFocus(p, order == 0 ? 1 : order, true);
    fRings.insert(fRings.begin(), std::move(ring));
    focus = p.focus;
    return *fRings.front();
}

CFocusRing* CFocusRingList::FindRingAt(float x)
{
    for (auto& ring : fRings)
        if (std::isfinite(ring->radius) && ring->Contains(x))
            return ring.get();
    return nullptr;
}
