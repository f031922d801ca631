/*
 * Builds the right-click menus of a peak list, a peak array and a lattice, waits for the choice
 * and carries it out. The helpers first find what holds the object, a window or else an embedded
 * drawing area, and from that the selection, lattice and pixels that decide which items are
 * enabled and what they work on. Fits return separate results that are written back only when
 * there are any, so a failed fit leaves the peak positions as they were. After an item that can
 * move or remove a list's peaks, the listeners are told to read them again; arrays and lattices
 * are just repainted.
 */
#include "peaks/ui/PeakListMenus.h"

#include "peaks/ui/PeakHistograms.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTableView>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "app/window/Scrap.h"
#include "app/window/TWindow.h"
#include "core/Alerts.h"
#include "core/RectConversions.h"
#include "core/Rounding.h"
#include "core/TDisplayObjectList.h"
#include "core/ui/NumberDialogs.h"
#include "core/ui/TDrawingArea.h"
#include "core/ui/PopupMenuRunner.h"
#include "core/ui/SaveFileDialog.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "overlays/selections/TSelection.h"
#include "peaks/LatticeFitting.h"
#include "peaks/EllipticalPeakFits.h"
#include "peaks/PeakListFits.h"
#include "peaks/PeakRefinement.h"
#include "peaks/ProfilePeakFits.h"
#include "peaks/SinglePeakFits.h"
#include "peaks/PeakSearch.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"
#include "peaks/ui/PeakCommands.h"
#include "peaks/ui/PeakOwnerImage.h"
#include "plots/ResultHighlight.h"
#include "plots/TGraphWindow.h"
#include "plots/TTable.h"

