/*
 * Shows the values of one TMicroscope as text fields and stores them again when OK is pressed.
 * WriteFields converts stored units to displayed ones, the edit handlers keep dependent fields in
 * step while the user types, and accept reads the texts back, checks their ranges and stores them.
 * Fields are looked up by name in fFields, so the same string ties together creation, display and
 * reading. Typed voltages and phase-plate choices go into the microscope at once, since the centre
 * conversions need the current wavelength. fChanged marks edits that affect results; fEdited marks
 * changes of the name or the centres' tilts.
 */
#include "microscope/ui/TEditMicroscopeDialog.h"

#include "core/ui/DialogLayout.h"
#include "core/ui/WidgetText.h"

#include "core/Alerts.h"
#include "microscope/BeamTilt.h"
#include "microscope/TMicroscope.h"
#include "microscope/ui/MicroscopeWindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <array>
#include <cmath>

// Reads the number at the start of a text and ignores what follows: "200 kV" gives 200 and "5e"
// gives 5, because an exponent needs digits. Text with no leading number gives 0, including the
// "-" that centreHK_Edited shows for an impossible tilt. The decimal sign is a point, so "1,5"
// reads as 1.
double ReadLeadingDouble(const QString& text)
{
    // Static, so the pattern is compiled once and not at each keystroke.
    static const QRegularExpression number(
        QStringLiteral("^\\s*[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?"));
    const QRegularExpressionMatch m = number.match(text);
    // The match may include leading blanks, which are trimmed before the conversion.
    return m.hasMatch() ? m.captured(0).trimmed().toDouble() : 0.0;
}

namespace edit_microscope_dialog {

// A value is taken only when it differs from the stored one by more than 1 %.
bool Differs(double stored, double entered, bool byStored = false)
{
    // With 0 entered there is nothing to divide by, so any nonzero stored value counts as
    // different and a field can be cleared to 0.
    if (entered == 0)
        return stored != 0;
    // The difference is relative to the entered value unless byStored asks for the stored one.
    // Stored 200 and entered 201 give 1/201, about 0.5 %, which is no change; entered 203 gives
    // about 1.5 % and is one.
    const double divisor = byStored ? stored : entered;
    // Reached with byStored and a stored 0: a nonzero entry then replaces it.
    if (divisor == 0)
        return true;
    return std::fabs(stored - entered) / std::fabs(divisor) > 0.01;
}

} // namespace edit_microscope_dialog

namespace emd = edit_microscope_dialog;

