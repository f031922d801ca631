#include "analysis/symmetry/PhaseAgreementSearch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "core/platform/ParallelBlocks.h"

// The hot loops are written over a block of origins down a column, so that
// the compiler turns them into vector code. Pushed and popped: the file
// shares a unity batch with others.
#pragma GCC push_options
#pragma GCC optimize("O3")

namespace phase_agreement {

constexpr int kMaxSet = 16;
constexpr int kLanes = 16; // origins of one column scored together
constexpr int kVectors = kLanes / 4;

// Four lanes in the compiler's generic vector type: the angle's choices are
// lane masks, which plain scalar code with float compares never becomes.
typedef float TFloat4 __attribute__((vector_size(16)));
typedef int TInt4 __attribute__((vector_size(16)));

inline TFloat4 Splat(float v) { return TFloat4{v, v, v, v}; }

inline TFloat4 Load4(const float* p)
{
    TFloat4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// d taken into (-1/2, 1/2], then its size, in every lane; |d| < 64.
inline TFloat4 TurnGap4(TFloat4 d)
{
    const TFloat4 r = __builtin_convertvector(__builtin_convertvector(d + 64.5f, TInt4) - 64, TFloat4);
    const TFloat4 g = d - r;
    return g < Splat(0.0f) ? -g : g;
}

// atan2(y, x) / 2π in every lane, good to 1e-7 rad; 0 where x = y = 0.
inline TFloat4 AngleTurns4(TFloat4 y, TFloat4 x)
{
    const TFloat4 zero = Splat(0.0f);
    const TFloat4 ax = x < zero ? -x : x, ay = y < zero ? -y : y;
    const TInt4 yBigger = ay > ax;
    TFloat4 big = yBigger ? ay : ax;
    const TFloat4 small = yBigger ? ax : ay;
    // 0 / 0 never happens: both 0 give a = 0 and the angle 0.
    const TFloat4 tiny = Splat(std::numeric_limits<float>::min());
    big = big > tiny ? big : tiny;
    const TFloat4 a0 = small / big; // [0, 1]
    // atan a = π/6 + atan((a - 1/√3) / (1 + a/√3)) brings a into |a| <= tan(π/12).
    constexpr float kTan15 = 0.26794919f, kInvSqrt3 = 0.57735027f, kPi6 = 0.52359878f;
    const TInt4 far = a0 > Splat(kTan15);
    const TFloat4 a1 = (a0 - kInvSqrt3) / (1.0f + a0 * kInvSqrt3);
    const TFloat4 a = far ? a1 : a0;
    const TFloat4 offset = far ? Splat(kPi6) : Splat(0.0f);
    const TFloat4 s = a * a;
    TFloat4 r = offset + a * (1.0f + s * (-1.0f / 3 + s * (1.0f / 5 + s * (-1.0f / 7 + s * (1.0f / 9)))));
    r = yBigger ? 1.5707964f - r : r;
    r = x < zero ? 3.1415927f - r : r;
    r = y < zero ? -r : r;
    return r * 0.15915494f; // 1 / 2π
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

float FastAngleTurns(float y, float x) { return AngleTurns4(Splat(y), Splat(x))[0]; }

namespace phase_agreement {

// The least float not below value: a merit above it is beyond value too.
float AtLeast(double value)
{
    float f = float(value);
    if (double(f) < value)
        f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}

// The shift of a member along a column, e^{2πi v y / n} and v y / n in turns
// for every row y (padded to whole blocks), one row of the table per distinct
// v: the members' own factors then enter as one complex product per column.
struct TRowShifts {
    int stride = 0;
    std::vector<int> rowOfMember;
    std::vector<float> cosine, sine, turns;
};

TRowShifts RowShifts(const TPhaseAgreementProblem& p, int n)
{
    TRowShifts t;
    t.stride = (n + kLanes - 1) / kLanes * kLanes;
    std::vector<int> rowOfV(std::size_t(n), -1);
    std::vector<float> cn, sn;
    RootTable(n, cn, sn);
    for (const TPhaseMember& m : p.members) {
        const int v = Modulo(m.v, n);
        if (rowOfV[std::size_t(v)] < 0) {
            rowOfV[std::size_t(v)] = int(t.cosine.size() / std::size_t(t.stride));
            for (int y = 0; y < t.stride; ++y) {
                const int k = int((static_cast<long long>(v) * y) % n);
                t.cosine.push_back(cn[std::size_t(k)]);
                t.sine.push_back(sn[std::size_t(k)]);
                t.turns.push_back(float(k) / float(n));
            }
        }
        t.rowOfMember.push_back(rowOfV[std::size_t(v)]);
    }
    return t;
}

// A member moved along the row direction to column x: its amplitude times
// e^{i(φ + 2π u x / w)}, and that phase in turns.
struct TColumnMember {
    float re, im, turns, weightAmplitude;
    const float *cosine, *sine, *rowTurns;
};

// tolerance < 0: the full map.
bool Fill(const TPhaseAgreementProblem& p, int w, int n, float* merits, int threads, double tolerance,
          std::atomic<bool>* stop, std::atomic<int>* columnsDone)
{
    const bool pruning = tolerance >= 0.0;
    std::atomic<float> least{std::numeric_limits<float>::infinity()};
    std::vector<float> cw, sw;
    RootTable(w, cw, sw);
    const TRowShifts rows = RowShifts(p, n);
    const std::size_t count = p.members.size();
    const float invW = 1.0f / float(w);
    const double scale = 2.0 * std::numbers::pi / p.normaliser;
    auto column = [&](int x, std::vector<TColumnMember>& at) {
        for (std::size_t i = 0; i < count; ++i) {
            const TPhaseMember& m = p.members[i];
            const int mu = Modulo(static_cast<long long>(m.u) * x, w);
            const float c = cw[std::size_t(mu)], s = sw[std::size_t(mu)];
            const std::size_t row = std::size_t(rows.rowOfMember[i]) * std::size_t(rows.stride);
            at[i] = {m.amplitude * (m.cosine * c - m.sine * s), m.amplitude * (m.cosine * s + m.sine * c),
                     m.turns + float(mu) * invW, m.weight * m.amplitude, rows.cosine.data() + row,
                     rows.sine.data() + row, rows.turns.data() + row};
        }
        for (int y0 = 0; y0 < n; y0 += kLanes) {
            double residual[kLanes] = {};
            bool givenUp[kLanes] = {};
            const float limit = pruning ? AtLeast(double(least.load(std::memory_order_relaxed)) + tolerance)
                                        : std::numeric_limits<float>::infinity();
            for (const TPhaseSet& set : p.sets) {
                TFloat4 sc[kVectors] = {}, ss[kVectors] = {}, target[kVectors], sum[kVectors] = {};
                TFloat4 turns[kMaxSet][kVectors];
                const TColumnMember* member = at.data() + set.first;
                for (int j = 0; j < set.count; ++j) {
                    const TColumnMember& m = member[j];
                    const TFloat4 re = Splat(m.re), im = Splat(m.im), t0 = Splat(m.turns);
                    for (int q = 0; q < kVectors; ++q) {
                        const int l = y0 + 4 * q;
                        const TFloat4 c = Load4(m.cosine + l), s = Load4(m.sine + l);
                        sc[q] += re * c - im * s;
                        ss[q] += re * s + im * c;
                        turns[j][q] = t0 + Load4(m.rowTurns + l);
                    }
                }
                const TFloat4 zero = Splat(0.0f);
                for (int q = 0; q < kVectors; ++q)
                    target[q] = set.snapped ? (((sc[q] > zero) | ((sc[q] == zero) & (ss[q] == zero))) ? zero : Splat(0.5f))
                                            : AngleTurns4(ss[q], sc[q]);
                for (int j = 0; j < set.count; ++j) {
                    const TFloat4 weight = Splat(member[j].weightAmplitude);
                    for (int q = 0; q < kVectors; ++q)
                        sum[q] += weight * TurnGap4(turns[j][q] - target[q]);
                }
                for (int l = 0; l < kLanes; ++l)
                    residual[l] += sum[l / 4][l % 4];
                if (pruning) {
                    bool all = true;
                    for (int l = 0; l < kLanes; ++l) {
                        givenUp[l] = givenUp[l] || float(scale * residual[l]) > limit;
                        all = all && givenUp[l];
                    }
                    if (all)
                        break;
                }
            }
            for (int l = 0; l < kLanes && y0 + l < n; ++l) {
                const float merit = givenUp[l] ? std::numeric_limits<float>::infinity() : float(scale * residual[l]);
                merits[std::size_t(y0 + l) * std::size_t(w) + std::size_t(x)] = merit;
                if (pruning && !givenUp[l]) {
                    float seen = least.load(std::memory_order_relaxed);
                    while (merit < seen && !least.compare_exchange_weak(seen, merit, std::memory_order_relaxed)) {
                    }
                }
            }
        }
    };
    // Several bands a thread, so a core busy elsewhere does not hold up the
    // call; at most `threads` threads take them.
    const int bands = std::clamp(threads * 4, 1, w);
    RunParallelBlocks(bands, std::max(1, threads), [&](int band) {
        const int begin = int(std::int64_t(w) * band / bands), end = int(std::int64_t(w) * (band + 1) / bands);
        std::vector<TColumnMember> at(count);
        for (int x = begin; x < end; ++x) {
            if (stop && stop->load())
                return;
            column(x, at);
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

#pragma GCC pop_options
