/*
 * Keeps a table from numbers to widgets and sends button clicks through one signal mapper to a
 * handler. SetCommandHandler has to come before MapControl, since a button mapped without a mapper
 * is stored but its clicks are not connected. Reads and writes look the widget up by number and
 * then try the widget kinds they support in turn.
 */
#include "core/ui/DialogResponder.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalMapper>

// The mapper is also a child of the owner given to SetCommandHandler, so this must run before that
// owner deletes its children.
TDialogResponder::~TDialogResponder() { delete fMapper; }

void TDialogResponder::SetCommandHandler(QObject* owner, std::function<void(int)> handler)
{
    if (!fMapper)
        fMapper = new QSignalMapper(owner);
    // A further call keeps the mapper and adds its handler beside the earlier one, so both would
    // run on a click.
    QObject::connect(fMapper, &QSignalMapper::mappedInt, owner, [handler](int n) { handler(n); });
}

void TDialogResponder::MapControl(QWidget* control, int number)
{
    if (!control)
        return;
    // A number used again now points to the new control.
    fControls[number] = control;
    if (!fMapper)
        return;
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        fMapper->setMapping(button, number);
        // Picks the map() without arguments, which finds the number from the button that sent the
        // click.
        QObject::connect(button, &QAbstractButton::clicked, fMapper, qOverload<>(&QSignalMapper::map));
    }
}

QWidget* TDialogResponder::Control(int number) const
{
    const auto it = fControls.find(number);
    // The table holds QPointers, so a control that has been deleted reads as null, like a number
    // never mapped.
    return it == fControls.end() ? nullptr : it->second.data();
}

void TDialogResponder::Disable(int number) { SetEnabled(number, false); }
void TDialogResponder::Enable(int number) { SetEnabled(number, true); }

void TDialogResponder::SetEnabled(int number, bool on)
{
    if (QWidget* w = Control(number))
        w->setEnabled(on);
}

bool TDialogResponder::IsEnabled(int number) const
{
    const QWidget* w = Control(number);
    return w && w->isEnabled();
}

bool TDialogResponder::IsChecked(int number) const
{
    if (auto* b = qobject_cast<QAbstractButton*>(Control(number)))
        return b->isChecked();
    // A checkable group box is not a QAbstractButton and needs its own cast.
    if (auto* g = qobject_cast<QGroupBox*>(Control(number)))
        return g->isChecked();
    return false;
}

void TDialogResponder::SetChecked(int number, bool on)
{
    if (auto* b = qobject_cast<QAbstractButton*>(Control(number)); b && b->isCheckable())
        b->setChecked(on);
    else if (auto* g = qobject_cast<QGroupBox*>(Control(number)); g && g->isCheckable())
        g->setChecked(on);
}

QString TDialogResponder::GetText(int number) const
{
    if (auto* e = qobject_cast<QLineEdit*>(Control(number)))
        return e->text();
    if (auto* l = qobject_cast<QLabel*>(Control(number)))
        return l->text();
    return QString();
}

void TDialogResponder::SetText(int number, const QString& text)
{
    if (auto* e = qobject_cast<QLineEdit*>(Control(number)))
        e->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(Control(number)))
        l->setText(text);
}

double TDialogResponder::GetNumber(int number) const { return LeadingDecimal(GetText(number)); }

double LeadingDecimal(const QString& text)
{
    // Takes an optional sign, digits with or without a point, and an exponent only if it is
    // complete: " 12.5 nm" gives 12.5, ".5e1" gives 5, "1e" gives 1 and "abc" gives 0.
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?"));
    const QRegularExpressionMatch m = number.match(text);
    return m.hasMatch() ? m.captured(0).trimmed().toDouble() : 0.0;
}
