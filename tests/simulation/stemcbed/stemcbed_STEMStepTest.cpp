// The per-position multislice in row and column passes against the plain
// sequence it replaces, written out here: for each slice the window of the
// grating (wrapped round the periodic grid), a 2D forward transform, the
// propagator, a 2D inverse transform; detector sums of |psi(k)|^2 after the
// output slices. Windows whose size is no multiple of the column and row
// blocks, probes near the grid's edge, a fixed annulus and the rings.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include <fftw3.h>

#include "simulation/stemcbed/STEMScan.h"

namespace stem_step_test {

using cplx = std::complex<double>;

// Fills a w x h array of interleaved real and imaginary floats from a generator seeded per call,
// so the same seed repeats the same array. With unitModulus each value is a pure phase between -3
// and 3 radians, so multiplying by it changes no magnitude; otherwise both parts lie between -1
// and 1.
TArray RandomComplex(int w, int h, unsigned seed, bool unitModulus)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    TArray a(w, h, TArray::kComplex);
    for (int i = 0; i < w * h; ++i) {
        if (unitModulus) {
            const double phase = 3.0 * u(rng);
            a.Data()[2 * i] = float(std::cos(phase));
            a.Data()[2 * i + 1] = float(std::sin(phase));
        } else {
            a.Data()[2 * i] = float(u(rng));
            a.Data()[2 * i + 1] = float(u(rng));
        }
    }
    return a;
}

// In-place 2D transform in double precision (sign -1 forward, +1 inverse, unnormalised).
void Transform(std::vector<cplx>& a, int n, int sign)
{
    // std::complex<double> has the same layout as fftw_complex, so the vector is transformed in
    // place without a copy.
    auto* data = reinterpret_cast<fftw_complex*>(a.data());
    // FFTW_ESTIMATE leaves the array untouched while planning; a measuring plan would overwrite
    // the wave already held in it.
    fftw_plan plan = fftw_plan_dft_2d(n, n, data, data, sign < 0 ? FFTW_FORWARD : FFTW_BACKWARD, FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
}

// fixed and rings gain an entry for each output slice reached, sections one for every slice.
struct TReference {
    std::vector<std::vector<double>> fixed;              // per output
    std::vector<std::vector<double>> rings;              // per output, per ring
    std::vector<std::vector<cplx>> sections;             // real space after each slice
};

// Carries one wave through the slices in double precision, with the window's pixel (N/2, N/2) on
// grid point (column, row). The probe, propagator, detector and rings must all be N x N and share
// one pixel order, since they are read by the same index.
TReference Reference(const TSTEMScanJob& job, const TArray& rings, int column, int row, int slices)
{
    const int N = job.N;
    std::vector<cplx> w(size_t(N) * N);
    for (size_t i = 0; i < w.size(); ++i)
        w[i] = cplx(job.probe->Data()[2 * i], job.probe->Data()[2 * i + 1]);
    TReference out;
    size_t k = 0;
    for (int j = 0; j < slices; ++j) {
        // The gratings repeat in turn: two gratings over five slices are used as 0, 1, 0, 1, 0.
        const TArray& g = *job.gratings[size_t(j) % job.gratings.size()];
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) {
                // The remainder of a negative number is negative in C++, hence the second one. For
                // N = 48, Nx = 60, column = 3 and x = 0: 3 - 24 = -21, plus 60 gives 39.
                const int gx = ((column - N / 2 + x) % job.Nx + job.Nx) % job.Nx;
                const int gy = ((row - N / 2 + y) % job.Ny + job.Ny) % job.Ny;
                w[size_t(y) * N + x] *= cplx(g.At(gx, gy)[0], g.At(gx, gy)[1]);
            }
        Transform(w, N, -1);
        for (size_t i = 0; i < w.size(); ++i)
            w[i] *= cplx(job.propagator->Data()[2 * i], job.propagator->Data()[2 * i + 1]);
        // Slice numbers count from 0, so {1, 4} reads the wave after the second and fifth slices.
        // Only the k-th entry is compared, so outputAfter must ascend. The sums need the wave in
        // reciprocal space, before the inverse transform below.
        if (k < job.outputAfter.size() && job.outputAfter[k] == j) {
            std::vector<double> ringSums(size_t(job.numRings), 0.0);
            double sum = 0;
            for (size_t i = 0; i < w.size(); ++i) {
                sum += job.detector->Data()[i] * std::norm(w[i]);
                const int r = int(rings.Data()[i]);
                // A pixel whose number is numRings or more adds to no ring, though the fixed sum
                // above still weighs it.
                if (r < job.numRings)
                    ringSums[size_t(r)] += std::norm(w[i]);
            }
            out.fixed.push_back({sum});
            out.rings.push_back(ringSums);
            ++k;
        }
        Transform(w, N, +1);
        out.sections.push_back(w);
    }
    return out;
}

} // namespace stem_step_test