namespace peak_list_menus {

// The window whose display list and selection the object belongs to.
TWindow* OwnerWindow(const TObject* object) { return dynamic_cast<TWindow*>(object->GetWindow()); }

// Looks at the window alone, so peaks in an embedded drawing area get the three-column table.
bool InGraph(const TObject* object) { return dynamic_cast<TGraphWindow*>(object->GetWindow()) != nullptr; }

// Without an owner window, the embedded view the object is drawn in.
TDrawingArea* OwnerArea(const TObject* object)
{
    // The window wins, so at most one of OwnerWindow and OwnerArea is non-null for an object. The
    // lookups below rely on that when they try one and then the other.
    return OwnerWindow(object) ? nullptr : dynamic_cast<TDrawingArea*>(object->GetDrawingArea());
}

// Without an owner window, the embedded image view the object is drawn in
// (not any other drawing area).
TDrawingArea* OwnerImageView(const TObject* object)
{
    constexpr std::uint32_t kImageViewKind = 'imgW';
    // The cast in OwnerArea accepts any drawing area; the kind code is what singles out an image
    // view.
    TDrawingArea* area = OwnerArea(object);
    return area && area->KindCode() == kImageViewKind ? area : nullptr;
}

// The window or view that holds the object; null when it has neither.
QWidget* OwnerWidget(const TObject* object)
{
    if (TWindow* w = OwnerWindow(object))
        return w;
    return OwnerArea(object);
}

// Uses a single lattice even when the display list holds several. Null when the object has no
// owner or the owner has no lattice, and callers use that both to disable the lattice items and to
// skip the filter.
TLattice* FindLatticeOf(const TObject* object)
{
    TWindow* w = OwnerWindow(object);
    TDrawingArea* area = OwnerArea(object);
    TDisplayObjectList* objects = w ? w->DisplayObjects() : area ? area->DisplayObjects() : nullptr;
    if (!objects)
        return nullptr;
    return dynamic_cast<TLattice*>(objects->FindOfType(TLattice::kLatticeKind, 0));
}

// The selected object can be of any type. The menus enable the selection items on this result,
// while the filters go through SelectionOf, which gives null for anything but a TSelection.
TObject* CurrentSelectionOf(const TObject* object)
{
    if (TWindow* w = OwnerWindow(object))
        return w->CurrentSelection();
    TDrawingArea* area = OwnerArea(object);
    return area ? area->Selection() : nullptr;
}

TSelection* SelectionOf(const TObject* object) { return dynamic_cast<TSelection*>(CurrentSelectionOf(object)); }

// The values the peaks sit in: the displayed part of the image under the
// list (a graph window's profile included). False without an image.
std::optional<TArray> ValuesOf(const TObject* object)
{
    TImage* image = PeakOwnerImage(object, true);
    // Pixels are checked before RealValuesForSearch dereferences the image, so callers need only
    // test the optional.
    if (!image || !image->HasPixels())
        return std::nullopt;
    return RealValuesForSearch(*image);
}

void Repaint(TObject* object)
{
    // Invalidate marks the object itself and update schedules the widget that shows it; without an
    // owner only the first happens.
    object->Invalidate();
    if (QWidget* w = OwnerWidget(object))
        w->update();
}

// Windows that keep their own copy of the peaks read them again.
void MarkEdited(TPeakList* list)
{
    list->MarkListenedCode(TPeakList::kPeaksEditedCode);
    if (list->HasListenerFor(TPeakList::kPeaksEditedCode)) {
        TMessage edited(TPeakList::kPeaksEditedCode, list);
        list->BroadcastMessage(edited);
    }
}

// keepInside true keeps the peaks inside the selection, which is the menu's "Remove Peaks
// Outside".
void FilterBySelection(TPeakList* list, bool keepInside)
{
    // Only an image's selection sorts the peaks; over a plot the list is
    // just deselected.
    if (TSelection* s = InImageView(list) ? SelectionOf(list) : nullptr) {
        // The selection is tested by whole pixels, so a fitted peak at (10.7, 4.2) counts as
        // inside when pixel (11, 4) is.
        auto inside = [s](double x, double y) { return s->ContainsPixel(RoundToInt(x), RoundToInt(y)); };
        if (keepInside)
            list->KeepPeaksInSelection(inside);
        else
            list->KeepPeaksNotInSelection(inside);
    }
    // Removal shifts the indexes, so an old selectedIndex could name another peak or lie past the
    // end.
    list->selectedIndex = -1;
    list->SetSelected(false);
    Repaint(list);
}

// keepAtLattice true keeps the peaks on lattice points, which is the menu's "Remove Peaks NOT at
// Lattice Points".
void FilterByLattice(TPeakList* list, bool keepAtLattice)
{
    // Only a window or an image view asks for the tolerance and filters;
    // elsewhere the list is just deselected.
    QWidget* w = OwnerWindow(list);
    if (!w)
        w = OwnerImageView(list);
    float percent = 15.0f;
    // Cancelling returns before anything changes, so the list even stays selected.
    if (w
        && !EditFloatValue(keepAtLattice ? "Keep Peaks at lattice points" : "Remove Peaks at lattice points",
                           "Max percentage deviation of lattice spacing", &percent, w))
        return;
    // w is tested again because an object in a drawing area that is no image view can still find a
    // lattice there, and it was never asked for a tolerance.
    if (TLattice* lattice = w ? FindLatticeOf(list) : nullptr) {
        // The dialog works in percent and the filters in a fraction of the spacing: the preset 15
        // becomes 0.15.
        const float fraction = percent / 100.0f;
        const bool done = keepAtLattice ? list->KeepPeaksAtLattice(lattice, fraction)
                                        : list->KeepPeaksNotAtLattice(lattice, fraction);
        if (!done)
            ShowAlert("The lattice vectors must be non-zero and not parallel");
    }
    list->selectedIndex = -1;
    list->SetSelected(false);
    Repaint(list);
}

void LinkTable(TPeakList* list, TTable* table) { LinkPeakListWithTable(list, table); }

// Copies the peaks into a new float image, one row per peak, and shows it as a table window. row
// is called once per peak with its index from 0 and fills x, y and value; y is ignored for a
// graph. The table is a snapshot, so later changes to the peaks don't reach it from here.
template <class Row>
TTable* ShowTable(int rows, bool graph, Row row, bool modified)
{
    const int columns = graph ? 2 : 3;
    auto* image = new TImage(columns, rows, kPixelFloat32, nullptr, 90.0f);
    for (int r = 0; r < rows; ++r) {
        double x = 0, y = 0;
        float value = 0;
        row(r, &x, &y, &value);
        // Points at the first column of row r. The columns of a row follow each other, so p[1] and
        // p[2] are the next cells; p[2] exists only in the three-column layout.
        float* p = image->GetArray()->At(0, r);
        p[0] = float(x);
        if (graph) {
            p[1] = value;
        } else {
            p[1] = float(y);
            p[2] = value;
        }
    }
    if (modified)
        image->SetModified(true);
    auto* table = new TTable(image, 60, 24);
    table->SetTitle(QStringLiteral("Peak List"));
    // Titles are counted from 1 and image rows from 0, so the row titled 1 holds peak 0.
    for (int r = 1; r <= rows; ++r)
        table->SetRowTitle(r, QString::asprintf("%d", r));
    // In a graph the second title is already "Height", and the loop stops at two columns before
    // reaching the third.
    const char* titles[3] = {"X", graph ? "Height" : "Y", "Height"};
    for (int c = 1; c <= columns; ++c)
        table->SetColumnTitle(c, QString::fromLatin1(titles[c - 1]));
    table->show();
    return table;
}

// Type 0 writes tab-delimited text and any other value used here the structure file; the same
// number is passed on to WritePeaks.
void SaveArray(const TPeakArray* array, int type)
{
    QString path;
    if (type == 0) {
        if (!AskSaveFileName("Save Peaks as Tab-Delimited Text File:", "Peaks.txt", &path, kFileTypeText))
            return;
    } else {
        path = AskPeakStructureFileName();
    }
    // Catches a structure dialog that gave no name; the text dialog reports a cancel through its
    // return value instead.
    if (path.isEmpty())
        return;
    QString error;
    if (!array->WritePeaks(path, type, error))
        ShowAlert(error);
}

// The fitted peaks replace the list's: field by field when the counts
// agree, else the list is rebuilt from them (a rejected peak drops out).
void TakeFittedPeaks(TPeakList* list, const TPeakList& fitted)
{
    // With equal counts the peaks are assigned in place, so the TPeak objects of the list stay the
    // same. With 12 peaks and 11 fitted ones the list is emptied and refilled, and pointers to its
    // old peaks must not be used afterwards. fitted must be a different list, or emptying would
    // lose the source.
    if (fitted.GetCount() == list->GetCount()) {
        for (int i = 0; i < list->GetCount(); ++i)
            *list->GetPeak(i) = *fitted.GetPeak(i); // a copy is never selected
    } else {
        list->RemoveAllPeaks();
        for (int i = 0; i < fitted.GetCount(); ++i)
            list->AddPeak(fitted.GetPeak(i));
    }
    // Assigned peaks arrive unselected, so the index has to be cleared to agree with them.
    list->selectedIndex = -1;
}

// A fit's table as a linked table window of the list, its columns titled
// by the parameters of the round or elliptical fit.
void ShowLinkedFitTable(TPeakList* list, std::unique_ptr<TImage> table, const char* name, bool elliptical)
{
    if (!table)
        return;
    table->SetName(QString::fromLatin1(name));
    // Taken before the table is moved away in the next statement; after that the pointer is null
    // and Width can't be asked.
    const QStringList columns = RefinedPeakColumnTitles(elliptical, table->Width());
    TTable* window = ShowFitResultTable(std::move(table), QString::fromLatin1(name), columns);
    if (window && list)
        LinkTable(list, window);
}

// Fits round Gaussians to the profile of a graph window or to the image under the list, then puts
// the fitted peaks into the list.
void FitGaussians(TPeakList* list, bool withTable)
{
    // Done before the fit, as the fit functions receive the list itself: with a table they see no
    // selected peak, without one they see the current selectedIndex.
    if (withTable)
        list->selectedIndex = -1;
    auto* graph = dynamic_cast<TGraphWindow*>(list->GetWindow());
    TImage* image = PeakOwnerImage(list, true);
    if (!image || !image->HasPixels())
        return;
    // The fit runs on a working image made for the complex part on display, not on the owner's
    // image. It is released when this function returns.
    const std::unique_ptr<TImage> working = FitWorkingImage(image, image->GetComplexDisplayMode());
    std::unique_ptr<TPeakList> fitted;
    QString message;
    std::unique_ptr<TImage> table =
        graph ? FitPeaksOnProfile(working.get(), list, &fitted, 10.0f, 25, 10, 10, 0, &message)
              : FitPeaksInPeakList(working.get(), list, &fitted, 10.0f, 25, 100, 10, 0, &message);
    // Both results are needed: the table for display and the fitted list for the peaks. Without a
    // message the function ends silently.
    if (!table || !fitted) {
        if (!message.isEmpty())
            ShowAlert(message);
        return;
    }
    // The list is updated before the table is linked to it, so the link joins a table and a list
    // from the same fit.
    TakeFittedPeaks(list, *fitted);
    if (graph)
        graph->UpdateDisplay();
    else
        Repaint(list);
    if (withTable)
        ShowLinkedFitTable(list, std::move(table), "Fitted Gaussians", false);
}

// With complex set the fit gets the image itself, otherwise a real working image of the part on
// display.
void FitEllipticalGaussians(TPeakList* list, bool complex, bool withTable)
{
    // The profile of a graph window is not asked for here, so this fit needs an image view and
    // alerts without one.
    TImage* image = PeakOwnerImage(list, false);
    if (!image || !image->HasPixels()) {
        ShowAlert("peakList associated Image == nullptr");
        return;
    }
    std::unique_ptr<TPeakList> fitted;
    QString message;
    std::unique_ptr<TImage> table;
    if (complex) {
        table = FitComplexEllipticalGaussians(image, list, &fitted, 10.0f, 25, 100, 10, &message);
    } else {
        // The working image is freed at the end of this branch, so the table and fitted list must
        // not point into it.
        const std::unique_ptr<TImage> working = FitWorkingImage(image, image->GetComplexDisplayMode());
        table = FitEllipticalGaussians(working.get(), list, &fitted, 10.0f, 25, 100, 10, &message);
    }
    // No fit accepted: the list stays, as emptying it would lose the user's peaks with no Undo.
    if (!table || !fitted) {
        if (!message.isEmpty())
            ShowAlert(message);
        return;
    }
    TakeFittedPeaks(list, *fitted);
    Repaint(list);
    if (withTable)
        ShowLinkedFitTable(list, std::move(table), "Fitted Elliptical Gaussians", true);
}

// The array has no fitted list to take over; its positions and values are read back from the
// columns of the fit table.
void FitGaussians(TPeakArray* array, bool withTable)
{
    if (dynamic_cast<TGraphWindow*>(array->GetWindow()))
        return;
    TImage* image = PeakOwnerImage(array, false);
    if (!image || !image->HasPixels())
        return;
    const std::unique_ptr<TImage> working = FitWorkingImage(image, image->GetComplexDisplayMode());
    QString message;
    std::unique_ptr<TImage> table = FitPeaksInPeakArray(working.get(), array, 10.0f, image->IsComplex() ? 20 : 25,
                                                        100, 10, 0, &message);
    // The badly-formed count is told whether or not some peaks were fitted.
    if (!message.isEmpty())
        ShowAlert(message);
    // Without a table the array keeps its entries; the message, if there was one, has been shown
    // already.
    if (!table)
        return;
    // Must come before the loop, which writes one entry per table row. With 10 entries and 8 rows
    // the array is cut to 8 first.
    if (table->Height() != array->GetCount())
        array->Resize(table->Height());
    for (int r = 0; r < table->Height(); ++r) {
        array->x[std::size_t(r)] = table->GetPixelValue(2, r);
        array->y[std::size_t(r)] = table->GetPixelValue(3, r);
        // The height is the sum of two columns: 120 in column 4 and 15 in column 6 give 135.
        array->value[std::size_t(r)] = table->GetPixelValue(4, r) + table->GetPixelValue(6, r);
    }
    Repaint(array);
    if (withTable) {
        table->SetName(QStringLiteral("Fitted Gaussians"));
        // Read while the table is still held here, as the next call takes it. Unlike a list's
        // table, this one is not linked to the peaks.
        const QStringList columns = RefinedPeakColumnTitles(false, table->Width());
        ShowFitResultTable(std::move(table), QStringLiteral("Fitted Gaussians"), columns);
    }
}

// The menu owns the action, so the pointer is good only while the menu exists. A disabled item
// stays visible.
QAction* Add(QMenu& menu, const char* text, bool enabled = true)
{
    QAction* a = menu.addAction(QString::fromUtf8(text));
    a->setEnabled(enabled);
    return a;
}

// The items a list and an array menu share, in their order.
struct TSharedItems {
    // This one and the next three are filled by AddRefineItems.
    QAction* raw = nullptr;
    QAction* parabolic = nullptr;
    QAction* gauss = nullptr;
    QAction* gaussTable = nullptr;
    // This one and the next three are filled by AddFilterItems. The names tell which peaks are
    // removed, so outside keeps those inside and notAt keeps those at the lattice.
    QAction* outside = nullptr;
    QAction* inside = nullptr;
    QAction* notAt = nullptr;
    QAction* at = nullptr;
};

void AddRefineItems(QMenu& menu, TSharedItems& items)
{
    // Only the Gaussian items depend on the shape fits; raw and parabolic refinement stay enabled
    // without them.
    const bool fits = HasPeakShapeFits();
    items.raw = Add(menu, "Raw peaks (Pixel position)");
    items.parabolic = Add(menu, "Parabolic fit to nearest neighbors");
    items.gauss = Add(menu, "Fit to Gaussians", fits);
    items.gaussTable = Add(menu, "Fit to Gaussians / shows fitting table", fits);
}

void AddFilterItems(QMenu& menu, TSharedItems& items, bool hasSelection, bool hasLattice)
{
    menu.addSeparator();
    items.outside = Add(menu, "Remove Peaks Outside Selection", hasSelection);
    items.inside = Add(menu, "Remove Peaks Inside Selection", hasSelection);
    menu.addSeparator();
    items.notAt = Add(menu, "Remove Peaks NOT at Lattice Points...", hasLattice);
    items.at = Add(menu, "Remove Peaks AT Lattice Points...", hasLattice);
}

// Raw peaks and the parabolic fit of a list or an array; false for other items.
template <class Peaks>
bool RefineByItem(Peaks* peaks, QAction* chosen, const TSharedItems& items)
{
    // The result tells whether the item belonged here, not whether a peak moved: without pixels it
    // is still true and nothing changes.
    if (chosen != items.raw && chosen != items.parabolic)
        return false;
    if (const std::optional<TArray> values = ValuesOf(peaks)) {
        if (chosen == items.raw)
            SnapPeaksToPixelMaxima(*peaks, *values);
        else
            ParabolicFitPeaks(*peaks, *values);
        Repaint(peaks);
    }
    return true;
}

} // namespace peak_list_menus

