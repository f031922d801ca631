#include "peaks/TPeakList.h"

#include <cmath>

#include "peaks/PeakDisplayHooks.h"
#include "peaks/TPeakArray.h"

TPeakList::TPeakList()
    : TListener(nullptr)
{
    SetType(kPeakListKind);
}

TPeakList::TPeakList(const TPeakList& other)
    : TObject(other), TListener(nullptr), TCommander()
{
    SetType(kPeakListKind);
    minima = other.minima;
    markerShape = other.markerShape;
    markerHalfSize = other.markerHalfSize;
    colour = other.colour;
    snapToExtremum = other.snapToExtremum;
    fPeaks.reserve(other.fPeaks.size());
    // From the head: the copy holds the peaks in reverse order.
    for (int i = 0; i < other.GetCount(); ++i)
        AddPeak(other.GetPeak(i));
}

TPeakList::TPeakList(const TPeakArray* array, bool keepUnindexed)
    : TPeakList()
{
    if (!array)
        return;
    for (int i = 0; i < array->count; ++i) {
        if (array->h[i] == 0 && array->k[i] == 0 && !keepUnindexed)
            continue;
        TPeak peak(array->x[i], array->y[i], array->value[i]);
        peak.h = array->h[i];
        peak.k = array->k[i];
        AddPeak(&peak);
    }
}

TPeakList::~TPeakList() = default;

void TPeakList::PushPeak(TPeak* peak)
{
    peak->selected = false;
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

void TPeakList::AdoptPeak(TPeak* peak)
{
    if (peak)
        PushPeak(peak);
}

TPeak* TPeakList::GetPeak(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return fPeaks[Slot(index)].get();
}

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

bool TPeakList::FilterByLattice(const TLattice* lattice, float tolerance, bool keepAtLattice)
{
    TPeakArray array(this, nullptr);
    // The array judges the peaks where the list is shown: a plot's lattice
    // is one dimensional along x.
    array.SetWindow(GetWindow());
    if (!(keepAtLattice ? array.KeepPeaksAtLattice(lattice, tolerance)
                        : array.KeepPeaksNotAtLattice(lattice, tolerance)))
        return false;
    SetFromArray(&array);
    return true;
}

bool TPeakList::SavePeaks(const QString& path, int type, QString& error) const
{
    TPeakArray array(this, nullptr);
    array.SetWindow(GetWindow());
    array.SetDrawingArea(GetDrawingArea());
    return array.WritePeaks(path, type, error);
}

void TPeakList::SelectPeak(int index)
{
    if (index != -1 && (index < 0 || index >= GetCount()))
        return;
    if (TPeak* old = GetPeak(selectedIndex))
        old->selected = false;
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
        selectedIndex = -1;
        break;
    case 'slPk':
        if (arg)
            SelectPeak(*arg);
        break;
    case 'sRow':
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

bool TPeakList::MouseDown(QMouseEvent* event, int tool)
{
    return PeakDisplayHooks().peakListMouseDown && PeakDisplayHooks().peakListMouseDown(this, event, tool);
}

bool TPeakList::ContextMenu(QContextMenuEvent* event)
{
    return PeakDisplayHooks().peakListContextMenu && PeakDisplayHooks().peakListContextMenu(this, event);
}

TObject* TPeakList::Clone()
{
    return new TPeakList(*this);
}
