// The computations and command buttons of the geometric phase analysis
// window: each asks its options, runs the headless computation on the
// window's state and publishes the images it made; failures are alerts.
#include "analysis/ui/gpa/TGeometricPhaseAnalysisWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <cmath>

#include "analysis/gpa/GeometricPhaseCorrections.h"
#include "analysis/gpa/GeometricPhaseDisplacement.h"
#include "analysis/gpa/GeometricPhaseImages.h"
#include "analysis/gpa/GeometricPhaseStrain.h"
#include "analysis/phase/PhaseUnwrap.h"
#include "analysis/phase/VectorMap.h"
#include "analysis/ui/gpa/GeometricPhaseDialogs.h"
#include "analysis/ui/gpa/TGPImageWidget.h"
#include "analysis/ui/gpa/TGSelectionCircle.h"
#include "analysis/ui/gpa/TGeometricPhaseImage.h"
#include "core/Alerts.h"
#include "core/RectConversions.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/NumberDialogs.h"
#include "core/ui/SmallWidgets.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/annotations/TAnnotation.h"
#include "overlays/selections/TSelection.h"

namespace gp_commands {

// Shared by CreateMoireImage and RefineGVector, which both need the phase image of the chosen
// reflection.
const char* const kNoPhaseImage = "You must first create a phase image from one of the selected g-vectors";

template <class W>
W* Find(QWidget* window, const char* name)
{
    return window->findChild<W*>(QLatin1String(name));
}

} // namespace gp_commands

// ---- computations

void TGeometricPhaseAnalysisWindow::CalculatePhaseImage()
{
    // The reflection is 0 or 1 here, while result names count from 1. It is stored in mActiveG
    // before the dialog opens, because doCalculatePhaseImage builds the name to look up from
    // mActiveG even when the dialog was cancelled.
    const int g = ChosenReflection();
    mActiveG = g;
    TGSelectionCircle* circle = g == 0 ? mG1Circle : mG2Circle;
    TGeometricPhaseOptions options;
    options.maskType = TGeometricPhaseOptions::kGaussianMask;
    // Proposes the radius of the circle drawn for this reflection, or 0 without a circle. The
    // dialog shows it and may replace it.
    options.maskRadius = circle ? circle->Radius() : 0.0f;
    {
        // The dialog writes into options through the pointer, so options is declared outside this
        // scope. The scope destroys the dialog before the computation starts.
        TCalculateGeometricPhaseDialog dialog(&options, this);
        if (RunModalDialog(&dialog) != QDialog::Accepted)
            return;
    }
    TPhaseImageResults results;
    QString log, message;
    // The leading :: picks the free function. Without it, lookup would stop at the member of the
    // same name, which takes no arguments. The other computations in this class are called the
    // same way.
    const bool made = ::CalculatePhaseImage(mState, g, options, &results, &log, &message);
    // Appended before the result is tested, so the log of a failed run is kept too.
    AppendToLog(log);
    if (!made) {
        ShowAlert(message);
        return;
    }
    // The list holds pointers because elements of an initializer list are const and a unique_ptr
    // could not be moved out of them. Images that are null are skipped.
    for (std::unique_ptr<TImage>* image :
         {&results.phase, &results.localGx, &results.localGy, &results.amplitude, &results.braggFiltered})
        if (*image)
            PublishReplacing(std::move(*image), false);
}

bool TGeometricPhaseAnalysisWindow::FindPhaseImages(TGeometricPhaseImage** p1, TGeometricPhaseImage** p2) const
{
    *p1 = FindResultImage(QStringLiteral("Phase Image 1"));
    *p2 = FindResultImage(QStringLiteral("Phase Image 2"));
    // Both outputs are written even when the answer is false, so one of them may still be null
    // then. If both images are missing, the alert names Phase Image 1.
    if (!*p1 || !*p2) {
        ShowAlert(*p1 ? "Phase Image 2 does not exist" : "Phase Image 1 does not exist");
        return false;
    }
    return true;
}

