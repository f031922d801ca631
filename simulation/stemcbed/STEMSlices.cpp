/*
 * Builds the slice potentials of a specimen cell and turns them into phase gratings. For each
 * configuration and each cell repeat, the model may first have its site occupants drawn and its
 * atoms shifted; its atoms are then divided among the slices and the clipped potentials are added
 * to shared arrays, which are finally divided by the number of configurations. The spectrum needs
 * these arrays while they still hold volts, so it must be taken before the conversion to gratings,
 * which overwrites them in place.
 */
#include "simulation/stemcbed/STEMSlices.h"

#include <algorithm>
#include <cmath>

#include <fftw3.h>

#include "core/Rounding.h"
#include "image/FFTPlans.h"
#include "simulation/engine/Multislice.h"
#include "simulation/engine/variants/FrozenPhonon.h"
#include "simulation/engine/variants/SiteConfiguration.h"

TPotentialModel ExtendPotentialModel(const TPotentialModel& cell, int wide, int high)
{
    wide = std::max(1, wide);
    high = std::max(1, high);
    TPotentialModel out = cell;
    out.a = cell.a * wide;
    out.b = cell.b * high;
    out.volume = cell.volume * wide * high;
    out.atoms.clear();
    out.atoms.reserve(cell.atoms.size() * size_t(wide) * high);
    for (int j = 0; j < high; ++j)
        for (int i = 0; i < wide; ++i)
            for (TPotentialAtom a : cell.atoms) {
                // The fraction is wrapped into 0..1 before the copy's index is added, so each copy
                // fills its own part of the larger cell: x = -0.25 with wide = 2 becomes 0.75,
                // then 0.375 and 0.875.
                a.x = (a.x - std::floor(a.x) + i) / wide;
                a.y = (a.y - std::floor(a.y) + j) / high;
                out.atoms.push_back(a);
            }
    return out;
}

std::vector<TPotentialAtom> DrawSiteOccupancy(const std::vector<TPotentialAtom>& atoms, std::mt19937_64& rng)
{
    auto near = [](double p, double q) {
        // Distance is taken around the periodic cell, so atoms on opposite faces can share a site:
        // 0.99995 and 0.00002 differ by 0.99993, which counts as 0.00007.
        double d = std::abs(p - q);
        d -= std::floor(d);
        return std::min(d, 1.0 - d) < 1e-4;
    };
    std::vector<bool> used(atoms.size(), false);
    std::vector<TPotentialAtom> out;
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    for (size_t i = 0; i < atoms.size(); ++i) {
        if (used[i])
            continue;
        std::vector<size_t> site{i};
        // Later atoms are compared with the site's first atom, not with each other, so a chain of
        // close atoms does not grow into one site.
        for (size_t j = i + 1; j < atoms.size(); ++j)
            if (!used[j] && near(atoms[i].x, atoms[j].x) && near(atoms[i].y, atoms[j].y) &&
                near(atoms[i].z, atoms[j].z))
                site.push_back(j);
        // A lone atom is drawn by its occupancy too: always keeping it at occupancy 1
        // would give the site more scattering than the structure holds.
        std::vector<double> occupancies;
        for (size_t j : site) {
            used[j] = true;
            occupancies.push_back(atoms[j].occupancy);
        }
        // Each site uses exactly one random number, whatever its number of atoms; a negative pick
        // leaves the site empty.
        const int pick = SiteAtomByOccupancy(occupancies, uniform(rng));
        if (pick >= 0) {
            TPotentialAtom a = atoms[site[size_t(pick)]];
            a.occupancy = 1.0;
            out.push_back(a);
        }
    }
    return out;
}

namespace STEMSlicesHelpers {

// A scanning run's thermal configuration: every atom shifted in the plane by its
// thermal width, z kept so that no atom leaves its slice; B then 0, as the shifts
// replace the temperature factor.
std::vector<TPotentialAtom> InPlaneThermalConfiguration(std::vector<TPotentialAtom> atoms, double a, double b,
                                                        std::mt19937_64& rng)
{
    for (TPotentialAtom& atom : atoms) {
        double dx = 0.0, dy = 0.0;
        SiteThermalShift(atom.B, rng, dx, dy);
        atom.x = FractionalPart(atom.x + (a > 0 ? dx / a : 0.0));
        atom.y = FractionalPart(atom.y + (b > 0 ? dy / b : 0.0));
        atom.B = 0.0;
    }
    return atoms;
}

// Adds the potentials of one model to slices[first] up to slices[first + n - 1]. A failure can
// leave some of them already increased, so the caller has to discard the whole set.
bool AddSlices(const TPotentialModel& model, int n, const TSTEMSliceRequest& rq, int first,
               std::vector<std::shared_ptr<TArray>>& slices, QString& error)
{
    const auto lists = DistributeAtomsIntoSlices(model.atoms, model.c, n);
    TPotentialRunControl control;
    control.threads = rq.threads;
    control.stop = const_cast<std::atomic<bool>*>(rq.stop);
    TArray work(rq.Nx, rq.Ny, TArray::kComplex);
    for (int s = 0; s < n; ++s) {
        TPotentialModel m = model;
        m.atoms = lists[size_t(s)];
        // A slice holds 1/n of the cell's volume, so its potential in volts is the mean over a
        // thickness of c/n and not over the whole cell.
        m.volume = model.volume / n;
        if (!CalculateProjectedPotential(m, work, control, error))
            return false;
        TArray& out = *slices[size_t(first + s)];
        const size_t count = size_t(rq.Nx) * rq.Ny;
        const float* in = work.Data();
        float* o = out.Data();
        // Each configuration's negative ripples are clipped before it joins the sum.
        for (size_t p = 0; p < count; ++p)
            o[2 * p] += std::max(0.0f, in[2 * p]);
    }
    return true;
}

} // namespace STEMSlicesHelpers

