/*
 * Offers two exclusive ways to open an MRC file and reports the choice through the caller's bool.
 * The pointer is kept from construction until OK, so the flag must live as long as the dialog.
 */
#include "fileformats/ui/OpenMRCFileDialog.h"
#include "app/floating/FloatingWindows.h"
#include "app/services/AppGlobals.h"
#include <algorithm>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

TOpenMRCFileDialog::TOpenMRCFileDialog(bool* openAsStack, QWidget* parent) : QDialog(parent), fFlag(openAsStack)
{
    setWindowTitle(QStringLiteral("MRC File Open Options"));
    QFont f = font();
    f.setPointSize(8);
    setFont(f);
    // Wide enough for the window manager to show the whole title.
    setFixedWidth(std::max(252, WidthForTitle(windowTitle(), gTitleBarHeight)));
    setMinimumHeight(142);
    setMaximumHeight(147);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Open MRC File as..."), this);
    auto* inner = new QVBoxLayout(group);
    fStack = new QRadioButton(QStringLiteral("Image Stack"), group);
    fStack->setObjectName(QStringLiteral("imageStack"));
    fVolume = new QRadioButton(QStringLiteral("3D Image Volume"), group);
    fVolume->setObjectName(QStringLiteral("image3D"));
    // One button is checked from the start, and buttons sharing a parent exclude each other, so
    // there is always an answer; pressing OK straight away means a stack.
    fStack->setChecked(true);
    inner->addWidget(fStack);
    inner->addWidget(fVolume);
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TOpenMRCFileDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TOpenMRCFileDialog::accept()
{
    // A null flag is allowed, and the dialog then closes with its result code alone.
    if (fFlag)
        *fFlag = fStack->isChecked();
    QDialog::accept();
}
