#include "analysis/symmetry/PhaseAgreementSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "image/ParallelBands.h"

namespace phase_agreement {

constexpr int kMaxSet = 16;

// d taken into (-1/2, 1/2], then its size; |d| < 64.
inline float TurnGap(float d)
{
    const float r = float(int(d + 64.5f) - 64);
    return std::fabs(d - r);
}

void RootTable(int n, std::vector<float>& c, std::vector<float>& s)
{
    c.resize(std::size_t(n));
    s.resize(std::size_t(n));
    for (int m = 0; m < n; ++m) {
        c[std::size_t(m)] = float(std::cos(2.0 * std::numbers::pi * m / n));
        s[std::size_t(m)] = float(std::sin(2.0 * std::numbers::pi * m / n));
    }
}

int Modulo(long long a, int n) { return int(((a % n) + n) % n); }

} // namespace phase_agreement

using namespace phase_agreement;

float FastAngleTurns(float y, float x)
{
    const float ax = std::fabs(x), ay = std::fabs(y);
    const float big = std::max(ax, ay);
    if (big == 0.0f)
        return 0.0f;
    float a = std::min(ax, ay) / big; // [0, 1]
    float offset = 0.0f;
    // atan a = π/6 + atan((a - 1/√3) / (1 + a/√3)) brings a into |a| <= tan(π/12).
    constexpr float kTan15 = 0.26794919f, kInvSqrt3 = 0.57735027f, kPi6 = 0.52359878f;
    if (a > kTan15) {
        a = (a - kInvSqrt3) / (1.0f + a * kInvSqrt3);
        offset = kPi6;
    }
    const float s = a * a;
    float r = offset + a * (1.0f + s * (-1.0f / 3 + s * (1.0f / 5 + s * (-1.0f / 7 + s * (1.0f / 9)))));
    if (ay > ax)
        r = 1.5707964f - r;
    if (x < 0.0f)
        r = 3.1415927f - r;
    if (y < 0.0f)
        r = -r;
    return r * 0.15915494f; // 1 / 2π
}

