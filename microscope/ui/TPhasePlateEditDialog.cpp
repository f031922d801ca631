/*
 * Turns edits in the boxes and text fields into changes of a private plate copy and paints that
 * copy in two previews. The constructor connects the slots first and then fills the boxes, so
 * filling them already runs the setters. The plate setters do nothing without a plate, adjust
 * dependent boxes where needed and set fChanged. The previews hold a bare pointer to the copy, so
 * whatever replaces or frees it must hand them the new pointer before the next paint. accept()
 * moves a changed copy into the microscope.
 */
#include "microscope/ui/TPhasePlateEditDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSpinBox>
#include <cmath>

namespace phase_plate_dialog {

// Text that is no number, such as an empty field, reads as 0, so callers cannot tell it from a
// typed 0: rotateArms then does nothing, while SetAngle stores an angle of 0.
float ReadNumber(const QString& text)
{
    bool ok = false;
    const float v = text.trimmed().toFloat(&ok);
    return ok ? v : 0.0f;
}

// Builds a throwaway plate of the same dimensions and takes the angles its constructor set.
// armCount must already hold the new count, as that is what the constructor is given. All four
// slots are overwritten, so hand-typed angles are lost.
void DefaultAngles(TPhasePlate& plate)
{
    const TPhasePlate fresh(plate.phaseShift, plate.innerRadius, plate.outerRadius, plate.armCount,
                            plate.arms[0].width);
    for (int i = 0; i < 4; ++i)
        plate.arms[i].angle = fresh.arms[i].angle;
}

// Rounds for display only: 33.75 shows as 34 while the plate keeps 33.75 until the field is
// edited.
QString AngleText(float a) { return QString::asprintf("%.0f", double(a)); }

} // namespace phase_plate_dialog

namespace ppd = phase_plate_dialog;

TPhasePlatePreview::TPhasePlatePreview(bool arms, QWidget* parent) : QWidget(parent), fArms(arms)
{
    setObjectName(arms ? QStringLiteral("armDisplay") : QStringLiteral("diskDisplay"));
    // SetGMax alone works out fScale from width(), so a preview that could be resized would need
    // the scale computed again.
    setFixedSize(256, 256);
}

void TPhasePlatePreview::SetGMax(float g)
{
    // Written as a negation so that NaN is refused too. A refused range leaves the previous range
    // and scale in force, and the division below never sees zero.
    if (!(g > 0.0001f))
        return;
    fGMax = g;
    // Pixels per unit of G: a G-Max of 0.2 spreads 0.4 over 256 pixels, which gives 640.
    fScale = float(width()) / (2 * g);
    update();
}

// Keeps its own copy, so the specimen need not outlive the call. No repaint is requested here; the
// constructor calls SetGMax afterwards, which does that.
void TPhasePlatePreview::SetLattice(const TNonLinearSpecimen* specimen, float wavelength)
{
    fHasLattice = specimen != nullptr;
    if (specimen)
        fLattice = *specimen;
    fWavelength = wavelength;
}

void TPhasePlatePreview::setOverlaySpotPattern(bool on)
{
    fOverlay = on;
    update();
}

void TPhasePlatePreview::DrawSpots(QPainter& p) const
{
    // Needs a lattice with extent; a missing crystal draws nothing.
    if (!fHasLattice || !(fLattice.aStar > 0) || !(fLattice.bStar > 0) || !(fWavelength > 0))
        return;
    // The clamp keeps a cosine slightly beyond 1 from turning into NaN. A cosine of 0 gives 90
    // degrees and beta 0, so the a* rows lie horizontal; other angles tilt them by beta, while b*
    // stays vertical.
    const double gammaStar = std::acos(std::clamp(fLattice.cosGammaStar, -1.0, 1.0));
    const double beta = M_PI / 2 - gammaStar;
    // The spot radius is 0.0005 / wavelength in units of G, then scaled: a wavelength of 0.025
    // gives 0.02, and at 640 pixels per unit that is 12.8, rounded to 13 pixels.
    const int r = int(std::lround(fScale * 0.0005 / fWavelength));
    // Steps are counted over twice G-Max: 0.4 with an aStar of 0.05 gives 8, so j runs from -8 to
    // 7. The cap of 200 bounds the number of ellipses when the lattice is very fine.
    const int na = std::min(200, int(2 * fGMax / fLattice.aStar));
    const int nb = std::min(200, int(2 * fGMax / fLattice.bStar));
    const QPointF o = QRectF(rect()).center();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 255, 127));
    for (int i = -nb; i < nb; ++i)
        for (int j = -na; j < na; ++j) {
            const int x = int(o.x() + j * fLattice.aStar * std::cos(beta) * fScale);
            const int y = int(o.y() + (j * fLattice.aStar * std::sin(beta) + i * fLattice.bStar) * fScale);
            p.drawEllipse(QPoint(x, y), r, r);
        }
}

void TPhasePlatePreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(Qt::black);
    // A one-pixel pen draws the right and bottom lines just past the rectangle's size, so it is
    // shrunk by one to stay visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.fillRect(rect().adjusted(1, 1, -1, -1), Qt::white);
    if (!fPlate)
        return;
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPointF c(width() / 2.0, height() / 2.0);
    if (fArms && fPlate->armCount > 0 && fPlate->outerRadius > 0) {
        const double w = fPlate->arms[0].width, R2 = fPlate->outerRadius;
        // F is the distance from the centre to a corner of the view, so an arm at any angle runs
        // off the edge.
        const double F = std::sqrt(2.0) * fGMax;
        // Half the angle the arm's width covers at R2, and below it at F; using both keeps the
        // sides parallel. A width of 0.01 at R2 0.02 gives asin(0.25), about 14.5 degrees, which
        // puts the corner 0.005 off the axis. The minimum keeps asin defined for a width above the
        // diameter.
        const double e = std::asin(std::min(1.0, w / (2 * R2)));
        const double f = std::asin(std::min(1.0, w / (2 * F)));
        auto at = [&](double phi, double r) {
            // Screen y grows downwards, so the sine is subtracted and angles count
            // counterclockwise from the right.
            return QPointF(c.x() + r * fScale * std::cos(phi), c.y() - r * fScale * std::sin(phi));
        };
        for (int i = 0; i < fPlate->armCount && i < 4; ++i) {
            const double t = fPlate->arms[i].angle * M_PI / 180.0;
            QPainterPath path(at(t + e, R2));
            path.lineTo(at(t + f, F));
            path.lineTo(at(t - f, F));
            path.lineTo(at(t - e, R2));
            path.closeSubpath();
            // Only the stroked outline is filled, so the inside of an arm stays white.
            QPainterPathStroker stroker(p.pen());
            p.fillPath(stroker.createStroke(path), Qt::black);
        }
    }
    // Painted back to front: the black disk covers the arms' inner ends, and the grey disk on top
    // of it leaves the ring from R1 to R2 black.
    const double r2 = std::round(fPlate->outerRadius * fScale), r1 = fPlate->innerRadius * fScale;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(c, r2, r2);
    p.setBrush(QColor::fromRgbF(0.6f, 0.6f, 0.6f));
    p.drawEllipse(c, r1, r1);
    p.setPen(Qt::black);
    if (fOverlay)
        DrawSpots(p);
}

