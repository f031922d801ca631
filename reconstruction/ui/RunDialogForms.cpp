/*
 * Builds the pieces from which the run dialogs assemble their forms, each returned as a group box,
 * a layout or a single control. The small helpers create one named control each, and the group
 * functions combine them into grids. Nothing is stored here: a dialog finds a control again by its
 * object name, so renaming one breaks those lookups. Controls get their parent on creation, while
 * a returned layout has none until the caller adds it to the form. The font helper reaches only
 * controls that already exist, so it has to run after the form is built.
 */
#include "reconstruction/ui/RunDialogForms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace rundialogforms {

// Takes two neighbouring cells, the caption at column and the edit at column + 1. A second field
// on the same row therefore starts at column 2, as in the microscope group. The buddy link passes
// keyboard focus from the caption to the edit if the label carries a mnemonic.
QLineEdit* AddField(QGridLayout* grid, int row, int column, QWidget* parent, const char* name, const QString& label)
{
    auto* caption = new QLabel(label, parent);
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    caption->setBuddy(edit);
    grid->addWidget(caption, row, column);
    grid->addWidget(edit, row, column + 1);
    return edit;
}

QCheckBox* AddCheck(QWidget* parent, const char* name, const QString& text)
{
    auto* check = new QCheckBox(text, parent);
    check->setObjectName(QLatin1String(name));
    return check;
}

// Qt starts a checkable group checked, and unchecking it disables all controls inside. A caller
// that wants the group off at first has to uncheck it itself.
QGroupBox* AddGroup(QWidget* parent, const char* name, const QString& title, bool checkable)
{
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(QLatin1String(name));
    group->setCheckable(checkable);
    return group;
}

QLayout* SourceRow(QWidget* parent, const QString& selectText)
{
    auto* row = new QHBoxLayout;
    auto* select = new QPushButton(selectText, parent);
    select->setObjectName(QStringLiteral("selectImage"));
    select->setMinimumSize(select->sizeHint().expandedTo(QSize(230, 34))); // never narrower than its text
    row->addWidget(select);
    // The stretch takes up all spare width, which keeps the button at the left edge and the stack
    // choice at the right.
    row->addStretch(1);
    auto* label = new QLabel(QStringLiteral("or Select a displayed Image Stack"), parent);
    label->setObjectName(QStringLiteral("imageStackLabel"));
    row->addWidget(label);
    auto* stacks = new QComboBox(parent);
    stacks->setObjectName(QStringLiteral("selectDisplayedImageStack"));
    stacks->setMinimumSize(240, 30);
    row->addWidget(stacks);
    return row;
}

// Captions lie in row 0 and their controls below them in row 1. The file name is a label, not an
// edit, and shows "-" until the dialog sets a text.
QLayout* NameRow(QWidget* parent, const QString& fileLabel)
{
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Base Name"), parent), 0, 0);
    auto* base = new QLineEdit(parent);
    base->setObjectName(QStringLiteral("baseName"));
    grid->addWidget(base, 1, 0);
    auto* caption = new QLabel(fileLabel, parent);
    caption->setObjectName(QStringLiteral("fileNameLabel"));
    grid->addWidget(caption, 0, 1);
    auto* file = new QLabel(QStringLiteral("-"), parent);
    file->setObjectName(QStringLiteral("fileName"));
    grid->addWidget(file, 1, 1);
    return grid;
}

QLayout* NumberRow(QWidget* parent)
{
    auto* row = new QHBoxLayout;
    // Each pair gives the edit's object name and its caption; the caption's own object name is
    // derived by appending "Label", so "startingNumber" yields "startingNumberLabel".
    for (const auto& [name, text] : {std::pair{"startingNumber", "Starting Number"}, std::pair{"endingNumber", "Ending Number"}}) {
        auto* label = new QLabel(QLatin1String(text), parent);
        label->setObjectName(QLatin1String(name) + QStringLiteral("Label"));
        auto* edit = new QLineEdit(parent);
        edit->setObjectName(QLatin1String(name));
        row->addWidget(label);
        row->addWidget(edit);
    }
    return row;
}

// The grid holds captions and edits in columns 0 to 3 and the microscope choice in column 4. The
// edits and the combo box are left empty for the dialog to fill.
QGroupBox* MicroscopeGroup(QWidget* parent, bool aberrations)
{
    auto* group = AddGroup(parent, "groupBox_4", QStringLiteral("Microscope Parameters"), false);
    auto* grid = new QGridLayout(group);
    AddField(grid, 0, 0, group, "voltage", QStringLiteral("Voltage [kV]"));
    AddField(grid, 1, 0, group, "cs", QStringLiteral("Cs [mm]"));
    // The angstrom sign takes two bytes in UTF-8, so this label goes through fromUtf8; read as
    // Latin-1 it would show as two characters.
    AddField(grid, 2, 0, group, "focusSpread", QString::fromUtf8("Focus Spread [\u00c5]"));
    AddField(grid, 0, 2, group, "divergence", QStringLiteral("Divergence [mrad]"));
    AddField(grid, 1, 2, group, "cs5", QStringLiteral("Cs5 [mm]"));
    AddField(grid, 2, 2, group, "aperture", QString::fromUtf8("Lens Aperture [1/\u00c5]"));
    // Row 3 is the first one below the fixed fields. With aberrations it takes the two column
    // headings, and the increment at the top of the loop puts coma in row 4 and the astigmatisms
    // in rows 5 and 6.
    int row = 3;
    if (aberrations) {
        grid->addWidget(new QLabel(QStringLiteral("Magnitude"), group), row, 1);
        grid->addWidget(new QLabel(QStringLiteral("Angle"), group), row, 2);
        const struct {
            const char* magnitude;
            const char* angle;
            const char* label;
        } rows[] = {{"coma", "comaAngle", "Coma [A]"},
                    {"astig2", "astig2Angle", "2-Fold Astig [A]"},
                    {"astig3", "astig3Angle", "3-Fold Astig [\u00c5]"}};
        for (const auto& a : rows) {
            ++row;
            // One conversion serves all three labels, since plain ASCII text reads the same as
            // UTF-8.
            AddField(grid, row, 0, group, a.magnitude, QString::fromUtf8(a.label));
            auto* angle = new QLineEdit(group);
            angle->setObjectName(QLatin1String(a.angle));
            grid->addWidget(angle, row, 2);
        }
    }
    auto* choose = new QLabel(QStringLiteral("Change (if Desired) to a Pre-Defined Microscope"), group);
    choose->setWordWrap(true);
    grid->addWidget(choose, 0, 4);
    auto* microscopes = new QComboBox(group);
    microscopes->setObjectName(QStringLiteral("selectMicroscope"));
    grid->addWidget(microscopes, 1, 4);
    return group;
}

