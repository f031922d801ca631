#pragma once
// A table of FFT plans kept for the process, one per key, found without the
// planner's lock (which the background planning thread may hold for
// seconds). A plan that a better one replaces is kept too, not destroyed: a
// transform on another thread may still be running it; the replaced plans
// are bounded by one per key and stay reachable, so nothing leaks.
#include <fftw3.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <vector>

template <class Key>
class TKeptFFTPlans {
public:
    fftwf_plan Find(const Key& key) const
    {
        std::lock_guard<std::mutex> g(fLock);
        const auto it = fPlans.find(key);
        return it == fPlans.end() ? nullptr : it->second;
    }
    // The plan of the key from now on.
    void Keep(const Key& key, fftwf_plan plan)
    {
        std::lock_guard<std::mutex> g(fLock);
        fftwf_plan& slot = fPlans[key];
        if (slot && slot != plan)
            fReplaced.push_back(slot);
        slot = plan;
    }
    // Every plan held, current and replaced.
    std::size_t PlanCount() const
    {
        std::lock_guard<std::mutex> g(fLock);
        return fPlans.size() + fReplaced.size();
    }

private:
    mutable std::mutex fLock;
    std::map<Key, fftwf_plan> fPlans;
    std::vector<fftwf_plan> fReplaced;
};
