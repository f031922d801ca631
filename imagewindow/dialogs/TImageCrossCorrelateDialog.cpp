#include "imagewindow/dialogs/TImageCrossCorrelateDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "core/Alerts.h"

TImageCrossCorrelateDialog::TImageCrossCorrelateDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TImageCrossCorrelateDialog"));
    setWindowTitle(QStringLiteral("Cross Correlation"));
    auto* layout = new QVBoxLayout(this);
    QComboBox* first = AddImageChooserBox(layout, QStringLiteral("Choose First Image"), "firstImage");
    QComboBox* second = AddImageChooserBox(layout, QStringLiteral("Choose Second Image"), "secondImage");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttons);
    fFirst.Fill(first, parent);
    fSecond.Fill(second, nullptr);
    connect(buttons, &QDialogButtonBox::accepted, this, &TImageCrossCorrelateDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TImageCrossCorrelateDialog::accept()
{
    if (!GetFirstImage() || !GetSecondImage()) {
        ShowAlert(QStringLiteral("There is no image to choose"));
        return;
    }
    QDialog::accept();
}
