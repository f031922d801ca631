/*
 * Builds the box's widgets and stacks them in one column. No signal is connected here: a window
 * reaches the controls afterwards by object name, so the name strings are the contract with the
 * code that looks them up. The tool rows, the cell rows and the buttons are all made first, and
 * the options then decide the order in which they enter the column. A last pass can put every text
 * at one size.
 */
#include "analysis/ui/symmetry/LatticeGroupBox.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/ui/WidgetText.h"

namespace lattice_group_box {

// Names a new widget and returns the same pointer with its own type, so creation, naming and
// assignment fit in one expression.
template <class T>
T* Named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Makes one narrow field for a Miller index, with text as its starting value. The maximum width
// stops the grid from stretching the field beyond 40 pixels.
QLineEdit* IndexField(const char* name, const char* text, QWidget* parent)
{
    auto* e = Named(new QLineEdit(QString::fromLatin1(text), parent), name);
    e->setMinimumWidth(32);
    e->setMaximumWidth(40);
    return e;
}

} // namespace lattice_group_box

using namespace lattice_group_box;

// The palette() roles take the colours from the button's own palette, so the look follows the
// desktop theme. The selectors match only tool buttons and push buttons; a check box passed here
// would look as before. Any style sheet the button already had is replaced.
void ShowCheckedClearly(QAbstractButton* button)
{
    button->setStyleSheet(QStringLiteral("QToolButton:checked, QPushButton:checked { background-color: "
                                         "palette(highlight); color: palette(highlighted-text); "
                                         "border: 1px solid palette(shadow); border-radius: 3px; }"));
}

