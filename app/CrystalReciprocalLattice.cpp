#include "app/CrystalReciprocalLattice.h"

#include "crystal/model/TCrystal.h"
#include "crystal/ui/ReciprocalLatticeViewer.h"
#include "diffraction/TRecipLattice.h"
#include "diffraction/ui/DiffractionWindows.h"

TDiffractionWindow* ShowCrystalReciprocalLattice(TCrystal& crystal, QWidget* parent)
{
    auto* lattice = new TRecipLattice(new TCrystal(crystal), TRecipLattice::kSAD, true);
    lattice->SetZoneAxis(crystal.zoneAxis);
    QString title = QStringLiteral("Reciprocal Lattice");
    if (crystal.name[0])
        title += QStringLiteral(" of ") + QString::fromLocal8Bit(crystal.name);
    lattice->SetTitle(title);
    return ShowDiffractionWindow(lattice, title, parent);
}

void InstallCrystalReciprocalLattice()
{
    SetReciprocalLatticeViewer([](TCrystal& crystal, QWidget*) {
        // A window of its own, not a child of the crystal's.
        return ShowCrystalReciprocalLattice(crystal) != nullptr;
    });
}