// Builds the form, brings the microscope's derived values up to date, fills the fields and
// connects the handlers last, so that filling sets off none of them. The microscope is held by
// reference and the context supplies optional items: the cell, gMax, the strong-beam flag and the
// callbacks.
TEditMicroscopeDialog::TEditMicroscopeDialog(TMicroscope& microscope, const TMicroscopeDialogContext& context,
                                             QWidget* parent)
    : QDialog(parent), fMicroscope(microscope), fContext(context)
{
    setWindowTitle(QStringLiteral("Microscope Parameters"));
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Microscope and Lens Parameters"), this);
    outer->addWidget(group);
    auto* columns = new QHBoxLayout(group);
    auto* g = new QGridLayout;
    columns->addLayout(g);
    auto* right = new QVBoxLayout;
    columns->addLayout(right);
    // The texts hold characters such as the ångström sign, hence the UTF-8 conversion.
    const auto label = [](const char* text, QWidget* parent, Qt::Alignment align = Qt::AlignLeft) {
        auto* l = new QLabel(QString::fromUtf8(text), parent);
        l->setAlignment(align | Qt::AlignVCenter);
        return l;
    };
    // Creates a line edit and registers it in fFields. WriteFields and accept use the looked-up
    // pointer without a null check, so a name they use must be created here under exactly the same
    // spelling.
    const auto field = [this](const char* name, QWidget* parent) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QLatin1String(name));
        e->setMinimumWidth(56);
        e->setMaximumWidth(80);
        fFields[QLatin1String(name)] = e;
        return e;
    };
    fName = new QComboBox(group);
    fName->setObjectName(QStringLiteral("microscopeName"));
    fName->setFocusPolicy(Qt::ClickFocus);
    // Item 0 is the microscope being edited and the separator takes index 1, so stored list
    // entries start at index 2. selectMicroscope relies on this offset.
    fName->addItem(QString::fromStdString(microscope.name));
    fName->insertSeparator(1);
    if (const QList<TMicroscopeListEntry>* list = MicroscopeStore().list)
        for (const TMicroscopeListEntry& e : *list)
            fName->addItem(e.name);
    g->addWidget(label("Microscope", group), 0, 0);
    g->addWidget(fName, 0, 1, 1, 4);
    g->addWidget(label("Voltage [kV]", group), 1, 0);
    g->addWidget(field("voltage", group), 1, 1);
    g->addWidget(label("Cs(5) [mm]", group), 1, 2);
    g->addWidget(label("Cs(3) [mm]", group, Qt::AlignRight), 2, 0);
    g->addWidget(field("cs3", group), 2, 1);
    g->addWidget(field("cs5", group), 2, 2);
    g->addWidget(label("Convergence angle [mrad]", group), 3, 0);
    g->addWidget(field("divergence", group), 3, 1);
    g->addWidget(label("Spread of defocus [\u00c5]", group), 4, 0);
    g->addWidget(field("spreadOfFocus", group), 4, 1);
    g->addWidget(label("Defocus (beg,inc,end) [\u00c5]", group), 5, 0);
    g->addWidget(field("focusStart", group), 5, 1);
    g->addWidget(field("focusIncrement", group), 5, 2);
    g->addWidget(field("focusEnd", group), 5, 3);
    g->addWidget(label("Obj. apert. rad. [\u00c5-1]:", group), 6, 0);
    auto* radii = new QHBoxLayout;
    radii->addWidget(label("Inner", group, Qt::AlignRight));
    radii->addWidget(field("objectiveApertureInner", group));
    radii->addWidget(label("Outer", group, Qt::AlignRight));
    radii->addWidget(field("objectiveApertureOuter", group));
    g->addLayout(radii, 6, 1, 1, 4);
    fPlate = new QComboBox(group);
    fPlate->setObjectName(QStringLiteral("phaseplate"));
    // The order matters: setPhasePlateState and RefreshPhasePlateBox use index 1 for inactive and
    // 2 for active.
    fPlate->addItems({QStringLiteral("None"), QStringLiteral("Inactive"), QStringLiteral("Active")});
    auto* editPlate = new QPushButton(QStringLiteral("Set/Edit..."), group);
    editPlate->setObjectName(QStringLiteral("editPhasePlate"));
    g->addWidget(label("Phase Plate   ", group), 7, 0);
    g->addWidget(fPlate, 7, 1);
    g->addWidget(editPlate, 7, 2);
    g->addWidget(label("Minimum Intensity to be included in the Lens: 10 ** -", group), 8, 0, 1, 2);
    g->addWidget(field("minimumLensIntensity", group), 8, 2);
    fStrong = new QCheckBox(QStringLiteral("Strong central beam"), group);
    fStrong->setObjectName(QStringLiteral("strongCentralBeam"));
    // Without a flag to write to, the box stays disabled and accept skips it.
    fStrong->setEnabled(context.strongCentralBeam != nullptr);
    g->addWidget(fStrong, 9, 0);
    int c = 1;
    for (const char* heading : {"h", "k", "Mag.", "Angle\u00b0"})
        g->addWidget(label(heading, group, Qt::AlignHCenter), 9, c++);
    // The names in each row follow the headings above them: h, k, magnitude, angle. They fill
    // columns 1 to 4 of rows 10 and 11.
    const std::pair<const char*, std::array<const char*, 4>> centres[] = {
        {"Center of Obj. Lens Aperture ",
         {"apertureCenterH", "apertureCenterK", "apertureCenterTilt", "apertureCenterAngle"}},
        {"Center of the Optic Axis         ", {"opticAxisH", "opticAxisK", "opticAxisTilt", "opticAxisAngle"}},
    };
    int r = 10;
    for (const auto& [text, names] : centres) {
        g->addWidget(label(text, group), r, 0);
        c = 1;
        for (const char* name : names)
            g->addWidget(field(name, group), r, c++);
        ++r;
    }

    auto* aberrations = new QGroupBox(QStringLiteral("Astigmatism [\u00c5] / Coma"), group);
    auto* a = new QGridLayout(aberrations);
    a->addWidget(label("Magnitude", aberrations, Qt::AlignHCenter), 0, 1);
    a->addWidget(label("Angle [\u00b0]\nw/horiz.", aberrations, Qt::AlignHCenter), 0, 2);
    const std::pair<const char*, std::array<const char*, 2>> kinds[] = {
        {"Two Fold", {"astigmatism2FoldMagnitude", "astigmatism2FoldAngle"}},
        {"Three Fold", {"astigmatism3FoldMagnitude", "astigmatism3FoldAngle"}},
        {"Coma", {"comaMagnitude", "comaAngle"}},
    };
    r = 1;
    for (const auto& [text, names] : kinds) {
        a->addWidget(label(text, aberrations), r, 0);
        a->addWidget(field(names[0], aberrations), r, 1);
        a->addWidget(field(names[1], aberrations), r, 2);
        ++r;
    }
    right->addWidget(aberrations);
    auto* vibration = new QGroupBox(QStringLiteral("Mechanical Vibration [\u00c5]"), group);
    auto* v = new QGridLayout(vibration);
    v->addWidget(label("Sigma along (a,b)", vibration), 0, 0);
    v->addWidget(field("vibrationSigmaA", vibration), 0, 1);
    v->addWidget(field("vibrationSigmaB", vibration), 0, 2);
    v->addWidget(label("Angle with x-axis [\u00b0]", vibration), 1, 0);
    v->addWidget(field("vibrationAngle", vibration), 1, 1);
    right->addWidget(vibration);
    right->addStretch();
    SetPointSize(group, 8);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    outer->addWidget(box);

    // Centres: tilt and azimuth follow h and k through the simulation cell.
    if (context.cell)
        RederiveCentreTilts(microscope, *context.cell);
    // Keeps the outer aperture just inside gMax when it reaches beyond it: gMax 2.0 with a radius
    // of 2.5 gives 1.98. A gMax of 0 or less sets no limit.
    if (context.gMax > 0 && context.gMax < microscope.objectiveApertureOuter)
        microscope.objectiveApertureOuter = 0.99f * context.gMax;
    // Must come after the tilts and the aperture are adjusted, or the fields would show the
    // earlier values and accept would read those back.
    WriteFields();
    RefreshPhasePlateBox();
    if (context.strongCentralBeam)
        fStrong->setChecked(*context.strongCentralBeam == 1);

    connect(fName, &QComboBox::currentIndexChanged, this, &TEditMicroscopeDialog::selectMicroscope);
    connect(fPlate, &QComboBox::currentIndexChanged, this, &TEditMicroscopeDialog::setPhasePlateState);
    // textEdited is sent for typing but not for setText. The handlers can therefore write into
    // each other's fields without calling one another in a loop.
    connect(Field("voltage"), &QLineEdit::textEdited, this, &TEditMicroscopeDialog::voltage_Edited);
    connect(Field("focusStart"), &QLineEdit::textEdited, this, &TEditMicroscopeDialog::focusStart_Edited);
    connect(Field("focusIncrement"), &QLineEdit::textEdited, this, &TEditMicroscopeDialog::focusIncrement_Edited);
    // An empty field is ignored here and in the three loops below, so clearing a field to type a
    // new number leaves its partner fields alone.
    for (const char* n : {"apertureCenterH", "apertureCenterK"})
        connect(Field(n), &QLineEdit::textEdited, this, [this](const QString& t) {
            if (!t.isEmpty())
                centreHK_Edited(true);
        });
    for (const char* n : {"opticAxisH", "opticAxisK"})
        connect(Field(n), &QLineEdit::textEdited, this, [this](const QString& t) {
            if (!t.isEmpty())
                centreHK_Edited(false);
        });
    for (const char* n : {"apertureCenterTilt", "apertureCenterAngle"})
        connect(Field(n), &QLineEdit::textEdited, this, [this](const QString& t) {
            if (!t.isEmpty())
                centreTilt_Edited(true);
        });
    for (const char* n : {"opticAxisTilt", "opticAxisAngle"})
        connect(Field(n), &QLineEdit::textEdited, this, [this](const QString& t) {
            if (!t.isEmpty())
                centreTilt_Edited(false);
        });
    connect(editPlate, &QPushButton::clicked, this, &TEditMicroscopeDialog::editPhasePlateConfiguration);
    // OK goes to this class's accept, which closes the dialog once the checks have passed.
    connect(box, &QDialogButtonBox::accepted, this, &TEditMicroscopeDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    ResizeToForm(this, QSize(705, 396));
}

