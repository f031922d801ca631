/*
 * Edits the program's angle-search settings in a form. One table links the object name of each
 * number field to its settings member, and both the constructor and accept loop over it, so
 * showing and storing cover the same fields. The constructor builds the controls first and then
 * fills them. accept writes the settings only once the number fields have passed their check, and
 * Cancel closes the dialog without writing.
 */
#include "diffraction/ui/TAngleSearchDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "simulation/dialogs/DialogFields.h"
#include "diffraction/AngleSearch.h"

namespace angle_search_dialog {
// value is a pointer to member: s.*f.value reads or writes that member of whichever settings
// object s is.
struct TNumberField {
    const char* name;
    double TAngleSearchSettings::*value;
};
// The names must match those given to AddEdit letter for letter, angleToletanse included, because
// the edits are looked up by them. A new number field needs a row here and an edit in the
// constructor.
const TNumberField kFields[] = {
    {"angle", &TAngleSearchSettings::angle},
    {"angleToletanse", &TAngleSearchSettings::angleToletanse},
    {"ratio", &TAngleSearchSettings::ratio},
    {"ratioTolerance", &TAngleSearchSettings::ratioTolerance},
    {"spacing1", &TAngleSearchSettings::spacing1},
    {"spacing1Tolerance", &TAngleSearchSettings::spacing1Tolerance},
    {"spacing2", &TAngleSearchSettings::spacing2},
    {"spacing2Tolerance", &TAngleSearchSettings::spacing2Tolerance},
};
// The position is the stored searchMethod: 0 for the angle alone, 1 for angle and ratio, 2 for
// angle and measured values. methodTexts and methodRows follow the same order.
const char* const kMethods[3] = {"radioButton", "radioButton_2", "radioButton_3"};
} // namespace angle_search_dialog

TAngleSearchDialog::TAngleSearchDialog(QWidget* parent) : QDialog(parent)
{
    using namespace angle_search_dialog;
    using namespace SimulationDialogFields;
    setObjectName(QStringLiteral("TAngleSearchDialog"));
    setWindowTitle(QStringLiteral("Search for Reflections based on Angles"));
    setFixedSize(524, 394);
    auto* outer = new QVBoxLayout(this);
    auto* target = new QGroupBox(QStringLiteral("Search for specified Angle"), this);
    target->setObjectName(QStringLiteral("groupBox_2"));
    auto* tg = new QGridLayout(target);
    AddLabel(tg, QStringLiteral("Angle between Reflections"), 0, 0, target);
    AddEdit(tg, "angle", 0, 1, target);
    AddLabel(tg, QStringLiteral("\u00b0"), 0, 2, target);
    AddLabel(tg, QStringLiteral("Tolerance"), 1, 0, target);
    AddEdit(tg, "angleToletanse", 1, 1, target);
    AddLabel(tg, QStringLiteral("\u00b0"), 1, 2, target);
    auto* exclude = new QCheckBox(QStringLiteral("Exclude Kinematically Forbidden Reflections"), target);
    exclude->setObjectName(QStringLiteral("checkBox"));
    tg->addWidget(exclude, 2, 0, 1, 3);
    outer->addWidget(target);

    auto* method = new QGroupBox(QStringLiteral("Search Method"), this);
    method->setObjectName(QStringLiteral("groupBox"));
    auto* mg = new QGridLayout(method);
    auto* group = new QButtonGroup(this);
    const char* methodTexts[3] = {"Search Based Only on Desired Angle", "Use Angle && Ratio",  // "&&": an ampersand, not a mnemonic
                                  "Use Angle and Measured Values"};
    // The gaps leave room for the fields of each method: rows 2 and 3 for the ratio, rows 5 to 8
    // for the two spacings.
    const int methodRows[3] = {0, 1, 4};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(QLatin1String(methodTexts[i]), method);
        b->setObjectName(QLatin1String(kMethods[i]));
        group->addButton(b, i);
        mg->addWidget(b, methodRows[i], 0, 1, 3);
    }
    struct TRow {
        const char* label;
        const char* field;
        const char* unit;
        int row;
    } rows[] = {{"Measured d-spacing Ratio", "ratio", "", 2},
                {"Tolerance", "ratioTolerance", "%", 3},
                {"Measured d-spacing 1", "spacing1", "\u00c5", 5},
                {"Tolerance", "spacing1Tolerance", "%", 6},
                {"Measured d-spacing 2", "spacing2", "\u00c5", 7},
                {"Tolerance", "spacing2Tolerance", "%", 8}};
    for (const TRow& r : rows) {
        AddLabel(mg, QString::fromUtf8(r.label), r.row, 0, method);
        AddEdit(mg, r.field, r.row, 1, method);
        // The unit may be the angstrom sign, which takes more than one byte in UTF-8, so a Latin-1
        // conversion would garble it.
        AddLabel(mg, QString::fromUtf8(r.unit), r.row, 2, method);
    }
    outer->addWidget(method);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TAngleSearchDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);

    const TAngleSearchSettings& s = AngleSearchSettings();
    exclude->setChecked(s.excludeForbidden);
    // An index outside 0 to 2 leaves the buttons as they are. If none is checked at OK, accept
    // keeps the stored searchMethod.
    if (s.searchMethod >= 0 && s.searchMethod < 3)
        Find<QRadioButton>(this, kMethods[s.searchMethod])->setChecked(true);
    // Shown with two decimals, so 12.5 appears as 12.50.
    for (const TNumberField& f : kFields)
        SetShown(Find<QLineEdit>(this, f.name), Format("%.2f", s.*f.value));
}

void TAngleSearchDialog::accept()
{
    using namespace angle_search_dialog;
    using namespace SimulationDialogFields;
    // Comes before the first write, so a refused field leaves all the settings as they were and
    // the dialog open.
    if (!NumberFieldsAccepted(this))
        return;
    // A reference and not a copy: the assignments below change the shared settings directly.
    TAngleSearchSettings& s = AngleSearchSettings();
    s.excludeForbidden = Find<QCheckBox>(this, "checkBox")->isChecked();
    for (int i = 0; i < 3; ++i)
        if (Find<QRadioButton>(this, kMethods[i])->isChecked()) {
            s.searchMethod = i;
            break;
        }
    // The numbers of all three methods are stored, including those the chosen method does not use.
    for (const TNumberField& f : kFields)
        s.*f.value = LeadingNumber(Find<QLineEdit>(this, f.name)->text());
    QDialog::accept();
}
