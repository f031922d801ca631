#include "diffraction/ui/PatternOptionDialogs.h"

#include "core/ui/DialogRunner.h"
#include "diffraction/TRecipLattice.h"

bool RunSADPatternOptionsDialog(TRecipLattice&, QWidget*) { return false; }
bool RunRingPatternOptionsDialog(TRecipLattice&, QWidget*) { return false; }

bool RunPatternOptionsDialog(TRecipLattice& lattice, QWidget* parent)
{
    switch (lattice.patternKind) {
    case TRecipLattice::kSAD: return RunSADPatternOptionsDialog(lattice, parent);
    case TRecipLattice::kRing: return RunRingPatternOptionsDialog(lattice, parent);
    default: return false;
    }
}
