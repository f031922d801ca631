/*
 * Shows a caller's lattice record together with the settings object that DisplacementSettings
 * returns, and writes both when OK is pressed. The constructor builds the widgets first, then
 * loads the values and check marks, and connects the plane-averaging box last. While the dialog is
 * open, averagePlaneClicked keeps the two averaged plots available only with averaging on. Nothing
 * is stored until accept has passed the number check. The record is used without a null test and
 * must outlive the dialog.
 */
#include "peaks/ui/TDisplacementAnalysisDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/ui/NumberFields.h"
#include "peaks/ui/DialogFields.h"


TDisplacementAnalysisDialog::TDisplacementAnalysisDialog(TDisplacementLattice* record, QWidget* parent)
    : QDialog(parent), fRecord(record)
{
    setObjectName(QStringLiteral("TDisplacementAnalysisDialog"));
    setWindowTitle(QStringLiteral("Analyze Displacements"));
    resize(612, 522);
    TDisplacementSettings& s = DisplacementSettings();
    // Most widgets below are created without a parent. Adding them to a layout that ends up
    // installed on a box or on the dialog gives them one, and Qt then deletes them with the
    // dialog.
    auto* layout = new QVBoxLayout(this);

    // The lattice.
    auto* latticeBox = new QGroupBox(QStringLiteral("Calculate Displacements Based on Lattice Parameters"));
    latticeBox->setObjectName(QStringLiteral("groupBox_4"));
    auto* grid = new QGridLayout(latticeBox);
    grid->addWidget(LatinLabel("u", "label_8"), 0, 1);
    grid->addWidget(LatinLabel("v", "label_9"), 0, 2);
    grid->addWidget(LatinLabel("Origin:", "label_13"), 0, 4);
    grid->addWidget(LatinLabel("dx", "label_6"), 1, 0);
    grid->addWidget(LatinLabel("dy", "label_7"), 2, 0);
    grid->addWidget(LatinLabel("x:", "label_10"), 1, 3);
    grid->addWidget(LatinLabel("y:", "label_11"), 2, 3);
    // The index ties several arrays together: these names and grid cells, the values loaded
    // further down and the field pointers in accept. Index 3, for example, is "vy" in row 2,
    // column 2, and stands for the record's by. Reordering one array without the others would swap
    // lattice components.
    const char* names[6] = {"ux", "uy", "vx", "vy", "ox", "oy"};
    const int rows[6] = {1, 2, 1, 2, 1, 2}, columns[6] = {1, 1, 2, 2, 4, 4};
    for (int i = 0; i < 6; ++i) {
        fLattice[i] = NamedEdit(names[i]);
        grid->addWidget(fLattice[i], rows[i], columns[i]);
    }
    auto* explain = LatinLabel("Max. Fraction of Lattice Parameter Deviation from Lattice Point to be "
                               "Included in the Calculation", "label_12");
    explain->setWordWrap(true);
    grid->addWidget(explain, 0, 5, 2, 1);
    fMaxDeviation = NamedEdit("maxDeviation", 48);
    grid->addWidget(fMaxDeviation, 2, 5, Qt::AlignRight);
    layout->addWidget(latticeBox);

    // The image of the displacements.
    fCreateImage = new QGroupBox(QStringLiteral("Create Image Showing Displacements"));
    fCreateImage->setObjectName(QStringLiteral("createImage"));
    // A checkable group box disables its contents while it is unchecked, so without an image the
    // plot, arrow and averaging choices cannot be changed.
    fCreateImage->setCheckable(true);
    auto* imageLayout = new QHBoxLayout(fCreateImage);
    auto* plotBox = new QGroupBox(QStringLiteral("Plot"));
    plotBox->setObjectName(QStringLiteral("groupBox_3"));
    auto* plotLayout = new QVBoxLayout(plotBox);
    const char* plotNames[3] = {"plotDeviation", "plotAverageDeviation", "plotAverageDerivatives"};
    const char* plotTexts[3] = {"Deviation From Lattice Points", "Average Deviation From Lattice Planes",
                                "Average Derivative Deviation of Planes"};
    auto* plotGroup = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        fPlot[i] = new QRadioButton(QString::fromLatin1(plotTexts[i]));
        fPlot[i]->setObjectName(QLatin1String(plotNames[i]));
        // The button's id equals its plotMode value, and so does its index in fPlot, which is what
        // the loading code and accept go by.
        plotGroup->addButton(fPlot[i], i);
        plotLayout->addWidget(fPlot[i]);
    }
    imageLayout->addWidget(plotBox);
    fDrawArrowHeads = new QGroupBox(QStringLiteral("Arrow-Heads"));
    fDrawArrowHeads->setObjectName(QStringLiteral("drawArrowHeads"));
    fDrawArrowHeads->setCheckable(true);
    auto* arrows = new QGridLayout(fDrawArrowHeads);
    fMagnification = NamedEdit("magnification", 64);
    fMinValue = NamedEdit("minValue", 64);
    fMaxValue = NamedEdit("maxValue", 64);
    // These two labels show the displacement range held in the settings beside the limits the user
    // can type. They are local because accept never reads them back.
    auto* minFound = LatinLabel("", "minDisplacement");
    auto* maxFound = LatinLabel("", "maxDisplacement");
    for (QLabel* l : {minFound, maxFound}) {
        l->setFixedWidth(46);
        SetPointSize(l, 8);
    }
    arrows->addWidget(LatinLabel("Magnification", "label"), 0, 0);
    arrows->addWidget(fMagnification, 0, 1);
    arrows->addWidget(LatinLabel("Min.", "label_2"), 1, 0);
    arrows->addWidget(fMinValue, 1, 1);
    arrows->addWidget(minFound, 1, 2);
    arrows->addWidget(LatinLabel("Max.", "label_3"), 2, 0);
    arrows->addWidget(fMaxValue, 2, 1);
    arrows->addWidget(maxFound, 2, 2);
    imageLayout->addWidget(fDrawArrowHeads);

    fAverageAlongPlane = new QGroupBox(QStringLiteral("Average Along Planes"));
    fAverageAlongPlane->setObjectName(QStringLiteral("averageAlongPlane"));
    fAverageAlongPlane->setCheckable(true);
    auto* planes = new QGridLayout(fAverageAlongPlane);
    fHorizontal = new QCheckBox(QStringLiteral("Horizontal Displacement"));
    fHorizontal->setObjectName(QStringLiteral("horizontalDisplacement"));
    fVertical = new QCheckBox(QStringLiteral("Vertical Displacement"));
    fVertical->setObjectName(QStringLiteral("verticalDisplacement"));
    fAlongA = new QRadioButton(QStringLiteral("Along a,n (m=const, \"horizontal\")"));
    fAlongA->setObjectName(QStringLiteral("averageAlongA"));
    fAlongB = new QRadioButton(QStringLiteral("Along b,m (n=const, \"vertical\")"));
    fAlongB->setObjectName(QStringLiteral("averageAlongB"));
    auto* alongGroup = new QButtonGroup(this);
    alongGroup->addButton(fAlongA, 0);
    alongGroup->addButton(fAlongB, 1);
    planes->addWidget(fHorizontal, 0, 0);
    planes->addWidget(fVertical, 1, 0);
    planes->addWidget(fAlongA, 0, 1);
    planes->addWidget(fAlongB, 1, 1);
    // Inside the image box: without an image there are no planes to average.
    imageLayout->addWidget(fAverageAlongPlane);
    layout->addWidget(fCreateImage);

    fSaveDisplacements = new QGroupBox(QStringLiteral("Save Displacements"));
    fSaveDisplacements->setObjectName(QStringLiteral("saveDisplacements"));
    fSaveDisplacements->setCheckable(true);
    auto* save = new QHBoxLayout(fSaveDisplacements);
    fInvertY = new QCheckBox(QStringLiteral("Invert Y-coordinate"));
    fInvertY->setObjectName(QStringLiteral("invertY"));
    fIncludeDerivatives = new QCheckBox(QStringLiteral("Include Derivatives of Averaged Displacements"));
    fIncludeDerivatives->setObjectName(QStringLiteral("includeDerivatives"));
    save->addWidget(fInvertY);
    save->addWidget(fIncludeDerivatives);
    layout->addWidget(fSaveDisplacements);

    layout->addWidget(OkCancelButtons(this));

    const double values[6] = {fRecord->ax, fRecord->ay, fRecord->bx, fRecord->by, fRecord->ox, fRecord->oy};
    for (int i = 0; i < 6; ++i)
        SetShown(fLattice[i], FixedText(values[i], 2));
    SetShown(fMaxDeviation, FixedText(s.maxDeviation, 2));
    SetShown(fMagnification, FixedText(s.magnification, 1));
    SetShown(fMinValue, FixedText(s.minValue, 1));
    SetShown(fMaxValue, FixedText(s.maxValue, 1));
    minFound->setText(FixedText(s.minDisplacement, 1));
    maxFound->setText(FixedText(s.maxDisplacement, 1));
    // Done by hand because setChecked further down does not emit clicked, so averagePlaneClicked
    // will not run for the loaded state.
    fPlot[1]->setEnabled(s.averageAlongPlane);
    fPlot[2]->setEnabled(s.averageAlongPlane);
    // The test keeps a stored mode outside 0 to 2 from indexing past the three buttons; in that
    // case none of them is checked here.
    if (s.plotMode >= 0 && s.plotMode <= 2)
        fPlot[s.plotMode]->setChecked(true);
    fAlongA->setChecked(s.averageAlong == 0);
    fAlongB->setChecked(s.averageAlong == 1);
    fHorizontal->setChecked(s.horizontalDisplacement != 0);
    fVertical->setChecked(s.verticalDisplacement != 0);
    fInvertY->setChecked(s.invertY);
    fIncludeDerivatives->setChecked(s.includeDerivatives != 0);
    fCreateImage->setChecked(s.createImage);
    fDrawArrowHeads->setChecked(s.drawArrowHeads);
    fAverageAlongPlane->setChecked(s.averageAlongPlane);
    fSaveDisplacements->setChecked(s.saveDisplacements);
    // Listens to clicked and not toggled: only a user's click arrives here, while check marks set
    // by code pass unnoticed. Code that changes this box later must update the plot buttons
    // itself.
    connect(fAverageAlongPlane, &QGroupBox::clicked, this, &TDisplacementAnalysisDialog::averagePlaneClicked);
}