// Returns null for a name that was not registered.
QLineEdit* TEditMicroscopeDialog::Field(const char* name) const
{
    auto it = fFields.find(QLatin1String(name));
    return it == fFields.end() ? nullptr : it->second;
}

// Fills the fields from the microscope in display units: Cs from ångström to mm (1.2e7 becomes
// 1.2000), divergence and tilts from radians to mrad. The formats round, and accept's 1 % rule
// absorbs small rounding: a cs3 of 1.23456e7 shows as 1.2346, reads back about 0.003 % off and is
// left as stored.
void TEditMicroscopeDialog::WriteFields()
{
    const TMicroscope& m = fMicroscope;
    auto set = [this](const char* name, const char* format, double v) {
        Field(name)->setText(QString::asprintf(format, v));
    };
    set("voltage", "%.0f", m.voltage);
    set("cs3", "%.4f", m.cs3 * 1e-7);
    set("cs5", "%.1f", m.cs5 * 1e-7);
    set("divergence", "%.2f", m.divergence * 1000.0);
    set("spreadOfFocus", "%.0f", m.focusSpread);
    set("objectiveApertureInner", "%.3f", m.objectiveApertureInner);
    set("objectiveApertureOuter", "%.3f", m.objectiveApertureOuter);
    set("focusStart", "%.0f", m.focus);
    set("focusEnd", "%.0f", m.focusEnd);
    set("focusIncrement", "%.0f", m.focusIncrement);
    set("apertureCenterH", "%.2f", m.apertureCenterH);
    set("apertureCenterK", "%.2f", m.apertureCenterK);
    set("apertureCenterTilt", "%.2f", m.apertureCenterTilt * 1000.0);
    set("apertureCenterAngle", "%.1f", m.apertureCenterAngle);
    set("opticAxisH", "%.2f", m.opticAxisH);
    set("opticAxisK", "%.2f", m.opticAxisK);
    set("opticAxisTilt", "%.2f", m.opticAxisTilt * 1000.0);
    set("opticAxisAngle", "%.1f", m.opticAxisAngle);
    set("vibrationSigmaA", "%.2f", m.vibrationSigmaA);
    set("vibrationSigmaB", "%.2f", m.vibrationSigmaB);
    set("vibrationAngle", "%.1f", m.vibrationAngle);
    set("astigmatism2FoldMagnitude", "%.0f", m.astigmatism2FoldMagnitude);
    set("astigmatism2FoldAngle", "%.1f", m.astigmatism2FoldAngle);
    set("astigmatism3FoldMagnitude", "%.0f", m.astigmatism3FoldMagnitude);
    set("astigmatism3FoldAngle", "%.1f", m.astigmatism3FoldAngle);
    set("comaMagnitude", "%.0f", m.comaMagnitude);
    set("comaAngle", "%.1f", m.comaAngle);
    set("minimumLensIntensity", "%.1f", m.minimumLensIntensity);
}

