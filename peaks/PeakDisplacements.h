#pragma once
// How far the peaks of an image lie from the points of a lattice: each peak
// gets the indices (n along a, m along b) of its nearest lattice point, the
// matched peaks are sorted by m then n, optionally averaged row by row of
// lattice points (with row-to-row differences), written to a tab-separated
// file and turned into vectors drawn from each lattice point along the
// magnified displacement. Positions are image pixels.
#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QString>

// The settings the displacement dialog shows and sets; kept for the run.
struct TDisplacementSettings {
    float maxDeviation = 0.3f; // of the fractional indices from integers
    float magnification = 10.0f;
    float minValue = 0.0f; // shortest and longest displacement drawn
    float maxValue = 10.0f;
    float minDisplacement = 0.0f; // of the last matching
    float maxDisplacement = 10.0f;
    std::int32_t plotMode = 0;    // 0 deviation, 1 row average, 2 row difference
    std::int32_t averageAlong = 0; // 0 rows of equal m (along a), 1 of equal n (along b)
    bool averageAlongPlane = false;
    std::int16_t includeDerivatives = 0;
    std::int16_t horizontalDisplacement = 0;
    std::int16_t verticalDisplacement = 1;
    bool invertY = false;
    bool createImage = true;
    bool drawArrowHeads = true;
    bool saveDisplacements = false;
    std::int16_t minN = 0, maxN = 0, minM = 0, maxM = 0; // of the last matching
};

TDisplacementSettings& DisplacementSettings();

struct TDisplacementLattice {
    double ax = 0.0, ay = 0.0;
    double bx = 0.0, by = 0.0;
    double ox = 0.0, oy = 0.0;
};

struct TDisplacementRecord {
    double x = 0.0, y = 0.0;
    std::int32_t n = 0, m = 0;
};

struct TDisplacementRow {
    float dx = 0.0f, dy = 0.0f;   // <dx>, <dy>
    float ddx = 0.0f, ddy = 0.0f; // to the next row
    std::int32_t count = 0;
};

struct TDisplacementVector {
    double x0 = 0.0, y0 = 0.0; // the lattice point
    double x1 = 0.0, y1 = 0.0; // its end, magnified
};

// Matches the peaks (x, y) to the lattice: peaks whose fractional indices
// lie within maxDeviation (strictly) of whole numbers give a matched peak
// and its lattice point, in order. Updates the settings' distance and index
// ranges; returns the largest distance (-1 with no match). False with a
// message for zero or parallel vectors.
bool MatchPeaksToLattice(const std::vector<double>& x, const std::vector<double>& y,
                         const TDisplacementLattice& lattice, TDisplacementSettings& settings,
                         std::vector<TDisplacementRecord>& latticePoints, std::vector<TDisplacementRecord>& peaks,
                         float* largest, QString& error);
// By m, then n; both arrays in step.
void SortDisplacementRecords(std::vector<TDisplacementRecord>& peaks, std::vector<TDisplacementRecord>& latticePoints);
// One row per index value from the smallest to the largest of the matched
// peaks (m along a, n along b).
void AverageDisplacements(const std::vector<TDisplacementRecord>& latticePoints,
                          const std::vector<TDisplacementRecord>& peaks, const TDisplacementSettings& settings,
                          std::vector<TDisplacementRow>& rows);
// The row of a matched peak in rows.
int DisplacementRowIndex(const TDisplacementRecord& peak, const TDisplacementSettings& settings);
// The tab-separated text; invertY mirrors y about imageHeight (h - 1 - y).
QByteArray DisplacementListsText(const std::vector<TDisplacementRecord>& peaks,
                                 const std::vector<TDisplacementRecord>& latticePoints,
                                 const std::vector<TDisplacementRow>& rows, const TDisplacementSettings& settings,
                                 int imageHeight);
// Writes that text; false with a message (nothing truncated) when the file
// cannot be written.
bool SaveDisplacementLists(const QString& path, const std::vector<TDisplacementRecord>& peaks,
                           const std::vector<TDisplacementRecord>& latticePoints,
                           const std::vector<TDisplacementRow>& rows, const TDisplacementSettings& settings,
                           int imageHeight, QString& error);
// Vectors of each peak's own displacement within [minValue, maxValue].
std::vector<TDisplacementVector> CreateDisplacementVectors(const std::vector<TDisplacementRecord>& peaks,
                                                           const std::vector<TDisplacementRecord>& latticePoints,
                                                           const TDisplacementSettings& settings);
// Vectors of each peak's row average (plotMode 1) or difference (2).
std::vector<TDisplacementVector> CreateAverageDisplacementVectors(
    const std::vector<TDisplacementRow>& rows, const std::vector<TDisplacementRecord>& peaks,
    const std::vector<TDisplacementRecord>& latticePoints, const TDisplacementSettings& settings);
