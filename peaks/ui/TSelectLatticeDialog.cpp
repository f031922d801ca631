#include "peaks/ui/TSelectLatticeDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableWidget>
#include <cmath>

#include "peaks/TLattice.h"
#include "peaks/ui/TEditLatticeDialog.h"

TSelectLatticeDialog::TSelectLatticeDialog(const std::vector<TLattice*>& lattices, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TSelectLatticeDialog"));
    setWindowTitle(QStringLiteral("Select Lattice"));
    resize(385, 271);
    fTable = new QTableWidget(int(lattices.size()), 6, this);
    fTable->setObjectName(QStringLiteral("tableWidget"));
    fTable->setGeometry(24, 14, 344, 192);
    fTable->setHorizontalHeaderLabels(
        {QStringLiteral("#"), QStringLiteral("Ux,Uy"), QStringLiteral("Vx,Vy"), QStringLiteral("|U|"),
         QStringLiteral("|V|"), QStringLiteral("Angle")});
    for (int c = 0; c < 6; ++c)
        fTable->setColumnWidth(c, 56);
    fTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    fTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int r = 0; r < int(lattices.size()); ++r) {
        // Single precision, as the bases were classified.
        const TLattice& l = *lattices[std::size_t(r)];
        const float ux = float(l.u.x), uy = float(l.u.y), vx = float(l.v.x), vy = float(l.v.y);
        const QString cells[6] = {QString::number(r + 1),
                                  QString::asprintf("%.0f,%.0f", ux, uy),
                                  QString::asprintf("%.0f,%.0f", vx, vy),
                                  QString::asprintf("%.0f", std::sqrt(ux * ux + uy * uy)),
                                  QString::asprintf("%.0f", std::sqrt(vx * vx + vy * vy)),
                                  QString::asprintf("%.0f", LatticeGamma(l))};
        for (int c = 0; c < 6; ++c)
            fTable->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    fTable->setCurrentCell(-1, -1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    buttons->setGeometry(184, 226, 183, 32);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

int TSelectLatticeDialog::SelectedRow() const { return fTable->currentRow(); }
