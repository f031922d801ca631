// Back-propagation of exit waves through depth against optics computed here:
// the plane spacing, the Fresnel phase pi lambda z g^2 of a cosine wave's
// sidebands (lambda from the physical constants), a single column's exit
// wave focusing at the column's depth, the value range and peak limits
// (weak columns at three depths found at the limits a window starts with,
// and a search that finds nothing saying so), the g-square Wilson filter, negative-phase zeroing, cross-sections, peaks and
// their motif and correlation, the model of the peaks and refusals.
#include "core/platform/PhysicalMemory.h"
#include "crystal/model/TCrystal.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "reconstruction/aberration/WaveFocus.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "stack/TSectionImage.h"
#include "tomography/BackPropagation.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <vector>

namespace backpropagation_model_test {

using Complex = std::complex<double>;

// Relativistic electron wavelength in Angstrom from the physical constants.
double Lambda(double kilovolts)
{
    const double h = 6.62607015e-34, m = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0;
    const double V = kilovolts * 1e3;
    return h / std::sqrt(2 * m * e * V * (1 + e * V / (2 * m * c * c))) * 1e10;
}

std::unique_ptr<TImage> Wave(int w, int h, float sampling, const std::function<Complex(int, int)>& value)
{
    auto wave = std::make_unique<TImage>(w, h, kPixelComplex32);
    wave->SetCalibrationUnit(kUnitAngstrom);
    wave->SetScale(sampling, sampling);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Complex v = value(x, y);
            float* p = wave->GetArray()->At(x, y);
            p[0] = float(v.real());
            p[1] = float(v.imag());
        }
    wave->SyncWithArray();
    return wave;
}

Complex Voxel(const TImage3D& v, int x, int y, int z)
{
    const float* p = v.GetData()->At(x, y, z);
    return {p[0], p[1]};
}

TEST(BackPropagationModel, PlanesAreSpacedEvenlyFromStartToEnd)
{
    auto b = TBackPropagation::OnWave(*Wave(16, 16, 0.2f, [](int, int) { return Complex(1, 0); }), nullptr);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->numSteps, 30);
    QString message;
    ASSERT_TRUE(b->PropagatePhase(&message)) << message.toStdString();
    EXPECT_EQ(b->Volume()->Nz(), 31);
    {
        // The extrema gathered section by section while propagating are the volume's.
        TComplexExtrema whole;
        b->Volume()->GetData()->ComplexExtrema(whole);
        EXPECT_EQ(b->complexExtrema.minModulus, whole.minModulus);
        EXPECT_EQ(b->complexExtrema.maxModulus, whole.maxModulus);
        EXPECT_EQ(b->complexExtrema.minReal, whole.minReal);
        EXPECT_EQ(b->complexExtrema.maxImaginary, whole.maxImaginary);
        EXPECT_EQ(b->complexExtrema.minPhase, whole.minPhase);
        EXPECT_EQ(b->complexExtrema.maxPhase, whole.maxPhase);
    }
    EXPECT_FLOAT_EQ(b->samplingZ, 1.0f);
    b->endPlane = 10;
    b->focusIncrement = 3;
    ASSERT_TRUE(b->PropagatePhase(&message));
    EXPECT_EQ(b->numSteps, 3);
    EXPECT_EQ(b->Volume()->Nz(), 4);
    EXPECT_NEAR(b->focusIncrement, 10.0 / 3, 1e-6);
    // From 10 down to 0: the step is negative, the depth sampling is not.
    b->startPlane = 10;
    b->endPlane = 0;
    b->focusIncrement = 3;
    ASSERT_TRUE(b->PropagatePhase(&message));
    EXPECT_NEAR(b->samplingZ, 10.0 / 3, 1e-6);
    EXPECT_NEAR(b->Volume()->SamplingZ(), 10.0 / 3, 1e-5);
    // A plane wave stays itself in every section.
    for (int z = 0; z < 4; ++z)
        EXPECT_NEAR(std::abs(Voxel(*b->Volume(), 5, 7, z) - Complex(1, 0)), 0.0, 1e-5) << z;

    // Equal planes, a zero or negative increment: nothing of negative or overflowing size.
    const struct {
        float start, end, increment;
    } bad[] = {{5, 5, 1}, {0, 10, 0}, {0, 10, -1}, {0, 10, NAN}, {0, 10, 25}};
    for (const auto& c : bad) {
        b->startPlane = c.start;
        b->endPlane = c.end;
        b->focusIncrement = c.increment;
        EXPECT_FALSE(b->PropagatePhase(&message)) << c.start << " " << c.end << " " << c.increment;
        EXPECT_FALSE(message.isEmpty());
    }
    // A volume larger than memory is refused with its size.
    SetPhysicalMemoryOverride(256ULL << 10);
    b->startPlane = 0;
    b->endPlane = 100;
    b->focusIncrement = 1;
    EXPECT_FALSE(b->PropagatePhase(&message));
    EXPECT_TRUE(message.contains(QLatin1String("101 sections of 16 x 16 pixels"))) << message.toStdString();
    SetPhysicalMemoryOverride(0);
}

