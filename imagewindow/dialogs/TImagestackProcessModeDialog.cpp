#include "imagewindow/dialogs/TImagestackProcessModeDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/ui/DialogRunner.h"

TImagestackProcessModeDialog::TImagestackProcessModeDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TImagestackProcessModeDialog"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setWordWrap(true);
    layout->addWidget(label);
    fImageStack = new QRadioButton(this);
    fImageStack->setObjectName(QStringLiteral("imageStack"));
    layout->addWidget(fImageStack);
    fImage = new QRadioButton(this);
    fImage->setObjectName(QStringLiteral("image"));
    layout->addWidget(fImage);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    label->setText(QStringLiteral("<html><head/><body><p>Imagestack is too large to keep in memory. Do you want to "
                                  "process just the shown image or the whole stack?</p></body></html>"));
    fImageStack->setText(QStringLiteral("Image Stack (Result will be saved to .mrc file)"));
    fImage->setText(QStringLiteral("Process only Image  in RAM (Copy and Save Result!)"));
    fImageStack->setChecked(true);
}

bool TImagestackProcessModeDialog::WholeStackChosen() const { return fImageStack->isChecked(); }

bool AskStackProcessMode(bool* wholeStack, QWidget* parent)
{
    TImagestackProcessModeDialog dialog(parent);
    if (RunModalDialog(&dialog) != QDialog::Accepted)
        return false;
    if (wholeStack)
        *wholeStack = dialog.WholeStackChosen();
    return true;
}
