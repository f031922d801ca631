/*
 * Small helpers for pattern option dialogs: they create named widgets, convert between text and
 * numbers, transfer colours and check input. The checks append to the caller's list instead of
 * showing a message, so a dialog can collect several problems and decide itself what to do. No
 * state is kept between calls.
 */
#include "diffraction/ui/PatternDialogParts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <cmath>

#include "core/DrawingHelpers.h"
#include "core/ui/SmallWidgets.h"
#include "diffraction/TRecipLattice.h"

namespace patterndialog {

QGroupBox* Group(QWidget* parent, const char* name, const QString& title)
{
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QLineEdit* Edit(QWidget* parent, const char* name, const char* text, int maxWidth)
{
    auto* edit = new QLineEdit(QString::fromLatin1(text), parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaximumWidth(maxWidth);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& text)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QRadioButton* Radio(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QRadioButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

TColorButton* ColorButton(QWidget* parent, const char* name)
{
    auto* button = new TColorButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QString());
    return button;
}

// lock may be null, and the row then has no check box. The stretch pushes label and field to the
// right. The layout is returned without a parent, so the caller has to add it to one.
QHBoxLayout* SettingsRow(QWidget* parent, QCheckBox* lock, const char* labelName, const QString& label,
                         QLineEdit* edit)
{
    auto* row = new QHBoxLayout;
    if (lock)
        row->addWidget(lock);
    row->addStretch();
    QLabel* text = Label(parent, labelName, label);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(text);
    row->addWidget(edit);
    return row;
}

// Reaches only the children that exist at the time of the call, at any depth, so it belongs after
// the form is built.
void SetControlFonts(QWidget* dialog)
{
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        QFont f = w->font();
        f.setPointSize(8);
        w->setFont(f);
    }
}

// Six significant digits: 0.025 stays 0.025, while 1234567 becomes 1.23457e+06.
QString GeneralNumber(double value) { return QString::number(value, 'g', 6); }

// Text that is not a number, including an empty field, gives 0. The decimal sign is a point
// whatever the user's locale, so "0,5" also gives 0.
float ReadNumber(const QLineEdit* edit) { return edit->text().trimmed().toFloat(); }

// NaN fails the comparison and comes back unchanged.
float CappedMaxG(float value) { return value > kMaxGLimit ? kMaxGLimit : value; }

// Converts into a copy and takes over only red, green and blue, so the working colour keeps its
// alpha.
void TakeColor(const QColor& color, TRGBAColor* working)
{
    TRGBAColor c = *working;
    QColorToRGBA(&color, &c);
    working->red = c.red;
    working->green = c.green;
    working->blue = c.blue;
}

// Equal red, green and blue count as unchanged: neither target nor flag is written, even if alpha
// differs. The flag is only ever raised here, so the caller must initialise it.
void StoreChangedColor(const TRGBAColor& working, TRGBAColor* target, bool* flag)
{
    if (working.red == target->red && working.green == target->green && working.blue == target->blue)
        return;
    *flag = true;
    *target = working;
}

// The negated test refuses NaN as well as 0 and negative values, and isfinite refuses infinity. An
// entry such as "abc" reads as 0 and is refused, with the typed text quoted.
void RequirePositive(const QLineEdit* edit, const QString& what, QStringList* problems)
{
    const float v = ReadNumber(edit);
    if (!(v > 0.0f) || !std::isfinite(v))
        problems->append(QObject::tr("%1 must be a number above 0 ('%2').").arg(what, edit->text()));
}

void RequireNotNegative(const QLineEdit* edit, const QString& what, QStringList* problems)
{
    const float v = ReadNumber(edit);
    if (!(v >= 0.0f) || !std::isfinite(v))
        problems->append(QObject::tr("%1 must be a number of 0 or more ('%2').").arg(what, edit->text()));
}

// Only success and the message matter here; the index ranges written to h, k and l are discarded.
void CheckTableFits(const TRecipLattice& lattice, float maxG, QStringList* problems)
{
    int h = 0, k = 0, l = 0;
    QString message;
    if (!TRecipLattice::TableRanges(lattice.aStar, lattice.bStar, lattice.cStar, maxG, &h, &k, &l, &message))
        problems->append(message);
}

} // namespace patterndialog
