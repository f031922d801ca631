#pragma once
// How far the peaks of an image lie from the points of a lattice, as
// displacement vectors: peaks are matched to their nearest lattice point,
// ordered plane by plane, optionally averaged along the lattice planes, and
// turned into vectors drawn from each lattice point along the magnified
// displacement. All positions are image pixels; headless, no allocation
// beyond the result.
#include <QString>
#include <cstdint>
#include <vector>

// The lattice as the displacement dialog gets it: first vector, second
// vector, origin.
struct TLatticeRecord {
    double ax = 0.0, ay = 0.0;
    double bx = 0.0, by = 0.0;
    double ox = 0.0, oy = 0.0;
};

// One peak or lattice point with its lattice indices (n along the first
// vector, m along the second).
struct TDisplacementRecord {
    double x = 0.0, y = 0.0;
    std::int16_t n = 0, m = 0;
};

enum class TDisplacementPlot : int { Deviation = 0, AverageDeviation = 1, AverageDerivative = 2 };

struct TDisplacementOptions {
    double maxDeviation = 0.3; // fraction of the shorter lattice vector
    bool averageAlongPlane = false;
    TDisplacementPlot plot = TDisplacementPlot::Deviation;
    double minDisplacement = 0.0; // drawn lengths (pixels, before magnifying)
    double maxDisplacement = 1e30;
    double magnification = 10.0;
};

struct TDisplacementVector {
    double x0 = 0.0, y0 = 0.0; // the lattice point
    double x1 = 0.0, y1 = 0.0; // lattice point + magnification x displacement
};

struct TDisplacementAnalysis {
    // Kept peaks and their lattice points, same order: by m, then n.
    std::vector<TDisplacementRecord> peaks;
    std::vector<TDisplacementRecord> latticePoints;
    // With averageAlongPlane, per kept peak: the mean displacement (x, y) of
    // the peaks of its plane (same m); empty otherwise.
    std::vector<TDisplacementRecord> planeAverages;
    std::vector<TDisplacementVector> vectors;
};

// False with a message for a lattice whose vectors are parallel or zero,
// or a maximum deviation that is not positive. A peak farther than the
// maximum deviation from every lattice point is left out; of several peaks
// on one lattice point the nearest is kept.
bool AnalyzeDisplacements(const std::vector<TDisplacementRecord>& peaksIn, const TLatticeRecord& lattice,
                          const TDisplacementOptions& options, TDisplacementAnalysis* out, QString& error);
