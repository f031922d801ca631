// Gerchberg-Saxton shift checks (on the back-propagated contributions and on
// the forward-propagated waves) and the focus search between cycles.
#include "reconstruction/focalseries/GerchbergSaxtonRun.h"

#include <algorithm>
#include <cmath>

#include "analysis/alignment/ImageSeriesAlignment.h"
#include "analysis/alignment/ShiftEstimation.h"
#include "core/RectConversions.h"
#include "core/Rounding.h"
#include "core/platform/ProcessorCount.h"
#include "fileformats/open/TIERecord.h"
#include "image/CalibrationUnit.h"
#include "image/EdgeContinuity.h"
#include "image/FFTPlans.h"
#include "image/ParallelBands.h"
#include "image/TImage.h"
#include "reconstruction/focalseries/ReconstructionSink.h"

namespace gschecks {

// Program-wide: the question about large shifts is asked once per program
// run, and its Cancel switches the test off for every later run.
bool gLargeShiftAsked = false;
bool gLargeShiftTestOff = false;

// The modulus of the part of a complex array inside the box, calibrated.
std::unique_ptr<TImage> BoxModulus(const TArray& wave, const TIntRect& box, float sampling)
{
    const int bw = box.right - box.left, bh = box.bottom - box.top;
    auto out = std::make_unique<TImage>(bw, bh, kPixelFloat32);
    const auto* c = reinterpret_cast<const TGSComplex*>(wave.Data());
    float* d = out->GetData();
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x)
            d[std::size_t(y) * bw + x] = GSModulus(c[std::size_t(y + box.top) * wave.Width() + x + box.left]);
    out->GetArray()->ResetCaches();
    out->SetScale(sampling, sampling);
    out->SetCalibrationUnit(kUnitAngstrom);
    out->UpdateUnitStrings();
    return out;
}

// The part of a complex array inside the box as a complex image, calibrated.
std::unique_ptr<TImage> BoxWave(const TArray& wave, const TIntRect& box, float sampling)
{
    const int bw = box.right - box.left, bh = box.bottom - box.top;
    auto out = std::make_unique<TImage>(bw, bh, kPixelComplex32);
    const auto* c = reinterpret_cast<const TGSComplex*>(wave.Data());
    auto* d = reinterpret_cast<TGSComplex*>(out->GetData());
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x)
            d[std::size_t(y) * bw + x] = c[std::size_t(y + box.top) * wave.Width() + x + box.left];
    out->GetArray()->ResetCaches();
    out->SetScale(sampling, sampling);
    out->SetCalibrationUnit(kUnitAngstrom);
    out->UpdateUnitStrings();
    return out;
}

std::unique_ptr<TImage> ModulusOf(const TImage& wave)
{
    auto out = std::make_unique<TImage>(wave);
    out->Modulus();
    return out;
}

std::unique_ptr<TImage> BoxPart(const TImage& image, const TIntRect& box, float sampling)
{
    const QRect region = IntRectToQRect(box); // the copy reads right and bottom as exclusive
    auto out = std::make_unique<TImage>(image, &region);
    out->SetScale(sampling, sampling);
    out->SetCalibrationUnit(kUnitAngstrom);
    out->UpdateUnitStrings();
    return out;
}

