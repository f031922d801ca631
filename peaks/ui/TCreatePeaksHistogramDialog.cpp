/*
 * Lets the user edit a caller's histogram record through three text fields, which the constructor
 * fills and accept reads back when OK is pressed. The record pointer is kept for the dialog's life
 * and dereferenced without a null test, so it must be valid and outlive the dialog. A refused
 * number ends accept early, with the dialog still open and the record as it was.
 */
#include "peaks/ui/TCreatePeaksHistogramDialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "core/ui/NumberFields.h"
#include "peaks/ui/DialogFields.h"

TCreatePeaksHistogramDialog::TCreatePeaksHistogramDialog(TPeakHistogramRecord* record, QWidget* parent)
    : QDialog(parent), fRecord(record)
{
    setObjectName(QStringLiteral("TCreatePeaksHistogramDialog"));
    setWindowTitle(QStringLiteral("Create Histogram of Data"));
    setFixedSize(298, 142);

    auto* group = new QGroupBox(QStringLiteral("Histogram Settings"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    SetPointSize(group, 8);
    group->setGeometry(16, 8, 265, 89);
    const char* labels[3][2] = {{"label", "Minimum"}, {"label_2", "Maximum"}, {"label_3", "# of Bins"}};
    const int labelX[3] = {16, 100, 176};
    for (int i = 0; i < 3; ++i) {
        auto* l = new QLabel(QString::fromLatin1(labels[i][1]), group);
        l->setObjectName(QLatin1String(labels[i][0]));
        SetPointSize(l, 8);
        l->setGeometry(labelX[i], 28, 65, 16);
    }
    auto* holder = new QWidget(group);
    holder->setObjectName(QStringLiteral("layoutWidget"));
    SetPointSize(holder, 10);
    holder->setGeometry(16, 48, 225, 27);
    auto* row = new QHBoxLayout(holder);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setContentsMargins(0, 0, 0, 0);
    // The order of the calls sets the order from left to right. It has to match the labels above,
    // which stand at fixed positions and are not tied to the edits.
    auto makeEdit = [&](const char* name) {
        auto* e = new QLineEdit(holder);
        e->setObjectName(QLatin1String(name));
        SetPointSize(e, 8);
        row->addWidget(e);
        return e;
    };
    fMinValue = makeEdit("minValue");
    fMaxValue = makeEdit("maxValue");
    fNumBins = makeEdit("numBins");

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    SetPointSize(buttons, 8);
    buttons->setGeometry(32, 104, 257, 32);
    connect(buttons, &QDialogButtonBox::accepted, this, &TCreatePeaksHistogramDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    SetShown(fMinValue, GeneralText(double(fRecord->minimum)));
    SetShown(fMaxValue, GeneralText(double(fRecord->maximum)));
    SetShown(fNumBins, QString::number(fRecord->numberOfBins));
}

void TCreatePeaksHistogramDialog::accept()
{
    // Letters are refused, never read as 0.
    if (!NumberFieldsAccepted(this))
        return;
    // The three values are taken from the text whether or not the user typed in them, so a field
    // left alone stores what its shown text reads.
    fRecord->minimum = float(LeadingNumber(fMinValue->text()));
    fRecord->maximum = float(LeadingNumber(fMaxValue->text()));
    fRecord->numberOfBins = LeadingInt(fNumBins->text());
    // The base call closes the dialog, so it comes after the writes: a caller woken by the result
    // finds the record filled.
    QDialog::accept();
}
