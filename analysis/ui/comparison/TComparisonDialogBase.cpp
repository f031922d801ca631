/*
 * Builds the controls shared by the comparison dialogs and keeps the buttons, the two views and
 * the compared region in step. A subclass makes its views, calls the three Build functions and
 * then ShowSettings, which dereferences the controls they create. After that, clicks arrive in the
 * select slots and selection changes in HandleMessage, which update fMethod and fRegion; accept
 * finally copies these into ComparisonSettings. The button slots are connected to clicked, which
 * Qt emits for user clicks but not for setChecked, so the code can set buttons without re-entering
 * its own slots.
 */
#include "analysis/ui/comparison/TComparisonDialogBase.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QRadioButton>
#include <QToolButton>
#include <algorithm>

#include "analysis/ui/FormPlacement.h"
#include "app/floating/ToolIcons.h"
#include "app/floating/ToolWindow.h"
#include "core/RectConversions.h"
#include "core/ui/SmallWidgets.h"
#include "image/TImage.h"
#include "imagewindow/TImageWidget.h"
#include "overlays/selections/TSelection.h"

namespace comparison_dialog_base {

// Starts from the widget's own font, so only the size changes and the family and style stay.
QFont SmallFont(const QWidget* w)
{
    QFont f = w->font();
    f.setPointSize(8);
    return f;
}

// The name becomes the button's object name, by which ShowSettings and SelectMethod find it again
// with findChild; renaming a row changes that key too.
struct TMethodRow {
    const char* name;
    const char* text;
    int method;
};

// The position of a row doubles as its method number: kMethods[method] is looked up directly, and
// BuildMethodGroup pairs row i with handlers[i]. Reordering or inserting rows therefore means
// changing the kCompare constants, the handlers and the fixed bounds 5 and 6 together.
constexpr TMethodRow kMethods[] = {
    {"xcfRealSpace", "Statistical Cross Correlation Coefficient ( Real Space )", kCompareXCF},
    {"xcfReciprocalSpace", "Statistical Cross Correlation Coefficient ( Fourier Space )", kCompareFourierXCF},
    {"chiSquare", "Chi - Square", kCompareChiSquare},
    {"rms", "Root Mean Square Difference", kCompareRMSD},
    {"differenceImage", "Difference Image", kCompareDifferenceImage},
    {"fmad", "Fractional Mean Absolute Difference", kCompareFMAD},
};

} // namespace comparison_dialog_base

namespace cdb = comparison_dialog_base;

TComparisonDialogBase::TComparisonDialogBase(QWidget* parent) : QDialog(parent) {}

void TComparisonDialogBase::BuildToolButtons(QWidget* parent, int x, int y)
{
    // paletteTool is the application's tool number, used for the drawn icon and the tooltip. It
    // must agree with the second argument in the matching select slot, for instance 19 for the
    // hand.
    struct TToolRow {
        const char* name;
        int paletteTool;
        const char* text;
        const char* off; // the picture, and the one shown while the tool is on
        const char* on;
        void (TComparisonDialogBase::*slot)();
    };
    const TToolRow rows[] = {
        {"pointerButton", 0, "P", ":/Images/pointer.png", ":/Images/pointer2.png",
         &TComparisonDialogBase::selectPointerTool},
        {"selectionButton", 2, nullptr, ":/Images/rectselection.png", ":/Images/rectselection2.png",
         &TComparisonDialogBase::selectSelectionTool},
        {"zoomButton", 1, nullptr, ":/Images/zoom.png", ":/Images/zoom2.png", &TComparisonDialogBase::selectZoomTool},
        {"handButton", 19, nullptr, ":/Images/HandTool.png", ":/Images/HandTool2.png",
         &TComparisonDialogBase::selectHandTool}};
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (int i = 0; i < 4; ++i) {
        QToolButton* b = PaletteToolButton(nullptr, rows[i].name, rows[i].text, rows[i].off, rows[i].on);
        // Buttons of 30 pixels every 34 leave gaps of 4; with y = 50 they start at 50, 84, 118 and
        // 152.
        PlaceOnForm(parent, b, rows[i].name, QRect(x, y + 34 * i, 30, 30));
        if (b->icon().isNull()) // a build without the pictures
            b->setIcon(DrawToolIcon(rows[i].paletteTool, 28));
        b->setToolTip(ToolTipForTool(rows[i].paletteTool));
        group->addButton(b);
        connect(b, &QToolButton::clicked, this, rows[i].slot);
    }
    // Fetched back by object name, so the row called "pointerButton" has to exist: the result is
    // dereferenced without a test.
    fPointer = parent->findChild<QToolButton*>(QStringLiteral("pointerButton"));
    fPointer->setChecked(true);
}

