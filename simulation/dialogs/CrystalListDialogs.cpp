// The crystal lists a simulation document offers: the unit-cell atoms to read, the
// basis atoms, the symmetry operators and the crystal data to edit.
#include "simulation/dialogs/SimulationDialogs.h"

#include <QDialog>

#include "core/ui/DialogRunner.h"
#include "crystal/model/TCrystal.h"
#include "crystal/ui/TAtomDialog.h"
#include "crystal/ui/TBasisAtomsDialog.h"
#include "crystal/ui/TSymmopsDialog.h"
#include "crystal/ui/TViewCrystalDataDialog.h"
#include "simulation/dialogs/DocumentChanges.h"
#include "simulation/engine/TSimulationDocument.h"

void ShowUnitCellAtoms(TSimulationDocument& doc, QWidget* parent, const QString& name)
{
    TAtomDialog dialog(doc.Crystal(), parent);
    dialog.setWindowTitle(QStringLiteral("Atoms in the Unit Cell for ") + name);
    RunModalDialog(&dialog);
}

namespace CrystalListDialogs {
// After an accepted edit of the document's crystal: the specimen is cut again,
// the simulation refreshed and everything must be calculated anew.
bool AfterCrystalEdit(TSimulationDocument& doc, bool rebuildCrystal)
{
    ApplyDocumentChanges(doc, rebuildCrystal, true);
    Invalidate(doc, TInvalidation::kAll);
    doc.modified = true;
    return true;
}
} // namespace CrystalListDialogs

bool RunBasisAtomsDialog(TSimulationDocument& doc, QWidget* parent, const QString& name)
{
    TCrystal* x = doc.Crystal();
    if (!x)
        return false;
    TBasisAtomsDialog dialog(x, parent);
    dialog.setWindowTitle(QStringLiteral("Basis (Motif) Atoms for ") + name);
    if (RunModalDialog(&dialog) != QDialog::Accepted || !dialog.mChanged)
        return false;
    return CrystalListDialogs::AfterCrystalEdit(doc, true);
}

bool RunSymmetryOperatorsDialog(TSimulationDocument& doc, QWidget* parent, const QString& name)
{
    TCrystal* x = doc.Crystal();
    if (!x)
        return false;
    TSymmopsDialog dialog(x, parent);
    dialog.setWindowTitle(QStringLiteral("Symmetry Operators for ") + name);
    if (RunModalDialog(&dialog) != QDialog::Accepted || !dialog.mChanged)
        return false;
    return CrystalListDialogs::AfterCrystalEdit(doc, true);
}

bool RunCrystalStructureEditor(TSimulationDocument& doc, QWidget* parent, const QString& title)
{
    TCrystal* x = doc.Crystal();
    if (!x || !EditCrystalStructure(x, title, parent))
        return false;
    // The crystal was rebuilt when it took the edited structure over.
    return CrystalListDialogs::AfterCrystalEdit(doc, false);
}
