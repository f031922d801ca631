/*
 * Lets the user pick the part of the experimental image to compare and holds the choice in fArea
 * as fractions of the image. fArea starts as a copy of the stored region; setUseSelection and
 * setUseEntireImage change that copy, and accept alone writes it back, so cancelling has nothing
 * to undo. ShowArea turns the fractions into a pixel rectangle for the view, and setUseSelection
 * does the reverse with the drawn rectangle. Messages from the view reach HandleMessage, which
 * decides whether the Selection button can be pressed. With a null image the dialog still opens,
 * but no rectangle is shown or taken.
 */
#include "analysis/ui/comparison/TSetImageComparisonDialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "analysis/comparison/ComparisonSettings.h"
#include "app/floating/ToolWindow.h"
#include "core/RectConversions.h"
#include "core/ui/SmallWidgets.h"
#include "image/TImage.h"
#include "imagewindow/TImageWidget.h"
#include "overlays/selections/TSelection.h"

namespace comparison_area_dialog {

constexpr int kPointerTool = 0, kZoomTool = 1, kRectangleTool = 2;

} // namespace comparison_area_dialog

TSetImageComparisonDialog::TSetImageComparisonDialog(TImage* experimentalImage, QWidget* parent)
    : QDialog(parent), fImage(experimentalImage)
{
    using namespace comparison_area_dialog;
    setObjectName(QStringLiteral("TSetImageComparisonDialog"));
    setWindowTitle(tr("Set Image Comparison Region"));
    resize(534, 276);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    fView = new TImageWidget(this);
    fView->setObjectName(QStringLiteral("experimentalImageWidget"));
    fView->setFixedSize(256, 256);
    row->addWidget(fView);
    auto* tools = new QVBoxLayout;
    fPointer = PaletteToolButton(this, "pointerButton", "P", ":/Images/pointer.png", ":/Images/pointer2.png");
    fRectangle = PaletteToolButton(this, "selectionRectButton", nullptr, ":/Images/rectselection.png",
                            ":/Images/rectselection2.png");
    fZoom = PaletteToolButton(this, "zoomButton", nullptr, ":/Images/magnifyingGlass.png", ":/Images/magnifyingGlass2.png");
    // A QButtonGroup is exclusive by default: checking one tool unchecks the others, which is why
    // the tool slots only ever check their own button.
    auto* exclusive = new QButtonGroup(this);
    for (QToolButton* b : {fPointer, fRectangle, fZoom}) {
        exclusive->addButton(b);
        tools->addWidget(b);
    }
    tools->addStretch();
    row->addLayout(tools);
    auto* right = new QVBoxLayout;
    auto* area = new QGroupBox(tr("Comparison Area"), this);
    auto* areaColumn = new QVBoxLayout(area);
    fSelection = new QPushButton(tr("Selection"), area);
    fSelection->setObjectName(QStringLiteral("selection"));
    fEntireImage = new QPushButton(tr("Entire Image"), area);
    fEntireImage->setObjectName(QStringLiteral("entireImage"));
    areaColumn->addWidget(fSelection);
    areaColumn->addWidget(fEntireImage);
    right->addWidget(area);
    auto* reset = new QPushButton(tr("Reset View"), this);
    reset->setObjectName(QStringLiteral("resetView"));
    right->addWidget(reset);
    right->addStretch();
    row->addLayout(right);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TSetImageComparisonDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    if (fImage) {
        fView->SetImage(fImage, false);
        fView->Switches().zoom = true;
    }
    fView->AddListener(this);
    // Works on a copy. ShowArea needs both this value and the image set above, so it comes after
    // them.
    fArea = ComparisonSettings().region;
    ShowArea();
    connect(fSelection, &QPushButton::clicked, this, &TSetImageComparisonDialog::setUseSelection);
    connect(fEntireImage, &QPushButton::clicked, this, &TSetImageComparisonDialog::setUseEntireImage);
    connect(reset, &QPushButton::clicked, this, &TSetImageComparisonDialog::resetView);
    connect(fPointer, &QToolButton::clicked, this, &TSetImageComparisonDialog::selectPointerTool);
    connect(fRectangle, &QToolButton::clicked, this, &TSetImageComparisonDialog::selectSelectionTool);
    connect(fZoom, &QToolButton::clicked, this, &TSetImageComparisonDialog::selectZoomTool);
    // Placed after ShowArea, so a kSelectionChanged message arriving during that call cannot leave
    // Selection enabled at the start.
    fSelection->setEnabled(false);
    fEntireImage->setEnabled(false);
    SetCurrentTool(kPointerTool);
    fPointer->setChecked(true);
}

