/*
 * Fills a table once, in the constructor, with the symbol, position, Debye-Waller factor and
 * occupancy of the atoms in a crystal's unit cell. The values are copied into the cells as text
 * and the crystal pointer is not kept, so later changes to the crystal do not show in an open
 * dialog.
 */
#include "crystal/ui/TAtomDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ui/WidgetText.h"
#include "crystal/model/TCrystal.h"
#include "crystal/ui/TAtomTable.h"

TAtomDialog::TAtomDialog(TCrystal* crystal, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Atoms in the Unit Cell"));
    auto* v = new QVBoxLayout(this);
    mTable = new TAtomTable(this);
    mTable->setObjectName(QStringLiteral("tableWidget"));
    mTable->SetupAtomColumns();
    // SetupAtomColumns has just made eight columns; cutting to six drops the last two together
    // with their headers.
    mTable->setColumnCount(6); // no radius or colour here
    mTable->verticalHeader()->setDefaultSectionSize(20);
    // A null crystal, a missing atom array or a negative count gives 0 rows, so the loop never
    // reads through a null pointer.
    const int n = crystal && crystal->atoms ? std::max(0, crystal->unitCellAtomCount) : 0;
    mTable->setRowCount(n);
    for (int i = 0; i < n; ++i) {
        const TAtom& a = crystal->atoms[i];
        const QString cells[6] = {AtomSymbolText(a),           QString::asprintf("%.4f", a.x),
                                  QString::asprintf("%.4f", a.y), QString::asprintf("%.4f", a.z),
                                  QString::asprintf("%.4f", a.b), QString::asprintf("%.4f", a.occupancy)};
        for (int c = 0; c < 6; ++c)
            mTable->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    v->addWidget(mTable);
    // Nothing typed here is read back: the list is for looking only.
    auto* dismiss = new QPushButton(QStringLiteral("Dismiss"), this);
    dismiss->setObjectName(QStringLiteral("dismiss"));
    SetPointSize(dismiss, 8);
    dismiss->setDefault(true);
    dismiss->setAutoDefault(true);
    connect(dismiss, &QPushButton::clicked, this, &QDialog::accept);
    v->addWidget(dismiss, 0, Qt::AlignRight);
    resize(560, 360);
    setFixedSize(size());
}
