/*
 * Shows the settings of a reciprocal-lattice pattern in a form and writes them back on OK. The
 * constructor builds the named controls, connects the two live toggles and calls SetupDialog,
 * which loads the fields and takes working copies of the three colours. The colour buttons change
 * only those copies. accept goes through ApplyToPattern, which checks the limits before its first
 * write and rebuilds the reflection table when the g limit has changed.
 */
#include "diffraction/ui/ReciprocalPatternOptionsDialog.h"

#include <algorithm>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "core/ui/SmallWidgets.h"
#include "diffraction/TRecipLattice.h"
#include "diffraction/ui/PatternDialogParts.h"

TReciprocalPatternOptionsDialog::TReciprocalPatternOptionsDialog(TRecipLattice* pattern, QWidget* parent)
    : TPatternOptionsDialog(pattern, parent)
{
    setObjectName(QStringLiteral("TReciprocalPatternOptionsDialog"));
    setWindowTitle(QStringLiteral("SAD Pattern Options"));
    // This is the starting size; FinishForm enlarges the dialog when the layout needs more room.
    setFixedSize(691, 263);
    auto* outer = new QGridLayout(this);

    auto* settings = new QGroupBox(QStringLiteral("Settings"), this);
    settings->setObjectName(QStringLiteral("groupBox_5"));
    auto* sg = new QGridLayout(settings);
    sg->addWidget(new QLabel(QStringLiteral(" [1/A]"), this), 0, 2);
    // The numbers given to the fields here are only initial text; SetupDialog replaces them before
    // the constructor ends.
    AddField(sg, 1, 0, "diskRadius", "Central Disk Radius [px]", QStringLiteral("0.100"));
    auto* inverse = new QLineEdit(QStringLiteral("0.01"), this);
    inverse->setObjectName(QStringLiteral("diskRadius2"));
    // For display only: SetupDialog fills it with the disk radius over the camera length, and
    // ApplyToPattern does not read it.
    inverse->setReadOnly(true);
    sg->addWidget(inverse, 1, 2);
    auto* lock = AddCheck(sg, 1, 3, "lockDiskRadius", "Lock");
    lock->setLayoutDirection(Qt::RightToLeft);
    AddField(sg, 2, 0, "maxExcitationError", "Max. Excitation Error  [1/A]", QStringLiteral("0.025"));
    AddField(sg, 3, 0, "maxGVector", "Maximum G-Vector [1/A]", QStringLiteral("150"));
    AddField(sg, 4, 0, "minStructureFactor", "Minimum Structure Factor", QStringLiteral("150"));
    // Room for values such as 0.000667 in this system's fonts.
    const int fieldWidth = fontMetrics().horizontalAdvance(QStringLiteral("0.0000000")) + 12;
    for (const char* name : {"diskRadius", "maxExcitationError", "maxGVector", "minStructureFactor"}) {
        Field(name)->setMinimumWidth(fieldWidth);
        // The maximum must not fall below the minimum set above. If the sample text measures 40
        // pixels, fieldWidth is 52 and the edit may range from 52 to 60; at 70 pixels both limits
        // are 82.
        Field(name)->setMaximumWidth(std::max(60, fieldWidth));
        Field(name)->setAlignment(Qt::AlignRight);
    }
    inverse->setMinimumWidth(fieldWidth);
    outer->addWidget(settings, 0, 0);

    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    options->setObjectName(QStringLiteral("groupBox_3"));
    auto* og = new QGridLayout(options);
    AddCheck(og, 0, 0, "indexDiffractionSpots", "Index Diffraction Spots");
    AddCheck(og, 1, 0, "includeStructureFactors", "Include Structure Factors");
    AddCheck(og, 2, 0, "showDSpacings", "Show d-spacings");
    AddRadio(og, 3, 1, "dspacingRealUnits", "In real units [A]")->setChecked(true);
    AddRadio(og, 4, 1, "dspacingReciprocaUnits", "In reciprocal units [A-1]");
    AddCheck(og, 5, 0, "drawKikuchiLines", "Draw Kikuchi Lines");
    AddCheck(og, 6, 1, "includeHOLZLines", "Include Higher Order Zones");
    AddCheck(og, 7, 1, "indexKikuchiLines", "Index Kikuchi Lines");
    auto* colors = new QGroupBox(QStringLiteral("Colors"), this);
    colors->setObjectName(QStringLiteral("groupBox"));
    auto* cg = new QGridLayout(colors);
    AddColor(cg, 0, 0, "spotColor", "  Spot Color");
    AddColor(cg, 1, 0, "textColor", "  Text Color");
    AddColor(cg, 2, 0, "lineColor", "  Kikuchi Line Color");
    // Spans rows 0 to 7, so the colours stand beside the whole column of boxes.
    og->addWidget(colors, 0, 2, 8, 1);
    outer->addWidget(options, 0, 1);
    FinishForm(outer, 1, 0, 2);

    // Both toggles are connected before SetupDialog fills the boxes, so its setChecked calls may
    // already run the slots. That does no harm, as they write back the value just read from the
    // pattern.
    connect(Check("showDSpacings"), &QCheckBox::toggled, this,
            &TReciprocalPatternOptionsDialog::showDSpacingsToggled);
    connect(Check("drawKikuchiLines"), &QCheckBox::toggled, this,
            &TReciprocalPatternOptionsDialog::drawKikuchiLinesToggled);
    QWidget* order[] = {Field("diskRadius"), Field("maxExcitationError"), Field("maxGVector"),
                        Field("minStructureFactor"), Check("indexDiffractionSpots"), Check("showDSpacings"),
                        Radio("dspacingRealUnits"), Radio("dspacingReciprocaUnits"), Check("drawKikuchiLines"),
                        Check("includeHOLZLines"), Check("indexKikuchiLines"), findChild<QWidget*>("textColor"),
                        findChild<QWidget*>("lineColor"), findChild<QWidget*>("buttonBox")};
    // Each pass links a control to the one before it, so the loop starts at 1: the 14 controls
    // give 13 links. A control added to the list takes its place in the tab order by its position.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    SetupDialog();
}

