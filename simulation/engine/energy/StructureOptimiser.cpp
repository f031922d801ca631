/*
 * Moves atoms downhill along the forces on them. TEvaluator rebuilds the neighbour lists at every
 * call, returns the energy and fills the force vector; OptimizeStructure searches along those
 * forces for a step that lowers the energy enough, then starts again from there. The trial
 * positions are model.xyz itself, so each evaluation moves the model, and energy, forces and
 * positions must always come from the same evaluation when an iteration ends.
 */
#include "simulation/engine/energy/StructureOptimiser.h"
#include "simulation/engine/energy/MolecularEnergy.h"
#include "simulation/engine/energy/PotentialTerms.h"
#include <algorithm>
#include <cmath>

std::vector<int> TersoffBlockSizes(int atomCount)
{
    // 241 atoms give a first block of 1, while 240 stay together, so the split never makes an
    // empty block.
    if (atomCount > 240)
        return {atomCount - 240, 60, 60, 60, 60};
    return {std::max(atomCount, 0)};
}

namespace structure_optimiser {

// One evaluation: the energy and the forces at positions x. The restraint only pulls:
// it adds to the forces but not to the energy that is printed and tested.
class TEvaluator {
public:
    // The model and the start positions are held by reference and must outlive the evaluator.
    // Block buffers have full size because a block can be nearly the whole structure.
    TEvaluator(const TMolecularModel& model, TOptimiserKind kind, double forceConstant, const std::vector<double>& start)
        : fModel(model), fKind(kind), fK(forceConstant), fStart(start), fScratch(start.size()), fRestraint(start.size())
    {
        if (kind == TOptimiserKind::TersoffInBlocks) {
            fBlockXyz.resize(start.size());
            fBlockForces.resize(start.size());
        }
    }

    double operator()(const std::vector<double>& x, std::vector<double>& g)
    {
        const int n = fModel.Count();
        const TNeighbourTags tags = TagsOf(fModel);
        double e = 0.0;
        switch (fKind) {
        case TOptimiserKind::LennardJones:
            BuildHalfNeighbourLists(fLists, x.data(), n, kLennardJonesListCutoff, tags);
            // Returns before the restraint is added, so this kind is never held to its start
            // positions.
            return PairPotentialForces(fModel, x.data(), fLists, g.data());
        case TOptimiserKind::Tersoff:
            BuildNeighbourLists(fLists, x.data(), n, tersoff_carbon::kCutoff, tags);
            e = TersoffForces(x.data(), n, fLists, g.data());
            break;
        case TOptimiserKind::TersoffInBlocks: {
            const std::vector<int> blocks = TersoffBlockSizes(n);
            int first = 0;
            for (int size : blocks) {
                // Lists and forces of a block count atoms from 0, so its positions are copied to
                // the front of a buffer and its forces copied back to the block's place in g.
                std::copy_n(x.begin() + 3 * first, 3 * size, fBlockXyz.begin());
                BuildBlockNeighbourLists(fLists, fBlockXyz.data(), first, size, n, tersoff_carbon::kCutoff, tags);
                e += TersoffForces(fBlockXyz.data(), size, fLists, fBlockForces.data());
                std::copy_n(fBlockForces.begin(), 3 * size, g.begin() + 3 * first);
                first += size;
            }
            BuildNeighbourListsBetweenBlocks(fLists, x.data(), n, 10.0, blocks, tags);
            // These forces go to a separate buffer because g already holds those from inside the
            // blocks.
            e += PairPotentialForces(fModel, x.data(), fLists, fScratch.data());
            for (size_t c = 0; c < g.size(); ++c)
                g[c] += fScratch[c];
            break;
        }
        }
        RestraintForces(x.data(), fStart.data(), n, fK, fRestraint.data());
        for (size_t c = 0; c < g.size(); ++c)
            g[c] += fRestraint[c];
        return e;
    }

private:
    const TMolecularModel& fModel;
    TOptimiserKind fKind;
    double fK;
    const std::vector<double>& fStart;
    TNeighbourLists fLists;
    std::vector<double> fScratch, fRestraint, fBlockXyz, fBlockForces;
};

double Dot(const std::vector<double>& a, const std::vector<double>& b)
{
    double s = 0.0;
    for (size_t c = 0; c < a.size(); ++c)
        s += a[c] * b[c];
    return s;
}

QString LogLine(int k, double e) { return QString::asprintf("%5d%15.5f\n", k, e); }

} // namespace structure_optimiser

