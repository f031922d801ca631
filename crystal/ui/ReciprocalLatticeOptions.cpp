/*
 * Keeps two replaceable editor functions for the whole program and guards the lattice commands
 * that use them. The Can... functions decide whether a command is available, and each Edit...
 * function repeats its test before calling, because calling an empty std::function throws.
 */
#include "crystal/ui/ReciprocalLatticeOptions.h"

#include "crystal/model/ReciprocalLatticeFactory.h"
#include "crystal/model/TCrystal.h"

namespace reciprocal_lattice_options {
// A local static is built on first use, so an editor can be installed at any point of the start,
// whatever the order of other static objects.
TReciprocalLatticeOptionsEditor& Editor()
{
    static TReciprocalLatticeOptionsEditor editor;
    return editor;
}
TReciprocalLatticeOwnEditor& OwnEditor()
{
    static TReciprocalLatticeOwnEditor editor;
    return editor;
}

bool InLatticeView(const TCrystal& crystal)
{
    // A lattice may exist while view 0 is shown; that alone is not enough.
    return (crystal.displayMode == 1 || crystal.displayMode == 2) && crystal.reciprocalLattice;
}
} // namespace reciprocal_lattice_options

void SetReciprocalLatticeOptionsEditor(TReciprocalLatticeOptionsEditor editor)
{
    reciprocal_lattice_options::Editor() = std::move(editor);
}

const TReciprocalLatticeOptionsEditor& ReciprocalLatticeOptionsEditor() { return reciprocal_lattice_options::Editor(); }

void SetReciprocalLatticeOwnEditor(TReciprocalLatticeOwnEditor editor)
{
    reciprocal_lattice_options::OwnEditor() = std::move(editor);
}

bool ChooseLatticeView(TCrystal& crystal, int view)
{
    // This happens even when the view is already the wanted one, so a false result does not mean
    // the crystal is unchanged.
    if (crystal.supercellMode)
        crystal.MakeSupercell();  // the drawn block becomes one cell first
    return crystal.displayMode != view && crystal.SetLatticeView(view);
}

QString ReciprocalLatticeOptionsTitle(const TCrystal& crystal)
{
    QString title = QStringLiteral("Settings for Reciprocal Lattice");
    if (crystal.name[0])
        title += QStringLiteral(" of ") + QString::fromLocal8Bit(crystal.name);
    return title;
}

bool CanViewReciprocalLattice(const TCrystal& crystal)
{
    // An existing lattice can be shown without a factory; the factory matters only for making one.
    return crystal.reciprocalLattice || bool(ReciprocalLatticeFactory());
}

bool CanEditReciprocalLatticeOptions(const TCrystal& crystal)
{
    return reciprocal_lattice_options::InLatticeView(crystal) && bool(ReciprocalLatticeOptionsEditor());
}

bool CanEditReciprocalLatticeOwnSettings(const TCrystal& crystal)
{
    return reciprocal_lattice_options::InLatticeView(crystal) && bool(reciprocal_lattice_options::OwnEditor());
}

bool EditReciprocalLatticeOwnSettings(TCrystal& crystal)
{
    if (!CanEditReciprocalLatticeOwnSettings(crystal))
        return false;
    reciprocal_lattice_options::OwnEditor()(*crystal.reciprocalLattice);
    // True means that the editor ran; it reports no acceptance.
    return true;
}

bool EditReciprocalLatticeOptions(TCrystal& crystal, QWidget* parent)
{
    if (!CanEditReciprocalLatticeOptions(crystal))
        return false;
    return ReciprocalLatticeOptionsEditor()(*crystal.reciprocalLattice, parent, ReciprocalLatticeOptionsTitle(crystal));
}
