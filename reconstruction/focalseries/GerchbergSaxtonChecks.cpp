// Gerchberg-Saxton shift checks (on the back-propagated contributions and on
// the forward-propagated waves) and the focus search between cycles.
#include "reconstruction/focalseries/GerchbergSaxtonRun.h"

#include <algorithm>
#include <cmath>

#include "analysis/alignment/ShiftEstimation.h"
#include "core/Rounding.h"
#include "core/platform/ProcessorCount.h"
#include "fileformats/open/TIERecord.h"
#include "image/CalibrationUnit.h"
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
            d[std::size_t(y) * bw + x] = std::abs(c[std::size_t(y + box.top) * wave.Width() + x + box.left]);
    out->GetArray()->ResetCaches();
    out->SetScale(sampling, sampling);
    out->SetCalibrationUnit(kUnitAngstrom);
    out->UpdateUnitStrings();
    return out;
}

std::unique_ptr<TImage> BoxPart(const TImage& image, const TIntRect& box, float sampling)
{
    const QRect region(box.left, box.top, box.right - box.left, box.bottom - box.top);
    auto out = std::make_unique<TImage>(image, &region);
    out->SetScale(sampling, sampling);
    out->SetCalibrationUnit(kUnitAngstrom);
    out->UpdateUnitStrings();
    return out;
}

// A complex array shifted as TImage::Shift shifts an image.
void ShiftArray(TArray& a, float dx, float dy)
{
    TImage image(a, 90.0f);
    image.Shift(dx, dy);
    std::copy(image.GetData(), image.GetData() + a.FloatCount(), a.Data());
}

} // namespace gschecks

