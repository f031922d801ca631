/*
 * Asks for three cell counts and applies them to a crystal. The dialog only collects and checks
 * numbers: accept stores them in cellsA, cellsB and cellsC, and RunNumberOfUnitCellsDialog reads
 * them from there and changes the crystal. Both treat a count below 1 as 1, so the block that was
 * checked is the block that gets drawn.
 */
#include "crystal/ui/TNumberOfUnitCellsDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "crystal/model/TCrystal.h"

TNumberOfUnitCellsDialog::TNumberOfUnitCellsDialog(int na, int nb, int nc, QWidget* parent, const TCrystal* crystal)
    : QDialog(parent), fCrystal(crystal)
{
    setWindowTitle(QStringLiteral("Number of Unit Cells to View"));
    auto* v = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Number of Unit Cells To View"), this);
    box->setObjectName(QStringLiteral("groupBox"));
    auto* form = new QFormLayout(box);
    // One validator serves all three fields. It restricts typing, but an empty field or a 0 is
    // merely incomplete to it and does not block OK, so accept has to cope with both.
    auto* validator = new QIntValidator(1, 999, this);
    const char* names[3] = {"numCellsA", "numCellsB", "numCellsC"};
    const char* labels[3] = {"label_2", "label", "label_3"};
    const char axes[3] = {'A', 'B', 'C'};
    const int counts[3] = {na, nb, nc};
    for (int i = 0; i < 3; ++i) {
        auto* caption = new QLabel(QStringLiteral("Number of unit cells in %1 direction:   ").arg(QLatin1Char(axes[i])), box);
        caption->setObjectName(QString::fromLatin1(labels[i]));
        fFields[i] = new QLineEdit(QString::number(counts[i]), box);
        fFields[i]->setObjectName(QString::fromLatin1(names[i]));
        fFields[i]->setValidator(validator);
        form->addRow(caption, fFields[i]);
    }
    v->addWidget(box);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TNumberOfUnitCellsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
    // With the first count selected, typing replaces it at once.
    fFields[0]->selectAll();
    fFields[0]->setFocus();
    setFixedSize(sizeHint());
}

void TNumberOfUnitCellsDialog::accept()
{
    int n[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        n[i] = fFields[i]->text().trimmed().toInt(&ok, 10);
        if (!ok)
            n[i] = 0;
    }
    QString why;
    // Tested with the same lower limit the caller applies later. An empty first field with 2 and 3
    // is read as 0, 2, 3 and tested as 1, 2, 3.
    if (fCrystal && !fCrystal->CanDrawUnitCells(std::max(1, n[0]), std::max(1, n[1]), std::max(1, n[2]), &why)) {
        ShowAlert(why);
        return;
    }
    // Stored as read, possibly 0; whoever uses these members must raise them to 1, as
    // RunNumberOfUnitCellsDialog does.
    cellsA = n[0];
    cellsB = n[1];
    cellsC = n[2];
    QDialog::accept();
}

bool RunNumberOfUnitCellsDialog(TCrystal& crystal, QWidget* parent)
{
    // A drawn block waiting to become one cell becomes it before the block changes.
    if (crystal.supercellMode)
        crystal.MakeSupercell();
    // The counts are read only now because turning the block into one cell can change them.
    TNumberOfUnitCellsDialog dialog(crystal.cellsA, crystal.cellsB, crystal.cellsC, parent, &crystal);
    if (RunModalDialog(&dialog) != QDialog::Accepted)
        return false;
    const int na = std::max(1, dialog.cellsA), nb = std::max(1, dialog.cellsB), nc = std::max(1, dialog.cellsC);
    if (na == crystal.cellsA && nb == crystal.cellsB && nc == crystal.cellsC)
        return false;
    crystal.SetNumberOfUnitCells(na, nb, nc);
    // The counts are read back to see whether the crystal took them. If it did not, rescaling and
    // rebuilding are skipped and the caller is told that nothing changed.
    if (crystal.cellsA != na || crystal.cellsB != nb || crystal.cellsC != nc)
        return false;
    // The new block is fitted to the drawing again before it is projected,
    // so a larger block shrinks to stay inside the window.
    crystal.UpdateScale();
    crystal.BuildModel();
    crystal.CenterInView();
    return true;
}
