/*
 * Builds the options form in code, fills it from the TRecipLattice it was given and writes the
 * choices back to that same object, which must stay alive while the dialog is open. BuildForm has
 * to run before FillFromPattern, which needs the widgets. While the user works, slots enable or
 * disable the radio buttons that depend on other choices, and picked colours wait in the dialog's
 * own copies. OK runs accept, which goes on only when CheckValues finds no problem, then copies
 * the form into the pattern and rebuilds the reflection table if the g limit changed.
 */
#include "diffraction/ui/TRingPatternOptionsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/Alerts.h"
#include "core/ElectronWavelength.h"
#include "core/ui/SmallWidgets.h"
#include "diffraction/TRecipLattice.h"
#include "diffraction/ui/PatternDialogParts.h"

using namespace patterndialog;

namespace {

// A radio pair in a container of its own, so it excludes only its partner.
QWidget* RadioPair(QWidget* parent, QRadioButton** first, const char* firstName, const QString& firstText,
                   QRadioButton** second, const char* secondName, const QString& secondText)
{
    // Qt lets radio buttons with the same parent exclude one another. Placed straight in the group
    // box, choosing Arcs would also clear Right Side and the d-spacing unit.
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 0, 0, 0);
    *first = Radio(box, firstName, firstText);
    *second = Radio(box, secondName, secondText);
    column->addWidget(*first);
    column->addWidget(*second);
    return box;
}

} // namespace

TRingPatternOptionsDialog::TRingPatternOptionsDialog(TRecipLattice* pattern, QWidget* parent)
    : QDialog(parent), fPattern(pattern)
{
    BuildForm();
    FillFromPattern();
}

void TRingPatternOptionsDialog::BuildForm()
{
    setObjectName(QStringLiteral("TRingPatternOptionsDialog"));
    setWindowTitle(tr("Ring Pattern Options"));
    resize(546, 328);
    setMinimumSize(500, 300);
    setMaximumSize(595, 357);

    auto* groupBox_5 = Group(this, "groupBox_5", tr("Basic Setting"));
    auto* basic = new QGridLayout(groupBox_5);
    maxGVector = Edit(groupBox_5, "maxGVector", "150", 60);
    minStructureFactor = Edit(groupBox_5, "minStructureFactor", "150", 60);
    basic->addWidget(Label(groupBox_5, "label_15", tr("Maximum G-Vector [1/A]")), 0, 0);
    basic->addWidget(maxGVector, 0, 1);
    basic->addWidget(Label(groupBox_5, "label_16", tr("Minimum Structure Factor")), 1, 0);
    basic->addWidget(minStructureFactor, 1, 1);
    drawCenterSpot = Check(groupBox_5, "drawCenterSpot", tr("Draw Center Spot"));
    basic->addWidget(drawCenterSpot, 2, 0, 1, 2);

    auto* groupBox = Group(this, "groupBox", tr("Colors"));
    auto* colors = new QGridLayout(groupBox);
    grayScale = Check(groupBox, "grayScale", tr("Gray Scale"));
    colors->addWidget(grayScale, 0, 0, 1, 2);
    lineColor = ColorButton(groupBox, "lineColor");
    textColor = ColorButton(groupBox, "textColor");
    windowColor = ColorButton(groupBox, "windowColor");
    colors->addWidget(lineColor, 1, 0);
    colors->addWidget(Label(groupBox, "textColor_label_2", tr("Line Color")), 1, 1);
    colors->addWidget(textColor, 2, 0);
    colors->addWidget(Label(groupBox, "textColor_label", tr("Text Color")), 2, 1);
    colors->addWidget(windowColor, 3, 0);
    colors->addWidget(Label(groupBox, "windowColor_label", tr("Window Color")), 3, 1);
    drawWhiteOnBlack = Check(groupBox, "drawWhiteOnBlack", tr("Draw White Spots / Black Background"));
    colors->addWidget(drawWhiteOnBlack, 4, 0, 1, 2);

    auto* groupBox_3 = Group(this, "groupBox_3", tr("Indexing and Ring Type"));
    auto* rings = new QVBoxLayout(groupBox_3);
    drawPartialRings = Check(groupBox_3, "drawPartialRings", tr("Draw Partial Rings"));
    rings->addWidget(drawPartialRings);
    rings->addWidget(RadioPair(groupBox_3, &drawArcs, "drawArcs", tr("Arcs"), &drawSemiCircles, "drawSemiCircles",
                               tr("Semi-Circles")));
    QWidget* sides = RadioPair(groupBox_3, &drawRightSideCircles, "drawRightSideCircles", tr("Right Side"),
                               &drawLeftSideCircles, "drawLeftSideCircles", tr("Left Side"));
    // Indented twice as far as the other pairs because the side is a choice within Semi-Circles.
    sides->layout()->setContentsMargins(40, 0, 0, 0);
    drawRightSideCircles->setChecked(true);
    rings->addWidget(sides);
    indexDiffractionSpots = Check(groupBox_3, "indexDiffractionSpots", tr("Index Diffraction Rings"));
    showDSpacings = Check(groupBox_3, "showDSpacings", tr("Show d-spacings"));
    rings->addWidget(indexDiffractionSpots);
    rings->addWidget(showDSpacings);
    rings->addWidget(RadioPair(groupBox_3, &dspacingRealUnits, "dspacingRealUnits", tr("In real units [A]"),
                               &dspacingReciprocaUnits, "dspacingReciprocaUnits", tr("In reciprocal units [A-1]")));
    dspacingRealUnits->setChecked(true);

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(groupBox_5, 0, 0);
    grid->addWidget(groupBox, 1, 0);
    grid->addWidget(groupBox_3, 0, 1, 2, 1);
    grid->addWidget(buttonBox, 2, 1, Qt::AlignRight);
    SetControlFonts(this);
    QFont f = font();
    f.setPointSize(8);
    setFont(f);
    GrowToLayout(this, grid);

    const QWidget* order[] = {maxGVector, minStructureFactor, drawCenterSpot, grayScale, lineColor, textColor,
                              drawPartialRings, drawArcs, drawSemiCircles, drawRightSideCircles,
                              drawLeftSideCircles, indexDiffractionSpots, showDSpacings, dspacingRealUnits,
                              dspacingReciprocaUnits, buttonBox};
    // Starts at 1 because each call links an entry to the one before it: first maxGVector to
    // minStructureFactor, last dspacingReciprocaUnits to buttonBox.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(const_cast<QWidget*>(order[i - 1]), const_cast<QWidget*>(order[i]));

    connect(buttonBox, &QDialogButtonBox::accepted, this, &TRingPatternOptionsDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &TRingPatternOptionsDialog::reject);
    // The check boxes use toggled, which setChecked also emits when it changes the state. The
    // radio buttons use clicked, which only a click raises, so code that sets them must also set
    // the enabled states itself.
    connect(showDSpacings, &QCheckBox::toggled, this, &TRingPatternOptionsDialog::showDSpacingsToggled);
    connect(drawArcs, &QRadioButton::clicked, this, &TRingPatternOptionsDialog::drawArcsClicked);
    connect(drawSemiCircles, &QRadioButton::clicked, this, &TRingPatternOptionsDialog::drawSemiCirclesClicked);
    connect(drawPartialRings, &QCheckBox::toggled, this, &TRingPatternOptionsDialog::drawPartialCirclesToggled);
}