int TGerchbergSaxtonRun::ApplyShiftRules(int k, FPoint d, bool backward)
{
    using namespace gschecks;
    const QString prefix = backward ? QStringLiteral("Comparing Back-Propagated Complex Waves: ")
                                    : QStringLiteral("Forward Propagation: ");
    if (std::abs(d.x) <= 0.05 && std::abs(d.y) <= 0.05) {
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
    if (k == 0) {
        sink.Log(QStringLiteral("Checking Alignment by Checking alignmnent of back-propagated exit wave for different "
                                "focii...\n"));
        reference = BoxModulus(u, alignBox, r.sampling);
        cycleAlignment = true;
        return;
    }
    if (!reference)
        return;
    std::unique_ptr<TImage> m = BoxModulus(u, alignBox, r.sampling);
    if (backFlags[std::size_t(k)]) {
        FPoint d = r.alignmentMethod == 0
                       ? FindShiftByCrossCorrelation(reference.get(), m.get(), nullptr, nullptr, true)
                       : FindShiftByPhaseCorrelation(reference.get(), m.get(), nullptr, nullptr, r.phaseCorrelationCutoff,
                                                     r.imageFocus[std::size_t(k)] - r.imageFocus[std::size_t(k - 1)],
                                                     lambda);
        if (r.integerPixelShifts)
            d = {double(RoundToInt(d.x)), double(RoundToInt(d.y))};
        const int rule = ApplyShiftRules(k, d, true);
        if (rule == 1) {
            m->Shift(float(d.x), float(d.y));
            amplitudes[std::size_t(k)]->Shift(float(d.x), float(d.y));
            ShiftArray(u, float(d.x), float(d.y));
            accumulated[std::size_t(k)].x += d.x;
            accumulated[std::size_t(k)].y += d.y;
            lastShift[std::size_t(k)] = d;
            PrepareMeasuredSums();
        } else if (rule == 0) {
            backFlags[std::size_t(k)] = 0;
        }
    }
    sink.StopRequested();
    // The running mean of the cropped amplitudes of images 0 .. k.
    float* ref = reference->GetData();
    const float* v = m->GetData();
    const std::size_t cells = std::size_t(reference->Width()) * std::size_t(reference->Height());
    for (std::size_t i = 0; i < cells; ++i)
        ref[i] += (v[i] - ref[i]) / float(k + 1);
    reference->GetArray()->ResetCaches();
    if (k == n - 1)
        reference.reset();
}

void TGerchbergSaxtonRun::ForwardCheck(int k, TGSComplex* buffer)
{
    using namespace gschecks;
    TArray wave(w, h, TArray::kComplex);
    auto* c = reinterpret_cast<TGSComplex*>(wave.Data());
    const float scale = float(1.0 / double(count));
    for (std::size_t i = 0; i < count; ++i)
        c[i] = buffer[i] * scale;
    std::unique_ptr<TImage> m1 = BoxModulus(wave, alignBox, r.sampling);
    std::unique_ptr<TImage> m2 = BoxPart(*amplitudes[std::size_t(k)], alignBox, r.sampling);
    FPoint d = r.alignmentMethod == 0
                   ? FindShiftByCrossCorrelation(m1.get(), m2.get(), nullptr, nullptr, true)
                   : FindShiftByPhaseCorrelation(m1.get(), m2.get(), nullptr, nullptr, r.phaseCorrelationCutoff, 0, 0);
    if (r.integerPixelShifts)
        d = {double(RoundToInt(d.x)), double(RoundToInt(d.y))};
    const int rule = ApplyShiftRules(k, d, false);
    if (rule == 1) {
        amplitudes[std::size_t(k)]->Shift(float(d.x), float(d.y));
        accumulated[std::size_t(k)].x += d.x;
        accumulated[std::size_t(k)].y += d.y;
        lastShift[std::size_t(k)] = accumulated[std::size_t(k)];
        PrepareMeasuredSums();
    } else {
        forwardFlags[std::size_t(k)] = 0;
    }
    sink.StopRequested();
}

bool TGerchbergSaxtonRun::SearchFocus()
{
    // Each unlocked image's focus in 1 A steps, downwards first, while the
    // chi-square of its computed amplitude falls; at most 40 trials, the
    // best focus found kept.
    struct TSearch {
        float best = 0;
        QString log;
    };
    std::vector<TSearch> found(static_cast<std::size_t>(n));
    const int workers = std::min(n, std::max(1, UsableThreadCount()));
    const float scale = float(1.0 / double(count));
    const TGSComplex* spec = reinterpret_cast<const TGSComplex*>(spectrum->Data());
    RunInBands(n, workers, [&](int, int begin, int end) {
        TArray buf(w, h, TArray::kComplex);
        std::vector<TGSComplex> t(count);
        std::vector<float> a(count);
        fftwf_plan plan = CachedFFTPlan(w, h, FFTW_BACKWARD, fftwf_alignment_of(buf.Data()) == 0);
        for (int k = begin; k < end; ++k) {
            TSearch& s = found[std::size_t(k)];
            const float start = r.imageFocus[std::size_t(k)];
            s.best = start;
            if (k < int(r.focusLocked.size()) && r.focusLocked[std::size_t(k)]) {
                s.log = QString::asprintf("Focus fixed at %.0f\n", start);
                continue;
            }
            auto chiAt = [&](const TGSComplex* transfer) {
                auto* b = reinterpret_cast<TGSComplex*>(buf.Data());
                for (std::size_t i = 0; i < count; ++i)
                    b[i] = transfer[i] * spec[i];
                fftwf_execute_dft(plan, reinterpret_cast<fftwf_complex*>(b), reinterpret_cast<fftwf_complex*>(b));
                for (std::size_t i = 0; i < count; ++i)
                    a[i] = std::abs(b[i]) * scale;
                TGSChiSums sums = SumsOf(a.data(), amplitudes[std::size_t(k)]->GetData());
                const TGSChiSums& m = measuredSums[std::size_t(k)];
                sums.b = m.b;
                sums.bb = m.bb;
                sums.rb = m.rb;
                sums.rbb = m.rbb;
                sums.rn = m.rn;
                sums.n = m.n;
                return GSChiSquareFromSums(sums);
            };
            double bestChi = chiAt(reinterpret_cast<const TGSComplex*>(transfer[std::size_t(k)].Data()));
            s.log = QString::asprintf("Looking for Optimum focus for image # %d (%.0f)...", k + 1, start);
            float step = -1.0f;
            for (int trials = 0; trials < 40; ++trials) {
                const float trial = s.best + step;
                ComputeLensTransferFunction(lens, trial, t.data());
                const double chi = chiAt(t.data());
                if (chi < bestChi) {
                    bestChi = chi;
                    s.best = trial;
                } else if (s.best == start && step < 0) {
                    step = 1.0f;
                } else {
                    break;
                }
            }
            s.log += QString::asprintf("Found Optimum focus at %.0f\n", s.best);
        }
    });
    double change = 0;
    for (int k = 0; k < n; ++k) {
        sink.Log(found[std::size_t(k)].log);
        focusList[std::size_t(k)] = found[std::size_t(k)].best;
        change += std::abs(found[std::size_t(k)].best - r.imageFocus[std::size_t(k)]);
    }
    const double average = change / n;
    const bool stopped = sink.StopRequested();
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
            return true;
        }
        return false;
    }
    focusSearchActive = false;
    return false;
}
