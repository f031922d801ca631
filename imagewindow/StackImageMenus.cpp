/*
 * Builds and runs the context menus for stack images and for sections of a 3D volume. Each run
 * function creates its menu for the state at that moment, waits for a choice, accepts the event
 * and carries the choice out by comparing action pointers. Work on stacks goes mostly to the image
 * window, work on volumes to the volume itself, and 3D views to handlers that may be absent.
 * InstallStackImageMenus must run before the menus can be reached through the shared handler
 * table.
 */
#include "imagewindow/StackImageMenus.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <memory>

#include "app/floating/InfoWindow.h"
#include "core/Alerts.h"
#include "core/TListArray.h"
#include "core/ui/PopupMenuRunner.h"
#include "fileformats/export/ExportNames.h"
#include "image/ImageSeams.h"
#include "image/TImage.h"
#include "imagewindow/AnalysisWindowOpeners.h"
#include "fileformats/ui/ExportPaths.h"
#include "imagewindow/TImageWindow.h"
#include "plots/TTable.h"
#include "stack/StackSeams.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"

namespace stack_menus {

constexpr TCommandCode kImageChanged = 'chIM';
constexpr TCommandCode kSelectRow = 'sRow';

const char* const kModeTexts[5] = {"Display Modulus", "Display Phase", "Display Modulus Square", "Display Real Part",
                                   "Display Imaginary Part"};
const char* const kNoVolumeViews = "Needs the 3D views, which this program was built without";

// The reason is attached only to a disabled item, as tooltip and status tip. The tooltip appears
// because both menus switch on setToolTipsVisible.
QAction* AddItem(QMenu& menu, const char* text, bool enabled = true, const char* whyNot = nullptr)
{
    QAction* a = menu.addAction(QApplication::tr(text));
    a->setEnabled(enabled);
    if (!enabled && whyNot) {
        a->setToolTip(QApplication::tr(whyNot));
        a->setStatusTip(a->toolTip());
    }
    return a;
}

// The five display modes, the image's own checked; index i is mode i + 1.
void AddDisplayModes(QMenu& menu, int mode, QAction* actions[5])
{
    QMenu* sub = menu.addMenu(QApplication::tr("Complex Display Mode"));
    for (int i = 0; i < 5; ++i) {
        actions[i] = sub->addAction(QApplication::tr(kModeTexts[i]));
        actions[i]->setCheckable(true);
        actions[i]->setChecked(mode == i + 1);
    }
}

// The null test on chosen matters: for a real image the five slots stay null, and a dismissed menu
// also gives null, which would otherwise match index 0 and set mode 1.
int ChosenIndex(QAction* chosen, QAction* const actions[5])
{
    for (int i = 0; i < 5; ++i)
        if (chosen && chosen == actions[i])
            return i;
    return -1;
}

// The image shows its new display mode here and in the control window.
void AfterDisplayModeChange(TImage* image)
{
    // The display is rebuilt first, so that the control window and the listeners told afterwards
    // find the image in its new mode.
    image->RebuildDisplay(true);
    if (ImageWindowHooks().updateControlWindow)
        ImageWindowHooks().updateControlWindow(image, true);
    if (image->HasListenerFor(kImageChanged))
        image->MarkListenedCode(kImageChanged);
}

// Returns false when the image has no image window or no stack, and after averaging, extracting a
// stack or opening the phase alignment. Other choices, and a dismissed menu, return true.
bool RunStackImageMenu(TStackImage* image, QContextMenuEvent* event)
{
    auto* window = image->GetWindowAs<TImageWindow>();
    TImageStack* stack = image->GetOwningStack();
    if (!window || !stack)
        return false;
    QMenu menu;
    menu.setToolTipsVisible(true);
    QAction* modes[5] = {};
    QAction* extractions[5] = {};
    if (image->IsComplex()) {
        AddDisplayModes(menu, image->GetComplexDisplayMode(), modes);
        QMenu* sub = menu.addMenu(QApplication::tr("Extract From Complex"));
        // This order differs from that of the display modes and must match the extractors table
        // below, because the chosen index is used directly: index 0 is the real part here but the
        // modulus there.
        const char* texts[5] = {"Real Part", "Imaginary Part", "Modulus", "Modulus Square", "Phase"};
        for (int i = 0; i < 5; ++i)
            extractions[i] = sub->addAction(QApplication::tr(texts[i]));
        menu.addSeparator();
    }
    QAction* align = AddItem(menu, "Align Stack...", window->CanAlignStack(),
                             "Needs a stack of two or more images held in memory");
    QAction* average = AddItem(menu, "Create Stack Average", window->CanAverageStack());
    menu.addSeparator();
    const bool canSave = window->CanSaveStack();
    QAction* saveMRC = AddItem(menu, "Save Stack...", canSave, "Not while a movie of the window is recorded");
    QAction* saveRaw = AddItem(menu, "Save Stack Images As Raw Data...", canSave);
    QAction* saveTIFF = AddItem(menu, "Save Stack Images As TIFF...", canSave);
    QAction* saveMovie = AddItem(menu, "Save Stack Images As Movie...", canSave);
    menu.addSeparator();
    const bool selection = window->CurrentSelection() != nullptr;
    // Only the wording depends on the selection; both forms are the same action and lead to the
    // same ExtractStack call.
    QAction* extract = AddItem(menu, selection ? "Extract New Stack from Selection" : "Extract New Stack from Volume...",
                               window->CanExtractStack());
    menu.addSeparator();
    const TStackMenuHandlers& views = StackMenuHandlers();
    QAction* showVolume = AddItem(menu, "Show 3D Volume representation of Image", views.showVolume != nullptr,
                                  kNoVolumeViews);
    QAction* isoSurface = AddItem(menu, "Create Iso-Surface of Image Volume...", views.createIsoSurface != nullptr,
                                  kNoVolumeViews);
    menu.addSeparator();
    QAction* info = AddItem(menu, "Get Stack Info");
    menu.addSeparator();
    // A non-square image is named as the reason first, even when the opener is missing as well.
    QAction* phaseAlign = AddItem(menu, "Align Using Fourier Phases...",
                                  HasPhaseAlignStackOpener() && image->Width() == image->Height(),
                                  image->Width() == image->Height()
                                      ? "The alignment by Fourier phases is not installed"
                                      : "Needs square images");

    QAction* chosen = RunPopupMenu(&menu, event->globalPos());
    // Accepted whether or not something was chosen, so a dismissed menu does not pass the event on
    // to a parent widget.
    event->accept();
    bool result = true;
    if (const int mode = ChosenIndex(chosen, modes); mode >= 0) {
        // The mode is set on the whole stack, while the refresh that follows is for the image
        // shown. Index 2 becomes mode 3, the modulus square.
        stack->SetComplexDisplayMode(mode + 1);
        AfterDisplayModeChange(image);
    } else if (const int part = ChosenIndex(chosen, extractions); part >= 0) {
        void (TImageWindow::*extractors[5])() = {&TImageWindow::extractImageRealPart, &TImageWindow::extractImageImaginaryPart,
                                            &TImageWindow::extractImageModulus, &TImageWindow::extractImageModulusSquare,
                                            &TImageWindow::extractImagePhase};
        (window->*extractors[part])();
    } else if (chosen == align) {
        window->doAlignStackFromPopupMenu();
    } else if (chosen == average) {
        window->doAverageStack();
        result = false;
    } else if (chosen == saveMRC) {
        window->SaveStackAs(TImageWindow::TStackFileKind::MRC, "Save File as MRC File...", true);
    } else if (chosen == saveRaw) {
        window->SaveStackAs(TImageWindow::TStackFileKind::NumberedRaw, "Save File as sequential RAW Files...", true);
    } else if (chosen == saveTIFF) {
        window->SaveStackAs(TImageWindow::TStackFileKind::NumberedTIFF, "Save File as sequential TIFF Files...", true);
    } else if (chosen == saveMovie) {
        window->SaveStackAs(TImageWindow::TStackFileKind::Movie, "Save as a Movie File...", true);
    } else if (chosen == extract) {
        window->ExtractStack(true);
        result = false;
    } else if (chosen == info) {
        window->doEditImage();
    } else if (chosen && chosen == showVolume) {
        // The view handlers take a volume and a stack, and exactly one of them is given: here the
        // stack, in the section menu the volume.
        views.showVolume(nullptr, stack);
    } else if (chosen && chosen == isoSurface) {
        views.createIsoSurface(nullptr, stack);
    } else if (chosen == phaseAlign) {
        OpenPhaseAlignStackWindow(*stack);
        result = false;
    }
    window->update();
    return result;
}

// The volume's peaks in a table linked to the list both ways by 'sRow'.
void ShowPeakTable(TImage3D* volume)
{
    TListArray<TPeak3D>* peaks = volume->GetPeakList();
    // A missing list counts as zero peaks, so no empty table is opened for either case.
    const int n = peaks ? peaks->GetCount() : 0;
    if (n <= 0)
        return;
    // Four values per peak, all zero at first. A null entry keeps its row of zeros, so that table
    // row and list index stay in step.
    std::vector<float> values(std::size_t(n) * 4);
    for (int i = 0; i < n; ++i) {
        const TPeak3D* p = peaks->GetItem(i);
        if (!p)
            continue;
        const float row[4] = {float(p->x), float(p->y), float(p->z), float(p->value)};
        // Peak i starts at 4 * i, so peak 2 fills values 8 to 11, one row of the image that is 4
        // wide and n high.
        std::copy(row, row + 4, values.begin() + std::ptrdiff_t(i) * 4);
    }
    auto* table = new TTable(new TImage(4, n, kPixelFloat32, values.data(), 90.0f), 60, 24);
    table->setWindowTitle(QStringLiteral("Peak List"));
    // Row and column titles are numbered from 1, while the peaks in the list count from 0: peak 0
    // stands in the row titled 1.
    for (int i = 1; i <= n; ++i)
        table->SetRowTitle(i, QString::asprintf("%d", i));
    const char* columns[4] = {"X", "Y", "Z", "Value"};
    for (int c = 0; c < 4; ++c)
        table->SetColumnTitle(c + 1, QLatin1String(columns[c]));
    peaks->AddCommandCode(kSelectRow);
    table->AddCommandCode(kSelectRow);
    // Both directions are needed: with only one of these two calls, a row selected on one side
    // would not reach the other.
    peaks->AddListener(table);
    table->AddListener(peaks);
    table->show();
}

// Returns false when the section has no volume, and after the stack or depth-average extraction,
// even if that produced nothing. The remaining choices and a dismissed menu return true.
bool RunSectionImageMenu(TSectionImage* image, QContextMenuEvent* event)
{
    TImage3D* volume = image->GetVolume();
    if (!volume)
        return false;
    QMenu menu;
    menu.setToolTipsVisible(true);
    QAction* modes[5] = {};
    if (image->IsComplex()) {
        AddDisplayModes(menu, image->GetComplexDisplayMode(), modes);
        menu.addSeparator();
    }
    QAction* saveMRC = AddItem(menu, "Save Image As MRC File...");
    QAction* asStack = AddItem(menu, "Extract 3D Image Volume As an ImageStack");
    QAction* depthAverage = AddItem(menu, "Extract 2D depth-average");
    // These stay null when the volume has no peak list. A dismissed menu gives a null choice too,
    // so the comparisons below test chosen first; without that, dismissing the menu would toggle
    // the peaks.
    QAction* showPeaks = nullptr;
    QAction* depthOnly = nullptr;
    QAction* table = nullptr;
    QAction* histogram = nullptr;
    QAction* savePeaks = nullptr;
    QAction* deletePeaks = nullptr;
    // An existing but empty list still brings up these items; the table command then does nothing.
    if (volume->GetPeakList()) {
        const TStackMenuHandlers& h = StackMenuHandlers();
        menu.addSeparator();
        showPeaks = AddItem(menu, "Show Peaks");
        showPeaks->setCheckable(true);
        showPeaks->setChecked(volume->ShowsPeaks());
        depthOnly = AddItem(menu, "Show Peaks Only At Current Depth");
        depthOnly->setCheckable(true);
        depthOnly->setChecked(volume->CurrentSectionPeaksOnly());
        table = AddItem(menu, "Show Peaks In Table");
        histogram = AddItem(menu, "Create Histogram Of Peaks", h.createPeakHistograms != nullptr);
        savePeaks = AddItem(menu, "Save Peaks As Crystal Structure File", h.savePeaksAsStructureFile != nullptr);
        menu.addSeparator();
        deletePeaks = AddItem(menu, "Delete Peaks");
    }
    menu.addSeparator();
    const TStackMenuHandlers& views = StackMenuHandlers();
    // Both conditions must hold. With 7 sections the tooltip speaks of the section count, even if
    // the 3D views are absent too.
    QAction* showVolume = AddItem(menu, "Show 3D Volume representation of Image",
                                  views.showVolume != nullptr && volume->Nz() >= 8,
                                  volume->Nz() < 8 ? "Needs a volume of 8 or more sections" : kNoVolumeViews);
    QAction* isoSurface = AddItem(menu, "Create Iso-Surface of Image Volume...", views.createIsoSurface != nullptr,
                                  kNoVolumeViews);
    menu.addSeparator();
    QAction* info = AddItem(menu, "Get Image3D Info");

    QAction* chosen = RunPopupMenu(&menu, event->globalPos());
    event->accept();
    if (const int mode = ChosenIndex(chosen, modes); mode >= 0) {
        image->SetComplexDisplayMode(mode + 1);
        AfterDisplayModeChange(image);
        image->Repaint();
    } else if (chosen == saveMRC) {
        // The dialog starts in the export folder with a name made from the volume's. An empty path
        // ends the command quietly; only a failed write raises the alert.
        const QString path = export_paths::AskSavePath(
            image->GetWindow() ? image->GetWindow()->HostWidget() : nullptr, QStringLiteral("Save File as MRC File..."),
            export_paths::ExportStartFolder() + QLatin1Char('/') + StackMenuExportBaseName(volume->GetName())
                + QStringLiteral(".mrc"),
            QStringLiteral("*.mrc"), QStringLiteral("mrc"));
        if (!path.isEmpty() && !volume->SaveAsMRC(path))
            ShowAlert(QStringLiteral("The volume could not be written to %1").arg(path));
    } else if (chosen == asStack) {
        auto stack = std::make_unique<TImageStack>(volume);
        // A stack that came out empty is deleted with its unique_ptr and no window opens. The
        // survey mode is set before the move, since the pointer is empty afterwards.
        if (stack->GetCount() > 0) {
            stack->SetSurveyMode(image->GetSurveyMode());
            ShowNewImageStack(std::move(stack), QStringLiteral("ImageStack From ") + volume->GetName());
        }
        return false;
    } else if (chosen == depthAverage) {
        if (TImage* average = volume->GetAverageImage()) {
            average->SetName(QStringLiteral("Depth Average of ") + volume->GetName());
            average->Display();
            // An average that found no window has no other owner here and is deleted, as with the
            // results of motif averaging.
            if (!average->GetWindow())
                delete average;
        }
        return false;
    } else if (chosen && chosen == showPeaks) {
        // The new state is the opposite of the volume's own flag, not the check mark of the
        // action, which Qt has already toggled by now.
        volume->SetShowPeaks(!volume->ShowsPeaks());
        image->Repaint();
    } else if (chosen && chosen == depthOnly) {
        volume->SetCurrentSectionPeaksOnly(!volume->CurrentSectionPeaksOnly());
        image->Repaint();
    } else if (chosen && chosen == table) {
        ShowPeakTable(volume);
    } else if (chosen && chosen == histogram) {
        // Called without a null test, because the item is enabled only when this handler is set
        // and a disabled item cannot be chosen.
        StackMenuHandlers().createPeakHistograms(volume);
    } else if (chosen && chosen == savePeaks) {
        StackMenuHandlers().savePeaksAsStructureFile(volume);
    } else if (chosen && chosen == deletePeaks) {
        // The list belongs to the volume, so the peaks go for all its sections, and the repaint
        // takes them off the one shown.
        volume->DeletePeakList();
        image->Repaint();
    } else if (chosen == info) {
        if (ImageWindowHooks().editImage)
            ImageWindowHooks().editImage(image);
    } else if (chosen && chosen == showVolume) {
        views.showVolume(volume, nullptr);
    } else if (chosen && chosen == isoSurface) {
        views.createIsoSurface(volume, nullptr);
    }
    return true;
}

} // namespace stack_menus

void InstallStackImageMenus()
{
    // Starts from the handlers already installed and replaces three of them, so 3D view and peak
    // handlers set earlier survive. Starting from an empty struct would disable their menu items.
    TStackMenuHandlers h = StackMenuHandlers();
    h.stackImageMenu = &stack_menus::RunStackImageMenu;
    h.sectionImageMenu = &stack_menus::RunSectionImageMenu;
    h.showInfo = &ShowObjectInfo;
    SetStackMenuHandlers(h);
}
