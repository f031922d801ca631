// Energy and forces of 10^5 atoms through the engine's own calls, the
// neighbour lists built every evaluation as the optimiser does: Lennard-Jones
// pairs (8 A lists) in a face-centred cubic copper block and Tersoff carbon
// (2.1 A lists) in a diamond block. Target: each <= 50 ms on all cores. One
// evaluation before the timed ones, as in an optimiser's run, where the lists and
// work buffers of the last evaluation are at hand.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

#include "simulation/engine/energy/MolecularEnergy.h"
#include "simulation/engine/energy/PotentialTerms.h"

namespace molecular_energy_bench {

constexpr double kTargetMs = 50.0;

// n x n x m cubic cells of edge a, the basis (fractions) in every cell.
TMolecularModel Block(int z, double radius, double a, int n, int m, const std::vector<std::array<double, 3>>& basis)
{
    TMolecularModel model;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < m; ++k)
                for (const auto& b : basis)
                    model.AddAtom(z, a * (i + b[0]), a * (j + b[1]), a * (k + b[2]), radius);
    return model;
}

// Lists at the cut-off, then energy(lists, forces), one evaluation untimed.
template <class Energy>
void Run(benchmark::State& state, const TMolecularModel& model, double cutoff, bool half, const char* what,
         Energy energyOf)
{
    TNeighbourLists lists;
    std::vector<double> forces(model.xyz.size());
    const auto evaluate = [&] {
        if (half)  // the lists the optimiser uses for pair energies
            BuildHalfNeighbourLists(lists, model.xyz.data(), model.Count(), cutoff, TagsOf(model));
        else
            BuildNeighbourLists(lists, model.xyz.data(), model.Count(), cutoff, TagsOf(model));
        return energyOf(lists, forces.data());
    };
    double energy = evaluate();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        energy = evaluate();
        benchmark::DoNotOptimize(energy);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                      double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["ms"] = ms;
    state.counters["atoms"] = model.Count();
    state.counters["eV"] = energy;
    std::printf("%s of %d atoms: %.1f ms / %.0f ms target: %.2f (target <= 1)\n", what, model.Count(), ms, kTargetMs,
                ms / kTargetMs);
}

void BM_LennardJones100k(benchmark::State& state)
{
    // Copper: a = 3.615 A, four atoms a cell, 29 x 29 x 30 cells.
    const TMolecularModel model =
        Block(29, 1.32, 3.615, 29, 30, {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}});
    Run(state, model, kLennardJonesListCutoff, true, "Lennard-Jones energy and forces",
        [&](const TNeighbourLists& lists, double* forces) {
            return PairPotentialForces(model, model.xyz.data(), lists, forces);
        });
}

void BM_Tersoff100k(benchmark::State& state)
{
    // Diamond: a = 3.567 A, eight atoms a cell, 23 x 23 x 24 cells.
    const TMolecularModel model = Block(6, 0.77, 3.567, 23, 24,
                                        {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5},
                                         {0.25, 0.25, 0.25}, {0.75, 0.75, 0.25}, {0.75, 0.25, 0.75},
                                         {0.25, 0.75, 0.75}});
    Run(state, model, tersoff_carbon::kCutoff, false, "Tersoff energy and forces",
        [&](const TNeighbourLists& lists, double* forces) {
            return TersoffForces(model.xyz.data(), model.Count(), lists, forces);
        });
}

} // namespace molecular_energy_bench

BENCHMARK(molecular_energy_bench::BM_LennardJones100k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(molecular_energy_bench::BM_Tersoff100k)->Unit(benchmark::kMillisecond)->UseRealTime();
