/*
 * Computes crystal potentials by summing atom phases into Fourier coefficients and transforming
 * these back to real space, either for a whole sampled volume or for one slice of the cell. Both
 * calculations clear the caller's array, check the sizes and the cell, group the atoms into
 * species, fill the coefficients by rows of h through RunPotentialRows, and then inverse-transform
 * in place. The row workers share the output array and write to it through a put lambda that wraps
 * negative indices. A stopped run zeroes the array and skips the transform. Calculate3DPotential
 * does not call CheckVolumeFits, so a caller has to do that before allocating the volume.
 */
#include "simulation/engine/Potential3D.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "core/Rounding.h"
#include "core/platform/PhysicalMemory.h"
#include "image/FFTPlans.h"
#include "image/TArray.h"
#include "simulation/engine/ProjectedPotentialSpecies.h"
#include "simulation/engine/ThreadedFFTPlans.h"
#include "stack/TArray3D.h"

namespace Potential3DKernel {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// The tests are written as !(x > 0) so that a NaN from a bad cell is refused along with zero and
// negative values. C* is tested on request, because a sum confined to l = 0 does not use it: the
// sub-slice calculation asks for it when slices > 1.
bool CheckModel(const TPotentialModel& model, const TReciprocalMetric& m, bool needC, QString& error)
{
    if (!(m.aa > 0)) {
        error = QStringLiteral("Error: A* is zero");
        return false;
    }
    if (!(m.bb > 0)) {
        error = QStringLiteral("Error: B* is zero");
        return false;
    }
    if (needC && !(m.cc > 0)) {
        error = QStringLiteral("Error: C* is zero");
        return false;
    }
    if (!(model.volume > 0)) {
        error = QStringLiteral("Error: the cell volume is zero");
        return false;
    }
    return true;
}

// e^{-i phi} summed per species for one reflection.
void SpeciesPhaseSums(const TPotentialModel& model, const TPotentialSpecies& s, int h, int k, int l, double* re,
                      double* im)
{
    // Subtracting the sine gives the sign of e^{-i phi}: a fully occupied atom at x = 0.25 has phi
    // = pi/2 for h = 1, k = l = 0, and adds 0 to the real and -1 to the imaginary sum. The
    // scattering factor is left to the caller, since it is common to the species.
    double sr = 0.0, si = 0.0;
    for (int ai : s.atoms) {
        const TPotentialAtom& a = model.atoms[ai];
        const double phi = kTwoPi * (h * a.x + k * a.y + l * a.z);
        sr += a.occupancy * std::cos(phi);
        si -= a.occupancy * std::sin(phi);
    }
    *re = sr;
    *im = si;
}

} // namespace Potential3DKernel

std::uint64_t ComplexVolumeBytes(int nx, int ny, int nz)
{
    if (nx <= 0 || ny <= 0 || nz <= 0)
        return 0;
    // A sample is two 4-byte floats. The sizes are widened before multiplying, because 1024 x 1024
    // x 1024 samples need 8589934592 bytes, which 32 bits cannot hold.
    return std::uint64_t(nx) * std::uint64_t(ny) * std::uint64_t(nz) * 8u;
}

bool CheckVolumeFits(int nx, int ny, int nz, QString& error)
{
    const std::uint64_t bytes = ComplexVolumeBytes(nx, ny, nz);
    if (bytes == 0) {
        error = QStringLiteral("The 3D potential of %1 x %2 x %3 samples has no size").arg(nx).arg(ny).arg(nz);
        return false;
    }
    const std::uint64_t physical = PhysicalMemoryBytes();
    // A volume exactly as large as physical memory still passes. In the message, 512 x 512 x 256
    // samples are 536870912 bytes, shown as 512 MB.
    if (bytes > physical) {
        error = QStringLiteral("The 3D potential of %1 x %2 x %3 complex samples needs %4 MB, more than the %5 MB "
                               "of physical memory")
                    .arg(nx)
                    .arg(ny)
                    .arg(nz)
                    .arg(double(bytes) / 1048576.0, 0, 'f', 0)
                    .arg(double(physical) / 1048576.0, 0, 'f', 0);
        return false;
    }
    return true;
}

