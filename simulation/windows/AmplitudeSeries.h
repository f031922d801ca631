#pragma once
// The values of the Pendellösung plots: per reflection the amplitude (or
// intensity) and the unwrapped phase (units of pi) through thickness, their
// maxima, and the text file the plot window saves. Headless.
#include <QByteArray>
#include <QString>
#include <array>
#include <vector>

struct TAmplitudeFile;

struct TAmplitudeSeries {
    std::vector<double> thickness;                   // A, one per step
    std::vector<std::array<int, 3>> reflections;     // h, k, l
    std::vector<std::vector<double>> amplitude;      // [reflection][step]
    std::vector<std::vector<double>> phase;          // [reflection][step], unwrapped, units of pi
    std::vector<double> maxAmplitude, maxPhase;      // 1.2 x the largest value of each reflection

    int Reflections() const { return int(reflections.size()); }
    int Steps() const { return int(thickness.size()); }
};

// Unwraps phases given in units of pi in place: each value moves by whole
// turns (2) to lie within 1 of the one before it, however many turns that takes.
void UnwrapPhases(std::vector<double>& phase);
TAmplitudeSeries MakeAmplitudeSeries(const TAmplitudeFile& file);
// The saved table: a header line by mode, the reflections, one line per thickness.
QByteArray FormatAmplitudeTable(const TAmplitudeSeries& s, bool intensity, bool withPhase);
