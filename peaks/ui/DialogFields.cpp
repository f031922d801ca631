/*
 * Creates small Qt controls and number texts for dialogs. The controls are made without a parent,
 * so the caller must place them in a layout or widget that takes ownership.
 */
#include "peaks/ui/DialogFields.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>

QLineEdit* NamedEdit(const char* name, int width)
{
    auto* e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    // For example, 80 fixes the width at 80 pixels, -80 allows up to 80, and 0 leaves it to the
    // layout.
    if (width > 0)
        e->setFixedWidth(width);
    else if (width < 0)
        e->setMaximumWidth(-width);
    return e;
}

QLabel* LatinLabel(const char* text, const char* name)
{
    auto* l = new QLabel(QString::fromLatin1(text));
    if (name)
        l->setObjectName(QLatin1String(name));
    return l;
}

QString GeneralText(double value) { return QString::number(value, 'g', 6); }

QString FixedText(double value, int decimals) { return QString::asprintf("%.*f", decimals, value); }

QDialogButtonBox* OkCancelButtons(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    // QDialog::accept is virtual, so a dialog that overrides it can check its fields before
    // closing.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}
