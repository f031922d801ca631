// Unit-cell expansion, shortest distance and bond search for a 100 000-atom supercell.
#include "crystal/model/CrystalBonds.h"
#include "crystal/model/SymmetryOperators.h"
#include "crystal/model/UnitCellExpansion.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Copper fcc, 29 x 29 x 30 cells of 3.615 A: 100 920 atoms in one P1 cell.
struct Supercell {
    double lattice[3][3] = {};
    std::vector<TAtom> atoms;
    Supercell(int na, int nb, int nc)
    {
        const double a = 3.615;
        // The initialiser leaves the off-diagonal terms at zero, so the cell is rectangular with
        // its edges along x, y and z: 29 cells give 104.835 A, 30 give 108.45 A.
        lattice[0][0] = a * na;
        lattice[1][1] = a * nb;
        lattice[2][2] = a * nc;
        const double basis[4][3] = {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}};
        // The cast comes first so that the whole product is worked out in size_t; 29 * 29 * 30 * 4
        // reserves 100 920 atoms and push_back never has to reallocate.
        atoms.reserve(size_t(na) * nb * nc * 4);
        for (int i = 0; i < na; ++i)
            for (int j = 0; j < nb; ++j)
                for (int k = 0; k < nc; ++k)
                    for (const auto& p : basis) {
                        TAtom t;
                        // Fractions of the supercell edge, not of one copper cell. With na = 29,
                        // the last cell and an offset of 0.5 give 28.5 / 29 = 0.983, so every
                        // coordinate stays in [0, 1) and no site is listed twice.
                        t.x = (i + p[0]) / na;
                        t.y = (j + p[1]) / nb;
                        t.z = (k + p[2]) / nc;
                        atoms.push_back(t);
                    }
    }
};

const Supercell& Big()
{
    // Built on the first call and then shared read-only. Each benchmark calls Big() ahead of its
    // loop, so the building is never timed.
    static const Supercell s(29, 29, 30);
    return s;
}

void BM_ExpandP1(benchmark::State& state)
{
    const Supercell& s = Big();
    double ops[1][4][4];
    SetIdentityOperator(ops[0]);
    // One operator makes at most one image of each atom, so the output needs no more room than the
    // input.
    std::vector<TAtom> out(s.atoms.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(ExpandBasisToUnitCell(s.atoms.data(), int(s.atoms.size()), ops, 1, s.lattice,
                                                       out.data(), int(out.size())));
}

// Half the supercell and a centre of symmetry: every image is tested for duplicates.
void BM_ExpandWithTests(benchmark::State& state)
{
    const Supercell& s = Big();
    double ops[2][4][4];
    SetIdentityOperator(ops[0]);
    SetIdentityOperator(ops[1]);
    // Turns the second identity into x, y, z -> -x, -y, -z. The fcc sites are symmetric about the
    // origin, so each image falls on a listed site of the periodic cell: 1/29 goes to -1/29, which
    // is the same place as 28/29.
    for (int i = 0; i < 3; ++i)
        ops[1][i][i] = -1;
    // Room for both images of every atom, the most that two operators can make before duplicates
    // are dropped.
    std::vector<TAtom> out(s.atoms.size() * 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(ExpandBasisToUnitCell(s.atoms.data(), int(s.atoms.size()), ops, 2, s.lattice,
                                                       out.data(), int(out.size())));
}

void BM_ShortestDistance(benchmark::State& state)
{
    const Supercell& s = Big();
    for (auto _ : state)
        benchmark::DoNotOptimize(ShortestPeriodicDistance(s.atoms.data(), int(s.atoms.size()), s.lattice));
}

void BM_BondTypes(benchmark::State& state)
{
    const Supercell& s = Big();
    for (auto _ : state)
        benchmark::DoNotOptimize(FindBondTypes(s.atoms.data(), int(s.atoms.size()), s.lattice));
}

} // namespace

BENCHMARK(BM_ExpandP1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandWithTests)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortestDistance)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BondTypes)->Unit(benchmark::kMillisecond);
