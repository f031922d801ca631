#include "simulation/dialogs/CrystalListDialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/ui/DialogRunner.h"
#include "crystal/model/TAtom.h"
#include "crystal/model/TCrystal.h"
#include "crystal/ui/TBasisAtomsDialog.h"
#include "crystal/ui/TSymmopsDialog.h"
#include "crystal/ui/TViewCrystalDataDialog.h"
#include "simulation/dialogs/DocumentChanges.h"
#include "simulation/dialogs/SimulationDialogs.h"
#include "simulation/engine/TSimulationDocument.h"

namespace CrystalListDialogs {

void AddAtomRows(QTableWidget* table, const TAtom* atoms, int count)
{
    table->setColumnCount(7);
    table->setHorizontalHeaderLabels({QStringLiteral("Element"), QStringLiteral("Label"), QStringLiteral("x"),
                                      QStringLiteral("y"), QStringLiteral("z"), QStringLiteral("B"),
                                      QStringLiteral("Occupancy")});
    table->setRowCount(atoms ? count : 0);
    for (int i = 0; atoms && i < count; ++i) {
        const TAtom& a = atoms[i];
        const QString cells[7] = {QString::fromLatin1(a.element ? a.element : ""),
                                  QString::fromLatin1(a.label, int(qstrnlen(a.label, TAtom::kLabelSize))),
                                  QString::number(a.x, 'f', 5),
                                  QString::number(a.y, 'f', 5),
                                  QString::number(a.z, 'f', 5),
                                  QString::number(a.b, 'f', 3),
                                  QString::number(a.occupancy, 'f', 3)};
        for (int c = 0; c < 7; ++c)
            table->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
}

} // namespace CrystalListDialogs

QDialog* MakeCrystalListDialog(const TSimulationDocument& doc, TCrystalList list, const QString& name,
                               QWidget* parent)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("TCrystalListDialog"));
    auto* v = new QVBoxLayout(dialog);
    auto* table = new QTableWidget(dialog);
    table->setObjectName(QStringLiteral("list"));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const TCrystal* x = doc.Crystal();
    switch (list) {
    case TCrystalList::kBasisAtoms:
        dialog->setWindowTitle(QStringLiteral("Basis (Motif) Atoms for ") + name);
        if (x)
            CrystalListDialogs::AddAtomRows(table, x->basisAtoms, x->basisAtomCount);
        break;
    case TCrystalList::kUnitCellAtoms:
        dialog->setWindowTitle(QStringLiteral("Atoms in the Unit Cell for ") + name);
        if (x)
            CrystalListDialogs::AddAtomRows(table, x->atoms, x->atomCount);
        break;
    case TCrystalList::kSymmetryOperators: {
        dialog->setWindowTitle(QStringLiteral("Symmetry Operators for ") + name);
        table->setColumnCount(1);
        table->setHorizontalHeaderLabels({QStringLiteral("Operator")});
        const int n = x ? std::clamp(x->operatorCount, 0, int(kMaxSymmetryOperators)) : 0;
        table->setRowCount(n);
        for (int i = 0; i < n; ++i)
            table->setItem(i, 0, new QTableWidgetItem(QString::fromLatin1(
                                     x->operatorTexts[i], int(qstrnlen(x->operatorTexts[i], kOperatorTextSize)))));
        break;
    }
    }
    table->horizontalHeader()->setStretchLastSection(true);
    v->addWidget(table);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Close, Qt::Horizontal, dialog);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    v->addWidget(box);
    dialog->resize(520, 360);
    return dialog;
}

namespace CrystalListDialogs {
void Show(TSimulationDocument& doc, TCrystalList list, const QString& name, QWidget* parent)
{
    QDialog* dialog = MakeCrystalListDialog(doc, list, name, parent);
    RunModalDialog(dialog);
    delete dialog;
}
} // namespace CrystalListDialogs

void ShowBasisAtoms(TSimulationDocument& doc, QWidget* parent)
{
    CrystalListDialogs::Show(doc, TCrystalList::kBasisAtoms, doc.baseName, parent);
}
void ShowSymmetryOperators(TSimulationDocument& doc, QWidget* parent)
{
    CrystalListDialogs::Show(doc, TCrystalList::kSymmetryOperators, doc.baseName, parent);
}
void ShowUnitCellAtoms(TSimulationDocument& doc, QWidget* parent, const QString& name)
{
    CrystalListDialogs::Show(doc, TCrystalList::kUnitCellAtoms, name, parent);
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
