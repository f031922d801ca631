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
    layout->addWidget(new QLabel(QStringLiteral("Choose First Image")));
    auto* first = new QComboBox;
    first->setObjectName(QStringLiteral("firstImage"));
    layout->addWidget(first);
    layout->addWidget(new QLabel(QStringLiteral("Choose Second Image")));
    auto* second = new QComboBox;
    second->setObjectName(QStringLiteral("secondImage"));
    layout->addWidget(second);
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