// 1 inside the box with a raised-cosine edge of an eighth of its side (at
// least two pixels), 0 outside: the box's part of an image without the jump
// at its edges in the transform.
std::vector<float> BoxWindow(int w, int h, const TIntRect& box)
{
    auto profile = [](int length, int lo, int hi) {
        std::vector<float> p(std::size_t(std::max(0, length)), 0.0f);
        const int n = hi - lo, border = std::min(n / 2, std::max(2, n / 8));
        for (int i = std::max(0, lo); i < std::min(length, hi); ++i) {
            const int j = std::min(i - lo, hi - 1 - i);
            p[std::size_t(i)] = j < border ? float(0.5 - 0.5 * std::cos(3.14159265358979323846 * (j + 0.5) / border))
                                           : 1.0f;
        }
        return p;
    };
    const std::vector<float> px = profile(w, box.left, box.right), py = profile(h, box.top, box.bottom);
    std::vector<float> out(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[std::size_t(y) * w + x] = px[std::size_t(x)] * py[std::size_t(y)];
    return out;
}

// How much better `second` fits `first` when shifted by d (in the sense of
// TImage::Shift): the overlap of their tapered parts at d less that at no
// shift, over the product of their norms; above 0 when the shift improves
// the fit. The shift is applied exactly (in Fourier space), so the smoothing
// of an interpolated shift does not count for or against it.
double ShiftGain(const TImage& first, const TImage& second, FPoint d)
{
    // Images that continue across their edges are compared whole, as their
    // shift was measured (UntaperedShiftNear).
    const bool periodic = ContinuesAcrossEdges(first) && ContinuesAcrossEdges(second);
    std::unique_ptr<TImage> a = periodic ? UntaperedImage(first) : TaperedRegion(first, nullptr);
    std::unique_ptr<TImage> b = periodic ? UntaperedImage(second) : TaperedRegion(second, nullptr);
    if (!a || !b || a->Width() != b->Width() || a->Height() != b->Height())
        return -1.0;
    const int w = a->Width(), h = a->Height();
    const std::size_t cells = std::size_t(w) * std::size_t(h);
    auto transform = [&](const TImage& image) {
        TArray t(w, h, TArray::kComplex);
        auto* c = reinterpret_cast<TGSComplex*>(t.Data());
        const float* v = image.GetData();
        const bool complex = image.IsComplex();
        for (std::size_t i = 0; i < cells; ++i)
            c[i] = complex ? TGSComplex(v[2 * i], v[2 * i + 1]) : TGSComplex(v[i], 0.0f);
        fftwf_plan plan = CachedFFTPlan(w, h, FFTW_FORWARD, fftwf_alignment_of(t.Data()) == 0);
        fftwf_execute_dft(plan, reinterpret_cast<fftwf_complex*>(c), reinterpret_cast<fftwf_complex*>(c));
        return t;
    };
    const TArray fa = transform(*a), fb = transform(*b);
    const auto* A = reinterpret_cast<const TGSComplex*>(fa.Data());
    const auto* B = reinterpret_cast<const TGSComplex*>(fb.Data());
    double still = 0, moved = 0, na = 0, nb = 0;
    for (int y = 0; y < h; ++y) {
        const int ky = y < (h + 1) / 2 ? y : y - h;
        for (int x = 0; x < w; ++x) {
            const int kx = x < (w + 1) / 2 ? x : x - w;
            const std::size_t i = std::size_t(y) * w + x;
            const std::complex<double> c = std::complex<double>(A[i]) * std::conj(std::complex<double>(B[i]));
            const double phase = 2.0 * M_PI * (kx * d.x / w + ky * d.y / h);
            still += c.real();
            moved += (c * std::polar(1.0, -phase)).real();
            na += std::norm(std::complex<double>(A[i]));
            nb += std::norm(std::complex<double>(B[i]));
        }
    }
    return na > 0 && nb > 0 ? (moved - still) / std::sqrt(na * nb) : -1.0;
}

// The median of the values (they are reordered).
double Median(std::vector<double>& v)
{
    const std::size_t m = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(m), v.end());
    if (v.size() % 2)
        return v[m];
    const double upper = v[m];
    return 0.5 * (upper + *std::max_element(v.begin(), v.begin() + std::ptrdiff_t(m)));
}

// Removes from the shifts of the measured images their median, per
// direction: a shift common to all images moves the exit wave with them and
// cannot be measured. The median, so that one image whose estimate failed
// does not move the others.
void RemoveCommonShift(std::vector<FPoint>& shifts, const std::vector<char>& measured)
{
    for (double FPoint::*axis : {&FPoint::x, &FPoint::y}) {
        std::vector<double> values;
        for (std::size_t k = 0; k < shifts.size(); ++k)
            if (measured[k])
                values.push_back(shifts[k].*axis);
        if (values.size() < 2)
            return;
        const double common = Median(values);
        for (std::size_t k = 0; k < shifts.size(); ++k)
            if (measured[k])
                shifts[k].*axis -= common;
    }
}

bool SmallShift(FPoint d) { return std::abs(d.x) <= 0.05 && std::abs(d.y) <= 0.05; }

} // namespace gschecks

