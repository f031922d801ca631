// The question tool: the picked atom reported as one line, and on request
// edited through the installed atom editor.
#include <cmath>
#include <cstdio>

#include "crystal/model/TCrystal.h"

TCrystal::TAtomInfoEditor TCrystal::sAtomInfoEditor = nullptr;

namespace {

// A drawn copy carries block coordinates (1.25 in the second cell); the cell keeps 0.25.
double IntoCell(double v)
{
    double r = v - std::floor(v);
    if (r >= 1.0 - 1e-12)
        r = 0.0;
    return r;
}

} // namespace

void TCrystal::ShowAtomInfo(QPoint* point, bool openDialog)
{
    TProjectedAtom picked;
    if (!PickAtom(point, &picked) || pickedDrawnIndex < 0)
        return;
    TProjectedAtom& drawn = projectedAtoms[pickedDrawnIndex];
    if (drawn.state == 1) {
        drawn.SetState(0);
        highlightedAtom = nullptr;
        ReportText("");
        Invalidate();
        return;
    }
    for (int i = 0; i < projectedAtomCount; ++i)
        if (projectedAtoms[i].state == 1)
            projectedAtoms[i].SetState(0);
    drawn.SetState(1);
    highlightedAtom = &drawn;
    const TAtom& a = drawn.atom;
    char line[80];
    std::snprintf(line, sizeof line, "%s%s: at\tx: %.3f\ty: %.3f\tz: %.3f\tdw: %.3f\tocc: %.3f\n",
                  a.element ? a.element : "", a.label, a.x, a.y, a.z, a.b, a.occupancy);
    ReportText(line);
    if (!openDialog || !sAtomInfoEditor) {
        Invalidate();
        return;
    }
    TAtom edited = drawn.atom;
    const int cellIndex = drawn.index;
    const bool changed = sAtomInfoEditor(&edited, GetParentWidget());
    highlightedAtom = nullptr;
    if (changed && atoms && cellIndex >= 0 && cellIndex < atomCount) {
        TAtom& cell = atoms[cellIndex];
        const short oldZ = cell.atomicNumber;
        cell.element = edited.element;
        cell.atomicNumber = edited.atomicNumber;
        cell.SetLabel(edited.label);
        cell.x = IntoCell(edited.x);
        cell.y = IntoCell(edited.y);
        cell.z = IntoCell(edited.z);
        cell.b = edited.b;
        cell.occupancy = edited.occupancy;
        if (cell.atomicNumber != oldZ) {
            cell.ApplyElementTables();
            cell.ApplyCovalentRadius();
        }
        // The crystal now stands for its full unit cell; its polyhedra are out of date.
        expandedCell = true;
        hasPolyhedra = false;
        modified = true;
        // Every drawn copy of the atom moves with it.
        BuildModel();
    } else if (pickedDrawnIndex >= 0 && pickedDrawnIndex < projectedAtomCount) {
        projectedAtoms[pickedDrawnIndex].SetState(0);
    }
    Invalidate();
}
