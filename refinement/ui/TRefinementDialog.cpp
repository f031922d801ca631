/*
 * Runs the modal form in which the user picks the image area to compare, marks the atoms to refine
 * and sets the sparse image options for a structure refinement. EditActiveAtoms checks the
 * preconditions and runs the dialog, whose constructor builds the form, fills it from the engine
 * and then connects the signals. Marks go straight onto the engine's own crystal, which the model
 * view shows, so the dialog keeps a copy of them for reject to put back. FixRefinementList turns
 * marks into the groups of mRefinementList; once that list exists, adding atoms by rectangle, tag
 * or region first goes through StartOver, which asks before clearing it. The compared area lives
 * in fRect as fractions of the image, and accept writes it to the engine with the sparse image
 * settings.
 */
#include "refinement/ui/TRefinementDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "analysis/comparison/ExperimentalImages.h"
#include "app/floating/ToolWindow.h"
#include "core/Alerts.h"
#include "core/Rounding.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/NumberDialogs.h"
#include "core/ui/QuestionDialogs.h"
#include "core/ui/SmallWidgets.h"
#include "crystal/model/CCrystal.h"
#include "crystal/ui/CCrystalWidget.h"
#include "fileformats/ui/OpenImageFileDialog.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "overlays/selections/TSelection.h"
#include "refinement/RefinementSymmetry.h"
#include "refinement/StructureRefinement.h"
#include "refinement/StructureRefinementRun.h"
#include "refinement/ui/TAtomRefinementDialog.h"
#include "refinement/ui/TImageComparisonWidget.h"
#include "simulation/engine/TSpecimen.h"

namespace refinement_dialog {

// The application's tools as the two views read them.
constexpr int kPointerTool = 0, kZoomTool = 1, kSelectionTool = 2, kRulerTool = 5, kAddAtomTool = 6,
              kRotateTool = 9, kQuestionTool = 10, kAngleTool = 14, kDeleteAtomTool = 15;

// One proposal for the whole process, as the tag commands remember it.
int gNextTag = 1;

bool IsWholeImage(const TDoubleRect& r)
{
    // Exact comparison works here: setUseEntireImage stores the literals 0 and 1, and an area
    // reaching the last column gives W / W, which is exactly 1. An area one pixel short is already
    // a selection.
    return r.top == 0.0 && r.left == 0.0 && r.bottom == 1.0 && r.right == 1.0;
}

// Six significant digits: 0.1 shows as "0.1", 1234567 as "1.23457e+06". accept() reads the field
// back, so a value passing through the form is rounded to these digits.
QString Shortest(double value) { return QString::number(value, 'g', 6); }

// The helpers below return widgets without a parent; they get one, and with it an owner, when the
// layout holding them is installed on a widget.
QLineEdit* Field(const char* name, const QString& text, int width)
{
    auto* edit = new QLineEdit(text);
    edit->setObjectName(QLatin1String(name));
    edit->setAlignment(Qt::AlignRight);
    edit->setMaximumWidth(width);
    return edit;
}

QPushButton* Button(const char* name, const char* text)
{
    auto* b = new QPushButton(QString::fromUtf8(text));
    b->setObjectName(QLatin1String(name));
    return b;
}

QCheckBox* Check(const char* name, const char* text)
{
    auto* b = new QCheckBox(QString::fromUtf8(text));
    b->setObjectName(QLatin1String(name));
    return b;
}

QLabel* Label(const char* name, const char* text)
{
    auto* l = new QLabel(QString::fromUtf8(text));
    l->setObjectName(QLatin1String(name));
    return l;
}

QHBoxLayout* Row(std::initializer_list<QWidget*> widgets)
{
    auto* row = new QHBoxLayout;
    for (QWidget* w : widgets)
        row->addWidget(w);
    // The stretch takes the spare width, so the widgets stay packed at the left.
    row->addStretch(1);
    return row;
}

} // namespace refinement_dialog

int TRefinementDialog::NextProposedTag() { return refinement_dialog::gNextTag; }