// Copies the pattern into the widgets and sets the enabled states to match. It is meant to run
// once, from the constructor: a second call would connect the colour buttons again and run each
// colour slot twice per change.
void TRingPatternOptionsDialog::FillFromPattern()
{
    TRecipLattice& p = *fPattern;
    fLineColor = p.lineColor;
    fTextColor = p.textColor;
    fWindowColor = p.windowColor;
    // The fields hold rounded text, and accept reads that text back: a stored 1.23456 is shown as
    // 1.235.
    maxGVector->setText(QString::asprintf("%.3f", double(p.maxGVector)));
    minStructureFactor->setText(QString::asprintf("%.2f", double(p.minStructureFactor)));
    indexDiffractionSpots->setChecked(p.indexDiffractionSpots);
    showDSpacings->setChecked(p.showDSpacings);
    drawCenterSpot->setChecked(p.drawCenterSpot);
    // One flag drives both buttons, so exactly one is checked: false selects real units, true
    // reciprocal units.
    dspacingRealUnits->setChecked(!p.dspacingReciprocaUnits);
    dspacingReciprocaUnits->setChecked(p.dspacingReciprocaUnits);
    dspacingRealUnits->setEnabled(p.showDSpacings);
    dspacingReciprocaUnits->setEnabled(p.showDSpacings);
    grayScale->setChecked(p.grayScale);
    drawWhiteOnBlack->setChecked(p.drawWhiteOnBlack);
    // If this changes the box, drawPartialCirclesToggled runs at once, before the arc and side
    // buttons have their stored values. The enabled states are therefore worked out again below,
    // after those buttons are set.
    drawPartialRings->setChecked(p.drawPartialRings);
    (p.drawRightSideCircles ? drawRightSideCircles : drawLeftSideCircles)->setChecked(true);
    (p.drawArcs ? drawArcs : drawSemiCircles)->setChecked(true);
    drawArcs->setEnabled(p.drawPartialRings);
    drawSemiCircles->setEnabled(p.drawPartialRings);
    // The side matters only for semi-circles: partial rings on with Arcs chosen gives false, so
    // both side buttons are disabled.
    const bool sides = p.drawPartialRings && drawSemiCircles->isChecked();
    drawRightSideCircles->setEnabled(sides);
    drawLeftSideCircles->setEnabled(sides);
    lineColor->setColor(fLineColor);
    textColor->setColor(fTextColor);
    windowColor->setColor(fWindowColor);
    // Connected after the stored colours are in the buttons, so filling the form cannot reach the
    // change slots and mark a colour as set.
    connect(lineColor, &TColorButton::modified, this, &TRingPatternOptionsDialog::changeLineColor);
    connect(textColor, &TColorButton::modified, this, &TRingPatternOptionsDialog::changeTextColor);
    connect(windowColor, &TColorButton::modified, this, &TRingPatternOptionsDialog::changeWindowColor);
}