std::vector<float> TGerchbergSaxtonRun::FocusSearchWeights() const
{
    // The share of the series' transfer that is phase contrast, raised to
    // the fourth power: about 1 where the images together fix the phase of
    // the wave, falling fast where most of them pass none (low frequencies
    // near focus). The zero frequency carries no focus.
    std::vector<double> phase(count, 0.0), total(count, 0.0);
    for (int j = 0; j < n; ++j) {
        const auto* t = reinterpret_cast<const TGSComplex*>(transfer[std::size_t(j)].Data());
        for (std::size_t i = 0; i < count; ++i) {
            phase[i] += double(t[i].imag()) * t[i].imag();
            total[i] += std::norm(t[i]);
        }
    }
    std::vector<float> weights(count, 0.0f);
    for (std::size_t i = 1; i < count; ++i)
        if (total[i] > 0.0) {
            const double share = phase[i] / total[i];
            weights[i] = float(share * share * share * share);
        }
    return weights;
}

int TGerchbergSaxtonRun::ApplyShiftRules(int k, FPoint d, bool backward)
{
    using namespace gschecks;
    const QString prefix = backward ? QStringLiteral("Comparing Back-Propagated Complex Waves: ")
                                    : QStringLiteral("Forward Propagation: ");
    if (SmallShift(d)) {
        sink.Log(prefix + (backward ? QStringLiteral("Shift for image %1 is less than 5/100 of a pixel in either "
                                                     "direction.. Ignoring\n")
                                    : QStringLiteral("Shift for image %1 is less than 5/100 of a pixel in either "
                                                     "direction.. Ignoring\n"))
                              .arg(k + 1));
        return 0;
    }
    const FPoint last = lastShift[std::size_t(k)];
    const bool large = (std::abs(d.x) > 10 || std::abs(d.y) > 10) &&
                       (std::abs(d.x) > 10 * std::abs(last.x) || std::abs(d.y) > 10 * std::abs(last.y));
    if (!gLargeShiftTestOff && large) {
        sink.Log(prefix + (backward ? QStringLiteral(" *** WARNING *** UNEXPECTED LARGE IMAGE SHIFT! Image # %1 (%2 , "
                                                     "%3) pixels - Ignoring\n")
                                    : QStringLiteral("*** WARNING *** UNEXPECTED LARGE IMAGE SHIFT! Image # %1 (%2 , "
                                                     "%3) pixels - Ignoring\n"))
                              .arg(k + 1)
                              .arg(d.x, 0, 'f', 4)
                              .arg(d.y, 0, 'f', 4));
        if (!gLargeShiftAsked) {
            gLargeShiftAsked = true;
            if (!sink.AskOkCancel(QStringLiteral("Image SHift is larger than expected. Cancel these warnings or "
                                                 "Continue treating these shifts as 'errors'"),
                                  true))
                gLargeShiftTestOff = true;
        }
        return 2;
    }
    sink.Log(prefix + QStringLiteral("Shifting Image # %1 by (%2 , %3) pixels\n")
                          .arg(k + 1)
                          .arg(d.x, 0, 'f', 4)
                          .arg(d.y, 0, 'f', 4));
    return 1;
}