namespace phase_agreement {

// The least float not below value: a merit above it is beyond value too.
float AtLeast(double value)
{
    float f = float(value);
    if (double(f) < value)
        f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}

// tolerance < 0: the full map.
bool Fill(const TPhaseAgreementProblem& p, int w, int n, float* merits, int threads, double tolerance,
          std::atomic<bool>* stop, std::atomic<int>* columnsDone)
{
    const bool pruning = tolerance >= 0.0;
    std::atomic<float> least{std::numeric_limits<float>::infinity()};
    const bool square = w == n;
    std::vector<float> cw, sw, cn, sn;
    RootTable(w, cw, sw);
    RootTable(n, cn, sn);
    const std::size_t count = p.members.size();
    std::vector<int> vStep(count);
    for (std::size_t i = 0; i < count; ++i)
        vStep[i] = Modulo(p.members[i].v, n);
    const float invW = 1.0f / float(w), invN = 1.0f / float(n);
    const double scale = 2.0 * std::numbers::pi / p.normaliser;
    auto column = [&](int x, std::vector<int>& mu, std::vector<int>& mv) {
        for (std::size_t i = 0; i < count; ++i) {
            mu[i] = Modulo(static_cast<long long>(p.members[i].u) * x, w);
            mv[i] = 0;
        }
        float turns[kMaxSet];
        for (int y = 0; y < n; ++y) {
            double residual = 0.0;
            const float limit = pruning ? AtLeast(double(least.load(std::memory_order_relaxed)) + tolerance)
                                        : std::numeric_limits<float>::infinity();
            bool givenUp = false;
            for (const TPhaseSet& set : p.sets) {
                float sc = 0.0f, ss = 0.0f;
                for (int j = 0; j < set.count; ++j) {
                    const std::size_t i = std::size_t(set.first + j);
                    const TPhaseMember& m = p.members[i];
                    float rc, rs, shift;
                    if (square) {
                        int k = mu[i] + mv[i];
                        k -= k >= n ? n : 0;
                        rc = cn[std::size_t(k)];
                        rs = sn[std::size_t(k)];
                        shift = float(k) * invN;
                    } else {
                        const float c1 = cw[std::size_t(mu[i])], s1 = sw[std::size_t(mu[i])];
                        const float c2 = cn[std::size_t(mv[i])], s2 = sn[std::size_t(mv[i])];
                        rc = c1 * c2 - s1 * s2;
                        rs = s1 * c2 + c1 * s2;
                        shift = float(mu[i]) * invW + float(mv[i]) * invN;
                    }
                    sc += m.amplitude * (m.cosine * rc - m.sine * rs);
                    ss += m.amplitude * (m.cosine * rs + m.sine * rc);
                    turns[j] = m.turns + shift;
                }
                float target;
                if (set.snapped)
                    target = (sc > 0.0f || (sc == 0.0f && ss == 0.0f)) ? 0.0f : 0.5f;
                else
                    target = FastAngleTurns(ss, sc);
                float sum = 0.0f;
                for (int j = 0; j < set.count; ++j) {
                    const TPhaseMember& m = p.members[std::size_t(set.first + j)];
                    sum += m.weight * m.amplitude * TurnGap(turns[j] - target);
                }
                residual += sum;
                if (pruning && float(scale * residual) > limit) {
                    givenUp = true;
                    break;
                }
            }
            const float merit = givenUp ? std::numeric_limits<float>::infinity() : float(scale * residual);
            merits[std::size_t(y) * std::size_t(w) + std::size_t(x)] = merit;
            if (pruning && !givenUp) {
                float seen = least.load(std::memory_order_relaxed);
                while (merit < seen && !least.compare_exchange_weak(seen, merit, std::memory_order_relaxed)) {
                }
            }
            for (std::size_t i = 0; i < count; ++i) {
                mv[i] += vStep[i];
                mv[i] -= mv[i] >= n ? n : 0;
            }
        }
    };
    const int bands = std::clamp(threads * 4, 1, w);
    RunInBands(w, bands, [&](int, int begin, int end) {
        std::vector<int> mu(count), mv(count);
        for (int x = begin; x < end; ++x) {
            if (stop && stop->load())
                return;
            column(x, mu, mv);
            if (columnsDone)
                columnsDone->fetch_add(1);
        }
    });
    return !(stop && stop->load());
}

} // namespace phase_agreement

bool FillPhaseAgreementMap(const TPhaseAgreementProblem& problem, int w, int n, float* merits, int threads,
                           std::atomic<bool>* stop, std::atomic<int>* columnsDone)
{
    return Fill(problem, w, n, merits, threads, -1.0, stop, columnsDone);
}

bool FillLeastPhaseAgreement(const TPhaseAgreementProblem& problem, int w, int n, float* merits, int threads,
                             double tolerance, std::atomic<bool>* stop, std::atomic<int>* columnsDone)
{
    return Fill(problem, w, n, merits, threads, std::max(tolerance, 0.0), stop, columnsDone);
}

double FirstLeastOrigin(const float* merits, int w, int n, int* x, int* y, double tolerance)
{
    constexpr double kNone = 10000000.0;
    const std::size_t count = std::size_t(w) * std::size_t(n);
    double least = kNone;
    for (std::size_t i = 0; i < count; ++i)
        if (merits[i] < least) // false for NaN
            least = merits[i];
    *x = *y = 0;
    if (!(least < kNone))
        return kNone;
    for (int X = 0; X < w; ++X)
        for (int Y = 0; Y < n; ++Y)
            if (merits[std::size_t(Y) * std::size_t(w) + std::size_t(X)] <= least + tolerance) {
                *x = X;
                *y = Y;
                return least;
            }
    return least;
}
