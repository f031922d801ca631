#include "refinement/ui/StructureRefinementDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <utility>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "refinement/RefinementSettings.h"
#include "refinement/StructureRefinement.h"
#include "refinement/StructureRefinementRun.h"
#include "refinement/ui/RefinementAtomsBox.h"
#include "refinement/ui/TActiveElementsDialog.h"
#include "refinement/ui/TBondValenceDialog.h"
#include "refinement/ui/TChemicalBondDialog.h"
#include "refinement/ui/TRefinementDialog.h"
#include "simulation/engine/TSpecimen.h"

namespace structure_refinement_dialog {

QDoubleSpinBox* NumberBox(double value, double low, double high, int decimals)
{
    auto* box = new QDoubleSpinBox;
    box->setDecimals(decimals);
    box->setRange(low, high);
    box->setValue(value);
    return box;
}

QLineEdit* Edit(const QString& text, const char* name, int width = 60)
{
    auto* edit = new QLineEdit(text);
    edit->setObjectName(QLatin1String(name));
    edit->setMaximumWidth(width);
    return edit;
}

// A row of labels and edits.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets)
{
    auto* row = new QHBoxLayout;
    for (QWidget* w : widgets)
        row->addWidget(w);
    row->addStretch(1);
    return row;
}

QLabel* Text(const QString& text) { return new QLabel(text); }

// Plain number conversion: decimal point, text that is no number gives 0.
double Number(const QLineEdit* edit) { return edit->text().trimmed().toDouble(); }
int Integer(const QLineEdit* edit) { return edit->text().trimmed().toInt(); }

// The row of flags is the default for atoms the run lists itself; listed atoms keep
// the flags set for each of them in Optimize...
void ShowFlagsRule(QCheckBox* const (&flags)[5], const StructureRefinement& e)
{
    const bool listed = e.UsesListedAtomFlags();
    for (QCheckBox* box : flags) {
        box->setEnabled(!listed);
        box->setToolTip(listed ? QStringLiteral("The listed atoms refine what Optimize... set for each of them")
                               : QString());
    }
}

} // namespace structure_refinement_dialog

