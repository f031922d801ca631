/*
 * Lets the user type a viewing direction as u v w or, for hexagonal axes, as u v t w, and hands it
 * back in three-index form. The constructor converts the caller's direction for display,
 * ReadDirection parses, checks and converts back, and accept copies the result into the caller's
 * array only if all checks passed. RunSetViewDirectionDialog gives the dialog a local copy, so the
 * crystal changes only after OK.
 */
#include "crystal/ui/TSetViewDirectionDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Alerts.h"
#include "core/CrystalIndices.h"
#include "core/ui/DialogRunner.h"
#include "crystal/model/TCrystal.h"

TSetViewDirectionDialog::TSetViewDirectionDialog(double* direction, QWidget* parent, bool fourIndex)
    : QDialog(parent), fDirection(direction), fFourIndex(fourIndex)
{
    setObjectName(QStringLiteral("TSetViewDirectionDialog"));
    setWindowTitle(QStringLiteral("Set The View"));
    auto* grid = new QGridLayout(this);
    auto* title = new QLabel(QStringLiteral("Viewing Direction"), this);
    title->setObjectName(QStringLiteral("label_4"));
    grid->addWidget(title, 0, 0, 1, 8);
    const char* labels[3] = {"label", "label_2", "label_3"};
    const char* names[3] = {"zoneAxisU", "zoneAxisV", "zoneAxisW"};
    const char* letters[3] = {"u", "v", "w"};
    // Shown values: the direction itself, or its four indices (u, v, w, t).
    double shown[4] = {0, 0, 0, 0};
    if (direction) {
        // In both cases slots 0 to 2 hold u, v, w, matching fFields; the extra t sits in slot 3
        // and has its own field, fT.
        if (fourIndex)
            ThreeToFourIndex(direction, shown);
        else
            std::memcpy(shown, direction, 3 * sizeof(double));
    }
    auto field = [this](double value, const char* name) {
        // Up to six significant digits, so a fractional direction reads back as it was.
        auto* e = new QLineEdit(QString::number(value, 'g', 6), this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    int column = 0;
    for (int i = 0; i < 3; ++i) {
        // Puts t between v and w on screen, giving the usual order u v t w, while w keeps index 2
        // in the arrays.
        if (fourIndex && i == 2) {
            auto* l = new QLabel(QStringLiteral("t"), this);
            l->setObjectName(QStringLiteral("labelT"));
            fT = field(shown[3], "zoneAxisT");
            grid->addWidget(l, 1, column++);
            grid->addWidget(fT, 1, column++);
        }
        auto* l = new QLabel(QString::fromLatin1(letters[i]), this);
        l->setObjectName(QString::fromLatin1(labels[i]));
        fFields[i] = field(shown[i], names[i]);
        grid->addWidget(l, 1, column++);
        grid->addWidget(fFields[i], 1, column++);
    }
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    connect(box, &QDialogButtonBox::accepted, this, &TSetViewDirectionDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // column now counts a label and a field per index, 6 or 8 in all, so the buttons span the full
    // row.
    grid->addWidget(box, 2, 0, 1, column);
    resize(fourIndex ? 420 : 350, 99);
}

// Stops at the first problem with an alert and leaves uvw untouched. Only a complete, non-zero
// direction is written out.
bool TSetViewDirectionDialog::ReadDirection(double uvw[3])
{
    auto read = [](const QLineEdit* e, char letter, double& v) {
        bool ok = false;
        v = e->text().trimmed().toDouble(&ok);
        if (ok && std::isfinite(v))
            return true;
        ShowAlert(QStringLiteral("The %1 index of the view direction is not a number.").arg(QLatin1Char(letter)));
        return false;
    };
    double v[3];
    for (int i = 0; i < 3; ++i)
        if (!read(fFields[i], "uvw"[i], v[i]))
            return false;
    if (fFourIndex) {
        // For u = 1 and v = 1, t must be -2; entering -1.9 leaves a sum of 0.1, far above the
        // tolerance of 0.000002. The tolerance grows with the size of u and v, to allow for
        // rounding in large values.
        double t = 0;
        if (!read(fT, 't', t))
            return false;
        // The four indices are redundant: a t that disagrees is a typing slip, not a direction.
        if (std::fabs(v[0] + v[1] + t) > 1e-6 * std::max(1.0, std::fabs(v[0]) + std::fabs(v[1]))) {
            ShowAlert(QStringLiteral("In [u v t w] the third index t must be -(u + v)."));
            return false;
        }
        double three[4];
        // t is not passed on: after the check above it adds nothing to u and v.
        FourToThreeIndex(v, three);
        std::memcpy(v, three, sizeof v);
    }
    // Tested after the conversion, so it covers both input forms.
    if (v[0] == 0 && v[1] == 0 && v[2] == 0) {
        ShowAlert(QStringLiteral("The view direction cannot be [0 0 0]."));
        return false;
    }
    // The size is taken from v because uvw is a pointer here, and sizeof uvw would not give the
    // size of three doubles.
    std::memcpy(uvw, v, sizeof v);
    return true;
}

void TSetViewDirectionDialog::accept()
{
    double v[3];
    if (!ReadDirection(v))
        return;
    // A null array is allowed; the input is then checked but stored nowhere. Otherwise the array
    // must outlive the dialog, and only its first three elements are written.
    if (fDirection)
        for (int i = 0; i < 3; ++i)
            fDirection[i] = v[i];
    QDialog::accept();
}

bool RunSetViewDirectionDialog(TCrystal& crystal, QWidget* parent)
{
    double direction[4];
    // Copies four doubles, so zoneAxis must hold at least that many. The dialog rewrites the first
    // three, and the fourth goes back to SetZoneAxis as it was.
    std::memcpy(direction, crystal.zoneAxis, sizeof direction);
    TSetViewDirectionDialog dialog(direction, parent, crystal.hexagonalAxes);
    if (RunModalDialog(&dialog) != QDialog::Accepted)
        return false;
    crystal.SetZoneAxis(direction);
    crystal.ComputeProjectionExtent();
    crystal.CenterInView();
    return true;
}