void TComparisonDialogBase::BuildRegionGroup(QWidget* parent, const QRect& geometry)
{
    // Both radio buttons get this group as parent, and Qt makes radio buttons with a common parent
    // exclude each other. That is why checking one elsewhere in this file is enough to clear the
    // other.
    auto* group = PlaceOnForm(parent, new QGroupBox(QStringLiteral("Compare")), "groupBox_2", geometry);
    fEntire =
        PlaceOnForm(group, new QRadioButton(QStringLiteral("Entire Image")), "entireImage",
                    QRect(10, 22, geometry.width() - 20, 22));
    fSelectionButton = PlaceOnForm(group, new QRadioButton(QStringLiteral("Selection")), "selection",
                                   QRect(10, 46, geometry.width() - 20, 22));
    connect(fEntire, &QRadioButton::clicked, this, &TComparisonDialogBase::selectEntireImage);
    connect(fSelectionButton, &QRadioButton::clicked, this, &TComparisonDialogBase::selectSelection);
}

void TComparisonDialogBase::BuildMethodGroup(QWidget* parent, const QRect& geometry)
{
    auto* group = PlaceOnForm(parent, new QGroupBox(QStringLiteral("Comparison Method")), "groupBox_3", geometry);
    // One handler per row of kMethods, in the same order.
    void (TComparisonDialogBase::*handlers[])() = {
        &TComparisonDialogBase::selectXcfRealSpace,    &TComparisonDialogBase::selectXcfReciprocalSpace,
        &TComparisonDialogBase::selectChiSquare,       &TComparisonDialogBase::selectRMS,
        &TComparisonDialogBase::selectDifferenceImage, &TComparisonDialogBase::selectFMAD};
    // The method column as wide as its longest text in the font in use, so
    // no name is cut; the options take the rest.
    int width = 360;
    // Unparented temporary buttons are made just to ask their size hint; 360 is the minimum. With
    // a group 600 wide and that minimum, the options box starts at 390 and is max(200, 600 - 360 -
    // 40) = 200 wide, ending at 590.
    for (const cdb::TMethodRow& row : cdb::kMethods)
        width = std::max(width, QRadioButton(QLatin1String(row.text)).sizeHint().width());
    int y = 24;
    for (int i = 0; i < 6; ++i) {
        const cdb::TMethodRow& row = cdb::kMethods[i];
        auto* b = PlaceOnForm(group, new QRadioButton(QLatin1String(row.text)), row.name, QRect(10, y, width, 22));
        connect(b, &QRadioButton::clicked, this, handlers[i]);
        // The larger step after the second row makes room for the separator: the rows start at 24,
        // 50, 86, 112, 138 and 164, and the line lies at 76, between the correlation coefficients
        // and the other methods.
        y += i == 1 ? 36 : 26;
        if (i == 1)
            PlaceOnForm(group, new QFrame, "line", QRect(10, y - 10, width, 3))->setFrameShape(QFrame::HLine);
    }
    PlaceOnForm(group, new QFrame, "line_2", QRect(width + 20, 20, 3, geometry.height() - 30))
        ->setFrameShape(QFrame::VLine);
    fOptions = PlaceOnForm(group, new QGroupBox(QStringLiteral("Options")), "options",
                           QRect(width + 30, 20, std::max(200, geometry.width() - width - 40), 110));
    fEstimateShift = PlaceOnForm(fOptions, new QCheckBox(QStringLiteral("Estimate Image Shift")), "estimateImageShift",
                                 QRect(10, 22, 180, 22));
    auto* line3 = PlaceOnForm(fOptions, new QFrame, "line_3", QRect(10, 46, 180, 3));
    line3->setFrameShape(QFrame::HLine);
    // Exact and Amplitudes Only are children of the options box, not of the method group, so they
    // form an exclusive pair of their own and choosing one leaves the method button checked.
    fExact = PlaceOnForm(fOptions, new QRadioButton(QStringLiteral("Exact")), "exact", QRect(10, 52, 180, 22));
    fAmplitudes = PlaceOnForm(fOptions, new QRadioButton(QStringLiteral("Amplitudes Only")), "amplitudesOnly",
                              QRect(10, 76, 180, 22));
    for (QWidget* w :
         {static_cast<QWidget*>(fEstimateShift), static_cast<QWidget*>(fExact), static_cast<QWidget*>(fAmplitudes)})
        w->setFont(cdb::SmallFont(w));
    // The shift is read from phases only when amplitudes are compared.
    connect(fExact, &QRadioButton::toggled, fEstimateShift, [this](bool exact) { fEstimateShift->setEnabled(!exact); });
}

