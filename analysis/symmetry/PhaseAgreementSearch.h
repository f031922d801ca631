#pragma once
// The kernel both plane-group origin searches share: for every origin (x, y)
// of a w x n grid, the weighted mean circular distance of sets of phases,
// moved to that origin, from the phase each set agrees on. A member with
// indices (u, v) and phase φ moves to φ + 2π (u x / w + v y / n); a set's
// target is the phase of its amplitude-weighted mean, or that snapped to 0
// or π. Phase relations (a glide's π, a Friedel mate's sign) are folded into
// the members before (φ + π; -φ with -u, -v).
//
// Shifts are exact integer fractions of a turn taken from tables of roots of
// unity, distances are taken in turns, and the one transcendental per set,
// the angle of a free target, uses a polynomial good to 1e-7 rad. Each
// member's shift is split into its column factor (once per column) and a
// table row of its v, and 16 origins down a column are scored together in
// vector code. Bands of columns run on at most `threads` threads; every value
// is computed the same way whatever the thread count.
#include <atomic>
#include <vector>

struct TPhaseMember {
    int u = 0, v = 0;
    float amplitude = 0.0f; // enters the mean and the distance
    float weight = 1.0f;    // multiplies the distance
    float cosine = 1.0f, sine = 0.0f, turns = 0.0f; // the phase φ
};

struct TPhaseSet {
    int first = 0, count = 0;
    bool snapped = false;
};

struct TPhaseAgreementProblem {
    std::vector<TPhaseMember> members;
    std::vector<TPhaseSet> sets;
    double normaliser = 0.0; // the merit is 2π Σ weight A d / normaliser
};

// merits[y * w + x] for every origin; false when stop was set (merits then
// incomplete). columnsDone counts the finished columns.
bool FillPhaseAgreementMap(const TPhaseAgreementProblem& problem, int w, int n, float* merits, int threads,
                           std::atomic<bool>* stop = nullptr, std::atomic<int>* columnsDone = nullptr);

// As FillPhaseAgreementMap when only the least merits matter (a search, not
// a map to show): an origin is given up, its merit +inf, as soon as its
// partial sum exceeds the least merit found so far by more than tolerance
// (the terms are never negative, so its full merit would too). Every origin
// within tolerance of the least keeps its exact merit, so FirstLeastOrigin
// answers as over the full map, whatever the thread count. Sets listed
// strongest first give up the poor origins soonest.
bool FillLeastPhaseAgreement(const TPhaseAgreementProblem& problem, int w, int n, float* merits, int threads,
                             double tolerance, std::atomic<bool>* stop = nullptr,
                             std::atomic<int>* columnsDone = nullptr);

// The least value L (a NaN never counts) and the first origin in column,
// then row order whose value is within tolerance of it: rounding never
// reorders equally good origins. Returns L; (0, 0) and 1e7 when no value
// is below 1e7.
double FirstLeastOrigin(const float* merits, int w, int n, int* x, int* y, double tolerance = 1e-6);

// atan2(y, x) / 2π, good to 1e-7 rad.
float FastAngleTurns(float y, float x);
