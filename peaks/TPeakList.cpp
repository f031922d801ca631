/*
 * Holds the peaks of one image or plot as owned objects, stored oldest first but numbered from the
 * newest, so index 0 is the last one pushed. Additions go through PushPeak, which clears the
 * selected flag and widens the value range; removals never narrow that range again. Lattice
 * filters and file output work on a temporary TPeakArray, and a successful filter rebuilds the
 * list from it. Selection is kept twice, as selectedIndex here and as a flag in the peak, and
 * SelectPeak changes both. Drawing, hit tests and default mouse handling are passed to the display
 * hooks.
 */
#include "peaks/TPeakList.h"

#include <cmath>
#include <cstdlib>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "core/WidgetSeams.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/PeakDisplayHooks.h"
#include "peaks/PeakLocation.h"
#include "peaks/PeakValueProbes.h"
#include "peaks/TPeakArray.h"

TPeakList::TPeakList()
    : TListener(nullptr)
{
    SetType(kPeakListKind);
}

TPeakList::TPeakList(const TPeakList& other)
    : TObject(other), TListener(nullptr), TCommander()
{
    // The selection and value range are not taken from the source: the index starts at -1 and the
    // range is rebuilt as the peaks are added.
    SetType(kPeakListKind);
    minima = other.minima;
    markerShape = other.markerShape;
    markerHalfSize = other.markerHalfSize;
    colour = other.colour;
    snapToExtremum = other.snapToExtremum;
    fPeaks.reserve(other.fPeaks.size());
    // Walked from the newest, each added as the newest: the copy holds the
    // peaks in the reverse order of its source.
    for (auto it = other.fPeaks.rbegin(); it != other.fPeaks.rend(); ++it)
        AddPeak(it->get());
}

TPeakList::TPeakList(const TPeakArray* array, bool keepUnindexed)
    : TPeakList()
{
    if (!array)
        return;
    for (int i = 0; i < array->count; ++i) {
        // Only a pair with both indices zero counts as unindexed: (1, 0) and (0, 2) are kept, (0,
        // 0) is dropped unless keepUnindexed is set.
        if (array->h[i] == 0 && array->k[i] == 0 && !keepUnindexed)
            continue;
        TPeak peak(array->x[i], array->y[i], array->value[i]);
        peak.h = array->h[i];
        peak.k = array->k[i];
        AddPeak(&peak);
    }
}

TPeakList::~TPeakList() = default;

// Takes ownership of a non-null peak; the callers test for null.
void TPeakList::PushPeak(TPeak* peak)
{
    peak->selected = false;
    // The first peak sets both ends, so the initial 0 does not stay in the range: values 5, 2, 9
    // give 5..5, 2..5, 2..9.
    if (fPeaks.empty())
        minValue = maxValue = peak->value;
    if (peak->value > maxValue)
        maxValue = peak->value;
    if (peak->value < minValue)
        minValue = peak->value;
    fPeaks.emplace_back(peak);
}

void TPeakList::AddPeak(const TPeak* peak)
{
    if (peak)
        PushPeak(new TPeak(*peak));
}

// The peak must come from new and have no other owner, because the list deletes it.
void TPeakList::AdoptPeak(TPeak* peak)
{
    if (peak)
        PushPeak(peak);
}

TPeak* TPeakList::GetPeak(int index) const
{
    // The test must come before Slot, whose unsigned subtraction would wrap for a bad index. With
    // three peaks, index 0 is slot 2 and index 2 is slot 0.
    if (index < 0 || index >= GetCount())
        return nullptr;
    return fPeaks[Slot(index)].get();
}

// The newest peak in the box wins, not the closest. The edges count: for point (10, 10) a peak at
// (15, 5) matches.
int TPeakList::FindPeakIndexNear(const int point[2]) const
{
    for (int i = 0; i < GetCount(); ++i) {
        const TPeak* p = GetPeak(i);
        if (std::abs(p->x - point[0]) <= 5.0 && std::abs(p->y - point[1]) <= 5.0)
            return i;
    }
    return -1;
}

TPeak* TPeakList::FindPeakNear(const int point[2]) const
{
    for (int i = 0; i < GetCount(); ++i) {
        TPeak* p = GetPeak(i);
        if (std::abs(p->x - point[0]) <= 4.0 && std::abs(p->y - point[1]) <= 4.0)
            return p;
    }
    return nullptr;
}

