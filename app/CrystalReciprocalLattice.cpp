/*
 * Registers three callbacks with the crystal code: one makes a new selected-area lattice for a
 * crystal, the other two edit an existing lattice, by the options dialog or by its own editor.
 */
#include "app/CrystalReciprocalLattice.h"

#include "crystal/model/ReciprocalLatticeFactory.h"
#include "crystal/model/TCrystal.h"
#include "crystal/ui/ReciprocalLatticeOptions.h"
#include "diffraction/TRecipLattice.h"
#include "diffraction/ui/DiffractionOptionDialogs.h"

void InstallCrystalReciprocalLattice()
{
    // The crystal keeps the lattice; the lattice does not own the crystal.
    SetReciprocalLatticeFactory([](TCrystal& crystal) -> TObject* { return new TRecipLattice(&crystal, TRecipLattice::kSAD); });
    // A lattice that is not a TRecipLattice gives false and no dialog opens.
    SetReciprocalLatticeOptionsEditor([](TObject& lattice, QWidget* parent, const QString& title) {
        auto* pattern = dynamic_cast<TRecipLattice*>(&lattice);
        return pattern && RunReciprocalPatternOptionsDialog(*pattern, parent, title);
    });
    SetReciprocalLatticeOwnEditor([](TObject& lattice) {
        if (auto* pattern = dynamic_cast<TRecipLattice*>(&lattice))
            pattern->EditAndUpdate();
    });
}