// A second run of the same size writes into the volume the first made (no
// fresh memory to clear) and gives what a new focal series gives; the
// as-propagated values are copied only once something changes the working
// volume, and stay what they were.
TEST(BackPropagationModel, ARunOfTheSameSizeWritesIntoTheVolumeItHas)
{
    const int n = 32;
    const auto wave = Wave(n, n, 0.25f, [&](int x, int y) {
        return std::polar(1.0 + 0.1 * std::cos(2 * M_PI * 3 * x / n), 0.3 * std::sin(2 * M_PI * 2 * y / n));
    });
    auto b = TBackPropagation::OnWave(*wave, nullptr);
    ASSERT_TRUE(b);
    b->startPlane = 0;
    b->endPlane = 40;
    b->focusIncrement = 10;
    QString message;
    ASSERT_TRUE(b->PropagatePhase(&message)) << message.toStdString();
    TWaveOptics optics;
    optics.samplingX = optics.samplingY = 0.25f;
    const std::unique_ptr<TImage3D> fresh(PropagateExitWave(*wave, 0, 40, 10, optics, &message));
    ASSERT_TRUE(fresh);
    const auto sameAsFresh = [&](const TImage3D& v) {
        const TArray3D& a = *v.GetData();
        if (v.Nz() != fresh->Nz() || !a.IsComplex())
            return false;
        return std::equal(a.Data(), a.Data() + a.FloatCount(), fresh->GetData()->Data());
    };
    EXPECT_TRUE(sameAsFresh(*b->Volume()));
    EXPECT_EQ(b->PropagatedVolume(), b->Volume());
    const float* storage = b->Volume()->GetData()->Data();

    // A change keeps the as-propagated values apart first.
    b->ZeroNegativePhase();
    ASSERT_NE(b->PropagatedVolume(), b->Volume());
    EXPECT_TRUE(sameAsFresh(*b->PropagatedVolume()));
    EXPECT_FALSE(sameAsFresh(*b->Volume()));
    // Propagating again reuses the working volume's memory.
    ASSERT_TRUE(b->PropagatePhase(&message));
    EXPECT_EQ(b->Volume()->GetData()->Data(), storage);
    EXPECT_TRUE(sameAsFresh(*b->Volume()));
    EXPECT_EQ(b->Volume()->GetPeakList(), nullptr);

    // The scattered wave and back.
    ASSERT_TRUE(b->AnalyzeScatteredWave(true));
    EXPECT_NEAR(std::abs(Voxel(*b->Volume(), 3, 4, 2) - (Voxel(*fresh, 3, 4, 2) - 1.0)), 0.0, 1e-6);
    EXPECT_TRUE(sameAsFresh(*b->PropagatedVolume()));
    ASSERT_TRUE(b->AnalyzeScatteredWave(false));
    EXPECT_TRUE(sameAsFresh(*b->Volume()));

    // Squared to a real volume: the next run writes into the kept complex copy.
    ASSERT_TRUE(b->SquareModulus());
    EXPECT_FALSE(b->Volume()->IsComplex());
    const float* kept = b->PropagatedVolume()->GetData()->Data();
    ASSERT_TRUE(b->PropagatePhase(&message));
    EXPECT_EQ(b->Volume()->GetData()->Data(), kept);
    EXPECT_TRUE(sameAsFresh(*b->Volume()));
    // Another size gets a volume of its own.
    b->endPlane = 30;
    ASSERT_TRUE(b->PropagatePhase(&message));
    EXPECT_EQ(b->Volume()->Nz(), 4);
}

