#pragma once
// The spatial-frequency tables of a centred N x N transfer-function map:
// g², g³, g⁴ and the azimuth of every sample, sample spacing s (1/Å), the
// centre at (N/2, N/2), y up. Shared by the 2D and the live maps.
#include <cmath>
#include <cstddef>

struct TFrequencyGridTables {
    float* g2;
    float* g3;
    float* g4;
    float* phi;
};

inline void FillFrequencyGridRow(const TFrequencyGridTables& t, int N, float s, int r)
{
    const int H = N / 2;
    const float gy = float(H - r) * s;
    for (int c = 0; c < N; ++c) {
        const float gx = float(c - H) * s;
        const float g2 = gx * gx + gy * gy;
        const std::size_t p = std::size_t(r) * std::size_t(N) + std::size_t(c);
        t.g2[p] = g2;
        t.g3[p] = std::sqrt(g2) * g2;
        t.g4[p] = g2 * g2;
        t.phi[p] = std::atan2(gy, gx);
    }
}