TRefinementDialog::TRefinementDialog(StructureRefinement& engine, QWidget* parent) : QDialog(parent), fEngine(engine)
{
    using namespace refinement_dialog;
    setObjectName(QStringLiteral("TRefinementDialog"));
    setWindowTitle(QStringLiteral("Structure Refinement Control"));
    // The form must exist before anything below, since all that follows writes to its widgets.
    BuildForm();
    fImageView->Switches().zoom = true;
    fModelView->Switches().zoom = true;

    // The model: the engine's refinement crystal, whose marks the run reads.
    if (engine.mUseSymmetryElements && engine.mCrystal && !engine.mCrystal->mSymmetryView) {
        QString error;
        // A failed match is reported and the dialog opens all the same.
        if (!MatchSymmetryView(engine, error))
            ShowAlert(error);
    }
    fUseSymmetry->setChecked(engine.mUseSymmetryElements);
    // Symmetry is offered when the structure has operators besides the identity.
    fUseSymmetry->setEnabled(engine.mCrystal && engine.mNumSymmetryOperators > 1);
    if (TImage* image = ExperimentalImages().Experimental())
        fImageView->SetImage(image, false);
    fModelView->SetCrystal(engine.mCrystal.get());
    fImageView->AddListener(this);
    fModelView->AddListener(this);

    // The engine's area on the image, clamped to it.
    const double W = ImageWidth(), H = ImageHeight();
    const TDoubleRect& c = engine.mComparisonRect;
    // The pixel values are cut, not rounded: 0.3 of 512 columns is 153.6 and becomes 153. fRect
    // keeps the engine's own fractions, so an area the user leaves alone goes back unchanged on
    // OK. TIntRect is filled as left, top, right, bottom, whereas TDoubleRect is filled as top,
    // left, bottom, right.
    TIntRect pixels{int(W * c.left), int(H * c.top), int(W * c.right), int(H * c.bottom)};
    fImageView->SetComparisonRect(pixels);
    fRect = c;
    engine.mAnnealing.activeRect = fRect;
    engine.mAnnealing.useActiveRect = true;
    // A list fixed earlier shows as the model's marks and groups.
    if (engine.mRefinementList.numGroups > 0 && engine.mCrystal)
        engine.mCrystal->ApplyAtomGroups(engine.mRefinementList);
    // Taken after the earlier list has been applied, so Cancel returns to the marks of that list
    // and not to whatever the crystal carried before.
    KeepMarks();

    fColumnSpread->setText(Shortest(engine.mAnnealing.groupAtomsWithin));
    fMoveTogether->setChecked(engine.mAnnealing.groupCloseAtoms);
    fSparseImage->setChecked(engine.mSparseImage);
    const double area = ImageArea(fImageView->Image());
    // The engine holds the electrons for the whole image, the field shows them per square
    // Ångström: 1e6 electrons on 400 Å**2 read as 2500. Without a known area the total itself is
    // shown. accept() multiplies by the area again.
    fElectronCount->setText(Shortest(area > 0 ? engine.electronCount / area : engine.electronCount));
    // There is no saved image to start from until doSelectSparseImage has loaded one, which
    // enables this box.
    fStartFromSparseImage->setEnabled(false);
    fRecalculateSparseImage->setEnabled(false);
    fRecalculateSparseImage->setChecked(engine.mRecalculateSparseImage);
    fFrequencyLimit->setText(QString::asprintf("%4.2f", engine.mFrequencyCutoff));
    // With tags present the smallest one becomes the proposal, replacing the number remembered
    // from an earlier dialog; without tags both tag commands are disabled.
    const bool tags = engine.mCrystal && engine.mCrystal->FindSmallestTag();
    if (tags)
        gNextTag = engine.mCrystal->mSmallestTag;
    fAddTagGroup->setEnabled(tags);
    fGroupTagGroup->setEnabled(tags);
    // These three need a rectangle drawn in a view; the messages of the views enable them.
    fSelection->setEnabled(false);
    fAddSelection->setEnabled(false);
    fAddGroupSelection->setEnabled(false);
    // Without an image all the pixel values are 0 and the area counts as the entire image.
    const bool whole = pixels.left == 0 && pixels.top == 0 && pixels.right == int(W) && pixels.bottom == int(H);
    (whole ? fCompareEntire : fCompareSelection)->setChecked(true);
    Connect();

    ShowRotateToolIcon();
    SetCurrentTool(kPointerTool);
    fPointerButton->setChecked(true);
    fInfo->setText(QStringLiteral("Use tools to manipulate model and image"));
}

TRefinementDialog::~TRefinementDialog()
{
    // Listening ends first, so that clearing the views below cannot come back into HandleMessage.
    StopListening();
    // The model outlives the dialog in the engine: it must not keep the view.
    if (CCrystal* model = fModelView->Crystal()) {
        // The link is cut on both sides: the view forgets the crystal, and the crystal forgets the
        // drawing area and parent widget, which are about to be destroyed.
        fModelView->SetCrystal(nullptr);
        model->SetDrawingArea(nullptr);
        model->SetParentWidget(nullptr);
    }
    fImageView->SetImage(nullptr, false);
    ShowLineTraceToolIcon();
}