TEST(BackPropagationModel, CosineSidebandsTakeTheFresnelPhase)
{
    // 1 + eps cos(2 pi g x): each sideband of frequency g gains exp(i pi lambda z g^2)
    // relative to the unscattered beam, so at depth z the wave is
    // 1 + eps cos(2 pi g x) exp(i pi lambda z g^2).
    const int n = 64, k = 6;
    const float sampling = 0.25f;
    const double eps = 0.05, g = k / (n * double(sampling));
    auto b = TBackPropagation::OnWave(
        *Wave(n, n, sampling, [&](int x, int) { return Complex(1 + eps * std::cos(2 * M_PI * k * x / n), 0); }),
        nullptr);
    ASSERT_TRUE(b);
    EXPECT_FLOAT_EQ(b->samplingX, sampling);
    b->startPlane = 0;
    b->endPlane = 400;
    b->focusIncrement = 100;
    QString message;
    ASSERT_TRUE(b->PropagatePhase(&message)) << message.toStdString();
    const double lambda = Lambda(300);
    EXPECT_NEAR(lambda, 0.0196875, 2e-6);
    for (int z = 0; z < 5; ++z) {
        const double depth = 100.0 * z;
        const Complex sideband = eps * std::polar(1.0, M_PI * lambda * depth * g * g);
        for (int x : {0, 5, 17}) {
            const Complex expected = 1.0 + sideband * std::cos(2 * M_PI * k * x / n);
            EXPECT_NEAR(std::abs(Voxel(*b->Volume(), x, 3, z) - expected), 0.0, 2e-5) << "z " << depth << " x " << x;
        }
    }
}

TEST(BackPropagationModel, AColumnsExitWaveFocusesAtItsDepth)
{
    // A column of amplitude 1.5 and 0.4 A width at depth D inside the
    // specimen: the exit wave is that object wave carried on by D.
    const int n = 128;
    const float sampling = 0.2f;
    const double depth = 12.0;
    auto object = Wave(n, n, sampling, [&](int x, int y) {
        const double r2 = (std::pow(x - 64, 2) + std::pow(y - 64, 2)) * sampling * sampling;
        return Complex(1.0 + 0.5 * std::exp(-r2 / (2 * 0.4 * 0.4)), 0);
    });
    TWaveOptics optics;
    optics.samplingX = optics.samplingY = sampling;
    QString message;
    ASSERT_TRUE(ShiftWaveFocus(*object, float(depth), optics, &message)) << message.toStdString();
    auto b = TBackPropagation::OnWave(*object, &message);
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->PropagatePhase(&message)) << message.toStdString(); // planes 0 ... 30 A, 1 A apart
    int best = -1;
    double bestModulus = 0;
    for (int z = 0; z < b->Volume()->Nz(); ++z) {
        const double m = std::abs(Voxel(*b->Volume(), 64, 64, z));
        if (m > bestModulus) {
            bestModulus = m;
            best = z;
        }
    }
    EXPECT_EQ(best, int(depth));
    EXPECT_NEAR(bestModulus, 1.5, 0.02);
}

// A radix-2 transform of every row, then every column, of n x n values
// (unnormalised; sign -1 forward).
void TransformSquare(std::vector<Complex>& a, int n, int sign)
{
    std::vector<Complex> line(static_cast<std::size_t>(n));
    const auto one = [&]() {
        for (int i = 1, j = 0; i < n; ++i) {
            int bit = n >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap(line[std::size_t(i)], line[std::size_t(j)]);
        }
        for (int length = 2; length <= n; length <<= 1)
            for (int i = 0; i < n; i += length)
                for (int k = 0; k < length / 2; ++k) {
                    const Complex w = std::polar(1.0, sign * 2 * M_PI * k / length);
                    const Complex u = line[std::size_t(i + k)], v = line[std::size_t(i + k + length / 2)] * w;
                    line[std::size_t(i + k)] = u + v;
                    line[std::size_t(i + k + length / 2)] = u - v;
                }
    };
    for (int pass = 0; pass < 2; ++pass)
        for (int r = 0; r < n; ++r) {
            const auto at = [&](int c) -> Complex& {
                return pass == 0 ? a[std::size_t(r) * n + c] : a[std::size_t(c) * n + r];
            };
            for (int c = 0; c < n; ++c)
                line[std::size_t(c)] = at(c);
            one();
            for (int c = 0; c < n; ++c)
                at(c) = line[std::size_t(c)];
        }
}

