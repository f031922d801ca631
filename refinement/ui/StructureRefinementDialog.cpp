/*
 * Builds the settings form of a structure refinement and exchanges its values with a
 * StructureRefinement engine the dialog refers to but does not own. The constructor places the
 * widgets, copies the engine's settings into them and connects the signals afterwards. Sub-dialogs
 * and the settings file change the engine directly, and the affected controls are then refreshed
 * from it. Most other entries stay in the widgets until accept has checked them and writes them
 * back. Whether Refine can be pressed follows from counts held in the engine, so code that changes
 * those counts must be followed by UpdateRefine.
 */
#include "refinement/ui/StructureRefinementDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "analysis/comparison/ExperimentalImages.h"
#include "analysis/ui/FormPlacement.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "crystal/model/CCrystal.h"
#include "image/TImage.h"
#include "refinement/RefinementSettings.h"
#include "refinement/StructureRefinement.h"
#include "refinement/StructureRefinementRun.h"
#include "refinement/ui/TActiveElementsDialog.h"
#include "refinement/ui/TBondValenceDialog.h"
#include "refinement/ui/TChemicalBondDialog.h"
#include "refinement/ui/TRefinementDialog.h"

namespace structure_refinement_dialog {

// Values are read back with Number or Integer, so an entry carries no validator: wrong text is not
// stopped while typing but turns into 0 on reading.
QLineEdit* Edit(QWidget* parent, const char* name, const QRect& place)
{
    auto* edit = PlaceOnForm(parent, new QLineEdit, name, place);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

QLabel* Text(QWidget* parent, const QString& text, const QRect& place, const char* name = "")
{
    return PlaceOnForm(parent, new QLabel(text), name, place);
}

QRadioButton* Radio(QWidget* parent, const char* text, const char* name, const QRect& place)
{
    return PlaceOnForm(parent, new QRadioButton(QString::fromUtf8(text)), name, place);
}

// With checkable set, Qt disables the children of the box while it is unticked. The constraint
// groups rely on this: their entries need no enabling code of their own when the user ticks or
// unticks the title.
QGroupBox* Group(QWidget* parent, const char* title, const char* name, const QRect& place, bool checkable = false)
{
    auto* box = PlaceOnForm(parent, new QGroupBox(QString::fromUtf8(title)), name, place);
    box->setCheckable(checkable);
    return box;
}

// Plain number conversion: decimal point, text that is no number gives 0.
double Number(const QLineEdit* edit) { return edit->text().trimmed().toDouble(); }
// Only whole numbers convert: "12" gives 12, but "2.5" gives 0 and not 2, because toInt refuses
// the fraction instead of cutting it off.
int Integer(const QLineEdit* edit) { return edit->text().trimmed().toInt(); }

// Stop values, labels and temperatures of the three fitting methods (0 XCF, 1 chi square, 3 entropy).
struct TMethodTexts {
    // The cutoff exists twice: startValue is the number ShowComparison puts into the engine when
    // the dialog opens, limit the text ChooseMethod puts into the entry on a click. Keep the two
    // equal, as in 1.0 and "1.0" for chi square, or opening and clicking would offer different
    // stop values.
    double startValue;
    const char* openingLabel;
    const char* start;
    const char* end;
    const char* slotLabel;
    const char* limit;
};

// The returned pointer refers to a static table and stays valid. Method 2 and any other unlisted
// number give null: ShowComparison tests for that, while ChooseMethod dereferences the result and
// must only be given 0, 1 or 3.
const TMethodTexts* MethodTexts(int method)
{
    static const TMethodTexts xcf{0.01, "Stop for \n1-XCF  \nless than", "0.001", "0.00001",
                                  "Stop when \n1-XCF  \nless than", "0.01"};
    static const TMethodTexts chi{1.0, "Stop for \nCHI-Square \nless than", "0.1", "0.001",
                                  "Stop when \nCHI-Square \nless than", "1.0"};
    static const TMethodTexts entropy{10.0, "Stop for \nRelative-Entropy \nless than", "0.1", "0.001",
                                      "Stop for \nRelative-Entropy \nless than", "10.0"};
    return method == 0 ? &xcf : method == 1 ? &chi : method == 3 ? &entropy : nullptr;
}

// The row of flags is the default for atoms the run lists itself; listed atoms keep
// the flags set for each of them in Optimize...
void ShowFlagsRule(QCheckBox* const (&flags)[5], const StructureRefinement& e)
{
    // Asked from the engine each time, because the answer can change while the dialog is open:
    // setActiveAtoms calls this function again after its sub-dialog. The ticks themselves are left
    // alone, so the row keeps its choice while it is disabled.
    const bool listed = e.UsesListedAtomFlags();
    for (QCheckBox* box : flags) {
        box->setEnabled(!listed);
        box->setToolTip(listed ? QStringLiteral("The listed atoms refine what Optimize... set for each of them")
                               : QString());
    }
}

} // namespace structure_refinement_dialog

// The order of the steps matters. The Build functions create the widgets the later steps
// dereference, ShowSettings fills them, and Connect comes after that so that filling the form
// triggers none of the dialog's own handlers. The engine is held by reference and must outlive the
// dialog.
TStructureRefinementDialog::TStructureRefinementDialog(StructureRefinement& engine, QWidget* parent)
    : QDialog(parent), fEngine(engine)
{
    setObjectName(QStringLiteral("TSimulatedAnnealingDialog"));
    setWindowTitle(QStringLiteral("Structure Refinement ( Simulated Thermal Annealing )"));
    fForm = new QWidget;
    fForm->setObjectName(QStringLiteral("form"));
    fForm->setFixedSize(kFormWidth, kFormHeight);
    BuildTemperature(fForm);
    BuildActiveAtoms(fForm);
    BuildFittingMethod(fForm);
    BuildOutput(fForm);
    fScroll = new QScrollArea;
    fScroll->setObjectName(QStringLiteral("formScroll"));
    fScroll->setWidget(fForm);
    fScroll->setFrameShape(QFrame::NoFrame);
    fScroll->setWidgetResizable(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fScroll);
    // The whole form where the screen allows, scrolled where it does not.
    const int frame = 2 * fScroll->frameWidth() + 2;
    QSize wanted(kFormWidth + frame, kFormHeight + frame);
    if (const QScreen* screen = QApplication::primaryScreen()) {
        const QRect free = screen->availableGeometry();
        // 40 pixels of the free height are left over, for instance for the title bar: with 768
        // free pixels the dialog opens at most 728 high.
        if (wanted.height() > free.height() - 40) {
            wanted.setHeight(free.height() - 40);
            // A shortened dialog shows a vertical scroll bar, which takes its width from the form.
            // Widening by the same amount keeps a horizontal bar from appearing as well.
            wanted.setWidth(wanted.width() + fScroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
        }
    }
    resize(wanted);
    // The dialog cannot grow past the fixed-size form, which would only add empty space. The 40
    // extra pixels in width leave room for the vertical scroll bar.
    setMaximumSize(kFormWidth + frame + 40, kFormHeight + frame);

    // Opening makes every element of the structure active again.
    if (engine.mCrystal)
        engine.mCrystal->SetActiveElements();
    // The image match takes part in the stop rule only when it is compared.
    engine.mImageComparisonWeight = engine.mIncludeImageComparison ? 1.0 : 0.0;
    // ShowSettings must follow the Build functions and precede Connect, and UpdateRefine comes
    // last because it may move the keyboard focus to the Refine button.
    ShowSettings();
    Connect();
    UpdateRefine();
}

// Like the other Build functions it only creates and places widgets, at fixed pixel positions
// relative to their group. The values come later from ShowSettings, so a new entry also needs a
// line there and one in accept.
void TStructureRefinementDialog::BuildTemperature(QWidget* form)
{
    using namespace structure_refinement_dialog;
    QGroupBox* box = Group(form, "Temperature", "groupBox", QRect(12, 4, 353, 221));
    Text(box, QStringLiteral("Starting"), QRect(14, 26, 110, 20));
    fStart = Edit(box, "startTemperature", QRect(130, 24, 80, 22));
    Text(box, QStringLiteral("Ending"), QRect(14, 54, 110, 20));
    fEnd = Edit(box, "endTemperature", QRect(130, 52, 80, 22));
    Text(box, QStringLiteral("Fractional Change"), QRect(14, 82, 110, 20));
    fFactor = Edit(box, "deltaTemperature", QRect(130, 80, 80, 22));
    // Both counts are meant per degree of freedom. They are shown and stored as typed; this class
    // does not multiply them by the number of quantities refined.
    QGroupBox* perStep = Group(box, "Per degree of freedom", "groupBox_2", QRect(14, 116, 254, 92));
    Text(perStep, QStringLiteral("Attempts per Temp."), QRect(10, 28, 150, 20));
    fAttempts = Edit(perStep, "numAttemptsPerTemp", QRect(170, 26, 60, 22));
    Text(perStep, QStringLiteral("# Successful Attempts"), QRect(10, 58, 150, 20));
    fSuccessful = Edit(perStep, "numSuccessfulAttempts", QRect(170, 56, 60, 22));
}

void TStructureRefinementDialog::BuildActiveAtoms(QWidget* form)
{
    using namespace structure_refinement_dialog;
    QGroupBox* box = Group(form, "Active Atom Parameters", "groupBox_5", QRect(372, 4, 293, 221));
    // Each row ties a caption and an object name to the address of the member that receives the
    // button, so the loop can fill four different members. Connect dereferences those members
    // later, hence a row must never be left without a slot.
    const struct {
        const char* text;
        const char* name;
        QPushButton** slot;
    } buttons[] = {{"Set Active Elements...", "setActiveElements", &fSetActiveElements},
                   {"Comparison Area / Active Atoms...", "setActiveAtons", &fSetActiveAtoms},
                   {"Set Chemical Constraints...", "setChemicalConstraints", &fSetChemicalConstraints},
                   {"Set Bond Valences...", "setBondValences", &fSetBondValences}};
    // Buttons are 36 high in steps of 38, so they start at 20, 58, 96 and 134. The last one ends
    // at 170, just above the shift row at 176; a fifth button would need the rows below moved.
    int y = 20;
    for (const auto& b : buttons) {
        *b.slot = PlaceOnForm(box, new QPushButton(QString::fromLatin1(b.text)), b.name, QRect(10, y, 273, 36));
        y += 38;
    }
    Text(box, QString::fromUtf8("Maximum shift per step[\u00c5]"), QRect(10, 176, 180, 20));
    fShift = Edit(box, "maxShift", QRect(200, 174, 60, 22));
    // Which quantities of the moved atoms change (the per-atom choice refines it).
    const char* names[5] = {"x", "y", "z", "DW", "Occ."};
    const char* objects[5] = {"refineX", "refineY", "refineZ", "refineDW", "refineOccupancy"};
    // The index is also the bit number in mRefinementFlags: x is bit 0 and occupancy bit 4.
    // ShowSettings and accept use the same index, so reordering the names here would change which
    // quantity is refined.
    for (int i = 0; i < 5; ++i)
        fFlags[i] = PlaceOnForm(box, new QCheckBox(QString::fromLatin1(names[i])), objects[i],
                                QRect(10 + 54 * i, 198, 54, 20));
}

void TStructureRefinementDialog::BuildFittingMethod(QWidget* form)
{
    using namespace structure_refinement_dialog;
    QGroupBox* box = Group(form, "Fitting Method", "groupBox_3", QRect(12, 226, 654, 513));
    // The controls inside use a 9-point font.
    QWidget* inner = PlaceOnForm(box, new QWidget, "fittingControls", QRect(0, 0, 654, 513));
    // Set on the container and not on each control, since Qt passes a parent's font on to children
    // that set none of their own.
    QFont nine = inner->font();
    nine.setPointSize(9);
    inner->setFont(nine);
    inner->lower();

    // Radio buttons exclude each other among the children of one parent. The comparison types, the
    // fitting methods and the complex pair therefore each have their own parent widget; put
    // together in one, choosing a method would clear the comparison type.
    QWidget* type = PlaceOnForm(inner, new QWidget, "comparisonType", QRect(14, 32, 139, 105));
    fCompareImage = Radio(type, "Image", "compareImage", QRect(0, 0, 139, 24));
    fCompareAmplitude = Radio(type, "ExitWave Amplitude", "compareAmplitude", QRect(0, 26, 139, 24));
    fComparePhase = Radio(type, "ExitWave Phase", "comparePhase", QRect(0, 52, 139, 24));
    fCompareExitWave = Radio(type, "Complex ExitWave ", "compareExitWave", QRect(0, 78, 139, 24));

    QGroupBox* agreement = Group(inner, "Image Agreement", "groupBox_4", QRect(160, 20, 481, 121));
    QWidget* methods = PlaceOnForm(agreement, new QWidget, "fittingMethods", QRect(6, 22, 146, 90));
    fUseChiSquare = Radio(methods, "Chi Square", "useChiSquare", QRect(0, 0, 146, 24));
    fUseXCF = Radio(methods, "Cross Correlation", "useXCF", QRect(0, 30, 146, 24));
    fUseEntropy = Radio(methods, "Relative Entropy", "useEntropy", QRect(0, 60, 146, 24));
    // The comparison buttons' texts run under the agreement group's frame: they are drawn over it.
    type->raise();
    fComplexFitting = Group(agreement, "Complex Images Compare", "groupBoxComplexFitting", QRect(154, 22, 177, 91));
    fAmplitudePhase = Radio(fComplexFitting, "amplitude,phase", "amplitude_phase", QRect(10, 26, 160, 24));
    fRealImaginary = Radio(fComplexFitting, "real,imaginary", "real_imaginary", QRect(10, 56, 160, 24));
    // Gives the pair a defined choice from the start, because ShowComparison sets it only when
    // complex waves are compared. accept likewise reads it only for that comparison.
    fAmplitudePhase->setChecked(true);
    QWidget* stop = PlaceOnForm(agreement, new QWidget, "stopValue", QRect(342, 22, 138, 95));
    fImageFitLabel = Text(stop, QStringLiteral("Stop when Image \nagreement has \nreached the value \nof"),
                          QRect(0, 0, 80, 95), "imageFitLabel");
    fCutoff = Edit(stop, "imageAgreementLimit", QRect(82, 36, 52, 22));
    // Stands only until ShowSettings runs: ShowComparison then overwrites it with the engine's
    // cutoff.
    fCutoff->setText(QStringLiteral("0.5"));

    fUseLocalMatch = Group(inner, "Accept move ONLY if Image Match improves locally around the atom being moved",
                           "useLocalMatch", QRect(12, 144, 630, 53), true);
    // The long title needs the smaller font. As children would inherit it, the row inside is set
    // back to 9 points below.
    QFont eight = fUseLocalMatch->font();
    eight.setPointSize(8);
    fUseLocalMatch->setFont(eight);
    QWidget* local = PlaceOnForm(fUseLocalMatch, new QWidget, "localRow", QRect(0, 18, 630, 34));
    local->setFont(nine);
    Text(local, QStringLiteral("Local Area is a square of half-width "), QRect(14, 6, 230, 20));
    fLocalAreaSize = Edit(local, "localAreaSize", QRect(246, 4, 50, 22));
    Text(local, QStringLiteral("Angstrom"), QRect(302, 6, 80, 20));

    fIncludeBondDistance = Group(inner, "Include Bond Distance Constraints", "includeBondDistance",
                                 QRect(12, 200, 631, 123), true);
    Text(fIncludeBondDistance, QStringLiteral("Reject shift if BD Energy change > "), QRect(14, 26, 230, 20));
    fMaxBondEnergyChange = Edit(fIncludeBondDistance, "maxBondEnergyChange", QRect(246, 24, 50, 22));
    // This tick governs the two entries beside it, the number of neighbors and the radius. They
    // are switched by the toggled connection made in Connect, and by ShowSettings before that
    // connection exists.
    fMaintainSomeBonds = PlaceOnForm(fIncludeBondDistance,
                                     new QCheckBox(QStringLiteral("Atoms must maintain contact with at least  ")),
                                     "maintainSomeBonds", QRect(14, 56, 300, 22));
    fMinNumBonds = Edit(fIncludeBondDistance, "minNumBonds", QRect(316, 56, 30, 22));
    Text(fIncludeBondDistance, QStringLiteral("  neighboring atom(s) within Distance of "), QRect(348, 58, 244, 20));
    fNeighborRadius = Edit(fIncludeBondDistance, "neighborRadius", QRect(592, 56, 30, 22));
    Text(fIncludeBondDistance, QString::fromUtf8("\u00c5"), QRect(623, 58, 8, 20));
    fEnforceTagGroup = PlaceOnForm(
        fIncludeBondDistance,
        new QCheckBox(QStringLiteral("Atoms only form bonds with other atoms belonging to the same tag group")),
        "enforceTagGroup", QRect(14, 88, 600, 22));

    fIncludeBondValence = Group(inner, "Include Bond Valence Sum Constraints", "includeBondValence",
                                QRect(12, 328, 631, 67), true);
    Text(fIncludeBondValence, QStringLiteral("Reject shift if Bond Valence Sum Energy change > "),
         QRect(14, 30, 320, 20));
    fMaxBondValenceSumChange = Edit(fIncludeBondValence, "maxBondValenceSumChange", QRect(336, 28, 50, 22));

    fMolecularMinimization = Group(inner, "Run Molecular Energy Minimization", "molecularMinimization",
                                   QRect(12, 406, 633, 99), true);
    Text(fMolecularMinimization,
         QStringLiteral("Stop when number of successive increases in energy is greater than "), QRect(14, 24, 420, 20));
    fNumSuccessiveIncreases = Edit(fMolecularMinimization, "numSuccessiveIncreases", QRect(436, 22, 40, 22));
    // This label and the one for the increase have no member variable. ShowBondDistanceGroup finds
    // them by object name to disable them along with their entries, so the names must match the
    // list there.
    Text(fMolecularMinimization, QStringLiteral(" Starting Force Const."), QRect(14, 50, 150, 20), "forceConstantLabel");
    fForceConstant = Edit(fMolecularMinimization, "forceConstant", QRect(166, 48, 50, 22));
    Text(fMolecularMinimization, QStringLiteral("Maximum # cycles"), QRect(240, 50, 120, 20));
    fMaxCycles = Edit(fMolecularMinimization, "maxCycles", QRect(362, 48, 40, 22));
    Text(fMolecularMinimization, QStringLiteral("For every "), QRect(14, 74, 70, 20));
    fDeltaCycle = Edit(fMolecularMinimization, "deltaCycle", QRect(86, 72, 30, 22));
    Text(fMolecularMinimization, QStringLiteral("Cycle(s)    Increase Force Constant by"), QRect(120, 74, 240, 20),
         "deltaForceConstantLabel");
    fDeltaForceConstant = Edit(fMolecularMinimization, "deltaForceConstant", QRect(362, 72, 50, 22));
}

void TStructureRefinementDialog::BuildOutput(QWidget* form)
{
    using namespace structure_refinement_dialog;
    QGroupBox* box = Group(form, "Output Options", "groupBox_6", QRect(12, 744, 655, 80));
    fCreateLogFile = PlaceOnForm(
        box, new QCheckBox(QString::fromUtf8("Create a log file with \u2018energy\u2019 versus \u2018time\u2019")),
        "createLogFile", QRect(14, 22, 300, 22));
    fShowRefinedStructure = PlaceOnForm(box, new QCheckBox(QStringLiteral("Show refined structure upon completed run")),
                                        "showRefinedStructure", QRect(330, 22, 310, 22));
    fCreateMovieFile = PlaceOnForm(box, new QCheckBox(QStringLiteral("Create a movie of the progress window")),
                                   "createMovieFile", QRect(14, 50, 300, 22));
    Text(box, QStringLiteral("Time between frames [seconds]:"), QRect(330, 52, 200, 20));
    fFrameInterval = Edit(box, "frameInterval", QRect(534, 50, 40, 22));

    fLoadSettings = PlaceOnForm(form, new QPushButton(QStringLiteral("Load Refinement Data From File...")),
                                "loadSettings", QRect(8, 834, 265, 32));
    // OK leads to this class's accept, which returns without closing when an entry is refused.
    // Cancel goes straight to QDialog::reject and writes no form values to the engine.
    auto* buttons = PlaceOnForm(form, new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel),
                                "buttonBox", QRect(484, 834, 183, 32));
    fRefine = buttons->button(QDialogButtonBox::Ok);
    fRefine->setText(QStringLiteral("Refine"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TStructureRefinementDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // accept puts the reason for a refusal here, next to the buttons, so the dialog stays open
    // with the entries as typed. For a bad schedule or an empty row of flags this text is the only
    // notice given.
    fMessage = Text(form, QString(), QRect(280, 836, 200, 44), "refineMessage");
    fMessage->setWordWrap(true);
    fMessage->setStyleSheet(QStringLiteral("color: #b00000"));
}

// The radio buttons use clicked, which Qt emits for the user's action but not for setChecked. Code
// that selects a method itself must therefore call the handler too, as ApplySparseImageRules does.
// The neighbor tick uses toggled, which fires in both cases.
void TStructureRefinementDialog::Connect()
{
    using D = TStructureRefinementDialog;
    connect(fSetActiveElements, &QPushButton::released, this, &D::setActiveElements);
    connect(fSetActiveAtoms, &QPushButton::released, this, &D::setActiveAtoms);
    connect(fSetChemicalConstraints, &QPushButton::released, this, &D::setChemicalConstraints);
    connect(fSetBondValences, &QPushButton::released, this, &D::setBondValences);
    connect(fLoadSettings, &QPushButton::released, this, &D::loadSettings);
    connect(fCompareImage, &QRadioButton::clicked, this, &D::compareImageClicked);
    connect(fCompareAmplitude, &QRadioButton::clicked, this, &D::compareAmplitudeClicked);
    connect(fComparePhase, &QRadioButton::clicked, this, &D::comparePhaseClicked);
    connect(fCompareExitWave, &QRadioButton::clicked, this, &D::compareComplexWaveClicked);
    connect(fUseXCF, &QRadioButton::clicked, this, &D::compareUseXCFClicked);
    connect(fUseChiSquare, &QRadioButton::clicked, this, &D::compareUseChiSquareClicked);
    connect(fUseEntropy, &QRadioButton::clicked, this, &D::compareUseEntropyClicked);
    connect(fMaintainSomeBonds, &QCheckBox::toggled, this, [this](bool on) {
        fMinNumBonds->setEnabled(on);
        fNeighborRadius->setEnabled(on);
    });
    // The comparison area needs the experimental image and the structure.
    fSetActiveAtoms->setEnabled(CanEditActiveAtoms(fEngine));
    // The tooltip explains the disabled button. The condition is evaluated here once, at opening,
    // and setActiveAtoms asks again before it opens its sub-dialog.
    if (!fSetActiveAtoms->isEnabled())
        fSetActiveAtoms->setToolTip(QStringLiteral("Needs an experimental image and a structure"));
}

// Without an experimental image the answer is false, so the form then behaves as it does for a
// real-valued image.
bool TStructureRefinementDialog::ExperimentIsComplex() const
{
    const TImage* experimental = ExperimentalImages().Experimental();
    return experimental && experimental->IsComplex();
}

void TStructureRefinementDialog::ShowSettings()
{
    StructureRefinement& e = fEngine;
    const TAnnealingParameters& a = e.mAnnealing;
    // accept reads these rounded texts back, so the digits shown limit what is kept. Five decimals
    // are needed here: the end temperature offered for cross correlation is 0.00001, which four
    // decimals would show as 0.0000 and return as 0.
    fStart->setText(QString::asprintf("%.5f", a.startTemperature));
    fEnd->setText(QString::asprintf("%.5f", a.endTemperature));
    fFactor->setText(QString::asprintf("%.4f", a.deltaTemperature));
    fAttempts->setText(QString::number(a.numAttemptsPerTemp));
    fSuccessful->setText(QString::number(a.numSuccessfulAttempts));
    fShift->setText(QString::asprintf("%.3f", a.maxAmplitude));
    for (int i = 0; i < 5; ++i)
        fFlags[i]->setChecked(e.mRefinementFlags & (1u << i));
    structure_refinement_dialog::ShowFlagsRule(fFlags, e);
    fCreateLogFile->setChecked(e.mCreateLogFile);
    fCreateMovieFile->setChecked(e.mCreateMovieFile);
    // Starts unticked whatever the engine's mShowFinalStructure holds, so the refined structure is
    // shown only when asked for in this dialog.
    fShowRefinedStructure->setChecked(false);
    fFrameInterval->setText(QString::number(e.mTimeBetweenFrames));
    fUseLocalMatch->setChecked(e.mUseLocalImageMatch);
    // The engine keeps the full side of the square, the form shows the half-width: a side of 6.0
    // appears as 3.0, and accept doubles it again.
    fLocalAreaSize->setText(QString::asprintf("%.1f", 0.5 * e.mLocalAreaSide));
    fMaxBondEnergyChange->setText(QString::asprintf("%.2f", e.BondEnergyChangeLimit()));
    fMaxBondValenceSumChange->setText(QString::asprintf("%.2f", e.mMaxAllowedChangeInBondValenceSum));
    fNumSuccessiveIncreases->setText(QString::number(e.mNumAlowedSuccessiveIncreaseInRunningAverage));
    fForceConstant->setText(QString::asprintf("%.0f", e.mStartingForceConstant));
    fMaxCycles->setText(QString::number(e.mNumMaximumCycles));
    fDeltaCycle->setText(QString::number(e.mDeltaForceCycleIncrease));
    fDeltaForceConstant->setText(QString::asprintf("%.0f", e.mDeltaForceConstant));
    fMaintainSomeBonds->setChecked(e.keepAtLeastOneBond);
    // Set by hand because the toggled connection that normally does this is made only after
    // ShowSettings.
    fMinNumBonds->setEnabled(e.keepAtLeastOneBond);
    fNeighborRadius->setEnabled(e.keepAtLeastOneBond);
    fMinNumBonds->setText(QString::number(e.numBondsToMaintain));
    fNeighborRadius->setText(QString::number(e.maxBondDistance, 'g', 6));
    fEnforceTagGroup->setChecked(e.useRefineTagGroups);
    // Must come before the unticking below, since it sets the bond-valence box from the engine's
    // flag and would otherwise tick it again.
    ShowBondGroups();
    // A new dialog never starts with the bond-valence test on.
    fIncludeBondValence->setChecked(false);
    ShowComparison();
}

// This changes the engine as well as the widgets: the comparison type may be adjusted to the kind
// of image, and the cutoff is set to the method's start value. Both happen on opening, before the
// user has confirmed anything. It must run after the local-match box has been filled, because
// relative entropy unticks that box.
void TStructureRefinementDialog::ShowComparison()
{
    StructureRefinement& e = fEngine;
    TAnnealingParameters& a = e.mAnnealing;
    fComplexFitting->setEnabled(false);
    fComparePhase->setEnabled(a.fittingMethod != 3);
    // An exit wave is compared as a complex wave, an image never is.
    if (ExperimentIsComplex()) {
        fCompareExitWave->setEnabled(true);
        // Only the plain image type is converted, from 1 to 4. A choice of amplitude (2) or phase
        // (3) is possible for an exit wave too and is kept.
        if (a.imageComparisonType == 1) {
            a.imageComparisonType = 4;
            fCompareImage->setEnabled(false);
        }
    } else {
        fCompareExitWave->setEnabled(false);
        if (a.imageComparisonType == 4)
            a.imageComparisonType = 1;
    }
    // The types count from 1 and the array from 0, so type 3 selects element 2, the phase button.
    // A number outside 1 to 4 would index past the array; the test below leaves the buttons as
    // they are in that case.
    QRadioButton* types[4] = {fCompareImage, fCompareAmplitude, fComparePhase, fCompareExitWave};
    if (a.imageComparisonType >= 1 && a.imageComparisonType <= 4)
        types[a.imageComparisonType - 1]->setChecked(true);
    if (a.imageComparisonType == 4) {
        fComplexFitting->setEnabled(true);
        (a.complexFittingMethod == 0 ? fRealImaginary : fAmplitudePhase)->setChecked(true);
    }
    // Whatever cutoff the engine held is replaced by the start value, for chi square 1.0, shown as
    // 1.000. A method without texts keeps the engine's cutoff and ticks no method button.
    if (const auto* texts = structure_refinement_dialog::MethodTexts(a.fittingMethod)) {
        (a.fittingMethod == 0 ? fUseXCF : a.fittingMethod == 1 ? fUseChiSquare : fUseEntropy)->setChecked(true);
        e.mCutoffImageMatchingEnergy = texts->startValue;
        fImageFitLabel->setText(QString::fromLatin1(texts->openingLabel));
    }
    fCutoff->setText(QString::asprintf("%.3f", e.mCutoffImageMatchingEnergy));
    // Relative entropy compares no local areas.
    if (a.fittingMethod == 3) {
        fUseLocalMatch->setChecked(false);
        fUseLocalMatch->setEnabled(false);
    }
}

void TStructureRefinementDialog::ShowBondGroups()
{
    ShowBondDistanceGroup();
    // Bond-valence sums need an active entry of the bond-valence table.
    fIncludeBondValence->setEnabled(HasActiveBondValence());
    // The engine's flag alone is not enough: without an active table entry the box stays unticked
    // even if the flag is set.
    fIncludeBondValence->setChecked(fIncludeBondValence->isEnabled() && fEngine.mIncludeBondValenceSum);
    fIncludeBondValence->setToolTip(fIncludeBondValence->isEnabled()
                                        ? QString()
                                        : QStringLiteral("Define an active bond valence with \"Set Bond Valences...\""));
}

// Reads the engine and not the tick boxes, so it is called after something has written the engine,
// such as the chemical constraints dialog. With bond distances on, the energy minimization is
// offered and ticked as well; without them its group is disabled.
void TStructureRefinementDialog::ShowBondDistanceGroup()
{
    const StructureRefinement& e = fEngine;
    fIncludeBondDistance->setChecked(e.mIncludeBondDistances);
    fMolecularMinimization->setChecked(e.mRunMolecularEnergyMinimization);
    if (e.mIncludeBondDistances) {
        fMolecularMinimization->setEnabled(true);
        fMolecularMinimization->setChecked(true);
        const bool force = e.mBondingPotentialType != 0;
        // Force constants are usable only with a bonding potential type other than 0. The four
        // widgets are looked up by object name because the labels have no members; a name that
        // matches nothing is skipped silently, so a renamed widget would simply stop following the
        // rule.
        for (const char* name : {"forceConstant", "forceConstantLabel", "deltaForceConstant", "deltaForceConstantLabel"})
            if (auto* w = findChild<QWidget*>(QLatin1String(name)))
                w->setEnabled(force);
    } else {
        fMolecularMinimization->setEnabled(false);
    }
}

bool TStructureRefinementDialog::HasActiveBondValence() const
{
    // An entry counts only when it is both set and active. One such entry suffices, and an empty
    // list gives false.
    for (const TBondStrength& s : fEngine.mBondStrengthList)
        if (s.set && s.active)
            return true;
    return false;
}

bool TStructureRefinementDialog::CanRefine() const
{
    // Atoms to move are chosen through "Comparison Area / Active Atoms..."
    // (or loaded with the settings): a new engine has no group yet.
    return fEngine.mNumActiveElements != 0 && fEngine.mRefinementList.numGroups > 0;
}

// Call this after anything that may change the active elements or the atom groups, as CanRefine is
// not watched by any signal. When refining is possible the button also takes the focus, so the
// keyboard can start the run straight after a sub-dialog closes.
void TStructureRefinementDialog::UpdateRefine()
{
    const bool can = CanRefine();
    fRefine->setEnabled(can);
    fRefine->setDefault(can);
    fRefine->setAutoDefault(can);
    if (can)
        fRefine->setFocus();
}

// ---- sub-dialogs ----

void TStructureRefinementDialog::setActiveElements()
{
    // How the sub-dialog ended does not matter here: UpdateRefine only looks at the engine's
    // counts and gives the same result if nothing was changed.
    EditActiveElements(fEngine);
    UpdateRefine();
}

// Fits the form to a sparse image and does nothing for any other. With a real-valued image the
// comparison falls back to Image unless amplitude is chosen, and the fitting method becomes cross
// correlation.
void TStructureRefinementDialog::ApplySparseImageRules()
{
    if (!fEngine.mSparseImage)
        return;
    fComparePhase->setEnabled(false);
    if (ExperimentIsComplex()) {
        fCompareExitWave->setEnabled(true);
    } else {
        fCompareExitWave->setEnabled(false);
        if (!fCompareAmplitude->isChecked())
            fCompareImage->setChecked(true);
    }
    if (!fUseXCF->isChecked()) {
        // setChecked emits no clicked signal, so the handler is called explicitly; without it the
        // temperatures, label and cutoff of the previous method would stay in the form. The
        // surrounding test spares values already typed when cross correlation was selected before.
        fUseXCF->setChecked(true);
        compareUseXCFClicked();
    }
}

void TStructureRefinementDialog::setActiveAtoms()
{
    if (!CanEditActiveAtoms(fEngine))
        return;
    EditActiveAtoms(fEngine);
    // The sub-dialog may have changed whether atoms carry their own flags, so the row of flags is
    // enabled or disabled anew.
    structure_refinement_dialog::ShowFlagsRule(fFlags, fEngine);
    if (CanRefine())
        ApplySparseImageRules();
    UpdateRefine();
}

void TStructureRefinementDialog::setChemicalConstraints()
{
    // The bond-valence choice is the user's until Refine writes it.
    if (EditChemicalConstraints(fEngine))
        ShowBondDistanceGroup();
}

void TStructureRefinementDialog::setBondValences()
{
    // A table with an active entry offers the constraint and switches it on;
    // without one there is nothing the constraint could test.
    if (EditBondValences(fEngine)) {
        // The tick follows the table after each confirmed edit, so a box the user had unticked is
        // ticked again if an active entry exists. The engine's own flag changes only in accept.
        const bool usable = HasActiveBondValence();
        fIncludeBondValence->setEnabled(usable);
        fIncludeBondValence->setChecked(usable);
    }
}

// Loading takes two steps that can fail separately: reading the file, then copying the retained
// settings into this engine, which is refused when they do not fit its structure. Each failure is
// told in an alert and ends the function before any control is refreshed.
void TStructureRefinementDialog::loadSettings()
{
    QFileDialog dialog(this, QStringLiteral("Open Refinement File"), fEngine.Folder(), QStringLiteral("Text Files (*)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (RunModalDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString error;
    if (!LoadRefinementSettings(dialog.selectedFiles().front(), error)) {
        // A failure without a message of its own is reported as a missing file, so the alert is
        // never blank.
        ShowAlert(error.isEmpty() ? QStringLiteral("Settings file does not exist") : error);
        return;
    }
    if (!fEngine.CopyRetainedSettings()) {
        ShowAlert(QStringLiteral("The refinement settings do not correspond to current structure"));
        return;
    }
    if (CanRefine())
        ApplySparseImageRules();
    UpdateRefine();
    // Unlike at opening, the bond-valence box is not cleared afterwards: it shows the engine's
    // flag as long as the table has an active entry.
    ShowBondGroups();
}

// ---- what is compared, and how ----

void TStructureRefinementDialog::compareImageClicked() { fComplexFitting->setEnabled(false); }
void TStructureRefinementDialog::compareAmplitudeClicked() { fComplexFitting->setEnabled(false); }
void TStructureRefinementDialog::comparePhaseClicked() { fComplexFitting->setEnabled(false); }
// The choice between amplitude with phase and real with imaginary parts has a meaning only for
// complex waves, so this is the one handler of the four that enables it.
void TStructureRefinementDialog::compareComplexWaveClicked() { fComplexFitting->setEnabled(true); }

// Replaces the temperatures, the label and the cutoff by the method's own, including values the
// user has typed, because the methods work on different scales: cross correlation starts at 0.001,
// chi square at 0.1. Opening the dialog does not come through here, so the engine's temperatures
// are shown then.
void TStructureRefinementDialog::ChooseMethod(int method)
{
    const auto* texts = structure_refinement_dialog::MethodTexts(method);
    fStart->setText(QString::fromLatin1(texts->start));
    fEnd->setText(QString::fromLatin1(texts->end));
    fImageFitLabel->setText(QString::fromLatin1(texts->slotLabel));
    fCutoff->setText(QString::fromLatin1(texts->limit));
    const bool entropy = method == 3;
    // Relative entropy does not take complex waves, so an exit wave is compared by its amplitude
    // instead. Going back to another method offers the complex comparison again but does not
    // select it.
    if (ExperimentIsComplex()) {
        if (entropy)
            fCompareAmplitude->setChecked(true);
        fCompareExitWave->setEnabled(!entropy);
        fComplexFitting->setEnabled(!entropy && fCompareExitWave->isChecked());
    }
    fComparePhase->setEnabled(!entropy);
    fUseLocalMatch->setEnabled(!entropy);
    if (entropy) {
        fUseLocalMatch->setChecked(false);
        // Relative entropy compares no sparse images.
        fEngine.mSparseImage = false;
    }
}

// The numbers are the codes stored in fittingMethod. They skip 2, which has no button and no
// texts.
void TStructureRefinementDialog::compareUseXCFClicked() { ChooseMethod(0); }
void TStructureRefinementDialog::compareUseChiSquareClicked() { ChooseMethod(1); }
void TStructureRefinementDialog::compareUseEntropyClicked() { ChooseMethod(3); }

// ---- Refine ----

void TStructureRefinementDialog::accept()
{
    using namespace structure_refinement_dialog;
    // All checks come before the first write to the engine. A refused entry therefore leaves the
    // engine as it was when Refine was pressed, and the dialog stays open for a correction.
    StructureRefinement& e = fEngine;
    // CanRefine would fail here as well; the separate test comes first so that the user is told
    // which of the two conditions is missing.
    if (e.mNumActiveElements == 0) {
        fMessage->setText(QStringLiteral("There are no active elements defined"));
        ShowAlert("There are no active elements defined");
        return;
    }
    if (!CanRefine()) {
        fMessage->setText(QStringLiteral("There are no atoms defined to be moved"));
        ShowAlert("There are no atoms defined to be moved");
        return;
    }
    // Works on a copy, so parameters without an entry on the form keep their values and the engine
    // sees the new set only once it has passed the checks.
    TAnnealingParameters a = e.mAnnealing;
    a.startTemperature = float(Number(fStart));
    a.deltaTemperature = float(Number(fFactor));
    a.endTemperature = float(Number(fEnd));
    // The current temperature is reset to the start, or the schedule would begin wherever the
    // stored value stood.
    a.temperature = a.startTemperature;
    a.numAttemptsPerTemp = Integer(fAttempts);
    a.numSuccessfulAttempts = Integer(fSuccessful);
    a.maxAmplitude = float(Number(fShift));
    std::uint8_t flags = 0;
    // Builds the mask from the ticks: x and DW are bits 0 and 3, which gives 1 + 8 = 9.
    for (int i = 0; i < 5; ++i)
        if (fFlags[i]->isChecked())
            flags = std::uint8_t(flags | (1u << i));
    QString error;
    // A schedule that cannot cool would never end.
    if (!ValidateAnnealingSchedule(a, error)) {
        fMessage->setText(error);
        return;
    }
    // An empty row is acceptable when the listed atoms carry flags of their own, since the row is
    // only the default for atoms without them.
    if (flags == 0 && !fEngine.UsesListedAtomFlags()) {
        fMessage->setText(QStringLiteral("Choose at least one quantity to refine"));
        return;
    }
    // Entropy is the remaining case and gets 3, not 2; the numbers must agree with MethodTexts.
    a.fittingMethod = fUseXCF->isChecked() ? 0 : fUseChiSquare->isChecked() ? 1 : 3;
    a.imageComparisonType = fCompareImage->isChecked()       ? 1
                            : fCompareAmplitude->isChecked() ? 2
                            : fComparePhase->isChecked()     ? 3
                                                             : 4;
    // For the other types the copy keeps the earlier complex method, so the choice is there again
    // when a complex wave is next compared.
    if (a.imageComparisonType == 4)
        a.complexFittingMethod = fRealImaginary->isChecked() ? 0 : 1;
    e.mAnnealing = a;
    e.mRefinementFlags = flags;
    e.mCreateLogFile = fCreateLogFile->isChecked();
    e.mCreateMovieFile = fCreateMovieFile->isChecked();
    // Negative input is raised to 0 before the conversion to unsigned: -5 would otherwise become
    // 4294967291 seconds. Text that is not a whole number also gives 0.
    e.mTimeBetweenFrames = std::uint32_t(std::max(0, Integer(fFrameInterval)));
    // The form has no switch for the image comparison, so Refine always turns it on with full
    // weight, also when the engine came with it off.
    e.mIncludeImageComparison = true;
    e.mImageComparisonWeight = 1.0;
    e.mUseLocalImageMatch = fUseLocalMatch->isChecked();
    // The side is written only when local matching is on, so an unused entry does not disturb the
    // stored value. The groups below follow the same pattern. A half-width of 3.0 is stored as a
    // side of 6.0.
    if (e.mUseLocalImageMatch)
        e.mLocalAreaSide = 2.0 * Number(fLocalAreaSize);
    e.mIncludeBondDistances = fIncludeBondDistance->isChecked();
    if (e.mIncludeBondDistances) {
        // The limit the veto applies: that of the potential in use.
        e.BondEnergyChangeLimit() = double(float(Number(fMaxBondEnergyChange)));
        e.keepAtLeastOneBond = fMaintainSomeBonds->isChecked();
        e.numBondsToMaintain = Integer(fMinNumBonds);
        e.maxBondDistance = Number(fNeighborRadius);
        e.useRefineTagGroups = fEnforceTagGroup->isChecked();
    }
    e.mRunMolecularEnergyMinimization = fMolecularMinimization->isChecked();
    if (e.mRunMolecularEnergyMinimization) {
        e.mNumAlowedSuccessiveIncreaseInRunningAverage = Integer(fNumSuccessiveIncreases);
        e.mStartingForceConstant = Number(fForceConstant);
        e.mDeltaForceConstant = Number(fDeltaForceConstant);
        e.mDeltaForceCycleIncrease = Integer(fDeltaCycle);
        e.mNumMaximumCycles = Integer(fMaxCycles);
    }
    // The box counts only while it is enabled, that is, while an active table entry was found when
    // it was last refreshed.
    e.mIncludeBondValenceSum = fIncludeBondValence->isEnabled() && fIncludeBondValence->isChecked();
    if (e.mIncludeBondValenceSum) {
        e.mMaxAllowedChangeInBondValenceSum = Number(fMaxBondValenceSumChange);
        // The test compares bond-valence energies: they are calculated for it.
        e.mCalculateBondStrengths = true;
    }
    e.mShowFinalStructure = fShowRefinedStructure->isChecked();
    e.mCutoffImageMatchingEnergy = Number(fCutoff);
    // Comes last because it ends the modal dialog with Accepted, after which
    // StartStructureRefinement goes on to use the engine with these settings.
    QDialog::accept();
}