void TGerchbergSaxtonRun::BackPropagationCheck(int k, TArray& u)
{
    using namespace gschecks;
    // The contributions are compared as complex waves: for a phase object
    // the modulus of one image's contribution holds little of the object,
    // and images on either side of focus give it with opposite contrast.
    if (k == 0) {
        sink.Log(QStringLiteral("Checking Alignment by Checking alignmnent of back-propagated exit wave for different "
                                "focii...\n"));
        reference = BoxWave(u, alignBox, r.sampling);
        cycleAlignment = true;
        checkedShift.assign(static_cast<std::size_t>(n), FPoint{});
        checked.assign(static_cast<std::size_t>(n), 0);
        checked[0] = 1; // the reference itself
        return;
    }
    if (!reference)
        return;
    std::unique_ptr<TImage> m = BoxWave(u, alignBox, r.sampling);
    if (backFlags[std::size_t(k)]) {
        FPoint d;
        bool clear = true;
        if (r.alignmentMethod == 0) {
            d = FindShiftByCrossCorrelation(ModulusOf(*reference).get(), ModulusOf(*m).get(), nullptr, nullptr, true);
        } else {
            std::unique_ptr<TImage> a = TaperedRegion(*reference, nullptr), b = TaperedRegion(*m, nullptr);
            const TCorrelationShift c = a && b ? MeasurePhaseCorrelationShift(*a, *b, r.phaseCorrelationCutoff, 0, 0)
                                               : TCorrelationShift{};
            std::optional<FPoint> shift;
            if (c.ok && c.peakToNoise >= kFocalSeriesReliablePeak)
                shift = UntaperedShiftNear(*reference, *m, c.shift,
                                           PhaseCorrelationMaker(r.phaseCorrelationCutoff, 0, 0));
            clear = shift.has_value();
            d = shift.value_or(c.shift);
        }
        if (!clear) {
            sink.Log(QStringLiteral("Comparing Back-Propagated Complex Waves: no clear correlation peak for image %1.. "
                                    "Ignoring\n")
                         .arg(k + 1));
            backFlags[std::size_t(k)] = 0;
        } else if (!SmallShift(d) && !(ShiftGain(*reference, *m, d) > 0)) {
            sink.Log(QStringLiteral("Comparing Back-Propagated Complex Waves: Shift for image %1 does not improve the "
                                    "fit.. Ignoring\n")
                         .arg(k + 1));
            backFlags[std::size_t(k)] = 0;
        } else {
            checkedShift[std::size_t(k)] = d;
            checked[std::size_t(k)] = 1;
        }
    }
    sink.StopRequested();
    // The running mean of the cropped contributions of images 0 .. k.
    auto* ref = reinterpret_cast<TGSComplex*>(reference->GetData());
    const auto* v = reinterpret_cast<const TGSComplex*>(m->GetData());
    const std::size_t cells = std::size_t(reference->Width()) * std::size_t(reference->Height());
    for (std::size_t i = 0; i < cells; ++i)
        ref[i] += (v[i] - ref[i]) / float(k + 1);
    reference->GetArray()->ResetCaches();
    if (k == n - 1) {
        reference.reset();
        ApplyCheckedShifts(true);
    }
}

std::optional<FPoint> TGerchbergSaxtonRun::ForwardShift(int k, TGSComplex* buffer)
{
    using namespace gschecks;
    TArray wave(w, h, TArray::kComplex);
    auto* c = reinterpret_cast<TGSComplex*>(wave.Data());
    const float scale = float(1.0 / double(count));
    for (std::size_t i = 0; i < count; ++i)
        c[i] = buffer[i] * scale;
    std::unique_ptr<TImage> m1 = BoxModulus(wave, alignBox, r.sampling);
    std::unique_ptr<TImage> m2 = BoxPart(*amplitudes[std::size_t(k)], alignBox, r.sampling);
    const FPoint d =
        r.alignmentMethod == 0
            ? FindShiftByCrossCorrelation(m1.get(), m2.get(), nullptr, nullptr, true)
            : FindShiftByPhaseCorrelation(m1.get(), m2.get(), nullptr, nullptr, r.phaseCorrelationCutoff, 0, 0);
    sink.StopRequested();
    if (!SmallShift(d) && !(ShiftGain(*m1, *m2, d) > 0)) {
        sink.Log(QStringLiteral("Forward Propagation: Shift for image %1 does not improve the fit.. Ignoring\n")
                     .arg(k + 1));
        return std::nullopt;
    }
    return d;
}

void TGerchbergSaxtonRun::ForwardChecks()
{
    using namespace gschecks;
    checkedShift.assign(static_cast<std::size_t>(n), FPoint{});
    checked.assign(static_cast<std::size_t>(n), 0);
    TArray& buffer = scratch[0];
    auto* b = reinterpret_cast<TGSComplex*>(buffer.Data());
    fftwf_plan inverse = CachedFFTPlan(w, h, FFTW_BACKWARD, fftwf_alignment_of(buffer.Data()) == 0);
    for (int k = 0; k < n; ++k) {
        if (!forwardFlags[std::size_t(k)])
            continue;
        ImageWaveTransform(k, b);
        fftwf_execute_dft(inverse, reinterpret_cast<fftwf_complex*>(b), reinterpret_cast<fftwf_complex*>(b));
        const std::optional<FPoint> d = ForwardShift(k, b);
        if (!d) {
            forwardFlags[std::size_t(k)] = 0;
            continue;
        }
        checkedShift[std::size_t(k)] = *d;
        checked[std::size_t(k)] = 1;
    }
    ApplyCheckedShifts(false);
}