// Makes the combo box match the microscope's plate. With a plate present, item 0 reads "Defined"
// and the selection shows its state; without one, item 0 reads "None" and is selected.
void TEditMicroscopeDialog::RefreshPhasePlateBox()
{
    // currentIndexChanged is also sent for changes made by code. Unblocked, it would run
    // setPhasePlateState and mark the microscope as changed by a mere refresh.
    const bool blocked = fPlate->blockSignals(true);
    if (fMicroscope.phasePlate) {
        fPlate->setItemText(0, QStringLiteral("Defined"));
        fPlate->setCurrentIndex(fMicroscope.phasePlate->active ? 2 : 1);
    } else {
        fPlate->setItemText(0, QStringLiteral("None"));
        fPlate->setCurrentIndex(0);
    }
    // Restores the earlier blocking state instead of forcing signals on.
    fPlate->blockSignals(blocked);
}

// Switches an existing plate on for index 2 and off for the others. A plate is not created here;
// that is left to the editor, so without one the choice has no effect on the microscope.
void TEditMicroscopeDialog::setPhasePlateState(int index)
{
    if (!fMicroscope.phasePlate)
        return;
    fMicroscope.phasePlate->active = index == 2;
    fChanged = true;
}

void TEditMicroscopeDialog::editPhasePlateConfiguration()
{
    // A callback in the context takes the place of the standard editor. Either one reports whether
    // it changed anything.
    const bool changed = fContext.editPhasePlate ? fContext.editPhasePlate(fMicroscope)
                                                 : RunPhasePlateEditorForCell(fMicroscope, fContext.cell, this);
    // Joined with the old flag so that an unchanged visit to the editor doesn't erase earlier
    // changes.
    fChanged = fChanged || changed;
    RefreshPhasePlateBox();
}