// Creates and lays out the widgets with default texts; the constructor then overwrites those that
// come from the engine. The object names identify the widgets for lookups from outside.
void TRefinementDialog::BuildForm()
{
    using namespace refinement_dialog;
    resize(1186, 689);
    setMaximumSize(1200, 1024);
    fImageView = new TImageComparisonWidget;
    fImageView->setObjectName(QStringLiteral("experimentalImageWidget"));
    fImageView->setFixedSize(420, 420);
    fModelView = new CCrystalWidget;
    fModelView->setObjectName(QStringLiteral("crystalDrawingArea"));
    fModelView->setFixedSize(420, 420);

    auto* area = new QGroupBox(QStringLiteral("Image Comparison Area"));
    area->setObjectName(QStringLiteral("groupBox"));
    fSelection = Button("selection", "Use Active Selection");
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
    fAddSelection = Button("addSelection", "Add Selection");
    fAtomsInRegion = Button("atomsInRegion", "Add Atoms in Comp. Rgn");
    fAddTagGroup = Button("addTagGroup", "Add Atoms in Tag Group");
    fAddGroupSelection = Button("addGroupSelection", "Add and Group Selection");
    fGroupTagGroup = Button("groupTagGroup", "Add and Group Tag Group");
    fOptimize = Button("optimize", "Optimize...");
    fDeselectAll = Button("deselectAll", "Deselect All Atoms");
    auto* atomsLayout = new QVBoxLayout(atoms);
    for (QWidget* w : {static_cast<QWidget*>(fAddSelection), static_cast<QWidget*>(fAtomsInRegion),
                       static_cast<QWidget*>(fAddTagGroup)})
        atomsLayout->addWidget(w);
    atomsLayout->addWidget(Label("label_10", "Grouped atoms move as a unit"));
    atomsLayout->addWidget(fAddGroupSelection);
    atomsLayout->addWidget(fGroupTagGroup);
    atomsLayout->addWidget(fOptimize);
    atomsLayout->addWidget(fDeselectAll);

    fInfo = Label("info", "");
    fInfo->setFrameShape(QFrame::StyledPanel);
    fInfo->setWordWrap(true);
    fInfo->setMinimumHeight(48);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TRefinementDialog::accept);
    // reject is virtual, so this connection still reaches the override here that restores the
    // marks.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The tool column between the views.
    fPointerButton = PaletteToolButton(this, "pointerButton", "P", ":/Images/pointer.png", ":/Images/pointer2.png");
    fSelectionRectButton = PaletteToolButton(this, "selectionRectButton", "[ ]", ":/Images/rectselection.png",
                                             ":/Images/rectselection2.png");
    fRotateButton = PaletteToolButton(this, "rotateButton", "R", ":/Images/rotate.png", ":/Images/rotate2.png");
    fQuestionButton =
        PaletteToolButton(this, "questionmarkButton", "?", ":/Images/questionmark.png", ":/Images/questionmark2.png");
    fZoomButton =
        PaletteToolButton(this, "zoomButton", "Z", ":/Images/magnifyingGlass.png", ":/Images/magnifyingGlass2.png");
    fRulerButton = PaletteToolButton(this, "rulerButton", "\u2194", ":/Images/ruler.png", ":/Images/ruler2.png");
    fAngleButton = PaletteToolButton(this, "angleButton", "\u2220", ":/Images/angle.png", ":/Images/angle2.png");
    fAddAtomButton = PaletteToolButton(this, "addAtomButton", "+", ":/Images/addAtoms.png", ":/Images/addAtoms2.png");
    fDeleteAtomButton =
        PaletteToolButton(this, "deleteAtomButton", "-", ":/Images/deleteAtoms.png", ":/Images/deleteAtoms2.png");
    // The group is exclusive: checking one tool button releases the one before, so ChooseTool only
    // has to check the new one.
    auto* exclusive = new QButtonGroup(this);
    auto* tools = new QVBoxLayout;
    tools->addSpacing(20);
    for (QToolButton* b : {fPointerButton, fSelectionRectButton, fRotateButton, fQuestionButton, fZoomButton,
                           fRulerButton, fAngleButton, fAddAtomButton, fDeleteAtomButton}) {
        exclusive->addButton(b);
        tools->addWidget(b);
    }
    tools->addStretch(1);

    auto* imageColumn = new QVBoxLayout;
    imageColumn->addWidget(Label("label_2", "Experimental Image"));
    imageColumn->addWidget(fImageView);
    auto* modelColumn = new QVBoxLayout;
    modelColumn->addWidget(Label("label_3", "Starting Model"));
    modelColumn->addWidget(fModelView);
    fResetView = Button("resetView", "Reset View");
    fViewModel = Button("viewModel", "View Model From");
    const char* zoneNames[3] = {"zoneU", "zoneV", "zoneW"};
    const char* zoneTexts[3] = {"0", "0", "1"};
    auto* zoneRow = new QHBoxLayout;
    zoneRow->addWidget(fResetView);
    zoneRow->addWidget(fViewModel);
    for (int i = 0; i < 3; ++i) {
        fZone[i] = Field(zoneNames[i], QLatin1String(zoneTexts[i]), 40);
        zoneRow->addWidget(fZone[i]);
    }
    zoneRow->addStretch(1);
    modelColumn->addLayout(zoneRow);
    imageColumn->addWidget(Label("label_4", "Use the \"+ \" tool to add individual atoms to the list. To remove atoms "
                                            "use the \"-\" tool. "));

    auto* side = new QVBoxLayout;
    side->addWidget(area);
    side->addWidget(atoms);
    side->addWidget(Label("label_5", "Info:"));
    side->addWidget(fInfo);
    auto* hint = Label("label_39", "Use scrolling with mouse or trackpad to smoothly change the magnification. Hold "
                                   "down the Option Key to Pan the Views using the mouse or trackpad");
    QFont small = hint->font();
    small.setPointSize(9);
    hint->setFont(small);
    hint->setWordWrap(true);
    side->addWidget(hint);
    side->addStretch(1);

    // The sparse image: everything in it goes with its check.
    fSparseImage = new QGroupBox(QStringLiteral("Sparse Image"));
    fSparseImage->setObjectName(QStringLiteral("sparseImage"));
    // A checkable group box enables and disables its children with its own check, except for
    // children that were disabled explicitly, which stay disabled.
    fSparseImage->setCheckable(true);
    fRecalculateSparseImage = Check("recalculateSparseImage", "Recalculate Sparse Image for each step");
    fElectronCount = Field("electronCount", QStringLiteral("1.0e3"), 90);
    fUseExperimentalDose = Check("useExperimentalDose", "Set from experiment");
    fSmoothImage = Check("smoothImage", "Impose Frequency Cutoff");
    fFrequencyLimit = Field("frequencyLimit", QStringLiteral("1.5"), 60);
    fStartFromSparseImage = Check("startFromSparseImage", "Start from Saved Sparse Image");
    fSelectSparseImage = Button("selectSparseImage", "Select Sparse Image");
    auto* sparse = new QVBoxLayout(fSparseImage);
    sparse->addWidget(fRecalculateSparseImage);
    sparse->addLayout(Row({Label("label", "Electron Dose"), fElectronCount, Label("label_6", "/ \u00c5**2"),
                           fUseExperimentalDose}));
    sparse->addLayout(Row({fSmoothImage, Label("label_8", "High Frequency Limit:"), fFrequencyLimit,
                           Label("label_7", "1/\u00c5")}));
    sparse->addLayout(Row({fStartFromSparseImage, fSelectSparseImage}));

    fUseSymmetry = Check("useSymmetry", "Show only non-symmetry related atoms. Others move according to symmetries.");
    fMoveTogether = Check("moveTogether", "Move atoms within");
    fColumnSpread = Field("columnSpread", QStringLiteral("0.1"), 60);
    auto* grouping = new QVBoxLayout;
    grouping->addWidget(fUseSymmetry);
    grouping->addLayout(
        Row({fMoveTogether, fColumnSpread, Label("label_9", "\u00c5 in projection (atoms in the same column) together  ")}));
    grouping->addStretch(1);

    auto* views = new QHBoxLayout;
    views->addLayout(imageColumn);
    views->addLayout(tools);
    views->addLayout(modelColumn);
    views->addLayout(side, 1);
    auto* lower = new QHBoxLayout;
    lower->addWidget(fSparseImage);
    lower->addLayout(grouping, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(views);
    layout->addLayout(lower);
    layout->addWidget(buttons);
}

