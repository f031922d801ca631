/*
 * Builds the rows that correlation dialogs insert into their own layouts. Each builder hands its
 * edit fields back through pointer arguments, which are written unconditionally and so must not be
 * null; the dialog keeps them to read the typed values later.
 */
#include "imagewindow/dialogs/CorrelationDialogFields.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "imagewindow/dialogs/ImageWindowChooser.h"

QLabel* NamedLabel(const char* name, const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(QLatin1String(name));
    return label;
}

// The group has no parent yet, so the caller must add it to a layout, which then takes it over
// together with its fields.
QGroupBox* FocusShiftGroup(const char* name, QLineEdit** focus, QLineEdit** voltage)
{
    auto* group = new QGroupBox(QStringLiteral("Use Relative image Focus Shift /Electron Energy"));
    group->setObjectName(QLatin1String(name));
    group->setCheckable(true);
    group->setChecked(false);
    auto* grid = new QGridLayout(group);
    *focus = NamedNumberField("focus", "0");
    *voltage = NamedNumberField("voltage", "300");
    grid->addWidget(*focus, 0, 0);
    grid->addWidget(NamedLabel("label_7", QStringLiteral("Ang.")), 0, 1);
    grid->addWidget(*voltage, 0, 2);
    grid->addWidget(NamedLabel("label_6", QStringLiteral("kV")), 0, 3);
    return group;
}

// The row comes back unowned: the caller nests it in another layout. The text is shown as given,
// with no range check here.
QHBoxLayout* CutoffRow(QLineEdit** cutoff, const char* text)
{
    auto* row = new QHBoxLayout;
    *cutoff = NamedNumberField("cutoff", text);
    row->addWidget(NamedLabel("label_3", QStringLiteral("Frequency cut-off")));
    row->addWidget(*cutoff);
    row->addWidget(NamedLabel("label_4", QStringLiteral("fraction of max image frequency")));
    return row;
}
