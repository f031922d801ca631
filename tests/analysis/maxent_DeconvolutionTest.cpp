// Maximum-entropy deconvolution: a known object blurred by a known function
// (and a weak phase object imaged by a known transfer function), with
// noise, comes back closer to the object; the blurring and transfer
// functions against values computed here; the conjugate restarts; runs
// without iterations; the blur picture placed in the data's frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <complex>
#include <random>
#include <vector>

#include "analysis/maxent/MaxEntDeconvolution.h"
#include "analysis/maxent/MaxEntImages.h"
#include "analysis/maxent/WPOTransferFunction.h"
#include "core/Alerts.h"
#include "image/TImage.h"

namespace maxent_deconvolution_test {

constexpr double kPi = 3.14159265358979323846;

// A few point-like spots on a low background.
std::vector<float> Spots(int n)
{
    std::vector<float> o(std::size_t(n) * n, 0.05f);
    const double spots[][3] = {{30, 40, 1.0}, {33, 44, 0.8}, {80, 70, 1.2}, {60, 100, 0.6}, {100, 30, 0.9}};
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            for (const auto& s : spots)
                o[std::size_t(y) * n + x] += float(s[2] * std::exp(-((x - s[0]) * (x - s[0]) + (y - s[1]) * (y - s[1])) / 2.0));
    return o;
}

// Circular convolution with a Gaussian of half-width hw, summed directly
// (a truncated kernel of radius 4 hw) rather than through transforms.
std::vector<float> BlurDirectly(const std::vector<float>& o, int n, double hw)
{
    const double s2 = hw * hw / std::log(2.0);
    const int r = int(std::ceil(4 * hw));
    std::vector<float> out(o.size(), 0.0f);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double sum = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const int u = (x - dx + n) % n, v = (y - dy + n) % n;
                    sum += o[std::size_t(v) * n + u] * std::exp(-(dx * dx + dy * dy) / s2);
                }
            out[std::size_t(y) * n + x] = float(sum);
        }
    return out;
}

// RMS difference of the two images each scaled to unit sum.
double RelativeError(const std::vector<float>& a, const std::vector<float>& b)
{
    double sa = 0, sb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sa += a[i];
        sb += b[i];
    }
    double e = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = a[i] / sa - b[i] / sb;
        e += d * d;
    }
    return std::sqrt(e / double(a.size()));
}

// The largest difference of two images against the largest magnitude of the
// reference.
template <class T>
double LargestRelativeDifference(const std::vector<float>& got, const std::vector<T>& expected, double scale = 1.0)
{
    double difference = 0.0, largest = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        difference = std::max(difference, std::fabs(double(got[i]) * scale - double(expected[i])));
        largest = std::max(largest, std::fabs(double(expected[i])));
    }
    return difference / largest;
}

// Data uniform in [0.5, 1.5) of w x h pixels prepared for a blur of
// half-width 1.5 pixels, or for a weak phase object with a transfer that is
// not symmetric in k.
bool PrepareUniformRun(TMaxEntState& s, bool weakPhase, int w, int h, unsigned seed, const TMaxEntSettings& settings,
                       QString& error)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> u(0.5f, 1.5f);
    std::vector<float> data(std::size_t(w) * h);
    for (float& v : data)
        v = u(random);
    std::vector<float> transfer(data.size());
    for (std::size_t i = 0; i < transfer.size(); ++i)
        transfer[i] = float(std::cos(0.37 * double(i % 11)) * 0.8);
    return weakPhase ? PrepareWPOMaxEnt(s, data, transfer, w, h, settings, error)
                     : PrepareMaxEnt(s, data, GaussianBlurFunction(w, h, 1.5f), w, h, settings, error);
}

QStringList gMaxEntLog;
void RecordMaxEntLog(const QString& text) { gMaxEntLog << text; }

struct TLogCapture {
    TLogCapture()
    {
        gMaxEntLog.clear();
        SetLogHandler(&RecordMaxEntLog);
    }
    ~TLogCapture() { SetLogHandler(nullptr); }
};