TEST(BackPropagationModel, WidenedPeakLimitsFindColumnsAtEveryDepth)
{
    // Three weak phase columns (0.2 rad, a Gaussian of 0.4 A) at 0, 40 and
    // 80 A: the exit wave is 1 plus each column's scattered wave carried by
    // Fresnel propagation, made here, from its depth to the exit plane (the
    // window's planes z gain exp(i pi lambda z g^2)). Their |psi - 1|^2 peaks
    // at 0.04, and falls by a fifth one pixel aside: a lower limit 60 % of
    // the way up the range finds every column and no voxel beside one.
    const int n = 128;
    const double sampling = 0.2, lambda = Lambda(300);
    const struct {
        double x, y, depth, phase;
    } columns[] = {{32, 40, 0, 0.2}, {64, 88, 40, 0.2}, {96, 56, 80, 0.2}};
    std::vector<Complex> exit(static_cast<std::size_t>(n) * n, Complex(1, 0));
    for (const auto& c : columns) {
        std::vector<Complex> q(static_cast<std::size_t>(n) * n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const double g = std::exp(-((x - c.x) * (x - c.x) + (y - c.y) * (y - c.y)) / 8);
                q[std::size_t(y) * n + x] = std::polar(1.0, c.phase * g) - 1.0;
            }
        TransformSquare(q, n, -1);
        for (int v = 0; v < n; ++v)
            for (int u = 0; u < n; ++u) {
                const double gx = (u < n / 2 ? u : u - n) / (n * sampling), gy = (v < n / 2 ? v : v - n) / (n * sampling);
                q[std::size_t(v) * n + u] *= std::polar(1.0 / (n * n), -M_PI * lambda * c.depth * (gx * gx + gy * gy));
            }
        TransformSquare(q, n, 1);
        for (std::size_t i = 0; i < q.size(); ++i)
            exit[i] += q[i];
    }
    QString message;
    auto b = TBackPropagation::OnWave(*Wave(n, n, float(sampling), [&](int x, int y) { return exit[std::size_t(y) * n + x]; }),
                                      &message);
    ASSERT_TRUE(b) << message.toStdString();
    b->startPlane = -20;
    b->endPlane = 100;
    b->focusIncrement = 2;
    ASSERT_TRUE(b->PropagatePhase(&message)) << message.toStdString();
    // The scattered wave's intensity |psi - 1|^2, searched with the limits it brings.
    ASSERT_TRUE(b->AnalyzeScatteredWave(true));
    ASSERT_TRUE(b->SquareModulus());
    // The default keeps the top fifth; the user widens it to the 60 % mark.
    EXPECT_NEAR(b->minPeakValue, 0.8 * b->maxDisplayValue + 0.2 * b->minDisplayValue, 1e-6);
    b->minPeakValue = float(0.6 * b->maxDisplayValue + 0.4 * b->minDisplayValue);
    ASSERT_TRUE(b->FindPeaks(nullptr, &message)) << message.toStdString();
    ASSERT_TRUE(b->PeakList());
    EXPECT_EQ(b->PeakList()->GetCount(), 3);
    for (const auto& c : columns) {
        bool found = false;
        b->PeakList()->ForEach([&](const TPeak3D* p) {
            found |= std::hypot(p->x - c.x, p->y - c.y) < 1.5 && std::fabs(-20 + 2 * p->z - c.depth) < 6;
        });
        EXPECT_TRUE(found) << "column at " << c.depth << " A";
    }
    // Limits above every value: said, not silently nothing.
    b->minPeakValue = 0.2f;
    b->maxPeakValue = 0.3f;
    EXPECT_FALSE(b->FindPeaks(nullptr, &message));
    EXPECT_EQ(message, QStringLiteral("no maxima found between 0.2000 and 0.3000"));
    EXPECT_FALSE(b->PeakList());
}