void TGeometricPhaseAnalysisWindow::CalculateDisplacements()
{
    // The options are asked before the phase images are looked up, so a missing phase image is
    // reported only after OK. CalculateLocalLattice and CalculateStrain follow the same order.
    TGeometricPhaseDisplacementOptions options;
    {
        TCalculateGeometricPhaseDisplacementDialog dialog(&options, this);
        if (RunModalDialog(&dialog) != QDialog::Accepted)
            return;
    }
    TGeometricPhaseImage *p1 = nullptr, *p2 = nullptr;
    if (!FindPhaseImages(&p1, &p2))
        return;
    std::unique_ptr<TImage> ux, uy;
    QString message;
    if (!::CalculateDisplacements(mState, *p1->mImage, *p2->mImage, options, &ux, &uy, &message)) {
        ShowAlert(message);
        return;
    }
    // Later steps find these two by the names "ux" and "uy": doCalculateDisplacements shows ux,
    // and doCreateVectorMap needs both.
    PublishReplacing(std::move(ux), true);
    PublishReplacing(std::move(uy), true);
}

void TGeometricPhaseAnalysisWindow::CalculateLocalLattice()
{
    TGeometricPhaseLatticeOptions options;
    {
        TCalculateGeometricPhaseLatticeDialog dialog(&options, this);
        if (RunModalDialog(&dialog) != QDialog::Accepted)
            return;
    }
    TGeometricPhaseImage *p1 = nullptr, *p2 = nullptr;
    if (!FindPhaseImages(&p1, &p2))
        return;
    std::array<std::unique_ptr<TImage>, 4> lattice;
    QString message;
    if (!::CalculateLocalLattice(mState, *p1->mImage, *p2->mImage, options, &lattice, &message)) {
        ShowAlert(message);
        return;
    }
    // The order matters: doCalculateLocalLattice shows the first result added by this loop.
    for (auto& image : lattice)
        PublishAdding(std::move(image));
}

void TGeometricPhaseAnalysisWindow::CalculateStrain()
{
    TGeometricPhaseStrainOptions options;
    {
        TCalculateGeometricPhaseStrainDialog dialog(&options, this);
        if (RunModalDialog(&dialog) != QDialog::Accepted)
            return;
    }
    TGeometricPhaseImage *p1 = nullptr, *p2 = nullptr;
    if (!FindPhaseImages(&p1, &p2))
        return;
    // A vector, since the number of maps is left to the computation, unlike the fixed four of the
    // lattice. FinishCommand therefore compares result counts and does not expect a certain
    // number.
    std::vector<std::unique_ptr<TImage>> maps;
    QString message;
    if (!::CalculateStrain(mState, *p1->mImage, *p2->mImage, options, &maps, &message)) {
        ShowAlert(message);
        return;
    }
    for (auto& image : maps)
        PublishAdding(std::move(image));
}

void TGeometricPhaseAnalysisWindow::CreateMoireImage()
{
    const int g = ChosenReflection();
    mActiveG = g;
    // Reflection 0 looks for "Phase Image 1", reflection 1 for "Phase Image 2".
    TGeometricPhaseImage* phase = FindResultImage(QStringLiteral("Phase Image %1").arg(g + 1));
    if (!phase || !phase->mImage) {
        ShowAlert(gp_commands::kNoPhaseImage);
        return;
    }
    const int m = AskIntegerValue("Enter Moiré Magnification", 10, this);
    std::unique_ptr<TImage> moire;
    QString message;
    if (!::CreateMoireImage(mState, g, *phase->mImage, m, &moire, &message)) {
        ShowAlert(message);
        return;
    }
    PublishReplacing(std::move(moire), true);
}