void TRingPatternOptionsDialog::changeLineColor(QColor color)
{
    TakeColor(color, &fLineColor);
    fPattern->lineColorSet = true;
}

void TRingPatternOptionsDialog::changeTextColor(QColor color)
{
    TakeColor(color, &fTextColor);
    fPattern->textColorSet = true;
}

void TRingPatternOptionsDialog::changeWindowColor(QColor color)
{
    TakeColor(color, &fWindowColor);
    fPattern->windowColorSet = true;
}

// Turning partial rings off disables both pairs but leaves their checked buttons alone, so turning
// them on again brings back the earlier choice. The side buttons come back only if Semi-Circles is
// the one checked.
void TRingPatternOptionsDialog::drawPartialCirclesToggled(bool on)
{
    fPattern->drawPartialRings = on;
    drawArcs->setEnabled(on);
    drawSemiCircles->setEnabled(on);
    const bool sides = on && drawSemiCircles->isChecked();
    drawRightSideCircles->setEnabled(sides);
    drawLeftSideCircles->setEnabled(sides);
}

void TRingPatternOptionsDialog::showDSpacingsToggled(bool on)
{
    fPattern->showDSpacings = on;
    dspacingRealUnits->setEnabled(on);
    dspacingReciprocaUnits->setEnabled(on);
}

// No test of drawPartialRings is needed: this button is disabled while partial rings are off, so a
// click means they are on.
void TRingPatternOptionsDialog::drawSemiCirclesClicked()
{
    drawRightSideCircles->setEnabled(true);
    drawLeftSideCircles->setEnabled(true);
}

void TRingPatternOptionsDialog::drawArcsClicked()
{
    drawRightSideCircles->setEnabled(false);
    drawLeftSideCircles->setEnabled(false);
}

// Returns the problems one per line, or an empty string when the form can be accepted. Zero is
// refused for the g limit but allowed for the minimum structure factor.
QString TRingPatternOptionsDialog::CheckValues() const
{
    QStringList problems;
    RequirePositive(maxGVector, tr("The maximum g-vector"), &problems);
    RequireNotNegative(minStructureFactor, tr("The minimum structure factor"), &problems);
    // The table size is checked only once both numbers are valid, and with the same capped g limit
    // that accept will store.
    if (problems.isEmpty())
        CheckTableFits(*fPattern, CappedMaxG(ReadNumber(maxGVector)), &problems);
    return problems.join(QLatin1Char('\n'));
}

void TRingPatternOptionsDialog::accept()
{
    // On a problem the dialog stays open with the user's entries, and none of the assignments
    // below has run.
    if (const QString problem = CheckValues(); !problem.isEmpty()) {
        ShowAlert(problem);
        return;
    }
    TRecipLattice& p = *fPattern;
    // Kept for the comparison at the end, as the next line overwrites it.
    const float oldMaxG = p.maxGVector;
    p.maxGVector = CappedMaxG(ReadNumber(maxGVector));
    p.minStructureFactor = ReadNumber(minStructureFactor);
    p.indexDiffractionSpots = indexDiffractionSpots->isChecked();
    p.showDSpacings = showDSpacings->isChecked();
    p.dspacingReciprocaUnits = dspacingReciprocaUnits->isChecked();
    p.drawPartialRings = drawPartialRings->isChecked();
    p.drawCenterSpot = drawCenterSpot->isChecked();
    p.drawArcs = drawArcs->isChecked();
    p.drawRightSideCircles = drawRightSideCircles->isChecked();
    p.grayScale = grayScale->isChecked();
    p.drawWhiteOnBlack = drawWhiteOnBlack->isChecked();
    p.lineColor = fLineColor;
    p.textColor = fTextColor;
    p.windowColor = fWindowColor;
    // Derived, not read from a control: with d-spacings off it still stays true if the pattern
    // includes structure factors.
    p.showSpotValues = p.showDSpacings || p.includeStructureFactors;
    // The stored voltage was checked when it was set; a bad one keeps the old wavelength.
    if (const double lambda = ElectronWavelength(p.voltage, kAnalysisWavelengthCoefficient); std::isfinite(lambda))
        p.wavelength = float(lambda);
    p.needsRedraw = true;
    // Of the values set here, only a new g limit leads to a rebuild; other changes, the minimum
    // structure factor among them, just ask for a redraw. It comes after all the assignments, so
    // the rebuild sees the new settings.
    if (p.maxGVector != oldMaxG)
        p.RebuildReflectionTable();
    // Called last, since it closes the dialog with the Accepted result and the pattern must be
    // complete by then.
    QDialog::accept();
}
