/*
 * Picks the shortest reflections of noticeable amplitude and stores the angle of every pair as
 * finished text. The texts lie row by row with the reflection count as stride, so Build has to
 * replace both members together for CellText to index them correctly.
 */
#include "diffraction/ReflectionAngleList.h"

#include "crystal/model/CellGeometry.h"
#include "crystal/model/TCrystal.h"

void TReflectionAngleList::Build(const TCrystal& crystal, const TSpecimen& specimen)
{
    // The amplitude test runs before the cut to 64, so weak reflections use up no places.
    fReflections = ShortestReflections(crystal, kMaxReflections, [&](int h, int k, int l, float g) {
        return reflections::StructureFactorAmplitude(crystal, specimen, h, k, l, g) > 0.001f;
    });
    TCellGeometry cell;
    CrystalCellGeometry(crystal, cell);
    const int n = Count();
    fTexts.assign(size_t(n) * size_t(n), QString());
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const TListedReflection& p = fReflections[size_t(r)];
            const TListedReflection& q = fReflections[size_t(c)];
            // Only the diagonal reads "0"; a parallel pair such as (1 0 0) and (2 0 0) reads
            // "0.00".
            fTexts[size_t(r) * size_t(n) + size_t(c)] =
                r == c ? QStringLiteral("0")
                       : QString::asprintf("%.2f", double(AngleBetweenReflections(cell, p.hkl, p.g, q.hkl, q.g)));
        }
}

QString TReflectionAngleList::Title(int i) const
{
    if (i < 0 || i >= Count())
        return {};
    const THkl& v = fReflections[size_t(i)].hkl;
    return QString::asprintf("%3d%3d%3d", int(v[0]), int(v[1]), int(v[2]));
}

QString TReflectionAngleList::CellText(int row, int column) const
{
    if (row < 0 || column < 0 || row >= Count() || column >= Count())
        return {};
    return fTexts[size_t(row) * size_t(Count()) + size_t(column)];
}