// Without the background part the whole group can be switched off by its title. With it the group
// has no switch of its own, and only the background subtraction and the single filters can be
// turned on or off.
QGroupBox* PreFilterGroup(QWidget* parent, bool background)
{
    auto* group = AddGroup(parent, "preAlignmentProcessing",
                           QStringLiteral("Pre-Alignment Image Processing / Noise Filtering"), !background);
    auto* grid = new QGridLayout(group);
    grid->addWidget(AddCheck(group, "wienerFilter", QStringLiteral("Wiener Filter")), 0, 0);
    // Next free grid row. The background group takes row 1 when present, which puts the two
    // frequency filters in rows 2 and 3; otherwise they use rows 1 and 2.
    int row = 1;
    if (background) {
        auto* subtract = AddGroup(group, "subtractBackground", QStringLiteral("Subtract Uniform Background"), true);
        // A checkable group starts checked, so the subtraction has to be switched off explicitly.
        subtract->setChecked(false);
        auto* sub = new QGridLayout(subtract);
        AddField(sub, 0, 0, subtract, "backgroundValue", QStringLiteral("Bacground Value"));
        // Spans the three columns that the filters below use for check box, value and unit.
        grid->addWidget(subtract, row++, 0, 1, 3);
    }
    for (const auto& [check, value, text] :
         {std::tuple{"lowFrequencyFilter", "lowFrequencyFilterValue", "Low Frequency Filter"},
          std::tuple{"highFrequencyFilter", "highFrequencyFilterValue", "High Frequency Limit"}}) {
        grid->addWidget(AddCheck(group, check, QLatin1String(text)), row, 0);
        auto* edit = new QLineEdit(group);
        edit->setObjectName(QLatin1String(value));
        grid->addWidget(edit, row, 1);
        grid->addWidget(new QLabel(QString::fromUtf8("1/\u00c5"), group), row, 2);
        ++row;
    }
    return group;
}

QGroupBox* AlignmentGroup(QWidget* parent, bool outputs)
{
    auto* group = AddGroup(parent, "alignImages", QStringLiteral("Align Images"), true);
    auto* column = new QVBoxLayout(group);
    auto* method = AddGroup(group, "groupBox_2", QStringLiteral("Alignment method"), false);
    auto* grid = new QGridLayout(method);
    // Both radio buttons need the same parent, because Qt makes them exclusive only among
    // siblings. Neither is checked here, so the dialog has to choose the initial method.
    auto* cross = new QRadioButton(QStringLiteral("Cross Correlation"), method);
    cross->setObjectName(QStringLiteral("alignCrossCorrelation"));
    auto* phase = new QRadioButton(QStringLiteral("Phase Correlation"), method);
    phase->setObjectName(QStringLiteral("alignPhaseCorrelation"));
    grid->addWidget(cross, 0, 0);
    grid->addWidget(phase, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Cut-off"), method), 1, 1);
    auto* cutoff = new QLineEdit(method);
    cutoff->setObjectName(QStringLiteral("phaseCorrelationCutoff"));
    grid->addWidget(cutoff, 1, 2);
    grid->addWidget(new QLabel(QString::fromUtf8("1/\u00c5"), method), 1, 3);
    column->addWidget(method);
    if (outputs) {
        column->addWidget(AddCheck(group, "showAlignedImages", QStringLiteral("Show Aligned Images")));
        column->addWidget(AddCheck(group, "saveAlignedImages", QStringLiteral("Auto Save Aligned / Filtered Images")));
        column->addWidget(AddCheck(group, "exportImageShifts", QStringLiteral("Export Image Shifts")));
        column->addWidget(AddCheck(group, "integerPixelShifts", QStringLiteral("No sub-pixel Image Shifts")));
    }
    return group;
}

// The argument must be a QDialog although its type is only QWidget: the cast below does not check
// it. Since accept and reject are virtual, a dialog's own overrides run when the buttons are
// pressed.
QWidget* ButtonBox(QWidget* dialog)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, dialog);
    box->setObjectName(QStringLiteral("buttonBox"));
    auto* d = static_cast<QDialog*>(dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return box;
}

// Sets the font on each descendant, at any depth, keeping the dialog's font family and changing
// only the size. Controls that need another size must be given it after this call.
void UseSmallFont(QWidget* dialog)
{
    QFont font = dialog->font();
    font.setPointSize(8);
    for (QWidget* w : dialog->findChildren<QWidget*>())
        w->setFont(font);
}

} // namespace rundialogforms
