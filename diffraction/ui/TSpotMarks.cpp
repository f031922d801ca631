#include "diffraction/ui/TSpotMarks.h"

void ClearTwoSpotMarks(TTwoSpotMarks* marks)
{
    if (marks)
        *marks = TTwoSpotMarks{};
}
