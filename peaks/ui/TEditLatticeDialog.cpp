/*
 * Shows a lattice's spans, origin and counts as text and writes back only the groups the user has
 * typed in. The constructor fills the fields before it connects them, and each edit signal then
 * raises a flag for its group: U, V, origin, or one of the counts. Accept tests these flags after
 * the number check and stores the matching fields straight into the lattice. The lattice is
 * neither copied nor tested for null, so it must be valid and outlive the dialog.
 */
#include "peaks/ui/TEditLatticeDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/ui/SmallWidgets.h"
#include "peaks/TLattice.h"
#include "core/ui/NumberFields.h"
#include "peaks/ui/DialogFields.h"

namespace edit_lattice_dialog {

QString TwoDecimals(double v) { return FixedText(v, 2); }

double Length(double x, double y) { return std::sqrt(x * x + y * y); }

} // namespace edit_lattice_dialog

double LatticeGamma(const TLattice& lattice) { return lattice.GetGamma(); }

TEditLatticeDialog::TEditLatticeDialog(TLattice* lattice, QWidget* parent) : QDialog(parent), fLattice(lattice)
{
    using namespace edit_lattice_dialog;
    setObjectName(QStringLiteral("TEditLatticeDialog"));
    setWindowTitle(QStringLiteral("Lattice Parameters"));
    // Grown to what its labels need with this system's fonts ("Number of lattice
    // vectors" was cut at 413 pixels), never below the form's size.
    setMinimumSize(413, 238);
    SetPointSize(this, 10);

    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Current Lattice Parameters"));
    auto* grid = new QGridLayout(group);
    fUx = NamedEdit("ux", 64);
    fUy = NamedEdit("uy", 64);
    fVx = NamedEdit("vx", 64);
    fVy = NamedEdit("vy", 64);
    fOx = NamedEdit("ox", -64);
    fOy = NamedEdit("oy", 64);
    auto* lengthU = LatinLabel("", "lengthU");
    lengthU->setMaximumWidth(57);
    auto* lengthV = LatinLabel("", "lengthV");
    lengthV->setMaximumWidth(57);
    grid->addWidget(LatinLabel("dX"), 0, 1);
    grid->addWidget(LatinLabel("dY"), 0, 2);
    grid->addWidget(LatinLabel("Origin"), 0, 4);
    grid->addWidget(LatinLabel("U:"), 1, 0);
    grid->addWidget(fUx, 1, 1);
    grid->addWidget(fUy, 1, 2);
    grid->addWidget(LatinLabel("X:"), 1, 3);
    grid->addWidget(fOx, 1, 4);
    grid->addWidget(LatinLabel("|u| =  "), 1, 5);
    grid->addWidget(lengthU, 1, 6);
    grid->addWidget(LatinLabel("V:"), 2, 0);
    grid->addWidget(fVx, 2, 1);
    grid->addWidget(fVy, 2, 2);
    grid->addWidget(LatinLabel("Y:"), 2, 3);
    grid->addWidget(fOy, 2, 4);
    grid->addWidget(LatinLabel("|v| =  "), 2, 5);
    grid->addWidget(lengthV, 2, 6);

    auto* colorU = new TFrame;
    colorU->setObjectName(QStringLiteral("colorU"));
    colorU->setFixedSize(16, 16);
    // The two count rows carry the same label text; red tells U's row and blue tells V's.
    colorU->fillColor = TRGBAColor{1, 0, 0, 1};
    auto* colorV = new TFrame;
    colorV->setObjectName(QStringLiteral("colorV"));
    colorV->setFixedSize(16, 16);
    colorV->fillColor = TRGBAColor{0, 0, 1, 1};
    fNumU = NamedEdit("numLatticeVectorsU", -47);
    fNumV = NamedEdit("numLatticeVectorsV", -47);
    auto* theta = LatinLabel("", "theta");
    grid->addWidget(colorU, 3, 0);
    grid->addWidget(LatinLabel("Number of lattice vectors"), 3, 1, 1, 2);
    grid->addWidget(fNumU, 3, 3);
    grid->addWidget(colorV, 4, 0);
    grid->addWidget(LatinLabel("Number of lattice vectors"), 4, 1, 1, 2);
    grid->addWidget(fNumV, 4, 3);
    grid->addWidget(LatinLabel("theta =  "), 3, 5, 2, 1);
    grid->addWidget(theta, 3, 6, 2, 1);
    layout->addWidget(group);

    QDialogButtonBox* buttons = OkCancelButtons(this);
    layout->addWidget(buttons, 0, Qt::AlignRight);
    // Tab visits both vectors before the origin, where following the grid rows would put X between
    // U and V. The chain is set after the group has joined the layout, since setTabOrder needs
    // widgets of the same window.
    QWidget* order[] = {fUx, fUy, fVx, fVy, fOx, fOy, fNumU, fNumV, buttons};
    for (int i = 0; i + 1 < int(std::size(order)); ++i)
        setTabOrder(order[i], order[i + 1]);

    const TLattice& l = *lattice;
    const int nu = l.numLatticeVectorsU, nv = l.numLatticeVectorsV;
    // With no vectors the span would be zero, so the single vector is shown instead and locked,
    // with a length of 0. Otherwise the fields hold the span and the label holds the length of one
    // vector: u = (2.5, 0) with a count of 4 shows 10.00 and 0.00, and |u| reads 2.50.
    if (nu <= 0) {
        SetShown(fUx, TwoDecimals(l.u.x));
        SetShown(fUy, TwoDecimals(l.u.y));
        fUx->setEnabled(false);
        fUy->setEnabled(false);
        lengthU->setText(QStringLiteral("0"));
    } else {
        SetShown(fUx, TwoDecimals(nu * l.u.x));
        SetShown(fUy, TwoDecimals(nu * l.u.y));
        lengthU->setText(TwoDecimals(Length(l.u.x, l.u.y)));
    }
    if (nv <= 0) {
        SetShown(fVx, TwoDecimals(l.v.x));
        SetShown(fVy, TwoDecimals(l.v.y));
        fVx->setEnabled(false);
        fVy->setEnabled(false);
        lengthV->setText(QStringLiteral("0"));
    } else {
        SetShown(fVx, TwoDecimals(nv * l.v.x));
        SetShown(fVy, TwoDecimals(nv * l.v.y));
        lengthV->setText(TwoDecimals(Length(l.v.x, l.v.y)));
    }
    // An angle needs both vectors, so it is given only when both counts are positive.
    theta->setText(nu <= 0 || nv <= 0 ? QStringLiteral("N/A") : TwoDecimals(LatticeGamma(l)));
    SetShown(fOx, TwoDecimals(l.origin.x));
    SetShown(fNumU, QString::number(nu));
    SetShown(fNumV, QString::number(nv));
    // Y reads 0 here whatever the lattice holds. Accept takes both origin fields together, so
    // editing X also stores this 0 as y.
    if (lattice->InGraphWindow()) {
        SetShown(fOy, QStringLiteral("0"));
        for (QLineEdit* e : {fVx, fVy, fOy, fNumV})
            e->setEnabled(false);
    } else {
        SetShown(fOy, TwoDecimals(l.origin.y));
    }

    // The textEdited signal comes from the user's typing and not from setText, so filling a field
    // by code never marks it as edited.
    connect(fUx, &QLineEdit::textEdited, this, &TEditLatticeDialog::editU);
    connect(fUy, &QLineEdit::textEdited, this, &TEditLatticeDialog::editU);
    connect(fVx, &QLineEdit::textEdited, this, &TEditLatticeDialog::editV);
    connect(fVy, &QLineEdit::textEdited, this, &TEditLatticeDialog::editV);
    connect(fOx, &QLineEdit::textEdited, this, &TEditLatticeDialog::editOrigin);
    connect(fOy, &QLineEdit::textEdited, this, &TEditLatticeDialog::editOrigin);
    connect(fNumU, &QLineEdit::textEdited, this, &TEditLatticeDialog::editNumU);
    connect(fNumV, &QLineEdit::textEdited, this, &TEditLatticeDialog::editNumV);
}

void TEditLatticeDialog::accept()
{
    // Letters are refused, never read as 0.
    if (!NumberFieldsAccepted(this))
        return;
    // Numbers are read in single precision.
    auto real = [](const QLineEdit* e) { return double(float(LeadingNumber(e->text()))); };
    TLattice& l = *fLattice;
    // The two fields of a vector share one flag: typing in dX also stores dY as its two-decimal
    // text reads.
    if (fEditedU) {
        l.spanU.x = real(fUx);
        l.spanU.y = real(fUy);
    }
    if (fEditedV) {
        l.spanV.x = real(fVx);
        l.spanV.y = real(fVy);
    }
    if (fEditedOrigin) {
        l.origin.x = real(fOx);
        l.origin.y = real(fOy);
    }
    // Each count has a flag of its own and leaves the span alone. Changing 4 to 5 on a span of 10
    // keeps the 10, so one vector shrinks from 2.5 to 2.
    if (fEditedNumU)
        l.numLatticeVectorsU = std::int16_t(LeadingInt(fNumU->text()));
    if (fEditedNumV)
        l.numLatticeVectorsV = std::int16_t(LeadingInt(fNumV->text()));
    QDialog::accept();
}