bool Calculate3DPotential(const TPotentialModel& model, TArray3D& volume, const TPotentialRunControl& control,
                          QString& error)
{
    if (!volume.IsComplex())
        volume.MakeComplex();
    // Coefficients outside the resolution sphere are skipped in the loops below, so they must
    // already be 0 when the transform runs.
    volume = std::complex<float>(0.0f, 0.0f);
    volume.SetStorage(0);
    if (model.atoms.empty())
        return true;
    const int nx = volume.Nx(), ny = volume.Ny(), nz = volume.Nz();
    const int w = nx / 2, hh = ny / 2, d = nz / 2;
    if (w == 0) {
        error = QStringLiteral("Error: Width of calculation is zero");
        return false;
    }
    if (hh == 0 || d == 0) {
        error = QStringLiteral("Error: Height of calculation is zero");
        return false;
    }
    const TReciprocalMetric m =
        TReciprocalMetric::FromDirectCell(model.a, model.b, model.c, model.alpha, model.beta, model.gamma);
    if (!Potential3DKernel::CheckModel(model, m, true, error))
        return false;
    // Planes of constant h, k, l are 1/a, 1/b, 1/c apart.
    const double r = std::min({(w - 1) / model.a, (hh - 1) / model.b, (d - 1) / model.c});
    // The radius stays one plane inside the half-size: with nx = 8, w is 4 and r is at most 3/a,
    // while h = 4 lies at least 4/a from the origin and is dropped. The ambiguous indices w, hh
    // and d, which equal their own negatives on an even grid, are thus left out, and no two rows
    // write the same sample. A half-size of 1 gives radius 0 and keeps the (0,0,0) term alone.
    const double R2 = r > 0 ? r * r : 0.0;
    const std::vector<TPotentialSpecies> species = BuildPotentialSpecies(model);
    const double prefactor = kPotentialPrefactor / model.volume;
    const int absorption = model.absorption.type;
    const bool lenz = (absorption == 2 || absorption == 3) && model.absorption.lenzModel;
    // With either absorptive contribution the real-space potential is complex, so opposite
    // reflections are no longer conjugates and need the separate formulas used below.
    const bool complexRule = absorption == 3 || lenz;
    float* V = volume.Data();
    // Negative indices wrap to the upper end of the axis, as the FFT expects: h = -3 with nx = 8
    // goes to x = 5. The factor 2 steps over interleaved real and imaginary floats.
    auto put = [&](int h, int k, int l, double re, double im) {
        const int x = ((h % nx) + nx) % nx, y = ((k % ny) + ny) % ny, z = ((l % nz) + nz) % nz;
        float* p = V + 2 * (std::size_t(x) + std::size_t(nx) * (std::size_t(y) + std::size_t(ny) * z));
        p[0] = static_cast<float>(re);
        p[1] = static_cast<float>(im);
    };
    auto body = [&](int row) {
        // Rows 0 to 2w - 1 map to h = 1 - w to w. Negative l is not looped over but written as the
        // mate of positive l; the l = 0 plane already gets both signs of h and k here, so it needs
        // no mate.
        const int h = row + 1 - w;
        for (int k = 1 - hh; k <= hh; ++k) {
            for (int l = 0; l <= d; ++l) {
                const double g2 = m.G2(h, k, l);
                if (g2 > R2)
                    continue;
                double Re = 0, Im = 0, Ar = 0, Ai = 0, Lr = 0, Li = 0;
                for (const TPotentialSpecies& s : species) {
                    double sr, si;
                    Potential3DKernel::SpeciesPhaseSums(model, s, h, k, l, &sr, &si);
                    double F, Fa = 0.0;
                    if (absorption == 3)
                        AbsorptiveSpeciesFactors(s, g2, model.voltage, &F, &Fa);
                    else
                        F = s.Factor(g2);
                    Re += F * sr;
                    Im += F * si;
                    Ar += Fa * sr;
                    Ai += Fa * si;
                    // The Lenz term is added on the 00l line alone. Half of |g| is passed, which
                    // is the sin(theta)/lambda form of the scattering angle.
                    if (lenz && h == 0 && k == 0) {
                        const double fl = LenzInelasticAmplitude(static_cast<float>(std::sqrt(g2) / 2.0),
                                                                 static_cast<std::int16_t>(s.atomicNumber),
                                                                 static_cast<float>(s.B), model.voltage,
                                                                 model.wavelength);
                        Lr += fl * sr;
                        Li += fl * si;
                    }
                }
                Re *= prefactor;
                Im *= prefactor;
                Ar *= prefactor;
                Ai *= prefactor;
                Lr *= prefactor;
                Li *= prefactor;
                // The coefficient is (Re + i Im) + i (Ar + i Ai) + i (Lr + i Li), which gives the
                // real part Re - Ai - Li. For the mate the phase sums are conjugated but the
                // factor i is not, so Ai, Li and Im change sign while Ar and Lr keep theirs.
                if (complexRule) {
                    put(h, k, l, Re - Ai - Li, Ar + Im + Lr);
                    if (l > 0)
                        put(-h, -k, -l, Re + Ai + Li, Ar - Im + Lr);
                } else {
                    put(h, k, l, Re, Im);
                    if (l > 0)
                        put(-h, -k, -l, Re, -Im);
                }
            }
        }
    };
    // Stopped rows leave a partly filled set of coefficients, so it is cleared instead of
    // transformed.
    if (!RunPotentialRows(2 * w, control, body)) {
        volume = std::complex<float>(0.0f, 0.0f);
        error = QStringLiteral("Calculation Canceled");
        return false;
    }
    // The transform on the run's threads when it has several (the plan wants an aligned buffer).
    const int threads = PotentialThreadCount(control);
    // The sign +1 is FFTW's backward direction, the counterpart of the e^{-i phi} sums. A single
    // thread, an unaligned buffer or a null plan leads to the volume's own IFFT instead.
    fftwf_plan plan = threads > 1 && fftwf_alignment_of(volume.Data()) == 0
                          ? ThreadedVolumeFFTPlan(nx, ny, nz, +1, threads)
                          : nullptr;
    if (plan) {
        auto* c = reinterpret_cast<fftwf_complex*>(volume.Data());
        fftwf_execute_dft(plan, c, c);
    } else {
        volume.IFFT(true, false);
    }
    volume.SetStorage(0);
    return true;
}