TEST(MaxEntDeconvolution, BlurredSpotsComeBackSharper)
{
    TLogCapture log;
    const int n = 128;
    const std::vector<float> object = Spots(n);
    std::vector<float> data = BlurDirectly(object, n, 3.0);
    std::mt19937 random(5);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    for (float& v : data)
        v += noise(random);
    TMaxEntSettings settings;
    settings.iterations = 30;
    TMaxEntState state;
    QString error;
    ASSERT_TRUE(PrepareMaxEnt(state, data, GaussianBlurFunction(n, n, 3.0f), n, n, settings, error))
        << error.toStdString();
    // The flux the data imply through the blur: sum D / sum g.
    double dataSum = 0;
    for (float v : state.data)
        dataSum += v;
    EXPECT_NEAR(state.flux, dataSum / state.transfer[0].real(), 1e-3 * state.flux);
    const TMaxEntRun run = RunMaxEnt(state, {});
    EXPECT_EQ(run.iterations, 30);
    ASSERT_EQ(gMaxEntLog.size(), 30);
    const std::vector<float> f = state.ScaledImage();
    double sum = 0;
    for (float v : f) {
        ASSERT_GE(v, 0.0f) << "the deconvolved image stays positive";
        sum += v;
    }
    EXPECT_NEAR(sum, state.flux, 1e-3 * state.flux);
    const double before = RelativeError(data, object), after = RelativeError(f, object);
    EXPECT_LT(after, 0.7 * before) << before << " -> " << after;
    // The prediction explains the data: chi^2 (data at mean 1) a small part
    // of the data's own variance.
    double dataMean = 0, variance = 0;
    for (float v : data)
        dataMean += v;
    dataMean /= double(data.size());
    for (float v : data)
        variance += (v / dataMean - 1.0) * (v / dataMean - 1.0);
    double last = 0;
    const QByteArray lastLine = gMaxEntLog.back().toLatin1();
    ASSERT_TRUE(lastLine.startsWith("Iter"));
    ASSERT_EQ(std::sscanf(lastLine.constData() + lastLine.indexOf('=') + 1, "%lf", &last), 1);
    EXPECT_LT(last, 0.02 * variance) << variance;
    EXPECT_NEAR(MaxEntChiSquare(state), last, 0.5);
    // At the data's level: a flux fixed apart from the data (7500) left the
    // prediction 19 times too bright here.
    double predictedMean = 0;
    for (float v : state.predicted)
        predictedMean += v;
    EXPECT_NEAR(predictedMean / double(state.predicted.size()), 1.0, 0.01);
}

TEST(MaxEntDeconvolution, WeakPhaseMapComesBackCloserThanItsDefaultModel)
{
    const int n = 128;
    const double pixel = 0.4;
    TWPOMicroscope m;
    m.defocus = -300.0f;
    const std::vector<std::complex<float>> T = WPOTransferFunction(m, n, n, pixel, pixel);
    std::vector<float> t(T.size());
    for (std::size_t i = 0; i < t.size(); ++i)
        t[i] = T[i].imag();
    EXPECT_EQ(t[0], 0.0f);
    // The image of a weak positive map: 1 + f (*) t, here through the
    // transforms of the test's own small DFT-free route: F(f) t, inverse.
    const std::vector<float> object = Spots(n);
    std::vector<std::complex<double>> spectrum(object.begin(), object.end());
    auto dft = [&](std::vector<std::complex<double>>& a, int sign) {
        // Row then column 1D DFTs (n = 128: cheap enough here).
        std::vector<std::complex<double>> tmp(n);
        for (int pass = 0; pass < 2; ++pass)
            for (int line = 0; line < n; ++line) {
                for (int k = 0; k < n; ++k) {
                    std::complex<double> s = 0;
                    for (int j = 0; j < n; ++j) {
                        const std::complex<double> v = pass == 0 ? a[std::size_t(line) * n + j] : a[std::size_t(j) * n + line];
                        s += v * std::polar(1.0, sign * 2 * kPi * k * j / n);
                    }
                    tmp[std::size_t(k)] = s;
                }
                for (int k = 0; k < n; ++k)
                    (pass == 0 ? a[std::size_t(line) * n + k] : a[std::size_t(k) * n + line]) = tmp[std::size_t(k)];
            }
    };
    dft(spectrum, -1);
    for (std::size_t i = 0; i < spectrum.size(); ++i)
        spectrum[i] *= t[i];
    dft(spectrum, +1);
    std::mt19937 random(9);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    std::vector<float> data(object.size());
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = float(1.0 + 0.2 * spectrum[i].real() / (n * n)) + noise(random);
    TMaxEntSettings settings;
    settings.iterations = 25;
    TMaxEntState state;
    QString error;
    ASSERT_TRUE(PrepareWPOMaxEnt(state, data, t, n, n, settings, error)) << error.toStdString();
    const double start = RelativeError(state.model, object);
    RunMaxEnt(state, {});
    const double after = RelativeError(state.ScaledImage(), object);
    EXPECT_LT(after, start) << start << " -> " << after;
    // The predicted image keeps the weak phase object's mean of 1.
    double mean = 0;
    for (float v : state.predicted)
        mean += v;
    EXPECT_NEAR(mean / double(n * n), 1.0, 1e-4);
}