// Can be called again to reload the form from the pattern; edits and colours not yet applied are
// then lost.
void TReciprocalPatternOptionsDialog::SetupDialog()
{
    const TRecipLattice& p = *fPattern;
    spotColor = p.spotColor, lineColor = p.lineColor, textColor = p.textColor;
    Field("diskRadius")->setText(QString::number(RoundFloatToInt(p.cbedDiskRadius)));
    // Three significant digits of radius over camera length: 12 over 800 shows 0.015. With a
    // camera length of 0 the field stays blank, which avoids the division.
    Field("diskRadius2")->setText(p.cameraLength != 0 ? QString::number(p.cbedDiskRadius / p.cameraLength, 'g', 3)
                                                      : QString());
    Field("maxExcitationError")->setText(patterndialog::GeneralNumber(p.maxExcitationError));
    Field("maxGVector")->setText(patterndialog::GeneralNumber(p.maxGVector));
    Field("minStructureFactor")->setText(patterndialog::GeneralNumber(p.minStructureFactor));
    Check("includeStructureFactors")->setChecked(p.includeStructureFactors);
    ShowLabelFlags();
    Check("lockDiskRadius")->setChecked(p.lockDiskRadius);
    // Each row ties a button's object name to its working colour and its slot, so the loop below
    // can treat the three alike.
    const struct {
        const char* name;
        TRGBAColor* color;
        void (TReciprocalPatternOptionsDialog::*slot)(QColor);
    } buttons[] = {{"spotColor", &spotColor, &TReciprocalPatternOptionsDialog::changeSpotColor},
                   {"lineColor", &lineColor, &TReciprocalPatternOptionsDialog::changeLineColor},
                   {"textColor", &textColor, &TReciprocalPatternOptionsDialog::changeTextColor}};
    for (const auto& b : buttons) {
        auto* button = findChild<TColorButton*>(QLatin1String(b.name));
        button->setColor(*b.color);
        // Drops the connection made by an earlier call, so that a repeated SetupDialog does not
        // make the slot run twice for one change.
        disconnect(button, &TColorButton::modified, this, nullptr);
        connect(button, &TColorButton::modified, this, b.slot);
    }
}