TStructureRefinementDialog::TStructureRefinementDialog(StructureRefinement& engine, QWidget* parent)
    : QDialog(parent), fEngine(engine)
{
    using structure_refinement_dialog::NumberBox;
    setObjectName(QStringLiteral("TSimulatedAnnealingDialog"));
    setWindowTitle(QStringLiteral("Structure Refinement ( Simulated Thermal Annealing )"));
    const TAnnealingParameters& a = engine.mAnnealing;
    auto* form = new QFormLayout;
    fStart = NumberBox(a.startTemperature, 0.0, 1e6, 5);
    fEnd = NumberBox(a.endTemperature, 0.0, 1e6, 5);
    fFactor = NumberBox(a.deltaTemperature, 0.0, 1.0, 3);
    fAttempts = new QSpinBox;
    fAttempts->setRange(0, 100000);
    fAttempts->setValue(a.numAttemptsPerTemp);
    fShift = NumberBox(a.maxAmplitude, 0.0, 10.0, 3);
    fCutoff = NumberBox(engine.mCutoffImageMatchingEnergy, 0.0, 1e9, 4);
    fObject = new QComboBox;
    fObject->addItems({QStringLiteral("Image"), QStringLiteral("Exit-wave amplitude"), QStringLiteral("Exit-wave phase"),
                       QStringLiteral("Complex exit wave")});
    fObject->setCurrentIndex(std::clamp(a.imageComparisonType - 1, 0, 3));
    fMethod = new QComboBox;
    fMethod->addItems({QStringLiteral("Cross Correlation"), QStringLiteral("Chi Square"), QStringLiteral("Relative Entropy")});
    fMethod->setCurrentIndex(a.fittingMethod == 0 ? 0 : a.fittingMethod == 3 ? 2 : 1);
    form->addRow(QStringLiteral("Start temperature:"), fStart);
    form->addRow(QStringLiteral("End temperature:"), fEnd);
    form->addRow(QStringLiteral("Temperature factor per step:"), fFactor);
    form->addRow(QStringLiteral("Attempts per temperature:"), fAttempts);
    form->addRow(QStringLiteral("Maximum shift per step[Å]:"), fShift);
    form->addRow(QStringLiteral("Stop when the match is below:"), fCutoff);
    form->addRow(QStringLiteral("Compare:"), fObject);
    form->addRow(QStringLiteral("Method:"), fMethod);
    auto* flags = new QHBoxLayout;
    const char* names[5] = {"x", "y", "z", "Debye-Waller", "Occupancy"};
    for (int i = 0; i < 5; ++i) {
        fFlags[i] = new QCheckBox(QString::fromLatin1(names[i]));
        fFlags[i]->setChecked(engine.mRefinementFlags & (1u << i));
        flags->addWidget(fFlags[i]);
    }
    form->addRow(QStringLiteral("Refine:"), flags);
    fMessage = new QLabel;
    fMessage->setStyleSheet(QStringLiteral("color: #b00000"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Refine"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TStructureRefinementDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    fLoadSettings = new QPushButton(QStringLiteral("Load Refinement Data From File..."));
    fLoadSettings->setObjectName(QStringLiteral("loadSettings"));
    connect(fLoadSettings, &QPushButton::released, this, &TStructureRefinementDialog::loadSettings);
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addLayout(form);
    fAtoms = new TRefinementAtomsBox(engine, this);
    left->addWidget(fAtoms);
    left->addWidget(BuildOutput());
    left->addStretch(1);
    columns->addLayout(left);
    columns->addWidget(BuildConstraints());
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(fLoadSettings);
    bottom->addStretch(1);
    bottom->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(fMessage);
    layout->addLayout(bottom);
    // The image match takes part in the stop rule only when it is compared.
    engine.mImageComparisonWeight = engine.mIncludeImageComparison ? 1.0 : 0.0;
    ShowSettings();
    // A new dialog never starts with the bond-valence test on.
    fIncludeBondValence->setChecked(false);
    // Relative entropy compares no local areas and no sparse images.
    auto methodRules = [this] {
        const bool entropy = fMethod->currentIndex() == 2;
        fUseLocalMatch->setEnabled(!entropy);
        fSparseImage->setEnabled(!entropy);
        if (entropy) {
            fUseLocalMatch->setChecked(false);
            fSparseImage->setChecked(false);
        }
    };
    connect(fMethod, &QComboBox::currentIndexChanged, this, methodRules);
    methodRules();
}

QGroupBox* TStructureRefinementDialog::BuildConstraints()
{
    using namespace structure_refinement_dialog;
    const StructureRefinement& e = fEngine;
    auto* box = new QGroupBox(QStringLiteral("Fitting Method"));
    box->setObjectName(QStringLiteral("groupBox_3"));
    auto* column = new QVBoxLayout(box);

    fUseLocalMatch = new QGroupBox(
        QStringLiteral("Accept move ONLY if Image Match improves locally around the atom being moved"));
    fUseLocalMatch->setObjectName(QStringLiteral("useLocalMatch"));
    fUseLocalMatch->setCheckable(true);
    fLocalAreaSize = Edit(QString(), "localAreaSize");
    auto* local = new QVBoxLayout(fUseLocalMatch);
    local->addLayout(Row({Text(QStringLiteral("Local Area is a square of half-width ")), fLocalAreaSize,
                          Text(QStringLiteral("Angstrom"))}));
    column->addWidget(fUseLocalMatch);

    fSparseImage = new QGroupBox(QStringLiteral("Sparse Image"));
    fSparseImage->setObjectName(QStringLiteral("sparseImage"));
    fSparseImage->setCheckable(true);
    fElectronDose = Edit(QString(), "electronCount", 90);
    fRecalculateSparseImage = new QCheckBox(QStringLiteral("Recalculate Sparse Image for each step"));
    fRecalculateSparseImage->setObjectName(QStringLiteral("recalculateSparseImage"));
    auto* sparse = new QVBoxLayout(fSparseImage);
    sparse->addLayout(Row({Text(QString::fromUtf8("Electron dose [e/\u00c5\u00b2]:")), fElectronDose}));
    sparse->addWidget(fRecalculateSparseImage);
    column->addWidget(fSparseImage);

    fIncludeBondDistance = new QGroupBox(QStringLiteral("Include Bond Distance Constraints"));
    fIncludeBondDistance->setObjectName(QStringLiteral("includeBondDistance"));
    fIncludeBondDistance->setCheckable(true);
    fMaxBondEnergyChange = Edit(QString(), "maxBondEnergyChange");
    fMaintainSomeBonds = new QCheckBox(QStringLiteral("Atoms must maintain contact with at least  "));
    fMaintainSomeBonds->setObjectName(QStringLiteral("maintainSomeBonds"));
    fMinNumBonds = Edit(QString(), "minNumBonds", 40);
    fNeighborRadius = Edit(QString(), "neighborRadius");
    fEnforceTagGroup =
        new QCheckBox(QStringLiteral("Atoms only form bonds with other atoms belonging to the same tag group"));
    fEnforceTagGroup->setObjectName(QStringLiteral("enforceTagGroup"));
    auto* bonds = new QVBoxLayout(fIncludeBondDistance);
    bonds->addLayout(Row({Text(QStringLiteral("Reject shift if BD Energy change > ")), fMaxBondEnergyChange}));
    bonds->addLayout(Row({fMaintainSomeBonds, fMinNumBonds, Text(QStringLiteral("  neighboring atom(s) within Distance of ")),
                          fNeighborRadius, Text(QString::fromUtf8("\u00c5"))}));
    bonds->addWidget(fEnforceTagGroup);
    connect(fMaintainSomeBonds, &QCheckBox::toggled, this, [this](bool on) {
        fMinNumBonds->setEnabled(on);
        fNeighborRadius->setEnabled(on);
    });
    column->addWidget(fIncludeBondDistance);

    fIncludeBondValence = new QGroupBox(QStringLiteral("Include Bond Valence Sum Constraints"));
    fIncludeBondValence->setObjectName(QStringLiteral("includeBondValence"));
    fIncludeBondValence->setCheckable(true);
    fMaxBondValenceSumChange =
        Edit(QString(), "maxBondValenceSumChange");
    auto* valence = new QVBoxLayout(fIncludeBondValence);
    valence->addLayout(
        Row({Text(QStringLiteral("Reject shift if Bond Valence Sum Energy change > ")), fMaxBondValenceSumChange}));
    column->addWidget(fIncludeBondValence);

    fMolecularMinimization = new QGroupBox(QStringLiteral("Run Molecular Energy Minimization"));
    fMolecularMinimization->setObjectName(QStringLiteral("molecularMinimization"));
    fMolecularMinimization->setCheckable(true);
    fNumSuccessiveIncreases =
        Edit(QString(), "numSuccessiveIncreases", 40);
    fForceConstant = Edit(QString(), "forceConstant");
    fMaxCycles = Edit(QString(), "maxCycles", 40);
    fDeltaCycle = Edit(QString(), "deltaCycle", 40);
    fDeltaForceConstant = Edit(QString(), "deltaForceConstant");
    auto* minimisation = new QVBoxLayout(fMolecularMinimization);
    minimisation->addLayout(Row({Text(QStringLiteral("Stop when number of succesive increase in energy is greater than ")),
                                 fNumSuccessiveIncreases}));
    auto* forceLabel = Text(QStringLiteral(" Starting Force Const."));
    forceLabel->setObjectName(QStringLiteral("forceConstantLabel"));
    minimisation->addLayout(Row({forceLabel, fForceConstant, Text(QStringLiteral("Maximum # cycles")), fMaxCycles}));
    auto* deltaLabel = Text(QStringLiteral("Cycle(s)    Increase Force Constant by"));
    deltaLabel->setObjectName(QStringLiteral("deltaForceConstantLabel"));
    minimisation->addLayout(Row({Text(QStringLiteral("For every ")), fDeltaCycle, deltaLabel, fDeltaForceConstant}));
    column->addWidget(fMolecularMinimization);
    connect(fIncludeBondDistance, &QGroupBox::toggled, this, [this](bool on) {
        fMolecularMinimization->setEnabled(on);
        if (!on)
            fMolecularMinimization->setChecked(false);
    });

    for (const auto& [text, name] : {std::pair{"Set Active Elements...", "setActiveElements"},
                                    std::pair{"Comparison Area / Active Atoms...", "setActiveAtons"},
                                    std::pair{"Set Chemical Constraints...", "setChemicalConstraints"},
                                    std::pair{"Set Bond Valences...", "setBondValences"}}) {
        auto* b = new QPushButton(QString::fromLatin1(text));
        b->setObjectName(QLatin1String(name));
        b->setMinimumHeight(36);
        b->setEnabled(false);
        column->addWidget(b);
        if (QLatin1String(name) == QLatin1String("setActiveAtons"))
            fSetActiveAtoms = b;
        else if (QLatin1String(name) == QLatin1String("setActiveElements"))
            fSetActiveElements = b;
        else if (QLatin1String(name) == QLatin1String("setChemicalConstraints"))
            fSetChemicalConstraints = b;
        else if (QLatin1String(name) == QLatin1String("setBondValences"))
            fSetBondValences = b;
    }
    // The comparison area is drawn on the experimental image.
    fSetActiveAtoms->setEnabled(CanEditActiveAtoms(fEngine));
    if (!fSetActiveAtoms->isEnabled())
        fSetActiveAtoms->setToolTip(QStringLiteral("Needs an experimental image and a structure"));
    connect(fSetActiveAtoms, &QPushButton::released, this, [this] {
        if (!CanEditActiveAtoms(fEngine))
            return;
        EditActiveAtoms(fEngine);
        fAtoms->Refresh();
        structure_refinement_dialog::ShowFlagsRule(fFlags, fEngine);
    });
    fSetBondValences->setEnabled(true);
    connect(fSetBondValences, &QPushButton::released, this, [this] {
        // A table with an active entry offers the constraint and switches it
        // on; without one there is nothing the constraint could test.
        if (EditBondValences(fEngine)) {
            const bool usable = HasActiveBondValence();
            fIncludeBondValence->setEnabled(usable);
            fIncludeBondValence->setChecked(usable);
        }
    });
    fSetChemicalConstraints->setEnabled(true);
    connect(fSetChemicalConstraints, &QPushButton::released, this, [this] {
        if (EditChemicalConstraints(fEngine))
            ShowBondGroups();
    });
    fSetActiveElements->setEnabled(true);
    connect(fSetActiveElements, &QPushButton::released, this, [this] {
        EditActiveElements(fEngine);
        // Nothing to refine without an active element.
        if (auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
            QPushButton* refine = box->button(QDialogButtonBox::Ok);
            refine->setEnabled(fEngine.mNumActiveElements > 0);
            refine->setDefault(fEngine.mNumActiveElements > 0);
        }
    });
    column->addStretch(1);
    return box;
}

QGroupBox* TStructureRefinementDialog::BuildOutput()
{
    using namespace structure_refinement_dialog;
    const StructureRefinement& e = fEngine;
    auto* box = new QGroupBox(QStringLiteral("Output Options"));
    box->setObjectName(QStringLiteral("groupBox_6"));
    fCreateLogFile = new QCheckBox(QString::fromUtf8("Create a log file with \u2018energy\u2019 versus \u2018time\u2019"));
    fCreateLogFile->setObjectName(QStringLiteral("createLogFile"));
    fShowRefinedStructure = new QCheckBox(QStringLiteral("Show refined structure upon completed run"));
    fShowRefinedStructure->setObjectName(QStringLiteral("showRefinedStructure"));
    fCreateMovieFile = new QCheckBox(QStringLiteral("Create a movie of the progress window"));
    fCreateMovieFile->setObjectName(QStringLiteral("createMovieFile"));
    fFrameInterval = Edit(QString(), "frameInterval", 40);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(fCreateLogFile);
    layout->addWidget(fShowRefinedStructure);
    layout->addLayout(Row({fCreateMovieFile, Text(QStringLiteral("Time between frames [seconds]:")), fFrameInterval}));
    return box;
}

void TStructureRefinementDialog::ShowSettings()
{
    const StructureRefinement& e = fEngine;
    const TAnnealingParameters& a = e.mAnnealing;
    fStart->setValue(a.startTemperature);
    fEnd->setValue(a.endTemperature);
    fFactor->setValue(a.deltaTemperature);
    fAttempts->setValue(a.numAttemptsPerTemp);
    fShift->setValue(a.maxAmplitude);
    fCutoff->setValue(e.mCutoffImageMatchingEnergy);
    fObject->setCurrentIndex(std::clamp(a.imageComparisonType - 1, 0, 3));
    fMethod->setCurrentIndex(a.fittingMethod == 0 ? 0 : a.fittingMethod == 3 ? 2 : 1);
    for (int i = 0; i < 5; ++i)
        fFlags[i]->setChecked(e.mRefinementFlags & (1u << i));
    structure_refinement_dialog::ShowFlagsRule(fFlags, e);
    fCreateLogFile->setChecked(e.mCreateLogFile);
    fCreateMovieFile->setChecked(e.mCreateMovieFile);
    fFrameInterval->setText(QString::number(e.mTimeBetweenFrames));
    fUseLocalMatch->setChecked(e.mUseLocalImageMatch);
    fLocalAreaSize->setText(QString::asprintf("%.1f", 0.5 * e.mLocalAreaSide));
    fSparseImage->setChecked(e.mSparseImage);
    const double area = e.mSpecimen ? e.mSpecimen->a * e.mSpecimen->b : 1.0;
    fElectronDose->setText(QString::number(area > 0 ? e.electronCount / area : e.electronCount, 'g', 6));
    fRecalculateSparseImage->setChecked(e.mRecalculateSparseImage);
    fMaxBondEnergyChange->setText(QString::asprintf("%.2f", e.BondEnergyChangeLimit()));
    fMaxBondValenceSumChange->setText(QString::asprintf("%.2f", e.mMaxAllowedChangeInBondValenceSum));
    fNumSuccessiveIncreases->setText(QString::number(e.mNumAlowedSuccessiveIncreaseInRunningAverage));
    fForceConstant->setText(QString::asprintf("%.0f", e.mStartingForceConstant));
    fMaxCycles->setText(QString::number(e.mNumMaximumCycles));
    fDeltaCycle->setText(QString::number(e.mDeltaForceCycleIncrease));
    fDeltaForceConstant->setText(QString::asprintf("%.0f", e.mDeltaForceConstant));
    ShowConstraints();
}

void TStructureRefinementDialog::ShowConstraints()
{
    const StructureRefinement& e = fEngine;
    fMaintainSomeBonds->setChecked(e.keepAtLeastOneBond);
    fMinNumBonds->setEnabled(e.keepAtLeastOneBond);
    fNeighborRadius->setEnabled(e.keepAtLeastOneBond);
    fMinNumBonds->setText(QString::number(e.numBondsToMaintain));
    fNeighborRadius->setText(QString::number(e.maxBondDistance, 'g', 6));
    fEnforceTagGroup->setChecked(e.useRefineTagGroups);
    ShowBondGroups();
}

void TStructureRefinementDialog::ShowBondGroups()
{
    const StructureRefinement& e = fEngine;
    fIncludeBondDistance->setChecked(e.mIncludeBondDistances);
    fMolecularMinimization->setChecked(e.mRunMolecularEnergyMinimization);
    if (e.mIncludeBondDistances) {
        fMolecularMinimization->setEnabled(true);
        fMolecularMinimization->setChecked(true);
        const bool force = e.mBondingPotentialType != 0;
        for (const char* name : {"forceConstant", "forceConstantLabel", "deltaForceConstant", "deltaForceConstantLabel"})
            if (auto* w = findChild<QWidget*>(QLatin1String(name)))
                w->setEnabled(force);
    } else {
        fMolecularMinimization->setEnabled(false);
    }
    // Bond-valence sums need an active entry of the bond-valence table.
    fIncludeBondValence->setEnabled(HasActiveBondValence());
    fIncludeBondValence->setChecked(fIncludeBondValence->isEnabled() && e.mIncludeBondValenceSum);
    fIncludeBondValence->setToolTip(fIncludeBondValence->isEnabled()
                                        ? QString()
                                        : QStringLiteral("Define an active bond valence with \"Set Bond Valences...\""));
}

bool TStructureRefinementDialog::HasActiveBondValence() const
{
    for (const TBondStrength& s : fEngine.mBondStrengthList)
        if (s.set && s.active)
            return true;
    return false;
}

void TStructureRefinementDialog::loadSettings()
{
    QFileDialog dialog(this, QStringLiteral("Open Refinement File"), fEngine.Folder(), QStringLiteral("Text Files (*)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (RunModalDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString error;
    if (!LoadRefinementSettings(dialog.selectedFiles().front(), error)) {
        ShowAlert(error.isEmpty() ? QStringLiteral("Settings file does not exist") : error);
        return;
    }
    if (!fEngine.CopyRetainedSettings()) {
        ShowAlert(QStringLiteral("The refinement settings do not correspond to current structure"));
        return;
    }
    // Every field from the loaded settings: OK takes the dialog's fields.
    ShowSettings();
}

void TStructureRefinementDialog::accept()
{
    TAnnealingParameters a = fEngine.mAnnealing;
    a.startTemperature = float(fStart->value());
    a.endTemperature = float(fEnd->value());
    a.temperature = a.startTemperature;
    a.deltaTemperature = float(fFactor->value());
    a.numAttemptsPerTemp = fAttempts->value();
    a.maxAmplitude = float(fShift->value());
    a.imageComparisonType = fObject->currentIndex() + 1;
    a.fittingMethod = fMethod->currentIndex() == 0 ? 0 : fMethod->currentIndex() == 2 ? 3 : 1;
    std::uint8_t flags = 0;
    for (int i = 0; i < 5; ++i)
        if (fFlags[i]->isChecked())
            flags = std::uint8_t(flags | (1u << i));
    QString error;
    if (fEngine.mNumActiveElements == 0) {
        fMessage->setText(QStringLiteral("There are no active elements defined"));
        return;
    }
    if (!ValidateAnnealingSchedule(a, error)) {
        fMessage->setText(error);
        return;
    }
    if (flags == 0 && !fEngine.UsesListedAtomFlags()) {
        fMessage->setText(QStringLiteral("Choose at least one quantity to refine"));
        return;
    }
    // Cancel changes nothing: the engine takes the values only here.
    using namespace structure_refinement_dialog;
    StructureRefinement& e = fEngine;
    e.mAnnealing = a;
    e.mRefinementFlags = flags;
    e.mCutoffImageMatchingEnergy = fCutoff->value();
    e.mCreateLogFile = fCreateLogFile->isChecked();
    e.mCreateMovieFile = fCreateMovieFile->isChecked();
    e.mTimeBetweenFrames = std::uint32_t(std::max(0, Integer(fFrameInterval)));
    e.mIncludeImageComparison = true;
    e.mImageComparisonWeight = 1.0;
    e.mUseLocalImageMatch = fUseLocalMatch->isChecked();
    if (e.mUseLocalImageMatch)
        e.mLocalAreaSide = 2.0 * Number(fLocalAreaSize);
    e.mSparseImage = fSparseImage->isChecked();
    if (e.mSparseImage) {
        const double area = e.mSpecimen ? e.mSpecimen->a * e.mSpecimen->b : 1.0;
        e.electronCount = Number(fElectronDose) * area;
        e.mRecalculateSparseImage = fRecalculateSparseImage->isChecked();
    }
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
    e.mIncludeBondValenceSum = fIncludeBondValence->isEnabled() && fIncludeBondValence->isChecked();
    if (e.mIncludeBondValenceSum) {
        e.mMaxAllowedChangeInBondValenceSum = Number(fMaxBondValenceSumChange);
        // The test compares bond-valence energies: they are calculated for it.
        e.mCalculateBondStrengths = true;
    }
    e.mShowFinalStructure = fShowRefinedStructure->isChecked();
    QDialog::accept();
}