// The relativistic wavelength from the physical constants.
double IndependentWavelength(double kilovolts)
{
    const double h = 6.62607015e-34, m0 = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0;
    const double eV = e * kilovolts * 1000.0;
    return h / std::sqrt(2 * m0 * eV * (1 + eV / (2 * m0 * c * c))) * 1e10;
}

TEST(MaxEntTransferFunctions, BlurAndWeakPhaseTransferAgainstTheirFormulas)
{
    // Gaussian of half-width 8 on 512 x 512: 1 at the origin, 0.5 at 8 pixels.
    const std::vector<float> g = GaussianBlurFunction(512, 512, 8.0f);
    EXPECT_FLOAT_EQ(g[0], 1.0f);
    EXPECT_NEAR(g[8], 0.5f, 1e-6);
    EXPECT_NEAR(g[8 * 512], 0.5f, 1e-6);
    EXPECT_NEAR(g[511], g[1], 1e-7) << "wrapped round the origin";

    // Without aberrations and damping: t = sin(pi lambda df q^2), each axis
    // by its own spacing (a 64 x 32 image of 0.5 x 0.25 A pixels).
    TWPOMicroscope plain;
    plain.cs = 0.0f;
    plain.delta = 0.0f;
    plain.divergence = 0.0f;
    plain.defocus = -500.0f;
    const std::vector<std::complex<float>> T = WPOTransferFunction(plain, 64, 32, 0.5, 0.25);
    const double lambda = IndependentWavelength(300.0);
    EXPECT_NEAR(lambda, 0.0196875, 1e-6);
    struct {
        int column, row;
    } cells[] = {{0, 0}, {1, 0}, {0, 1}, {5, 3}, {63, 31}, {32, 16}};
    for (const auto& c : cells) {
        const double qx = (c.column <= 32 ? c.column : c.column - 64) / (64 * 0.5);
        const double qy = (c.row <= 16 ? c.row : c.row - 32) / (32 * 0.25);
        const double chi = kPi * lambda * -500.0 * (qx * qx + qy * qy);
        // The program's wavelength agrees with the constants' to 1e-4.
        EXPECT_NEAR(T[std::size_t(c.row) * 64 + c.column].imag(), std::sin(chi), 2e-4 + 1e-4 * std::fabs(chi))
            << c.column << "," << c.row;
    }
    EXPECT_EQ(T[0].imag(), 0.0f);
    EXPECT_FLOAT_EQ(T[0].real(), 1.0f);
}

TEST(MaxEntIterations, ConjugateRestartsAndStatuses)
{
    TMaxEntState s;
    s.width = 4;
    s.height = 1;
    s.settings.conjugateSteps = 2;
    s.residual = {1, 2, 3, 4};
    s.direction = {0, 0, 0, 0};
    std::vector<int> restarts;
    for (int i = 1; i <= 8; ++i) {
        s.previousMeanSquare = 2.0;
        s.meanSquare = 1.0;
        UpdateSearchDirection(i, s);
        if (s.conjugateCount == 0)
            restarts.push_back(i);
    }
    EXPECT_EQ(restarts, std::vector<int>({1, 4, 7}));
    // With n_c = 0 every direction is the residual.
    s.settings.conjugateSteps = 0;
    s.direction = {9, 9, 9, 9};
    UpdateSearchDirection(5, s);
    EXPECT_EQ(s.direction, s.residual);
    // |beta| above 1000 restarts too.
    s.settings.conjugateSteps = 10;
    s.conjugateCount = 1;
    s.previousMeanSquare = 1e-6;
    s.meanSquare = 1.0;
    s.direction = {9, 9, 9, 9};
    UpdateSearchDirection(3, s);
    EXPECT_EQ(s.conjugateCount, 0);
    EXPECT_EQ(s.direction, s.residual);

    const struct {
        bool wpo;
        int status;
        const char* line;
    } lines[] = {{false, 0, "Iter# 3,Chi2=2.84731"},
                 {false, 1, "Iter#3,Chi2=2.84731(Wrong Curv.)"},
                 {false, 2, "Iter#3,Chi2=2.84731(No Progress)"},
                 {true, 0, "Iter # 3, Chisq = 2.84731"},
                 {true, 1, "Iter # 3, Chisq  = 2.84731 (Incorr. Curvature)"},
                 {true, 2, "Iter # 3, Chisq  = 2.84731 (No Progress)"}};
    // chi^2 of data at mean 1 is often a few units: whole numbers would hide its fall.
    for (const auto& l : lines)
        EXPECT_EQ(MaxEntLogLine(l.wpo, 3, l.status, 2.847312), QLatin1String(l.line));
}

