/*
 * Builds the small Copy Operation dialog and reports which of its two radio buttons was chosen.
 * The dialog stores nothing elsewhere, so the caller has to ask CopyWholeStack() after OK, while
 * the dialog still exists.
 */
#include "imagewindow/dialogs/TCopyImageStackOptionDialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

TCopyImageStackOptionDialog::TCopyImageStackOptionDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TCopyImageStackOptionDialog"));
    setWindowTitle(QStringLiteral("Copy Operation"));
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Copy Options"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    auto* inner = new QVBoxLayout(group);
    fCopyImageStack = new QRadioButton(QStringLiteral("Copy ImageVolume / Stack"), group);
    fCopyImageStack->setObjectName(QStringLiteral("copyImageStack"));
    // One button is checked from the start, and the shared parent makes the two exclude each
    // other, so there is no state without a choice. That is why CopyWholeStack() needs to look at
    // only one of them.
    fCopyImageStack->setChecked(true);
    inner->addWidget(fCopyImageStack);
    fCopyImage = new QRadioButton(QStringLiteral("Copy Displayed Image"), group);
    fCopyImage->setObjectName(QStringLiteral("copyImage"));
    inner->addWidget(fCopyImage);
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setFixedSize(268, 122);
}

bool TCopyImageStackOptionDialog::CopyWholeStack() const { return !fCopyImage->isChecked(); }
