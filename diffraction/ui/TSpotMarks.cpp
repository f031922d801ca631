/*
 * Value-initialises a two-spot record in place; a null pointer does nothing.
 */
#include "diffraction/ui/TSpotMarks.h"

void ClearTwoSpotMarks(TLatticeDefineRecord* marks)
{
    if (marks)
        *marks = TLatticeDefineRecord{};
}
