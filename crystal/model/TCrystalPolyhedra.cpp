// Coordination polyhedra of a crystal's unit-cell atoms.
#include "crystal/model/TCrystal.h"

void TCrystal::BuildCoordinationShapes() {}

int TCrystal::CoordinationShapeCount() const
{
    int n = 0;
    for (int i = 0; i < atomCount; ++i)
        n += atoms[i].shape != nullptr;
    return n;
}