// Both averaged plots need the plane averages, so they follow the box. Plot 0 shows the deviation
// from the lattice points and stays available either way.
void TDisplacementAnalysisDialog::averagePlaneClicked(bool checked)
{
    fPlot[1]->setEnabled(checked);
    fPlot[2]->setEnabled(checked);
}

void TDisplacementAnalysisDialog::accept()
{
    // Letters are refused, never read as 0.
    if (!NumberFieldsAccepted(this))
        return;
    TDisplacementSettings& s = DisplacementSettings();
    s.maxDeviation = float(LeadingNumber(fMaxDeviation->text()));
    s.magnification = float(LeadingNumber(fMagnification->text()));
    s.minValue = float(LeadingNumber(fMinValue->text()));
    s.maxValue = float(LeadingNumber(fMaxValue->text()));
    // Pointers into the record, in the same order as fLattice, let one loop compare and replace
    // all six components.
    double* fields[6] = {&fRecord->ax, &fRecord->ay, &fRecord->bx, &fRecord->by, &fRecord->ox, &fRecord->oy};
    for (int i = 0; i < 6; ++i) {
        // An untouched field shows its value rounded: keep the stored one.
        const double typed = double(float(LeadingNumber(fLattice[i]->text())));
        // Rounding to two decimals moves a value by at most about 0.005, which is below this
        // limit. A stored 12.3456 is shown as 12.35 and differs by 0.0044, so it is kept; typing
        // 12.36 differs by 0.0144 and replaces it. Each component is judged alone, so changing one
        // leaves the other five at full precision.
        if (std::fabs(typed - *fields[i]) >= 0.01)
            *fields[i] = typed;
    }
    s.invertY = fInvertY->isChecked();
    s.averageAlongPlane = fAverageAlongPlane->isChecked();
    // These three flags are stored as numbers, not as bool. Loading treats anything other than 0
    // as checked, so another nonzero value comes back from here as 1.
    s.horizontalDisplacement = fHorizontal->isChecked() ? 1 : 0;
    s.verticalDisplacement = fVertical->isChecked() ? 1 : 0;
    s.includeDerivatives = fIncludeDerivatives->isChecked() ? 1 : 0;
    s.drawArrowHeads = fDrawArrowHeads->isChecked();
    s.createImage = fCreateImage->isChecked();
    s.saveDisplacements = fSaveDisplacements->isChecked();
    // The radio buttons are tested in turn and the last one is implied: not along a means along b
    // (1), and neither plot 0 nor plot 1 means plot 2.
    s.averageAlong = fAlongA->isChecked() ? 0 : 1;
    s.plotMode = fPlot[0]->isChecked() ? 0 : (fPlot[1]->isChecked() ? 1 : 2);
    QDialog::accept();
}