void TGeometricPhaseAnalysisWindow::RefineGVector()
{
    const int g = ChosenReflection();
    mActiveG = g;
    TGeometricPhaseImage* phase = FindResultImage(QStringLiteral("Phase Image %1").arg(g + 1));
    if (!phase || !phase->mImage) {
        ShowAlert(gp_commands::kNoPhaseImage);
        return;
    }
    // doRefineGVector has already reported a missing selection. This cast also turns away an
    // object that is not a TSelection, without an alert.
    auto* selection = dynamic_cast<TSelection*>(mRefinementSelection);
    if (!selection)
        return;
    const TIntRect area = DoubleRectToIntRect(selection->ObjectRect());
    QString log, message;
    // The state and the phase image are both passed by pointer, so the computation can change them
    // in place. That is why the display is rebuilt and the centre is read from mState only
    // afterwards.
    if (!::RefineGVector(&mState, g, phase->mImage, area, &log, &message)) {
        ShowAlert(message);
        return;
    }
    AppendToLog(log);
    phase->mImage->RebuildDisplay(true);
    // Without a current image the size comes from the state, so the offsets below can still be
    // worked out.
    const int w = mCurrentImage ? mCurrentImage->Width() : mState.width;
    const int h = mCurrentImage ? mCurrentImage->Height() : mState.height;
    // The tool button, not g, selects which fields are written. doRefineGVector therefore switches
    // the tool buttons before its second call.
    const int shown = mG1Tool->isChecked() ? 0 : 1;
    // The fields show the distance from the image middle, not the pixel position. With a 512 x 512
    // image and a centre at (300.5, 200), x is 300.5 - 256 = 44.50 and y is -(200 - 256) = 56.00.
    // The halves use integer division, so a width of 513 also gives 256.
    const FPoint c = mState.Center(shown);
    (shown == 0 ? mG1X : mG2X)->setText(QString::asprintf("%.2f", c.x - w / 2));
    // y upward, as the G1y/G2y images give it.
    (shown == 0 ? mG1Y : mG2Y)->setText(QString::asprintf("%.2f", -(c.y - h / 2)));
}

// Unwraps the current image from a start point the user gives, then stores the result by name. A
// phase image keeps its wrapped data and gets a separate "Unwrapped" partner, while an image that
// is already unwrapped is overwritten in place.
void TGeometricPhaseAnalysisWindow::UnwrapCurrentImage(bool rowsFirst)
{
    if (!mCurrentImage)
        return;
    const int w = mCurrentImage->Width(), h = mCurrentImage->Height();
    int x0 = w / 2, y0 = h / 2;
    if (!AskTwoIntegers("Starting x,y position", "X:", "Y:", w / 2, h / 2, &x0, &y0))
        return;
    // Valid positions run from 0 to w - 1, so 512 is refused for a width of 512.
    if (x0 < 0 || x0 >= w) {
        ShowAlert("X-Position is outside the image");
        return;
    }
    if (y0 < 0 || y0 >= h) {
        ShowAlert("Y-Position is outside the image");
        return;
    }
    const float tolerance = AskFloatValue("Tolerance in Phase jumps ?", 0.4f, this);
    // This value is treated as no answer, and nothing is changed. It is a whole number that float
    // holds exactly, so comparing with == works.
    if (tolerance == -9999.0f)
        return;
    std::unique_ptr<TImage> unwrapped(rowsFirst ? UnwrapPhaseXY(*mCurrentImage, x0, y0, tolerance)
                                                : UnwrapPhaseYX(*mCurrentImage, x0, y0, tolerance));
    // A null result is reported to the user as an image of the wrong type.
    if (!unwrapped) {
        ShowAlert("The current image cannot be unwrapped: it is not a real image");
        return;
    }
    const QString name = mCurrentImage->GetName();
    if (name == QStringLiteral("Phase Image 1") || name == QStringLiteral("Phase Image 2")) {
        const QString target = QStringLiteral("Unwrapped ") + name;
        // An earlier unwrapped result is filled with the new data instead of being added again, so
        // repeated runs do not pile up entries of the same name.
        if (TGeometricPhaseImage* existing = FindResultImage(target)) {
            *existing->mImage = *unwrapped;
            // Named after the assignment, so the target name holds whatever the assignment brought
            // along from the source.
            existing->mImage->SetName(target);
            ScaleResult(*existing);
            existing->mImage->RebuildDisplay(true);
            SelectResultImage(existing);
            RebuildImageSelector();
        } else {
            unwrapped->SetName(target);
            PublishAdding(std::move(unwrapped));
        }
    } else if (name == QStringLiteral("Unwrapped Phase Image 1") || name == QStringLiteral("Unwrapped Phase Image 2")) {
        *mCurrentImage = *unwrapped;
        // The name was copied before the image was overwritten and is put back here, because later
        // lookups go by name.
        mCurrentImage->SetName(name);
        // Scaled before the display is rebuilt, so the rebuild uses the new range. mCurrentResult
        // has to be the entry that owns mCurrentImage.
        ScaleResult(*mCurrentResult);
        mCurrentImage->RebuildDisplay(true);
        updateColorBar();
        mView->update();
    }
}