// Copies the main lens values of the chosen entry into the fields. The microscope itself is
// untouched until accept, and as setText sends no textEdited, voltage_Edited does not run.
void TEditMicroscopeDialog::selectMicroscope(int index)
{
    auto g = [](double v) { return QString::number(v, 'g', 6); };
    // Going back to item 0 shows the microscope's own stored values again, converted to display
    // units as in WriteFields.
    if (index == 0) {
        Field("voltage")->setText(g(fMicroscope.voltage));
        Field("cs3")->setText(g(fMicroscope.cs3 * 1e-7));
        Field("cs5")->setText(g(fMicroscope.cs5 * 1e-7));
        Field("spreadOfFocus")->setText(g(fMicroscope.focusSpread));
        Field("divergence")->setText(g(fMicroscope.divergence * 1000.0));
        Field("objectiveApertureOuter")->setText(g(fMicroscope.objectiveApertureOuter));
        return;
    }
    const QList<TMicroscopeListEntry>* list = MicroscopeStore().list;
    // Rejects the separator, a cleared selection (-1), a missing list and an index past its end.
    if (index < 2 || !list || index - 2 >= list->size())
        return;
    // Index 2 is entry 0. List entries are already in display units, so they are copied without
    // the factors used above.
    const TMicroscopeListEntry& e = (*list)[index - 2];
    Field("voltage")->setText(g(e.voltage));
    Field("cs3")->setText(g(e.cs));
    Field("cs5")->setText(g(e.cs5));
    Field("spreadOfFocus")->setText(g(e.focusSpread));
    Field("divergence")->setText(g(e.divergence));
    Field("objectiveApertureOuter")->setText(g(e.aperture));
}

// Stores the voltage as it is typed, so "200" passes through 2, 20 and 200, with the wavelength
// following each step. fChanged must be set here because accept will then find the voltage already
// stored and see no difference.
void TEditMicroscopeDialog::voltage_Edited(const QString& text)
{
    if (text.isEmpty())
        return;
    const double v = ReadLeadingDouble(text);
    // A half-typed text such as "." reads as 0 and keeps the previous voltage and wavelength.
    if (!(v > 0))
        return;
    fMicroscope.voltage = float(v);
    fMicroscope.UpdateWavelength();
    fChanged = true;
    // The relation between h, k and tilt depends on the wavelength, so centres entered for the old
    // voltage are reset in the fields.
    for (const char* n : {"apertureCenterH", "apertureCenterK", "apertureCenterTilt", "apertureCenterAngle",
                          "opticAxisH", "opticAxisK", "opticAxisTilt", "opticAxisAngle"})
        Field(n)->setText(QStringLiteral("0"));
}

