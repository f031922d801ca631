// Transport of intensity and the Shiske filter against phase objects imaged
// by a Fresnel propagation written in the test; the shared preparation
// steps and the measures of the reconstructions.
#include <gtest/gtest.h>

#include "analysis/comparison/ComparisonMeasures.h"
#include "reconstruction/focalseries/GerchbergSaxtonRun.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <functional>

#include "focalseries_SeriesTestSupport.h"
#include "analysis/comparison/ComparisonMeasures.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "reconstruction/focalseries/GerchbergSaxton.h"
#include "reconstruction/focalseries/GerchbergSaxtonRun.h"
#include "reconstruction/focalseries/LensTransfer.h"
#include "reconstruction/focalseries/SeriesPreparation.h"
#include "reconstruction/focalseries/ShiskeFilter.h"
#include "reconstruction/focalseries/StraightLineFit.h"
#include "reconstruction/focalseries/TransportOfIntensity.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"

namespace linearmethodstest {

using namespace focalseriestestsupport;

// The field with frequencies above kmax (1/A) removed and the mean taken out.
std::vector<double> LowPass(const std::vector<double>& field, int n, double sampling, double kmax)
{
    std::vector<std::complex<double>> b(field.begin(), field.end());
    auto* d = reinterpret_cast<fftw_complex*>(b.data());
    fftw_plan f = fftw_plan_dft_2d(n, n, d, d, FFTW_FORWARD, FFTW_ESTIMATE);
    fftw_plan i = fftw_plan_dft_2d(n, n, d, d, FFTW_BACKWARD, FFTW_ESTIMATE);
    fftw_execute(f);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int t = x < (n + 1) / 2 ? x : x - n, m = y < (n + 1) / 2 ? y : y - n;
            const double k = std::hypot(t, m) / (n * sampling);
            if (k > kmax || (t == 0 && m == 0))
                b[std::size_t(y) * n + x] = 0;
        }
    fftw_execute(i);
    fftw_destroy_plan(f);
    fftw_destroy_plan(i);
    std::vector<double> out(b.size());
    for (std::size_t k = 0; k < b.size(); ++k)
        out[k] = b[k].real();
    return out;
}

std::vector<double> Values(const TImage& image)
{
    return std::vector<double>(image.GetData(), image.GetData() + image.PixelCount());
}

// The transfer function at frequency (kx, ky) (1/A) for focus f (A), the
// microscope of the lens tests: 300 kV, Cs 1 mm, spread 40 A, divergence
// 0.3 mrad (Gaussian widths), outer aperture 1.2 1/A, two-fold astigmatism
// at 30 degrees.
std::complex<double> LensFormula(double kx, double ky, double f, double astigmatism)
{
    const double lambda = WavelengthFromConstants(300), cs = 1e7, alpha = 0.3e-3, delta = 40;
    const double k2 = kx * kx + ky * ky;
    const double chi = M_PI * lambda * f * k2 + 0.5 * M_PI * cs * std::pow(lambda, 3) * k2 * k2 +
                       0.5 * M_PI * lambda * astigmatism * k2 * std::cos(2 * (std::atan2(ky, kx) - 30 * M_PI / 180));
    const double et = std::exp(-0.5 * M_PI * M_PI * lambda * lambda * delta * delta * k2 * k2);
    const double es = std::exp(-M_PI * M_PI * alpha * alpha * k2 * std::pow(f + cs * lambda * lambda * k2, 2));
    return k2 <= 1.44 ? std::polar(et * es, -chi) : 0.0;
}

void SetLensMicroscope(TIERecord& r, double astigmatism)
{
    r.microscope.SetVoltage(300);
    r.microscope.cs3 = 1.0f;
    r.microscope.focusSpread = 40;
    r.microscope.divergence = 0.3f;
    r.microscope.objectiveApertureOuter = 1.2f;
    r.microscope.astigmatism2FoldMagnitude = float(astigmatism);
    r.microscope.astigmatism2FoldAngle = 30;
}


// The record of a series of `count` images held in its stack.
void SetStackSeriesRecord(TIERecord& r, int count)
{
    r.seriesInOneFile = true;
    r.firstNumber = 0;
    r.increment = 1;
    r.lastNumber = count - 1;
    r.imageCount = count;
}