TEST(MaxEntImages, NoIterationGivesZeroImagesAndTheBlurIsPlacedInTheFrame)
{
    TLogCapture log;
    TImage source(40, 30, kPixelFloat32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            source.SetPixel(x, y, float(1 + ((x * 3 + y) % 7)));
    source.GetArray()->ResetCaches();
    TMaxEntImageInputs in;
    in.source = &source;
    in.settings.iterations = 0;
    in.showBlur = true;
    in.showNoise = true;
    in.noiseSource = kNoisePercentage;
    TMaxEntImageOutputs out;
    QString error;
    ASSERT_TRUE(MaximumEntropyDeconvolveImage(in, out, {}, error)) << error.toStdString();
    EXPECT_TRUE(gMaxEntLog.isEmpty());
    ASSERT_TRUE(out.result && out.predicted && out.blur && out.noise);
    EXPECT_EQ(out.result->GetName(), QStringLiteral("Deconvoluted Image"));
    EXPECT_EQ(out.result->Width(), 40);
    for (int i = 0; i < 40 * 30; ++i)
        ASSERT_EQ(out.result->GetData()[i], 0.0f);
    // The shown blurring function is centred again: 1 in the middle.
    EXPECT_FLOAT_EQ(out.blur->GetPixelValue(20, 15), 1.0f);
    EXPECT_NEAR(out.noise->GetPixelValue(3, 2), 0.1 * source.GetPixelValue(3, 2) / 4.0, 0.02);

    // A selection reaching past the image is clipped before anything is made.
    const TIntRect region{30, 20, 60, 50};
    in.region = &region;
    in.settings.iterations = 1;
    in.gaussianBlur = true;
    in.halfWidth = 0.0f;
    EXPECT_FALSE(MaximumEntropyDeconvolveImage(in, out, {}, error)) << "a half-width of 0";
    in.halfWidth = 2.0f;
    ASSERT_TRUE(MaximumEntropyDeconvolveImage(in, out, {}, error)) << error.toStdString();
    EXPECT_EQ(out.result->Width(), 10);
    EXPECT_EQ(out.result->Height(), 10);
    // A blurring image wider than that data cannot be padded to it: refused.
    TImage wide(12, 8, kPixelFloat32);
    wide.SetPixel(6, 4, 1.0f);
    in.gaussianBlur = false;
    in.blurImage = &wide;
    EXPECT_FALSE(MaximumEntropyDeconvolveImage(in, out, {}, error));
    EXPECT_EQ(error, QStringLiteral("The blurring image (12 x 8 pixels) is larger than the image to deconvolve "
                                    "(10 x 10 pixels)"));
    in.gaussianBlur = true;
    in.microscope = TWPOMicroscope{};
    source.SetScale(0.5f, 0.5f);
    EXPECT_FALSE(WPOMaximumEntropyDeconvolveImage(in, out, {}, error)) << "a size in pixels is no length";
    EXPECT_EQ(error, QStringLiteral("The image has no pixel size: calibrate it first"));
    source.SetCalibrationUnit(kUnitAngstrom);
    ASSERT_TRUE(WPOMaximumEntropyDeconvolveImage(in, out, {}, error)) << error.toStdString();
    EXPECT_EQ(out.result->GetName(), QStringLiteral("Extended Potential Map"));
    EXPECT_EQ(out.blur->Width(), 10) << "the transfer image has the clipped data's size";
    // The shown "CTF" is the imaginary part of the transfer function, real, in reciprocal order.
    EXPECT_EQ(out.blur->GetName(), QStringLiteral("CTF"));
    EXPECT_FALSE(out.blur->IsComplex());
    EXPECT_FALSE(out.blur->IsFourier());
    const std::vector<std::complex<float>> T = WPOTransferFunction(in.microscope, 10, 10, 0.5, 0.5);
    for (const int i : {0, 1, 23, 99})
        EXPECT_FLOAT_EQ(out.blur->GetData()[i], T[std::size_t(i)].imag()) << i;

    // A blur picture larger than the data is cropped to its middle; a smaller
    // one padded; with the shift its centre lands on (0, 0).
    std::vector<float> big(9 * 9, 0.0f);
    big[4 * 9 + 4] = 1.0f;
    std::vector<float> placed = PlaceBlurFunction(big, 9, 9, 5, 5, true);
    EXPECT_EQ(placed[0], 1.0f);
    placed = PlaceBlurFunction(big, 9, 9, 16, 16, false);
    EXPECT_EQ(placed[7 * 16 + 7], 1.0f);
}

TEST(MaxEntImages, StopEndsTheLoopAfterTheCurrentIteration)
{
    TLogCapture log;
    const int n = 64;
    std::vector<float> data = BlurDirectly(Spots(n), n, 2.0);
    TMaxEntSettings settings;
    settings.iterations = 10;
    TMaxEntState state;
    QString error;
    ASSERT_TRUE(PrepareMaxEnt(state, data, GaussianBlurFunction(n, n, 2.0f), n, n, settings, error));
    const TMaxEntRun run = RunMaxEnt(state, [](int i) { return i < 3; });
    EXPECT_EQ(run.iterations, 3);
    EXPECT_TRUE(run.stopped);
    EXPECT_EQ(gMaxEntLog.size(), 3);
    TMaxEntSettings bad;
    bad.changeLambda = 0.0f;
    EXPECT_FALSE(ValidateMaxEntSettings(bad, error));
    EXPECT_EQ(error, QStringLiteral("Improper Value for Size change in Lagrangian Multipliers"));
}

} // namespace maxent_deconvolution_test