TEST(BackPropagationModel, ValueRangeGivesThePeakLimits)
{
    auto v = std::make_unique<TImage3D>(4, 4, 3, TArray3D::kComplex);
    for (int i = 0; i < 48; ++i) {
        v->GetData()->Data()[2 * i] = 0.2f + 1.6f * float(i) / 47.0f; // moduli 0.2 ... 1.8
        v->GetData()->Data()[2 * i + 1] = 0.0f;
    }
    v->SetUnits(kUnitAngstrom);
    v->SetPhysicalSize(0.8f, 0.8f, 1.5f);
    QString message;
    auto b = TBackPropagation::OnVolume(*v, &message);
    ASSERT_TRUE(b) << message.toStdString();
    EXPECT_NEAR(b->minDisplayValue, 0.2f, 1e-6);
    EXPECT_NEAR(b->maxDisplayValue, 1.8f, 1e-6);
    // The search keeps the top fifth of the range: 1.8 - 0.2 x 1.6.
    EXPECT_EQ(QString::asprintf("%.4f", b->minPeakValue), QStringLiteral("1.4800"));
    EXPECT_EQ(QString::asprintf("%.4f", b->maxPeakValue), QStringLiteral("1.8180"));
    // A window on a volume takes the volume's planes: 3 sections 0.5 A apart.
    EXPECT_EQ(b->numSteps, 2);
    EXPECT_FLOAT_EQ(b->focusIncrement, 0.5f);
    EXPECT_FLOAT_EQ(b->endPlane, 1.0f);
    b->StartingPlaneEdited(2.0f, 0.5f);
    EXPECT_FLOAT_EQ(b->endPlane, 3.0f);
    b->EndingPlaneEdited(6.0f, 2.0f);
    EXPECT_FLOAT_EQ(b->focusIncrement, 2.0f);
    EXPECT_FALSE(b->FocusIncrementEdited(0.0f, 2.0f));
    ASSERT_TRUE(b->FocusIncrementEdited(0.25f, 2.0f));
    EXPECT_FLOAT_EQ(b->endPlane, 2.5f);
    // Shown as phase the range is the phase range.
    b->Volume()->GetSectionImage()->SetComplexDisplayMode(kShowPhase);
    b->UpdateValueRange();
    EXPECT_FLOAT_EQ(b->maxDisplayValue, 0.0f);
}

TEST(BackPropagationModel, WilsonFilterWeightsGSquaredWithinGMax)
{
    auto b = TBackPropagation::OnWave(*Wave(256, 256, 0.2f, [](int x, int y) {
        return Complex(1 + 0.1 * std::cos(0.3 * x) + 0.05 * std::sin(0.7 * y), 0.02 * x);
    }), nullptr);
    ASSERT_TRUE(b);
    EXPECT_FLOAT_EQ(b->gMax, 0.625f);
    QString message;
    ASSERT_TRUE(b->BuildWilsonFilter(&message));
    const TImage* w = b->WilsonFilter();
    EXPECT_NEAR(w->GetPixelValue(128 + 31, 128), std::pow(31 / 51.2, 2), 1e-5);
    EXPECT_FLOAT_EQ(w->GetPixelValue(128 + 33, 128), 0.0f);
    EXPECT_FLOAT_EQ(w->GetPixelValue(128, 128), 0.0f);

    b->endPlane = 2;
    ASSERT_TRUE(b->PropagatePhase(&message));
    std::unique_ptr<TImage> before(b->Volume()->GetImage(1));
    ASSERT_TRUE(b->ApplyWilsonFilter(&message)) << message.toStdString();
    // Zero weight at zero frequency: every filtered section has zero mean;
    // a cosine of frequency f is multiplied by f^2.
    Complex mean = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            mean += Voxel(*b->Volume(), x, y, 1);
    EXPECT_NEAR(std::abs(mean) / 65536, 0.0, 1e-5);
    // The as-propagated copy keeps the unfiltered wave, and Save writes it.
    EXPECT_NEAR(std::abs(Voxel(*b->PropagatedVolume(), 9, 9, 1)
                         - Complex(before->GetArray()->At(9, 9)[0], before->GetArray()->At(9, 9)[1])),
                0.0, 1e-6);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("v.mrc"));
    ASSERT_TRUE(b->Save(path, &message)) << message.toStdString();
    TImage3D saved(path);
    EXPECT_NEAR(std::abs(Voxel(saved, 9, 9, 1) - Voxel(*b->PropagatedVolume(), 9, 9, 1)), 0.0, 1e-6);
    EXPECT_FALSE(b->Save(dir.filePath(QStringLiteral("missing/v.mrc")), &message));
    // gmax 0 clears the whole volume.
    b->gMax = 0;
    ASSERT_TRUE(b->BuildWilsonFilter(&message));
    ASSERT_TRUE(b->ApplyWilsonFilter(&message));
    EXPECT_NEAR(std::abs(Voxel(*b->Volume(), 100, 30, 2)), 0.0, 1e-6);
}