// The 2D transform of w x h values in place: sign -1 forward, +1 backward (unscaled).
void TransformInPlace(std::vector<std::complex<double>>& values, int w, int h, int sign)
{
    auto* d = reinterpret_cast<fftw_complex*>(values.data());
    fftw_plan plan = fftw_plan_dft_2d(h, w, d, d, sign < 0 ? FFTW_FORWARD : FFTW_BACKWARD, FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
}

// The Shiske filter written out in double at 300 kV, before its lift:
// V = Re IFFT(sum_j S_j T_j / (sum_j T_j^2 + reg)) / (38 sigma), S_j the
// images' transforms, T_j at frequency pixel (tx, ty) given by weight(tx,
// ty, j).
std::vector<double> FilterPotential(const std::vector<std::vector<std::complex<double>>>& spectra, int w, int h,
                                    double regularization, const std::function<double(int, int, std::size_t)>& weight)
{
    const std::size_t pixels = std::size_t(w) * h, count = spectra.size();
    std::vector<std::complex<double>> sum(pixels);
    std::vector<double> t(count);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int tx = x < (w + 1) / 2 ? x : x - w, ty = y < (h + 1) / 2 ? y : y - h;
            double squares = regularization;
            for (std::size_t j = 0; j < count; ++j) {
                t[j] = weight(tx, ty, j);
                squares += t[j] * t[j];
            }
            const std::size_t i = std::size_t(y) * w + x;
            for (std::size_t j = 0; j < count; ++j)
                sum[i] += spectra[j][i] * (t[j] / squares);
        }
    TransformInPlace(sum, w, h, +1);
    const double lambda = WavelengthFromConstants(300);
    const double sigma = 0.0208886 * lambda * std::sqrt(1.0 + 0.00058886579 / (lambda * lambda));
    std::vector<double> out(pixels);
    for (std::size_t i = 0; i < pixels; ++i)
        out[i] = sum[i].real() / double(pixels) / (38.0 * sigma);
    return out;
}

} // namespace linearmethodstest

using namespace linearmethodstest;

TEST(TransportOfIntensity, RecoversTheLowFrequencyPhase)
{
    QTemporaryDir dir;
    const int n = 128;
    const std::vector<double> phi = LatticePhase(n, 0.2, 8.0, 1.6, 0.2);
    TIERecord r = WriteSeries(dir.path(), PhaseWave(phi), n, 0.2, -60, 60, 3, 0.0);
    TRecordingSink sink;
    TTIEResult result;
    ASSERT_TRUE(TIEReconstructLowResolutionExitWave(r, sink, result)) << sink.log.toStdString();
    ASSERT_NE(result.phase, nullptr);
    EXPECT_EQ(result.phase->GetName(), QStringLiteral("Phase Image"));
    const double r0 = Correlation(LowPass(Values(*result.phase), n, 0.2, 0.3), LowPass(phi, n, 0.2, 0.3));
    EXPECT_GT(std::abs(r0), 0.9);
    EXPECT_GT(r0, 0.0); // and with the right sign
}

TEST(TransportOfIntensity, EdgeCasesOfTheSeries)
{
    QTemporaryDir dir;
    const int n = 32;
    // Three identical images: no intensity change, a phase of zeros.
    TIERecord flat = WriteSeries(dir.path(), PhaseWave(std::vector<double>(n * n, 0.0)), n, 0.2, -60, 60, 3, 0.0);
    TRecordingSink sink;
    TTIEResult result;
    ASSERT_TRUE(TIEReconstructLowResolutionExitWave(flat, sink, result));
    for (double v : Values(*result.phase))
        ASSERT_NEAR(v, 0.0, 1e-6);
    EXPECT_FALSE(sink.log.contains(QStringLiteral("Removing any CCD defects"))); // simulated
    // Only the series' own three files are read, however far the last
    // number of the record says (it is not set by every way of choosing).
    flat.lastNumber = 9;
    EXPECT_TRUE(TIEReconstructLowResolutionExitWave(flat, sink, result));
    // Two images are not enough.
    flat.imageCount = 2;
    TRecordingSink short2;
    EXPECT_FALSE(TIEReconstructLowResolutionExitWave(flat, short2, result));
    EXPECT_EQ(short2.alerts.size(), 1);
}