// After each iteration the state holds one consistent solution: the image
// made afresh from the multipliers the iteration left, the prediction from
// that image and the residual from that prediction equal what the iteration
// left, to the single-precision rounding of the data's size (the line
// search's trial step must leave nothing of its own behind; the kept λ ⊛ g
// moves with λ). Odd sizes, blur and weak-phase variants.
TEST(MaxEntIterations, EachIterationLeavesTheImageAndPredictionOfItsMultipliers)
{
    using namespace maxent_deconvolution_test;
    for (const bool weakPhase : {false, true}) {
        SCOPED_TRACE(weakPhase ? "weak phase" : "blur");
        const int w = 45, h = 27;
        TMaxEntState s;
        QString error;
        ASSERT_TRUE(PrepareUniformRun(s, weakPhase, w, h, 3, TMaxEntSettings{}, error)) << error.toStdString();
        for (int iteration = 1; iteration <= 4; ++iteration) {
            if (weakPhase)
                WPOMaxEntIteration(iteration, s);
            else
                MaxEntIteration(iteration, s);
            TMaxEntState fresh = s;
            ComputeMaxEntImage(fresh);
            ComputePredictedData(fresh);
            ComputeResidual(fresh);
            SCOPED_TRACE(iteration);
            const double tolerance = 16.0 * 1.2e-7 * std::sqrt(double(w * h));
            EXPECT_NEAR(s.imageScale, fresh.imageScale, tolerance * fresh.imageScale);
            EXPECT_LT(LargestRelativeDifference(s.convolvedMultipliers, fresh.convolvedMultipliers), tolerance);
            EXPECT_LT(LargestRelativeDifference(s.image, fresh.image), tolerance);
            EXPECT_LT(LargestRelativeDifference(s.predicted, fresh.predicted), tolerance);
            EXPECT_LT(LargestRelativeDifference(s.residual, fresh.residual), tolerance);
            EXPECT_NEAR(s.meanSquare, fresh.meanSquare, tolerance * fresh.meanSquare);
        }
    }
}

namespace maxent_deconvolution_test {

// The iteration written out in double precision, with the convolutions as
// direct discrete Fourier sums: the real part of F^-1[F(v) H] x scale / P,
// H the state's whole transfer (its real part for a weak phase object).
struct TReferenceMaxEnt {
    const TMaxEntState& start;
    int w, h;
    std::vector<double> lambda, direction, residual, image, predicted;
    double imageScale = 1.0, meanSquare = 0.0, previousMeanSquare = 0.0, stepScale = 0.0;
    int conjugateCount = 0;

    explicit TReferenceMaxEnt(const TMaxEntState& s)
        : start(s), w(s.width), h(s.height), lambda(s.Pixels(), 0.0), direction(s.Pixels(), 0.0),
          residual(s.Pixels(), 0.0), image(s.Pixels(), 0.0), predicted(s.Pixels(), 0.0)
    {
    }

