// Menus of the plot window: the actions bound to its commands and the
// refresh rules that enable, check and retitle items over a plot. The
// command slots check the same Can...() rules.
#include "plots/TGraphWindow.h"
#include "plots/GraphMerge.h"

#include "app/window/Scrap.h"
#include "core/TObject.h"
#include "fileformats/ui/RawExport.h"
#include "image/TImage.h"

#include <QAction>
#include <QMenu>

namespace {
// Connects the plot window's menu items to its commands and recomputes the items' state when a
// menu is about to open. SetupMenuCallBacks() walks a table that pairs an action name with a slot.
// The refresh handlers call the base window's version first and then overwrite its results from
// the image, the plot data and the scrap, so a rule set before the base call could be lost.
// Actions are looked up by name, and the lookups here skip one that is not found.
struct TGraphActionRow {
    const char* action;
    void (TGraphWindow::*slot)();
};

// A new command needs a row here and an action of exactly this name. The slots take no arguments,
// so Qt drops the checked flag that triggered() carries.
const TGraphActionRow kGraphActions[] = {
    {"actionInvert", &TGraphWindow::doInvert},
    {"actionPower_Spectrum", &TGraphWindow::doPowerSpectrum},
    {"actionFFT", &TGraphWindow::doFFT},
    {"actionIFFT", &TGraphWindow::doInverseFFT},
    {"actionSmooth", &TGraphWindow::doSmooth},
    {"actionLaplacian", &TGraphWindow::doLaplacian},
    {"actionSobel", &TGraphWindow::doSobel},
    {"actionAuto_Correlation", &TGraphWindow::doAutoCorrelate},
    {"actionOversample", &TGraphWindow::doOversample},
    {"actionPad", &TGraphWindow::doPad},
    {"complexModulus", &TGraphWindow::displayImageModulus},
    {"complexPhase", &TGraphWindow::displayImagePhase},
    {"complexModulusSquare", &TGraphWindow::displayImageModulusSquare},
    {"complexRealPart", &TGraphWindow::displayImageRealPart},
    {"complexImaginaryPart", &TGraphWindow::displayImageImaginaryPart},
    {"actionCreateArgand_Plot", &TGraphWindow::doCommandCreateArgandPlot},
    // Items the plot window answers with its own commands of the same meaning.
    {"actionMin_and_Max", &TGraphWindow::doReportMinMax},
    {"actionMean_and_Std_Dev", &TGraphWindow::doReportMeanStdDeviation},
    {"actionStatisticsAll", &TGraphWindow::doReportAllStatistics},
    {"actionReal_Part", &TGraphWindow::extractImageRealPart},
    {"actionImaginary_Part", &TGraphWindow::extractImageImaginaryPart},
    {"actionModulus", &TGraphWindow::extractImageModulus},
    {"actionModulus_Square", &TGraphWindow::extractImageModulusSquare},
    {"actionPhase", &TGraphWindow::extractImagePhase},
    {"actionFind_Peaks", &TGraphWindow::doFindPeaks},
    {"actionAdd_Lattice", &TGraphWindow::doAddLattice},
    {"actionEdit_Lattice", &TGraphWindow::doEditLattice},
    {"actionFit_Lattice", &TGraphWindow::doFitLattice},
    {"actionKeep_Only_Peak_at_Lattice_Points", &TGraphWindow::doKeepPeaksAtLattice},
    {"actionRemove_Peaks_at_Lattice_Points", &TGraphWindow::doKeepPeaksNotAtLattice},
};

} // namespace

void TGraphWindow::SetupMenuCallBacks()
{
    TImageHolderWindow::SetupMenuCallBacks();
    // Saving the window as a picture is the plot window's own File item.
    AddSaveWindowItem(QStringLiteral("Save Window As Picture..."));
    // A name without an action is skipped silently. Qt does not merge repeated connections, so
    // running this twice for a window would run each command twice per click.
    for (const TGraphActionRow& row : kGraphActions)
        if (QAction* a = FindAction(row.action))
            connect(a, &QAction::triggered, this, row.slot);
    // The plotted values as raw elements, as an image window writes them.
    ConnectRawExportItems(this, [this] { return Image(); });
}

