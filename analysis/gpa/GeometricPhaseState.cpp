#include "analysis/gpa/GeometricPhaseState.h"

#include <algorithm>
#include <cmath>

#include "core/Rounding.h"
#include "core/numerics/MathConstants.h"
#include "core/platform/ProcessorCount.h"
#include "image/CalibrationUnit.h"
#include "image/FFTPlans.h"
#include "microscope/ParallelRows.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "simulation/engine/ThreadedFFTPlans.h"

TGeometricPhaseState::TGeometricPhaseState() = default;
TGeometricPhaseState::~TGeometricPhaseState() = default;
TGeometricPhaseState::TGeometricPhaseState(TGeometricPhaseState&&) noexcept = default;
TGeometricPhaseState& TGeometricPhaseState::operator=(TGeometricPhaseState&&) noexcept = default;

double TGeometricPhaseState::Gx(int reflection) const { return Center(reflection).x - double(width / 2); }
double TGeometricPhaseState::Gy(int reflection) const { return Center(reflection).y - double(height / 2); }

void TransformOnAllCores(TArray& array, int sign)
{
    array.ToComplex();
    float* data = array.Data();
    if (!data)
        return;
    const int w = array.Width(), h = array.Height();
    // Small transforms gain nothing from threads.
    const int threads = std::int64_t(w) * h >= 512 * 512 ? UsableThreadCount() : 1;
    fftwf_plan plan = fftwf_alignment_of(data) == 0 ? ThreadedFFTPlan(w, h, sign, threads) : nullptr;
    if (!plan)
        plan = CachedFFTPlan(w, h, sign, fftwf_alignment_of(data) == 0);
    if (!plan)
        return;
    auto* c = reinterpret_cast<fftwf_complex*>(data);
    fftwf_execute_dft(plan, c, c);
    array.SetStorage(sign < 0 ? 1 : 0);
}

bool MakeGeometricPhaseState(const TImage& image, TGeometricPhaseState* state, QString* message)
{
    if (!image.HasPixels() || image.Width() < 2 || image.Height() < 2) {
        *message = QStringLiteral("The image has no pixels to analyse");
        return false;
    }
    if (!(image.PhysicalWidth() > 0.0f) || !(image.PhysicalHeight() > 0.0f)) {
        *message = QStringLiteral("The image has no physical size: calibrate it first");
        return false;
    }
    TGeometricPhaseState s;
    s.width = image.Width();
    s.height = image.Height();
    s.calibrationUnit = image.GetCalibrationUnit();
    s.xScale = image.XScale();
    s.yScale = image.YScale();
    s.reciprocalSamplingX = float(1.0 / double(image.PhysicalWidth()));
    s.reciprocalSamplingY = float(1.0 / double(image.PhysicalHeight()));
    s.g1Center = FPoint{double(s.width / 2), double(s.height / 2)};
    s.g2Center = s.g1Center;
    auto transform = std::make_unique<TImage>(image);
    // TImage::FFT with a plan for all cores; the bookkeeping is the image's.
    TArray* a = transform->GetArray();
    a->ToComplex();
    transform->SyncWithArray();
    const int w = a->Width(), h = a->Height();
    const int threads = std::int64_t(w) * h >= 512 * 512 ? UsableThreadCount() : 1;
    fftwf_plan plan = fftwf_alignment_of(a->Data()) == 0 ? ThreadedFFTPlan(w, h, -1, threads) : nullptr;
    transform->FFTWithPlan(plan);
    if (!transform->HasPixels() || !transform->IsComplex()) {
        *message = QStringLiteral("The Fourier transform of the image could not be made");
        return false;
    }
    s.fourierTransform = std::move(transform);
    *state = std::move(s);
    return true;
}

std::unique_ptr<TImage> NewGeometricPhaseImage(int width, int height, const QString& name)
{
    auto image = std::make_unique<TImage>(width, height, kPixelFloat32, nullptr, 90.0f);
    image->SetName(name);
    return image;
}

TIntRect ResultDisplayRegion(int width, int height)
{
    return TIntRect{int(0.2 * width), int(0.2 * height), int(0.8 * width), int(0.8 * height)};
}

void SetResultDisplayLevels(TImage& image)
{
    if (!image.HasPixels() || image.Width() <= 0 || image.Height() <= 0)
        return;
    const TIntRect r = ResultDisplayRegion(image.Width(), image.Height());
    const TDoubleRect fractions{double(r.top) / image.Height(), double(r.left) / image.Width(),
                                double(r.bottom) / image.Height(), double(r.right) / image.Width()};
    TArray* a = image.GetArray();
    const float low = a->GetMinimum(&fractions);
    const float high = a->GetMaximum(&fractions);
    image.SetBlackWhite(low, high);
}

float WrapPhase(double v)
{
    return float(v - 2.0 * kPi * RoundToInt(v / (2.0 * kPi)));
}

void SetAnalysedCalibration(const TGeometricPhaseState& state, TImage& image)
{
    image.SetCalibrationUnit(state.calibrationUnit);
    image.SetScale(state.xScale, state.yScale);
    image.UpdateUnitStrings();
}

void ForEachRowBand(int width, int height, const std::function<void(int y0, int y1)>& work)
{
    RunRowBlocks(height, work, std::max(1, (1 << 15) / std::max(1, width)));
}

bool ReflectionsIndependent(double ax, double ay, double bx, double by)
{
    const double cross = ax * by - ay * bx;
    return cross != 0.0 && std::fabs(cross) > 1e-6 * std::hypot(ax, ay) * std::hypot(bx, by);
}