void TGeometricPhaseAnalysisWindow::UnwrapCurrentImageXY() { UnwrapCurrentImage(true); }
void TGeometricPhaseAnalysisWindow::UnwrapCurrentImageYX() { UnwrapCurrentImage(false); }

// ---- command slots

void TGeometricPhaseAnalysisWindow::doCalculatePhaseImage()
{
    // The computation returns nothing, so the slot judges by what it finds afterwards. If a phase
    // image of this reflection exists from an earlier run, it is shown even when this run was
    // cancelled.
    CalculatePhaseImage();
    RebuildImageSelector();
    int index = -1;
    // The index is taken after the selector was rebuilt, so that it matches the entries now
    // listed.
    TGeometricPhaseImage* phase = FindResultImage(QStringLiteral("Phase Image %1").arg(mActiveG + 1), &index);
    if (!phase) {
        mView->update();
        // A multi-character literal is an int whose value depends on the compiler. Use it only to
        // compare with the same literal, not as stored data.
        UpdateButtonStates('GPPs');
        return;
    }
    // Index, result and image describe the same entry and change together. They are set before the
    // selector moves, so a slot run by that change finds them already up to date.
    mCurrentIndex = index;
    mCurrentResult = phase;
    mCurrentImage = phase->mImage;
    mImageSelector->setCurrentIndex(index);
    mView->SetResultImage(phase);
    updateColorBar();
    if (mRefinementSelection)
        mRefine->setEnabled(true);
    // 1 - mActiveG is the other reflection: 0 gives 1 and 1 gives 0. The lattice needs both phase
    // images, as FindPhaseImages demands.
    if (HasPhaseImage(1 - mActiveG))
        mLattice->setEnabled(true);
    for (QPushButton* b : {mCreateMoire, mSetAsPhase, mUnwrapXY, mUnwrapYX})
        b->setEnabled(true);
    mView->update();
    UpdateButtonStates('GPPs');
}

void TGeometricPhaseAnalysisWindow::doRefineGVector()
{
    if (!mRefinementSelection) {
        ShowAlert("You have not set a selection to be used to refine the G-Vector");
        return;
    }
    // Tells whether the other reflection can be refined as well. mActiveG is tested only after the
    // first RefineGVector, which sets it.
    const bool p1 = HasPhaseImage(0), p2 = HasPhaseImage(1);
    RefineGVector();
    mG1Tool->setChecked(false);
    // One press refines both reflections when both phase images exist.
    if (mActiveG == 0) {
        if (p2) {
            // The radio and tool buttons act as input to RefineGVector: it asks ChosenReflection
            // again and picks the text fields from mG1Tool. They must be switched before the
            // second call, and the radios are put back after it.
            mG1Radio->setChecked(false);
            mG2Tool->setChecked(true);
            mG2Radio->setChecked(true);
            RefineGVector();
            mG2Tool->setChecked(false);
            mG2Radio->setChecked(false);
            mG1Radio->setChecked(true);
            // Enabled only where both phase images exist, since both commands stop in
            // FindPhaseImages without them.
            mDisplacements->setEnabled(true);
            mStrain->setEnabled(true);
        }
    } else {
        mG2Tool->setChecked(false);
        if (p1) {
            mG2Radio->setChecked(false);
            mG1Tool->setChecked(true);
            mG1Radio->setChecked(true);
            RefineGVector();
            mG1Tool->setChecked(false);
            mG1Radio->setChecked(false);
            mG2Radio->setChecked(true);
            mDisplacements->setEnabled(true);
            mStrain->setEnabled(true);
        }
    }
    mView->update();
}