bool TGraphWindow::CanPasteInto() const
{
    return !HasProfileLink() && CanMergeGraph(Image(), FirstScrapObject());
}

void TGraphWindow::on_actionFileMenuAboutToShow()
{
    TImageHolderWindow::on_actionFileMenuAboutToShow();
    SetMenuEnabled("menuExport_Raw_Data_As", RefreshRawExportItems(this, Image()));
    TImage* image = Image();
    if (image && image->IsModified())
        SetEnabled("actionSave", true);
    // An unnamed image, or none, falls back to the window title so that the item still names
    // something.
    QString name = image ? image->GetName() : QString();
    if (name.isEmpty())
        name = windowTitle();
    // With a file the item reads Save "Scan"; without one it reads Save "Scan"..., the usual sign
    // that a dialog follows.
    const bool hasFile = image && image->HasFile();
    SetActionText("actionSave", QStringLiteral("Save \"") + name + QStringLiteral("\"") +
                                    (hasFile ? QString() : QStringLiteral("...")));
    // Plots always have data to write as text.
    if (!(image && image->IsModified()))
        SetEnabled("actionSave", !fPlot.IsEmpty());
    // Save As is offered only for an image that has a file; without one the Save item above
    // already carries the dots.
    SetEnabled("actionSave_As", hasFile);
    SetActionText("actionSave_As", QStringLiteral("Save As..."));
    SetEnabled("actionSaveWindow", true);
}

void TGraphWindow::on_actionEditMenuAboutToShow()
{
    TImageHolderWindow::on_actionEditMenuAboutToShow();
    for (const char* a : {"actionUndo", "actionRedo", "actionCut", "actionDelete"})
        SetEnabled(a, false);
    SetEnabled("actionCopy", HasData());
    SetEnabled("actionDuplicate", HasData());
    SetEnabled("actionPaste", ScrapHasObjects());
    // The empty scrap is ruled out before IsPlotImage() looks at the object. Both branches set the
    // text as well as the state, because the action keeps its wording from the previous opening.
    if (HasProfileLink() || !FirstScrapObject() || !IsPlotImage(FirstScrapObject())) {
        SetActionText("actionPasteInto", QStringLiteral("Paste Into"));
        SetEnabled("actionPasteInto", false);
    } else {
        SetActionText("actionPasteInto", QStringLiteral("Paste Into Graph"));
        // The profile link is already excluded here, so this rests on CanMergeGraph(): a plot that
        // cannot be merged keeps the graph wording but is greyed.
        SetEnabled("actionPasteInto", CanPasteInto());
    }
}

namespace {
// Shared by the View and Image menus so that their items agree. Line plot is checked for every
// type but Argand, so exactly one of those two carries the mark, while raster and table are
// offered unchecked.
void ApplyViewAsRules(TGraphWindow* w, bool complex, int type)
{
    auto set = [w](const char* name, bool enabled, bool checked) {
        if (QAction* a = w->FindAction(name)) {
            a->setEnabled(enabled);
            // Comes before setChecked(), since Qt shows a check mark only on a checkable action.
            a->setCheckable(true);
            a->setChecked(checked);
        }
    };
    set("actionViewAsRaster_Image", true, false);
    set("actionViewAsTable", true, false);
    set("actionViewAsLine_Plot", true, type != kArgandDisplay);
    if (QAction* a = w->FindAction("actionViewAsLine_Plot"))
        a->setText(complex ? QStringLiteral("Complex Line Plot(s)") : QStringLiteral("Line Plot(s)"));
    set("actionViewAsArgand_Plot", complex, type == kArgandDisplay);
}
} // namespace

