#pragma once
// The ring peaks a focus search accepts, newest first: index 0 is the peak
// added last. Pointers returned by Get stay valid until that peak is removed
// or the list is cleared; the search refines positions in place through them.
#include <memory>
#include <vector>

struct TRingPeak {
    float position = 0;  // place on the radial profile, in profile samples
    float height = 0;    // profile value there (log scale in the search)
};

class TRingPeakList {
public:
    void Add(const TRingPeak& peak);
    // Null for an index that is negative or not below the count.
    TRingPeak* Get(int index);
    const TRingPeak* Get(int index) const;
    // Removes the peak stored at that very address; nothing when none is.
    void Remove(const TRingPeak* peak);
    void Clear();
    int Count() const { return int(fPeaks.size()); }

private:
    std::vector<std::unique_ptr<TRingPeak>> fPeaks;  // oldest first
};