// clicked comes from the user's action and not from setChecked(), so the slots can set or put back
// a button's state without being called again.
void TRefinementDialog::Connect()
{
    using D = TRefinementDialog;
    // Drops the signal's bool for slots that take no argument. The check boxes further down are
    // connected directly because their slots need the new state.
    auto on = [this](QAbstractButton* b, void (D::*slot)()) { connect(b, &QAbstractButton::clicked, this, [this, slot] { (this->*slot)(); }); };
    on(fSelection, &D::setUseSelection);
    // The button and the radio button share one slot, so choosing "Compare Selection" also takes
    // over a rectangle just drawn.
    on(fCompareSelection, &D::setUseSelection);
    on(fCompareEntire, &D::setUseEntireImage);
    on(fAddSelection, &D::addSelection);
    on(fAtomsInRegion, &D::useAtomsInRegion);
    on(fAddTagGroup, &D::addTagAtoms);
    on(fAddGroupSelection, &D::addGroupSelection);
    on(fGroupTagGroup, &D::addTagGroup);
    on(fOptimize, &D::setOptimizeOptions);
    on(fDeselectAll, &D::deselectAll);
    on(fResetView, &D::resetView);
    on(fViewModel, &D::viewModel);
    on(fSelectSparseImage, &D::doSelectSparseImage);
    on(fPointerButton, &D::selectPointerTool);
    on(fSelectionRectButton, &D::selectSelectionTool);
    on(fRotateButton, &D::selectRotateTool);
    on(fQuestionButton, &D::selectQuestionTool);
    on(fZoomButton, &D::selectZoomTool);
    on(fRulerButton, &D::selectRulerTool);
    on(fAngleButton, &D::selectAngleTool);
    on(fAddAtomButton, &D::selectAddAtomTool);
    on(fDeleteAtomButton, &D::selectDeleteAtomTool);
    connect(fUseSymmetry, &QCheckBox::clicked, this, &D::setUseSymmetries);
    connect(fMoveTogether, &QCheckBox::clicked, this, &D::setMoveCloseAtomsAsGroup);
    connect(fUseExperimentalDose, &QCheckBox::clicked, this, &D::setElectronDose);
    connect(fSparseImage, &QGroupBox::clicked, this, &D::setSparseImage);
    // Releasing the mouse on the comparison area.
    fImageView->fOnAreaReleased = [this] {
        // A changed area is only an offer at this point; fRect follows when setUseSelection runs.
        fSelection->setEnabled(true);
        if (fImageView->Selection())
            ShowImageSelection();
    };
}

int TRefinementDialog::ImageWidth() const { return fImageView->Image() ? fImageView->Image()->Width() : 0; }

int TRefinementDialog::ImageHeight() const { return fImageView->Image() ? fImageView->Image()->Height() : 0; }

// The area in square Ångström, or 0 when it cannot be known (no image, or neither a length
// calibration nor a specimen). Callers test for 0 before they divide by it.
double TRefinementDialog::ImageArea(const TImage* image) const
{
    if (!image)
        return 0.0;
    const int unit = image->GetCalibrationUnit();
    // An image without a length calibration is taken to span the cell, as a simulated one does.
    if (unit != kUnitAngstrom && unit != kUnitNanometre)
        return fEngine.mSpecimen ? fEngine.mSpecimen->a * fEngine.mSpecimen->b : 0.0;
    const float area = float(image->Width()) * image->XScale() * (float(image->Height()) * image->YScale());
    // One square nanometre is 100 square Ångström: 100 x 200 pixels of 0.02 nm cover 2 x 4 nm,
    // that is 8 nm**2 or 800 Å**2.
    return unit == kUnitNanometre ? 100.0 * double(area) : double(area);
}

// Takes the pixel values as electron counts: mean times number of pixels is the total, divided by
// the area. 256 x 256 pixels with mean 10 on 400 Å**2 give 655360 / 400 = 1638.4.
// ImageArea(&image) must be above 0, which both callers check first.
double TRefinementDialog::DoseOf(TImage& image) const
{
    // The mean is read from the statistics, so they are brought up to date first.
    image.ComputeStatistics();
    return double(image.Width()) * image.Height() * image.Mean() / ImageArea(&image);
}

// ---- comparison area ----

void TRefinementDialog::ShowImageSelection()
{
    // A selection of another kind has no rectangle to show and leaves the info text alone.
    auto* s = dynamic_cast<TSelection*>(fImageView->Selection());
    if (!s)
        return;
    // At least 1, so that a missing image does not lead to a division by zero.
    const double W = std::max(1, ImageWidth()), H = std::max(1, ImageHeight());
    const TDoubleRect& r = s->ObjectRect();
    fInfo->setText(QString::asprintf("Image Selection Rectangle (top,left) = [%.2f,%.2f] (bottom,right) = [%.2f,%.2f]",
                                     r.top / H, r.left / W, r.bottom / H, r.right / W));
}

