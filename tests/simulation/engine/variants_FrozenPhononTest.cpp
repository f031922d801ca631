// Frozen phonons: the displacement statistics, the Debye-Waller damping of the mean
// potential and of the elastic (coherently averaged) beams of a thin slice, and
// runs that give the same averages for any thread count.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "crystal/model/ScatteringFactors.h"
#include "simulation/engine/variants/FrozenPhonon.h"

namespace {


struct TCellFixture {
    std::shared_ptr<TScatteringFactorSet> factors = std::make_shared<TScatteringFactorSet>();
    TPotentialModel model;
    explicit TCellFixture(double B, double edge = 4.0, int Z = 79, const char* symbol = "Au")
    {
        factors->Load({Z}, {symbol}, true, false);
        model.a = model.b = model.c = edge;
        model.alpha = model.beta = model.gamma = std::numbers::pi / 2;
        model.volume = edge * edge * edge;
        model.factors = factors.get();
        model.voltage = 300.0f;
        model.wavelength = 0.0196875f;
        TPotentialAtom atom;
        atom.atomicNumber = Z;
        atom.x = atom.y = atom.z = 0.5;
        atom.B = B;
        model.atoms = {atom};
    }
};

// Fourier coefficient (h, 0) of a real-space potential, by direct summation.
std::complex<double> Coefficient(const TArray& v, int h)
{
    std::complex<double> sum;
    const int w = v.Width(), ht = v.Height();
    for (int y = 0; y < ht; ++y)
        for (int x = 0; x < w; ++x) {
            const float* p = v.Data() + 2 * (size_t(y) * w + x);
            sum += std::complex<double>(p[0], p[1]) * std::polar(1.0, -2 * std::numbers::pi * h * x / w);
        }
    return sum / double(w * ht);
}

TMultisliceSetup SetupFor(const TPotentialModel& m, int n, int slices)
{
    TMultisliceSetup s;
    s.width = s.height = n;
    s.aStar = 1.0 / m.a;
    s.bStar = 1.0 / m.b;
    s.gMax = (n / 3) * s.aStar;
    s.sliceThickness = m.c / slices;
    s.wavelength = 0.0196875;
    s.sigma = 6.5262e-4;
    return s;
}

} // namespace

TEST(FrozenPhonon, DisplacementsHaveTheDebyeWallerWidth)
{
    EXPECT_NEAR(ThermalDisplacementWidth(1.0), std::sqrt((2.0 / 3.0) / (8 * std::numbers::pi * std::numbers::pi)), 1e-12);
    EXPECT_EQ(ThermalDisplacementWidth(0.0), ThermalDisplacementWidth(0.5));  // B = 0 vibrates as 0.5
    TCellFixture f(1.0, 10.0);
    std::mt19937_64 rng = FrozenPhononGenerator(42, 0);
    double sum2[3] = {0, 0, 0};
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        const auto atoms = ThermalConfiguration(f.model.atoms, 10, 10, 10, rng);
        EXPECT_EQ(atoms[0].B, 0.0);
        const double d[3] = {atoms[0].x - 0.5, atoms[0].y - 0.5, atoms[0].z - 0.5};
        for (int c = 0; c < 3; ++c)
            sum2[c] += 100.0 * d[c] * d[c];
    }
    for (double s : sum2)
        EXPECT_NEAR(s / n, (2.0 / 3.0) / (8 * std::numbers::pi * std::numbers::pi), 0.02 / (8 * std::numbers::pi * std::numbers::pi));
}

// The mean of many configurations' potentials is the static potential damped by
// exp(-(2/3) B g^2 / 4) (the test's own formula: the temperature factor of the static
// scattering factors), within the statistical error.
TEST(FrozenPhonon, MeanPotentialIsDampedByTheDebyeWallerFactor)
{
    const double B = 2.0;
    TCellFixture still(0.0), hot(B);
    still.model.atoms[0].B = 0.0;
    QString error;
    TArray reference(64, 64, TArray::kComplex);
    TPotentialRunControl serial;
    serial.threads = 1;
    ASSERT_TRUE(CalculateProjectedPotential(still.model, reference, serial, error)) << error.toStdString();

    const int configurations = 400;
    std::complex<double> mean2, mean4;
    std::mt19937_64 rng = FrozenPhononGenerator(7, 0);
    TArray v(64, 64, TArray::kComplex);
    for (int i = 0; i < configurations; ++i) {
        ASSERT_TRUE(CalculateFrozenPhononPotential(hot.model, -1, 1, rng, v, error)) << error.toStdString();
        mean2 += Coefficient(v, 2);
        mean4 += Coefficient(v, 4);
    }
    mean2 /= double(configurations);
    mean4 /= double(configurations);
    for (auto [h, mean] : {std::pair{2, mean2}, std::pair{4, mean4}}) {
        const double g = h / 4.0;
        const double expected = std::exp(-(2.0 / 3.0) * B * g * g / 4.0);
        const double ratio = std::abs(mean) / std::abs(Coefficient(reference, h));
        EXPECT_NEAR(ratio, expected, 0.05) << "h = " << h;
    }
}