TOptimiserResult OptimizeStructure(TMolecularModel& model, TOptimiserKind kind, double forceConstant,
                                   const TOptimiserLog& log, const std::atomic<bool>* stop)
{
    using namespace structure_optimiser;
    TOptimiserResult result;
    const auto print = [&](int k, double e) {
        if (log)
            log(LogLine(k, e));
    };
    // Must be a copy: x below is the model's own array and moves, while the restraint needs the
    // original positions.
    const std::vector<double> start = model.xyz;
    std::vector<double>& x = model.xyz;
    std::vector<double> x0(x.size()), g(x.size()), d(x.size());
    TEvaluator evaluate(model, kind, kind == TOptimiserKind::LennardJones ? 0.0 : forceConstant, start);
    double E = evaluate(x, g);
    d = g;
    int N = 0, k = 0;
    for (;; ++k) {
        print(k, E);
        // The flag is read only between line searches, so a stop leaves the model at the end of a
        // finished search.
        if (stop && stop->load()) {
            result.stopped = true;
            break;
        }
        const double s = Dot(g, d);
        double m = 0.0;
        for (double v : d)
            m = std::max(m, std::abs(v));
        // The first step moves no coordinate by more than 0.1: a largest force of 5 gives w =
        // 0.02, while 0.05 gives the cap of 1.
        double w = m > 0.0 ? std::min(0.1 / m, 1.0) : 1.0;
        const double w1 = w;
        x0 = x;
        const double E0 = E;
        // t, u and v are the step, the force along d and the energy of the previous trial, at
        // first those of the starting point.
        double t = 0.0, u = s, v = E0;
        for (;;) {
            for (size_t c = 0; c < x.size(); ++c)
                x[c] = x0[c] + w * d[c];
            ++N;
            E = evaluate(x, g);
            const double sw = Dot(g, d);
            bool done = false;
            // The secant step is tried only where forces and energies agree: the mean force times
            // the step difference, added to E, must reproduce the previous energy v within 10%.
            if (std::abs(1.0 - ((sw + u) * (w - t) / 2.0 + E) / v) <= 0.1) {
                // Zero of the force along d, taken as linear between the two trials: 4 at step 0
                // and -1 at 0.1 give 0.08. Equal forces divide by zero, and the range test below
                // then rejects the result.
                const double ws = w - sw * (w - t) / (sw - u);
                if (ws > 0.0 && ws < w1) {
                    for (size_t c = 0; c < x.size(); ++c)
                        x[c] = x0[c] + ws * d[c];
                    ++N;
                    E = evaluate(x, g);
                    done = E - E0 < 1e-8;
                }
            }
            // A plain trial must lower the energy by 40% of what the starting force predicts: with
            // s = 4 and w = 0.1, by at least 0.16.
            if (done || -0.4 * w * s >= E - E0)
                break;
            t = w;
            u = sw;
            v = E;
            w /= 2.0;
            if (w < 1e-14 * w1) {  // no descent along d: stay where the search began
                x = x0;
                // Evaluated again so that E and g belong to the restored positions; the unchanged
                // energy then ends the outer loop.
                E = evaluate(x, g);
                break;
            }
        }
        // The energy test is relative: near -100 eV, a change below about 0.01 eV ends the run.
        // The small constant lets it also end at zero energy.
        if (N >= 1000 || (std::abs(E0) + std::abs(E) + 1e-8) * 5e-5 > std::abs(E - E0))
            break;
        if (std::sqrt(Dot(g, g)) < 1e-12)
            break;
        d = g;
        if (k + 1 >= 100) {
            ++k;
            break;
        }
    }
    // k is the last iteration's number; the final line reads k + 1 (101 after the limit).
    const int last = (k >= 100) ? 100 : k;
    print(last + 1, E);
    result.iterations = last + 1;
    result.evaluations = N;
    result.energy = E;
    return result;
}
