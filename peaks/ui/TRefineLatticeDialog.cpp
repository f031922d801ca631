#include "peaks/ui/TRefineLatticeDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "peaks/TLattice.h"

namespace refine_lattice_dialog {

QLineEdit* Edit(const char* name)
{
    auto* e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    return e;
}

QLabel* Text(const char* text) { return new QLabel(QString::fromLatin1(text)); }

QString Real(double v) { return QString::number(v, 'g', 6); }

} // namespace refine_lattice_dialog

TRefineLatticeDialog::TRefineLatticeDialog(TLattice* lattice, float* tolerance, QWidget* parent)
    : QDialog(parent), fLattice(lattice), fTolerance(tolerance)
{
    using namespace refine_lattice_dialog;
    setObjectName(QStringLiteral("TRefineLatticeDialog"));
    setWindowTitle(QStringLiteral("Dialog"));
    resize(371, 221);
    QFont font;
    font.setPointSize(8);
    setFont(font);

    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Initial Estimate for Lattice"));
    auto* grid = new QGridLayout(group);
    fUx = Edit("ux");
    fUy = Edit("uy");
    fVx = Edit("vx");
    fVy = Edit("vy");
    fOx = Edit("ox");
    fOy = Edit("oy");
    fToleranceEdit = Edit("tolerance");
    grid->addWidget(Text("Lattice Vectors"), 0, 0, 1, 4);
    grid->addWidget(Text("Origin"), 0, 5, 1, 2);
    grid->addWidget(Text("Ux"), 1, 0);
    grid->addWidget(fUx, 1, 1);
    grid->addWidget(Text("Vx"), 1, 2);
    grid->addWidget(fVx, 1, 3);
    grid->addWidget(Text("X:"), 1, 5);
    grid->addWidget(fOx, 1, 6);
    grid->addWidget(Text("Uy"), 2, 0);
    grid->addWidget(fUy, 2, 1);
    grid->addWidget(Text("Vy"), 2, 2);
    grid->addWidget(fVy, 2, 3);
    grid->addWidget(Text("Y:"), 2, 5);
    grid->addWidget(fOy, 2, 6);
    auto* explain = Text("Tolerance in distance away from \nlattice point (fraction of lattice \nconstant) for peak "
                         "to be used:");
    explain->setWordWrap(true);
    grid->addWidget(explain, 3, 0, 1, 5);
    grid->addWidget(fToleranceEdit, 3, 5, 1, 2);
    layout->addWidget(group);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttons, 0, Qt::AlignRight);
    connect(buttons, &QDialogButtonBox::accepted, this, &TRefineLatticeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    QWidget* order[] = {fToleranceEdit, fUx, fUy, fVx, fVy, fOx, fOy};
    for (int i = 0; i + 1 < int(std::size(order)); ++i)
        setTabOrder(order[i], order[i + 1]);

    fUx->setText(Real(lattice->u.x));
    fUy->setText(Real(lattice->u.y));
    fVx->setText(Real(lattice->v.x));
    fVy->setText(Real(lattice->v.y));
    fOx->setText(Real(lattice->origin.x));
    fOy->setText(Real(lattice->origin.y));
    fToleranceEdit->setText(Real(*tolerance));
}

void TRefineLatticeDialog::accept()
{
    auto real = [](const QLineEdit* e) { return double(e->text().trimmed().toFloat()); };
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
    fLattice->handleOrigin = fLattice->origin;
    *fTolerance = fToleranceEdit->text().trimmed().toFloat();
    QDialog::accept();
}
