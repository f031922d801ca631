/*
 * Builds the state a geometric phase analysis starts from and holds the helpers its computations
 * share. An image is checked, its size and calibration are recorded, and its pixels go into one
 * complex buffer that is transformed in place and moved into the state. Later steps read that
 * transform and the two reflection positions, make unfilled result images, fill them band by band
 * on several threads, and can then set calibration and display levels. Both reflections start at
 * the zero frequency, so a caller has to move them before a displacement or strain can be solved.
 */
#include "analysis/gpa/GeometricPhaseState.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Rounding.h"
#include "core/numerics/MathConstants.h"
#include "core/platform/ParallelBlocks.h"
#include "core/platform/ProcessorCount.h"
#include "image/ArrayBufferReuse.h"
#include "image/CalibrationUnit.h"
#include "image/FFTPlans.h"
#include "image/FiniteValues.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "simulation/engine/ThreadedFFTPlans.h"

TGeometricPhaseState::TGeometricPhaseState() = default;
TGeometricPhaseState::~TGeometricPhaseState() = default;
TGeometricPhaseState::TGeometricPhaseState(TGeometricPhaseState&&) noexcept = default;
TGeometricPhaseState& TGeometricPhaseState::operator=(TGeometricPhaseState&&) noexcept = default;

// The integer half matches the pixel where the displayed transform has its zero frequency: for a
// width of 5 it is 2, so a centre at x = 4 gives Gx = 2, not 1.5.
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
    // An FFTW plan may only be run on a buffer aligned like the one it was planned for, so the
    // threaded plan is tried for aligned data alone. The cached plan is the fallback and is told
    // which alignment it has to serve.
    fftwf_plan plan = fftwf_alignment_of(data) == 0 ? ThreadedFFTPlan(w, h, sign, threads) : nullptr;
    if (!plan)
        plan = CachedFFTPlan(w, h, sign, fftwf_alignment_of(data) == 0);
    if (!plan)
        return;
    auto* c = reinterpret_cast<fftwf_complex*>(data);
    fftwf_execute_dft(plan, c, c);
    array.SetStorage(sign < 0 ? 1 : 0);
}

bool GeometricPhaseImageUsable(const TImage& image, QString* message)
{
    if (!image.HasPixels() || image.Width() < 2 || image.Height() < 2) {
        *message = QStringLiteral("The image has no pixels to analyse");
        return false;
    }
    return ImageValuesFinite(image, message);
}

bool MakeGeometricPhaseState(const TImage& image, TGeometricPhaseState* state, QString* message)
{
    if (!GeometricPhaseImageUsable(image, message))
        return false;
    // Written as a negated comparison so that NaN is refused along with 0 and negative sizes; both
    // values are divisors below.
    if (!(image.PhysicalWidth() > 0.0f) || !(image.PhysicalHeight() > 0.0f)) {
        *message = QStringLiteral("The image has no physical size: calibrate it first");
        return false;
    }
    // Filled locally and moved out at the very end, so a failure leaves the caller's state as it
    // was.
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
    // One fresh complex buffer, filled from the image on all cores and
    // transformed in place: no copy of the image, no zeroed pages.
    const int w = s.width, h = s.height;
    // A run makes about a dozen planes of this size (the transform, phase,
    // displacement and strain images); kept when freed, the next run of the
    // size reuses their pages instead of having the system clear new ones.
    KeepArrayBuffersForReuse(std::int64_t(12) * std::int64_t(sizeof(float)) * w * h);
    TArray c = TArray::Uninitialised(w, h, true);
    if (!c.HasData()) {
        *message = QStringLiteral("There is no memory for the Fourier transform of the image");
        return false;
    }
    const float* from = image.GetData();
    float* to = c.Data();
    const bool complex = image.IsComplex();
    ForEachRowBand(w, h, [&](int ya, int yb) {
        // Offsets are widened before multiplying, so large images do not overflow int. Complex
        // pixels take two floats, hence the doubled offsets in the copy.
        const std::size_t begin = std::size_t(ya) * w, end = std::size_t(yb) * w;
        if (complex) {
            std::copy(from + 2 * begin, from + 2 * end, to + 2 * begin);
            return;
        }
        for (std::size_t i = begin; i < end; ++i) {
            to[2 * i] = from[i];
            to[2 * i + 1] = 0.0f;
        }
    });
    TransformOnAllCores(c, -1);
    // The angle between reciprocal axes is the supplement of the cell angle: 90 stays 90, and 120
    // becomes 60.
    auto transform = std::make_unique<TImage>(std::move(c), float(180.0 - double(image.CellAngle())));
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
    // Values not set: every result fills all of its pixels.
    auto image = std::make_unique<TImage>(TArray::Uninitialised(width, height, false), 90.0f);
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
    // The region is passed as fractions of the size: for a width of 256 the left edge is 51, or
    // about 0.199.
    const TDoubleRect fractions{double(r.top) / image.Height(), double(r.left) / image.Width(),
                                double(r.bottom) / image.Height(), double(r.right) / image.Width()};
    TArray* a = image.GetArray();
    const float low = a->GetMinimum(&fractions);
    const float high = a->GetMaximum(&fractions);
    image.SetBlackWhite(low, high);
}

float WrapPhase(double v)
{
    // For example, v = 4 gives 4 / 2 pi = 0.64, rounded to 1, so the result is 4 - 6.283 = -2.283;
    // v = 3 rounds to 0 and stays 3.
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
    if (height <= 0)
        return;
    // A few bands per thread even out rows of unequal cost; small maps stay
    // on the calling thread.
    const int minRows = std::max(1, (1 << 15) / std::max(1, width));
    // Each band gets at least about 32768 pixels: a width of 1024 means 32 rows or more. A 100 x
    // 200 map has fewer rows than the 327 needed, so the quotient is 0 and is raised to one band.
    const int bands = std::max(1, std::min(height / minRows, 4 * UsableThreadCount()));
    RunParallelBlocks(bands, 0, [&](int b) {
        // One band ends where the next begins, so each row is visited once: 10 rows in 3 bands
        // give 0-3, 3-6 and 6-10. Bands may run at the same time, so work must write only to its
        // own rows.
        work(int(std::int64_t(height) * b / bands), int(std::int64_t(height) * (b + 1) / bands));
    });
}

bool ReflectionsIndependent(double ax, double ay, double bx, double by)
{
    // The cross product over the two lengths is the sine of the angle between the vectors, so the
    // test does not depend on the unit. NaN fails the comparison and counts as not independent.
    const double cross = ax * by - ay * bx;
    return cross != 0.0 && std::fabs(cross) > 1e-6 * std::hypot(ax, ay) * std::hypot(bx, by);
}