void TRefinementDialog::setUseSelection()
{
    if (auto* s = dynamic_cast<TSelection*>(fImageView->Selection())) {
        // The rubber band drawn with the selection tool becomes the area.
        const TDoubleRect& o = s->ObjectRect();
        // A band may be drawn in any direction; min and max put its corners in order, so one
        // dragged from bottom right to top left gives the same area.
        TIntRect r{RoundToInt(std::min(o.left, o.right)), RoundToInt(std::min(o.top, o.bottom)),
                   RoundToInt(std::max(o.left, o.right)), RoundToInt(std::max(o.top, o.bottom))};
        fImageView->SetComparisonRect(r);
    } else {
        // No band was drawn: the area already shown in the view is taken.
        fImageView->AdoptArea();
    }
    const double W = std::max(1, ImageWidth()), H = std::max(1, ImageHeight());
    // Read back from the view instead of from the band, so both branches end the same way and
    // fRect matches what is on screen.
    const TDoubleRect a = fImageView->ComparisonRect();
    // Fractions in the order top, left, bottom, right: columns 128 to 384 of 512 become 0.25 to
    // 0.75.
    fRect = {a.top / H, a.left / W, a.bottom / H, a.right / W};
    fSelection->setEnabled(false);
    fCompareSelection->setChecked(true);
    fImageView->update();
}

void TRefinementDialog::setUseEntireImage()
{
    // Set as literals rather than computed from pixels, so IsWholeImage holds even without an
    // image.
    fRect = {0.0, 0.0, 1.0, 1.0};
    fSelection->setEnabled(false);
    TIntRect all{0, 0, ImageWidth(), ImageHeight()};
    fImageView->SetComparisonRect(all);
    fCompareEntire->setChecked(true);
}

// ---- atoms ----

bool TRefinementDialog::StartOver()
{
    // Marks that have not been fixed into a list need no question and stay, so several selections
    // in a row add up.
    if (fEngine.mRefinementList.numGroups == 0)
        return true;
    if (!AskOkCancel("This will delete the defined list of atoms to be refined so you will be starting over. Continue?"))
        return false;
    if (fEngine.mCrystal)
        fEngine.mCrystal->DeselectAllAtoms();
    fEngine.ClearRefinementList();
    // The cleared marks become the state Cancel returns to: the user agreed to the deletion, and
    // the list the old marks belonged to is gone.
    KeepMarks();
    return true;
}

// Copies state, group and flags of each unit cell atom, by index, together with the crystal's next
// group number. It has to run again after each step that Cancel must not undo, and after a change
// of the atoms themselves, because the copy is matched by index.
void TRefinementDialog::KeepMarks()
{
    fKeptMarks.clear();
    const CCrystal* model = fEngine.mCrystal.get();
    if (!model)
        return;
    fKeptNextGroup = model->mNextGroup;
    for (int k = 0; k < model->mNumberOfAtoms; ++k) {
        const TAtom& a = model->mUnitCellAtoms[k];
        fKeptMarks.push_back({a.state, a.refinementGroup, a.refineFlags});
    }
}

void TRefinementDialog::RestoreMarks()
{
    CCrystal* model = fEngine.mCrystal.get();
    // The copy fits only the atoms it was taken from; with another number of atoms nothing is
    // restored.
    if (!model || int(fKeptMarks.size()) != model->mNumberOfAtoms)
        return;
    for (int k = 0; k < model->mNumberOfAtoms; ++k) {
        const TKeptMark& m = fKeptMarks[std::size_t(k)];
        model->MarkAtom(k, m.state, m.group);
        model->mUnitCellAtoms[k].refineFlags = m.flags;
    }
    // Display atoms carry flags of their own, so these are set as well, each through the index of
    // the unit cell atom it shows. Indices outside the cell's atoms are skipped.
    for (int i = 0; i < model->mNumberOfDisplayAtoms; ++i) {
        TProjectedAtom& d = model->mDisplayAtoms[i];
        if (d.index >= 0 && d.index < model->mNumberOfAtoms)
            d.atom.refineFlags = fKeptMarks[std::size_t(d.index)].flags;
    }
    // Without this, groups made after a Cancel would be numbered on from the discarded ones.
    model->mNextGroup = fKeptNextGroup;
    model->Invalidate();
}

// Restores the marks before the dialog ends. A list that was cleared or fixed meanwhile is not
// brought back; the steps that change it call KeepMarks, so the marks restored belong to it.
void TRefinementDialog::reject()
{
    RestoreMarks();
    QDialog::reject();
}

// Gives the model view's rectangle in screen pixels with ordered corners. Without a selection it
// returns false and leaves rect untouched.
bool TRefinementDialog::ModelSelection(TIntRect& rect) const
{
    TSelection* s = fModelView->AreaSelection();
    if (!s)
        return false;
    const TDoubleRect r = s->ScreenRect();
    rect = {RoundToInt(std::min(r.left, r.right)), RoundToInt(std::min(r.top, r.bottom)),
            RoundToInt(std::max(r.left, r.right)), RoundToInt(std::max(r.top, r.bottom))};
    return true;
}

void TRefinementDialog::ClearModelSelection()
{
    if (fModelView->AreaSelection()) {
        fModelView->SetSelection(nullptr);
        fModelView->update();
    }
    // Both commands work on the rectangle, so they are disabled together with its removal.
    fAddSelection->setEnabled(false);
    fAddGroupSelection->setEnabled(false);
}

// Marks the atoms inside the model view's rectangle, as one unit if grouped. If the user declines
// to start over, the rectangle stays for another try; without a rectangle only the image's band is
// removed and the count shown.
void TRefinementDialog::AddFromRect(bool grouped)
{
    TIntRect r;
    if (ModelSelection(r)) {
        if (!StartOver())
            return;
        // An explicit choice replaces "all atoms"; the flag would otherwise also keep
        // ShowChosenAtoms from showing the count.
        fEngine.mRefineAllAtoms = false;
        if (CCrystal* model = fEngine.mCrystal.get())
            grouped ? model->GroupAtomsInRect(r) : model->SelectAtomsInRect(r);
        ClearModelSelection();
    }
    fImageView->RemoveSelection();
    ShowChosenAtoms();
}