// The arrays are ordered repeat by repeat, slice s of repeat r being at r * n + s: with n = 4 and
// R = 3 there are 12, and the last repeat fills 8 to 11. On failure the list is returned empty.
bool CalculateSTEMSlicePotentials(const TPotentialModel& cell, const TSTEMSliceRequest& rq,
                                  std::vector<std::shared_ptr<TArray>>& slices, QString& error)
{
    const int n = std::max(1, rq.slicesPerCell);
    const bool perRepeat = rq.frozenPhonons || rq.partialOccupancy;
    // Without random draws all repeats through the thickness are alike, so one set of n slices is
    // enough. Partial occupancy alone gives the repeats different atoms but is not averaged, as
    // configurations then stays 1.
    const int R = perRepeat ? std::max(1, rq.cellRepeats) : 1;
    const int configurations = rq.frozenPhonons ? std::max(1, rq.configurations) : 1;
    slices.clear();
    for (int s = 0; s < n * R; ++s) {
        auto a = std::make_shared<TArray>(rq.Nx, rq.Ny, TArray::kComplex);
        if (!a->HasData()) {
            slices.clear();
            error = QStringLiteral("Unable to allocate sufficient memory");
            return false;
        }
        slices.push_back(a);
    }
    // One generator for the whole run, seeded from the engine's: configurations always differ.
    const std::uint64_t seed = rq.seed ? rq.seed : SiteConfigurationGenerator()();
    std::mt19937_64 rng(seed);
    for (int c = 0; c < configurations; ++c) {
        for (int r = 0; r < R; ++r) {
            if (rq.stop && rq.stop->load()) {
                slices.clear();
                error = QStringLiteral("Calculation Canceled");
                return false;
            }
            // Each repeat starts again from the unchanged cell. Occupancy has to be drawn before
            // the thermal shifts, because shifted atoms would no longer lie within 1e-4 of each
            // other and a shared site would be taken for several.
            TPotentialModel model = cell;
            if (rq.partialOccupancy)
                model.atoms = DrawSiteOccupancy(model.atoms, rng);
            if (rq.frozenPhonons)
                model.atoms = STEMSlicesHelpers::InPlaneThermalConfiguration(model.atoms, model.a, model.b, rng);
            if (!STEMSlicesHelpers::AddSlices(model, n, rq, r * n, slices, error)) {
                slices.clear();
                return false;
            }
        }
        if (rq.progress)
            rq.progress(c + 1, configurations);
    }
    const float scale = 1.0f / float(configurations);
    // This pass is needed for a single configuration too: AddSlices writes real parts only, and
    // the imaginary parts are set to 0 here.
    for (auto& s : slices) {
        float* d = s->Data();
        const size_t count = size_t(rq.Nx) * rq.Ny;
        for (size_t p = 0; p < count; ++p) {
            d[2 * p] *= scale;
            d[2 * p + 1] = 0.0f;
        }
    }
    return true;
}

bool STEMPotentialSpectrum(const std::vector<std::shared_ptr<TArray>>& slices, int Nx, int Ny, int slicesPerCell,
                           TArray& spectrum)
{
    const size_t count = size_t(Nx) * Ny;
    auto* buffer = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * count));
    TArray out(Nx, Ny, TArray::kReal);
    if (!buffer || !out.HasData()) {
        fftwf_free(buffer);
        return false;
    }
    std::fill_n(&buffer[0][0], 2 * count, 0.0f);
    // With separate repeats the list holds n x R slices; only the first repeat is summed, so the
    // result still describes one cell.
    const size_t used = std::min(slices.size(), size_t(std::max(1, slicesPerCell)));
    for (size_t s = 0; s < used; ++s)
        for (size_t i = 0; i < count; ++i)
            buffer[i][0] += slices[s]->Data()[2 * i];
    // FFTW requires an array passed to an existing plan to be aligned like the one it was planned
    // for, so the buffer's alignment takes part in choosing the plan.
    fftwf_execute_dft(CachedFFTPlan(Nx, Ny, -1, fftwf_alignment_of(reinterpret_cast<float*>(buffer)) == 0), buffer,
                      buffer);
    buffer[0][0] = buffer[0][1] = 0.0f;
    for (int y = 0; y < Ny; ++y)
        for (int x = 0; x < Nx; ++x) {
            // Column and row are moved to the centre and the row is also reversed: with Ny = 8,
            // frequency 0 goes to row 4, frequency 1 to row 3 and frequency -1 (y = 7) to row 5.
            const fftwf_complex& c = buffer[size_t(y) * Nx + x];
            *out.At((x + Nx / 2) % Nx, (Ny / 2 - y + Ny) % Ny) = std::hypot(c[0], c[1]);
        }
    fftwf_free(buffer);
    spectrum.Swap(out);
    return true;
}

// dz is the thickness each grating stands for in the propagation. It may be less than the
// thickness its potential was averaged over, when one mean potential serves several slices.
void ConvertSlicesToPhaseGratings(std::vector<std::shared_ptr<TArray>>& slices, double sigma, double dz)
{
    TAbsorptionParameters none;
    for (auto& s : slices)
        MakePhaseGrating(*s, sigma, dz, none);
}