    std::vector<double> Convolve(const std::vector<double>& v, double scale) const
    {
        const std::size_t n = v.size();
        std::vector<std::complex<double>> spectrum(n);
        for (int ky = 0; ky < h; ++ky)
            for (int kx = 0; kx < w; ++kx) {
                std::complex<double> sum = 0.0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        sum += v[std::size_t(y) * w + x]
                               * std::polar(1.0, -2.0 * kPi * (double(kx) * x / w + double(ky) * y / h));
                const std::complex<float> t = start.transfer[std::size_t(ky) * w + kx];
                spectrum[std::size_t(ky) * w + kx] =
                    sum * (start.weakPhase ? std::complex<double>(t.real(), 0.0) : std::complex<double>(t));
            }
        std::vector<double> out(n);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double sum = 0.0;
                for (int ky = 0; ky < h; ++ky)
                    for (int kx = 0; kx < w; ++kx)
                        sum += (spectrum[std::size_t(ky) * w + kx]
                                * std::polar(1.0, 2.0 * kPi * (double(kx) * x / w + double(ky) * y / h)))
                                   .real();
                out[std::size_t(y) * w + x] = sum * scale / double(n);
            }
        return out;
    }

    // f and Rf of the multipliers l; the sum of d (Rf - D).
    double ImageAndPrediction(const std::vector<double>& l, bool keep)
    {
        const std::vector<double> g = Convolve(l, 1.0);
        std::vector<double> f(g.size());
        double z = 0.0;
        for (std::size_t i = 0; i < f.size(); ++i) {
            f[i] = start.model[i] * std::exp(std::min(-g[i], 20.0));
            z += f[i];
        }
        const double scale = double(start.flux) / z;
        std::vector<double> rf = Convolve(f, scale);
        double along = 0.0;
        for (std::size_t i = 0; i < rf.size(); ++i) {
            rf[i] += start.weakPhase ? 1.0 : 0.0;
            along += direction[i] * (rf[i] - start.data[i]);
        }
        if (keep) {
            image = f;
            imageScale = scale;
            predicted = rf;
            previousMeanSquare = meanSquare;
            double squares = 0.0;
            for (std::size_t i = 0; i < rf.size(); ++i) {
                residual[i] = rf[i] - start.data[i];
                squares += residual[i] * residual[i];
            }
            meanSquare = squares / double(rf.size());
        }
        return along;
    }

    void Iterate(int iteration)
    {
        const double n = double(lambda.size()), c = start.settings.changeLambda * start.changeScale;
        if (iteration == 1)
            ImageAndPrediction(lambda, true);
        double beta = 0.0;
        if (iteration == 1 || conjugateCount >= start.settings.conjugateSteps || previousMeanSquare == 0.0) {
            conjugateCount = 0;
        } else {
            ++conjugateCount;
            beta = meanSquare / previousMeanSquare;
        }
        double squares = 0.0, along = 0.0;
        for (std::size_t i = 0; i < lambda.size(); ++i) {
            direction[i] = residual[i] + beta * direction[i];
            squares += direction[i] * direction[i];
            along += direction[i] * residual[i];
        }
        const double u = std::sqrt(squares) / n;
        double q = u * stepScale;
        if (iteration == 1) {
            stepScale = c / u;
            q = u;
        }
        const double a = c / q, s1 = std::min(a, 1.0), sMax = std::clamp(a, 1.0, 10.0);
        const double delta1 = -along / n;
        std::vector<double> trial(lambda);
        for (std::size_t i = 0; i < trial.size(); ++i)
            trial[i] += s1 * stepScale * direction[i];
        const double delta2 = -ImageAndPrediction(trial, false) / n;
        const double s2 = std::clamp(s1 * delta1 / (delta1 - delta2), 0.0, sMax);
        for (std::size_t i = 0; i < lambda.size(); ++i)
            lambda[i] += s2 * stepScale * direction[i];
        ImageAndPrediction(lambda, true);
        stepScale *= (s2 + 3.0) / 4.0;
    }
};

} // namespace maxent_deconvolution_test

// The iterations against the same iterations written out in double
// precision with direct Fourier sums: the multipliers, image and prediction
// agree to the single-precision rounding of the data's size (odd sizes, a
// blur and a weak phase object whose transfer is not symmetric in k).
TEST(MaxEntIterations, IterationsFollowTheirDoublePrecisionReference)
{
    using namespace maxent_deconvolution_test;
    for (const bool weakPhase : {false, true}) {
        SCOPED_TRACE(weakPhase ? "weak phase" : "blur");
        const int w = 15, h = 12;
        TMaxEntSettings settings;
        // Steps that lower chi^2 on these data (the blur's size change counts
        // for a blur of peak 1: this one of half-width 1.5 sums to about ten).
        settings.changeLambda = weakPhase ? 0.05f : 0.0005f;
        TMaxEntState s;
        QString error;
        ASSERT_TRUE(PrepareUniformRun(s, weakPhase, w, h, 7, settings, error)) << error.toStdString();
        TReferenceMaxEnt reference(s);
        // Single precision over sums of the data's size, carried through a
        // few iterations' line searches.
        const double tolerance = 64.0 * 1.2e-7 * std::sqrt(double(w * h));
        for (int iteration = 1; iteration <= 4; ++iteration) {
            SCOPED_TRACE(iteration);
            ASSERT_EQ(MaxEntIteration(iteration, s), kMaxEntNormal);
            reference.Iterate(iteration);
            EXPECT_LT(LargestRelativeDifference(s.multipliers, reference.lambda), tolerance);
            EXPECT_LT(LargestRelativeDifference(s.image, reference.image, s.imageScale / reference.imageScale),
                      tolerance);
            EXPECT_LT(LargestRelativeDifference(s.predicted, reference.predicted), tolerance);
            EXPECT_NEAR(s.meanSquare, reference.meanSquare, tolerance * reference.meanSquare);
        }
    }
}