void TGeometricPhaseAnalysisWindow::doCreateMoireImage()
{
    // Sets mActiveG, from which the result name below is built: reflection 0 gives "Moire
    // Image-G1".
    CreateMoireImage();
    RebuildImageSelector();
    UpdateButtonStates('GPMr');
    // Shown at once (also the first time, when it is the newest entry).
    if (TGeometricPhaseImage* moire = FindResultImage(QStringLiteral("Moire Image-G%1").arg(mActiveG + 1)))
        mView->SetResultImage(moire);
    SelectResultImageByName(QStringLiteral("Moire Image-G%1").arg(mActiveG + 1));
    mView->update();
}

void TGeometricPhaseAnalysisWindow::doCalculateDisplacements()
{
    CalculateDisplacements();
    RebuildImageSelector();
    UpdateButtonStates('GPDs');
    // The lookup goes by name, so a ux left from an earlier run is shown again if this run was
    // cancelled.
    if (TGeometricPhaseImage* ux = FindResultImage(QStringLiteral("ux"))) {
        mCurrentIndex = -1; // so that the selection shows it even as the newest entry
        SelectResultImage(ux);
    }
}

void TGeometricPhaseAnalysisWindow::doCalculateLocalLattice()
{
    // The count before the run is also the index of the first result it adds: with 5 results
    // present, the four new ones take 5 to 8 and index 5 is shown.
    const int before = ResultCount();
    CalculateLocalLattice();
    RebuildImageSelector();
    UpdateButtonStates('GPLa');
    // The "ax" of this run: the first of the four it added.
    if (TGeometricPhaseImage* ax = ResultCount() > before ? ResultAt(before) : nullptr) {
        mCurrentIndex = -1;
        // Going through -1 makes the later setCurrentIndex a real change, even when the selector
        // already stood at this entry after the rebuild.
        mImageSelector->setCurrentIndex(-1);
        mCurrentResult = ax;
        mCurrentImage = ax->mImage;
        mCurrentIndex = before;
        mImageSelector->setCurrentIndex(before);
        mView->SetResultImage(ax);
        updateColorBar();
        mView->update();
    }
}

// Common ending of the strain and unwrap commands. The caller takes the result count before the
// computation, so that an unchanged count means nothing was added. An unwrap that overwrote an
// existing image has already refreshed the view itself.
void TGeometricPhaseAnalysisWindow::FinishCommand(int resultsBefore, std::uint32_t code)
{
    RebuildImageSelector();
    UpdateButtonStates(code);
    // The view shows the newest result, as the selector names it.
    if (ResultCount() > resultsBefore) {
        mView->SetResultImage(mCurrentResult);
        mView->update();
    }
}

void TGeometricPhaseAnalysisWindow::doCalculateStrain()
{
    const int before = ResultCount();
    CalculateStrain();
    FinishCommand(before, 'GPSt');
}

void TGeometricPhaseAnalysisWindow::doUnwrapPhaseXY()
{
    const int before = ResultCount();
    UnwrapCurrentImageXY();
    FinishCommand(before, 'GPxy');
}

void TGeometricPhaseAnalysisWindow::doUnwrapPhaseYX()
{
    const int before = ResultCount();
    UnwrapCurrentImageYX();
    FinishCommand(before, 'GPyx');
}

