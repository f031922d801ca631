/*
 * Replaces the lens's convergence and focus-spread envelopes by an explicit average of linear
 * images over sampled beam tilts and focus offsets. IncoherentSamples lists the samples as tilt
 * and focus pairs, and IncoherentLens switches off the envelopes they stand for.
 * CalculateTiltAveragedImage then selects the beams, once for all tilts or, with an active phase
 * plate, anew for each tilt, and IncoherentImage forms and averages the images in parallel blocks.
 * The samples are drawn before the parallel part, so the threads take no random numbers.
 */
#include "simulation/engine/variants/IncoherentImages.h"

#include <algorithm>
#include <cmath>

#include "core/numerics/Random.h"
#include "image/TArray.h"
#include "microscope/TMicroscope.h"
#include "core/platform/ParallelBlocks.h"
#include "simulation/engine/SimulationImaging.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/variants/SimulationPhasePlate.h"

// Lists the integer points within the radius, row by row in v, so the untilted point lies in the
// middle: radius 2 gives 13 points with (0, 0) as the seventh. Radius 1 gives the centre alone,
// not the five points of such a disc, so that one beam point means no tilt.
std::vector<TTiltPoint> IncoherentTiltDisc(int radius)
{
    if (radius <= 1)
        return {TTiltPoint{0, 0}};
    std::vector<TTiltPoint> points;
    for (int v = -radius; v <= radius; ++v)
        for (int w = -radius; w <= radius; ++w)
            if (v * v + w * w <= radius * radius)
                points.push_back({v, w});
    return points;
}

// Resolves a point of a square grid of step d along reciprocal axes that need not be
// perpendicular; t is the cell angle's departure from 90 degrees. At 90 the components are v * d
// and w * d; at 120, v = 1 and w = 0 give 1.155 d and -0.577 d. h0 and k0 are these in units of
// aStar and bStar, while the plate position keeps them as lengths.
TIncoherentSample TiltSample(const TTiltPoint& p, double d, double cellAngleDegrees, double aStar, double bStar)
{
    const double t = (double(cellAngleDegrees) - 90.0) * 3.14159265358979323846 / 180.0;
    TIncoherentSample s;
    s.h0 = aStar > 0 ? (p.v * d / std::cos(t)) / aStar : 0.0;
    s.k0 = bStar > 0 ? (p.w - p.v * std::tan(t)) * d / bStar : 0.0;
    s.plateX = p.v * d / std::cos(t);
    s.plateY = (p.w - p.v * std::tan(t)) * d;
    return s;
}

std::vector<TIncoherentSample> IncoherentSamples(int beamPoints, int focusPoints, double divergence, double lambda,
                                                 double focusSpread, double cellAngleDegrees, double aStar,
                                                 double bStar)
{
    const int N = std::max(1, beamPoints), F = std::max(1, focusPoints);
    // N steps reach divergence / lambda, the edge of the convergence cone in reciprocal space.
    // With divergence 0.001, N = 4 and lambda 0.02 the step is 0.0125 and the edge 0.05.
    const double d = lambda > 0 ? divergence / N / lambda : 0.0;
    // The x component of a Gaussian displacement of width 1: its standard
    // deviation 1/sqrt(2 ln 2) is that of the focus distribution the temporal
    // envelope stands for (SimulationImaging.cpp), which these samples replace.
    auto focusStep = [] {
        float dx = 0.0f, dy = 0.0f;
        RandomGaussianDisplacement2D(1.0f, &dx, &dy);
        return double(dx);
    };
    std::vector<TIncoherentSample> samples;
    for (const TTiltPoint& p : IncoherentTiltDisc(N)) {
        const TIncoherentSample tilt = TiltSample(p, d, cellAngleDegrees, aStar, bStar);
        // The first sample of a tilt has the nominal focus and the others are drawn afresh for
        // that tilt. Keeping a tilt's samples adjacent lets IncoherentImage reuse its phase-plate
        // beams. N = 2 and F = 3 give 39 samples.
        for (int k = 0; k < F; ++k) {
            TIncoherentSample s = tilt;
            s.focusOffset = k == 0 ? 0.0 : focusSpread * focusStep();
            samples.push_back(s);
        }
    }
    return samples;
}