// These slots leave the pattern alone. ApplyToPattern later compares the working colours with the
// stored ones, so picking the old colour again stores nothing.
void TReciprocalPatternOptionsDialog::changeLineColor(QColor c) { patterndialog::TakeColor(c, &lineColor); }
void TReciprocalPatternOptionsDialog::changeTextColor(QColor c) { patterndialog::TakeColor(c, &textColor); }
void TReciprocalPatternOptionsDialog::changeSpotColor(QColor c) { patterndialog::TakeColor(c, &spotColor); }

bool TReciprocalPatternOptionsDialog::ApplyToPattern(QString* message)
{
    TRecipLattice& p = *fPattern;
    const float r = Number("diskRadius");
    const float maxG = Number("maxGVector");
    const QStringList problems = CheckPatternLimits(maxG, "diskRadius", QStringLiteral("Central Disk Radius [px]"));
    if (!problems.isEmpty()) {
        // message may be null. Otherwise it receives every problem found, one per line.
        if (message)
            *message = problems.join(QLatin1Char('\n'));
        return false;
    }
    // Kept because p.maxGVector is overwritten below, before the test that decides on the rebuild.
    const float maxGBefore = p.maxGVector;
    // The spot-size factor follows the disk; a pattern without a disk keeps its factor.
    if (p.cbedDiskRadius > 0)
        p.diskRadius *= r / p.cbedDiskRadius;
    // Must come after the scaling, which divides by the old radius. Going from 10 to 15 pixels
    // multiplies the factor by 1.5, so 0.2 becomes 0.3.
    p.cbedDiskRadius = r;
    p.maxExcitationError = Number("maxExcitationError");
    p.maxGVector = maxG;
    p.minStructureFactor = Number("minStructureFactor");
    p.indexDiffractionSpots = Check("indexDiffractionSpots")->isChecked();
    p.showDSpacings = Check("showDSpacings")->isChecked();
    p.includeStructureFactors = Check("includeStructureFactors")->isChecked();
    p.dspacingReciprocaUnits = Radio("dspacingReciprocaUnits")->isChecked();
    p.drawKikuchiLines = Check("drawKikuchiLines")->isChecked();
    p.includeHOLZLines = Check("includeHOLZLines")->isChecked();
    p.indexKikuchiLines = Check("indexKikuchiLines")->isChecked();
    p.lockDiskRadius = Check("lockDiskRadius")->isChecked();
    patterndialog::StoreChangedColor(spotColor, &p.spotColor, &p.spotColorSet);
    patterndialog::StoreChangedColor(lineColor, &p.lineColor, &p.lineColorSet);
    patterndialog::StoreChangedColor(textColor, &p.textColor, &p.textColorSet);
    // Derived from two boxes and not read from one of its own: it is on when d-spacings or
    // structure factors are wanted, and off only when neither is.
    p.showSpotValues = p.showDSpacings || p.includeStructureFactors;
    // The rebuild waits until the new limits are stored, and is skipped when the largest g stayed
    // the same.
    if (p.maxGVector != maxGBefore)
        p.RebuildReflectionTable();
    // Set after every successful apply, even when no value differs.
    p.needsRedraw = true;
    return true;
}

// On refusal QDialog::accept is not reached, so the form stays open with what the user typed.
void TReciprocalPatternOptionsDialog::accept()
{
    QString message;
    if (!ApplyToPattern(&message)) {
        ShowAlert(message);
        return;
    }
    QDialog::accept();
}