void TGerchbergSaxtonRun::ApplyCheckedShifts(bool backward)
{
    using namespace gschecks;
    // A shift common to all images moves the exit wave with them and does not
    // change the fit: left in, the errors of the estimates added up from pass
    // to pass, and a drift-free series wandered off by half a pixel and more,
    // every image the same way. The series keeps the mean position the
    // initial alignment gave it.
    RemoveCommonShift(checkedShift, checked);
    bool moved = false;
    for (int k = 0; k < n; ++k) {
        if (!checked[std::size_t(k)])
            continue;
        FPoint d = checkedShift[std::size_t(k)];
        if (r.integerPixelShifts)
            d = {double(RoundToInt(d.x)), double(RoundToInt(d.y))};
        const int rule = ApplyShiftRules(k, d, backward);
        if (rule == 1) {
            amplitudes[std::size_t(k)]->Shift(float(d.x), float(d.y));
            accumulated[std::size_t(k)].x += d.x;
            accumulated[std::size_t(k)].y += d.y;
            lastShift[std::size_t(k)] = backward ? d : accumulated[std::size_t(k)];
            moved = true;
        } else if (backward && rule == 0) {
            backFlags[std::size_t(k)] = 0;
        } else if (!backward) {
            forwardFlags[std::size_t(k)] = 0;
        }
    }
    if (moved)
        PrepareMeasuredSums();
}