TEST(BackPropagationModel, NegativePhasesAndCrossSections)
{
    auto v = std::make_unique<TImage3D>(30, 30, 6, TArray3D::kComplex);
    for (int z = 0; z < 6; ++z)
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x) {
                float* p = v->GetData()->At(x, y, z);
                const double phase = x == 0 ? -0.5e-5 : (x % 2 ? -0.3 : 0.3);
                p[0] = float((1 + z) * std::cos(phase));
                p[1] = float((1 + z) * std::sin(phase));
            }
    QString message;
    auto b = TBackPropagation::OnVolume(*v, &message);
    ASSERT_TRUE(b);
    b->ZeroNegativePhase();
    EXPECT_EQ(std::abs(Voxel(*b->Volume(), 3, 2, 1)), 0.0);      // phase -0.3
    EXPECT_NEAR(std::abs(Voxel(*b->Volume(), 4, 2, 1)), 2.0, 1e-5); // phase 0.3
    EXPECT_NEAR(std::abs(Voxel(*b->Volume(), 0, 2, 1)), 2.0, 1e-5); // phase between -1e-5 and 0

    // 3 pixels from the left edge: columns 7 ... 20 filled, 0 ... 6 left alone.
    b->BuildModulusCrossSection({3.0, 5.0, 0.0});
    b->BuildPhaseCrossSection({3.0, 5.0, 0.0});
    const TImage* m = b->ModulusSection();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Width(), 21);
    EXPECT_EQ(m->Height(), 6);
    EXPECT_FLOAT_EQ(m->GetPixelValue(6, 2), 0.0f);
    EXPECT_NEAR(m->GetPixelValue(11, 2), 3.0f, 1e-5);  // x = 4, section 2
    EXPECT_NEAR(b->PhaseSection()->GetPixelValue(11, 2), 0.3f, 1e-5);
    // A row outside the volume writes nothing.
    b->BuildModulusCrossSection({3.0, 45.0, 0.0});
    EXPECT_NEAR(b->ModulusSection()->GetPixelValue(11, 2), 3.0f, 1e-5);
    // A peak's value is read at its rounded voxel, clamped into the volume.
    double modulus, phase;
    b->VoxelValueAt(TPeak3D{10.4, 20.4, 4.5}, &modulus, &phase);
    EXPECT_NEAR(modulus, 6.0, 1e-5); // voxel (10, 20, 5)
    EXPECT_NEAR(phase, 0.3, 1e-6);
    b->VoxelValueAt(TPeak3D{-3.0, 40.0, 99.0}, &modulus, &phase); // voxel (0, 29, 5)
    EXPECT_NEAR(modulus, 6.0, 1e-5);
}

// A real volume of Gaussian blobs (sigma 1 voxel) at the given voxels.
std::unique_ptr<TImage3D> Blobs(int nx, int ny, int nz, std::initializer_list<std::array<double, 4>> blobs)
{
    auto v = std::make_unique<TImage3D>(nx, ny, nz, TArray3D::kReal);
    v->SetUnits(kUnitAngstrom);
    v->SetPhysicalSize(nx * 0.2f, ny * 0.2f, nz * 0.5f);
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                double s = 0;
                for (const auto& b : blobs)
                    s += b[3] * std::exp(-(std::pow(x - b[0], 2) + std::pow(y - b[1], 2) + std::pow(z - b[2], 2)) / 2);
                *v->GetData()->At(x, y, z) = float(s);
            }
    return v;
}

