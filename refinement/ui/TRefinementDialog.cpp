#include "refinement/ui/TRefinementDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "analysis/comparison/ExperimentalImages.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/QuestionDialogs.h"
#include "crystal/model/CCrystal.h"
#include "image/TImage.h"
#include "refinement/StructureRefinement.h"
#include "refinement/StructureRefinementRun.h"
#include "refinement/ui/TAtomRefinementDialog.h"
#include "refinement/ui/TImageComparisonWidget.h"

namespace refinement_dialog {

bool IsWholeImage(const TDoubleRect& r)
{
    return r.top == 0.0 && r.left == 0.0 && r.bottom == 1.0 && r.right == 1.0;
}

} // namespace refinement_dialog

TRefinementDialog::TRefinementDialog(StructureRefinement& engine, QWidget* parent) : QDialog(parent), fEngine(engine)
{
    setWindowTitle(QStringLiteral("Structure Refinement Control"));
    fImageView = new TImageComparisonWidget;
    fImageView->setObjectName(QStringLiteral("experimentalImageWidget"));
    fImageView->setFixedSize(420, 420);
    if (TImage* image = ExperimentalImages().Experimental())
        fImageView->SetImage(image, false);

    auto* area = new QGroupBox(QStringLiteral("Image Comparison Area"));
    area->setObjectName(QStringLiteral("groupBox"));
    fSelection = new QPushButton(QStringLiteral("Use Active Selection"));
    fSelection->setObjectName(QStringLiteral("selection"));
    fCompareSelection = new QRadioButton(QStringLiteral("Compare Selection"));
    fCompareSelection->setObjectName(QStringLiteral("compareImageSelection"));
    fCompareEntire = new QRadioButton(QStringLiteral("Compare Entire Image"));
    fCompareEntire->setObjectName(QStringLiteral("compareEntireImage"));
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->addWidget(fSelection);
    areaLayout->addWidget(fCompareSelection);
    areaLayout->addWidget(fCompareEntire);

    auto* atoms = new QGroupBox(QStringLiteral("Atoms to Refine"));
    atoms->setObjectName(QStringLiteral("groupBox_2"));
    fAtomsInRegion = new QPushButton(QStringLiteral("Add Atoms in Comp. Rgn"));
    fAtomsInRegion->setObjectName(QStringLiteral("atomsInRegion"));
    fOptimize = new QPushButton(QStringLiteral("Optimize..."));
    fOptimize->setObjectName(QStringLiteral("optimize"));
    fDeselectAll = new QPushButton(QStringLiteral("Deselect All Atoms"));
    fDeselectAll->setObjectName(QStringLiteral("deselectAll"));
    auto* atomsLayout = new QVBoxLayout(atoms);
    atomsLayout->addWidget(fAtomsInRegion);
    atomsLayout->addWidget(fOptimize);
    atomsLayout->addWidget(fDeselectAll);

    fInfo = new QLabel;
    fInfo->setObjectName(QStringLiteral("info"));
    fInfo->setFrameShape(QFrame::StyledPanel);
    fInfo->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("buttonBox"));

    auto* side = new QVBoxLayout;
    side->addWidget(area);
    side->addWidget(atoms);
    side->addWidget(new QLabel(QStringLiteral("Info:")));
    side->addWidget(fInfo);
    side->addStretch(1);
    auto* columns = new QHBoxLayout;
    auto* imageColumn = new QVBoxLayout;
    imageColumn->addWidget(new QLabel(QStringLiteral("Experimental Image")));
    imageColumn->addWidget(fImageView);
    columns->addLayout(imageColumn);
    columns->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(buttons);

    // The engine's area on the image, clamped to it.
    const double W = ImageWidth(), H = ImageHeight();
    const TDoubleRect& c = engine.mComparisonRect;
    TIntRect pixels{int(W * c.left), int(H * c.top), int(W * c.right), int(H * c.bottom)};
    fImageView->SetComparisonRect(pixels);
    fRect = c;
    engine.mAnnealing.activeRect = fRect;
    engine.mAnnealing.useActiveRect = true;
    const bool whole = pixels.left == 0 && pixels.top == 0 && pixels.right == int(W) && pixels.bottom == int(H);
    (whole ? fCompareEntire : fCompareSelection)->setChecked(true);
    fSelection->setEnabled(false);
    fImageView->fOnAreaReleased = [this] { fSelection->setEnabled(true); };
    // A list fixed earlier shows as the model's marks and groups.
    if (engine.mRefinementList.numGroups > 0 && engine.mCrystal)
        engine.mCrystal->ApplyAtomGroups(engine.mRefinementList);

    connect(fSelection, &QPushButton::clicked, this, [this] { setUseSelection(); });
    connect(fCompareSelection, &QRadioButton::clicked, this, [this] { setUseSelection(); });
    connect(fCompareEntire, &QRadioButton::clicked, this, [this] { setUseEntireImage(); });
    connect(fAtomsInRegion, &QPushButton::clicked, this, [this] { useAtomsInRegion(); });
    connect(fOptimize, &QPushButton::clicked, this, [this] { setOptimizeOptions(); });
    connect(fDeselectAll, &QPushButton::clicked, this, [this] { deselectAll(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &TRefinementDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    fInfo->setText(QStringLiteral("Drag the frame on the image to choose the area the refinement compares"));
}

int TRefinementDialog::ImageWidth() const
{
    return fImageView->Image() ? fImageView->Image()->Width() : 0;
}

int TRefinementDialog::ImageHeight() const
{
    return fImageView->Image() ? fImageView->Image()->Height() : 0;
}

void TRefinementDialog::setUseSelection()
{
    const double W = std::max(1, ImageWidth()), H = std::max(1, ImageHeight());
    const TDoubleRect a = fImageView->ComparisonRect();
    fImageView->AdoptArea();
    fRect = {a.top / H, a.left / W, a.bottom / H, a.right / W};
    fSelection->setEnabled(false);
    fCompareSelection->setChecked(true);
    fInfo->setText(QStringLiteral("Image Selection Rectangle (top,left) = [%1,%2] (bottom,right) = [%3,%4]")
                       .arg(fRect.top, 0, 'f', 2)
                       .arg(fRect.left, 0, 'f', 2)
                       .arg(fRect.bottom, 0, 'f', 2)
                       .arg(fRect.right, 0, 'f', 2));
}

void TRefinementDialog::setUseEntireImage()
{
    fRect = {0.0, 0.0, 1.0, 1.0};
    fSelection->setEnabled(false);
    TIntRect all{0, 0, ImageWidth(), ImageHeight()};
    fImageView->SetComparisonRect(all);
    fCompareEntire->setChecked(true);
}

bool TRefinementDialog::StartOver()
{
    if (fEngine.mRefinementList.numGroups == 0)
        return true;
    if (!AskOkCancel("This will delete the defined list of atoms to be refined so you will be starting over. Continue?"))
        return false;
    if (fEngine.mCrystal)
        fEngine.mCrystal->DeselectAllAtoms();
    fEngine.ClearRefinementList();
    return true;
}

void TRefinementDialog::useAtomsInRegion()
{
    if (!fImageView->HasComparisonArea() || !fEngine.mCrystal || !StartOver())
        return;
    // The simulated image spans the cell: the area's fractions are cell fractions.
    const double W = std::max(1, ImageWidth()), H = std::max(1, ImageHeight());
    const TDoubleRect a = fImageView->ComparisonRect();
    SetActiveAtomsInRect(fEngine, float(a.left / W), float(a.top / H), float(a.right / W), float(a.bottom / H));
    ShowChosenAtoms();
}

void TRefinementDialog::deselectAll()
{
    if (fEngine.mCrystal)
        fEngine.mCrystal->DeselectAllAtoms();
    fEngine.ClearRefinementList();
    fEngine.mRefineAllAtoms = false;
    ShowChosenAtoms();
}

void TRefinementDialog::ShowChosenAtoms()
{
    int chosen = 0;
    if (const CCrystal* c = fEngine.mCrystal.get())
        for (int i = 0; i < c->mNumberOfAtoms; ++i)
            chosen += c->mUnitCellAtoms[i].state == 1 ? 1 : 0;
    fInfo->setText(fEngine.mRefineAllAtoms ? QStringLiteral("Every atom of the active elements is refined")
                                           : QStringLiteral("%1 atom(s) chosen for refinement").arg(chosen));
}

void TRefinementDialog::setOptimizeOptions()
{
    fEngine.mAnnealing.activeRect = fRect;
    fEngine.mAnnealing.useActiveRect = !refinement_dialog::IsWholeImage(fRect);
    if (fEngine.mRefinementList.numGroups > 0 && fEngine.mCrystal) {
        fEngine.mCrystal->ApplyAtomGroups(fEngine.mRefinementList);
    } else {
        if (!AskOkCancel("This will set the  list of atoms to be refined. Make sure you have marked all atoms to be "
                         "refined before continuing. Continue?"))
            return;
        // Flags an atom was given before (also in the other symmetry view) stay its own.
        fEngine.BuildGroupsOfActiveAtoms(true);
    }
    if (fEngine.mNumActiveElements == 0) {
        ShowAlert("There are no active elements defined");
        return;
    }
    if (fEngine.mRefinementList.numGroups == 0 || !fEngine.mCrystal) {
        ShowAlert("There are no atoms defined to be moved");
        return;
    }
    TAtomRefinementDialog atoms(&fEngine.mModifyOneByOne, this);
    atoms.FillAtomTable(*fEngine.mCrystal, fEngine.mRefinementList);
    if (RunModalDialog(&atoms) == QDialog::Accepted)
        atoms.StoreRefinementFlags(*fEngine.mCrystal, fEngine.mRefinementList);
    ShowChosenAtoms();
}

void TRefinementDialog::accept()
{
    fEngine.mAnnealing.useActiveRect = !refinement_dialog::IsWholeImage(fRect);
    fEngine.mAnnealing.activeRect = fRect;
    fEngine.mComparisonRect = fRect;
    // The model's marks follow the list (group numbers from 1, single atoms 0).
    if (fEngine.mRefinementList.numGroups > 0 && fEngine.mCrystal)
        fEngine.mCrystal->ApplyAtomGroups(fEngine.mRefinementList);
    if (fEngine.mNumActiveElements == 0)
        ShowAlert("There are no active elements defined");
    QDialog::accept();
}

bool CanEditActiveAtoms(const StructureRefinement& engine)
{
    return HasExperimentalImage() && engine.mCrystal && engine.mSpecimen;
}

bool EditActiveAtoms(StructureRefinement& engine)
{
    if (!CanEditActiveAtoms(engine))
        return false;
    TRefinementDialog dialog(engine, nullptr);
    return RunModalDialog(&dialog) == QDialog::Accepted;
}