void TRefinementDialog::addSelection() { AddFromRect(false); }

void TRefinementDialog::addGroupSelection() { AddFromRect(true); }

void TRefinementDialog::AddTag(bool grouped)
{
    using refinement_dialog::gNextTag;
    // The crystal is tested first, so no question is asked when there is nothing to mark. The old
    // list is cleared before the tag is entered, and it stays cleared if the tag turns out not to
    // exist.
    if (!fEngine.mCrystal || !StartOver())
        return;
    const int tag = AskIntegerValue("Enter the TagID (Integer)", gNextTag, this);
    // Remembered before the check, so after an unknown tag the next question proposes the same
    // number for correction. Success moves on by one: after tag 3 the proposal is 4.
    gNextTag = tag;
    CCrystal& model = *fEngine.mCrystal;
    if (!model.HasTag(tag)) {
        ShowAlert(QString::asprintf("The Tag Group #%d does not exist", tag));
        return;
    }
    fEngine.mRefineAllAtoms = false;
    if (grouped)
        model.GroupAtomsByTag(tag);
    else
        model.SelectAtomsByTag(tag);
    gNextTag = tag + 1;
    fModelView->update();
    ShowChosenAtoms();
}

void TRefinementDialog::addTagAtoms() { AddTag(false); }

void TRefinementDialog::addTagGroup() { AddTag(true); }

void TRefinementDialog::useAtomsInRegion()
{
    if (!fImageView->HasComparisonArea() || !fEngine.mCrystal)
        return;
    // The rectangle in the model view goes even if the user then declines to start over.
    ClearModelSelection();
    if (!StartOver())
        return;
    // The simulated image spans the cell: the area's fractions are cell fractions
    // (not the model view's pixels, which follow its own zoom and turn). Its row 0
    // is the largest y, so the rows turn over.
    const double W = std::max(1, ImageWidth()), H = std::max(1, ImageHeight());
    const TDoubleRect a = fImageView->ComparisonRect();
    // The area's bottom edge gives the lower y bound and its top edge the upper one: rows 0 to 100
    // of 400 select y from 0.75 to 1.0 of the cell.
    SetActiveAtomsInRect(fEngine, float(a.left / W), float(1.0 - a.bottom / H), float(a.right / W),
                         float(1.0 - a.top / H));
    fModelView->update();
    ShowChosenAtoms();
}

// Unlike StartOver this clears marks and list without asking. KeepMarks then takes the empty
// state, so Cancel does not bring the marks back.
void TRefinementDialog::deselectAll()
{
    ClearModelSelection();
    if (fEngine.mCrystal)
        fEngine.mCrystal->DeselectAllAtoms();
    fEngine.ClearRefinementList();
    fEngine.mRefineAllAtoms = false;
    KeepMarks();
    fModelView->update();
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
    // The area goes to the engine here already, before the list is fixed, in the same form
    // accept() writes it.
    fEngine.mAnnealing.activeRect = fRect;
    fEngine.mAnnealing.useActiveRect = !refinement_dialog::IsWholeImage(fRect);
    // Stops if the user declines to fix the list or if it comes out empty; the table below needs
    // both crystal and groups.
    if (!FixRefinementList(true) || !HasAtomsToMove(false))
        return;
    TAtomRefinementDialog atoms(&fEngine.mModifyOneByOne, this);
    atoms.FillAtomTable(*fEngine.mCrystal, fEngine.mRefinementList);
    if (RunModalDialog(&atoms) == QDialog::Accepted)
        atoms.StoreRefinementFlags(*fEngine.mCrystal, fEngine.mRefinementList);
    // Runs after Cancel in the table as well: the list is fixed by now, and the marks kept must be
    // the ones that belong to it.
    KeepMarks();
    ShowChosenAtoms();
}

// An existing list wins: it is applied to the crystal again, not rebuilt from the marks. Otherwise
// the list is built from the marked atoms, after a question if confirm is set. False means only
// that the user declined; true does not promise a list with groups, which HasAtomsToMove tests.
bool TRefinementDialog::FixRefinementList(bool confirm)
{
    if (fEngine.mRefinementList.numGroups > 0 && fEngine.mCrystal) {
        fEngine.mCrystal->ApplyAtomGroups(fEngine.mRefinementList);
        return true;
    }
    if (confirm && !AskOkCancel("This will set the  list of atoms to be refined. Make sure you have marked all atoms "
                                "to be refined before continuing. Continue?"))
        return false;
    // Flags an atom was given before (also in the other symmetry view) stay its own.
    fEngine.BuildGroupsOfActiveAtoms(true);
    return true;
}

// Reports what is lacking and returns whether a run would have something to move. With reportBoth
// unset it stops at the first message, so the user sees one alert instead of two.
bool TRefinementDialog::HasAtomsToMove(bool reportBoth) const
{
    const bool noElements = fEngine.mNumActiveElements == 0;
    if (noElements)
        ShowAlert("There are no active elements defined");
    if (noElements && !reportBoth)
        return false;
    const bool noAtoms = fEngine.mRefinementList.numGroups == 0 || !fEngine.mCrystal;
    if (noAtoms)
        ShowAlert("There are no atoms defined to be moved");
    return !noElements && !noAtoms;
}