void TGeometricPhaseAnalysisWindow::doCreateVectorMap()
{
    // Text that is not a number becomes 0, here and for the magnification, and is handed on to
    // CreateVectorMap, whose message is shown if it refuses.
    const int sx = mSamplingX->text().trimmed().toInt();
    const int sy = mSamplingY->text().trimmed().toInt();
    const float magnification = mMagnification->text().toFloat();
    mLineColor = mLineColorButton->color();
    TGeometricPhaseImage* ux = FindResultImage(QStringLiteral("ux"));
    TGeometricPhaseImage* uy = FindResultImage(QStringLiteral("uy"));
    if (!ux || !uy) {
        ShowAlert("Calculate the displacements first: there is no ux and uy");
        return;
    }
    std::vector<TVectorMapArrow> arrows;
    QString message;
    if (!CreateVectorMap(*ux->mImage, *uy->mImage, sx, sy, magnification, &arrows, &message)) {
        ShowAlert(QStringLiteral("The vector map cannot be made: ") + message);
        return;
    }
    TGeometricPhaseImage* base = FindResultImage(QStringLiteral("HRTEM Image"));
    // The arrows go onto a copy of the HRTEM image, so the window's own result stays unmarked. If
    // the overlay is off or there is no such image, a new image with the size of ux is used.
    TImage* canvas = mOverlayOnImage->isChecked() && base ? new TImage(*base->mImage)
                                                          : new TImage(ux->mImage->Width(), ux->mImage->Height(),
                                                                       kPixelFloat32, nullptr, 90.0f);
    canvas->SetName(QStringLiteral("VectorMap"));
    canvas->SetFlatImageColor(true);
    // Displayed before GetWindow is asked, since the arrows are added to the window and not to the
    // image.
    canvas->Display();
    TObjectHost* window = canvas->GetWindow();
    if (!window)
        return;
    // fromRgbF expects each component in the range 0 to 1.
    const QColor colour = QColor::fromRgbF(mLineColor.red, mLineColor.green, mLineColor.blue, mLineColor.alpha);
    for (const TVectorMapArrow& a : arrows) {
        TAnnotation* arrow = TAnnotation::Make(TAnnotation::kArrow, a.from, a.to);
        arrow->SetColor(colour);
        arrow->SetSelected(false);
        window->AddDisplayObject(arrow);
    }
    // Title and redraw need a TWindow, which the object host is not bound to be. The redraw comes
    // once, after all the arrows are in.
    if (auto* w = dynamic_cast<TWindow*>(window)) {
        w->SetTitle(QStringLiteral("VectorMap"));
        w->UpdateDisplay();
    }
}

void TGeometricPhaseAnalysisWindow::doAddPhase()
{
    if (!mCurrentResult || !mCurrentImage)
        return;
    // Changes the current image in place, so a second press works on the already shifted phase.
    AddPhase(mCurrentImage, mAddPhaseValue->text().toFloat());
    mCurrentImage->RebuildDisplay(true);
    mView->update();
}

void TGeometricPhaseAnalysisWindow::doSetAsPhaseImage()
{
    if (!mCurrentImage)
        return;
    const QString name = mCurrentImage->GetName();
    // An unwrapped image goes to the phase image of its own number: "Unwrapped Phase Image 1"
    // becomes "Phase Image 1". Displacements, lattice and strain find their input by these names,
    // so from then on they use the copied data.
    const QString target = name == QStringLiteral("Unwrapped Phase Image 1") || name == QStringLiteral("Phase Image 1")
                               ? QStringLiteral("Phase Image 1")
                               : QStringLiteral("Phase Image 2");
    TGeometricPhaseImage* phase = FindResultImage(target);
    // If the current result is already the target, there is nothing to copy and it is only
    // selected.
    if (phase && phase != mCurrentResult) {
        *phase->mImage = *mCurrentImage;
        phase->mImage->SetName(target);
        phase->mImage->RebuildDisplay(true);
    }
    SelectResultImageByName(target);
}

void TGeometricPhaseAnalysisWindow::doCreateImage()
{
    if (!mCurrentImage)
        return;
    // A full copy, so edits in the new window leave the result in this one as it is.
    auto* copy = new TImage(*mCurrentImage);
    copy->SetName(mCurrentImage->GetName());
    copy->Display();
}
