/*
 * Edits a TSpotMeasurementOptions record through rows that tie an object name and a label to a
 * pointer to member. The constructor walks the rows to build and fill the widgets, and accept
 * walks the same rows to find the widgets by name and store their contents. The record belongs to
 * the caller and must outlive the dialog, which keeps only a pointer to it.
 */
#include "diffraction/ui/TPeakMotifDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "peaks/SpotMeasurementOptions.h"

namespace peak_motif_dialog {

// The member pointer lets one loop serve the float settings: a new row gets its edit, its initial
// value and its storing on OK without further code. The name must be unique in the dialog, since
// accept finds the edit by it.
struct TFloatRow {
    const char* name;
    const char* label;
    float TSpotMeasurementOptions::*field;
};
const TFloatRow kFloatRows[] = {
    {"peakSaturation", "Peak Saturation Value", &TSpotMeasurementOptions::peakSaturation},
    {"displacementTolerance", "Displacement Tolerance [px]", &TSpotMeasurementOptions::displacementTolerance},
    {"motifBaseLevel", "XCF Motif Base Level", &TSpotMeasurementOptions::motifBaseLevel},
    {"motifSize", "Fractional Motif Size", &TSpotMeasurementOptions::motifSize},
    {"maskSize", "Fractional Mask Size", &TSpotMeasurementOptions::maskSize},
    {"censorValue", "Bi-Weight Censor Value", &TSpotMeasurementOptions::censorValue},
};
struct TFlagRow {
    const char* name;
    const char* label;
    bool TSpotMeasurementOptions::*field;
};
const TFlagRow kFlagRows[] = {
    {"quadraticLattice", "Quadratic Lattice", &TSpotMeasurementOptions::quadraticLattice},
    {"cubicLattice", "Cubic Lattice", &TSpotMeasurementOptions::cubicLattice},
    {"zeroAtOrigin", "Zero at Origin", &TSpotMeasurementOptions::zeroAtOrigin},
    {"biWeights", "Bi-Weights", &TSpotMeasurementOptions::biWeights},
};

} // namespace peak_motif_dialog

using namespace peak_motif_dialog;

TPeakMotifDialog::TPeakMotifDialog(TSpotMeasurementOptions* options, QWidget* parent)
    : QDialog(parent), fOptions(options)
{
    setWindowTitle(QStringLiteral("Adjustable Parameters"));
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    for (const TFloatRow& r : kFloatRows) {
        // Six significant digits are shown: 0.12345678 reads 0.123457, and that text is what
        // accept stores.
        auto* edit = new QLineEdit(QString::number(double(options->*r.field), 'g', 6), this);
        edit->setObjectName(QString::fromLatin1(r.name));
        form->addRow(QString::fromLatin1(r.label), edit);
    }
    auto* iterations = new QLineEdit(QString::number(options->iterations), this);
    iterations->setObjectName(QStringLiteral("iterations"));
    form->addRow(QStringLiteral("Bi-Weight Iterations"), iterations);
    column->addLayout(form);
    auto* flags = new QGridLayout;
    int i = 0;
    for (const TFlagRow& r : kFlagRows) {
        auto* box = new QCheckBox(QString::fromLatin1(r.label), this);
        box->setObjectName(QString::fromLatin1(r.name));
        box->setChecked(options->*r.field);
        // Two boxes to a row: i = 0 to 3 gives cells (0,0), (0,1), (1,0) and (1,1).
        flags->addWidget(box, i / 2, i % 2);
        ++i;
    }
    column->addLayout(flags);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TPeakMotifDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TPeakMotifDialog::reject);
    column->addWidget(buttons);
    setFixedSize(322, 325);
}

void TPeakMotifDialog::accept()
{
    for (const TFloatRow& r : kFloatRows)
        if (auto* edit = findChild<QLineEdit*>(QString::fromLatin1(r.name)))
            fOptions->*r.field = edit->text().trimmed().toFloat();
    if (auto* edit = findChild<QLineEdit*>(QStringLiteral("iterations")))
        fOptions->iterations = edit->text().trimmed().toInt();
    for (const TFlagRow& r : kFlagRows)
        if (auto* box = findChild<QCheckBox*>(QString::fromLatin1(r.name)))
            fOptions->*r.field = box->isChecked();
    // The base call ends the dialog with the Accepted result, so it comes after the options are
    // stored.
    QDialog::accept();
}
