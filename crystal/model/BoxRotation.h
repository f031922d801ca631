#pragma once
// Atoms turned about the middle of an orthogonal box. A bounded specimen's
// cut turns its atoms so, and the bounds dialog's preview turns the
// specimen's atoms by the same rule, so that the preview shows them where the
// cut puts them. The offset from the middle, ((x - 1/2) a, (y - 1/2) b,
// (z - 1/2) c), is taken as Cartesian (cell angles are not used) and turned
// by the rotation about x (0), y (1) or z (2), its angle converted to
// radians in single precision. Atoms leaving the box are not wrapped here.
struct TAtom;

// Nothing for an angle of 0 or another axis.
void TurnAtomsInBox(TAtom* atoms, int count, const double lengths[3], float degrees, int axis);