// An envelope left on beside its samples would damp the image twice. With a single point there is
// no sampling of that effect, so its envelope stays.
TLensModel IncoherentLens(TLensModel lens, int beamPoints, int focusPoints)
{
    if (focusPoints > 1)
        lens.spread = 0;
    if (beamPoints > 1)
        lens.divergence = 0;
    return lens;
}

namespace incoherent_images {
// The blocks are fixed by the sample count and not by the threads, so the order of the additions,
// and with it the rounding, does not depend on the thread count. A round covers up to 64 samples
// and limits the memory to 16 partial sums.
constexpr int kSamplesPerBlock = 4;
constexpr int kBlocksPerRound = 16;

// The beams of the plate's spectrum with the plate centred on one tilt.
bool TiltedPlateBeams(const TIncoherentPlate& p, const TLensModel& lens, const TIncoherentSample& s, TArray& plate,
                      TArray& product, TBeamList& beams)
{
    const int w = p.spectrum->Width(), h = p.spectrum->Height();
    if (!SimulationPhasePlate(w, h, p.du, p.dv, p.cellAngle, *p.plate, s.plateX, s.plateY, plate))
        return false;
    TArray copy(*p.spectrum);
    if (!copy.HasData())
        return false;
    // The plate is multiplied into a copy, since the spectrum is shared by all blocks and is
    // needed unchanged for the next tilt.
    product.Swap(copy);
    product *= plate;
    SelectBeams(product, lens, beams);
    return true;
}

} // namespace incoherent_images

// Averages the images of the samples with equal weight. With a plate and its spectrum given, beams
// is ignored and the beams come from the spectrum. On failure or a stop, image is left as it was.
bool IncoherentImage(const TBeamList& beams, const TLensModel& lens, int width, int height,
                     const std::vector<TIncoherentSample>& samples, int threads, const std::atomic<bool>* stop,
                     TArray& image, QString& error, const TIncoherentPlate* plate)
{
    using namespace incoherent_images;
    const std::size_t count = std::size_t(width) * std::size_t(height);
    if (width < 1 || height < 1 || samples.empty()) {
        error = QStringLiteral("The incoherent sum has no samples or no sampling");
        return false;
    }
    const bool withPlate = plate && plate->plate && plate->spectrum;
    if (withPlate && (plate->spectrum->Width() != width || plate->spectrum->Height() != height ||
                      !plate->spectrum->IsComplex())) {
        error = QStringLiteral("The spectrum for the phase plate is not a complex %1 x %2 array").arg(width).arg(height);
        return false;
    }
    std::vector<double> total(count, 0.0);
    // Rounds up: 13 samples make 4 blocks, the last with one sample.
    const int blocks = int((samples.size() + kSamplesPerBlock - 1) / kSamplesPerBlock);
    std::vector<std::vector<double>> partial(std::size_t(std::min(blocks, kBlocksPerRound)));
    std::atomic<bool> failed{false};
    for (int first = 0; first < blocks; first += kBlocksPerRound) {
        const int inRound = std::min(kBlocksPerRound, blocks - first);
        const bool ran = RunParallelBlocks(inRound, threads, [&](int b) {
            std::vector<double>& sum = partial[std::size_t(b)];
            sum.assign(count, 0.0);
            const std::size_t begin = std::size_t(first + b) * kSamplesPerBlock;
            const std::size_t end = std::min(samples.size(), begin + kSamplesPerBlock);
            TArray one(1, 1, TArray::kReal);
            TArray plateArray(1, 1, TArray::kComplex), product(1, 1, TArray::kComplex);
            TBeamList tiltBeams;
            const TIncoherentSample* beamsOf = nullptr;  // the tilt tiltBeams were selected for
            for (std::size_t i = begin; i < end; ++i) {
                if ((stop && stop->load()) || failed.load())
                    return;
                const TIncoherentSample& s = samples[i];
                // The plate moves with the tilt but not with the focus, so its beams are remade
                // just when the position changes. With three focus values per tilt, the first
                // block of four samples makes them twice.
                if (withPlate && (!beamsOf || beamsOf->plateX != s.plateX || beamsOf->plateY != s.plateY)) {
                    if (!TiltedPlateBeams(*plate, lens, s, plateArray, product, tiltBeams)) {
                        failed = true;
                        return;
                    }
                    beamsOf = &s;
                }
                // The tilt is the optic-axis centre: the user's centre is not used.
                TLensModel l = lens;
                l.h0 = s.h0;
                l.k0 = s.k0;
                // l is a new copy of the lens for each sample, so the offsets do not add up from
                // one sample to the next.
                l.focus += s.focusOffset;
                if (!FormLinearImage(withPlate ? tiltBeams : beams, l, width, height, one)) {
                    failed = true;
                    return;
                }
                const float* v = one.Data();
                for (std::size_t p = 0; p < count; ++p)
                    sum[p] += v[p];
            }
        }, stop);
        // Tested before the stop, because a failure also makes the other blocks return early and
        // should be reported as itself.
        if (failed.load()) {
            error = QStringLiteral("Failed to allocate requested memory");
            return false;
        }
        if (!ran || (stop && stop->load())) {
            error = QStringLiteral("Calculation Canceled");
            return false;
        }
        // Stops at inRound because a shorter last round leaves older sums behind: with 20 blocks
        // the second round fills 4 partial sums, and the other 12 still hold values that were
        // already added.
        for (int b = 0; b < inRound; ++b)
            for (std::size_t p = 0; p < count; ++p)
                total[p] += partial[std::size_t(b)][p];
    }
    TArray out(width, height, TArray::kReal);
    const double scale = 1.0 / double(samples.size());
    for (std::size_t p = 0; p < count; ++p)
        out.Data()[p] = float(total[p] * scale);
    // The pixels were written straight through Data(), so anything cached about the array has to
    // be cleared before it is handed over.
    out.ResetCaches();
    image.Swap(out);
    return true;
}