void TGraphWindow::on_actionViewMenuAboutToShow()
{
    TImageHolderWindow::on_actionViewMenuAboutToShow();
    const bool complex = IsComplex();
    const int type = Image() ? Image()->GetDisplayType() : kLinePlotDisplay;
    SetMenuEnabled("menuImage_Representation", true);
    SetMenuEnabled("menuColor_Mode", false);
    const bool modes = CanSetComplexMode();
    SetMenuEnabled("menuComplex_Display_Mode", modes);
    // The order is part of the rule: entry m stands for display mode m + 1, so mode 3 checks
    // complexModulusSquare at index 2. Reordering the names or renumbering the modes would move
    // the check mark.
    const char* const modeActions[] = {"complexModulus", "complexPhase", "complexModulusSquare", "complexRealPart",
                                       "complexImaginaryPart"};
    for (int m = 0; m < 5; ++m)
        if (QAction* a = FindAction(modeActions[m])) {
            a->setEnabled(modes);
            a->setCheckable(true);
            // modes is true only when there is an image, which makes the access to Image() valid.
            a->setChecked(modes && Image()->GetComplexDisplayMode() == m + 1);
        }
    ApplyViewAsRules(this, complex, type);
    SetEnabled("actionViewAsSurfacePlot", false);
    SetEnabled("actionCreateTable", false);
    SetEnabled("actionCreateLine_Plot", false);
    SetEnabled("actionCreateArgand_Plot", complex);
    SetEnabled("actionCreateSurfacePlot", false);
}

void TGraphWindow::on_actionImageMenuAboutToShow()
{
    TImageHolderWindow::on_actionImageMenuAboutToShow();
    // Holds the answer of CanTransform() and is not simply the opposite of complex below; the two
    // are asked separately.
    const bool real = CanTransform();
    const bool complex = IsComplex();
    // These two submenus need only data, so they may open while commands governed by
    // CanTransform() are greyed.
    for (const char* m : {"menuTransform", "menuStatistics"})
        SetMenuEnabled(m, HasData());
    for (const char* m : {"menuFourier_Filters", "menuSpatial_Filters", "menuBin_Image", "menuCorrelation_Convolution"})
        SetMenuEnabled(m, real);
    for (const char* a : {"actionFFT", "actionPower_Spectrum", "actionMin_and_Max", "actionMean_and_Std_Dev",
                          "actionStatisticsAll", "actionSmooth", "actionLaplacian", "actionSobel", "actionInvert",
                          "actionOversample", "actionPad"})
        SetEnabled(a, real);
    // The inverse transform and the autocorrelation have rules of their own, so they stay out of
    // the list above.
    SetEnabled("actionIFFT", CanInverseTransform());
    SetMenuEnabled("menuExtract_From_Complex", complex);
    for (const char* a : {"actionReal_Part", "actionImaginary_Part", "actionModulus", "actionModulus_Square",
                          "actionPhase"})
        SetEnabled(a, complex);
    SetEnabled("actionAuto_Correlation", CanAutoCorrelate());
    SetMenuEnabled("menuExport_Raw_Data_As", RefreshRawExportItems(this, Image()));
    // Commands of other layers that have no meaning for a plot.
    for (const char* a : {"actionLinked_Fourier_Transform", "actionHanning_Masked_FFT",
                          "actionSoft_Circular_Masked_FFT", "actionEdit_Masks", "actionApply_Masks",
                          "actionCross_Correlation", "actionPhase_Correlation", "actionConvolute",
                          "actionDeconvolute", "actionAlign_Two_Images", "actionCalibrate", "actionImageInfo",
                          "actionKernelConvolution", "actionBin2x2", "actionBin3x3", "actionBin4x4", "actionBinNxN"})
        SetEnabled(a, false);
    RefreshPeakMenuItems();
    SetMenuEnabled("menuAzimuthal_Average", false);
    ApplyViewAsRules(this, complex, Image() ? Image()->GetDisplayType() : kLinePlotDisplay);
}

void TGraphWindow::on_actionDisplayTypeMenuAboutToShow()
{
    const int type = Image() ? Image()->GetDisplayType() : kLinePlotDisplay;
    // Works on a separate set of actions from ApplyViewAsRules(), with other rules: Argand stays
    // enabled for real data too, and the surface plot is offered when the data is not complex.
    auto set = [this](const char* name, bool enabled, bool checked) {
        if (QAction* a = FindAction(name)) {
            a->setEnabled(enabled);
            a->setCheckable(true);
            a->setChecked(checked);
        }
    };
    set("actionRaster_Image", true, false);
    set("actionTable", true, false);
    set("actionLine_Plot", true, type != kArgandDisplay);
    set("actionArgand_Plot", true, type == kArgandDisplay);
    set("actionSurface_Plot", !IsComplex(), false);
}
