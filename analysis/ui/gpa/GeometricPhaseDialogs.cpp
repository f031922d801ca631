/*
 * Builds the four option dialogs of the geometric phase analysis and moves their values to and
 * from option structs. Each constructor fills its widgets from the struct passed in; each accept
 * reads them back through fOptions and then calls QDialog::accept, so the struct changes only on
 * OK. Widgets are not kept as members: the helpers give each one an object name at creation, and
 * accept finds it again by that name. The names in the constructor and in accept must therefore
 * match. The caller owns the struct, which has to outlive the dialog.
 */
#include "analysis/ui/gpa/GeometricPhaseDialogs.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

// Six significant digits without trailing zeros: 20.0 gives "20" and 0.123456789 gives "0.123457".
// A value shown and read back can therefore differ slightly from the one passed in.
QString GeometricPhaseNumberText(double value) { return QString::number(value, 'g', 6); }

namespace gpa_dialogs {

QDialogButtonBox* AddButtonBox(QDialog* dialog, QBoxLayout* layout)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    box->setObjectName(QStringLiteral("buttonBox"));
    // accept is virtual, so connecting to the QDialog member still runs the override of the actual
    // dialog. That is how OK comes to store the options.
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(box);
    return box;
}

// Every visible text is translated in the context of its dialog's class.
QString Tr(const char* context, const char* text) { return QCoreApplication::translate(context, text); }