TEST(TransportOfIntensity, PhaseIsTheInverseLaplacianOfTheIntensityChange)
{
    // The equation solved in double precision in the test: phi = IFFT(FFT(
    // (I2 - I0) k0 / (2 step) / I1) / (4 pi^2 k^2)), zero frequency dropped;
    // even and odd widths and heights (the transform's columns of negative
    // frequency are where a real transform's half spectrum can go wrong).
    // Normalised, each image is divided by its own mean first (the images
    // have different levels); a stack series is then read in place, and
    // must give what its prepared copies give and stay as it was.
    for (const bool normalize : {false, true})
    for (const auto& [w, h] : {std::pair{32, 24}, std::pair{27, 19}, std::pair{20, 33}, std::pair{17, 1}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h << (normalize ? ", normalised" : ""));
        TIERecord r;
        r.sampling = 0.25f;
        r.microscope.SetVoltage(300);
        r.imagesAreSimulated = true;
        r.normalizeImages = normalize;
        r.normalizeIndividually = true;
        r.preFilter = false;
        r.alignImages = false;
        r.imageStack = std::make_unique<TImageStack>();
        const std::size_t pixels = std::size_t(w) * h;
        std::vector<std::vector<double>> intensities;
        std::vector<std::vector<float>> raw;
        for (int j = 0; j < 3; ++j) {
            auto* image = new TStackImage(r.imageStack.get(), w, h, kPixelFloat32);
            std::vector<double> values(pixels);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // A few dark pixels of the middle image count as the floor.
                    const bool dark = j == 1 && (x + 2 * y) % 13 == 5;
                    const float v = dark ? 0.0f
                                         : float((1.0 + 0.1 * (j - 1) * std::sin(0.7 * x + 0.2 * j) * std::cos(0.45 * y) +
                                                  0.05 * std::cos(0.3 * x * y + j)) *
                                                 (normalize ? 1.0 + 0.5 * j : 1.0));
                    image->GetData()[std::size_t(y) * w + x] = v;
                    values[std::size_t(y) * w + x] = v;
                }
            if (normalize) {
                double mean = 0;
                for (double v : values)
                    mean += v;
                mean /= double(pixels);
                for (double& v : values)
                    v /= mean;
            }
            r.imageStack->Add(image);
            raw.emplace_back(image->GetData(), image->GetData() + pixels);
            intensities.push_back(std::move(values));
        }
        r.seriesInOneFile = true;
        r.firstNumber = 0;
        r.increment = 1;
        r.lastNumber = 2;
        r.imageCount = 3;
        r.imageFocus = {-100.0f, 0.0f, 100.0f};

        const double lambda = WavelengthFromConstants(300);
        const double c = (2 * M_PI / lambda) / (2 * 100.0);
        std::vector<std::complex<double>> s(pixels);
        double middleMean = 0;
        for (double v : intensities[1])
            middleMean += v;
        middleMean /= double(pixels);
        for (std::size_t i = 0; i < pixels; ++i)
            s[i] = (intensities[2][i] - intensities[0][i]) * c / std::max(intensities[1][i], 1e-3 * middleMean);
        auto* d = reinterpret_cast<fftw_complex*>(s.data());
        fftw_plan forward = fftw_plan_dft_2d(h, w, d, d, FFTW_FORWARD, FFTW_ESTIMATE);
        fftw_plan inverse = fftw_plan_dft_2d(h, w, d, d, FFTW_BACKWARD, FFTW_ESTIMATE);
        fftw_execute(forward);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int t = x < (w + 1) / 2 ? x : x - w, m = y < (h + 1) / 2 ? y : y - h;
                const double kx = t / (w * 0.25), ky = m / (h * 0.25), k2 = kx * kx + ky * ky;
                s[std::size_t(y) * w + x] *= k2 > 0 ? 1.0 / (4 * M_PI * M_PI * k2) : 0.0;
            }
        fftw_execute(inverse);
        fftw_destroy_plan(forward);
        fftw_destroy_plan(inverse);
        double scale = 0;
        for (const auto& v : s)
            scale = std::max(scale, std::abs(v.real()) / double(pixels));

        TRecordingSink sink;
        TTIEResult result;
        ASSERT_TRUE(TIEReconstructLowResolutionExitWave(r, sink, result)) << sink.log.toStdString();
        ASSERT_NE(result.phase, nullptr);
        ASSERT_EQ(result.phase->Width(), w);
        ASSERT_EQ(result.phase->Height(), h);
        ASSERT_GT(scale, 0.0);
        double worst = 0;
        for (std::size_t i = 0; i < pixels; ++i)
            worst = std::max(worst, std::abs(double(result.phase->GetData()[i]) - s[i].real() / double(pixels)));
        EXPECT_LT(worst, 1e-4 * scale);
        // The stack's images are untouched; prepared copies give the same phase.
        for (int j = 0; j < 3; ++j) {
            const float* d = r.imageStack->GetImage(j)->GetData();
            ASSERT_TRUE(std::equal(d, d + pixels, raw[std::size_t(j)].begin())) << "image " << j << " changed";
        }
        r.showAlignedImages = true;
        TTIEResult copied;
        ASSERT_TRUE(TIEReconstructLowResolutionExitWave(r, sink, copied));
        ASSERT_EQ(copied.aligned.size(), 3u);
        for (std::size_t i = 0; i < pixels; ++i)
            ASSERT_NEAR(copied.phase->GetData()[i], result.phase->GetData()[i], 1e-6 * scale) << i;
    }
}

