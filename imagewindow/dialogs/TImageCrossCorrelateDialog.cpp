/*
 * Asks for the two images to correlate, each from its own combo box. The constructor builds the
 * form, fills both choosers and then decides whether OK is available; accept() checks the choice
 * once more at the moment of closing. The caller reads the two images through the getters after
 * acceptance, and no correlation is done here.
 */
#include "imagewindow/dialogs/TImageCrossCorrelateDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Alerts.h"

TImageCrossCorrelateDialog::TImageCrossCorrelateDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TImageCrossCorrelateDialog"));
    setWindowTitle(tr("Image Cross Correlation"));
    QFont small = font();
    small.setPointSize(8);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(tr("Choose Image 1"), this);
    label->setObjectName(QStringLiteral("label"));
    auto* first = new QComboBox(this);
    first->setObjectName(QStringLiteral("firstImage"));
    auto* label2 = new QLabel(tr("Choose Image 2"), this);
    label2->setObjectName(QStringLiteral("label_2"));
    auto* second = new QComboBox(this);
    second->setObjectName(QStringLiteral("secondImage"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(first), static_cast<QWidget*>(label2),
                       static_cast<QWidget*>(second), static_cast<QWidget*>(buttons)}) {
        // The small font is set on each widget in turn, since the dialog's own font is left as it
        // was.
        w->setFont(small);
        layout->addWidget(w);
    }
    setTabOrder(first, second);
    setTabOrder(second, buttons);
    setFixedSize(309, 157);
    // The choosers are filled before OK is enabled or disabled, because that test asks them
    // whether they are empty.
    fFirst.Fill(first, parent);
    fSecond.Fill(second, nullptr);
    // With no image to choose there is nothing to correlate: OK stays off.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!fFirst.IsEmpty() && !fSecond.IsEmpty());
    connect(buttons, &QDialogButtonBox::accepted, this, &TImageCrossCorrelateDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TImageCrossCorrelateDialog::accept()
{
    // A chosen window may have closed while the dialog was open.
    if (!GetFirstImage() || !GetSecondImage()) {
        // Returning without calling QDialog::accept() keeps the dialog open, so the user can
        // choose again or cancel.
        ShowAlert(QStringLiteral("There is no image to choose"));
        return;
    }
    QDialog::accept();
}