// While the increment text begins with 0 there is no focus series, and the end follows the start.
// With "10" in the increment field the end is left alone.
void TEditMicroscopeDialog::focusStart_Edited(const QString& text)
{
    if (!text.isEmpty() && Field("focusIncrement")->text().startsWith(QLatin1Char('0')))
        Field("focusEnd")->setText(text);
}

// Starting the increment with 0 ends the series, so the end is set back to the start, matching
// what accept stores for a zero increment.
void TEditMicroscopeDialog::focusIncrement_Edited(const QString& text)
{
    if (!text.isEmpty() && text.startsWith(QLatin1Char('0')))
        Field("focusEnd")->setText(Field("focusStart")->text());
}

// Converts h and k of one centre to tilt and azimuth; aperture picks which centre. Both are read
// from the fields, since either may just have been typed. Without a cell or a positive wavelength
// the conversion is undefined and the fields stay as they are.
void TEditMicroscopeDialog::centreHK_Edited(bool aperture)
{
    if (!fContext.cell || !(fMicroscope.wavelength > 0))
        return;
    const QString p = aperture ? QStringLiteral("apertureCenter") : QStringLiteral("opticAxis");
    const float h = float(ReadLeadingDouble(fFields[p + QLatin1Char('H')]->text()));
    const float k = float(ReadLeadingDouble(fFields[p + QLatin1Char('K')]->text()));
    const float tilt = ComputeTiltAngleFromHK(h, k, fMicroscope.wavelength, *fContext.cell);
    // Beyond the Ewald sphere (lambda |g| > 1) there is no tilt to show.
    fFields[p + QStringLiteral("Tilt")]->setText(std::isfinite(tilt) ? QString::asprintf("%.2f", tilt * 1000.0)
                                                                      : QStringLiteral("-"));
    fFields[p + (aperture ? QStringLiteral("Angle") : QStringLiteral("Angle"))]->setText(
        QString::asprintf("%.1f", double(ComputeAzimuthFromHK(h, k, *fContext.cell))));
}

// The reverse of centreHK_Edited: takes tilt in mrad and azimuth in degrees and fills in h and k.
// It has the same need for a cell and a wavelength.
void TEditMicroscopeDialog::centreTilt_Edited(bool aperture)
{
    if (!fContext.cell || !(fMicroscope.wavelength > 0))
        return;
    const QString p = aperture ? QStringLiteral("apertureCenter") : QStringLiteral("opticAxis");
    // From mrad to radians, the unit in which tilts are stored.
    const double tilt = ReadLeadingDouble(fFields[p + QStringLiteral("Tilt")]->text()) * 0.001;
    const double azimuth = ReadLeadingDouble(fFields[p + QStringLiteral("Angle")]->text());
    double h = 0, k = 0;
    ComputeHKFromTiltAndAzimuth(tilt, azimuth, fMicroscope.wavelength, *fContext.cell, &h, &k);
    fFields[p + QLatin1Char('H')]->setText(QString::asprintf("%.2f", h));
    fFields[p + QLatin1Char('K')]->setText(QString::asprintf("%.2f", k));
}

// Shows the message and returns false. accept discards that result and returns before
// QDialog::accept, which keeps the dialog open for a correction.
bool TEditMicroscopeDialog::Fail(const char* message)
{
    ShowAlert(message);
    return false;
}