TEST(ShiskeFilter, PotentialFollowsTheWeakPhase)
{
    QTemporaryDir dir;
    const int n = 64;
    const std::vector<double> phi = LatticePhase(n, 0.2, 3.2, 0.5, 0.05);
    TIERecord r = WriteSeries(dir.path(), PhaseWave(phi), n, 0.2, -600, 40, 10, 0.0);
    r.microscope.objectiveApertureOuter = 1.5;
    TRecordingSink sink;
    TShiskeResult result;
    ASSERT_TRUE(ApplyShiskeFilters(r, sink, result)) << sink.log.toStdString();
    ASSERT_NE(result.potential, nullptr);
    EXPECT_EQ(result.potential->GetName(), QStringLiteral("Reconstructed Potential"));
    EXPECT_NEAR(result.potential->GetArray()->GetMinimum(), 0.0, 1e-6);
    EXPECT_GT(Correlation(LowPass(Values(*result.potential), n, 0.2, 1.4), LowPass(phi, n, 0.2, 1.4)), 0.9);
}

TEST(ShiskeFilter, PotentialIsTheRegularisedWeightedSumOfTransforms)
{
    // The filter written out in double precision: V = Re IFFT(sum_j F(I_j)
    // T_j / (sum_j T_j^2 + reg)) / (38 sigma), lifted to a minimum of 0, with
    // T_j = -Im CTF_j (the lens formula agrees with the run's to about 1e-3,
    // hence the tolerance; a weight applied twice or a lost image is far off). Round lenses (a quarter of the weights mirrored, the
    // mirror lines at even and odd sizes) and an astigmatic one (every pixel);
    // with the alignment check on (a method that finds no shifts) the
    // transforms are weighted in place before they are summed.
    for (const bool align : {false, true})
    for (const double astigmatism : {0.0, 30.0})
        for (const auto& [w, h] : {std::pair{32, 24}, std::pair{27, 19}}) {
            SCOPED_TRACE(testing::Message() << w << " x " << h << ", A2 = " << astigmatism << ", align " << align);
            TIERecord r;
            r.sampling = 0.25f;
            SetLensMicroscope(r, astigmatism);
            r.regularization = 0.5f;
            r.imagesAreSimulated = !align;
            r.normalizeImages = false;
            r.preFilter = false;
            r.alignImages = align;
            r.alignmentMethod = 2;
            r.imageStack = std::make_unique<TImageStack>();
            const int count = 3;
            const std::size_t pixels = std::size_t(w) * h;
            std::vector<std::vector<std::complex<double>>> spectra;
            for (int j = 0; j < count; ++j) {
                auto* image = new TStackImage(r.imageStack.get(), w, h, kPixelFloat32);
                std::vector<std::complex<double>> values(pixels);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const float v = float(1.0 + 0.2 * std::sin(0.9 * x + 0.4 * j) * std::cos(0.5 * y) +
                                              0.1 * std::cos(0.3 * x * y + j));
                        image->GetData()[std::size_t(y) * w + x] = v;
                        values[std::size_t(y) * w + x] = v;
                    }
                r.imageStack->Add(image);
                TransformInPlace(values, w, h, -1);
                spectra.push_back(std::move(values));
            }
            SetStackSeriesRecord(r, count);
            r.imageFocus = {-300.0f, -450.0f, -600.0f};

            const std::vector<double> expected =
                FilterPotential(spectra, w, h, r.regularization, [&](int tx, int ty, std::size_t j) {
                    return -LensFormula(tx / (w * 0.25), ty / (h * 0.25), r.imageFocus[j], astigmatism).imag();
                });
            const double lowest = *std::min_element(expected.begin(), expected.end());
            const double highest = *std::max_element(expected.begin(), expected.end());

            TRecordingSink sink;
            TShiskeResult result;
            ASSERT_TRUE(ApplyShiskeFilters(r, sink, result)) << sink.log.toStdString();
            ASSERT_NE(result.potential, nullptr);
            ASSERT_EQ(result.potential->Width(), w);
            ASSERT_EQ(result.potential->Height(), h);
            double worst = 0;
            for (std::size_t i = 0; i < pixels; ++i)
                worst = std::max(worst, std::abs(double(result.potential->GetData()[i]) - (expected[i] - lowest)));
            EXPECT_LT(worst, 1e-2 * (highest - lowest));
        }
}

