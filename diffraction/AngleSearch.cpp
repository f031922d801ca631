/*
 * Finds pairs of reflections that enclose a measured angle and turns the hits into table and file
 * text. FindReflectionPairsByAngle lists candidate reflections, compares them pairwise and fills
 * one TAngleMatch per hit; the text functions below work on these matches alone and need neither
 * crystal nor settings. The search takes its settings as an argument and does not itself read the
 * shared record that AngleSearchSettings returns.
 */
#include "diffraction/AngleSearch.h"

#include <cmath>

#include "core/numerics/FormatNumber.h"
#include "crystal/model/CellGeometry.h"
#include "crystal/model/TCrystal.h"
#include "simulation/engine/TSpecimen.h"

TAngleSearchSettings& AngleSearchSettings()
{
    static TAngleSearchSettings settings;
    return settings;
}

namespace angle_search {
constexpr int kMaxReflections = 1000;
constexpr size_t kMaxMatches = 64;
} // namespace angle_search

std::vector<TAngleMatch> FindReflectionPairsByAngle(const TCrystal& crystal, const TSpecimen& specimen,
                                                    const TAngleSearchSettings& s)
{
    using namespace angle_search;
    TCellGeometry cell;
    CrystalCellGeometry(crystal, cell);
    const std::vector<TListedReflection> list =
        ShortestReflections(crystal, kMaxReflections, [&](int h, int k, int l, float g) {
            return !s.excludeForbidden ||
                   reflections::PotentialCoefficient(
                       reflections::StructureFactorAmplitude(crystal, specimen, h, k, l, g), crystal.volume) > 0.01f;
        });

    // Percentages become absolute half-widths: a ratio of 1.5 with 5 percent gives 0.075, so
    // values between 1.425 and 1.575 pass. The comparisons are strict, so a tolerance of 0 matches
    // nothing.
    const float tR = float(s.ratio * s.ratioTolerance / 100.0);
    const float t1 = float(s.spacing1 * s.spacing1Tolerance / 100.0);
    const float t2 = float(s.spacing2 * s.spacing2Tolerance / 100.0);
    std::vector<TAngleMatch> matches;
    auto add = [&](const TListedReflection& r1, const TListedReflection& r2, float angle) {
        TAngleMatch m;
        m.r1 = r1.hkl;
        m.r2 = r2.hkl;
        m.d1 = 1.0f / r1.g;
        m.d2 = 1.0f / r2.g;
        m.ratio = m.d1 / m.d2;
        m.angle = angle;
        m.zone = ZoneAxisOf(r1.hkl, r2.hkl);
        matches.push_back(m);
    };
    // Ordered pairs: two different reflections can meet twice, once in either order, and method 0
    // lists both. Both loops test the cap, so the search ends once it is full.
    for (size_t i = 0; i < list.size() && matches.size() < kMaxMatches; ++i)
        for (size_t j = 0; j < list.size() && matches.size() < kMaxMatches; ++j) {
            const TListedReflection& a = list[i];
            const TListedReflection& b = list[j];
            const float di = 1.0f / a.g, dj = 1.0f / b.g;
            // A reflection is paired with itself too, at angle 0; with 45 and 5 degrees it fails,
            // as 45 is not below 5.
            const float angle = i == j ? 0.0f : AngleBetweenReflections(cell, a.hkl, a.g, b.hkl, b.g);
            // The negated comparison drops a NaN angle as well.
            if (!(std::fabs(s.angle - angle) < s.angleToletanse))
                continue;
            switch (s.searchMethod) {
            case 0: add(b, a, angle); break;
            case 1: {
                // The pair is turned so that d1/d2 comes near the wanted ratio: di = 2, dj = 3
                // gives r = 1.5 and b becomes R1; di = 3, dj = 2 gives 1/r = 1.5 and a does.
                const float r = dj / di;
                if (std::fabs(r - s.ratio) < tR)
                    add(b, a, angle);
                else if (std::fabs(1.0f / r - s.ratio) < tR)
                    add(a, b, angle);
                break;
            }
            case 2:
                if (std::fabs(dj - s.spacing1) < t1 && std::fabs(di - s.spacing2) < t2)
                    add(b, a, angle);
                else if (std::fabs(dj - s.spacing2) < t2 && std::fabs(di - s.spacing1) < t1)
                    add(a, b, angle);
                break;
            default: break;
            }
        }
    return matches;
}

namespace angle_search {
QString Indices(const THkl& v) { return QString::asprintf("%3d%3d%3d", int(v[0]), int(v[1]), int(v[2])); }
} // namespace angle_search

QStringList AngleMatchColumnTitles()
{
    return {QStringLiteral("Angle [Deg.]"), QStringLiteral("|d1| [\u00c5]"), QStringLiteral("|d2| [\u00c5]"),
            QStringLiteral("|d1|/|d2|"), QStringLiteral("Zone Axis")};
}

QString AngleMatchRowTitle(const TAngleMatch& m)
{
    using angle_search::Indices;
    return QLatin1Char('[') + Indices(m.r1) + QStringLiteral("] / [") + Indices(m.r2) + QLatin1Char(']');
}

// The case numbers follow the order of AngleMatchColumnTitles, so both must change together.
QString AngleMatchCellText(const TAngleMatch& m, int column)
{
    switch (column) {
    case 0: return QString::asprintf("%.2f", double(m.angle));
    case 1: return QString::asprintf("%.2f", double(m.d1));
    case 2: return QString::asprintf("%.2f", double(m.d2));
    case 3: return QString::asprintf("%.2f", double(m.ratio));
    case 4: return QLatin1Char('[') + angle_search::Indices(m.zone) + QLatin1Char(']');
    default: return {};
    }
}

QByteArray AngleMatchSaveText(const std::vector<TAngleMatch>& matches)
{
    // UTF-8 keeps the A-ring of the titles whatever the locale.
    QByteArray out = "Reflection Pairs";
    for (const QString& title : AngleMatchColumnTitles())
        out += '\t' + title.toUtf8();
    out += '\n';
    for (const TAngleMatch& m : matches) {
        out += AngleMatchRowTitle(m).toLatin1();
        // These four must stay in the order of the first four titles.
        for (float v : {m.angle, m.d1, m.d2, m.ratio})
            out += '\t' + FormatNumber(v).toLatin1();
        out += '\t' + angle_search::Indices(m.zone).toLatin1() + '\n';
    }
    return out;
}