TEST(BackPropagationModel, PeaksFoundAddedAndFilteredByTheirMotif)
{
    const auto v = Blobs(160, 80, 12, {{110, 60, 5, 1.0}, {30, 20, 6, 0.9}, {130, 70, 7, -1.0}});
    QString message;
    auto b = TBackPropagation::OnVolume(*v, &message);
    ASSERT_TRUE(b);
    b->minPeakValue = 0.5f;
    b->maxPeakValue = 1.1f;
    // A search in a selection from (100, 50) reports whole-volume coordinates.
    const TIntRect selection{100, 50, 160, 80};
    ASSERT_TRUE(b->FindPeaks(&selection, &message)) << message.toStdString();
    ASSERT_TRUE(b->PeakList());
    ASSERT_EQ(b->PeakList()->GetCount(), 1);
    EXPECT_NEAR(b->PeakList()->GetItem(0)->x, 110, 0.5);
    EXPECT_NEAR(b->PeakList()->GetItem(0)->y, 60, 0.5);
    ASSERT_TRUE(b->FindPeaks(nullptr, &message));
    ASSERT_EQ(b->PeakList()->GetCount(), 2);

    // Alt+Shift near a bright voxel: the voxel's x and y plus the click's fractions.
    const TPeak3D* added = b->AddPeakNear(32.3, 18.6, 4);
    ASSERT_TRUE(added);
    EXPECT_NEAR(added->x, 30.3, 1e-9);
    EXPECT_NEAR(added->y, 19.6, 1e-9); // the trilinear maximum lies between rows 19 and 21
    EXPECT_EQ(added->z, 6);
    EXPECT_EQ(b->PeakList()->GetCount(), 3);
    EXPECT_FALSE(b->AddPeakNear(170.0, 5.0, 4));
    // Two pixels beside the volume's edge the voxels within reach still count.
    const TPeak3D* beside = b->AddPeakNear(161.5, 70.25, 7);
    ASSERT_TRUE(beside);
    EXPECT_GE(beside->x, 157.5);
    EXPECT_LE(beside->x, 159.0);
    EXPECT_EQ(b->PeakList()->GetCount(), 4);

    // Motif 5 x 5 (0.2 A pixels) by 3 sections (0.5 A depth); the 3D
    // template is its central section. The negative blob correlates -1.
    b->PeakList()->AppendNode(new TPeak3D{130, 70, 7});
    b->PeakList()->AppendNode(new TPeak3D{1, 40, 6}); // too near the edge for a box
    ASSERT_TRUE(b->BuildPeakMotif(nullptr));
    EXPECT_EQ(b->PeakMotif()->Nx(), 5);
    EXPECT_EQ(b->PeakMotif()->Nz(), 3);
    const int kept = b->CrossCorrelationThreshold(0.8f, true);
    EXPECT_EQ(kept, 3); // the two blobs and the added peak near one
    for (int i = 0; i < b->PeakList()->GetCount(); ++i)
        EXPECT_NE(b->PeakList()->GetItem(i)->x, 130.0);
    std::unique_ptr<TImage3D> side(b->MotifSideView());
    ASSERT_TRUE(side);
    EXPECT_EQ(side->GetName(), QStringLiteral("3D Peak Motif Side View"));

    // The 2D motif of 1 A patches filters in each peak's own section.
    ASSERT_TRUE(b->BuildPeakMotif2D(1.0f));
    EXPECT_GE(b->CrossCorrelationThreshold(0.8f, false), 1);
}

TEST(BackPropagationModel, ModelOfThePeaks)
{
    const auto v = Blobs(20, 20, 11, {});
    QString message;
    auto b = TBackPropagation::OnVolume(*v, &message);
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->CreateModel()); // no peaks
    b->Volume()->SetPeakList(new TListArray<TPeak3D>());
    b->PeakList()->AppendNode(new TPeak3D{10, 10, 5});
    std::unique_ptr<TCrystal> one(b->CreateModel());
    ASSERT_TRUE(one);
    EXPECT_STREQ(one->name, "Peak Model");
    EXPECT_NEAR(one->a, 4.0, 1e-6);
    EXPECT_NEAR(one->c, 4.0, 1e-6);
    EXPECT_NEAR(one->basisAtoms[0].x, 0.5, 1e-6);
    EXPECT_NEAR(one->basisAtoms[0].z, 0.5, 1e-6);
    EXPECT_EQ(one->basisAtoms[0].atomicNumber, 8);
    // Sections 0.5 A apart: two peaks 4 sections apart are 2 A apart, planes 10 to 0 or 0 to 10.
    b->PeakList()->AppendNode(new TPeak3D{10, 10, 9});
    for (float end : {5.0f, -5.0f}) {
        b->startPlane = 0;
        b->endPlane = end;
        std::unique_ptr<TCrystal> two(b->CreateModel());
        EXPECT_NEAR(two->c, 4.0 + 2.0, 1e-5) << end;
    }
    // Across, the voxels keep the volume's 0.2 A even after the sampling field
    // was typed over (as Find Maxima reads it): peaks 5 voxels apart are 1 A apart.
    b->samplingX = b->samplingY = 0.25f;
    b->PeakList()->AppendNode(new TPeak3D{15, 10, 9});
    std::unique_ptr<TCrystal> three(b->CreateModel());
    EXPECT_NEAR(three->a, 4.0 + 1.0, 1e-5);
}

} // namespace backpropagation_model_test