TSetImageComparisonDialog::~TSetImageComparisonDialog()
{
    // The view (a child) goes after this body; it must not call us meanwhile.
    fView->SetImage(nullptr, false);
}

void TSetImageComparisonDialog::ShowArea()
{
    if (!fImage)
        return;
    // An edge at fraction 0.25 of a 1024 pixel side lands on pixel 256.
    TIntRect r = RegionPixelsRounded(&fArea, fImage->Width(), fImage->Height());
    fView->SetSelectionRect(r);
    fView->update();
}

bool TSetImageComparisonDialog::HandleMessage(TMessage* message)
{
    // Returning false reports every other message as not handled here.
    if (message->code != TImageWidget::kSelectionChanged)
        return false;
    // A finished or removed selection also ends the drawing tool: the dialog goes back to the
    // pointer, and the button state follows whether a selection is present.
    fSelection->setEnabled(fView->Selection() != nullptr);
    SetCurrentTool(comparison_area_dialog::kPointerTool);
    fPointer->setChecked(true);
    return true;
}

void TSetImageComparisonDialog::setUseSelection()
{
    // The cast gives null both when nothing is selected and when the object is not a TSelection,
    // so one test covers the two cases.
    auto* s = dynamic_cast<TSelection*>(fView->Selection());
    if (!s || !fImage)
        return;
    // Beyond the image on any side: that edge of the image.
    TIntRect r = DoubleRectToIntRect(s->ObjectRect());
    // On an image 512 pixels wide, a selection from -20 to 600 becomes 0 to 512. The upper limit
    // is the width itself, not the last pixel index, so that a full-width rectangle keeps its
    // whole extent.
    r.left = std::clamp(r.left, 0, fImage->Width());
    r.right = std::clamp(r.right, 0, fImage->Width());
    r.top = std::clamp(r.top, 0, fImage->Height());
    r.bottom = std::clamp(r.bottom, 0, fImage->Height());
    // Uses the clamped pixels, so the fractions stay within 0 to 1: a left edge at 128 of 512
    // becomes 0.25.
    fArea = RegionFractions(&r, fImage->Width(), fImage->Height());
    s->SetSelected(false);
    fSelection->setEnabled(false);
    fEntireImage->setEnabled(true);
    fView->update();
}

void TSetImageComparisonDialog::setUseEntireImage()
{
    fArea = WholeImageRegion();
    ShowArea();
    fSelection->setEnabled(false);
    fEntireImage->setEnabled(false);
}

void TSetImageComparisonDialog::resetView() { fView->ResetView(); }

// The slot is public, so it checks the button itself instead of relying on a click. setChecked
// does not emit clicked, so the slot is not entered again.
void TSetImageComparisonDialog::selectPointerTool()
{
    SetCurrentTool(comparison_area_dialog::kPointerTool);
    fPointer->setChecked(true);
}

void TSetImageComparisonDialog::selectSelectionTool()
{
    SetCurrentTool(comparison_area_dialog::kRectangleTool);
    fRectangle->setChecked(true);
}

void TSetImageComparisonDialog::selectZoomTool()
{
    SetCurrentTool(comparison_area_dialog::kZoomTool);
    fZoom->setChecked(true);
}

void TSetImageComparisonDialog::accept()
{
    // A reference, so the assignments below change the shared settings directly.
    TComparisonSettings& settings = ComparisonSettings();
    settings.region = fArea;
    // Derived from the same fArea as the region, so the flag and the region cannot disagree after
    // OK.
    settings.entireImage = IsWholeImageRegion(fArea);
    QDialog::accept();
}
