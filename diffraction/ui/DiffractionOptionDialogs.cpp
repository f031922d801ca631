#include "diffraction/ui/DiffractionOptionDialogs.h"

#include "diffraction/TRecipLattice.h"

bool RunKCBEDPatternOptionsDialog(TRecipLattice& lattice, QWidget* parent)
{
    (void)lattice;
    (void)parent;
    return false;
}

bool RunReciprocalPatternOptionsDialog(TRecipLattice& lattice, QWidget* parent)
{
    (void)lattice;
    (void)parent;
    return false;
}

bool RunDiffractionDataOutputOptionsDialog(QWidget* parent)
{
    (void)parent;
    return false;
}