namespace maxent_deconvolution_test {

// Point sources (single pixels of a few strengths) on a faint background,
// blurred by a Gaussian of half-width hw summed directly, scaled to a peak
// of about 1 and given Gaussian noise of standard deviation sigma.
struct TPointScene {
    std::vector<float> points, data;
    double noiseChiSquare = 0.0; // chi^2 of the noise itself, data at mean 1
};

TPointScene BlurredPoints(int n, double hw, double sigma)
{
    TPointScene scene;
    scene.points.assign(std::size_t(n) * n, 0.0f);
    std::mt19937 random(11);
    std::uniform_int_distribution<int> place(0, n - 1);
    for (int k = 0; k < 30; ++k)
        scene.points[std::size_t(place(random)) * n + place(random)] += 1.0f + 0.5f * float(k % 3);
    const double s2 = hw * hw / std::log(2.0);
    const int r = int(std::ceil(5 * hw));
    scene.data.assign(scene.points.size(), 0.0f);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float p = scene.points[std::size_t(y) * n + x];
            if (p == 0.0f)
                continue;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx)
                    scene.data[std::size_t((y + dy + n) % n) * n + (x + dx + n) % n] +=
                        p * float(std::exp(-(dx * dx + dy * dy) / s2));
        }
    double top = 0.0, mean = 0.0;
    for (float v : scene.data)
        top = std::max(top, double(v));
    std::normal_distribution<double> noise(0.0, sigma);
    for (float& v : scene.data) {
        v = float(v / top + 0.1 + noise(random));
        mean += v;
    }
    mean /= double(scene.data.size());
    scene.noiseChiSquare = double(scene.data.size()) * sigma * sigma / (mean * mean);
    return scene;
}

// The points as a resolution of one pixel shows them (half-width 1).
std::vector<float> SharpPoints(const std::vector<float>& points, int n)
{
    std::vector<float> out(points.size(), 0.0f);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float p = points[std::size_t(y) * n + x];
            if (p == 0.0f)
                continue;
            for (int dy = -4; dy <= 4; ++dy)
                for (int dx = -4; dx <= 4; ++dx)
                    out[std::size_t((y + dy + n) % n) * n + (x + dx + n) % n] +=
                        p * float(std::exp(-(dx * dx + dy * dy) * std::log(2.0)));
        }
    return out;
}