// beamPoints and focusPoints must be the counts the samples were made with, since they decide
// which envelopes are switched off.
bool CalculateTiltAveragedImage(const TSimulation& sim, const TArray& spectrum, float focus, int beamPoints,
                                int focusPoints, const std::vector<TIncoherentSample>& samples, TArray& image,
                                QString& error)
{
    if (!sim.mMicroscope || !sim.mSpecimen) {
        error = QStringLiteral("The simulation has no specimen or no microscope");
        return false;
    }
    const int w = spectrum.Width(), h = spectrum.Height();
    const TLensModel lens = IncoherentLens(sim.LensModel(focus), beamPoints, focusPoints);
    const TPhasePlate* plate = sim.mMicroscope->phasePlate.get();
    const TSimulationRunControl& run = sim.mRunControl;
    if (plate && plate->active) {
        TIncoherentPlate p;
        p.plate = plate;
        p.spectrum = &spectrum;
        p.du = sim.mSpecimen->aStar;
        p.dv = sim.mSpecimen->bStar;
        p.cellAngle = sim.mSpecimen->GetCellAngle();
        // The beam list is empty because the plate's position differs from tilt to tilt and the
        // beams are selected inside the sum. The plate and the spectrum are borrowed and must
        // outlive this call.
        return IncoherentImage(TBeamList{}, lens, w, h, samples, run.threads, run.stop, image, error, &p);
    }
    // The beams depend on the aperture only, which the tilts leave in place.
    TBeamList beams;
    SelectBeams(spectrum, lens, beams);
    return IncoherentImage(beams, lens, w, h, samples, run.threads, run.stop, image, error);
}

// Writes the lines for one image in a single pass, apart from the calculation. 13 tilts with 3
// focus values give 52 lines, or 13 without the focus lines.
void LogIncoherentSamples(const std::function<void(const QString&)>& log, int tilts, int focusPoints, bool focusLines,
                          int image, int images)
{
    if (!log)
        return;
    for (int p = 1; p <= tilts; ++p) {
        log(QString::asprintf("IMAGE:Tilt %d of %d image #%d of %d", p, tilts, image, images));
        for (int k = 1; focusLines && k <= focusPoints; ++k)
            log(QString::asprintf("IMAGE:Tilt %d(%d), Focus %d(%d),  Image #%d of %d", p, tilts, k, focusPoints, image,
                                  images));
    }
}
