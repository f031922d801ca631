// Neighbour search over a large silicon supercell: the cost should grow
// linearly with the atom count (100 000 atoms well under a second).
#include <benchmark/benchmark.h>

#include <vector>

#include "crystal/model/NeighbourGrid.h"

static void BM_SiliconSupercellNeighbours(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0)); // cells per axis (n x n x n)
    const double a = 5.431;
    const double lattice[3][3] = {{n * a, 0, 0}, {0, n * a, 0}, {0, 0, n * a}};
    const double basis[8][3] = {{0, 0, 0},       {0.5, 0.5, 0},    {0.5, 0, 0.5},    {0, 0.5, 0.5},
                                {0.25, 0.25, 0.25}, {0.75, 0.75, 0.25}, {0.75, 0.25, 0.75}, {0.25, 0.75, 0.75}};
    std::vector<double> f;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
                for (const auto& b : basis) {
                    f.push_back((i + b[0]) / n);
                    f.push_back((j + b[1]) / n);
                    f.push_back((k + b[2]) / n);
                }
    const int count = static_cast<int>(f.size() / 3);
    for (auto _ : state) {
        TNeighbourGrid grid(lattice, f.data(), count, 2.6);
        long pairs = 0;
        for (int i = 0; i < count; ++i)
            grid.ForEachNeighbour(i, [&](int, double, double, double, double) { ++pairs; });
        benchmark::DoNotOptimize(pairs);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
// 10^3 cells = 8 000 atoms ... 23^3 cells = 97 336 atoms.
BENCHMARK(BM_SiliconSupercellNeighbours)->Arg(10)->Arg(16)->Arg(23)->Unit(benchmark::kMillisecond);

#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"

// The same through a crystal: a silicon cell made into an n x n x n P1 supercell,
// then the neighbour lists of all its atoms (periodic, twelve slots each).
static void BM_CrystalNeighbourLists(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    TStructureFileRecord rec(QByteArray("Quorel Structure File\n227\n5.431 5.431 5.431 90 90 90\n2.0 0\n0 0 1\n"
                                        "1 1 0 0 0\n1 1\n1 Si 0 0 0 0.5 1\nCM300 0.6 20 0.2 0 0 0 0 0 0 0 0 0 0.01 0 "
                                        "0 0.01\n300\n0 0\n100\nNO\n-600\n2 0\n 0 0 0 0\nx,y,z\n"),
                             0);
    TCrystal crystal(&rec);
    crystal.MakeSupercell(short(n), short(n), short(n));
    crystal.ComputeBonds();
    for (auto _ : state) {
        crystal.neighbourDistancesComputed = false;
        crystal.ComputeNeighbourDistances();
        benchmark::DoNotOptimize(crystal.atoms[0].neighbours[0]);
    }
    state.SetItemsProcessed(state.iterations() * crystal.atomCount);
    state.counters["atoms"] = crystal.atomCount;
}
BENCHMARK(BM_CrystalNeighbourLists)->Arg(10)->Arg(23)->Unit(benchmark::kMillisecond);
