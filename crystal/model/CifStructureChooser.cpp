/*
 * Picks one of several structures found in a CIF file: an installed chooser is asked only for two
 * or more, and an answer out of range counts as giving up.
 */
#include "crystal/model/CifStructureChooser.h"

namespace {
TCifStructureChooser gCifStructureChooser = nullptr;
}

void SetCifStructureChooser(TCifStructureChooser chooser) { gCifStructureChooser = chooser; }

int ChooseCifStructure(const std::vector<TCrystal*>& candidates)
{
    if (candidates.empty())
        return -1;
    if (candidates.size() == 1 || !gCifStructureChooser)
        return 0;
    const int chosen = gCifStructureChooser(candidates);
    return chosen >= 0 && chosen < int(candidates.size()) ? chosen : -1;
}
