/*
 * Holds the peaks oldest first but indexes them from the back, so each Add raises the index of the
 * earlier peaks by one while their addresses stay put.
 */
#include "microscope/RingPeakList.h"

void TRingPeakList::Add(const TRingPeak& peak)
{
    fPeaks.push_back(std::make_unique<TRingPeak>(peak));
}

TRingPeak* TRingPeakList::Get(int index)
{
    if (index < 0 || index >= Count())
        return nullptr;
    return fPeaks[std::size_t(Count() - 1 - index)].get();
}

const TRingPeak* TRingPeakList::Get(int index) const
{
    return const_cast<TRingPeakList*>(this)->Get(index);
}

void TRingPeakList::Remove(const TRingPeak* peak)
{
    for (auto it = fPeaks.rbegin(); it != fPeaks.rend(); ++it)
        if (it->get() == peak) {
            // base() of a reverse iterator points one element after it, hence the step with
            // std::next before erasing.
            fPeaks.erase(std::next(it).base());
            return;
        }
}

void TRingPeakList::Clear()
{
    fPeaks.clear();
}
