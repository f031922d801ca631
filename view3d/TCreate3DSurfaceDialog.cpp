/*
 * Builds the dialog in code and keeps its two controls in step: the check box decides whether the
 * solid colour counts at all, and choosing a different colour clears the box. SurfaceColor gives
 * the combined result.
 */
#include "view3d/TCreate3DSurfaceDialog.h"

#include "view3d/TColorPushButton.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

TCreate3DSurfaceDialog::TCreate3DSurfaceDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TCreate3DSurfaceDialog"));
    setWindowTitle(QStringLiteral("Create 3D Surface"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    layout->addLayout(form);
    fColorButton = new TColorPushButton(this);
    fColorButton->setObjectName(QStringLiteral("colorButton"));
    fColorButton->setFixedSize(40, 24);
    fColorButton->SetColor(Qt::gray);
    form->addRow(QStringLiteral("Surface Color"), fColorButton);
    // The click goes to this dialog's slot and not straight to the button's doClicked, so that the
    // check box can follow the choice.
    connect(fColorButton, &QToolButton::clicked, this, &TCreate3DSurfaceDialog::setColor);
    fByDirection = new QCheckBox(QStringLiteral("Color by Surface Direction"), this);
    fByDirection->setObjectName(QStringLiteral("colorByDirection"));
    fByDirection->setChecked(true);
    form->addRow(QString(), fByDirection);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    connect(box, &QDialogButtonBox::accepted, this, &TCreate3DSurfaceDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
}

QColor TCreate3DSurfaceDialog::Color() const { return fColorButton->Color(); }

QColor TCreate3DSurfaceDialog::SurfaceColor() const { return fByDirection->isChecked() ? QColor() : Color(); }

void TCreate3DSurfaceDialog::accept() { QDialog::accept(); }

void TCreate3DSurfaceDialog::setColor()
{
    // The button does not report whether its dialog was accepted, so the colours before and after
    // are compared; after a cancel they are equal and colouring by direction stays on.
    const QColor before = fColorButton->Color();
    fColorButton->doClicked();
    if (fColorButton->Color() != before)
        fByDirection->setChecked(false);
}