// Reads the fields group by group, converts them to stored units and stores what differs. A value
// outside its range ends the call with a message.
void TEditMicroscopeDialog::accept()
{
    TMicroscope& m = fMicroscope;
    auto read = [this](const char* name) { return ReadLeadingDouble(Field(name)->text()); };
    // Stores a value that passes the Differs test, sets fChanged and tells the caller whether it
    // did, so that dependent values can be updated. Smaller differences leave the stored value
    // with its full precision.
    auto take = [this](float& stored, double entered, bool byStored = false) {
        if (emd::Differs(stored, entered, byStored)) {
            stored = float(entered);
            fChanged = true;
            return true;
        }
        return false;
    };
    // The name and the centres' tilts are stored without calling for new results.
    const std::string name = fName->currentText().toStdString();
    fEdited = fEdited || name != m.name;
    m.name = name;
    const double voltage = read("voltage");
    // 0 kV has no wavelength; the range starts above 0.
    if (!(voltage > 0) || voltage > 10000)
        return void(Fail("Improper Value for the Voltage"));
    // The wavelength is derived from the voltage and has to be recomputed whenever a new one is
    // stored.
    if (take(m.voltage, voltage, true))
        m.UpdateWavelength();
    const double cs = read("cs3");
    if (cs < -100 || cs > 100)
        return void(Fail("Improper Value for Cs"));
    // The range check above is in mm; the factor 1e7 turns mm into the stored ångström.
    take(m.cs3, cs * 1e7);
    take(m.cs5, read("cs5") * 1e7);
    const double spread = read("spreadOfFocus");
    if (spread < 0 || spread > 1000)
        return void(Fail("Improper Value for Spread of Defocus"));
    take(m.focusSpread, spread);
    const double div = read("divergence");
    if (div < 0 || div > 50)
        return void(Fail("Improper Value for Divergence"));
    take(m.divergence, div * 0.001);
    const double inner = read("objectiveApertureInner");
    if (inner < 0)
        return void(Fail("Use Positive Value for Inner Lens Aperture"));
    if (inner > 100)
        return void(Fail("Please Use Min Aperture Size of 0.0\u00c5-1"));
    take(m.objectiveApertureInner, inner);
    take(m.objectiveApertureOuter, read("objectiveApertureOuter"));
    const double b = read("focusStart"), e = read("focusEnd"), i = read("focusIncrement");
    if (b < -100000 || b > 100000)
        return void(Fail("Improper Value for Beginning Defocus"));
    // Collects whether start or increment changed, since the end must then be settled again even
    // if its own field did not change.
    bool series = take(m.focus, b);
    if (e < -100000 || e > 100000)
        return void(Fail("Improper Value for Final Defocus"));
    // The increment must point from start to end: -400 to -800 needs a negative step. A step of 0
    // passes and is dealt with below.
    if ((e > b && i < 0) || (b > e && i > 0))
        return void(Fail("Improper Value for Defocus Increment"));
    // take stands first so that it runs even when series is already true; the other way round the
    // new increment would not be stored.
    series = take(m.focusIncrement, i) || series;
    // take works on a copy, so it can detect a new end and set fChanged while the value to store
    // is decided below.
    float end = m.focusEnd;
    if (take(end, e) || series) {
        // No increment means a single focus: start -500, end -900 and step 0 store -500 as the
        // end. Conversely, equal start and end clear the increment, so a step of 100 from -500 to
        // -500 becomes 0.
        m.focusEnd = m.focusIncrement == 0 ? m.focus : float(e);
        if (m.focusEnd == m.focus)
            m.focusIncrement = 0;
        // Called after start, end and increment agree, so the listener sees a consistent range.
        if (fContext.updateDefocusRange)
            fContext.updateDefocusRange();
    }
    for (const char* prefix : {"apertureCenter", "opticAxis"}) {
        const bool aperture = prefix[0] == 'a';
        const double h = read(aperture ? "apertureCenterH" : "opticAxisH");
        const double k = read(aperture ? "apertureCenterK" : "opticAxisK");
        if (std::fabs(h) > 1000 || std::fabs(k) > 1000)
            return void(Fail(aperture ? "Improper Value for Center of Aperture" : "Improper Value for Center of Optic Axis"));
        float& sh = aperture ? m.apertureCenterH : m.opticAxisH;
        float& sk = aperture ? m.apertureCenterK : m.opticAxisK;
        // The centre is held a second time in double precision. Each component is written along
        // with its float, so both copies come from the same entry.
        double* copy = aperture ? m.apertureCenterHK : m.opticAxisHK;
        if (take(sh, h))
            copy[0] = h;
        if (take(sk, k))
            copy[1] = k;
        // References into the microscope. Tilt and angle bypass take and its 1 % rule and set
        // fEdited instead of fChanged.
        double& tilt = aperture ? m.apertureCenterTilt : m.opticAxisTilt;
        double& angle = aperture ? m.apertureCenterAngle : m.opticAxisAngle;
        const double mrad = read(aperture ? "apertureCenterTilt" : "opticAxisTilt");
        const double degrees = read(aperture ? "apertureCenterAngle" : "opticAxisAngle");
        // A value only rounded for its field is no edit.
        fEdited = fEdited || QString::asprintf("%.2f", tilt * 1000.0) != QString::asprintf("%.2f", mrad)
                  || QString::asprintf("%.1f", angle) != QString::asprintf("%.1f", degrees);
        // Stored after the comparison above, which needs the old values.
        tilt = mrad * 0.001;
        angle = degrees;
    }
    const double va = read("vibrationSigmaA"), vb = read("vibrationSigmaB"), vang = read("vibrationAngle");
    if (va < 0 || va > 10 || vb < 0 || vb > 10 || std::fabs(vang) > 360)
        return void(Fail("Improper Value for Vibration"));
    take(m.vibrationSigmaA, va);
    take(m.vibrationSigmaB, vb);
    take(m.vibrationAngle, vang);
    // One table row ties the two field names to the members they fill and to the message, so the
    // three aberrations share one loop.
    struct TAberration {
        const char* magnitude;
        const char* angle;
        float* storedMagnitude;
        float* storedAngle;
        const char* message;
    };
    const TAberration aberrations[] = {
        {"astigmatism2FoldMagnitude", "astigmatism2FoldAngle", &m.astigmatism2FoldMagnitude, &m.astigmatism2FoldAngle,
         "Improper Value for 2-fold astigmatism"},
        {"astigmatism3FoldMagnitude", "astigmatism3FoldAngle", &m.astigmatism3FoldMagnitude, &m.astigmatism3FoldAngle,
         "Improper Value for 3-fold astigmatism"},
        {"comaMagnitude", "comaAngle", &m.comaMagnitude, &m.comaAngle, "Improper Value Coma"},
    };
    for (const TAberration& a : aberrations) {
        const double mag = read(a.magnitude), ang = read(a.angle);
        // Magnitude and angle are both checked before either is stored, so a bad angle doesn't
        // leave a new magnitude with the old direction.
        if (mag < 0 || mag > 10000000 || std::fabs(ang) > 360)
            return void(Fail(a.message));
        take(*a.storedMagnitude, mag);
        take(*a.storedAngle, ang);
    }
    const double minimum = read("minimumLensIntensity");
    if (minimum < 0.1 || minimum > 16)
        return void(Fail("Improper Value for min intensity"));
    // Compared exactly, not by the 1 % rule, because the value is an exponent of ten and small
    // steps count: going from 8 to 8.05 is 0.6 % but is stored. The comparison is in float, since
    // a double 3.3 would differ from the stored float 3.3.
    if (float(minimum) != m.minimumLensIntensity) {
        m.minimumLensIntensity = float(minimum);
        fChanged = true;
    }
    if (fContext.strongCentralBeam) {
        const int flag = fStrong->isChecked() ? 1 : 0;
        // The flag belongs to the opener and is written through the context's pointer when the box
        // disagrees with it.
        if (flag != *fContext.strongCentralBeam) {
            *fContext.strongCentralBeam = flag;
            fChanged = true;
        }
    }
    // Reached after all the checks have passed; closes the dialog with the accepted result.
    QDialog::accept();
}
