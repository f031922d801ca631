// The strong/weak split of the Bloch-wave beams against the rule written out
// as the repeated search it is defined by: first-class beams (the
// transmitted beam, output beams, beams close to the Bragg condition), then,
// again and again until none is found, the first undecided beam that a
// first-class beam couples to strongly enough becomes strong too. Random
// excitation errors and couplings, many beams.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "simulation/stemcbed/BlochWaveCBED.h"

namespace cbed_split_test {

using cplx = std::complex<double>;

void ReferenceSplit(const std::vector<double>& q, const std::vector<char>& isOutput, double strongLimit,
                    double excitationErrorLimit, double couplingRatioLimit, const std::vector<cplx>& A, int n,
                    std::vector<int>& strong, std::vector<int>& weak)
{
    enum { kUndecided, kFirst, kSecond, kExcluded };
    std::vector<int> cls(size_t(n), kUndecided);
    cls[0] = kFirst;
    for (int i = 1; i < n; ++i)
        if (isOutput[size_t(i)])
            cls[size_t(i)] = kFirst;
    double limit = strongLimit;
    if (2 * couplingRatioLimit < 1e-7)
        limit = excitationErrorLimit + 1e-6;
    if (excitationErrorLimit > limit) {
        for (int i = 1; i < n; ++i) {
            if (cls[size_t(i)] == kFirst)
                continue;
            if (std::fabs(q[size_t(i)]) <= limit)
                cls[size_t(i)] = kFirst;
            else if (std::fabs(q[size_t(i)]) > excitationErrorLimit)
                cls[size_t(i)] = kExcluded;
        }
        for (bool promoted = true; promoted;) {
            promoted = false;
            for (int m = 1; m < n && !promoted; ++m) {
                if (cls[size_t(m)] != kUndecided)
                    continue;
                for (int h = 0; h < n; ++h) {
                    if (cls[size_t(h)] != kFirst)
                        continue;
                    const double a = std::abs(A[size_t(h) + size_t(m) * n]);
                    const double w = a <= 1e-7 ? 1e7 : std::fabs(q[size_t(m)]) / a;
                    if (w <= 2 * couplingRatioLimit) {
                        cls[size_t(m)] = kSecond;
                        promoted = true;
                        break;
                    }
                }
            }
        }
    } else {
        for (int i = 1; i < n; ++i)
            if (cls[size_t(i)] != kFirst)
                cls[size_t(i)] = std::fabs(q[size_t(i)]) <= limit ? kFirst : kExcluded;
    }
    strong.clear();
    weak.clear();
    for (int i = 0; i < n; ++i)
        (cls[size_t(i)] == kFirst || cls[size_t(i)] == kSecond ? strong : weak).push_back(i);
}

} // namespace cbed_split_test

TEST(CBEDStrongWeakSplit, OnePassGivesTheRepeatedSearchesResult)
{
    using namespace cbed_split_test;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    struct Case {
        double strong, excitation, coupling;
    };
    // Defaults; a strict coupling ratio; no coupling (the limit follows the excitation error).
    const Case cases[] = {{0.3, 2.0, 20.0}, {0.1, 1.5, 0.5}, {0.3, 2.0, 0.0}};
    for (const Case& c : cases)
        for (int trial = 0; trial < 20; ++trial) {
            const int n = 150;
            std::vector<double> q(static_cast<size_t>(n));
            std::vector<char> isOutput(static_cast<size_t>(n), 0);
            std::vector<cplx> A(static_cast<size_t>(n) * n);
            for (int i = 0; i < n; ++i) {
                q[size_t(i)] = 2.5 * u(rng);
                isOutput[size_t(i)] = u(rng) > 0.9;
            }
            for (auto& a : A)
                a = cplx(0.05 * u(rng), 0.05 * u(rng)) * (u(rng) > 0.5 ? 1.0 : 1e-3);
            std::vector<int> strong, weak, strongRef, weakRef;
            SplitStrongWeakBeams(q, isOutput, c.strong, c.excitation, c.coupling, A, n, strong, weak);
            ReferenceSplit(q, isOutput, c.strong, c.excitation, c.coupling, A, n, strongRef, weakRef);
            EXPECT_EQ(strong, strongRef) << "case " << c.coupling << " trial " << trial;
            EXPECT_EQ(weak, weakRef);
            EXPECT_GT(strong.size(), 1u);
        }
}