double Correlation(const std::vector<float>& a, const std::vector<float>& b)
{
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= double(a.size());
    mb /= double(b.size());
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

// The chi^2 of each logged line, with whether the line says the step was
// refused.
std::vector<std::pair<double, bool>> LoggedChiSquares(const QStringList& lines)
{
    std::vector<std::pair<double, bool>> out;
    for (const QString& line : lines) {
        if (!line.startsWith(QStringLiteral("Iter")))
            continue;
        const QByteArray text = line.toLatin1();
        double chi = 0;
        if (std::sscanf(text.constData() + text.indexOf('=') + 1, "%lf", &chi) == 1)
            out.push_back({chi, line.contains(QStringLiteral("Step Refused"))});
    }
    return out;
}

// Blurred points deconvolved with the program's own Gaussian (1 at its
// centre, sum 56.5 for a half-width of 3.53) at the program's defaults: the
// run used to stop after 10 iterations with chi^2 rising from the eighth on
// while every line read as normal, four times the noise away from the data.
// Now chi^2 never rises, the run ends at the noise level, and the result is
// closer to the points than the data are.
TEST(MaxEntDeconvolution, BlurredPointsAtTheDefaultsEndAtTheNoiseLevel)
{
    TLogCapture log;
    const int n = 128;
    const double hw = 3.53;
    const TPointScene scene = BlurredPoints(n, hw, 0.02);
    TImage source(n, n, kPixelFloat32, scene.data.data());
    TMaxEntImageInputs in;
    in.source = &source;
    in.gaussianBlur = true;
    in.halfWidth = float(hw);
    TMaxEntImageOutputs out;
    QString error;
    ASSERT_TRUE(MaximumEntropyDeconvolveImage(in, out, {}, error)) << error.toStdString();
    EXPECT_TRUE(out.run.reachedNoise) << out.run.iterations << " iterations";
    EXPECT_LT(out.run.iterations, in.settings.iterations);
    const auto chis = LoggedChiSquares(gMaxEntLog);
    ASSERT_EQ(int(chis.size()), out.run.iterations);
    for (std::size_t i = 1; i < chis.size(); ++i)
        EXPECT_LE(chis[i].first, chis[i - 1].first) << "iteration " << i + 1;
    EXPECT_LT(chis.back().first, 1.1 * scene.noiseChiSquare);
    EXPECT_GT(chis.back().first, 0.8 * scene.noiseChiSquare) << "not fitted into the noise";
    ASSERT_TRUE(out.result);
    const std::vector<float> result(out.result->GetData(), out.result->GetData() + scene.points.size());
    const std::vector<float> sharp = SharpPoints(scene.points, n);
    const double before = Correlation(scene.data, sharp), after = Correlation(result, sharp);
    EXPECT_GT(after, 0.85) << "data " << before;
    EXPECT_GT(after, before + 0.25);
}

// The blurring function's scale (a peak of 1, a sum of 1, or anything) does
// not change the run: the same multipliers, image and chi^2.
TEST(MaxEntDeconvolution, ResultDoesNotDependOnTheBlursScale)
{
    const int n = 64;
    const TPointScene scene = BlurredPoints(n, 2.0, 0.01);
    const std::vector<float> gaussian = GaussianBlurFunction(n, n, 2.0f);
    double sum = 0;
    for (float v : gaussian)
        sum += v;
    std::vector<std::vector<float>> results;
    for (double scale : {1.0, 1.0 / sum, 1000.0}) {
        std::vector<float> blur(gaussian);
        for (float& v : blur)
            v = float(v * scale);
        TMaxEntSettings settings;
        settings.iterations = 20;
        TMaxEntState state;
        QString error;
        ASSERT_TRUE(PrepareMaxEnt(state, scene.data, blur, n, n, settings, error)) << error.toStdString();
        RunMaxEnt(state, {});
        results.push_back(state.ScaledImage());
    }
    for (std::size_t k = 1; k < results.size(); ++k)
        EXPECT_LT(LargestRelativeDifference(results[k], results[0]), 1e-3) << "scale " << k;
    // A blur without a positive sum cannot be used.
    TMaxEntState state;
    QString error;
    EXPECT_FALSE(PrepareMaxEnt(state, scene.data, std::vector<float>(gaussian.size(), 0.0f), n, n, TMaxEntSettings{},
                               error));
    EXPECT_FALSE(error.isEmpty());
}

// Steps far too long for the data: those that would raise chi^2 are logged
// as refused and leave the state as the iteration found it.
TEST(MaxEntIterations, StepsThatRaiseChiSquareAreRefused)
{
    TLogCapture log;
    const int n = 64;
    const TPointScene scene = BlurredPoints(n, 2.0, 0.01);
    TMaxEntSettings settings;
    settings.changeLambda = 1.0f;
    settings.iterations = 30;
    TMaxEntState state;
    QString error;
    ASSERT_TRUE(PrepareMaxEnt(state, scene.data, GaussianBlurFunction(n, n, 2.0f), n, n, settings, error));
    const TMaxEntRun run = RunMaxEnt(state, {});
    EXPECT_GT(run.refused, 0);
    const auto chis = LoggedChiSquares(gMaxEntLog);
    ASSERT_EQ(chis.size(), 30u);
    int refused = 0;
    // The lines show six digits: a refused step's chi^2, counted again from
    // the state it left, may differ from the last in the last of them.
    for (std::size_t i = 1; i < chis.size(); ++i) {
        EXPECT_LE(chis[i].first, chis[i - 1].first * (1.0 + 1e-5)) << "iteration " << i + 1;
        if (chis[i].second) {
            ++refused;
            EXPECT_NEAR(chis[i].first, chis[i - 1].first, 1e-5 * chis[i - 1].first) << "a refused step changes nothing";
        }
    }
    EXPECT_EQ(refused + (chis[0].second ? 1 : 0), run.refused);
}

} // namespace maxent_deconvolution_test
