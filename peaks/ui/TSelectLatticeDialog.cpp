/*
 * Lists a lattice together with other bases for it and copies the chosen one back into the
 * lattice. The dialog only displays and reports a row; SelectAlternativeLattice finds the bases,
 * builds temporary lattices from them, runs the dialog and applies the choice. Row numbers are
 * indexes into the list given to the dialog, with the current lattice at 0, so the order of that
 * list must not change in between.
 */
#include "peaks/ui/TSelectLatticeDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableWidget>
#include <cmath>

#include "core/ui/DialogRunner.h"
#include "peaks/LatticeBases.h"
#include "peaks/TLattice.h"
#include <memory>
#include "peaks/ui/TEditLatticeDialog.h"

TSelectLatticeDialog::TSelectLatticeDialog(const std::vector<TLattice*>& lattices, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TSelectLatticeDialog"));
    setWindowTitle(QStringLiteral("Select Lattice"));
    resize(385, 271);
    // The table keeps no pointer to the lattices, only texts made from them here.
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
        // Lengths are computed from these unrounded values, not from the whole numbers shown: u =
        // (3.4, 4.4) is shown as 3,4 but its length of 5.56 as 6.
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
    // Without a current cell, OK before any click reports row -1, which the caller treats as no
    // choice.
    fTable->setCurrentCell(-1, -1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    buttons->setGeometry(184, 226, 183, 32);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

int TSelectLatticeDialog::SelectedRow() const { return fTable->currentRow(); }

bool SelectAlternativeLattice(TLattice* lattice)
{
    if (!lattice)
        return false;
    const std::vector<TLatticeBasis> bases =
        FindSymmetricBases(float(lattice->u.x), float(lattice->u.y), float(lattice->v.x), float(lattice->v.y));
    if (bases.empty())
        return false;
    std::vector<std::unique_ptr<TLattice>> owned;
    // Row 0 is a copy of the lattice, so the dialog never works on the caller's object.
    owned.push_back(std::make_unique<TLattice>(*lattice));
    for (const TLatticeBasis& b : bases) {
        auto l = std::make_unique<TLattice>(lattice->origin, FPoint{b.ux, b.uy}, FPoint{b.vx, b.vy});
        // These values are copied to the lattice with the basis, so a chosen alternative drops the
        // calibration the lattice had.
        l->scale = 1.0;
        l->calibrationUnit = 0;
        owned.push_back(std::move(l));
    }
    // The dialog takes plain pointers, while owned keeps the lattices alive until the choice has
    // been copied. Both vectors have the same order.
    std::vector<TLattice*> list;
    for (const auto& l : owned)
        list.push_back(l.get());
    auto* dialog = new TSelectLatticeDialog(list, nullptr);
    const bool accepted = RunModalDialog(dialog) == QDialog::Accepted;
    // The row lives in the dialog's table and must be read before the dialog is deleted.
    const int row = dialog->SelectedRow();
    delete dialog;
    if (!accepted || row <= 0 || row >= int(list.size()))
        return false; // row 0 is the lattice as it is
    const TLattice& chosen = *list[std::size_t(row)];
    lattice->origin = chosen.origin;
    lattice->u = chosen.u;
    lattice->v = chosen.v;
    lattice->handleOrigin = chosen.handleOrigin;
    // The counts go back to 1 together with the spans of the new lattice; old counts beside new
    // spans would not match.
    lattice->numLatticeVectorsU = 1;
    lattice->numLatticeVectorsV = 1;
    lattice->spanU = chosen.spanU;
    lattice->spanV = chosen.spanV;
    lattice->calibrationUnit = chosen.calibrationUnit;
    lattice->scale = chosen.scale;
    // This comes last, after every value has been replaced.
    lattice->Invalidate();
    return true;
}
