/*
 * Offers the images of suitable type in a combo box, together with a normalisation check box. The
 * constructor fills the box once through the chooser, and the getters read the current choice from
 * it. OK passes through the overridden accept(), which closes the dialog only when an image is
 * chosen.
 */
#include "imagewindow/dialogs/TTemplateMatchingDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "core/Alerts.h"
#include "image/TImage.h"

namespace {

// The filter handed to the chooser. The cast lets GetType() be called on an image received as
// const.
bool IsTemplateCandidate(const TImage& image)
{
    const std::uint32_t kind = const_cast<TImage&>(image).GetType();
    return kind == TImage::kImageKind || kind == 'simg';
}

} // namespace

TTemplateMatchingDialog::TTemplateMatchingDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TTemplateMatchingDialog"));
    setWindowTitle(QStringLiteral("Template Matching Dialog"));
    setFixedSize(452, 156);
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(QStringLiteral("If a selection exists on the image, it will be used as a template"));
    hint->setObjectName(QStringLiteral("label"));
    layout->addWidget(hint);
    auto* caption = new QLabel(QStringLiteral("Choose Template"));
    caption->setObjectName(QStringLiteral("label_2"));
    layout->addWidget(caption);
    auto* first = new QComboBox;
    first->setObjectName(QStringLiteral("firstImage"));
    first->setMinimumWidth(280);
    layout->addWidget(first);
    fNormalize = new QCheckBox(QStringLiteral("Normalize each instance by subtracting mean of the image"));
    fNormalize->setObjectName(QStringLiteral("normalize"));
    fNormalize->setChecked(false);
    layout->addWidget(fNormalize);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttons);
    fTemplate.Fill(first, parent, &IsTemplateCandidate);
    // OK goes to the checking accept() of this class, while Cancel goes straight to reject() and
    // needs no image.
    connect(buttons, &QDialogButtonBox::accepted, this, &TTemplateMatchingDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

bool TTemplateMatchingDialog::GetNormalize() const { return fNormalize->isChecked(); }

// Returning before QDialog::accept() leaves the dialog open, so a result of Accepted means that a
// template image was there when OK was pressed.
void TTemplateMatchingDialog::accept()
{
    if (!GetTemplateImage()) {
        ShowAlert(QStringLiteral("There is no image to choose"));
        return;
    }
    QDialog::accept();
}