// A configuration's potential is elastic only: the cell's absorptive factors and Lenz
// term are left out (the displacements stand for the thermal scattering), so the
// potential is real and equals that of the same draw without absorption.
TEST(FrozenPhonon, ConfigurationsCarryNoAbsorption)
{
    TCellFixture plain(1.0), absorbing(1.0);
    absorbing.model.absorption.type = TAbsorptionParameters::kInelasticFactors;
    absorbing.model.absorption.lenzModel = true;
    TArray v(32, 32, TArray::kComplex), w(32, 32, TArray::kComplex);
    QString error;
    std::mt19937_64 a = FrozenPhononGenerator(3, 0), b = FrozenPhononGenerator(3, 0);
    ASSERT_TRUE(CalculateFrozenPhononPotential(absorbing.model, -1, 1, a, v, error)) << error.toStdString();
    ASSERT_TRUE(CalculateFrozenPhononPotential(plain.model, -1, 1, b, w, error)) << error.toStdString();
    double imag = 0.0, diff = 0.0, peak = 0.0;
    for (int i = 0; i < v.Count(); ++i) {
        imag = std::max(imag, double(std::abs(v.Data()[2 * i + 1])));
        diff = std::max(diff, double(std::abs(v.Data()[2 * i] - w.Data()[2 * i])));
        peak = std::max(peak, double(v.Data()[2 * i]));
    }
    ASSERT_GT(peak, 1.0);
    EXPECT_LT(imag, 1e-5 * peak);
    EXPECT_LT(diff, 1e-5 * peak);
}

// The coherent mean of the exit waves of many configurations (the elastic
// wave) of one thin slice: each beam is the static beam times the Debye-Waller
// factor D = exp(-(2/3) B g^2 / 4) (the test's own formula, (2/3) B s^2 with s = g / 2).
// With one atom in the cell a configuration's transmission function is the
// static one moved by the displacement u, so psi_g = psi_g(static) exp(-2 pi i g.u)
// at any scattering strength, and over M configurations the ratio has the
// standard errors (1 - D^2) / sqrt(2M) (real part, about D) and
// sqrt((1 - D^4) / (2M)) (imaginary part, about 0) of a Gaussian phase.
TEST(FrozenPhonon, ElasticBeamsAreDampedByTheDebyeWallerFactor)
{
    const double B = 3.0, edge = 4.0;
    TCellFixture hot(B, edge, 14, "Si"), still(0.0, edge, 14, "Si");
    const int n = 64;
    TFrozenPhononJob job;
    job.cell = hot.model;
    job.setup = SetupFor(hot.model, n, 1);
    job.totalSlices = 1;
    job.configurations = 1500;
    job.seed = 2024;
    const int beams[][2] = {{1, 0}, {1, 1}, {2, 0}, {2, 2}, {3, 0}, {4, 0}, {3, 3}};
    const int count = int(std::size(beams));
    // One slot per configuration: each worker writes its own.
    std::vector<std::complex<double>> coefficients(size_t(job.configurations) * count);
    auto beamsOf = [&](const TArray& wave, std::complex<double>* out) {
        TArray spectrum(wave);
        spectrum.FFT();
        for (int b = 0; b < count; ++b) {
            const float* v = spectrum.AtWrapped(beams[b][0], beams[b][1]);
            out[b] = std::complex<double>(v[0], v[1]);
        }
    };
    job.exitWave = [&](int configuration, int, const TArray& wave) {
        beamsOf(wave, &coefficients[size_t(configuration) * count]);
    };
    TFrozenPhononResult result;
    QString error;
    TFrozenPhononControl control;
    control.threads = 2;
    ASSERT_TRUE(RunFrozenPhonons(job, control, result, error)) << error.toStdString();

    TArray potential(n, n, TArray::kComplex), wave(1, 1, TArray::kComplex);
    TPotentialRunControl serial;
    serial.threads = 1;
    ASSERT_TRUE(CalculateProjectedPotential(still.model, potential, serial, error)) << error.toStdString();
    ASSERT_TRUE(RunMultislice(job.setup, {std::make_shared<const TArray>(potential)}, 1, wave, {}, error))
        << error.toStdString();
    std::complex<double> reference[std::size(beams)];
    beamsOf(wave, reference);

    const double M = job.configurations;
    for (int b = 0; b < count; ++b) {
        std::complex<double> mean;
        for (int i = 0; i < job.configurations; ++i)
            mean += coefficients[size_t(i) * count + b];
        mean /= M;
        const double g2 = (beams[b][0] * beams[b][0] + beams[b][1] * beams[b][1]) / (edge * edge);
        const double D = std::exp(-(2.0 / 3.0) * B * g2 / 4.0);
        const std::complex<double> ratio = mean / reference[b];
        ASSERT_GT(std::abs(reference[b]), 5e-4 * n * n) << "a beam the static slice excites";
        EXPECT_NEAR(ratio.real(), D, 4.0 * (1.0 - D * D) / std::sqrt(2.0 * M))
            << "(" << beams[b][0] << "," << beams[b][1] << ") D = " << D;
        EXPECT_NEAR(ratio.imag(), 0.0, 4.0 * std::sqrt((1.0 - D * D * D * D) / (2.0 * M)))
            << "(" << beams[b][0] << "," << beams[b][1] << ")";
    }
}

