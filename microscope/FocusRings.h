#pragma once
// Markers of bright Thon rings for given microscope values: the ring of order
// m (odd) lies where chi(k) = m pi / 2, chi = pi lambda k^2 (df + Cs lambda^2 k^2 / 2).
// A marker dragged to a radius sets the focus that puts its ring there; the
// other markers then follow that focus. Headless: positions in plot pixels
// and 1/A; a window draws them.
#include <memory>
#include <vector>

// Values the focus window receives: focus (A), Cs (mm), voltage (kV),
// divergence (mrad), focus spread (A), each with its step.
struct TDefocusParameters {
    float focus = 0, focusStep = 0;
    float cs = 0, csStep = 0;
    float voltage = 0, voltageStep = 0;
    float divergence = 0, divergenceStep = 0;
    float focusSpread = 0, focusSpreadStep = 0;
};

class CFocusRingList;

class CFocusRing {
public:
    // Recomputes radius and positions from the record's focus, Cs and voltage;
    // order 0 keeps the marker's order. With the creation flag the plot x is
    // rounded, otherwise truncated.
    void UpdateForFocus(const TDefocusParameters& parameters, int order, bool atCreation = false);
    // Drag to plot x: false (nothing changed) at or beyond the drag limit or
    // where the ring cannot lie; otherwise the focus follows and every other
    // marker of the list is recomputed for it.
    bool MouseMove(int x);
    // |x - plot x| < 4.
    bool Contains(float x) const;
    // The marker has a real radius within its drag limit (it is drawn).
    bool IsShown() const;

    int order = 1;
    int plotX = 0;
    float radius = 0;       // 1/A; NaN when the order has no ring at this focus
    float csAngstrom = 0, wavelength = 0, focus = 0, voltage = 0;
    float plotScale = 1, pictureScale = 1;  // 1/A per pixel
    float dragLimit = 2;    // 1/A
    float pictureRadius = 0;
    CFocusRingList* owner = nullptr;
};

class CFocusRingList {
public:
    // New marker of the order for the record, first in the list; the list's
    // focus becomes the record's.
    CFocusRing& AddRing(const TDefocusParameters& parameters, float plotScale, float pictureScale, int order);
    // First marker (newest first) within 4 pixels of x that has a real radius,
    // drawn or not; null for none.
    CFocusRing* FindRingAt(float x);
    int Count() const { return int(fRings.size()); }
    CFocusRing& Ring(int index) { return *fRings[std::size_t(index)]; }  // newest first
    float focus = 0;

private:
    std::vector<std::unique_ptr<CFocusRing>> fRings;  // newest first
};

// Focus (A) at which ring `order` lies at k (1/A); Cs in A.
double FocusForRingRadius(int order, double k, double csAngstrom, double wavelength);