void TRefinementDialog::setUseSymmetries(bool on)
{
    if (!fEngine.mCrystal || !StartOver()) {
        // The click has already changed the box, so a refusal has to put it back to the engine's
        // state.
        fUseSymmetry->setChecked(fEngine.mUseSymmetryElements);
        return;
    }
    CCrystal& model = *fEngine.mCrystal;
    QString why;
    if (!model.SwitchSymmetryView(on, &why)) {
        fUseSymmetry->setChecked(fEngine.mUseSymmetryElements);
        ShowAlert(why);
        return;
    }
    // Set only after the switch has succeeded, so the flag and the crystal's view stay in step.
    fEngine.mUseSymmetryElements = on;
    // A list of the other view's atoms means nothing in this one.
    fEngine.ClearRefinementList();
    // The views differ in their atoms, so marks kept from the other one would not fit the indices
    // here.
    KeepMarks();
    fModelView->update();
    fInfo->setText(model.mSymmetryView ? QStringLiteral("%1 independent atoms (%2 symmetry operators)")
                                             .arg(model.mNumberOfAtoms)
                                             .arg(model.mNumberOfOperators)
                                       : QStringLiteral("%1 atoms in the cell").arg(model.mNumberOfAtoms));
}

void TRefinementDialog::setMoveCloseAtomsAsGroup(bool on)
{
    // A list fixed under the other grouping would not follow the new setting, because an existing
    // list is never rebuilt; it has to be cleared first.
    if (!StartOver()) {
        fMoveTogether->setChecked(fEngine.mAnnealing.groupCloseAtoms);
        return;
    }
    fEngine.mAnnealing.groupCloseAtoms = on;
}

// ---- view of the model ----

void TRefinementDialog::resetView()
{
    ClearModelSelection();
    fZone[0]->setText(QStringLiteral("0"));
    fZone[1]->setText(QStringLiteral("0"));
    fZone[2]->setText(QStringLiteral("1"));
    // viewModel reads the three fields, so they are set first; the result is the view along [0 0
    // 1].
    viewModel();
}

void TRefinementDialog::viewModel()
{
    ClearModelSelection();
    CCrystal* model = fModelView->Crystal();
    if (!model)
        return;
    // Text that is not a whole number counts as 0, so "1.5" does too; three such fields end in the
    // message below.
    const int u = fZone[0]->text().trimmed().toInt(), v = fZone[1]->text().trimmed().toInt(),
              w = fZone[2]->text().trimmed().toInt();
    // No direction: the view stays as it is.
    if (u == 0 && v == 0 && w == 0) {
        fInfo->setText(QStringLiteral("[0 0 0] is no viewing direction"));
        return;
    }
    model->ResetZoomAndPan();
    fModelView->SetViewDirection(u, v, w, 0);
}

// ---- sparse image ----

void TRefinementDialog::setElectronDose(bool fromExperiment)
{
    if (!fromExperiment) {
        // Unticking returns to the form's default text, not to the value shown before the box was
        // ticked.
        fElectronCount->setText(QStringLiteral("1.0e3"));
        return;
    }
    TImage* image = fImageView->Image();
    const double area = ImageArea(image);
    // Without an image or a known area there is nothing to divide by, and the field keeps its
    // text.
    if (!image || area <= 0)
        return;
    fElectronCount->setText(refinement_dialog::Shortest(DoseOf(*image)));
}

void TRefinementDialog::doSelectSparseImage()
{
    std::unique_ptr<TImage> image(OpenImageFileWithDialog(0));
    // Cancelled: the image chosen before stays.
    if (!image)
        return;
    // The dose must be read before the image is moved into the engine, as the pointer is empty
    // afterwards. An image of unknown area leaves the field as it is.
    if (ImageArea(image.get()) > 0)
        fElectronCount->setText(refinement_dialog::Shortest(DoseOf(*image)));
    // The engine owns the image from here on, even if the dialog is cancelled; whether it is used
    // is decided in accept().
    fEngine.mStartingSparseImage = std::move(image);
    fStartFromSparseImage->setEnabled(true);
    fStartFromSparseImage->setChecked(true);
    // Starting from a saved image and recalculating it for each step work against each other, so
    // the choice of an image turns recalculation off. The user can tick it again.
    fRecalculateSparseImage->setChecked(false);
}

// The constructor disabled this box explicitly, so ticking the group box does not enable it; this
// call does.
void TRefinementDialog::setSparseImage(bool on) { fRecalculateSparseImage->setEnabled(on); }

// ---- tools ----

void TRefinementDialog::ChooseTool(int tool, QToolButton* button, const char* info)
{
    // A null info keeps the present text. HandleMessage relies on this: it returns to the pointer
    // tool right after showing a selection's coordinates, which must stay readable.
    if (info)
        fInfo->setText(QString::fromUtf8(info));
    SetCurrentTool(tool);
    button->setChecked(true);
}

void TRefinementDialog::selectPointerTool() { ChooseTool(refinement_dialog::kPointerTool, fPointerButton, nullptr); }

void TRefinementDialog::selectSelectionTool()
{
    ChooseTool(refinement_dialog::kSelectionTool, fSelectionRectButton,
               "Select area for image comparison (image) and select atoms to move (model)");
}

void TRefinementDialog::selectRotateTool()
{
    ChooseTool(refinement_dialog::kRotateTool, fRotateButton,
               "Rotate crystal. Pressing 'Shift' key rotates model around the Z-axis");
}

void TRefinementDialog::selectQuestionTool()
{
    ChooseTool(refinement_dialog::kQuestionTool, fQuestionButton, "Click on selected atoms to get information");
}

void TRefinementDialog::selectZoomTool()
{
    ChooseTool(refinement_dialog::kZoomTool, fZoomButton,
               "Magnify or Demagnify (Press 'Option' key). 'Shift' key (de)magnifies in steps of 2");
}

void TRefinementDialog::selectRulerTool()
{
    ChooseTool(refinement_dialog::kRulerTool, fRulerButton, "Click on two atoms to measure their distance");
}

void TRefinementDialog::selectAngleTool()
{
    ChooseTool(refinement_dialog::kAngleTool, fAngleButton, "Click on three atoms to measure the angle between them");
}