TEST(FrozenPhonon, RunsAgreeForAnyThreadCount)
{
    TCellFixture f(0.8);
    TPotentialAtom second = f.model.atoms[0];
    second.x = second.y = 0.0;
    second.z = 0.1;
    f.model.atoms.push_back(second);
    TFrozenPhononJob job;
    job.cell = f.model;
    job.slicesPerCell = 2;
    job.setup = SetupFor(f.model, 32, 2);
    job.totalSlices = 8;
    job.outputSlices = {4};
    job.configurations = 5;
    job.seed = 99;
    job.imagesPerOutput = 1;
    job.images = [](const TArray& wave, int, std::vector<std::vector<float>>& images, QString&) {
        std::vector<float> intensity(size_t(wave.Width() * wave.Height()));
        for (size_t i = 0; i < intensity.size(); ++i)
            intensity[i] = wave.Data()[2 * i] * wave.Data()[2 * i] + wave.Data()[2 * i + 1] * wave.Data()[2 * i + 1];
        images.push_back(std::move(intensity));
        return true;
    };
    TFrozenPhononResult one, many;
    QString error;
    TFrozenPhononControl control;
    control.threads = 1;
    ASSERT_TRUE(RunFrozenPhonons(job, control, one, error)) << error.toStdString();
    control.threads = 3;
    int reports = 0;
    control.progress = [&](int, int total) { ++reports; EXPECT_EQ(total, 5); };
    ASSERT_TRUE(RunFrozenPhonons(job, control, many, error)) << error.toStdString();
    EXPECT_GE(reports, 1);
    ASSERT_EQ(one.outputs, (std::vector<int>{4, 8}));
    ASSERT_EQ(one.images.size(), 2u);
    EXPECT_EQ(one.images, many.images);
    EXPECT_EQ(one.diffraction, many.diffraction);
    // Without absorption only the band limit loses flux (the diffuse scattering of gold
    // reaches past it); the mean image intensity is the diffraction total (Parseval).
    std::vector<double> totals;
    for (const auto& d : one.diffraction) {
        double total = 0;
        for (float v : d)
            total += v;
        EXPECT_LE(total, 1.0 + 1e-6);
        EXPECT_GT(total, 0.95);
        totals.push_back(total);
    }
    for (size_t o = 0; o < one.images.size(); ++o) {
        double mean = 0;
        for (float v : one.images[o])
            mean += v;
        EXPECT_NEAR(mean / one.images[o].size(), totals[o], 1e-5);
    }
    std::atomic<bool> stop{true};
    control.stop = &stop;
    EXPECT_FALSE(RunFrozenPhonons(job, control, many, error));
    EXPECT_EQ(error, "Calculation Canceled");
    EXPECT_TRUE(many.images.empty());
    EXPECT_TRUE(many.completed.empty());

    // A stop while configuration 2 runs: 0 and 1 are finished and said to
    // be, so that their potentials can be shown; the last two never ran.
    std::atomic<bool> later{false};
    control.stop = &later;
    control.threads = 1;
    control.progress = nullptr;
    job.slicePotential = [&later](int n, int, const TArray&) {
        if (n == 2)
            later = true;
    };
    EXPECT_FALSE(RunFrozenPhonons(job, control, many, error));
    EXPECT_EQ(error, "Calculation Canceled");
    EXPECT_TRUE(many.images.empty());
    std::vector<int> finished = many.completed;
    std::sort(finished.begin(), finished.end());
    ASSERT_GE(finished.size(), 2u);
    EXPECT_EQ(finished[0], 0);
    EXPECT_EQ(finished[1], 1);
    EXPECT_LE(finished.back(), 2);
    job.slicePotential = nullptr;
    job.configurations = 0;
    EXPECT_FALSE(RunFrozenPhonons(job, {}, many, error));
    EXPECT_EQ(error, "Number of configurations cannot be 0");
}
