#pragma once
// |F(hkl)| of a crystal's unit cell for every (h, k, l) of a box around the origin,
// in one pass per kind of atom: atoms that share type, atomic number and B share one
// scattering factor per reflection, and their phase sums come from per-atom tables of
// exp(-2 pi i h x), exp(-2 pi i k y), exp(-2 pi i l z). The planes of constant l >= 0
// run on all cores; those of l < 0 follow from Friedel's law.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class TCrystal;

struct TStructureFactorBox {
    int hMax = 0, kMax = 0, lMax = 0;
    // h fastest, then k, then l: index (h + hMax) + nh (k + kMax) + nh nk (l + lMax).
    std::vector<float> g;          // |g| (1/A)
    std::vector<float> amplitude;  // |F| (A); 0 where g^2 exceeds the limit
    std::size_t Index(int h, int k, int l) const
    {
        const std::size_t nh = std::size_t(2 * hMax + 1), nk = std::size_t(2 * kMax + 1);
        return std::size_t(h + hMax) + nh * (std::size_t(k + kMax) + nk * std::size_t(l + lMax));
    }
    std::size_t Size() const { return g.size(); }
};

// Told on the calling thread how many of the computed planes (l >= 0) are done.
using TStructureFactorProgress = std::function<void(int done, int total)>;

// Fills the box; |F| only where g^2 <= gLimit^2. The crystal needs its scattering
// factors loaded (a type without parameters scatters nothing).
void ComputeStructureFactorBox(const TCrystal& crystal, int hMax, int kMax, int lMax, double gLimit,
                               TStructureFactorBox& out, const TStructureFactorProgress& progress = {});