// A null list is treated like an empty one. The early return also guarantees that min_element and
// max_element below have an element to point at.
TGraphWindow* ShowPeakHistogram(const TPeakList* list)
{
    const int n = list ? list->GetCount() : 0;
    if (n == 0)
        return nullptr;
    std::vector<float> values(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        values[std::size_t(i)] = list->GetPeak(i)->value;
    float min = *std::min_element(values.begin(), values.end());
    float max = *std::max_element(values.begin(), values.end());
    // Subtracted in double so that far-apart float values can't overflow. When every value is 50,
    // half is 5 and the range becomes 45 to 55; for -50 it is -55 to -45, and for 0 it is -1 to 1.
    if (std::fabs(double(min) - max) < 1e-6) {
        // Widen about the common value; keeps min < max for negative and zero values too.
        const float half = min != 0.0f ? 0.1f * std::fabs(min) : 1.0f;
        min -= half;
        max += half;
    }
    // Integer division: 23 peaks give 4 bins, while 7 would give 1 and are raised to 2.
    return ShowValueHistogram(QStringLiteral("Histogram of Peaks"), values, min, max, std::max(2, n / 5));
}

// The list must not be null. The new table is marked modified and linked to the list, neither of
// which happens for an array.
TTable* ShowPeakTable(TPeakList* list)
{
    const bool graph = peak_list_menus::InGraph(list);
    TTable* table = peak_list_menus::ShowTable(
        list->GetCount(), graph,
        [list](int r, double* x, double* y, float* v) {
            const TPeak* p = list->GetPeak(r);
            *x = p->x;
            *y = p->y;
            *v = p->value;
        },
        true);
    // The table counts columns from 1 and the Qt view from 0.
    for (int c = 1; c <= table->Columns(); ++c)
        table->View()->setColumnWidth(c - 1, 80);
    peak_list_menus::LinkTable(list, table);
    return table;
}

TTable* ShowPeakTable(TPeakArray* array)
{
    return peak_list_menus::ShowTable(
        array->GetCount(), peak_list_menus::InGraph(array),
        [array](int r, double* x, double* y, float* v) {
            *x = array->x[std::size_t(r)];
            *y = array->y[std::size_t(r)];
            *v = array->value[std::size_t(r)];
        },
        false);
}

// False only for a null argument; a menu closed without a choice still counts as handled.
bool PeakListContextMenu(TPeakList* list, QContextMenuEvent* event)
{
    using namespace peak_list_menus;
    if (!list || !event)
        return false;
    // Without an owner the filter items stay enabled, but they find no selection or lattice and
    // just deselect the list.
    const bool owned = OwnerWidget(list);
    const bool hasSelection = !owned || CurrentSelectionOf(list);
    const bool hasLattice = !owned || FindLatticeOf(list);
    const bool fits = HasPeakShapeFits();
    // Owns the actions and the submenu, so it must outlive the comparisons with chosen below.
    QMenu menu;
    TSharedItems items;
    AddRefineItems(menu, items);
    QAction* elliptical = Add(menu, "Fit to Elliptical Gaussians", fits);
    QAction* ellipticalTable = Add(menu, "Fit to Elliptical Gaussians / Table", fits);
    // Both stay null unless the image is complex. They can't match by accident, because a null
    // choice has returned before the comparisons.
    QAction* complexFit = nullptr;
    QAction* complexTable = nullptr;
    TImage* image = PeakOwnerImage(list, true);
    if (image && image->IsComplex()) {
        complexFit = Add(menu, "Fit to Complex Elliptical Gaussians", fits);
        complexTable = Add(menu, "Fit to Complex Elliptical Gaussians / Table", fits);
    }
    AddFilterItems(menu, items, hasSelection, hasLattice);
    menu.addSeparator();
    QAction* histogram = Add(menu, "Create Histogram of Peaks...");
    menu.addSeparator();
    QAction* table = Add(menu, "Show Peaks in Table");
    QMenu* save = menu.addMenu(QStringLiteral("Save Peaks as"));
    QAction* saveText = Add(*save, "Tab Delimited Text File...");
    QAction* saveStructure = Add(*save, "Quorel Structure File...");
    menu.addSeparator();
    QAction* snap = Add(menu, "Snap Added Peaks to nearest 'maxima'");
    snap->setCheckable(true);
    snap->setChecked(list->snapToExtremum);
    menu.addSeparator();
    QAction* copy = Add(menu, "Copy");

    QAction* chosen = RunPopupMenu(&menu, event->globalPos());
    if (!chosen)
        return true;
    // Every item that moves or removes peaks tells the listeners (raw snap and
    // complex fits too): a window keeping its own copy would show old positions.
    if (RefineByItem(list, chosen, items)) {
        MarkEdited(list);
    } else if (chosen == items.gauss || chosen == items.gaussTable) {
        // MarkEdited follows even when the fit gave nothing or a filter was cancelled; listeners
        // then read the same peaks again.
        FitGaussians(list, chosen == items.gaussTable);
        MarkEdited(list);
    } else if (chosen == elliptical || chosen == ellipticalTable) {
        FitEllipticalGaussians(list, false, chosen == ellipticalTable);
        MarkEdited(list);
    } else if (chosen && (chosen == complexFit || chosen == complexTable)) {
        FitEllipticalGaussians(list, true, chosen == complexTable);
        MarkEdited(list);
    } else if (chosen == items.outside || chosen == items.inside) {
        // Choosing to remove the peaks outside passes keepInside as true; the lattice items below
        // map the same way.
        FilterBySelection(list, chosen == items.outside);
        MarkEdited(list);
    } else if (chosen == items.notAt || chosen == items.at) {
        FilterByLattice(list, chosen == items.notAt);
        MarkEdited(list);
    } else if (chosen == histogram) {
        ShowPeakHistogram(list);
    } else if (chosen == table) {
        ShowPeakTable(list);
    } else if (chosen == saveText || chosen == saveStructure) {
        // A temporary array made from the list lets both kinds of peaks share one writer; the list
        // isn't changed.
        const TPeakArray array(list, nullptr);
        SaveArray(&array, chosen == saveText ? 0 : 1);
    } else if (chosen == snap) {
        // The check mark was only set from this flag, so the flag itself is flipped here and the
        // next menu shows the new state.
        list->snapToExtremum = !list->snapToExtremum;
    } else if (chosen == copy) {
        ClearScrap();
        // The scrap gets its own copy, so later edits of the list don't change what was copied.
        PutOnScrap(new TPeakList(*list));
    }
    return true;
}

// Works like the list menu but has no elliptical fits, histogram, snap or copy, and sends no
// messages, since it only repaints.
bool PeakArrayContextMenu(TPeakArray* array, QContextMenuEvent* event)
{
    using namespace peak_list_menus;
    if (!array || !event)
        return false;
    QWidget* owner = OwnerWidget(array);
    const bool hasSelection = !owner || CurrentSelectionOf(array);
    // Looked up before the menu runs and used again after the choice.
    TLattice* lattice = FindLatticeOf(array);
    QMenu menu;
    TSharedItems items;
    AddRefineItems(menu, items);
    AddFilterItems(menu, items, hasSelection, !owner || lattice);
    menu.addSeparator();
    QAction* table = Add(menu, "Show Peaks in Table");
    QMenu* save = menu.addMenu(QString());
    QAction* saveText = Add(*save, "Tab Delimited Text File...");
    QAction* saveStructure = Add(*save, "Quorel Structure File...");

    QAction* chosen = RunPopupMenu(&menu, event->globalPos());
    if (!chosen)
        return true;
    if (RefineByItem(array, chosen, items))
        return true;
    if (chosen == items.gauss || chosen == items.gaussTable) {
        FitGaussians(array, chosen == items.gaussTable);
    } else if (chosen == items.outside || chosen == items.inside) {
        // As for a list: entries are kept or removed by the selection's shape.
        if (TSelection* s = SelectionOf(array)) {
            std::vector<int> keep;
            for (int i = 0; i < array->GetCount(); ++i) {
                const bool in = s->ContainsPixel(RoundToInt(array->x[std::size_t(i)]),
                                                 RoundToInt(array->y[std::size_t(i)]));
                // For "outside" the entries inside are kept, for "inside" those that are not.
                if (in == (chosen == items.outside))
                    keep.push_back(i);
            }
            TPeakArray* a = array;
            // Moves the kept entries to the front in place. keep is ascending, so from is never
            // below j and no entry is overwritten before it is read: with keep 0, 2, 3, entry 2
            // goes to 1 and then 3 to 2. The eight parallel arrays must move together, or a peak
            // would get another's data.
            for (std::size_t j = 0; j < keep.size(); ++j) {
                const std::size_t from = std::size_t(keep[j]);
                a->x[j] = a->x[from];
                a->y[j] = a->y[from];
                a->aux1[j] = a->aux1[from];
                a->aux2[j] = a->aux2[from];
                a->value[j] = a->value[from];
                a->h[j] = a->h[from];
                a->k[j] = a->k[from];
                a->third[j] = a->third[from];
            }
            // Cuts the leftover tail, and so has to follow the moves. An empty keep leaves an
            // array of size 0.
            a->Resize(int(keep.size()));
        }
        Repaint(array);
    } else if ((chosen == items.notAt || chosen == items.at) && lattice) {
        // The tolerance is fixed at a tenth of the lattice spacing; the list filter asks for it
        // instead.
        if (!(chosen == items.notAt ? array->KeepPeaksAtLattice(lattice, 0.1f)
                              : array->KeepPeaksNotAtLattice(lattice, 0.1f)))
            ShowAlert("The lattice vectors must be non-zero and not parallel");
        if (owner)
            owner->update();
    } else if (chosen == table) {
        ShowPeakTable(array);
    } else if (chosen == saveText || chosen == saveStructure) {
        SaveArray(array, chosen == saveText ? 0 : 1);
    }
    return true;
}

// Offers to fit the lattice to the peaks of a list shown in the same window or image view.
bool LatticeContextMenu(TLattice* lattice, QContextMenuEvent* event)
{
    using namespace peak_list_menus;
    if (!lattice || !event)
        return false;
    // The peaks and selection of the owner window, else of the image view.
    TWindow* owner = OwnerWindow(lattice);
    TDrawingArea* view = owner ? nullptr : OwnerImageView(lattice);
    TDisplayObjectList* objects = owner ? owner->DisplayObjects() : view ? view->DisplayObjects() : nullptr;
    // Null when there is no list, which disables the fit item. With several lists only one is
    // used.
    TPeakList* list =
        objects ? dynamic_cast<TPeakList*>(objects->FindOfType(TPeakList::kPeakListKind, 0)) : nullptr;
    QMenu menu;
    QAction* fit = Add(menu, "Fit Lattice", list != nullptr);
    menu.addSeparator();
    QAction* copy = Add(menu, "Copy");
    QAction* chosen = RunPopupMenu(&menu, event->globalPos());
    // A closed menu gives null, which equals neither action, so no early return is needed.
    if (chosen == fit && list) {
        // The fit gets a temporary array of peaks chosen by the current selection, freed at the
        // end of this branch; the list keeps all its peaks.
        const std::unique_ptr<TPeakArray> peaks = PeaksInSelection(list, CurrentSelectionOf(lattice));
        QString error;
        FitLatticeToPeaks(lattice, peaks.get(), 0.1f, &error);
        // Failure is reported through the text alone, and the lattice is repainted either way.
        if (!error.isEmpty())
            ShowAlert(error);
        Repaint(lattice);
    } else if (chosen == copy && owner) {
        // Copying is left to the window's own command, so it needs an owner window.
        owner->doCommandCopy();
    }
    return true;
}
