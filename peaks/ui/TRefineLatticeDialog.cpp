/*
 * Shows a lattice's vectors, its origin and a tolerance as text and writes them back on OK. The
 * constructor reads through both pointers, so neither may be null, and accept writes through them,
 * so both must stay valid until the dialog closes. accept also sets the values that depend on the
 * vectors and the origin, which would otherwise still describe the old lattice.
 */
#include "peaks/ui/TRefineLatticeDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "peaks/TLattice.h"
#include "core/ui/NumberFields.h"
#include "peaks/ui/DialogFields.h"


TRefineLatticeDialog::TRefineLatticeDialog(TLattice* lattice, float* tolerance, QWidget* parent)
    : QDialog(parent), fLattice(lattice), fTolerance(tolerance)
{
    setObjectName(QStringLiteral("TRefineLatticeDialog"));
    // The form's own title; the lattice fits of the windows name it "Fit Lattice".
    setWindowTitle(QStringLiteral("Dialog"));
    resize(371, 221);
    SetPointSize(this, 8);

    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Initial Estimate for Lattice"));
    auto* grid = new QGridLayout(group);
    fUx = NamedEdit("ux");
    fUy = NamedEdit("uy");
    fVx = NamedEdit("vx");
    fVy = NamedEdit("vy");
    fOx = NamedEdit("ox");
    fOy = NamedEdit("oy");
    fToleranceEdit = NamedEdit("tolerance");
    grid->addWidget(LatinLabel("Lattice Vectors"), 0, 0, 1, 4);
    grid->addWidget(LatinLabel("Origin"), 0, 5, 1, 2);
    grid->addWidget(LatinLabel("Ux"), 1, 0);
    grid->addWidget(fUx, 1, 1);
    grid->addWidget(LatinLabel("Vx"), 1, 2);
    grid->addWidget(fVx, 1, 3);
    grid->addWidget(LatinLabel("X:"), 1, 5);
    grid->addWidget(fOx, 1, 6);
    grid->addWidget(LatinLabel("Uy"), 2, 0);
    grid->addWidget(fUy, 2, 1);
    grid->addWidget(LatinLabel("Vy"), 2, 2);
    grid->addWidget(fVy, 2, 3);
    grid->addWidget(LatinLabel("Y:"), 2, 5);
    grid->addWidget(fOy, 2, 6);
    auto* explain = LatinLabel("Tolerance in distance away from \nlattice point (fraction of lattice \nconstant) for peak "
                         "to be used:");
    explain->setWordWrap(true);
    grid->addWidget(explain, 3, 0, 1, 5);
    grid->addWidget(fToleranceEdit, 3, 5, 1, 2);
    layout->addWidget(group);

    QDialogButtonBox* buttons = OkCancelButtons(this);
    layout->addWidget(buttons, 0, Qt::AlignRight);
    // The tolerance comes first in the tab order although it stands at the bottom of the form. The
    // loop links neighbours, so seven fields need six calls, and it runs after the group is in the
    // dialog's layout because Qt links only widgets of one window.
    QWidget* order[] = {fToleranceEdit, fUx, fUy, fVx, fVy, fOx, fOy};
    for (int i = 0; i + 1 < int(std::size(order)); ++i)
        setTabOrder(order[i], order[i + 1]);

    SetShown(fUx, GeneralText(lattice->u.x));
    SetShown(fUy, GeneralText(lattice->u.y));
    SetShown(fVx, GeneralText(lattice->v.x));
    SetShown(fVy, GeneralText(lattice->v.y));
    SetShown(fOx, GeneralText(lattice->origin.x));
    SetShown(fOy, GeneralText(lattice->origin.y));
    SetShown(fToleranceEdit, GeneralText(*tolerance));
}

void TRefineLatticeDialog::accept()
{
    // Letters are refused, never read as 0.
    if (!NumberFieldsAccepted(this))
        return;
    // Values pass through single precision before they are stored as double, so a typed 0.1
    // becomes about 0.1000000015.
    auto real = [](const QLineEdit* e) { return double(float(LeadingNumber(e->text()))); };
    fLattice->u = FPoint{real(fUx), real(fUy)};
    fLattice->v = FPoint{real(fVx), real(fVy)};
    fLattice->origin = FPoint{real(fOx), real(fOy)};
    // The drawn spans and the origin handle follow the typed vectors.
    const double nu = fLattice->numLatticeVectorsU > 0 ? fLattice->numLatticeVectorsU : 1;
    const double nv = fLattice->numLatticeVectorsV > 0 ? fLattice->numLatticeVectorsV : 1;
    fLattice->spanU.x = nu * fLattice->u.x;
    fLattice->spanU.y = nu * fLattice->u.y;
    fLattice->spanV.x = nv * fLattice->v.x;
    fLattice->spanV.y = nv * fLattice->v.y;
    // The handle is set from the new origin, so this must come after the origin has been written.
    fLattice->handleOrigin = fLattice->origin;
    *fTolerance = float(LeadingNumber(fToleranceEdit->text()));
    QDialog::accept();
}