TPhasePlateEditDialog::TPhasePlateEditDialog(TMicroscope& microscope, const TNonLinearSpecimen* specimen,
                                             QWidget* parent)
    : QDialog(parent), fMicroscope(microscope)
{
    setWindowTitle(QStringLiteral("Phase Plate Creator Dialog"));
    auto* g = new QGridLayout(this);
    g->setContentsMargins(9, 9, 9, 9); // two 256-pixel previews side by side in the form's 547 pixels
    auto spin = [&](const char* name, double lo, double hi, int decimals, double step) {
        auto* s = new QDoubleSpinBox(this);
        s->setObjectName(QLatin1String(name));
        s->setRange(lo, hi);
        s->setDecimals(decimals);
        s->setSingleStep(step);
        s->setMaximumWidth(65);
        return s;
    };
    auto label = [&](const QString& text) { return new QLabel(text, this); };
    g->addWidget(label(QStringLiteral("Phase Plate Disk")), 0, 0, 1, 2, Qt::AlignHCenter);
    g->addWidget(label(QStringLiteral("Phase Plate Arms")), 0, 2, 1, 2, Qt::AlignHCenter);
    fDisk = new TPhasePlatePreview(false, this);
    fArmsView = new TPhasePlatePreview(true, this);
    g->addWidget(fDisk, 1, 0, 1, 2);
    g->addWidget(fArmsView, 1, 2, 1, 2);
    fGMaxDisk = spin("gMaxDisk", 0, 1, 2, 0.01);
    fGMaxArms = spin("gMaxArms", 0, 1, 2, 0.01);
    fShift = spin("phaseShift", 0, 2, 2, 0.1);
    fInner = spin("innerRadius", 0, 1, 3, 0.001);
    fOuter = spin("outerRadius", 0, 1, 3, 0.001);
    fWidth = spin("widthArm", 0, 1, 3, 0.001);
    fCount = new QSpinBox(this);
    fCount->setObjectName(QStringLiteral("numberArms"));
    fCount->setRange(0, 4);
    g->addWidget(label(QStringLiteral("Display G-Max [1/\u00c5]")), 2, 0);
    g->addWidget(fGMaxDisk, 2, 1);
    g->addWidget(label(QStringLiteral("Display G-Max [1/\u00c5]")), 2, 2);
    g->addWidget(fGMaxArms, 2, 3);
    g->addWidget(label(QStringLiteral("Phase Shift in units of \u03c0")), 3, 0);
    g->addWidget(fShift, 3, 1);
    g->addWidget(label(QStringLiteral("R1 of Phase Plate [1/\u00c5]")), 4, 0);
    g->addWidget(fInner, 4, 1);
    g->addWidget(label(QStringLiteral("R2 of Phase Plate [1/\u00c5]")), 5, 0);
    g->addWidget(fOuter, 5, 1);
    auto* overlay = new QCheckBox(QStringLiteral("Overlay Simple Spot Pattern"), this);
    overlay->setObjectName(QStringLiteral("overlaySpotPattern"));
    g->addWidget(overlay, 6, 0, 1, 2);
    fDelete = new QPushButton(QStringLiteral("Delete"), this);
    fDelete->setObjectName(QStringLiteral("deletePhasePlate"));
    fCreate = new QPushButton(QStringLiteral("Create PhasePlate"), this);
    fCreate->setObjectName(QStringLiteral("createPhasePlate"));
    g->addWidget(fDelete, 7, 0);
    g->addWidget(fCreate, 7, 1);
    g->addWidget(label(QStringLiteral("Number of Arms")), 3, 2);
    g->addWidget(fCount, 3, 3);
    g->addWidget(label(QStringLiteral("Width of Arms [1/\u00c5]")), 4, 2);
    g->addWidget(fWidth, 4, 3);
    fRotateButton = new QPushButton(QStringLiteral("Rotate Arms"), this);
    fRotateButton->setObjectName(QStringLiteral("rotateArms"));
    fRotate = new QLineEdit(QStringLiteral("10"), this);
    fRotate->setObjectName(QStringLiteral("rotateAngle"));
    fRotate->setMaximumWidth(46);
    auto* rotateRow = new QHBoxLayout;
    rotateRow->addWidget(fRotate);
    rotateRow->addWidget(label(QStringLiteral("[Deg.]")));
    g->addWidget(fRotateButton, 5, 2);
    g->addLayout(rotateRow, 5, 3);
    for (int i = 0; i < 4; ++i) {
        fAngleLabel[size_t(i)] = label(QStringLiteral("Angle Arm %1").arg(i + 1));
        fAngleLabel[size_t(i)]->setObjectName(QStringLiteral("angleLabel%1").arg(i + 1));
        fAngle[size_t(i)] = new QLineEdit(QStringLiteral("10"), this);
        fAngle[size_t(i)]->setObjectName(QStringLiteral("arm%1Angle").arg(i + 1));
        fAngle[size_t(i)]->setMaximumWidth(46);
        g->addWidget(fAngleLabel[size_t(i)], 6 + i, 2);
        g->addWidget(fAngle[size_t(i)], 6 + i, 3);
    }
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    g->addWidget(box, 10, 0, 1, 4, Qt::AlignRight);

    setFixedSize(547, 536);
    connect(fShift, &QDoubleSpinBox::valueChanged, this, &TPhasePlateEditDialog::setPhaseShift);
    connect(fInner, &QDoubleSpinBox::valueChanged, this, &TPhasePlateEditDialog::setInnerRadius);
    connect(fOuter, &QDoubleSpinBox::valueChanged, this, &TPhasePlateEditDialog::setOuterRadius);
    connect(fWidth, &QDoubleSpinBox::valueChanged, this, &TPhasePlateEditDialog::setArmWidth);
    connect(fGMaxDisk, &QDoubleSpinBox::valueChanged, this, &TPhasePlateEditDialog::setDisplay1GMax);
    connect(fGMaxArms, &QDoubleSpinBox::valueChanged, this, &TPhasePlateEditDialog::setDisplay2GMax);
    connect(fCount, &QSpinBox::valueChanged, this, &TPhasePlateEditDialog::setNumberArms);
    // textEdited fires for typing only, so the rounded text that ShowAngles sets is not read back
    // into the plate.
    connect(fAngle[0], &QLineEdit::textEdited, this, &TPhasePlateEditDialog::setAngle1);
    connect(fAngle[1], &QLineEdit::textEdited, this, &TPhasePlateEditDialog::setAngle2);
    connect(fAngle[2], &QLineEdit::textEdited, this, &TPhasePlateEditDialog::setAngle3);
    connect(fAngle[3], &QLineEdit::textEdited, this, &TPhasePlateEditDialog::setAngle4);
    connect(overlay, &QCheckBox::clicked, fDisk, &TPhasePlatePreview::setOverlaySpotPattern);
    connect(overlay, &QCheckBox::clicked, fArmsView, &TPhasePlatePreview::setOverlaySpotPattern);
    connect(fDelete, &QPushButton::clicked, this, &TPhasePlateEditDialog::deletePlate);
    connect(fCreate, &QPushButton::clicked, this, &TPhasePlateEditDialog::createPlate);
    connect(fRotateButton, &QPushButton::clicked, this, &TPhasePlateEditDialog::rotateArms);
    connect(box, &QDialogButtonBox::accepted, this, &TPhasePlateEditDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    if (microscope.phasePlate)
        fPlate = std::make_unique<TPhasePlate>(*microscope.phasePlate);
    if (fPlate) {
        // Read everything before touching a box: each setValue can run a slot that writes the
        // box's rounded value into fPlate or adjusts another dimension. A plate without arms
        // offers a width of 0.01.
        const float width = fPlate->armCount > 0 ? fPlate->arms[0].width : 0.01f;
        const float shift = fPlate->phaseShift, r1 = fPlate->innerRadius, r2 = fPlate->outerRadius;
        const int count = fPlate->armCount;
        // Outer first widens the inner radius' room; the limits follow the plate.
        fOuter->setValue(r2);
        fShift->setValue(shift);
        fInner->setValue(r1);
        fOuter->setValue(r2);
        // A stored count outside 0 to 4 is clamped by the box; with signals on, setNumberArms
        // would take that as an edit and reset the angles.
        fCount->blockSignals(true);
        fCount->setValue(count);
        fCount->blockSignals(false);
        fWidth->setValue(width);
    } else {
        // Without a plate the connected slots return at once, so these are only starting values
        // for createPlate.
        fShift->setValue(0.5);
        fInner->setValue(0.01);
        fOuter->setValue(0.02);
        fCount->setValue(3);
        fWidth->setValue(0.01);
    }
    const float r2 = float(fOuter->value());
    // An R2 of 0.02 gives display ranges of 0.03 for the disk and 0.2 for the arms.
    fDiskRange = 1.5f * r2;
    fArmsRange = 10 * r2;
    EnableButtons();
    ShowAngles();
    const float lambda = microscope.wavelength > 0 ? microscope.wavelength : 0;
    fDisk->SetLattice(specimen, lambda);
    fArmsView->SetLattice(specimen, lambda);
    // Set directly as well as through the boxes, which round to two decimals: an R2 of 0.003 gives
    // 0.0045, the box stays at 0.00 without a signal, and the preview still gets a usable range.
    fDisk->SetGMax(fDiskRange);
    fArmsView->SetGMax(fArmsRange);
    fDisk->SetPlate(fPlate.get());
    fArmsView->SetPlate(fPlate.get());
    fGMaxDisk->setValue(fDiskRange);
    fGMaxArms->setValue(fArmsRange);
    // Has to come after the last setValue, because filling the boxes from an existing plate sets
    // the flag.
    fChanged = false;
}

TPhasePlateEditDialog::~TPhasePlateEditDialog() = default;

void TPhasePlateEditDialog::accept()
{
    // After a delete fPlate is null, and moving it removes the microscope's plate. Unchanged, the
    // microscope is not touched.
    if (fChanged)
        fMicroscope.phasePlate = std::move(fPlate);
    QDialog::accept();
}

void TPhasePlateEditDialog::Repaint()
{
    fDisk->update();
    fArmsView->update();
}

void TPhasePlateEditDialog::EnableButtons()
{
    const bool has = fPlate != nullptr;
    fDelete->setEnabled(has);
    fRotateButton->setEnabled(has);
    fCreate->setEnabled(!has);
}

void TPhasePlateEditDialog::ShowAngles()
{
    const int n = fPlate ? std::clamp<int>(fPlate->armCount, 0, 4) : 0;
    for (int i = 0; i < 4; ++i) {
        const bool shown = i < n;
        fAngleLabel[size_t(i)]->setVisible(shown);
        fAngle[size_t(i)]->setVisible(shown);
        if (shown)
            fAngle[size_t(i)]->setText(ppd::AngleText(fPlate->arms[i].angle));
    }
}

// The box's signal is blocked so that its limits do not feed back: an R2 of 0.15 asks for 1.5, the
// box shows 1.00, and the preview keeps 1.5.
void TPhasePlateEditDialog::SetArmsRange(float range)
{
    fArmsRange = range;
    fArmsView->SetGMax(range);
    fGMaxArms->blockSignals(true);
    fGMaxArms->setValue(range);
    fGMaxArms->blockSignals(false);
}

void TPhasePlateEditDialog::setDisplay1GMax(double v)
{
    // Display ranges are no part of the plate, so fChanged stays as it is. A 0 is recorded here,
    // but SetGMax refuses it and the preview keeps its scale.
    fDiskRange = float(v);
    fDisk->SetGMax(float(v));
}

void TPhasePlateEditDialog::setDisplay2GMax(double v)
{
    fArmsRange = float(v);
    fArmsView->SetGMax(float(v));
}

void TPhasePlateEditDialog::setNumberArms(int n)
{
    if (!fPlate || n == fPlate->armCount)
        return;
    fPlate->armCount = std::int16_t(n);
    // Runs after armCount is stored, since the default angles are taken for the new count.
    ppd::DefaultAngles(*fPlate);
    ShowAngles();
    fChanged = true;
    Repaint();
}

void TPhasePlateEditDialog::deletePlate()
{
    fPlate.reset();
    ShowAngles();
    // The previews still point at the freed plate here; clearing them before control returns to
    // the event loop keeps paintEvent from reading it.
    fDisk->SetPlate(nullptr);
    fArmsView->SetPlate(nullptr);
    EnableButtons();
    Repaint();
    fChanged = true;
}

void TPhasePlateEditDialog::createPlate()
{
    const float shift = float(fShift->value()), r1 = float(fInner->value()), r2 = float(fOuter->value());
    const int count = fCount->value();
    const float width = ppd::ReadNumber(fWidth->text());
    // From here on each radius bounds the other's box; setInnerRadius and setOuterRadius move
    // these limits along.
    fInner->setMaximum(r2);
    fOuter->setMinimum(r1);
    fPlate = std::make_unique<TPhasePlate>(shift, r1, r2, std::int16_t(count), width);
    fDiskRange = 1.5f * r2;
    fDisk->SetGMax(fDiskRange);
    // Blocked so the preview keeps the exact range: an R2 of 0.023 gives 0.0345, while the box
    // shows 0.03.
    fGMaxDisk->blockSignals(true);
    fGMaxDisk->setValue(fDiskRange);
    fGMaxDisk->blockSignals(false);
    ShowAngles();
    fChanged = true;
    fDisk->SetPlate(fPlate.get());
    fArmsView->SetPlate(fPlate.get());
    EnableButtons();
    Repaint();
}

void TPhasePlateEditDialog::rotateArms()
{
    const float x = ppd::ReadNumber(fRotate->text());
    if (!fPlate || x == 0)
        return;
    // Subtracting turns the arms clockwise on screen. Angles are not wrapped: 5 rotated by 10
    // becomes -5.
    for (int i = 0; i < fPlate->armCount && i < 4; ++i)
        fPlate->arms[i].angle -= x;
    ShowAngles();
    fChanged = true;
    fArmsView->update();
}

void TPhasePlateEditDialog::setInnerRadius(double v)
{
    // A refused value leaves the plate's R1 as it was. R1 may equal R2 here, whereas
    // setOuterRadius demands a strictly larger R2.
    if (!fPlate || !(v > 0) || v > fPlate->outerRadius)
        return;
    fPlate->innerRadius = float(v);
    fOuter->setMinimum(v);
    Repaint();
    fChanged = true;
}

void TPhasePlateEditDialog::setOuterRadius(double v)
{
    if (!fPlate || !(v > fPlate->innerRadius))
        return;
    fPlate->outerRadius = float(v);
    fInner->setMaximum(v);
    // An arm may be no wider than the disk's diameter. With a width of 0.05, lowering R2 to 0.02
    // cuts the width to 0.04 and sets the arms display to 0.2.
    if (fPlate->outerRadius < fPlate->arms[0].width / 2) {
        for (int i = 0; i < 4; ++i)
            fPlate->arms[i].width = 2 * fPlate->outerRadius;
        // With signals on, setArmWidth would run in turn and could change R2 again.
        fWidth->blockSignals(true);
        fWidth->setValue(2 * fPlate->outerRadius);
        fWidth->blockSignals(false);
        SetArmsRange(10 * fPlate->outerRadius);
    }
    Repaint();
    fChanged = true;
}

void TPhasePlateEditDialog::setPhaseShift(double v)
{
    if (!fPlate)
        return;
    // No repaint, because neither preview shows the phase shift.
    fPlate->phaseShift = float(v);
    fChanged = true;
}

void TPhasePlateEditDialog::setArmWidth(double v)
{
    if (!fPlate || !(v > 0))
        return;
    // All four slots get the width, used or not, so arms added later match and arms[0] can stand
    // for all.
    for (int i = 0; i < 4; ++i)
        fPlate->arms[i].width = float(v);
    // The same rule from the other side, with R2 giving way: a width of 0.06 at R2 0.02 raises R2
    // to 0.03.
    if (v > 2 * fPlate->outerRadius) {
        fPlate->outerRadius = float(v / 2);
        fInner->setMaximum(fPlate->outerRadius);
        fOuter->blockSignals(true);
        fOuter->setValue(fPlate->outerRadius);
        fOuter->blockSignals(false);
        SetArmsRange(10 * fPlate->outerRadius);
    }
    Repaint();
    fChanged = true;
}

void TPhasePlateEditDialog::SetAngle(int arm, const QString& text)
{
    if (!fPlate)
        return;
    // Runs at each keystroke, so typing -45 passes through 0, -4 and -45. A value beyond 360
    // either way is ignored and the last angle stays. The field is not rewritten, which would
    // disturb the typing.
    const float x = ppd::ReadNumber(text);
    if (x < -360 || x > 360)
        return;
    fPlate->arms[arm].angle = x;
    Repaint();
    fChanged = true;
}