TEST(ShiskeFilter, ColumnBlockPassesGiveTheWholeTransformsResult)
{
    // Without the alignment check the filter runs as row and column passes
    // with the weights applied per block of columns; with it (a method that
    // finds no shifts) on whole transforms weighted row by row. Both must
    // agree to rounding: round and astigmatic lenses, a phase plate, an
    // image of negative mean (normalised by a negative divisor), sizes with
    // part-filled column blocks, odd sizes and a single row.
    for (const int lensKind : {0, 1, 2})
        for (const auto& [w, h] : {std::pair{32, 24}, std::pair{27, 19}, std::pair{70, 9}, std::pair{20, 1}}) {
            SCOPED_TRACE(testing::Message() << w << " x " << h << ", lens " << lensKind);
            std::vector<float> potentials[2];
            for (const bool align : {false, true}) {
                TIERecord r;
                r.sampling = 0.25f;
                SetLensMicroscope(r, lensKind == 1 ? 30.0 : 0.0);
                if (lensKind == 2)
                    r.microscope.phasePlate = std::make_unique<TPhasePlate>(0.5f, 0.0f, 0.6f, std::int16_t(0), 0.0f);
                r.regularization = 0.3f;
                r.imagesAreSimulated = false;
                r.normalizeImages = true;
                r.preFilter = false;
                r.alignImages = align;
                r.alignmentMethod = 2;
                r.imageStack = std::make_unique<TImageStack>();
                for (int j = 0; j < 4; ++j) {
                    auto* image = new TStackImage(r.imageStack.get(), w, h, kPixelFloat32);
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x)
                            image->GetData()[std::size_t(y) * w + x] =
                                float(1.0 + 0.2 * std::sin(0.9 * x + 0.4 * j) * std::cos(0.5 * y + 0.1 * x) +
                                      0.1 * std::cos(0.3 * x * y + j) - (j == 3 ? 1.25 : 0.0));
                    r.imageStack->Add(image);
                }
                r.seriesInOneFile = true;
                r.firstNumber = 0;
                r.increment = 1;
                r.lastNumber = 3;
                r.imageCount = 4;
                r.imageFocus = {-300.0f, -450.0f, -600.0f, -750.0f};
                TRecordingSink sink;
                TShiskeResult result;
                ASSERT_TRUE(ApplyShiskeFilters(r, sink, result)) << sink.log.toStdString();
                ASSERT_NE(result.potential, nullptr);
                EXPECT_EQ(r.imageStack, nullptr) << "a stack no window shows is freed once its copies are made";
                EXPECT_TRUE(sink.log.contains(QStringLiteral("\n--- Allocating Transfer Functions ---\n\n")));
                const float* d = result.potential->GetData();
                potentials[align].assign(d, d + std::size_t(w) * h);
            }
            const auto [low, high] = std::minmax_element(potentials[0].begin(), potentials[0].end());
            ASSERT_GT(*high - *low, 0.0f);
            for (std::size_t i = 0; i < potentials[0].size(); ++i)
                ASSERT_NEAR(potentials[0][i], potentials[1][i], 2e-5 * (*high - *low)) << i;
        }
}

TEST(ShiskeFilter, SeriesReadInPlaceIsNormalisedAndWeighted)
{
    // A stack series read in place and normalised: each image's mean summed
    // as its rows are transformed, its scale carried by the weights, a round
    // lens's weights made a few rows at a time. Against the filter written
    // out in double with the run's own lens constants: V = Re IFFT(sum_j
    // F(I_j / mean_j) T_j / (sum_j T_j^2 + reg)) / (38 sigma), lifted to a
    // minimum of 0. Images of different levels, one of negative mean; odd
    // sizes, part-filled column blocks, more rows than one group of them.
    for (const auto& [w, h] : {std::pair{27, 19}, std::pair{70, 9}, std::pair{36, 75}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        TIERecord r;
        r.sampling = 0.25f;
        SetLensMicroscope(r, 0.0);
        r.regularization = 0.3f;
        r.imagesAreSimulated = true;
        r.normalizeImages = true;
        r.normalizeIndividually = true;
        r.preFilter = false;
        r.alignImages = false;
        r.imageStack = std::make_unique<TImageStack>();
        const int count = 4;
        const double levels[count] = {1.0, 1.7, 0.6, -0.25};
        const std::size_t pixels = std::size_t(w) * h;
        std::vector<std::vector<std::complex<double>>> spectra;
        for (int j = 0; j < count; ++j) {
            auto* image = new TStackImage(r.imageStack.get(), w, h, kPixelFloat32);
            std::vector<std::complex<double>> values(pixels);
            double mean = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const float v = float(levels[j] + 0.2 * std::sin(0.9 * x + 0.4 * j) * std::cos(0.5 * y + 0.1 * x) +
                                          0.1 * std::cos(0.3 * x * y + j));
                    image->GetData()[std::size_t(y) * w + x] = v;
                    values[std::size_t(y) * w + x] = v;
                    mean += v;
                }
            mean /= double(pixels);
            for (auto& v : values)
                v /= mean;
            r.imageStack->Add(image);
            TransformInPlace(values, w, h, -1);
            spectra.push_back(std::move(values));
        }
        SetStackSeriesRecord(r, count);
        r.imageFocus = {-300.0f, -450.0f, -600.0f, -750.0f};

        const TLensConstants c = LensConstants(r, w, h, TLensWidths::Gaussian);
        const std::vector<double> expected =
            FilterPotential(spectra, w, h, r.regularization, [&](int tx, int ty, std::size_t j) {
                const double q2 = std::pow(tx * double(c.dqx), 2) + std::pow(ty * double(c.dqy), 2), q4 = q2 * q2;
                const double f = r.imageFocus[j];
                const double chi = f * c.cF * q2 + (c.cCs5 * q2 + c.cCs) * q4;
                const double e = f * f * c.cS2 * q2 + f * c.cS1 * q4 + c.cS0 * q4 * q2 + c.cEt * q4;
                return c.inner2 <= q2 && q2 <= c.outer2 ? std::exp(e) * std::sin(chi) : 0.0;
            });
        const auto [lowest, highest] = std::minmax_element(expected.begin(), expected.end());

        TRecordingSink sink;
        TShiskeResult result;
        ASSERT_TRUE(ApplyShiskeFilters(r, sink, result)) << sink.log.toStdString();
        ASSERT_NE(result.potential, nullptr);
        EXPECT_EQ(r.imageStack, nullptr) << "a stack read in place is freed once transformed";
        ASSERT_GT(*highest - *lowest, 0.0);
        for (std::size_t i = 0; i < pixels; ++i)
            ASSERT_NEAR(result.potential->GetData()[i], expected[i] - *lowest, 1e-4 * (*highest - *lowest)) << i;
    }
}

