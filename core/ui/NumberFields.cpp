/*
 * Turns typed text into numbers and holds back a dialog's OK while an edited field contains none.
 * Both readers first measure the numeric prefix and hand just that slice to strtod or strtoll, so
 * the wider syntax of the C library never applies. SetShown keeps the displayed text in the
 * widget's shownText property, Edited compares against it, and CheckNumberFields skips unchanged
 * fields. A field filled without SetShown has no stored text and so counts as edited as soon as it
 * is not empty.
 */
#include "core/ui/NumberFields.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QVariant>

#include "core/Alerts.h"

namespace number_fields {

// Length of the decimal number at the start of s (sign, digits, point, exponent);
// 0 when there is none. Hex, "inf" and "nan" are not numbers here.
int NumberPrefixLength(const QByteArray& s, bool allowFraction)
{
    // The length includes leading blanks and the sign, so that s.left(length) can go straight to
    // the converter: " 12.5abc" gives 5.
    int i = 0;
    const int n = int(s.size());
    while (i < n && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    int digits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
        ++i;
        ++digits;
    }
    if (allowFraction && i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    // Digits on either side of the point are enough, so ".5" and "5." are numbers while "-." is
    // not.
    if (digits == 0)
        return 0;
    if (allowFraction && i < n && (s[i] == 'e' || s[i] == 'E')) {
        // The exponent counts only with a digit of its own: "2e3" gives 3, but "2e+" stops after
        // the 2 and gives 1.
        int j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-'))
            ++j;
        const int start = j;
        while (j < n && s[j] >= '0' && s[j] <= '9')
            ++j;
        if (j > start)
            i = j;
    }
    return i;
}

// "nan" and "inf" are what a coupled field shows when its value could not be
// computed; the field's own range check refuses them with its message.
bool IsNonFiniteSpelling(const QString& text)
{
    QString t = text.trimmed().toLower();
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+')))
        t.remove(0, 1);
    return t == QLatin1String("nan") || t == QLatin1String("inf");
}

} // namespace number_fields

double LeadingNumber(const QString& text, bool* ok)
{
    const QByteArray s = text.toLatin1();
    const int length = number_fields::NumberPrefixLength(s, true);
    if (length == 0) {
        if (ok)
            *ok = false;
        return 0.0;
    }
    const double value = std::strtod(s.left(length).constData(), nullptr);
    // "1e999" is well formed but overflows to infinity, so it is reported as not ok and reads as
    // 0.
    const bool finite = std::isfinite(value);
    if (ok)
        *ok = finite;
    return finite ? value : 0.0;
}

int LeadingInt(const QString& text, bool* ok)
{
    const QByteArray s = text.toLatin1();
    const int length = number_fields::NumberPrefixLength(s, false);
    if (length == 0) {
        if (ok)
            *ok = false;
        return 0;
    }
    const long long value = std::strtoll(s.left(length).constData(), nullptr, 10);
    // The range is symmetric, so -2147483648 is refused too. strtoll saturates on longer digit
    // strings, which therefore also fail here.
    const bool inRange = value >= -2147483647LL && value <= 2147483647LL;
    if (ok)
        *ok = inRange;
    return inRange ? int(value) : 0;
}

void SetShown(QLineEdit* edit, const QString& text)
{
    if (!edit)
        return;
    edit->setText(text);
    edit->setProperty("shownText", text);
}

bool Edited(const QLineEdit* edit)
{
    return edit && edit->text() != edit->property("shownText").toString();
}

bool CheckNumberFields(QWidget* dialog, QString& error, std::initializer_list<const char*> textFields, bool allowEmpty)
{
    if (!dialog)
        return true;
    // The search is recursive, so fields inside nested group boxes are checked as well.
    for (QLineEdit* e : dialog->findChildren<QLineEdit*>()) {
        // Combo boxes and spin boxes keep their own line edits.
        if (e->isReadOnly() || !Edited(e) || qobject_cast<QComboBox*>(e->parent()) ||
            qobject_cast<QAbstractSpinBox*>(e->parent()))
            continue;
        if (std::any_of(textFields.begin(), textFields.end(),
                        [e](const char* name) { return e->objectName() == QLatin1String(name); }))
            continue;
        const QString text = e->text();
        if (allowEmpty && text.trimmed().isEmpty())
            continue;
        bool ok = false;
        LeadingNumber(text, &ok);
        if (ok || number_fields::IsNonFiniteSpelling(text))
            continue;
        error = QStringLiteral("Improper Value - \"%1\" - is not a number").arg(text);
        e->setFocus();
        e->selectAll();
        return false;
    }
    return true;
}

bool NumberFieldsAccepted(QWidget* dialog, std::initializer_list<const char*> textFields, bool allowEmpty)
{
    QString error;
    if (CheckNumberFields(dialog, error, textFields, allowEmpty))
        return true;
    ShowAlert(error);
    return false;
}
