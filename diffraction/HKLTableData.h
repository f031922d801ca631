#pragma once
// The rows of a reflection table of two-dimensional Fourier data: indices, d-star
// |g|, d-spacing, amplitude and phase (degrees), with the class of reflections that
// one symmetry makes equivalent, ordered by d-star or by amplitude, and their text.
// Two kinds: reflections of a simulation (three crystal indices h k l) and Fourier
// components of a plane-group analysis (two indices h k, classes by plane group).
// Headless; the table windows show and save these rows.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TArray;
class TDiffractionPattern;
class TSimulation;

struct TFourierReflection {
    float dStar = 0;         // |g|
    float amplitude = 0;     // or the intensity, when the column says so
    float phase = 0;         // degrees
    std::int16_t h = 0, k = 0, l = 0;
    std::int16_t equivalenceClass = 0;
};

struct THKLTableData {
    bool threeIndices = true;  // h k l; false: h k of plane-group data
    int planeGroupCode = 0;    // 1..17 for plane-group data
    int sortMode = 0;          // 0 by d-star, 1 by amplitude
    bool refilled = false;     // rewritten after a re-ordering (whole amplitudes)
    QStringList columnTitles;  // the five shown titles
    std::vector<TFourierReflection> rows;

    void SortByDStar();
    void SortByAmplitude();
    void OrderTiesAndRenumberClasses();
    // Columns counted from 0, as the header's sections: 1 (d-star) orders by d-star,
    // 3 (amplitude) by amplitude; true when the order changed.
    bool ColumnSelected(int column);
    // The text of a cell, columns counted from 1; empty outside the table.
    QString CellText(int row, int column) const;
    // Tab-separated: "col/row" and the column contents, then the rows as shown.
    QByteArray SaveText() const;
};

// The table of a diffraction pattern: its spots within the display limit, indices
// rounded, the amplitude (structure factors) or intensity |F|^2 in column 4.
THKLTableData HKLTableDataOf(const TDiffractionPattern& pattern);
// The table of a complex reciprocal-space image of a simulation (the half plane k >= 0),
// crystal indices through the specimen's index matrix. False with a message for an
// array that is not complex or a simulation without a specimen.
bool HKLTableDataOf(const TArray& transform, const TSimulation& simulation, THKLTableData& table, QString& error);
// The Fourier components of a plane-group analysis: amplitude in the real and phase
// (radians) in the imaginary part at (h, k), wrapped; the lattice of the analysed image
// (gamma* in degrees) and the plane-group code 1..17. False with a message for a code
// outside 1..17 or an array that is not complex.
bool CrystalDiffractionTableData(const TArray& components, float aStar, float bStar, float gammaStarDeg, int code,
                                 THKLTableData& table, QString& error);