bool TGerchbergSaxtonRun::SearchFocus()
{
    // Each unlocked image's focus in 1 A steps, downwards first, while the
    // misfit of its computed amplitude falls; at most 40 trials; then the
    // minimum between the best step and its neighbours by a parabola.
    //
    // The misfit is taken on the frequencies at which the series fixes the
    // exit wave's phase (FocusSearchWeights): where every image transfers
    // little phase contrast, the wave of a run still converging is too weak,
    // and an image would make up for that with a larger defocus, which
    // stretched the series away from focus by up to half its step. The
    // amplitudes are compared as they are, not rescaled to equal contrast:
    // near focus the contrast is what changes with the focus.
    //
    // The images are searched side by side, one trial each per round, so
    // that the stop button is served between rounds: a stopped search ends
    // every image at the best focus it has tried.
    struct TSearch {
        enum State { kStart, kTrial, kBelow, kAbove, kDone };
        State state = kStart;
        float start = 0, best = 0, step = -1.0f;
        double bestMisfit = 0;
        double below = -1.0, above = -1.0; // misfits beside the best step, when known
        int trials = 0;
        bool locked = false;
    };
    std::vector<TSearch> found(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        TSearch& s = found[std::size_t(k)];
        s.start = s.best = r.imageFocus[std::size_t(k)];
        s.locked = k < int(r.focusLocked.size()) && r.focusLocked[std::size_t(k)];
        if (s.locked)
            s.state = TSearch::kDone;
    }
    const int workers = std::min(n, std::max(1, UsableThreadCount()));
    const float scale = float(1.0 / double(count));
    const TGSComplex* spec = reinterpret_cast<const TGSComplex*>(spectrum->Data());
    const std::vector<float> weights = FocusSearchWeights();
    const std::vector<float> window = gschecks::BoxWindow(w, h, compareBox);
    std::vector<TArray> buffers;
    buffers.reserve(static_cast<std::size_t>(workers));
    for (int i = 0; i < workers; ++i)
        buffers.emplace_back(w, h, TArray::kComplex);
    std::vector<std::vector<TGSComplex>> tables(static_cast<std::size_t>(workers), std::vector<TGSComplex>(count));
    // |IFFT(Psi T)| against the measured amplitude of image k inside the
    // comparison box (tapered at its edges), its mean difference dropped,
    // summed over the weighted frequencies; in the buffers of one band.
    auto misfitOf = [&](int band, int k, const TGSComplex* transferFunction) {
        TArray& buf = buffers[std::size_t(band)];
        auto* b = reinterpret_cast<TGSComplex*>(buf.Data());
        const bool aligned = fftwf_alignment_of(buf.Data()) == 0;
        const float* measured = amplitudes[std::size_t(k)]->GetData();
        for (std::size_t i = 0; i < count; ++i)
            b[i] = transferFunction[i] * spec[i];
        fftwf_execute_dft(CachedFFTPlan(w, h, FFTW_BACKWARD, aligned), reinterpret_cast<fftwf_complex*>(b),
                          reinterpret_cast<fftwf_complex*>(b));
        double sum = 0.0, weight = 0.0;
        for (std::size_t i = 0; i < count; ++i) {
            const float d = GSModulus(b[i]) * scale - measured[i];
            b[i] = TGSComplex(d, 0.0f);
            sum += double(d) * window[i];
            weight += window[i];
        }
        const float mean = weight > 0.0 ? float(sum / weight) : 0.0f;
        for (std::size_t i = 0; i < count; ++i)
            b[i] = TGSComplex((b[i].real() - mean) * window[i], 0.0f);
        fftwf_execute_dft(CachedFFTPlan(w, h, FFTW_FORWARD, aligned), reinterpret_cast<fftwf_complex*>(b),
                          reinterpret_cast<fftwf_complex*>(b));
        double misfit = 0.0;
        for (std::size_t i = 0; i < count; ++i)
            misfit += double(weights[i]) * double(std::norm(b[i]));
        return misfit / (double(count) * double(count));
    };
    // The minimum between the best step and its neighbours by a parabola.
    auto refine = [](TSearch& s) {
        if (s.below < 0.0) {
            s.state = TSearch::kBelow;
            return;
        }
        if (s.above < 0.0) {
            s.state = TSearch::kAbove;
            return;
        }
        const double curvature = s.below - 2.0 * s.bestMisfit + s.above;
        if (curvature > 0.0)
            s.best += float(std::clamp(0.5 * (s.below - s.above) / curvature, -0.5, 0.5));
        s.state = TSearch::kDone;
    };
    // One trial of image k.
    auto trial = [&](int band, int k) {
        TSearch& s = found[std::size_t(k)];
        if (s.state == TSearch::kStart) {
            s.bestMisfit = misfitOf(band, k, reinterpret_cast<const TGSComplex*>(transfer[std::size_t(k)].Data()));
            s.state = TSearch::kTrial;
            return;
        }
        const float focus = s.state == TSearch::kTrial   ? s.best + s.step
                            : s.state == TSearch::kBelow ? s.best - 1.0f
                                                         : s.best + 1.0f;
        std::vector<TGSComplex>& t = tables[std::size_t(band)];
        ComputeLensTransferFunction(lens, focus, t.data());
        const double misfit = misfitOf(band, k, t.data());
        if (s.state == TSearch::kBelow) {
            s.below = misfit;
            refine(s);
            return;
        }
        if (s.state == TSearch::kAbove) {
            s.above = misfit;
            refine(s);
            return;
        }
        if (misfit < s.bestMisfit) {
            (s.step < 0 ? s.above : s.below) = s.bestMisfit;
            (s.step < 0 ? s.below : s.above) = -1.0;
            s.bestMisfit = misfit;
            s.best = focus;
        } else {
            (s.step < 0 ? s.below : s.above) = misfit;
            if (!(s.best == s.start && s.step < 0)) {
                refine(s);
                return;
            }
            s.step = 1.0f;
        }
        // At most 40 trials: a misfit still falling then keeps the start.
        if (++s.trials == 40) {
            s.best = s.start;
            s.state = TSearch::kDone;
        }
    };
    std::vector<int> active;
    while (true) {
        active.clear();
        for (int k = 0; k < n; ++k)
            if (found[std::size_t(k)].state != TSearch::kDone)
                active.push_back(k);
        if (active.empty())
            break;
        RunInBands(int(active.size()), std::min(workers, int(active.size())), [&](int band, int begin, int end) {
            for (int i = begin; i < end; ++i)
                trial(band, active[std::size_t(i)]);
        });
        StopNote();
        if (stopNoted)
            for (int k : active)
                found[std::size_t(k)].state = TSearch::kDone;
    }
    std::vector<QString> lines(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        const TSearch& s = found[std::size_t(k)];
        lines[std::size_t(k)] = s.locked ? QString::asprintf("Focus fixed at %.0f\n", s.start)
                                         : QString::asprintf("Looking for Optimum focus for image # %d (%.0f)..."
                                                             "Found Optimum focus at %.0f\n",
                                                             k + 1, s.start, s.best);
    }
    // A change of every focus by the same amount is matched by the exit
    // wave propagated by as much: the series cannot measure it, and the
    // searches' common part is left out so that the series' mean focus stays.
    double common = 0.0;
    int searched = 0;
    for (int k = 0; k < n; ++k)
        if (!(k < int(r.focusLocked.size()) && r.focusLocked[std::size_t(k)])) {
            common += found[std::size_t(k)].best - r.imageFocus[std::size_t(k)];
            ++searched;
        }
    if (searched > 1) {
        common /= searched;
        for (int k = 0; k < n; ++k)
            if (!(k < int(r.focusLocked.size()) && r.focusLocked[std::size_t(k)]))
                found[std::size_t(k)].best -= float(common);
    }
    double change = 0;
    for (int k = 0; k < n; ++k) {
        sink.Log(lines[std::size_t(k)]);
        focusList[std::size_t(k)] = found[std::size_t(k)].best;
        change += std::abs(found[std::size_t(k)].best - r.imageFocus[std::size_t(k)]);
    }
    // The foci are found against the current exit wave, so they carry its
    // errors: when it still misses the images by a fifth of their contrast
    // and more (a chi-square above 4), the log says so. A series close to
    // Gaussian focus with little spherical aberration fixes the wave's low
    // frequencies poorly; its foci came out stretched by 2-4 A.
    if (previousChi > 4.0f)
        sink.Log(QString::asprintf("Focus search: the exit wave still misses the images by %.0f %% of their contrast "
                                   "(rms), and the focus values found from it may be off by a few Angstrom, most at "
                                   "the ends of the series.\n",
                                   10.0 * std::sqrt(double(previousChi))));
    const double average = change / n;
    const bool stopped = stopNoted || sink.StopRequested();
    if (average > 1.0 && !stopped) {
        sink.Log(QString::asprintf("Average Focus Change is %.0f\n", average));
        if (cycle < r.numCycles) {
            sink.Log(QStringLiteral(" *** Assigning new values for focus and starting over again ***\n"));
            sink.Log(QStringLiteral("Re-Computing CTFs....\n"));
            for (int k = 0; k < n; ++k)
                r.imageFocus[std::size_t(k)] = focusList[std::size_t(k)];
            BuildTransferFunctions(true);
            SumWeights();
            PropagateExitWaveToImages();
            focusRestarts.push_back(cycle);
            return true;
        }
        return false;
    }
    focusSearchActive = false;
    return false;
}