// Every widget is a child of the box and is deleted with it. The grids for tools and cell are
// created without a parent and get their owner when they are added to the column, so each ordering
// below has to add both.
QGroupBox* BuildLatticeGroupBox(QWidget* parent, const TLatticeGroupBoxOptions& options)
{
    auto* box = Named(new QGroupBox(QStringLiteral("Set Reciprocal Lattice"), parent), "groupBox_2");
    QFont small = box->font();
    small.setPointSize(9);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(2);

    auto* tools = new QGridLayout;
    tools->setSpacing(1);
    const char* toolNames[3] = {"g1", "g2", "radius"};
    const char* toolTexts[3] = {"G1", "G2", "RO"};
    const char* indexNames[2][3] = {{"g1h", "g1k", "g1l"}, {"g2h", "g2k", "g2l"}};
    const char* indexTexts[2][3] = {{"1", "0", "0"}, {"0", "1", "0"}};
    // The row number ties the tables together: row 1, i = 1 gives the field "g2k" with the text
    // "1" in grid column 3. The starting indices are thus (1,0) for G1 and (0,1) for G2. Row 2 is
    // the radius, which has a value and a unit in place of index fields.
    for (int row = 0; row < 3; ++row) {
        auto* tool = Named(new QToolButton(box), toolNames[row]);
        tool->setText(QString::fromLatin1(toolTexts[row]));
        tool->setCheckable(true);
        ShowCheckedClearly(tool);
        tool->setMaximumHeight(21);
        tools->addWidget(tool, row, 0);
        tools->addItem(new QSpacerItem(40, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), row, 1);
        if (row < 2) {
            for (int i = 0; i < (options.thirdIndex ? 3 : 2); ++i) {
                QLineEdit* field = IndexField(indexNames[row][i], indexTexts[row][i], box);
                field->setFont(small);
                // The third index is created but disabled and hidden, so a lookup by name finds it
                // while the user sees only h and k.
                if (i == 2) {
                    field->setEnabled(false);
                    field->hide();
                }
                tools->addWidget(field, row, 2 + i);
            }
        } else {
            auto* value = Named(new QLabel(QStringLiteral("-"), box), "radiusValue");
            QFont f = value->font();
            f.setPointSize(11);
            value->setFont(f);
            value->setAlignment(Qt::AlignCenter);
            value->setFixedWidth(40);
            auto* unit = Named(new QLabel(QStringLiteral("1 / Px"), box), "radiusValueLabel");
            unit->setFont(small);
            unit->setFixedWidth(40);
            tools->addWidget(value, row, 2);
            tools->addWidget(unit, row, 3);
        }
    }

    auto* cell = new QGridLayout;
    cell->setSpacing(1);
    struct TRow {
        const char* caption;
        const char* value;
        const char* unitName;
        const char* unit;
    };
    const TRow rows[7] = {{"a* =   ", "aStar", "aStarLabel", "1/Px"}, {"b* =   ", "bStar", "bStarLabel", "1/Px"},
                          {"ga* =   ", "gammaStar", "label_9", "Deg."},  {nullptr, nullptr, nullptr, nullptr},
                          {"a =   ", "a", "aLabel", "Px"},                {"b =   ", "b", "bLabel", "Px"},
                          {"ga =   ", "gamma", "label_11", "Deg."}};
    for (int r = 0; r < 7; ++r) {
        // A row without a caption has no other strings either. It becomes an 8-pixel gap between
        // the reciprocal cell above and the real cell below.
        if (!rows[r].caption) {
            cell->addItem(new QSpacerItem(10, 8, QSizePolicy::Minimum, QSizePolicy::Fixed), r, 0);
            continue;
        }
        auto* caption = new QLabel(QString::fromLatin1(rows[r].caption), box);
        QFont f = caption->font();
        f.setPointSize(12);
        caption->setFont(f);
        auto* value = Named(new QLabel(QStringLiteral("-"), box), rows[r].value);
        value->setFont(small);
        auto* unit = Named(new QLabel(QString::fromLatin1(rows[r].unit), box), rows[r].unitName);
        unit->setFont(small);
        cell->addWidget(caption, r, 0);
        cell->addWidget(value, r, 1);
        cell->addWidget(unit, r, 2);
    }

    auto* showLattice = Named(new QCheckBox(QStringLiteral("Show Lattice"), box), "showLattice");
    auto* deleteLattice = Named(new QPushButton(QStringLiteral("Delete Lattice"), box), "deleteLattice");
    auto* findLattice = Named(new QPushButton(QStringLiteral("Refine  Lattice"), box), "findLattice");
    auto* reset = new QPushButton(QStringLiteral("Reset"), box);
    reset->setObjectName(options.resetName);
    // The list type is spelled out because the pointers have different types (a check box and push
    // buttons), from which a plain braced list could not be deduced. The next loop holds push
    // buttons only and needs no such help.
    for (QWidget* w : std::initializer_list<QWidget*>{showLattice, deleteLattice, findLattice, reset})
        w->setFont(small);
    for (QPushButton* b : {deleteLattice, findLattice, reset})
        b->setMinimumHeight(34);

    if (options.thirdIndex) {
        auto* three = Named(new QCheckBox(QStringLiteral("3 Index hkl vs hk"), box), "threeIndex");
        three->hide();
        column->addWidget(three);
    }
    // Both orders add the same tools, cell rows and buttons; the annotations check box exists only
    // in this one.
    if (options.toolsFirst) {
        column->addLayout(tools);
        if (options.showAnnotations) {
            auto* annotations = Named(new QCheckBox(QStringLiteral("Show Annotations"), box), "showAnnotations");
            annotations->setChecked(true);
            annotations->setFont(small);
            column->addWidget(annotations);
        }
        column->addWidget(reset);
        column->addWidget(findLattice);
        column->addWidget(deleteLattice);
        column->addWidget(showLattice);
        column->addLayout(cell);
    } else {
        column->addLayout(cell);
        column->addWidget(showLattice);
        column->addWidget(deleteLattice);
        column->addLayout(tools);
        column->addWidget(findLattice);
        column->addWidget(reset);
    }
    // The stretch takes up spare height, so the rows stay together at the top of a tall box.
    column->addStretch(1);
    // This has to come after all widgets exist, since it overrides the 9, 11 and 12 point sizes
    // set above. The box is set on its own because findChildren returns its descendants, at any
    // depth, but not the box itself.
    if (options.textPoints > 0) {
        SetPointSize(box, options.textPoints);
        for (QWidget* w : box->findChildren<QWidget*>())
            SetPointSize(w, options.textPoints);
    }
    return box;
}
