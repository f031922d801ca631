/*
 * Asks for the size of a Fourier mask in two dialogs built on one base. The base constructor lays
 * out the radius row, then each subclass adds its own rows and finishes with the shared size row
 * and buttons. OK runs the radius check of the base first and the subclass check second, and
 * either can keep the dialog open. The getters parse the fields afresh at each call, so the text
 * in the fields is the only copy of the values.
 */
#include "imagewindow/dialogs/FourierMaskDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cmath>

#include "core/Alerts.h"
#include "core/ui/WidgetText.h"

// Stops after the radius row because the annular dialog puts another row before the buttons. The
// width and height labels stay null until the subclass calls AddSizeRowAndButtons, so SetWidth and
// SetHeight need a fully constructed dialog.
TFourierMaskDialog::TFourierMaskDialog(const char* radiusLabel, QWidget* parent) : QDialog(parent)
{
    fLayout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QString::fromLatin1(radiusLabel)));
    fRadius = new QLineEdit(QStringLiteral("128"));
    fRadius->setObjectName(QStringLiteral("radius"));
    row->addWidget(fRadius);
    fUnit = new QLabel(QStringLiteral("Pixels"));
    fUnit->setObjectName(QStringLiteral("unit"));
    row->addWidget(fUnit);
    fLayout->addLayout(row);
}

namespace fourier_mask_dialogs {

// Call it last in a subclass constructor: layout order is screen order, so rows added afterwards
// would land below the buttons.
void AddSizeRowAndButtons(QDialog* dialog, QVBoxLayout* layout, QLabel** width, QLabel** height)
{
    auto* sizes = new QHBoxLayout;
    sizes->addWidget(new QLabel(QStringLiteral("Image Width/2 :")));
    *width = new QLabel(QStringLiteral("5120"));
    (*width)->setObjectName(QStringLiteral("width"));
    sizes->addWidget(*width);
    sizes->addWidget(new QLabel(QStringLiteral("Image Height/2 :")));
    *height = new QLabel(QStringLiteral("5120"));
    (*height)->setObjectName(QStringLiteral("height"));
    sizes->addWidget(*height);
    layout->addLayout(sizes);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttons);
    SetFormPointSizes(dialog, 10, 9);
    // QDialog::accept is virtual, so this connection reaches the override with the value checks
    // even though it names the base class.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

} // namespace fourier_mask_dialogs

// The rounding also limits what GetRadius returns: 1234 becomes "1.23e+03" and reads back as 1230.
void TFourierMaskDialog::SetRadius(float radius) { fRadius->setText(QString::number(double(radius), 'g', 3)); }
void TFourierMaskDialog::SetWidth(int halfWidth) { fWidth->setText(QString::number(halfWidth)); }
void TFourierMaskDialog::SetHeight(int halfHeight) { fHeight->setText(QString::number(halfHeight)); }
void TFourierMaskDialog::SetUnitLabel(const char* unit) { fUnit->setText(QString::fromLatin1(unit)); }
// Text that is not a number gives 0, which accept refuses.
float TFourierMaskDialog::GetRadius() const { return fRadius->text().toFloat(); }

void TFourierMaskDialog::accept()
{
    const float r = GetRadius();
    // The negated comparison also catches NaN, which a plain r <= 0 would let through; the second
    // test stops infinity.
    if (!(r > 0.0f) || !std::isfinite(r)) {
        ShowAlert(QStringLiteral("Improper Value for radius"));
        return;
    }
    // The subclass shows its own alert, so nothing more is reported here.
    if (!ValuesAcceptable())
        return;
    QDialog::accept();
}

TAnnularMaskDialog::TAnnularMaskDialog(QWidget* parent) : TFourierMaskDialog("Annular Mask Radius:       ", parent)
{
    setObjectName(QStringLiteral("TAnnularMaskDialog"));
    setWindowTitle(QStringLiteral("Annular Mask"));
    resize(324, 152);
    setMinimumSize(320, 152);
    setMaximumSize(355, 152);
    auto* row = new QHBoxLayout;
    fSoftEdge = new QCheckBox(QStringLiteral("Use soft edge of width:"));
    fSoftEdge->setObjectName(QStringLiteral("useSoftEdge"));
    row->addWidget(fSoftEdge);
    fEdgeWidth = new QLineEdit(QStringLiteral("2"));
    fEdgeWidth->setObjectName(QStringLiteral("edgeWidth"));
    row->addWidget(fEdgeWidth);
    row->addWidget(new QLabel(QStringLiteral("Pixels")));
    fLayout->addLayout(row);
    fourier_mask_dialogs::AddSizeRowAndButtons(this, fLayout, &fWidth, &fHeight);
}

float TAnnularMaskDialog::GetEdgeWidth() const { return fEdgeWidth->text().toFloat(); }
bool TAnnularMaskDialog::UseSoftEdge() const { return fSoftEdge->isChecked(); }

bool TAnnularMaskDialog::ValuesAcceptable() const
{
    // The width matters only while the soft edge is ticked; otherwise whatever the field holds is
    // accepted. Zero passes, and NaN fails the negated comparison.
    const float e = GetEdgeWidth();
    // The filters count the edge in 16 bits.
    if (UseSoftEdge() && (!(e >= 0.0f) || e > 32767.0f)) {
        ShowAlert(QStringLiteral("Improper Value for edgeWidth"));
        return false;
    }
    return true;
}

TGaussianMaskDialog::TGaussianMaskDialog(QWidget* parent) : TFourierMaskDialog("Sigma of Gaussian:      ", parent)
{
    setObjectName(QStringLiteral("TGaussianMaskDialog"));
    setWindowTitle(QStringLiteral("Gaussian Mask"));
    setFixedSize(357, 119);
    fourier_mask_dialogs::AddSizeRowAndButtons(this, fLayout, &fWidth, &fHeight);
}