void TRefinementDialog::selectAddAtomTool()
{
    // Cleared as soon as the tool is picked, before any atom is clicked, because picking single
    // atoms ends the choice of all.
    fEngine.mRefineAllAtoms = false;
    ChooseTool(refinement_dialog::kAddAtomTool, fAddAtomButton,
               "Click on an atom to add it to the list of atoms to be refined");
}

void TRefinementDialog::selectDeleteAtomTool()
{
    ChooseTool(refinement_dialog::kDeleteAtomTool, fDeleteAtomButton,
               "Click on an atom to remove it from the list of atoms to be refined");
}

// ---- messages of the two views ----

void TRefinementDialog::ShowModelSelection()
{
    TDoubleRect m;
    const bool has = fModelView->AreaInModel(m);
    fAddSelection->setEnabled(has);
    fAddGroupSelection->setEnabled(has);
    if (!has)
        return;
    // Coordinates are divided by the cell edges to show fractions: with a = 4, x from 1 to 3 reads
    // 0.25 to 0.75. Without a specimen the divisor is 1 and they appear undivided.
    const float a = fEngine.mSpecimen ? float(fEngine.mSpecimen->a) : 1.0f;
    const float b = fEngine.mSpecimen ? float(fEngine.mSpecimen->b) : 1.0f;
    const double xmin = std::min(m.left, m.right) / a, xmax = std::max(m.left, m.right) / a;
    const double ymin = std::min(m.top, m.bottom) / b, ymax = std::max(m.top, m.bottom) / b;
    fInfo->setText(QString::asprintf("Model Selection Rectangle (xmin,ymin) = [%.2f,%.2f] (xmax,ymax) = [%.2f,%.2f]",
                                     xmin, ymin, xmax, ymax));
}

// Takes the messages of the two views; true means handled here. The finished rectangle comes as
// kAreaMessage, while kRefinementAreaMessage only refreshes the display and is left unhandled.
bool TRefinementDialog::HandleMessage(TMessage* message)
{
    const TCommandCode code = message->code;
    if (message->sender == fModelView) {
        if (code == CCrystalWidget::kAreaMessage) {
            // A rectangle of no width or height is no choice.
            TIntRect r;
            // A mere click leaves a rectangle without extent; it is removed before the buttons are
            // updated, so they end up disabled.
            if (ModelSelection(r) && (r.right <= r.left || r.bottom <= r.top))
                ClearModelSelection();
            ShowModelSelection();
            selectPointerTool();
            return true;
        }
        if (code == CCrystalWidget::kRefinementAreaMessage) {
            if (fModelView->AreaSelection())
                ShowModelSelection();
            return false;
        }
        if (code == 'pMsg') {
            // Text sent by the model view goes to the info field; a message without data leaves
            // the field alone.
            if (const char* text = message->DataAs<const char>())
                fInfo->setText(QString::fromLatin1(text));
            return true;
        }
        return false;
    }
    if (message->sender == fImageView && code == TImageWidget::kSelectionChanged) {
        const bool has = fImageView->Selection() != nullptr;
        fSelection->setEnabled(has);
        if (has)
            ShowImageSelection();
        // A drawn selection ends the tool's work, so the next click does not start another one.
        selectPointerTool();
        return true;
    }
    return false;
}

// ---- OK ----

void TRefinementDialog::accept()
{
    StructureRefinement& e = fEngine;
    // The list is built with the grouping on the form.
    e.mUseSymmetryElements = fUseSymmetry->isChecked();
    e.mAnnealing.groupCloseAtoms = fMoveTogether->isChecked();
    // The distance is taken over only while grouping is on; otherwise the engine keeps its former
    // value.
    if (e.mAnnealing.groupCloseAtoms)
        e.mAnnealing.groupAtomsWithin = fColumnSpread->text().trimmed().toFloat();
    // No question this time: OK itself is the consent. A list fixed earlier, for instance through
    // "Optimize...", is kept with its flags.
    FixRefinementList(false);
    // Nothing to move is said, and the dialog closes all the same: the settings dialog
    // then keeps Refine disabled until atoms are chosen.
    HasAtomsToMove(true);
    fModelView->update();
    e.mSparseImage = fSparseImage->isChecked();
    // With the sparse image off, the engine's dose, cutoff and start settings stay as they were.
    if (e.mSparseImage) {
        // The field holds electrons per square Ångström, the engine wants the total: 2500 on 400
        // Å**2 gives 1e6.
        e.electronCount = fElectronCount->text().trimmed().toDouble() * ImageArea(fImageView->Image());
        e.mSmoothImage = fSmoothImage->isChecked();
        if (e.mSmoothImage)
            e.mFrequencyCutoff = fFrequencyLimit->text().trimmed().toDouble();
        // Needs both a loaded image and the tick, so the engine is never told to start from an
        // image it does not have.
        e.mUseStartingSparseImage = e.mStartingSparseImage && fStartFromSparseImage->isChecked();
        e.mRecalculateSparseImage = fRecalculateSparseImage->isChecked();
    }
    // The whole image is passed as "no active area", while mComparisonRect below receives the
    // fractions in either case.
    e.mAnnealing.useActiveRect = !refinement_dialog::IsWholeImage(fRect);
    e.mAnnealing.activeRect = fRect;
    e.mComparisonRect = fRect;
    QDialog::accept();
}

// The dialog compares an image, marks a crystal and scales by the specimen's cell, so all three
// must be present.
bool CanEditActiveAtoms(const StructureRefinement& engine)
{
    return HasExperimentalImage() && engine.mCrystal && engine.mSpecimen;
}

// True only if the dialog was closed with OK; a missing precondition and Cancel both give false.
bool EditActiveAtoms(StructureRefinement& engine)
{
    if (!CanEditActiveAtoms(engine))
        return false;
    TRefinementDialog dialog(engine, nullptr);
    return RunModalDialog(&dialog) == QDialog::Accepted;
}