TEST(STEMStep, RowAndColumnPassesGiveThePlainSequence)
{
    using namespace stem_step_test;
    struct Case {
        int N, Nx, Ny, column, row;
    };
    // 48: whole blocks; 40: a column tail; 36: row and column tails, rows not aligned.
    const Case cases[] = {{48, 60, 52, 3, 50}, {40, 44, 70, 43, 0}, {36, 50, 38, 20, 19}};
    // The first two windows wrap in both directions; the third, columns 2 to 37 of 50 and rows 1
    // to 36 of 38, stays inside the grid.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.N);
        TSTEMGrid grid;
        grid.N = c.N;
        grid.Nx = c.Nx;
        grid.Ny = c.Ny;
        const TArray probe = RandomComplex(c.N, c.N, 1, false);
        TArray propagator = RandomComplex(c.N, c.N, 2, true);
        for (int i = 0; i < 2 * c.N * c.N; ++i)
            propagator.Data()[i] /= float(c.N * c.N);  // carries the inverse's 1/N^2
        TArray annulus(c.N, c.N, TArray::kReal), rings(c.N, c.N, TArray::kReal);
        for (int i = 0; i < c.N * c.N; ++i) {
            // 7i is divisible by 3 just when i is, so every third pixel counts.
            annulus.Data()[i] = (i * 7) % 3 == 0 ? 1.0f : 0.0f;
            // Gives 0, 4, 8, 3, 7 and so on, reaching all numbers from 0 to 8.
            rings.Data()[i] = float((i * 13) % 9);
        }
        TSTEMScanJob job = MakeSTEMScanJob(grid, probe, propagator, annulus);
        job.gratings = {std::make_shared<TArray>(RandomComplex(c.Nx, c.Ny, 3, true)),
                        std::make_shared<TArray>(RandomComplex(c.Nx, c.Ny, 4, true))};
        job.slicesToPropagate = 5;
        job.outputAfter = {1, 4};
        job.numRings = 7;  // ring numbers 7 and 8 lie outside
        job.threads = 2;
        // Taken while job.detector is still the annulus, which the fixed sums use; the ring
        // numbers are passed separately.
        const TReference ref = Reference(job, rings, c.column, c.row, 5);

        TSTEMScanOutput fixed;
        ASSERT_TRUE(AllocateSTEMScanOutput(job, 2, 1, fixed));
        // The same probe position is calculated twice into neighbouring output points, so the two
        // results can be compared exactly.
        ASSERT_TRUE(CalculateSTEMPositions(job, {{c.column, c.row, 0, 0}, {c.column, c.row, 1, 0}}, fixed));
        for (size_t k = 0; k < 2; ++k) {
            EXPECT_NEAR(fixed.values[k][0], ref.fixed[k][0], 1e-4 * ref.fixed[k][0]);
            EXPECT_EQ(fixed.values[k][0], fixed.values[k][1]) << "positions run alike on any thread";
        }

        // The detector array now holds ring numbers instead of weights, so the rings flag has to
        // change with it. The job keeps a pointer, so rings must outlive the calls below.
        job.detector = &rings;
        job.rings = true;
        TSTEMScanOutput resolved;
        ASSERT_TRUE(AllocateSTEMScanOutput(job, 1, 1, resolved));
        ASSERT_TRUE(CalculateSTEMPositions(job, {{c.column, c.row, 0, 0}}, resolved));
        for (size_t k = 0; k < 2; ++k)
            for (int r = 0; r < job.numRings; ++r)
                EXPECT_NEAR(resolved.values[k][size_t(r)], ref.rings[k][size_t(r)], 1e-4 * ref.rings[k][size_t(r)])
                    << "output " << k << " ring " << r;

        TSTEMProbePropagation run;
        ASSERT_TRUE(PropagateSTEMProbe(job, c.column, c.row, 5, run));
        ASSERT_TRUE(run.volume);
        ASSERT_EQ(run.volume->Nz(), 5);
        EXPECT_EQ(run.done, 5);
        for (int s = 0; s < 5; ++s) {
            // The error is measured against the section's largest amplitude, because a relative
            // limit per pixel would fail where the wave is close to zero.
            double worst = 0, largest = 0;
            const float* section = run.volume->Section(s);
            for (int i = 0; i < c.N * c.N; ++i) {
                const cplx a(section[2 * i], section[2 * i + 1]);
                worst = std::max(worst, std::abs(a - ref.sections[size_t(s)][size_t(i)]));
                largest = std::max(largest, std::abs(ref.sections[size_t(s)][size_t(i)]));
            }
            EXPECT_LT(worst, 1e-4 * largest) << "section " << s;
        }
    }
}
