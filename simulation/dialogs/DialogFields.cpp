/*
 * Turns numbers into field text and back, creates the small widgets of the parameter forms, and
 * works out which tilt a dialog should store. The helpers keep no state of their own. Object names
 * set on the widgets here are what Find later looks them up by, as StoredTilt does with its two
 * fields.
 */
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
#include "simulation/dialogs/ZoneFieldRules.h"

namespace SimulationDialogFields {

// The whole trimmed text must be an integer, so "12.5" and "12a" both give 0, and the caller
// cannot tell these from a typed 0.
int WholeInt(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

// The value reaches snprintf as a double, so the format needs one floating-point conversion such
// as "%.2f". Text longer than 127 characters is cut to fit the buffer.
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
    // SnapToInteger changes f in place. The comparison with 0.0 also catches negative zero, which
    // "%.0f" would print as "-0".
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

// The tolerance is relative to the larger magnitude: 200 against 200.0001 differs by 0.0001, below
// the allowed 0.0002, and counts as equal. Against a stored 0, an entered 0.001 differs, since the
// tolerance shrinks with the values.
bool Differs(double stored, double entered)
{
    if (stored == entered)
        return false;
    const double scale = std::max(std::abs(stored), std::abs(entered));
    return std::abs(stored - entered) > 1e-6 * scale;
}

void StoredTilt(const QObject* dialog, const char* tiltField, const char* angleField, double H, double K,
                double wavelength, const TCellGeometry& cell, double milliradian, double& tilt, double& azimuth)
{
    // The centre's values go in first and typed fields then overwrite them one by one, so a typed
    // tilt can be combined with the centre's azimuth. A field that is absent counts as not edited.
    ZoneFieldRules::FollowCentre(H, K, wavelength, cell, tilt, azimuth);
    const QLineEdit* t = Find<QLineEdit>(dialog, tiltField);
    const QLineEdit* a = Find<QLineEdit>(dialog, angleField);
    if (t && Edited(t))
        tilt = LeadingNumber(t->text()) * milliradian;
    if (a && Edited(a))
        azimuth = LeadingNumber(a->text());
}

} // namespace SimulationDialogFields
