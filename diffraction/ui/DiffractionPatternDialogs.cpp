/*
 * Shows two modal forms for editing one record of diffraction pattern options. The constructors
 * fill the widgets from the record and give them object names, and the accept methods find them
 * again by those names, so a name must change in both places at once. Each accept method first
 * runs a shared reader that checks the divisors and stores the common fields, then stores its own
 * fields and closes the form. A refused number leaves the form open for correction.
 */
#include "diffraction/ui/DiffractionPatternDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "simulation/engine/DiffractionPatternOptions.h"

namespace DiffractionPatternDialogParts {
// Hands the widget back with its own type, so it can be created, named and used in one expression.
template <class W> W* Named(W* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

QCheckBox* Check(QLayout* into, QWidget* parent, const char* name, const QString& text, bool on)
{
    auto* c = Named(new QCheckBox(text, parent), name);
    c->setChecked(on);
    into->addWidget(c);
    return c;
}

// A checkable group with two exclusive choices; the first is checked when firstOn.
QGroupBox* Choice(QLayout* into, QWidget* parent, const char* name, const QString& title, bool on,
                  const char* first, const QString& firstText, const char* second, const QString& secondText,
                  bool firstOn)
{
    auto* g = Named(new QGroupBox(title, parent), name);
    // The group's own check mark is the option's on/off switch. Switching it off disables the two
    // radio buttons but keeps their choice, which is still read on OK.
    g->setCheckable(true);
    g->setChecked(on);
    auto* l = new QVBoxLayout(g);
    auto* a = Named(new QRadioButton(firstText, g), first);
    auto* b = Named(new QRadioButton(secondText, g), second);
    l->addWidget(a);
    l->addWidget(b);
    (firstOn ? a : b)->setChecked(true);
    into->addWidget(g);
    return g;
}

QLineEdit* Edit(QWidget* parent, const char* name, const QString& text)
{
    return Named(new QLineEdit(text, parent), name);
}

// Text that is not a number reads as 0, which PositiveOrAlert refuses for the divisors; other
// fields take the 0. The conversion expects a decimal point whatever the locale, so "1,5" also
// reads as 0. The name must belong to a line edit of the form, as the pointer is used at once.
double Number(QWidget* dialog, const char* name)
{
    return dialog->findChild<QLineEdit*>(QLatin1String(name))->text().trimmed().toDouble();
}

// An option may be a check box, a radio button or a checkable group, as displayAperture, showHKL3D
// and showHKL are in TDPDialog, so the three classes are tried in turn. A name found in none of
// them reads as false.
bool Checked(QWidget* dialog, const char* name)
{
    if (auto* c = dialog->findChild<QCheckBox*>(QLatin1String(name)))
        return c->isChecked();
    if (auto* r = dialog->findChild<QRadioButton*>(QLatin1String(name)))
        return r->isChecked();
    auto* g = dialog->findChild<QGroupBox*>(QLatin1String(name));
    return g && g->isChecked();
}

// QDialog::accept is virtual, so OK reaches the form's own accept, which can refuse the input and
// keep the form open. Cancel goes to reject and stores nothing.
QDialogButtonBox* Buttons(QDialog* dialog)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

// Numbers a pattern divides by: text that is not a positive number is refused.
bool PositiveOrAlert(double value, const char* what)
{
    if (value > 0)
        return true;
    ShowAlert(QStringLiteral("The %1 must be a positive number").arg(QLatin1String(what)));
    return false;
}
// The object names under which the two forms show the fields they share.
struct TSharedFieldNames {
    // The accept methods fill this struct by position, so the order of the members here must match
    // their brace lists.
    const char* maxG;
    const char* gaussianSpots;
    const char* threeDIndexing;
    // Names the radio button for real units, whichever place it has in its group.
    const char* realUnits;
};

// Checks the numbers a pattern divides by, then writes the fields both dialogs edit;
// false (the record untouched) after a refusal. maxG is taken when limiting, or always
// when it is positive and alwaysMaxG is set.
bool ReadSharedFields(QWidget* d, const TSharedFieldNames& names, bool alwaysMaxG, TDiffractionPatternOptions& o)
{
    const double camera = Number(d, "cameraLength"), maxG = Number(d, names.maxG);
    const bool limit = Checked(d, "limitGMax");
    // The largest g has to be positive only while the limit is on. The test stops at the first
    // refusal, so the user sees one alert at a time.
    if (!PositiveOrAlert(camera, "camera length") || (limit && !PositiveOrAlert(maxG, "largest g")))
        return false;
    o.cameraLength = float(camera);
    // With the limit off, a typed 2.5 is still stored for TDPDialog, which passes true, while the
    // other form keeps the old value. An empty field reads as 0 and is not stored.
    if (limit || (alwaysMaxG && maxG > 0))
        o.maxG = float(maxG);
    o.limitGMax = limit;
    o.displayAperture = Checked(d, "displayAperture");
    o.displayLaueCircle = Checked(d, "displayLaueCircle");
    o.gaussianSpots = Checked(d, names.gaussianSpots);
    o.showHKL = Checked(d, "showHKL");
    o.showDSpacings = Checked(d, "showDSpacings");
    o.threeDIndexing = Checked(d, names.threeDIndexing);
    o.realUnits = Checked(d, names.realUnits);
    return true;
}
} // namespace DiffractionPatternDialogParts

using namespace DiffractionPatternDialogParts;

TDPDialog::TDPDialog(TDiffractionPatternOptions& o, QWidget* parent) : QDialog(parent), fOptions(o)
{
    setObjectName(QStringLiteral("TDPDialog"));
    setWindowTitle(QStringLiteral("Diffraction Pattern Options"));
    resize(553, 281);
    auto* outer = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout();
    outer->addLayout(columns);
    auto* options = Named(new QGroupBox(QStringLiteral("Options"), this), "Options");
    auto* ol = new QVBoxLayout(options);
    // Three-dimensional indexing is the first choice here but the second in the other form, which
    // therefore passes the flag negated.
    Choice(ol, options, "showHKL", QStringLiteral("Show hkl"), o.showHKL, "showHKL3D",
           QStringLiteral("3D indexing (h,k,l)"), "showHKL2D", QStringLiteral("2D indexing (h\u2019,k\u2019,0)"),
           o.threeDIndexing);
    Check(ol, options, "displayAperture", QStringLiteral("Display Objective lens Aperture"), o.displayAperture);
    Check(ol, options, "gaussianDiffractionSpots", QStringLiteral("Gaussian Diffraction Spots"), o.gaussianSpots);
    // The reciprocal choice stands first, so it is checked when realUnits is off; accept reads the
    // second button, showDSpacingsReal.
    Choice(ol, options, "showDSpacings", QStringLiteral("Show d-spacings"), o.showDSpacings,
           "showDSpacingsReciprocal", QStringLiteral("In reciprocal units [\u00c5-1]"), "showDSpacingsReal",
           QStringLiteral("In real units [\u00c5]"), !o.realUnits);
    Check(ol, options, "displayLaueCircle", QStringLiteral("Display Laue Circle"), o.displayLaueCircle);
    columns->addWidget(options);
    auto* settings = Named(new QGroupBox(QStringLiteral("Settings"), this), "Settings");
    auto* form = new QFormLayout(settings);
    // accept reads these texts back, so the digits printed here set the precision that is kept: a
    // camera length of 800.4 shows as 800 and is stored as 800 on OK.
    form->addRow(QStringLiteral("Camera Length [mm]:"),
                 Edit(settings, "cameraLength", QString::asprintf("%.0f", double(o.cameraLength))));
    form->addRow(QStringLiteral("Divergence Angle [mrad]:"),
                 Edit(settings, "divergenceAngle", QString::asprintf("%.3f", double(o.divergenceAngle))));
    form->addRow(QStringLiteral("Min. Intensity to display 10-"),
                 Edit(settings, "minIntensity", QString::asprintf("%.1f", double(o.minIntensity))));
    auto* limit = Named(new QCheckBox(QStringLiteral("Display only g <= "), settings), "limitGMax");
    limit->setChecked(o.limitGMax);
    form->addRow(limit, Edit(settings, "maxG", QString::asprintf("%.2f", double(o.maxG))));
    columns->addWidget(settings);
    outer->addWidget(Buttons(this));
}

void TDPDialog::accept()
{
    // Returning without calling QDialog::accept keeps the form on screen after the alert.
    if (!ReadSharedFields(this, {"maxG", "gaussianDiffractionSpots", "showHKL3D", "showDSpacingsReal"}, true, fOptions))
        return;
    // These two are not divisors for the shared check, so they are taken as typed, with 0 for text
    // that is not a number.
    fOptions.minIntensity = float(Number(this, "minIntensity"));
    fOptions.divergenceAngle = float(Number(this, "divergenceAngle"));
    QDialog::accept();
}

TEditDiffractionPatternOptionsDialog::TEditDiffractionPatternOptionsDialog(TDiffractionPatternOptions& o,
                                                                           QWidget* parent)
    : QDialog(parent), fOptions(o)
{
    setObjectName(QStringLiteral("TEditDiffractionPatternOptionsDialog"));
    setWindowTitle(QStringLiteral("Fourier Transform Options"));
    auto* outer = new QVBoxLayout(this);
    auto* box = Named(new QGroupBox(QStringLiteral("Options"), this), "Options");
    auto* grid = new QHBoxLayout(box);
    auto* left = new QVBoxLayout();
    auto* right = new QVBoxLayout();
    grid->addLayout(left);
    grid->addLayout(right);
    Check(left, box, "gaussianSpots", QStringLiteral("Gaussian Diffraction Spots"), o.gaussianSpots);
    // Real units come first in this form, so the flag is passed as it stands.
    Choice(left, box, "showDSpacings", QStringLiteral("Show d-spacings"), o.showDSpacings, "realUnits",
           QStringLiteral("In real units [\u00c5]"), "reciprocalUnits", QStringLiteral("In reciprocal units [\u00c5-1]"),
           o.realUnits);
    Check(left, box, "displayAperture", QStringLiteral("Display Objective lens Aperture"), o.displayAperture);
    Choice(right, box, "showHKL", QStringLiteral("Show hkl"), o.showHKL, "twoDIndexing",
           QStringLiteral("2D indexing (h\u2019,k\u2019,0)"), "threeDIndexing", QStringLiteral("3D indexing (h,k,l)"),
           !o.threeDIndexing);
    // Sets two widgets side by side as one row of a column, used where a check box or label
    // belongs to an edit field.
    auto pair = [&](QVBoxLayout* into, QWidget* first, QWidget* second) {
        auto* row = new QHBoxLayout();
        row->addWidget(first);
        row->addWidget(second);
        into->addLayout(row);
    };
    auto* limit = Named(new QCheckBox(QStringLiteral("Display only g <="), box), "limitGMax");
    limit->setChecked(o.limitGMax);
    pair(right, limit, Edit(box, "gMax", QString::number(o.maxG, 'g', 6)));
    Check(right, box, "displayLaueCircle", QStringLiteral("Display Laue Circle"), o.displayLaueCircle);
    pair(right, new QLabel(QStringLiteral("Min. Intensity to display 10-"), box),
         Edit(box, "minIntensity", QString::number(o.minIntensity, 'g', 6)));
    Check(left, box, "createTable", QStringLiteral("Create Table"), o.createTable);
    auto* image = Named(new QCheckBox(QStringLiteral("Create Image - size:"), box), "createImage");
    image->setChecked(o.createImage);
    pair(left, image, Edit(box, "imageSize", QString::number(o.imageSize)));
    auto* lock = Named(new QCheckBox(QStringLiteral("Lock the Camera Length"), box), "lockCameraLength");
    lock->setChecked(o.lockCameraLength);
    pair(left, lock, Edit(box, "cameraLength", QString::number(o.cameraLength, 'g', 6)));
    outer->addWidget(box);
    outer->addWidget(Buttons(this));
    // Not resizable; larger only where a font needs more room than the form's.
    setFixedSize(QSize(504, 256).expandedTo(sizeHint()));
}

void TEditDiffractionPatternOptionsDialog::accept()
{
    if (!ReadSharedFields(this, {"gMax", "gaussianSpots", "threeDIndexing", "realUnits"}, false, fOptions))
        return;
    fOptions.createTable = Checked(this, "createTable");
    fOptions.lockCameraLength = Checked(this, "lockCameraLength");
    fOptions.createImage = Checked(this, "createImage");
    // Narrowed to float like the stored value before the two are compared; as a double, 0.1 would
    // differ from its own float and look like a change.
    const float minimum = float(Number(this, "minIntensity"));
    // Must come before the assignment below, after which both sides would be equal. It records
    // whether the intensity threshold was changed.
    fRecompute = minimum != fOptions.minIntensity;
    fOptions.minIntensity = minimum;
    // Fractions are cut, so 512.9 becomes 512. Of the sizes near the bounds, 256 and 8192 are
    // taken, while 255 and 8193 leave the old one.
    const int size = int(Number(this, "imageSize"));
    // Small sizes keep the old one; so do sizes whose working images would not fit in memory.
    if (size > 255 && size <= 8192)
        fOptions.imageSize = size;
    QDialog::accept();
}

// True means that accept ran to its end, so the options hold the new values; after Cancel they are
// as before. The title with the document's name replaces the one set by the constructor.
bool RunDPDialog(TDiffractionPatternOptions& options, const QString& documentName, QWidget* parent)
{
    TDPDialog dialog(options, parent);
    dialog.setWindowTitle(QStringLiteral("Set Diffraction Pattern Options for ") + documentName);
    return RunModalDialog(&dialog) == QDialog::Accepted;
}