void TComparisonDialogBase::ShowSettings()
{
    const TComparisonSettings& s = ComparisonSettings();
    fMethod = s.method;
    // The clamp bounds only the table lookup, so a stored number outside 0 to 5 cannot index past
    // the rows.
    if (auto* b = findChild<QRadioButton*>(QLatin1String(cdb::kMethods[std::clamp(s.method, 0, 5)].name)))
        b->setChecked(true);
    fExact->setChecked(s.exact);
    fAmplitudes->setChecked(!s.exact);
    fEstimateShift->setChecked(s.estimateShift);
    // Set explicitly because toggled fires only on a change: if Exact was already unchecked and
    // stays so, the connected lambda does not run.
    fEstimateShift->setEnabled(!s.exact);
    fOptions->setEnabled(s.method == kCompareFourierXCF);
    // A region chosen before (here or as the refinement's comparison area)
    // stays the compared region until the user chooses another.
    const bool entire = s.entireImage || s.method == kCompareFourierXCF;
    fEntire->setChecked(entire);
    fSelectionButton->setChecked(!entire);
    // Without a selection in the first view the button is disabled but may still be checked, which
    // is how a remembered region shows when no rectangle is drawn.
    fSelectionButton->setEnabled(HasSelection(fFirstView));
    fRegion = entire ? WholeImageRegion() : s.region;
}

// A view can hold some other kind of selection object; the cast lets only a TSelection count. A
// null view has none.
bool TComparisonDialogBase::HasSelection(const TImageWidget* view)
{
    return view && dynamic_cast<TSelection*>(view->Selection()) != nullptr;
}

// Removes whatever selection object is there, not just a TSelection. A null view or one without a
// selection is left alone and not repainted.
void TComparisonDialogBase::RemoveSelection(TImageWidget* view)
{
    if (!view || !view->Selection())
        return;
    view->SetSelection(nullptr);
    view->update();
}

// Falls back to the whole image when there is no view, no TSelection, no image or an empty size,
// which also keeps the divisions from having a zero divisor. Parts hanging over an edge are cut
// off: for a width of 200, left 50 and right 150 give 0.25 and 1 - 50/200 = 0.75, while left -10
// gives 0 and right 230 gives 1.
TDoubleRect TComparisonDialogBase::SelectionFractions(TImageWidget* view, const TImage* image) const
{
    const auto* s = view ? dynamic_cast<TSelection*>(view->Selection()) : nullptr;
    if (!s || !image || image->Width() <= 0 || image->Height() <= 0)
        return WholeImageRegion();
    const TIntRect r = DoubleRectToIntRect(s->ObjectRect());
    const double W = image->Width(), H = image->Height();
    TDoubleRect f;
    f.top = r.top < 0 ? 0.0 : r.top / H;
    f.left = r.left < 0 ? 0.0 : r.left / W;
    f.bottom = r.bottom > H ? 1.0 : 1.0 - (H - r.bottom) / H;
    f.right = r.right > W ? 1.0 : 1.0 - (W - r.right) / W;
    return f;
}

// Two numberings meet here: tool is the dialog's own, applicationTool the one the whole
// application uses, so a choice in the dialog also changes the tool elsewhere. A subclass that
// clears fToolMovesOwnTool keeps fTool unchanged. Checking the button releases the other three
// through their exclusive group.
void TComparisonDialogBase::SelectTool(int tool, int applicationTool, const char* button)
{
    if (fToolMovesOwnTool)
        fTool = tool;
    SetCurrentTool(applicationTool);
    if (auto* b = findChild<QToolButton*>(QLatin1String(button)))
        b->setChecked(true);
}

void TComparisonDialogBase::selectPointerTool() { SelectTool(0, 0, "pointerButton"); }
void TComparisonDialogBase::selectSelectionTool() { SelectTool(1, 2, "selectionButton"); }
void TComparisonDialogBase::selectZoomTool() { SelectTool(2, 1, "zoomButton"); }
void TComparisonDialogBase::selectHandTool() { SelectTool(3, 19, "handButton"); }