TPeak* TPeakList::FindPeakByIndices(int h, int k) const
{
    for (int i = 0; i < GetCount(); ++i) {
        TPeak* p = GetPeak(i);
        if (p->h == h && p->k == k)
            return p;
    }
    return nullptr;
}

// Destroys the peaks, so pointers obtained from GetPeak become invalid. The next peak pushed sets
// the range afresh.
void TPeakList::RemoveAllPeaks()
{
    fPeaks.clear();
    minValue = maxValue = 0.0f;
    selectedIndex = -1;
}

void TPeakList::DeletePeakAt(int index)
{
    if (index < 0 || index >= GetCount())
        return;
    fPeaks.erase(fPeaks.begin() + std::ptrdiff_t(Slot(index)));
}

void TPeakList::KeepPeaksInSelection(const TPointTest& inside)
{
    // An empty test leaves the list as it is; calling an empty std::function would throw.
    if (!inside)
        return;
    std::erase_if(fPeaks, [&](const std::unique_ptr<TPeak>& p) { return !inside(p->x, p->y); });
}

void TPeakList::KeepPeaksNotInSelection(const TPointTest& inside)
{
    if (!inside)
        return;
    std::erase_if(fPeaks, [&](const std::unique_ptr<TPeak>& p) { return inside(p->x, p->y); });
}

// A null array just empties the list. Peaks are built anew from position, value, h, k and third,
// so whatever else the old peaks held is not carried over.
void TPeakList::SetFromArray(const TPeakArray* array)
{
    RemoveAllPeaks();
    if (array) {
        fPeaks.reserve(std::size_t(array->count));
        for (int i = 0; i < array->count; ++i) {
            TPeak* peak = new TPeak(array->x[i], array->y[i], array->value[i]);
            peak->h = array->h[i];
            peak->k = array->k[i];
            peak->third = array->third[i];
            PushPeak(peak);
        }
    }
    selectedIndex = -1;
}

bool TPeakList::KeepPeaksAtLattice(const TLattice* lattice, float tolerance)
{
    return FilterByLattice(lattice, tolerance, true);
}

bool TPeakList::KeepPeaksNotAtLattice(const TLattice* lattice, float tolerance)
{
    return FilterByLattice(lattice, tolerance, false);
}

// The array is a copy without the excluded peaks (state 2), so a successful filter drops these as
// well. It is read from the newest peak and pushed back in that order, which reverses the list.
bool TPeakList::FilterByLattice(const TLattice* lattice, float tolerance, bool keepAtLattice)
{
    TPeakArray array(this, nullptr);
    // The array judges the peaks where the list is shown (a plot window or
    // widget): a plot's lattice is one dimensional along x.
    array.SetWindow(GetWindow());
    array.SetDrawingArea(GetDrawingArea());
    if (!(keepAtLattice ? array.KeepPeaksAtLattice(lattice, tolerance)
                        : array.KeepPeaksNotAtLattice(lattice, tolerance)))
        return false;
    SetFromArray(&array);
    return true;
}

bool TPeakList::SavePeaks(const QString& path, int type, QString& error) const
{
    TPeakArray array(this, nullptr);
    // WritePeaks gets no geometry here, so it derives one from the image of the array's window;
    // the window must be set first.
    array.SetWindow(GetWindow());
    array.SetDrawingArea(GetDrawingArea());
    return array.WritePeaks(path, type, error);
}

void TPeakList::SelectPeak(int index)
{
    // Any index outside the list other than -1 is ignored and leaves the current selection alone.
    if (index != -1 && (index < 0 || index >= GetCount()))
        return;
    if (TPeak* old = GetPeak(selectedIndex))
        old->selected = false;
    // The old peak's flag is already cleared here, so choosing the selected index again ends with
    // nothing selected.
    if (index == -1 || index == selectedIndex) {
        selectedIndex = -1;
        return;
    }
    GetPeak(index)->selected = true;
    selectedIndex = index;
}