bool CalculateSubSlicePotential(const TPotentialModel& model, int slice, int slices, TArray& potential,
                                const TPotentialRunControl& control, QString& error, TReflectionTable* table)
{
    if (!potential.HasData()) {
        error = QStringLiteral("Error: the potential array has no storage");
        return false;
    }
    if (!potential.IsComplex())
        potential.ToComplex();
    potential = std::complex<float>(0.0f, 0.0f);
    potential.SetStorage(0);
    if (model.atoms.empty())
        return true;
    const int W = potential.Width(), H = potential.Height();
    const int w = W / 2, hh = H / 2;
    if (w == 0) {
        error = QStringLiteral("Error: Width of calculation is zero");
        return false;
    }
    if (hh == 0) {
        error = QStringLiteral("Error: Height of calculation is zero");
        return false;
    }
    if (slices < 1 || slice < 0 || slice >= slices) {
        error = QStringLiteral("Error: slice %1 of %2 does not exist").arg(slice + 1).arg(slices);
        return false;
    }
    const TReciprocalMetric m =
        TReciprocalMetric::FromDirectCell(model.a, model.b, model.c, model.alpha, model.beta, model.gamma);
    // One slice covers the whole cell and uses no higher zones, so C* may then be zero.
    if (!Potential3DKernel::CheckModel(model, m, slices > 1, error))
        return false;
    const double R2 = ReflectionCircleRadius2(model, W, H);
    const std::vector<TPotentialSpecies> species = BuildPotentialSpecies(model);
    const double prefactor = kPotentialPrefactor / model.volume;
    // The slice centre as a fraction of the cell along c: slice 1 of 4 gives 0.375.
    const double centre = (slice + 0.5) / slices;
    const double pi = Potential3DKernel::kTwoPi / 2.0;
    float* P = potential.Data();
    auto put = [&](int h, int k, double re, double im) {
        const int x = ((h % W) + W) % W, y = ((k % H) + H) % H;
        float* p = P + 2 * (std::size_t(y) * W + x);
        p[0] = static_cast<float>(re);
        p[1] = static_cast<float>(im);
    };
    // Table candidates per row, merged in row order afterwards whatever the threads.
    std::vector<std::vector<TReflectionRow>> strong(table ? std::size_t(2 * w) : 0);
    auto body = [&](int row) {
        const int h = row + 1 - w;
        for (int k = 0; k <= hh; ++k) {
            const double g2 = m.G2(h, k, 0);
            if (g2 > R2)
                continue;
            std::complex<double> sum(0.0, 0.0);
            for (const TPotentialSpecies& s : species) {
                double sr, si;
                Potential3DKernel::SpeciesPhaseSums(model, s, h, k, 0, &sr, &si);
                sum += s.Factor(g2) * std::complex<double>(sr, si);
            }
            // Laue zones +-n: the window's Fourier weight e^{2 pi i n z_c} sinc(pi n / S)
            // times the zone's own coefficient (phases with n z).
            for (int n = 1; n <= kHigherOrderLaueZones && slices > 1; ++n) {
                // When n is a multiple of the slice count the sinc is zero, so the zone adds
                // nothing: with 4 slices, n = 4 and n = 8 are skipped. For n = 1 and 2 slices, x
                // is pi/2 and the weight about 0.637.
                if (n % slices == 0)
                    continue;
                const double x = pi * n / slices;
                const double sinc = std::sin(x) / x;
                for (int sign = -1; sign <= 1; sign += 2) {
                    const int l = sign * n;
                    const double gl2 = m.G2(h, k, l);
                    if (gl2 > R2)
                        continue;
                    // The sinc is even in n, so both signs share it; the sign enters through l in
                    // the phase, which places the window at the slice centre.
                    const std::complex<double> window = std::polar(sinc, Potential3DKernel::kTwoPi * l * centre);
                    for (const TPotentialSpecies& s : species) {
                        double sr, si;
                        Potential3DKernel::SpeciesPhaseSums(model, s, h, k, l, &sr, &si);
                        sum += window * (s.Factor(gl2) * std::complex<double>(sr, si));
                    }
                }
            }
            sum *= prefactor;
            // Zones +n and -n are both in the sum, so the coefficient at (-h, -k) is its conjugate
            // and half the k range is enough. At k = 0 the rows supply both signs of h themselves.
            put(h, k, sum.real(), sum.imag());
            if (k > 0)
                put(-h, -k, sum.real(), -sum.imag());
            // Testing table first matters, because strong has no rows without one. A row may stop
            // at the table's capacity without loss, since the merge could not take more from it
            // anyway.
            if (table && std::abs(sum) > kReflectionThreshold &&
                int(strong[std::size_t(row)].size()) < kReflectionTableCapacity) {
                const double (*T)[4] = table->hklTransform;
                TReflectionRow e;
                e.h = static_cast<std::int16_t>(h);
                e.k = static_cast<std::int16_t>(k);
                e.H = static_cast<std::int16_t>(RoundToInt(T[0][0] * h + T[0][1] * k));
                e.K = static_cast<std::int16_t>(RoundToInt(T[1][0] * h + T[1][1] * k));
                e.L = static_cast<std::int16_t>(RoundToInt(T[2][0] * h + T[2][1] * k));
                e.g = static_cast<float>(std::sqrt(g2));
                e.re = static_cast<float>(sum.real());
                e.im = static_cast<float>(sum.imag());
                e.elastic = static_cast<float>(std::abs(sum));
                strong[std::size_t(row)].push_back(e);
            }
        }
    };
    if (!RunPotentialRows(2 * w, control, body)) {
        potential = std::complex<float>(0.0f, 0.0f);
        error = QStringLiteral("Calculation Canceled");
        return false;
    }
    // The capacity keeps the first reflections in h, then k order, not the strongest; sorting
    // comes after that choice, so the selection does not depend on thread timing.
    if (table) {
        table->rows.clear();
        for (const auto& list : strong)
            for (const TReflectionRow& e : list)
                if (int(table->rows.size()) < kReflectionTableCapacity)
                    table->rows.push_back(e);
        SortReflectionTable(*table);
    }
    InverseFFTOfBuffer(potential.Data(), W, H);
    potential.SetStorage(0);
    potential.ResetCaches();
    return true;
}