// Expects 0 to 5, since it indexes kMethods unclamped. Leaving the Fourier method does not bring
// back a selection it removed: the whole image stays chosen until a new rectangle is drawn.
void TComparisonDialogBase::SelectMethod(int method)
{
    fMethod = method;
    if (auto* b = findChild<QRadioButton*>(QLatin1String(cdb::kMethods[method].name)))
        b->setChecked(true);
    if (method == kCompareFourierXCF) {
        // The Fourier coefficient always compares whole images.
        fOptions->setEnabled(true);
        RemoveSelection(fFirstView);
        if (SecondImage())
            RemoveSelection(fSecondView);
        // Set after the selections are gone, so the whole image is what remains even if removing
        // them led to selection messages that changed these controls.
        fEntire->setChecked(true);
        fSelectionButton->setEnabled(false);
        fRegion = WholeImageRegion();
        return;
    }
    fOptions->setEnabled(false);
    fSelectionButton->setEnabled(HasSelection(fFirstView));
}

void TComparisonDialogBase::selectXcfRealSpace() { SelectMethod(kCompareXCF); }
void TComparisonDialogBase::selectXcfReciprocalSpace() { SelectMethod(kCompareFourierXCF); }
void TComparisonDialogBase::selectChiSquare() { SelectMethod(kCompareChiSquare); }
void TComparisonDialogBase::selectRMS() { SelectMethod(kCompareRMSD); }
void TComparisonDialogBase::selectDifferenceImage() { SelectMethod(kCompareDifferenceImage); }
void TComparisonDialogBase::selectFMAD() { SelectMethod(kCompareFMAD); }

void TComparisonDialogBase::selectEntireImage()
{
    fRegion = WholeImageRegion();
    fEntire->setChecked(true);
    if (FirstImage())
        RemoveSelection(fFirstView);
    if (SecondImage())
        RemoveSelection(fSecondView);
}

// Reads the rectangle from the first view only; MirrorSelection keeps the second view's rectangle
// equal to it. With no selection there, the region becomes the whole image.
void TComparisonDialogBase::selectSelection()
{
    fRegion = SelectionFractions(fFirstView, FirstImage());
    fSelectionButton->setChecked(true);
}

void TComparisonDialogBase::resetImageViews()
{
    for (TImageWidget* v : {fFirstView, fSecondView})
        if (v) {
            v->ResetView();
            v->update();
        }
}

// Copies the rectangle in the coordinates of the source view, rounded to integers and not scaled
// to the other image's size. Drawing a rectangle also switches the choice to Selection, and
// removing it switches back to Entire Image. A target view without an image is not touched, but
// the buttons still change.
void TComparisonDialogBase::MirrorSelection(TImageWidget* from, TImageWidget* to, bool toHasImage)
{
    if (HasSelection(from)) {
        if (toHasImage) {
            // HasSelection has already established the type, so a static_cast is enough.
            TIntRect r = DoubleRectToIntRect(static_cast<TSelection*>(from->Selection())->ObjectRect());
            to->SetSelectionRect(r);
            to->update();
        }
        fSelectionButton->setEnabled(true);
        fSelectionButton->setChecked(true);
    } else {
        if (toHasImage)
            RemoveSelection(to);
        fSelectionButton->setEnabled(false);
        fEntire->setChecked(true);
    }
}

bool TComparisonDialogBase::HandleMessage(TMessage* message)
{
    if (!message || message->code != TImageWidget::kSelectionChanged)
        return false;
    const auto* sender = message->DataAs<TImageWidget>();
    if (sender == fFirstView)
        MirrorSelection(fFirstView, fSecondView, SecondImage() != nullptr);
    else if (sender == fSecondView)
        MirrorSelection(fSecondView, fFirstView, FirstImage() != nullptr);
    // Computed after mirroring, because a rectangle drawn in the second view has to reach the
    // first before it can be expressed as fractions of the first image.
    fRegion = HasSelection(fFirstView) ? SelectionFractions(fFirstView, FirstImage()) : WholeImageRegion();
    return true;
}

void TComparisonDialogBase::accept()
{
    TComparisonSettings& s = ComparisonSettings();
    s.method = fMethod;
    // The Fourier options are stored only when that method is chosen, and the shift option only
    // with amplitudes, when its box is enabled. Otherwise the earlier values survive for the next
    // time the dialog opens.
    if (fMethod == kCompareFourierXCF) {
        s.exact = fExact->isChecked();
        if (!s.exact)
            s.estimateShift = fEstimateShift->isChecked();
    }
    // Written before QDialog::accept closes the dialog, so the settings are complete when the
    // caller continues.
    s.entireImage = fEntire->isChecked();
    s.region = s.entireImage ? WholeImageRegion() : fRegion;
    QDialog::accept();
}
