/*
 * Asks whether a command on a stack too large for memory should process the whole stack or the
 * shown image alone. AskImageStackProcessMode creates the dialog, runs it modally and, after OK,
 * passes the answer on through WholeStackChosen. The answer lives in the two radio buttons, so it
 * has to be read before the dialog goes out of scope.
 */
#include "imagewindow/dialogs/TImagestackProcessModeDialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/ui/DialogRunner.h"

TImagestackProcessModeDialog::TImagestackProcessModeDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TImagestackProcessModeDialog"));
    setWindowTitle(QStringLiteral("Imagestack Process Mode"));
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    auto* group = new QGroupBox(QStringLiteral("Process ImageStack Mode"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    auto* inner = new QVBoxLayout(group);
    auto* label = new QLabel(group);
    label->setObjectName(QStringLiteral("label"));
    label->setWordWrap(true);
    inner->addWidget(label);
    fImageStack = new QRadioButton(group);
    fImageStack->setObjectName(QStringLiteral("imageStack"));
    inner->addWidget(fImageStack);
    fImage = new QRadioButton(group);
    fImage->setObjectName(QStringLiteral("image"));
    inner->addWidget(fImage);
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    label->setText(QStringLiteral("<html><head/><body><p>Imagestack is too large to keep in memory. Do you want to "
                                  "process just the shown image or the whole stack?</p></body></html>"));
    fImageStack->setText(QStringLiteral("Image Stack (Result will be saved to .mrc file)"));
    fImage->setText(QStringLiteral("Process only Image  in RAM (Copy and Save Result!)"));
    // Both buttons have the same parent, so Qt keeps them exclusive and WholeStackChosen needs to
    // look at one of them only. With this default, pressing OK at once answers "whole stack".
    fImageStack->setChecked(true);
    setFixedSize(394, 178);
}

bool TImagestackProcessModeDialog::WholeStackChosen() const { return fImageStack->isChecked(); }

bool AskImageStackProcessMode(QWidget* parent, bool* processWholeStack)
{
    TImagestackProcessModeDialog dialog(parent);
    if (RunModalDialog(&dialog) != QDialog::Accepted)
        return false;
    // A null pointer is allowed: the caller then learns only whether OK was pressed, not which
    // mode was picked.
    if (processWholeStack)
        *processWholeStack = dialog.WholeStackChosen();
    return true;
}
