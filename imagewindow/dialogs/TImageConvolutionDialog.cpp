/*
 * Lets the user pick two images from combo boxes, plus a centre-shift option and a lambda value,
 * and hands them back through getters. The constructor builds the form, fills both choosers and
 * enables OK only when each has an entry. OK runs accept(), which checks the choice and lambda
 * again before the dialog closes; a caller reads the getters after that. Nothing is computed here.
 */
#include "imagewindow/dialogs/TImageConvolutionDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/Alerts.h"

TImageConvolutionDialog::TImageConvolutionDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TImageConvolutionDialog"));
    setWindowTitle(QStringLiteral("Convolution / Deconvolution"));
    resize(362, 189);
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    auto* layout = new QVBoxLayout(this);
    convolutionText = new QLabel(QStringLiteral("Choose Image to be (de)convoluted"));
    convolutionText->setObjectName(QStringLiteral("convolutionText"));
    auto* first = new QComboBox;
    first->setObjectName(QStringLiteral("firstImage"));
    auto* label2 = new QLabel(QStringLiteral("Choose Source Spread Function"));
    label2->setObjectName(QStringLiteral("label_2"));
    auto* second = new QComboBox;
    second->setObjectName(QStringLiteral("secondImage"));
    fShiftCenter = new QCheckBox(QStringLiteral("Shift Center of Image 2 to Origin (0,0)"));
    fShiftCenter->setObjectName(QStringLiteral("shiftCenter"));
    fNoise = new QGroupBox(QStringLiteral("Noise Control"));
    fNoise->setObjectName(QStringLiteral("noise"));
    auto* noiseRow = new QHBoxLayout(fNoise);
    noiseRow->addWidget(new QLabel(QStringLiteral("Lambda")));
    // The starting text already passes the lambda test in accept(), so an untouched field never
    // blocks OK.
    fLambda = new QLineEdit(QStringLiteral("0.00222"));
    fLambda->setObjectName(QStringLiteral("lambda"));
    noiseRow->addWidget(fLambda);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    // The widgets are created without a parent; adding them to the dialog's layout is what makes
    // the dialog own and delete them.
    for (QWidget* w : {static_cast<QWidget*>(convolutionText), static_cast<QWidget*>(first),
                       static_cast<QWidget*>(label2), static_cast<QWidget*>(second),
                       static_cast<QWidget*>(fShiftCenter), static_cast<QWidget*>(fNoise),
                       static_cast<QWidget*>(buttons)})
        layout->addWidget(w);
    // Both choosers have to be filled before the IsEmpty() test that follows, which decides the
    // state of OK.
    fFirst.Fill(first, parent);
    fSecond.Fill(second, nullptr);
    // With no image to choose there is nothing to convolve: OK stays off.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!fFirst.IsEmpty() && !fSecond.IsEmpty());
    connect(buttons, &QDialogButtonBox::accepted, this, &TImageConvolutionDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

bool TImageConvolutionDialog::ShiftCenter() const { return fShiftCenter->isChecked(); }
// toFloat() gives 0 for text that is not a number, so "abc" becomes 0 and accept() refuses it.
float TImageConvolutionDialog::Lambda() const { return fLambda->text().toFloat(); }

void TImageConvolutionDialog::accept()
{
    if (!GetFirstImage() || !GetSecondImage()) {
        ShowAlert(QStringLiteral("There is no image to choose"));
        return;
    }
    if (!fNoise->isHidden()) {
        const float lambda = Lambda();
        // Written as a negated comparison so that NaN fails too: every comparison with NaN is
        // false. Infinity is greater than 0 and needs the second test.
        if (!(lambda > 0.0f) || !std::isfinite(lambda)) {
            ShowAlert(QStringLiteral("Improper Value for lambda"));
            return;
        }
    }
    QDialog::accept();
}