TEST(ShiskeFilter, ShiftIsATranslationOfTheImage)
{
    // The phase ramp on a transform moves the image as TImage::Shift does.
    TImage image(24, 16, kPixelFloat32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            image.SetPixel(x, y, float(std::sin(0.7 * x) + std::cos(0.4 * y) + 0.01 * x * y));
    for (const auto& d : {std::pair{3.0, -2.0}, std::pair{-5.0, 7.0}}) {
        TArray spectrum(*image.GetArray());
        spectrum.FFT();
        ShiftTransformAsImage(reinterpret_cast<std::complex<float>*>(spectrum.Data()), 24, 16, d.first, d.second);
        spectrum.IFFT(false, true);
        TImage shifted(image);
        shifted.Shift(float(d.first), float(d.second));
        for (int i = 0; i < 24 * 16; ++i)
            ASSERT_NEAR(spectrum.Data()[i], shifted.GetData()[i], 1e-4) << d.first;
    }
}

TEST(ShiskeFilter, HalfSpectrumShiftIsTheRealPartOfTheFullShift)
{
    // On the half spectrum of a real image the phase ramp gives what the
    // full transform's ramp gives after its inverse's real part, also for
    // shifts of fractions of a pixel, where the Nyquist row and column of
    // even sizes are their own mirror images.
    for (const auto& [w, h] : {std::pair{24, 16}, std::pair{21, 15}, std::pair{16, 13}})
        for (const auto& d : {std::pair{3.0, -2.0}, std::pair{0.37, -1.61}, std::pair{-2.5, 0.5}}) {
            SCOPED_TRACE(testing::Message() << w << " x " << h << ", shift " << d.first << ", " << d.second);
            const std::size_t pixels = std::size_t(w) * h;
            std::vector<float> image(pixels);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    image[std::size_t(y) * w + x] = float(std::sin(0.7 * x) + std::cos(0.4 * y) + 0.01 * x * y +
                                                          ((x + y) % 2 ? 0.3 : -0.3)); // Nyquist content
            TArray full(w, h, TArray::kComplex);
            auto* f = reinterpret_cast<std::complex<float>*>(full.Data());
            for (std::size_t i = 0; i < pixels; ++i)
                f[i] = image[i];
            full.FFT();
            ShiftTransformAsImage(f, w, h, d.first, d.second);
            full.IFFT(false, true);
            const int half = w / 2 + 1;
            TArray spectrum(half, h, TArray::kComplex);
            auto* s = reinterpret_cast<std::complex<float>*>(spectrum.Data());
            ASSERT_TRUE(RealForwardTransform(image.data(), w, h, s));
            ShiftHalfTransformAsImage(s, w, h, d.first, d.second);
            std::vector<float> shifted(pixels);
            ASSERT_TRUE(RealInverseTransform(s, w, h, shifted.data()));
            for (std::size_t i = 0; i < pixels; ++i)
                ASSERT_NEAR(shifted[i] / float(pixels), full.Data()[i], 1e-4) << i;
        }
}

TEST(FocalSeriesPreparation, BoxesRegionsAndPositiveImages)
{
    const struct {
        int w, h, side;
    } boxes[] = {{512, 512, 256}, {1024, 600, 512}, {1060, 2000, 512}, {256, 256, 128}, {300, 300, 256}};
    for (const auto& b : boxes)
        EXPECT_EQ(PowerOfTwoBox(b.w, b.h), b.side) << b.w << " x " << b.h;

    TIERecord r;
    r.reconstructionArea = {0.2, 0.2, 0.6, 0.6};
    r.normalizationArea = {0.3, 0.3, 0.4, 0.5};
    TDoubleRect f = NormalizationRegion(r);
    EXPECT_NEAR(f.top, 0.25, 1e-12);
    EXPECT_NEAR(f.right, 0.75, 1e-12);
    r.normalizationArea = {0.7, 0.7, 0.9, 0.9}; // wholly outside: the whole image
    f = NormalizationRegion(r);
    EXPECT_EQ(f.bottom, 1.0);
    EXPECT_EQ(f.left, 0.0);
    r.reconstructionArea = {0.5, 0.5, 0.5, 0.5}; // no area: no division by it
    f = NormalizationRegion(r);
    EXPECT_EQ(f.right, 1.0);

    TImage low(4, 4, kPixelFloat32);
    low.SetPixel(1, 1, -2.0f);
    low.GetArray()->ResetCaches();
    MakeImagePositive(low);
    EXPECT_NEAR(low.GetPixelValue(1, 1), 0.001f, 1e-6);
    EXPECT_NEAR(low.GetPixelValue(0, 0), 2.001f, 1e-6);
    TImage high(4, 4, kPixelFloat32);
    high.SetPixel(0, 0, 5.0f);
    high += 1.0f;
    MakeImagePositive(high);
    EXPECT_FLOAT_EQ(high.GetPixelValue(1, 1), 1.0f);

    // The wavelength against the physical constants.
    EXPECT_NEAR(ReconstructionWavelength(300), WavelengthFromConstants(300), 1e-4 * WavelengthFromConstants(300));
    EXPECT_NEAR(ReconstructionWavelength(300), 0.0196865, 1e-6);
}

TEST(FocalSeriesPreparation, NormalisationIndividualOrToACommonMean)
{
    auto image = [](float value) {
        auto i = std::make_unique<TImage>(8, 8, kPixelFloat32);
        *i += value;
        return i;
    };
    TIERecord r;
    for (const bool individually : {true, false}) {
        r.normalizeIndividually = individually;
        TImageList images;
        images.push_back(image(1.0f));
        images.push_back(image(1.05f));
        images.push_back(image(1.6f));
        NormalizeSeries(r, images);
        const double c = (1.0 + 1.05 + 1.6) / 3.0;
        const double expected[3] = {individually ? 1.0 : 1.0 / c, individually ? 1.0 : 1.05 / c,
                                    individually ? 1.0 : 1.6 / c};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(images[k]->GetPixelValue(3, 3), expected[k], 1e-5) << individually << k;
    }
    // Within 0.1 of the common mean an image stays as it is.
    TImageList close;
    close.push_back(image(1.0f));
    close.push_back(image(1.0f));
    close.push_back(image(1.05f));
    NormalizeSeries(r, close);
    EXPECT_FLOAT_EQ(close[2]->GetPixelValue(0, 0), 1.05f);
}

TEST(FocalSeriesMeasures, StraightLineChiSquareAndFade)
{
    const float x[] = {0, 1, 2}, y[] = {-2400, -2380, -2360};
    TStraightLine line;
    ASSERT_TRUE(FitStraightLine(x, y, 3, line));
    EXPECT_NEAR(line.slope, 20, 1e-4);
    EXPECT_NEAR(line.intercept, -2400, 1e-3);
    EXPECT_NEAR(line.chiSquare, 0, 1e-3);
    EXPECT_NEAR(line.slopeError, std::sqrt(0.5), 1e-5);
    EXPECT_NEAR(line.interceptError, std::sqrt(5.0 / 6.0), 1e-5);
    const float same[] = {1, 1, 1};
    EXPECT_FALSE(FitStraightLine(same, y, 3, line)); // no slope without two distinct x

    // The run's chi-square from sums is CompareImagesInRect of the pair: 0
    // against a scaled and shifted copy; against another image the mean of
    // the squared residuals in tenths of the reference's deviation, computed
    // here directly.
    TImage a(16, 16, kPixelFloat32), b(16, 16, kPixelFloat32), c(16, 16, kPixelFloat32);
    for (int yy = 0; yy < 16; ++yy)
        for (int xx = 0; xx < 16; ++xx) {
            a.SetPixel(xx, yy, float(std::sin(xx * 0.5) + yy * 0.1));
            b.SetPixel(xx, yy, 3.0f * a.GetPixelValue(xx, yy) + 2.0f);
            c.SetPixel(xx, yy, float(std::cos(xx * 0.3 + yy)));
        }
    const TIntRect box{4, 4, 12, 12};
    auto sums = [&box](const TImage& first, const TImage& second) {
        TGSChiSums s;
        for (int yy = 0; yy < 16; ++yy)
            for (int xx = 0; xx < 16; ++xx) {
                const double va = first.GetPixelValue(xx, yy), vb = second.GetPixelValue(xx, yy);
                s.a += va, s.aa += va * va, s.b += vb, s.bb += vb * vb, s.n += 1;
                if (xx >= box.left && xx < box.right && yy >= box.top && yy < box.bottom)
                    s.ra += va, s.raa += va * va, s.rb += vb, s.rbb += vb * vb, s.rab += va * vb, s.rn += 1;
            }
        return s;
    };
    EXPECT_NEAR(GSChiSquareFromSums(sums(a, b)), 0.0, 1e-6);
    EXPECT_NEAR(CompareImagesInRect(a, b, &box, 0), 0.0, 1e-6);
    auto stats = [](const TImage& im) {
        double s = 0, ss = 0;
        for (int i = 0; i < 256; ++i) {
            s += im.GetData()[i];
            ss += double(im.GetData()[i]) * im.GetData()[i];
        }
        const double m = s / 256;
        return std::pair{m, std::sqrt(ss / 256 - m * m)};
    };
    const auto [ma, sa] = stats(a);
    const auto [mc, sc] = stats(c);
    const double scale = sa / sc, offset = ma - mc * scale;
    double sum = 0;
    for (int yy = 4; yy < 12; ++yy)
        for (int xx = 4; xx < 12; ++xx) {
            const double d = (a.GetPixelValue(xx, yy) - scale * c.GetPixelValue(xx, yy) - offset) / (0.1 * sa);
            sum += d * d;
        }
    EXPECT_NEAR(GSChiSquareFromSums(sums(a, c)), sum / 64, 1e-6 * sum);
    EXPECT_NEAR(CompareImagesInRect(a, c, &box, 0), sum / 64, 1e-4 * sum);

    // Fading: the mean outside the kept part, the image inside.
    TImage f(40, 30, kPixelFloat32);
    for (int yy = 0; yy < 30; ++yy)
        for (int xx = 0; xx < 40; ++xx)
            f.SetPixel(xx, yy, float(xx + yy));
    const double mean = f.GetArray()->GetMean();
    FadeToMeanInRect(f, TIntRect{0, 0, 40, 30}, 5);
    EXPECT_NEAR(f.GetPixelValue(2, 15), mean, 1e-4);
    EXPECT_NEAR(f.GetPixelValue(20, 2), mean, 1e-4);
    EXPECT_FLOAT_EQ(f.GetPixelValue(20, 15), 35.0f);
    EXPECT_NEAR(f.GetPixelValue(5, 15), mean, 1e-4); // the ramp starts at the mean
}

TEST(FocalSeriesLens, TransferFunctionAgainstItsFormula)
{
    // Every pixel of even and odd sizes, with a round lens (a quarter
    // computed and mirrored) and with two-fold astigmatism (every pixel).
    for (const double astigmatism : {0.0, 30.0})
        for (const auto& [w, h] : {std::pair{32, 24}, std::pair{27, 19}}) {
            SCOPED_TRACE(testing::Message() << w << " x " << h << ", A2 = " << astigmatism);
            TIERecord r;
            r.sampling = 0.25f;
            SetLensMicroscope(r, astigmatism);
            const TLensArrays lens = MakeLensArrays(r, w, h, TLensWidths::Gaussian);
            EXPECT_EQ(lens.mirrorSymmetric, astigmatism == 0.0);
            std::vector<std::complex<float>> t(std::size_t(w) * h);
            const float f = -500;
            ComputeLensTransferFunction(lens, f, t.data());
            double worst = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int tx = x < (w + 1) / 2 ? x : x - w, ty = y < (h + 1) / 2 ? y : y - h;
                    const std::complex<double> expected = LensFormula(tx / (w * 0.25), ty / (h * 0.25), f, astigmatism);
                    worst = std::max(worst, std::abs(std::complex<double>(t[std::size_t(y) * w + x]) - expected));
                }
            EXPECT_LT(worst, 2e-3);
        }
}