bool TPeakList::HandleMessage(TMessage* message)
{
    if (!message)
        return false;
    const std::int32_t* arg = message->DataAs<std::int32_t>();
    switch (message->code) {
    case 'dlPk':
        if (arg)
            DeletePeakAt(*arg);
        // A deletion moves each older peak down by one index, so a stored index could then mean
        // another peak.
        selectedIndex = -1;
        break;
    case 'slPk':
        if (arg)
            SelectPeak(*arg);
        break;
    case 'sRow':
        // Row 1 becomes index 0 and -1 still clears. Row 0 and other negative rows become -2,
        // which SelectPeak ignores.
        if (arg)
            SelectPeak(*arg == -1 ? -1 : (*arg >= 1 ? *arg - 1 : -2));
        break;
    default:
        return false;
    }
    Invalidate();
    return true;
}

void TPeakList::Draw(QPainter* painter)
{
    if (PeakDisplayHooks().drawPeakList)
        PeakDisplayHooks().drawPeakList(this, painter);
}

bool TPeakList::Contains(QPoint point)
{
    return PeakDisplayHooks().peakListContains && PeakDisplayHooks().peakListContains(this, point);
}

void TPeakList::SetWindow(TObjectHost* window)
{
    TObject::SetWindow(window);
    // Without a window the list keeps the drawing area it may still be shown in.
    if (!window)
        return;
    fDrawingArea = nullptr;
    fRect = WidgetRect(window->HostWidget());
}

bool TPeakList::MouseDown(QMouseEvent* event, int tool)
{
    // A callback installed on the list takes the press instead of the list.
    if (fMouseDownCallback)
        return fMouseDownCallback(this, event, tool);
    return PeakDisplayHooks().peakListMouseDown && PeakDisplayHooks().peakListMouseDown(this, event, tool);
}

bool TPeakList::ContextMenu(QContextMenuEvent* event)
{
    if (fContextMenuCallback)
        return fContextMenuCallback(this, event);
    return PeakDisplayHooks().peakListContextMenu && PeakDisplayHooks().peakListContextMenu(this, event);
}

TObject* TPeakList::Clone()
{
    return new TPeakList(*this);
}

// The image comes from the list's window when that is an image window, otherwise from its drawing
// area. Output is numbered from 1, newest peak first.
void TPeakList::PrintPeakValues(int radius) const
{
    const TPeakDisplayHooks& hooks = PeakDisplayHooks();
    TObjectHost* host = PeakWindowKind(GetWindow()) == 'iwnd' ? GetWindow() : GetDrawingArea();
    const TImage* image = host && hooks.hostImage ? hooks.hostImage(host) : nullptr;
    if (!image || !image->IsComplex() || !image->GetArray() || !image->GetArray()->HasData())
        return;
    const int n = GetCount();
    if (radius == -1) {
        AppendToLog("Num\tAmplitude\tPhase\n");
        for (int i = 0; i < n; ++i) {
            const TPeak* p = GetPeak(i);
            const int x = RoundToInt(p->x), y = RoundToInt(p->y);
            AppendToLog(QString::asprintf("%d\t%f\t%f\n", i + 1, double(GetPixelModulus(*image, x, y)),
                                          double(GetPhaseAt(*image, float(x), float(y)))));
        }
    } else {
        // Only -1 asks for amplitude and phase; other negative radii count by their size, so -2
        // averages a disc of radius 2. Radius 0 reads just the peak's own pixel.
        const int r = std::abs(radius);
        const int w = image->Width(), h = image->Height();
        AppendToLog("Num\tReal\tImaginary\n");
        for (int i = 0; i < n; ++i) {
            const TPeak* p = GetPeak(i);
            const int rx = RoundToInt(p->x), ry = RoundToInt(p->y);
            double re = 0.0, im = 0.0;
            int count = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const int x = rx + dx, y = ry + dy;
                    // Keeps offsets inside the circle, so r = 1 gives the centre and its four
                    // direct neighbours. The image bounds are applied only in real space; for
                    // other images, coordinates beyond the edges go on to the probes.
                    if (dx * dx + dy * dy > r * r || (image->IsRealSpace() && (x < 0 || y < 0 || x >= w || y >= h)))
                        continue;
                    re += GetRealAtPixel(*image, x, y);
                    im += GetImaginaryAtPixel(*image, x, y);
                    ++count;
                }
            // A disc wholly outside a real-space image has no pixels; it is logged as zeros
            // instead of dividing by zero.
            if (count > 0) {
                re /= count;
                im /= count;
            }
            AppendToLog(QString::asprintf("%d\t%f\t%f\n", i + 1, re, im));
        }
    }
    AppendToLog("\n");
}
