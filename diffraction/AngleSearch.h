#pragma once
// The reflection-pair search by angle: which pairs of a crystal's reflections
// make a measured angle (within a tolerance), optionally with a measured ratio
// of d-spacings or with both measured d-spacings. Candidates are the 1000 shortest
// reflections of shells 0..9 (without (0 0 0); without those of negligible
// potential when asked), ordered by |g|; at most 64 matches are kept, in loop
// order. The settings are one record for the run of the program.
#include <QByteArray>
#include <QStringList>
#include <vector>

#include "diffraction/ReflectionComputations.h"

class TCrystal;
class TSpecimen;

struct TAngleSearchSettings {
    double angle = 45.0, angleToletanse = 5.0;      // degrees
    double ratio = 1.5, ratioTolerance = 5.0;       // d1/d2; percent of ratio
    double spacing1 = 2.0, spacing1Tolerance = 2.0; // A; percent
    double spacing2 = 2.0, spacing2Tolerance = 2.0; // A; percent
    bool excludeForbidden = true;
    int searchMethod = 0;  // 0 angle, 1 angle and ratio, 2 angle and both spacings
};
TAngleSearchSettings& AngleSearchSettings();

struct TAngleMatch {
    THkl r1{}, r2{};   // R1: the spacing compared with spacing1 (or the ratio's numerator)
    float d1 = 0, d2 = 0, angle = 0, ratio = 0;
    THkl zone{};       // R1 x R2, reduced
};

std::vector<TAngleMatch> FindReflectionPairsByAngle(const TCrystal& crystal, const TSpecimen& specimen,
                                                    const TAngleSearchSettings& settings);

// The result table's texts: "Angle [Deg.]", "|d1| [A]", "|d2| [A]", "|d1|/|d2|", "Zone Axis";
// a row "[%3d%3d%3d] / [%3d%3d%3d]" of R1 and R2 with "%.2f" of the angle, d1, d2, the
// ratio and "[%3d%3d%3d]" of the zone axis (indices truncated toward zero).
QStringList AngleMatchColumnTitles();
QString AngleMatchRowTitle(const TAngleMatch& match);
QString AngleMatchCellText(const TAngleMatch& match, int column);
// "Reflection Pairs" and the titles, then per row its title, the four numbers as
// the program writes numbers and the zone axis, tab-separated.
QByteArray AngleMatchSaveText(const std::vector<TAngleMatch>& matches);
