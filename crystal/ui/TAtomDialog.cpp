#include "crystal/ui/TAtomDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/DrawingHelpers.h"
#include "crystal/model/TCrystal.h"
#include "crystal/ui/TAtomTable.h"

TAtomDialog::TAtomDialog(TCrystal* crystal, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Atoms in the Unit Cell"));
    auto* v = new QVBoxLayout(this);
    mTable = new TAtomTable(this);
    mTable->setObjectName(QStringLiteral("tableWidget"));
    mTable->setColumnCount(8);
    mTable->setHorizontalHeaderLabels({QStringLiteral("Symbol"), QStringLiteral("X"), QStringLiteral("Y"),
                                       QStringLiteral("Z"), QStringLiteral("DW"), QStringLiteral("OCC"),
                                       QStringLiteral("Radius"), QStringLiteral("Color")});
    mTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mTable->horizontalHeader()->setStretchLastSection(true);
    const int n = crystal && crystal->atoms ? std::max(0, crystal->unitCellAtomCount) : 0;
    mTable->setRowCount(n);
    for (int i = 0; i < n; ++i) {
        const TAtom& a = crystal->atoms[i];
        const QString cells[7] = {AtomSymbolText(a),
                                  QString::asprintf("%.4f", a.x),
                                  QString::asprintf("%.4f", a.y),
                                  QString::asprintf("%.4f", a.z),
                                  QString::asprintf("%.4f", a.b),
                                  QString::asprintf("%.2f", a.occupancy),
                                  QString::asprintf("%.4f", a.radius)};
        for (int c = 0; c < 7; ++c)
            mTable->setItem(i, c, new QTableWidgetItem(cells[c]));
        QColor color;
        RGB16ToQColor(&a.color, &color);
        mTable->SetRowColor(i, color);
    }
    v->addWidget(mTable);
    auto* box = new QDialogButtonBox(this);
    box->setObjectName(QStringLiteral("buttonBox"));
    QPushButton* dismiss = box->addButton(QStringLiteral("Dismiss"), QDialogButtonBox::AcceptRole);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    v->addWidget(box);
    dismiss->setDefault(true);
    resize(560, 360);
}
