#pragma once
// The angles between the shortest allowed reflections of a crystal: the 64
// shortest reflections of shells 0..9 with |F| > 0.001, ordered by |g|, and the angle
// of every pair as the "Angles Between Reflections" table shows it. Built once;
// later edits of the crystal leave it as it is.
#include <QString>
#include <vector>

#include "diffraction/ReflectionComputations.h"

class TReflectionAngleList {
public:
    static constexpr int kMaxReflections = 64;
    void Build(const TCrystal& crystal, const TSpecimen& specimen);
    int Count() const { return int(fReflections.size()); }
    const std::vector<TListedReflection>& Reflections() const { return fReflections; }
    // "%3d%3d%3d" of reflection i (from 0): the title of its row and of its column.
    QString Title(int i) const;
    // "0" on the diagonal, else "%.2f" of the angle in degrees; empty outside.
    QString CellText(int row, int column) const;

private:
    std::vector<TListedReflection> fReflections;
    std::vector<QString> fTexts;  // Count() x Count(), row by row
};
