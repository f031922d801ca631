#include "simulation/dialogs/DialogFields.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "core/ui/WidgetText.h"

namespace SimulationDialogFields {

namespace {

// Length of the decimal number at the start of s (sign, digits, point, exponent);
// 0 when there is none. Hex, "inf" and "nan" are not numbers here.
int NumberPrefixLength(const QByteArray& s, bool allowFraction)
{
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
    if (digits == 0)
        return 0;
    if (allowFraction && i < n && (s[i] == 'e' || s[i] == 'E')) {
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

} // namespace

double LeadingNumber(const QString& text, bool* ok)
{
    const QByteArray s = text.toLatin1();
    const int length = NumberPrefixLength(s, true);
    if (length == 0) {
        if (ok)
            *ok = false;
        return 0.0;
    }
    const double value = std::strtod(s.left(length).constData(), nullptr);
    const bool finite = std::isfinite(value);
    if (ok)
        *ok = finite;
    return finite ? value : 0.0;
}

int LeadingInt(const QString& text, bool* ok)
{
    const QByteArray s = text.toLatin1();
    const int length = NumberPrefixLength(s, false);
    if (length == 0) {
        if (ok)
            *ok = false;
        return 0;
    }
    const long long value = std::strtoll(s.left(length).constData(), nullptr, 10);
    const bool inRange = value >= -2147483647LL && value <= 2147483647LL;
    if (ok)
        *ok = inRange;
    return inRange ? int(value) : 0;
}

int WholeInt(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

QString Format(const char* format, double value)
{
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromLatin1(text);
}

QString FormatInt(int value) { return QString::number(value); }

QString General(double value) { return QString::number(value, 'g', 6); }

QString WholeOrTwoDecimals(double value)
{
    float f = float(value);
    if (SnapToInteger(f))
        return Format("%.0f", double(f) == 0.0 ? 0.0 : double(f));
    return Format("%0.2f", value);
}

QLineEdit* AddEdit(QGridLayout* grid, const char* name, int row, int column, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    grid->addWidget(edit, row, column);
    return edit;
}

QLabel* AddLabel(QGridLayout* grid, const QString& text, int row, int column, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    grid->addWidget(label, row, column);
    return label;
}

QLabel* GridLabel(QGridLayout* grid, QWidget* parent, const QString& text, int row, int column, int span,
                  const char* name)
{
    auto* l = new QLabel(text, parent);
    if (name)
        l->setObjectName(QLatin1String(name));
    SetPointSize(l, 8);
    grid->addWidget(l, row, column, 1, span);
    return l;
}

QPushButton* GridButton(QGridLayout* grid, QWidget* parent, const char* name, const char* text, int row, int column)
{
    auto* b = new QPushButton(QLatin1String(text), parent);
    b->setObjectName(QLatin1String(name));
    SetPointSize(b, 8);
    b->setAutoDefault(false);
    grid->addWidget(b, row, column);
    return b;
}

bool Differs(double stored, double entered)
{
    if (stored == entered)
        return false;
    const double scale = std::max(std::abs(stored), std::abs(entered));
    return std::abs(stored - entered) > 1e-6 * scale;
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
        if (ok || IsNonFiniteSpelling(text))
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

} // namespace SimulationDialogFields
