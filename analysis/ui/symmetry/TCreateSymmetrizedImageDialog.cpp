/*
 * Lets the user choose between tiling a symmetrized motif over a number of unit cells and matching
 * the original image. The constructor fills the controls from the caller's record and accept
 * writes them back, so Cancel leaves the record unchanged. The dialog keeps only the pointer: the
 * record must not be null and must outlive the dialog.
 */
#include "analysis/ui/symmetry/TCreateSymmetrizedImageDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

TCreateSymmetrizedImageDialog::TCreateSymmetrizedImageDialog(TSymmetrizedImageRecord* record, QWidget* parent)
    : QDialog(parent), fRecord(record)
{
    setWindowTitle(QStringLiteral("Create Symmetrized Motif"));
    setFixedSize(387, 188);
    auto* column = new QVBoxLayout(this);
    fMotif = new QRadioButton(QStringLiteral("Create Image from symmetrized motif"), this);
    fMotif->setObjectName(QStringLiteral("symmetrizedMotif"));
    column->addWidget(fMotif);
    auto* counts = new QGridLayout;
    counts->setContentsMargins(24, 0, 0, 0);
    auto* wLabel = new QLabel(QStringLiteral("Width (Number of unit cells)"), this);
    wLabel->setObjectName(QStringLiteral("label"));
    auto* hLabel = new QLabel(QStringLiteral("Height (Number of unit cells)"), this);
    hLabel->setObjectName(QStringLiteral("label_2"));
    fWidth = new QLineEdit(QStringLiteral("3"), this);
    fWidth->setObjectName(QStringLiteral("width"));
    fWidth->setFixedWidth(45);
    fHeight = new QLineEdit(QStringLiteral("3"), this);
    fHeight->setObjectName(QStringLiteral("height"));
    fHeight->setFixedWidth(45);
    counts->addWidget(wLabel, 0, 0);
    counts->addWidget(fWidth, 0, 1);
    counts->addWidget(hLabel, 1, 0);
    counts->addWidget(fHeight, 1, 1);
    column->addLayout(counts);
    // Both radio buttons have the dialog as parent, so Qt makes them exclusive without a button
    // group.
    fMatch = new QRadioButton(QStringLiteral("Create symmetrized image matching original image"), this);
    fMatch->setObjectName(QStringLiteral("matchOriginal"));
    column->addWidget(fMatch);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TCreateSymmetrizedImageDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    (record->matchOriginal ? fMatch : fMotif)->setChecked(true);
    // The record's counts replace the "3" the fields were created with.
    fWidth->setText(QString::number(record->width));
    fHeight->setText(QString::number(record->height));
}

// One button's state is enough, since the two exclude each other. The counts are stored even when
// matching is chosen, so they reappear if the same record is edited again. Text that is not a
// whole number, such as "2.5" or an empty field, is stored as 0.
void TCreateSymmetrizedImageDialog::accept()
{
    fRecord->matchOriginal = fMatch->isChecked();
    fRecord->width = fWidth->text().trimmed().toInt();
    fRecord->height = fHeight->text().trimmed().toInt();
    QDialog::accept();
}
