/*
 * Builds the form for a two-dimensional transfer-function map and keeps the map in step with it. A
 * control's slot writes one value into fMicroscope, fOptions or fMap and then calls Refresh, which
 * recalculates the map and repaints both views. The coherence buttons take a longer way, through
 * the signal mapper to selectControl, which tells them apart by index. The constructor depends on
 * its order: widgets first, then connections and MapControls, then the views' data and the first
 * Refresh.
 */
#include "microscope/ui/TCTF2DWindow.h"

#include "core/Alerts.h"
#include "core/ui/WidgetText.h"
#include "image/TImage.h"
#include "imagewindow/ImageCommandFrame.h"
#include "microscope/ui/MicroscopeWindows.h"
#include "microscope/ui/TCTFMapWidgets.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalMapper>
#include <QVBoxLayout>
#include <cmath>

namespace ctf2d_window {

double ReadNumber(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

} // namespace ctf2d_window

// Adds one number field to a form row: label in column 0, value in column 1, step field in column
// 2. An empty label marks an angle that shares the row of its magnitude, so its box goes to column
// 3; a null stepName leaves out the step field. The grid must already belong to a widget, which
// becomes the parent and owner of the new controls.
QDoubleSpinBox* TCTF2DWindow::AddValue(QGridLayout* grid, int row, const char* name, const QString& label, double lo,
                                       double hi, int decimals, double step, const QString& stepText, double value,
                                       const char* stepName)
{
    QWidget* parent = grid->parentWidget();
    if (!label.isEmpty())
        grid->addWidget(new QLabel(label, parent), row, 0);
    auto* s = new QDoubleSpinBox(parent);
    // MapControls and other lookups find controls by object name, so names must stay unique within
    // the window.
    s->setObjectName(QLatin1String(name));
    // Range and decimals come before the value, because setValue clamps and rounds to them. With 0
    // decimals a voltage of 120.4 is shown as 120, while fMicroscope keeps 120.4 until the box
    // changes.
    s->setRange(lo, hi);
    s->setDecimals(decimals);
    s->setSingleStep(step);
    s->setValue(value);
    s->setMaximumWidth(80);
    grid->addWidget(s, row, label.isEmpty() ? 3 : 1);
    if (stepName) {
        auto* e = new QLineEdit(stepText, parent);
        e->setObjectName(QLatin1String(stepName));
        e->setFixedWidth(40);
        grid->addWidget(e, row, 2);
        // textEdited reports typing only, not text set by code. Changing the step leaves the value
        // alone, so no recalculation follows. With s as context the connection ends when the box
        // is destroyed.
        connect(e, &QLineEdit::textEdited, s, [s](const QString& t) { s->setSingleStep(ctf2d_window::ReadNumber(t)); });
    }
    return s;
}

// Copies the given microscope, so edits here don't reach the caller's object; a null pointer
// leaves fMicroscope as default constructed.
TCTF2DWindow::TCTF2DWindow(const TMicroscope* microscope)
{
    SetKind(kKind);
    if (microscope)
        fMicroscope = *microscope;
    // Written as a negation so that a NaN wavelength is caught as well as zero or a negative one.
    if (!(fMicroscope.wavelength > 0))
        fMicroscope.SetVoltage(fMicroscope.voltage);

    auto* central = new QWidget(this);
    auto* top = new QHBoxLayout(central);
    fView = new TCTFImageWidget(central);
    fView->setFixedSize(620, 620);
    top->addWidget(fView);
    auto* right = new QVBoxLayout;
    top->addLayout(right);
    fProfile = new TCTFDrawingSurface(central);
    fProfile->setFixedSize(367, 61);
    right->addWidget(fProfile);
    auto* under = new QHBoxLayout;
    under->addWidget(new QLabel(QStringLiteral("0"), central));
    under->addStretch();
    under->addWidget(new QLabel(QStringLiteral("1D Cross-Section (Horizontal) Profile"), central));
    under->addStretch();
    under->addWidget(new QLabel(QStringLiteral("1/"), central));
    fFrequency = new QLabel(central);
    fFrequency->setObjectName(QStringLiteral("frequencyLabel"));
    under->addWidget(fFrequency);
    under->addWidget(new QLabel(QStringLiteral("\u00c5"), central));
    right->addLayout(under);

    auto* modeRow = new QHBoxLayout;
    auto* mode = new QGroupBox(QStringLiteral("Mode"), central);
    auto* modeLayout = new QVBoxLayout(mode);
    auto radio = [](const char* name, const char* text, QWidget* parent) {
        auto* r = new QRadioButton(QString::fromUtf8(text), parent);
        r->setObjectName(QLatin1String(name));
        return r;
    };
    // Radio buttons with the same parent exclude each other. These three have the Mode box as
    // parent and the coherence buttons have the damping box, so the two choices are independent.
    QRadioButton* imaginary = radio("ctfImaginary", "CTF Imaginary (sin)", mode);
    QRadioButton* real = radio("ctfReal", "CTF Real (cos)", mode);
    QRadioButton* damping = radio("ctfDamping", "Damping", mode);
    for (auto* r : {imaginary, real, damping})
        modeLayout->addWidget(r);
    imaginary->setChecked(true);
    modeRow->addWidget(mode);
    auto* options = new QVBoxLayout;
    auto* modulus = new QCheckBox(QStringLiteral("Modulus Squared"), central);
    modulus->setObjectName(QStringLiteral("modulusSquare"));
    options->addWidget(modulus);
    auto* dampingBox = new QGroupBox(QStringLiteral("Damping Options"), central);
    auto* dLayout = new QGridLayout(dampingBox);
    auto* nonLinear = new QCheckBox(QStringLiteral("non-linear"), dampingBox);
    nonLinear->setObjectName(QStringLiteral("nonLinear"));
    dLayout->addWidget(nonLinear, 0, 0, 1, 3);
    QRadioButton* both = radio("temporalSpatialCoherence", "Both Temporal/Spatial", dampingBox);
    QRadioButton* temporal = radio("temporalCoherence", "Temporal Coherence", dampingBox);
    QRadioButton* spatial = radio("spatialCoherence", "Spatial Coherence", dampingBox);
    both->setChecked(true);
    dLayout->addWidget(both, 1, 0, 1, 3);
    dLayout->addWidget(temporal, 2, 0, 1, 3);
    dLayout->addWidget(spatial, 3, 0, 1, 3);
    dLayout->addWidget(new QLabel(QStringLiteral("Angle g1 with g2"), dampingBox), 4, 0);
    fAngle = new QLineEdit(QStringLiteral("0.0"), dampingBox);
    fAngle->setObjectName(QStringLiteral("g1g2Angle"));
    fAngle->setFixedWidth(41);
    // The angle applies to a beam pair, so the field stays off until nonLinearDamping enables it.
    fAngle->setEnabled(false);
    dLayout->addWidget(fAngle, 4, 1);
    dLayout->addWidget(new QLabel(QStringLiteral("Deg."), dampingBox), 4, 2);
    options->addWidget(dampingBox);
    modeRow->addLayout(options);
    right->addLayout(modeRow);

    auto* buttons = new QHBoxLayout;
    auto* create = new QPushButton(QStringLiteral("Create Image"), central);
    create->setObjectName(QStringLiteral("createImage"));
    fNonLinearButton = new QPushButton(QStringLiteral("Non-linear Analysis"), central);
    fNonLinearButton->setObjectName(QStringLiteral("nonLinearAnalysis"));
    buttons->addWidget(create);
    buttons->addWidget(fNonLinearButton);
    right->addLayout(buttons);

    auto* settings = new QGroupBox(QStringLiteral("Microscope Settings and CTF Display Limit"), central);
    auto* g = new QGridLayout(settings);
    g->addWidget(new QLabel(QStringLiteral("Magnitude"), settings), 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Step"), settings), 0, 2);
    // A reference to the window's own copy, which gives the boxes below their starting values.
    const TMicroscope& m = fMicroscope;
    auto* voltage = AddValue(g, 1, "voltageValue", QStringLiteral("Microscope Voltage [kV]"), 10, 10000, 0, 100,
                             QStringLiteral("100"), m.voltage, "voltageStepValue");
    auto* plate = AddValue(g, 2, "phasePlateValue", QStringLiteral("Phase Plate [\u03c0] (Central Beam)"), -2, 2, 2,
                           0.01, QStringLiteral("0.01"), m.phaseShift, "phasePlateStepValue");
    auto* focus = AddValue(g, 3, "focusValue", QStringLiteral("Objective Lens Defocus [\u00c5]"), -10000, 10000, 0, 10,
                           QStringLiteral("10"), m.focus, "focusStepValue");
    // The form shows millimetres while cs3 is larger by 1e7, the number of ångströms in a
    // millimetre: 12000000 is shown as 1.2. csChanged applies the opposite factor, so the two must
    // change together; cs5 works the same way.
    auto* cs = AddValue(g, 4, "csValue", QStringLiteral("Spherical Aberration Cs [mm]"), -10, 10, 3, 0.01,
                        QStringLiteral("0.01"), m.cs3 * 1e-7, "csStepValue");
    auto* cs5 = AddValue(g, 5, "cs5Value", QStringLiteral("5th order Spherical Ab. [mm]"), -10, 10, 3, 0.01,
                         QStringLiteral("0.01"), m.cs5 * 1e-7, "cs5StepValue");
    // Shown in milliradians, so a stored 0.0005 appears as 0.5; divChanged converts back.
    auto* div = AddValue(g, 6, "divergenceValue", QStringLiteral("Beam Divergence Div [mrad]"), 0, 10, 3, 0.01,
                         QStringLiteral("0.01"), m.divergence * 1000.0, "divergenceStepValue");
    auto* delta = AddValue(g, 7, "deltaValue", QStringLiteral("Spread of Focus Delta  [\u00c5]"), 0, 1000, 1, 2,
                           QStringLiteral("2.0"), m.focusSpread, "deltaStepValue");
    // This limit belongs to fMap, not to the microscope. The box lets 0 through, and gmaxChanged
    // deals with a refused value.
    auto* gmax = AddValue(g, 8, "gmaxValue", QStringLiteral("Max. Reciprocal Frequency   [1/\u00c5]"), 0, 10, 2, 0.05,
                          QStringLiteral("0.05"), fMap.GMax(), "gmaxStepValue");
    g->addWidget(new QLabel(QStringLiteral("Aberrations "), settings), 9, 0);
    g->addWidget(new QLabel(QStringLiteral("Mag [\u00c5]"), settings), 9, 1);
    g->addWidget(new QLabel(QStringLiteral("Step [\u00c5]"), settings), 9, 2);
    g->addWidget(new QLabel(QStringLiteral("Angle [\u00b0]"), settings), 9, 3);
    auto* two = AddValue(g, 10, "twoFoldValue", QStringLiteral("Two fold"), -10000, 10000, 0, 1, QStringLiteral("1.0"),
                         m.astigmatism2FoldMagnitude, "twoFoldStepValue");
    // Same row as the magnitude above: the empty label puts the angle in column 3, and the null
    // name means it has no step field.
    auto* twoA = AddValue(g, 10, "twoFoldAngle", QString(), -360, 360, 0, 1, QString(), m.astigmatism2FoldAngle, nullptr);
    auto* three = AddValue(g, 11, "threeFoldValue", QStringLiteral("Three fold"), -10000, 10000, 0, 10,
                           QStringLiteral("10.0"), m.astigmatism3FoldMagnitude, "threeFoldStepValue");
    auto* threeA =
        AddValue(g, 11, "threeFoldAngle", QString(), -360, 360, 0, 1, QString(), m.astigmatism3FoldAngle, nullptr);
    auto* coma = AddValue(g, 12, "comaValue", QStringLiteral("Coma"), 0, 10000, 0, 1, QStringLiteral("1.0"),
                          m.comaMagnitude, "comaStepValue");
    auto* comaA = AddValue(g, 12, "comaAngle", QString(), -360, 360, 0, 1, QString(), m.comaAngle, nullptr);
    right->addWidget(settings);
    fProblemLabel = new QLabel(central);
    fProblemLabel->setObjectName(QStringLiteral("problemLabel"));
    fProblemLabel->setStyleSheet(QStringLiteral("color: #a00000"));
    right->addWidget(fProblemLabel);
    right->addStretch();
    // The form's texts are small; the Mode title and the two buttons keep the default size.
    for (QWidget* w : central->findChildren<QWidget*>()) {
        // findChildren also returns nested widgets, so the fields inside the group boxes are
        // reached. The loop has to run after the whole form is built.
        const bool text = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                          qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                          qobject_cast<QGroupBox*>(w);
        if (text && w != mode && w != create && w != fNonLinearButton)
            SetPointSize(w, 8);
    }
    setCentralWidget(central);

    // Values are set before the connections, so setting them calls no slot.
    connect(voltage, &QDoubleSpinBox::valueChanged, this, &TCTF2DWindow::voltageChanged);
    connect(plate, &QDoubleSpinBox::valueChanged, this, &TCTF2DWindow::phasePlateValueChanged);
    connect(focus, &QDoubleSpinBox::valueChanged, this, &TCTF2DWindow::focusChanged);
    connect(cs, &QDoubleSpinBox::valueChanged, this, &TCTF2DWindow::csChanged);
    connect(cs5, &QDoubleSpinBox::valueChanged, this, &TCTF2DWindow::cs5Changed);
    connect(div, &QDoubleSpinBox::valueChanged, this, &TCTF2DWindow::divChanged);
    connect(delta, &QDoubleSpinBox::valueChanged, this, &TCTF2DWindow::deltaChanged);
    connect(gmax, &QDoubleSpinBox::valueChanged, this, &TCTF2DWindow::gmaxChanged);
    connect(two, &QDoubleSpinBox::valueChanged, this, &TCTF2DWindow::astigmatismChanged);
    connect(twoA, &QDoubleSpinBox::valueChanged, this, &TCTF2DWindow::astigmatismAngleChanged);
    connect(three, &QDoubleSpinBox::valueChanged, this, &TCTF2DWindow::threeFoldAstigmatismChanged);
    connect(threeA, &QDoubleSpinBox::valueChanged, this, &TCTF2DWindow::astigmatism3AngleChanged);
    connect(coma, &QDoubleSpinBox::valueChanged, this, &TCTF2DWindow::comaChanged);
    connect(comaA, &QDoubleSpinBox::valueChanged, this, &TCTF2DWindow::comaAngleChanged);
    // clicked is sent for the button the user presses, not for the one that loses its check mark,
    // so one change of mode causes one recalculation.
    connect(real, &QRadioButton::clicked, this, &TCTF2DWindow::displayRealPart);
    connect(imaginary, &QRadioButton::clicked, this, &TCTF2DWindow::displayImaginaryPart);
    connect(damping, &QRadioButton::clicked, this, &TCTF2DWindow::displayDamping);
    connect(modulus, &QCheckBox::clicked, this, &TCTF2DWindow::changeModulusSquare);
    connect(nonLinear, &QCheckBox::clicked, this, &TCTF2DWindow::nonLinearDamping);
    connect(fAngle, &QLineEdit::textEdited, this, &TCTF2DWindow::editG1G2Angle);
    connect(create, &QPushButton::clicked, this, &TCTF2DWindow::createImage);
    connect(fNonLinearButton, &QPushButton::clicked, this, &TCTF2DWindow::nonLinearAnalysis);
    // The coherence choice (and every other clicked control) reaches
    // selectControl by its index through the control mapper.
    MapControls();

    fFrequency->setText(FrequencyText());
    // The two objects are just places for CurrentSimulation to write to; only its result matters
    // here. Index 12 is the Non-linear Analysis button, known to fControls once MapControls has
    // run.
    TMicroscope probe;
    TNonLinearSpecimen specimen;
    if (!CurrentSimulation(probe, specimen))
        fControls.Disable(12);
    // The views get addresses inside fMap and sizes once, here. Refresh later only asks them to
    // repaint, so fMap must keep these objects in place.
    fView->SetMap(&fMap.Map(), fMap.Size());
    fProfile->SetProfile(&fMap.Profile(), &fMap.ProfileAxis(), fMap.HalfSize());
    Refresh();
    SetupMenuCallBacks();
    SetTitle(QStringLiteral("2D CTF Window"));
    // The form's size is also its largest; where the fonts need more room
    // than the form gave them, that room and no more.
    const QSize most = QSize(1040, 680).expandedTo(minimumSizeHint());
    // expandedTo takes the larger value of each dimension: a hint of 1100 by 650 gives 1100 by
    // 680. The hint is useful only after the central widget is set.
    setMaximumSize(most);
    resize(most);
}

TCTF2DWindow::~TCTF2DWindow() = default;

// Gives controls their index numbers and connects the mapper to selectControl. Called once, from
// the constructor; a second call would double the connections and run selectControl twice for a
// click.
void TCTF2DWindow::MapControls()
{
    struct Row {
        int index;
        const char* name; // object name; null for the frequency label
        // Rows with false are given an index but send nothing, as their changes arrive through
        // textEdited or not at all.
        bool click;       // sends its index when clicked
    };
    // The indexes are used as plain numbers elsewhere: 12 and 17 to enable or disable controls, 14
    // to 16 in selectControl. Renumbering a row means changing those places too.
    static const Row kRows[] = {
        {1, "voltageStepValue", false},   {3, "phasePlateStepValue", false}, {5, "focusStepValue", false},
        {7, "csStepValue", false},        {8, "ctfReal", true},               {9, "ctfImaginary", true},
        {10, "ctfDamping", true},         {11, "modulusSquare", true},        {12, "nonLinearAnalysis", true},
        {13, "nonLinear", true},          {14, "temporalSpatialCoherence", true}, {15, "temporalCoherence", true},
        {16, "spatialCoherence", true},   {17, "g1g2Angle", false},           {20, "divergenceStepValue", false},
        {22, "deltaStepValue", false},    {24, "twoFoldStepValue", false},    {27, "threeFoldStepValue", false},
        {30, "comaStepValue", false},     {33, "gmaxStepValue", false},       {34, nullptr, false},
        {36, "cs5StepValue", false},
    };
    if (!fControls.mapper)
        fControls.mapper = new QSignalMapper(this);
    for (const Row& r : kRows) {
        QWidget* control = r.name ? findChild<QWidget*>(QLatin1String(r.name)) : fFrequency;
        // A name that matches no control is skipped silently, so renaming an object in the
        // constructor needs the same change in the table.
        if (!control)
            continue;
        fControls.mapper->setMapping(control, r.index);
        // Only buttons have a clicked signal. qOverload picks the map() without arguments, which
        // finds the index from the sender.
        if (r.click)
            if (auto* button = qobject_cast<QAbstractButton*>(control))
                connect(button, &QAbstractButton::clicked, fControls.mapper, qOverload<>(&QSignalMapper::map));
    }
    // The mapper hands the index to clickedEvent, and selectControl listens to the window's
    // clicked signal.
    connect(fControls.mapper, &QSignalMapper::mappedInt, this, &TWindow::clickedEvent);
    connect(this, &TWindow::clicked, this, &TCTF2DWindow::selectControl);
    // Index 17 is the g1g2Angle field, which starts disabled because the non-linear box starts
    // unchecked.
    fControls.Disable(17);
}

// Gives the reciprocal of the map's limit with two decimals, so a limit of 0.5 reads "2.00"
// between the "1/" and "Å" labels. The limit must not be zero.
QString TCTF2DWindow::FrequencyText() const { return QString::asprintf("%0.2f", 1.0 / double(fMap.GMax())); }

// Recalculates the map from the current microscope and options, then shows the outcome. The slots
// call it after storing their value, since it reads only the members and not the controls.
void TCTF2DWindow::Refresh()
{
    QString error;
    // A failure leaves its reason in fProblem, and the next success clears it, so the label
    // describes the latest calculation.
    if (!fMap.Calculate(fMicroscope, fOptions, error))
        fProblem = error;
    else
        fProblem.clear();
    fProblemLabel->setText(fProblem);
    // update() only schedules a repaint, so the views draw after control returns to the event
    // loop.
    fView->update();
    fProfile->update();
}

void TCTF2DWindow::voltageChanged(double v)
{
    fMicroscope.voltage = float(v);
    // The constructor also turns to SetVoltage when the wavelength isn't positive; writing the
    // voltage alone would not go through that step.
    fMicroscope.SetVoltage(float(v));
    Refresh();
}

void TCTF2DWindow::phasePlateValueChanged(double v)
{
    // The box counts in units of π and the number is stored without a factor: 0.5 stays 0.5.
    fMicroscope.phaseShift = float(v);
    Refresh();
}

void TCTF2DWindow::focusChanged(double v)
{
    fMicroscope.focus = float(v);
    Refresh();
}

void TCTF2DWindow::csChanged(double v)
{
    // Millimetres to the stored unit, the inverse of the factor in the constructor: 1.2 becomes
    // 12000000.
    fMicroscope.cs3 = float(v * 10000000.0);
    Refresh();
}

void TCTF2DWindow::cs5Changed(double v)
{
    // Same factor as for cs3, so 0.5 in the box becomes 5000000.
    fMicroscope.cs5 = float(v * 10000000.0);
    Refresh();
}

void TCTF2DWindow::divChanged(double v)
{
    // Milliradians to radians: 0.5 becomes 0.0005.
    fMicroscope.divergence = float(v * 0.001);
    Refresh();
}

void TCTF2DWindow::deltaChanged(double v)
{
    fMicroscope.focusSpread = float(v);
    Refresh();
}

void TCTF2DWindow::astigmatismChanged(double v)
{
    // The sign is kept, since the box allows -10000 to 10000.
    fMicroscope.astigmatism2FoldMagnitude = float(v);
    Refresh();
}

void TCTF2DWindow::threeFoldAstigmatismChanged(double v)
{
    fMicroscope.astigmatism3FoldMagnitude = float(v);
    Refresh();
}

void TCTF2DWindow::comaChanged(double v)
{
    // Unlike the two astigmatism magnitudes, the coma box starts at 0, so a direction is given by
    // the angle alone.
    fMicroscope.comaMagnitude = float(v);
    Refresh();
}

void TCTF2DWindow::astigmatismAngleChanged(double v)
{
    // Stored in degrees as typed, from -360 to 360, without folding equal directions together; the
    // other two angle slots do the same.
    fMicroscope.astigmatism2FoldAngle = float(v);
    Refresh();
}

void TCTF2DWindow::astigmatism3AngleChanged(double v)
{
    fMicroscope.astigmatism3FoldAngle = float(v);
    Refresh();
}

void TCTF2DWindow::comaAngleChanged(double v)
{
    fMicroscope.comaAngle = float(v);
    Refresh();
}

void TCTF2DWindow::gmaxChanged(double v)
{
    // A range of 0 would give a map without extent and 1/0 in the label: the
    // old range stays and the reason is shown.
    QString error;
    if (!fMap.SetGMax(float(v), error)) {
        // Returns without Refresh, which would replace this message with the result of a
        // calculation. fProblem is not touched, so Problem() still reports the last calculation.
        fProblemLabel->setText(error);
        return;
    }
    // Comes after SetGMax has accepted the value, because FrequencyText reads the limit from fMap.
    fFrequency->setText(FrequencyText());
    Refresh();
}

void TCTF2DWindow::displayRealPart()
{
    // The three display slots set the same field, so the last one clicked wins; the modulus and
    // damping options keep their values.
    fOptions.display = CTFMapDisplay::RealPart;
    Refresh();
}

void TCTF2DWindow::displayImaginaryPart()
{
    fOptions.display = CTFMapDisplay::ImaginaryPart;
    Refresh();
}

void TCTF2DWindow::displayDamping()
{
    fOptions.display = CTFMapDisplay::Damping;
    Refresh();
}

void TCTF2DWindow::changeModulusSquare(bool on)
{
    // Independent of the display choice, so it stays in force when another part is selected.
    fOptions.modulusSquare = on;
    Refresh();
}

void TCTF2DWindow::nonLinearDamping(bool on)
{
    // The option is stored in the opposite sense of the check box: checked means linear is false.
    fOptions.linear = !on;
    // The field is switched with the box, but its text and the stored angle remain, so checking
    // the box again brings back the same angle.
    if (on)
        fControls.Enable(17);
    else
        fControls.Disable(17);
    Refresh();
}

void TCTF2DWindow::editG1G2Angle(const QString& text)
{
    // Runs at each keystroke, so half-typed text counts too: an emptied field gives 0 until a
    // digit follows.
    fOptions.g1g2Angle = float(ctf2d_window::ReadNumber(text));
    Refresh();
}

// Receives the index of each mapped button that is clicked but acts only on the coherence choice.
// The other buttons have slots of their own and are ignored here, which avoids a second
// recalculation.
void TCTF2DWindow::selectControl(int index)
{
    if (index < 14 || index > 16)
        return;
    // Indexes 14, 15 and 16 become 0, 1 and 2, so CTFMapDamping must list both, temporal and
    // spatial in that order.
    fOptions.damping = CTFMapDamping(index - 14);
    Refresh();
}

void TCTF2DWindow::createImage()
{
    // A null result is the failure case and ends in the alert, with nothing to clean up.
    std::unique_ptr<TImage> image = fMap.CreateImage(fOptions);
    if (!image) {
        ShowAlert(QStringLiteral("Not enough memory to create the transfer-function image."));
        return;
    }
    // The name is read before release() empties the pointer. Putting both in one call would be
    // wrong, as the order in which arguments are evaluated isn't fixed.
    const QString name = image->GetName();
    ShowCommandResult(image.release(), name);
}

void TCTF2DWindow::nonLinearAnalysis()
{
    TMicroscope microscope;
    TNonLinearSpecimen specimen;
    // Asks again at the click, because the simulation may have changed since the constructor set
    // the button's state.
    if (!CurrentSimulation(microscope, specimen)) {
        ShowAlert("There is no current simulation object to associate with the CTF");
        return;
    }
    // Passes on the microscope filled in by CurrentSimulation, not fMicroscope, so values edited
    // in this form have no effect on the analysis window.
    ShowNonLinearImagingWindow(microscope, specimen);
}