// Works for widget classes whose constructor takes text and parent, here radio buttons and check
// boxes. The object name set here is what Find looks for later.
template <class W>
W* Named(QWidget* parent, const char* name, const QString& text)
{
    auto* w = new W(text, parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

QLineEdit* NamedEdit(QWidget* parent, const char* name, const QString& text)
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

// Searches children at any depth and gives null unless both the name and the class match. Most
// callers use the result without a test, so a renamed widget must be renamed in its lookups too.
template <class W>
W* Find(const QDialog* dialog, const char* name)
{
    return dialog->findChild<W*>(QLatin1String(name));
}

// Text as a float (0 when it is not a number); as a decimal integer (0 for
// anything else, fractions included), stored as a double.
float FloatOf(const QLineEdit* e) { return e ? e->text().toFloat() : 0.0f; }
double IntegerOf(const QLineEdit* e) { return e ? double(e->text().trimmed().toInt()) : 0.0; }

// The Miller-index rows: "g1" with h: and k: stacked, then "g2".
void AddIndexRows(const char* context, QWidget* parent, QGridLayout* grid, int row)
{
    // Both arrays are indexed by 2 * g + i: g = 1 with i = 0 gives entry 2, "g2H" with the text
    // "0". The object names must stay as they are, since ShowIndices and ReadIndices look them up.
    const char* names[4] = {"g1H", "g1K", "g2H", "g2K"};
    const char* texts[4] = {"1", "0", "0", "1"};
    for (int g = 0; g < 2; ++g) {
        // Each vector takes three columns: its label, the index label and the edit field. g1 fills
        // columns 0 to 2 and g2 columns 3 to 5, which is why the callers let their other rows span
        // 6. The label covers both index rows.
        grid->addWidget(new QLabel(Tr(context, g == 0 ? "g1" : "g2"), parent), row, 3 * g, 2, 1);
        for (int i = 0; i < 2; ++i) {
            grid->addWidget(new QLabel(Tr(context, i == 0 ? "h:" : "k:"), parent), row + i, 3 * g + 1);
            auto* edit = NamedEdit(parent, names[2 * g + i], QString::fromLatin1(texts[2 * g + i]));
            edit->setMaximumWidth(60);
            grid->addWidget(edit, row + i, 3 * g + 2);
        }
    }
}

// Replaces the texts AddIndexRows put in, so it has to run after the fields exist.
void ShowIndices(QDialog* d, double h1, double k1, double h2, double k2)
{
    Find<QLineEdit>(d, "g1H")->setText(GeometricPhaseNumberText(h1));
    Find<QLineEdit>(d, "g1K")->setText(GeometricPhaseNumberText(k1));
    Find<QLineEdit>(d, "g2H")->setText(GeometricPhaseNumberText(h2));
    Find<QLineEdit>(d, "g2K")->setText(GeometricPhaseNumberText(k2));
}

// Goes through IntegerOf, so only whole indices survive: "-1" is stored as -1.0, while "1.5" or an
// empty field is stored as 0.
void ReadIndices(const QDialog* d, double* h1, double* k1, double* h2, double* k2)
{
    *h1 = IntegerOf(Find<QLineEdit>(d, "g1H"));
    *k1 = IntegerOf(Find<QLineEdit>(d, "g1K"));
    *h2 = IntegerOf(Find<QLineEdit>(d, "g2H"));
    *k2 = IntegerOf(Find<QLineEdit>(d, "g2K"));
}

} // namespace gpa_dialogs


TCalculateGeometricPhaseDialog::TCalculateGeometricPhaseDialog(TGeometricPhaseOptions* options, QWidget* parent)
    : QDialog(parent), fOptions(options)
{
    const char* c = "TCalculateGeometricPhaseDialog";
    setObjectName(QLatin1String(c));
    setWindowTitle(gpa_dialogs::Tr(c, "Calculate Phase Image"));
    setFixedSize(315, 277);
    auto* layout = new QVBoxLayout(this);
    auto* maskBox = new QGroupBox(gpa_dialogs::Tr(c, "Type of Mask"), this);
    auto* maskRow = new QHBoxLayout(maskBox);
    auto* radios = new QVBoxLayout;
    // The three radio buttons share maskBox as parent. Qt makes radio buttons with the same parent
    // exclusive, so no button group is needed.
    radios->addWidget(gpa_dialogs::Named<QRadioButton>(maskBox, "sharpCircularMask", gpa_dialogs::Tr(c, "Sharp Circular Mask")));
    radios->addWidget(gpa_dialogs::Named<QRadioButton>(maskBox, "softCircularMask", gpa_dialogs::Tr(c, "Soft Circular Mask")));
    radios->addWidget(gpa_dialogs::Named<QRadioButton>(maskBox, "gaussianMask", gpa_dialogs::Tr(c, "Gaussian Mask")));
    maskRow->addLayout(radios);
    auto* radius = new QVBoxLayout;
    radius->addWidget(new QLabel(gpa_dialogs::Tr(c, "Radius / Sigma"), maskBox));
    auto* radiusRow = new QHBoxLayout;
    // Created empty and filled at the end of the constructor from the options.
    radiusRow->addWidget(gpa_dialogs::NamedEdit(maskBox, "maskRadius", QString()));
    radiusRow->addWidget(new QLabel(gpa_dialogs::Tr(c, "Px"), maskBox));
    radius->addLayout(radiusRow);
    radius->addStretch();
    maskRow->addLayout(radius);
    layout->addWidget(maskBox);
    auto* shows = new QGroupBox(gpa_dialogs::Tr(c, "Calculate and show the following images"), this);
    auto* showColumn = new QVBoxLayout(shows);
    showColumn->addWidget(gpa_dialogs::Named<QCheckBox>(shows, "phaseImage", gpa_dialogs::Tr(c, "Geometric Phase Image")));
    showColumn->addWidget(gpa_dialogs::Named<QCheckBox>(shows, "localGVector", gpa_dialogs::Tr(c, "x and y components of local g-vector")));
    showColumn->addWidget(gpa_dialogs::Named<QCheckBox>(shows, "amplitudeImage", gpa_dialogs::Tr(c, "Amplitude Image")));
    showColumn->addWidget(gpa_dialogs::Named<QCheckBox>(shows, "braggFilteredImage", gpa_dialogs::Tr(c, "Bragg Filtered Image")));
    layout->addWidget(shows);
    gpa_dialogs::AddButtonBox(this, layout);

    // Any type other than the two circular masks selects the Gaussian button, so one button is
    // checked from the start. accept falls back to the same choice.
    const char* radio = options->maskType == TGeometricPhaseOptions::kSharpCircularMask ? "sharpCircularMask"
                        : options->maskType == TGeometricPhaseOptions::kSoftCircularMask ? "softCircularMask"
                                                                                         : "gaussianMask";
    gpa_dialogs::Find<QRadioButton>(this, radio)->setChecked(true);
    gpa_dialogs::Find<QCheckBox>(this, "phaseImage")->setChecked(options->showPhaseImage);
    gpa_dialogs::Find<QCheckBox>(this, "localGVector")->setChecked(options->showLocalGVector);
    gpa_dialogs::Find<QCheckBox>(this, "amplitudeImage")->setChecked(options->showAmplitudeImage);
    gpa_dialogs::Find<QCheckBox>(this, "braggFilteredImage")->setChecked(options->showBraggFilteredImage);
    gpa_dialogs::Find<QLineEdit>(this, "maskRadius")->setText(GeometricPhaseNumberText(options->maskRadius));
}

void TCalculateGeometricPhaseDialog::accept()
{
    // Tests the two circular masks in turn; if neither is checked, the mask is Gaussian.
    fOptions->maskType = gpa_dialogs::Find<QRadioButton>(this, "sharpCircularMask")->isChecked() ? TGeometricPhaseOptions::kSharpCircularMask
                         : gpa_dialogs::Find<QRadioButton>(this, "softCircularMask")->isChecked()
                             ? TGeometricPhaseOptions::kSoftCircularMask
                             : TGeometricPhaseOptions::kGaussianMask;
    fOptions->showPhaseImage = gpa_dialogs::Find<QCheckBox>(this, "phaseImage")->isChecked();
    fOptions->showLocalGVector = gpa_dialogs::Find<QCheckBox>(this, "localGVector")->isChecked();
    fOptions->showAmplitudeImage = gpa_dialogs::Find<QCheckBox>(this, "amplitudeImage")->isChecked();
    fOptions->showBraggFilteredImage = gpa_dialogs::Find<QCheckBox>(this, "braggFilteredImage")->isChecked();
    // A text that is not a number gives a radius of 0.
    fOptions->maskRadius = gpa_dialogs::FloatOf(gpa_dialogs::Find<QLineEdit>(this, "maskRadius"));
    // Called last, because it closes the dialog with the result Accepted; by then the caller's
    // struct is complete.
    QDialog::accept();
}

TCalculateGeometricPhaseDisplacementDialog::TCalculateGeometricPhaseDisplacementDialog(
    TGeometricPhaseDisplacementOptions* options, QWidget* parent)
    : QDialog(parent), fOptions(options)
{
    const char* c = "TCalculateGeometricPhaseDisplacementDialog";
    setObjectName(QLatin1String(c));
    setWindowTitle(gpa_dialogs::Tr(c, "Calculate Displacements Options"));
    resize(358, 228);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(gpa_dialogs::Tr(c, "Calculate displacements in units of"), this);
    auto* grid = new QGridLayout(group);
    // The radio buttons span all six columns, so their long texts do not widen the narrow index
    // columns below. Both have group as parent, which makes them exclusive.
    grid->addWidget(gpa_dialogs::Named<QRadioButton>(group, "pictureCoordinates", gpa_dialogs::Tr(c, "Picture coordinates (x,y)")), 0, 0, 1, 6);
    grid->addWidget(gpa_dialogs::Named<QRadioButton>(group, "latticeCoordinates", gpa_dialogs::Tr(c, "Lattice parameters (a,b)")), 1, 0, 1, 6);
    grid->addWidget(new QLabel(gpa_dialogs::Tr(c, "Miller indices"), group), 2, 0, 1, 6);
    // Rows 0 to 2 are taken by the radio buttons and the caption, so the indices use rows 3 and 4.
    gpa_dialogs::AddIndexRows(c, group, grid, 3);
    layout->addWidget(group);
    gpa_dialogs::AddButtonBox(this, layout);
    // Any nonzero unit counts as lattice coordinates, so one of the two buttons is always checked
    // when the dialog opens.
    gpa_dialogs::Find<QRadioButton>(this, options->units != 0 ? "latticeCoordinates" : "pictureCoordinates")->setChecked(true);
    gpa_dialogs::ShowIndices(this, options->g1H, options->g1K, options->g2H, options->g2K);
}

void TCalculateGeometricPhaseDisplacementDialog::accept()
{
    // Only one button needs reading, since the two exclude each other and one starts checked.
    fOptions->units = gpa_dialogs::Find<QRadioButton>(this, "pictureCoordinates")->isChecked()
                          ? TGeometricPhaseDisplacementOptions::kPictureCoordinates
                          : TGeometricPhaseDisplacementOptions::kLatticeCoordinates;
    // The indices are stored for both units, also when picture coordinates are chosen.
    gpa_dialogs::ReadIndices(this, &fOptions->g1H, &fOptions->g1K, &fOptions->g2H, &fOptions->g2K);
    QDialog::accept();
}

TCalculateGeometricPhaseLatticeDialog::TCalculateGeometricPhaseLatticeDialog(TGeometricPhaseLatticeOptions* options,
                                                                             QWidget* parent)
    : QDialog(parent), fOptions(options)
{
    const char* c = "TCalculateGeometricPhaseLatticeDialog";
    setObjectName(QLatin1String(c));
    setWindowTitle(gpa_dialogs::Tr(c, "Lattice Parameter Options"));
    resize(364, 268);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(gpa_dialogs::Tr(c, "Calculate local lattice parameters"), this);
    auto* grid = new QGridLayout(group);
    auto* text = new QLabel(gpa_dialogs::Tr(c, "This calculates the lattice parameters a and b (x,y coordinates) at every position in "
                                  "the image. The vectors a and b are given by the miller indices of g1 and g2"),
                            group);
    // Without wrapping, the label would ask for the width of its whole text on one line.
    text->setWordWrap(true);
    grid->addWidget(text, 0, 0, 1, 6);
    grid->addWidget(new QLabel(gpa_dialogs::Tr(c, "Miller indices of the reciprocal vectors :"), group), 1, 0, 1, 6);
    // Starts at row 2, below the explanation and the caption, and uses rows 2 and 3.
    gpa_dialogs::AddIndexRows(c, group, grid, 2);
    layout->addWidget(group);
    gpa_dialogs::AddButtonBox(this, layout);
    gpa_dialogs::ShowIndices(this, options->g1H, options->g1K, options->g2H, options->g2K);
}

// This dialog has nothing but the four indices to store. Their order g1H, g1K, g2H, g2K must be
// the same here as in ShowIndices, because the parameters are all plain doubles and a swap would
// still compile.
void TCalculateGeometricPhaseLatticeDialog::accept()
{
    gpa_dialogs::ReadIndices(this, &fOptions->g1H, &fOptions->g1K, &fOptions->g2H, &fOptions->g2K);
    QDialog::accept();
}

TCalculateGeometricPhaseStrainDialog::TCalculateGeometricPhaseStrainDialog(TGeometricPhaseStrainOptions* options,
                                                                           QWidget* parent)
    : QDialog(parent), fOptions(options)
{
    const char* c = "TCalculateGeometricPhaseStrainDialog";
    setObjectName(QLatin1String(c));
    setWindowTitle(gpa_dialogs::Tr(c, "Calculate Strain Options"));
    setFixedSize(343, 204);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(gpa_dialogs::Tr(c, "Calculate and show the following images"), this);
    auto* column = new QVBoxLayout(group);
    // One row per check box: object name, visible text and starting state. A new output needs a
    // row here and a line in accept with the same name, otherwise its state is shown but not
    // stored.
    const struct {
        const char* name;
        const char* text;
        bool on;
    } boxes[] = {
        {"deformationMatrix", "Deformation Matrix D, (a',b') = D(a,b)", options->showDeformationMatrix},
        {"symmetricStrain", "Symmetric Strain Matrix E (exx,exy,eyy)", options->showSymmetricStrain},
        {"rigidRotation", "Rigid Rotation Angle \u03A9 (Asymmetric Matrix)", options->showRigidRotation},
        {"principalStrains", "Principal strain components e1,e2", options->showPrincipalStrains},
        {"principalStrainAngle", "Principal Strain Orientation Angle", options->showPrincipalStrainAngle},
    };
    for (const auto& b : boxes) {
        // The text is translated here, not in the table. translate reads it as UTF-8, so the omega
        // in the table needs a compiler that writes narrow strings in UTF-8.
        auto* box = gpa_dialogs::Named<QCheckBox>(group, b.name, gpa_dialogs::Tr(c, b.text));
        box->setChecked(b.on);
        column->addWidget(box);
    }
    layout->addWidget(group);
    gpa_dialogs::AddButtonBox(this, layout);
}

// Reads the boxes independently of each other, so any combination can be stored, including none.
void TCalculateGeometricPhaseStrainDialog::accept()
{
    fOptions->showDeformationMatrix = gpa_dialogs::Find<QCheckBox>(this, "deformationMatrix")->isChecked();
    fOptions->showSymmetricStrain = gpa_dialogs::Find<QCheckBox>(this, "symmetricStrain")->isChecked();
    fOptions->showRigidRotation = gpa_dialogs::Find<QCheckBox>(this, "rigidRotation")->isChecked();
    fOptions->showPrincipalStrains = gpa_dialogs::Find<QCheckBox>(this, "principalStrains")->isChecked();
    fOptions->showPrincipalStrainAngle = gpa_dialogs::Find<QCheckBox>(this, "principalStrainAngle")->isChecked();
    QDialog::accept();
}
