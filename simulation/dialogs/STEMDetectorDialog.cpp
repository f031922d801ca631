/*
 * Builds the detector form in the constructor and gives it no behaviour beyond closing on OK or
 * Cancel. The radii and the display limit come from one helper that fixes their range, step and
 * two decimals. No pointer to a control is kept: each input carries an object name, and that name
 * is how code outside the constructor can find it and read its value. Renaming one therefore
 * breaks its readers without a compile error.
 */
#include "simulation/dialogs/STEMDetectorDialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace STEMDetectorDialogParts {

// The owner becomes the Qt parent and deletes the box. The range starts at 0, so negative radii
// cannot be entered, and values are rounded to two decimals. With high at 99.99 an entry of 120 is
// not accepted.
QDoubleSpinBox* Box(QWidget* owner, const char* name, double high, double step, int maxWidth)
{
    auto* box = new QDoubleSpinBox(owner);
    box->setObjectName(QLatin1String(name));
    box->setRange(0.0, high);
    box->setSingleStep(step);
    box->setDecimals(2);
    // Zero means no limit on the width.
    if (maxWidth > 0)
        box->setMaximumWidth(maxWidth);
    return box;
}

} // namespace STEMDetectorDialogParts

TSTEMDetectorDialog::TSTEMDetectorDialog(QWidget* parent) : QDialog(parent)
{
    using STEMDetectorDialogParts::Box;
    setObjectName(QStringLiteral("TSTEMDetectorDialog"));
    setWindowTitle(QStringLiteral("STEM Detector Configuration"));
    resize(691, 488);
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("widget"));
    view->setFixedSize(400, 400);
    auto* segments = new QSpinBox(this);
    segments->setObjectName(QStringLiteral("numberSegments"));
    segments->setRange(0, 99);
    segments->setMaximumWidth(80);
    auto* rotate = new QPushButton(QStringLiteral("Rotate Segments"), this);
    rotate->setObjectName(QStringLiteral("rotateArms"));
    auto* angle = new QLineEdit(QStringLiteral("10"), this);
    angle->setObjectName(QStringLiteral("rotateAngle"));
    angle->setMaximumWidth(46);
    auto* right = new QGridLayout;
    // Labels are made without a parent. They get one when their layout is joined to the dialog's
    // outer layout at the end, so a layout left out there would leave its labels without an owner.
    right->addWidget(new QLabel(QStringLiteral("Number of Segments")), 0, 0);
    right->addWidget(segments, 0, 1);
    right->addWidget(rotate, 1, 0);
    right->addWidget(angle, 1, 1);
    right->addWidget(new QLabel(QStringLiteral("[Deg.]")), 1, 2);
    right->addWidget(new QLabel(QStringLiteral("Display G-Max [1/Å]")), 2, 0);
    right->addWidget(Box(this, "gMaxArms", 99.99, 1.0, 0), 2, 1);
    right->setRowStretch(3, 1);
    auto* radii = new QGridLayout;
    radii->addWidget(new QLabel(QStringLiteral("R1 of Detector [1/Å]")), 0, 0);
    radii->addWidget(Box(this, "innerRadiusInverseAngstrom", 10.0, 0.1, 65), 0, 1);
    radii->addWidget(new QLabel(QStringLiteral("R1 of Detector [mrad]")), 0, 2);
    radii->addWidget(Box(this, "innerRadiusMilliRadians", 99.99, 1.0, 65), 0, 3);
    radii->addWidget(new QLabel(QStringLiteral("R2 of Detector [1/Å]")), 1, 0);
    radii->addWidget(Box(this, "outerRadiusInverseAngstrom", 10.0, 0.1, 65), 1, 1);
    radii->addWidget(new QLabel(QStringLiteral("R2 of Detector [mrad]")), 1, 2);
    radii->addWidget(Box(this, "outerRadiusMilliRadians", 99.99, 1.0, 65), 1, 3);
    auto* left = new QVBoxLayout;
    left->addWidget(view);
    left->addLayout(radii);
    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addLayout(right);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addWidget(buttons, 0, Qt::AlignRight);
}