void TGerchbergSaxtonRun::ResetCycleState()
{
    cycle = 0;
    previousChi = -1;
    lastDelta = 0;
    haveDelta = false;
    increases = 0;
    damping = 1.0f;
    continueCycle = true;
    cycleAlignment = false;
    backCheck = false;
    rescaled = false;
    firstNonLinear = true;
    userContinued = false;
    r.numCycles = cyclesAtStart;
}

void TGerchbergSaxtonRun::CheckFoundFoci()
{
    // A search finds each focus against the wave of the moment, and the
    // wave then fits itself to the foci: on images the run's linear imaging
    // does not reproduce exactly (a calculated crystal series imaged with
    // partial coherence, a tenth of its contrast apart) the foci found made
    // up for that misfit and, used from then on, could fit the series worse
    // than its own foci. So the focus values the search reports are judged
    // by the reconstruction they give against the one the starting values
    // give: the same cycles from the same start, the starting values kept
    // when they end with the lower chi-square.
    if (!cycleStart)
        return;
    const std::unique_ptr<TCycleStart> start = std::move(cycleStart);
    auto same = [this](const std::vector<float>& a, const std::vector<float>& b) {
        for (int k = 0; k < n; ++k)
            if (std::abs(a[std::size_t(k)] - b[std::size_t(k)]) >= 0.5f)
                return false;
        return true;
    };
    // The foci the exit wave was last iterated with: a search after the
    // last cycle assigns foci no iteration used.
    const std::vector<float> used =
        iteratedFocus.size() == std::size_t(n) ? iteratedFocus
                                               : std::vector<float>(r.imageFocus.begin(), r.imageFocus.begin() + n);
    const std::vector<float> found = focusList;
    if (same(used, found) && same(used, start->focus))
        return;
    if (stopNoted || sink.StopRequested()) {
        sink.Log(QStringLiteral("\nThe run was stopped: the focus values found are not checked against the starting "
                                "ones.\n"));
        return;
    }
    // A pass's outcome: what the results are made of.
    struct TPass {
        bool made = false;
        float chi = 0;
        std::vector<float> focus;
        TImageList amplitudes;
        std::vector<std::unique_ptr<TImage>> kept;
        std::unique_ptr<TArray> spectrum, exitWave;
        bool current = false, nonLinear = false;
        std::vector<FPoint> accumulated, overall, lastShift;
    };
    auto keep = [this](TPass& p, const std::vector<float>& focus) {
        p.made = true;
        p.chi = ExitWaveChiSquare();
        p.focus = focus;
        p.amplitudes = std::move(amplitudes);
        p.kept = std::move(kept);
        p.spectrum = std::move(spectrum);
        p.exitWave = std::move(exitWave);
        p.current = exitWaveCurrent;
        p.nonLinear = nonLinear;
        p.accumulated = accumulated;
        p.overall = overall;
        p.lastShift = lastShift;
    };
    // The same cycles from the start with the given foci; false when the
    // pass could not run to its end.
    auto pass = [&](TPass& p, const std::vector<float>& focus, bool restarts, const QString& title) {
        sink.Log(title);
        amplitudes.clear();
        for (const auto& a : start->amplitudes)
            amplitudes.push_back(std::make_unique<TImage>(*a));
        accumulated = start->accumulated;
        overall = start->overall;
        std::copy(focus.begin(), focus.end(), r.imageFocus.begin());
        BuildTransferFunctions(true);
        SumWeights();
        ResetCycleState();
        focusSearchActive = false;
        checkingFoci = true;
        replayRestarts = restarts;
        extensionsLeft = extensions;
        scratch.clear();
        kept.clear();
        const bool ran = SetUpIterations() && (RunCycles(), true) && !stopNoted && !sink.StopRequested();
        checkingFoci = false;
        if (ran)
            keep(p, focus);
        return ran;
    };
    TPass first, withFound, withStart;
    // The first pass's wave is judged with the foci it was made with.
    std::copy(used.begin(), used.end(), r.imageFocus.begin());
    BuildTransferFunctions(true);
    keep(first, used);
    TPass* foundPass = same(found, used) ? &first : nullptr;
    TPass* startPass = same(start->focus, used) ? &first : same(start->focus, found) ? nullptr : &withStart;
    bool complete = true;
    if (!foundPass) {
        complete = pass(withFound, found, true,
                        QStringLiteral("\n*** Checking the focus values found: the same cycles with them ***\n"));
        foundPass = &withFound;
    }
    if (complete && startPass == &withStart)
        complete = pass(withStart, start->focus, false,
                        QStringLiteral("\n*** Checking the focus values found: the same cycles with the starting "
                                       "ones ***\n"));
    // The starting values are the user's: the foci found replace them only
    // where they fit clearly better, by more than the one per cent the
    // measures of fit disagreed by on such series.
    TPass* chosen = &first;
    if (complete) {
        chosen = foundPass;
        if (startPass && !(foundPass->chi < 0.99f * startPass->chi))
            chosen = startPass;
    }
    // The chosen pass back in place.
    amplitudes = std::move(chosen->amplitudes);
    kept = std::move(chosen->kept);
    spectrum = std::move(chosen->spectrum);
    exitWave = std::move(chosen->exitWave);
    exitWaveCurrent = chosen->current;
    nonLinear = chosen->nonLinear;
    accumulated = chosen->accumulated;
    overall = chosen->overall;
    lastShift = chosen->lastShift;
    previousChi = chosen->chi;
    r.numCycles = cyclesAtStart;
    std::copy(chosen->focus.begin(), chosen->focus.end(), r.imageFocus.begin());
    focusList = chosen->focus;
    BuildTransferFunctions(true);
    SumWeights();
    if (!complete)
        sink.Log(QStringLiteral("\nThe check of the focus values found was stopped: the run ends with the focus "
                                "values its cycles used.\n"));
    else if (chosen == startPass)
        sink.Log(QString::asprintf("\nThe focus values found fit the images no better than the starting ones "
                                   "(chi-square %f against %f): the starting values are kept.\n",
                                   double(foundPass->chi), double(startPass->chi)));
    else if (startPass)
        sink.Log(QString::asprintf("\nThe focus values found fit the images better than the starting ones "
                                   "(chi-square %f against %f).\n",
                                   double(foundPass->chi), double(startPass->chi)));
}
