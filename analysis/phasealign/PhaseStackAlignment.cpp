#include "analysis/phasealign/PhaseStackAlignment.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "analysis/symmetry/PlaneGroupAnalysis.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/TLattice.h"
#include "stack/TImageStack.h"

namespace {

constexpr double kPhaseAlignPi = 3.14159265358979323846;

// A phase change wrapped once into [-pi, pi]: the phases read lie in it.
double PhaseAlignWrap(double d)
{
    if (d > kPhaseAlignPi)
        return d - 2.0 * kPhaseAlignPi;
    if (d < -kPhaseAlignPi)
        return d + 2.0 * kPhaseAlignPi;
    return d;
}

// The phase change of one reflection between two images: d = u dx + v dy
// (wrapped into [-pi, pi]), weight wt; low for the first shell (|h|, |k| <= 1).
struct TPhaseAlignChange {
    double u, v, d, wt;
    bool low;
};

// Weighted least squares of d = u dx + v dy over the changes taken; false
// when they do not span the plane.
bool PhaseAlignLeastSquares(const std::vector<TPhaseAlignChange>& changes, const std::vector<double>& d,
                            const std::vector<bool>& take, double* dx, double* dy)
{
    double a11 = 0, a12 = 0, a22 = 0, b1 = 0, b2 = 0;
    for (std::size_t j = 0; j < changes.size(); ++j) {
        if (!take[j])
            continue;
        const TPhaseAlignChange& c = changes[j];
        a11 += c.wt * c.u * c.u, a12 += c.wt * c.u * c.v, a22 += c.wt * c.v * c.v;
        b1 += c.wt * c.u * d[j], b2 += c.wt * c.v * d[j];
    }
    const double dd = a11 * a22 - a12 * a12;
    if (!(std::fabs(dd) > 1e-12 * std::max(1.0, a11 * a22)))
        return false;
    *dx = (a22 * b1 - a12 * b2) / dd;
    *dy = (a11 * b2 - a12 * b1) / dd;
    return true;
}

// The shift from the phase changes. A higher order's change passes pi for a
// shift of N / (2 |g|) pixels and is then read wrapped; in a real image
// some lattice points carry noise (scan streaks) rather than a reflection.
// So the first shell gives a first shift; then, twice, every change is
// unwrapped to lie nearest its prediction from the last fit, and those a
// third of pi or more off it are left out of the next.
bool SolvePhaseAlignShift(const std::vector<TPhaseAlignChange>& changes, double* dx, double* dy)
{
    const std::size_t n = changes.size();
    std::vector<double> d(n);
    std::vector<bool> take(n);
    for (std::size_t j = 0; j < n; ++j) {
        d[j] = changes[j].d;
        take[j] = changes[j].low;
    }
    double x = 0.0, y = 0.0;
    if (!PhaseAlignLeastSquares(changes, d, take, &x, &y)) {
        take.assign(n, true);
        if (!PhaseAlignLeastSquares(changes, d, take, &x, &y))
            return false;
    }
    // Twice: unwrap around the last fit, keep what agrees with it, fit again.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t j = 0; j < n; ++j) {
            const double predicted = changes[j].u * x + changes[j].v * y;
            const double off = PhaseAlignWrap(changes[j].d - predicted);
            d[j] = predicted + off;
            take[j] = std::fabs(off) < kPhaseAlignPi / 3.0;
        }
        double fx = x, fy = y;
        if (!PhaseAlignLeastSquares(changes, d, take, &fx, &fy))
            break;
        x = fx, y = fy;
    }
    *dx = x;
    *dy = y;
    return true;
}

} // namespace

std::unique_ptr<TImage> PhaseAlignTransform(const TImage& image)
{
    auto copy = std::make_unique<TImage>(image);
    copy->Mask(kHanningMask, 0, 0);
    copy->FFT();
    if (!copy->HasPixels() || !copy->IsComplex())
        return nullptr;
    return copy;
}

std::unique_ptr<TPlaneGroupAnalysisData> PhaseAlignRecord(TImage& transform, const TPhaseAlignLattice& l)
{
    const TLattice lattice(FPoint{double(transform.Width() / 2), double(transform.Height() / 2)}, FPoint{l.ax, l.ay},
                           FPoint{l.bx, l.by});
    return std::make_unique<TPlaneGroupAnalysisData>(transform, lattice, false);
}

std::vector<TPhaseAlignReflection> PhaseAlignReflections(const TPlaneGroupAnalysisData& record,
                                                         const TPhaseAlignLattice& l)
{
    std::vector<TPhaseAlignReflection> found;
    const int n = record.Side();
    // One half plane of indices: the Friedel mates carry no more.
    for (int k = 0; k <= n / 2 - 2; ++k)
        for (int h = k == 0 ? 1 : 1 - n / 2; h <= n / 2 - 2; ++h) {
            const float amplitude = record.Amplitude(h, k);
            if (!(amplitude > 0.0f))
                continue;
            TPhaseAlignReflection r;
            r.h = h, r.k = k;
            r.gx = h * l.ax + k * l.bx, r.gy = h * l.ay + k * l.by;
            if (l.radius > 0.0 && std::hypot(r.gx, r.gy) > l.radius)
                continue;
            r.amplitude = amplitude;
            r.phase = record.Phase(h, k);
            found.push_back(r);
        }
    // Strongest first; equal amplitudes keep their order.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.amplitude > b.amplitude; });
    return found;
}

bool MeasurePhaseAlignShifts(const std::vector<TImage*>& transforms, const TPhaseAlignLattice& l,
                             TPhaseAlignType type, bool details, TPhaseAlignResult* result, QString* message)
{
    *result = TPhaseAlignResult{};
    if (transforms.empty() || !transforms[0]) {
        *message = QStringLiteral("There is no image to align");
        return false;
    }
    const double det = l.ax * l.by - l.ay * l.bx;
    if (!(std::fabs(det) > 1e-6 * std::hypot(l.ax, l.ay) * std::hypot(l.bx, l.by)) || det == 0.0) {
        *message = QStringLiteral("The lattice vectors are parallel: define the lattice again");
        return false;
    }
    TImage& first = *transforms[0];
    const int w = first.Width(), h = first.Height();
    const std::unique_ptr<TPlaneGroupAnalysisData> firstRecord = PhaseAlignRecord(first, l);
    std::vector<TPhaseAlignReflection> refl = PhaseAlignReflections(*firstRecord, l);
    // The details list every reflection found; the unit type then uses two of them.
    const std::vector<TPhaseAlignReflection> found = refl;
    if (type == TPhaseAlignType::UnitReflections) {
        std::vector<TPhaseAlignReflection> unit;
        for (const int want : {0, 1}) {
            auto it = std::find_if(refl.begin(), refl.end(),
                                   [&](const auto& r) { return r.h == 1 - want && r.k == want; });
            if (it == refl.end()) {
                *message = QStringLiteral("The reflection [%1] was not found in the first image")
                               .arg(want == 0 ? QStringLiteral("1,0") : QStringLiteral("0,1"));
                return false;
            }
            unit.push_back(*it);
        }
        refl = unit;
    } else if (type == TPhaseAlignType::StrongPeaks && refl.size() / 2 > 4) {
        refl.resize(refl.size() - refl.size() / 2);
    }
    if (type != TPhaseAlignType::UnitReflections) {
        // Two reflections that span the plane are the least the shift needs.
        bool spans = false;
        for (std::size_t j = 1; j < refl.size() && !spans; ++j)
            spans = std::fabs(refl[0].gx * refl[j].gy - refl[0].gy * refl[j].gx) > 0.5;
        if (!spans) {
            *message = QStringLiteral("Too few lattice reflections were found in the first image: %1")
                           .arg(refl.size());
            return false;
        }
    }
    result->reflections = refl;
    QString& log = result->log;
    if (details) {
        log += QStringLiteral("// Reflections found --------------------------\n");
        for (const auto& r : type == TPhaseAlignType::UnitReflections ? found : refl)
            log += QString::asprintf(" h = %d , k = %d, amplitude = %.4f, phase = %.4f\n", r.h, r.k, r.amplitude,
                                     r.phase);
        log += QStringLiteral("\n\n");
        const struct {
            int h, k;
            const char* name;
        } lows[] = {{1, 0, "[1,0]"}, {0, 1, "[0,1]"}, {1, 1, "[1,1]"}, {-1, 1, "[-1,1]"}};
        for (const auto& r : lows) {
            log += QString::asprintf("Reflection %s: Gx = %.2f ,Gy = %.2f\n", r.name, r.h * l.ax + r.k * l.bx,
                                     r.h * l.ay + r.k * l.by);
            log += QString::asprintf("Reflection %s: Amplitude = %.2f ,Phase = %.4f\n\n", r.name,
                                     double(firstRecord->Amplitude(r.h, r.k)), double(firstRecord->Phase(r.h, r.k)));
        }
    }
    const std::size_t count = transforms.size();
    result->dx.assign(count, 0.0);
    result->dy.assign(count, 0.0);
    std::vector<double> previous(refl.size());
    std::vector<bool> known(refl.size(), true);
    for (std::size_t j = 0; j < refl.size(); ++j)
        previous[j] = refl[j].phase;
    for (std::size_t i = 1; i < count; ++i) {
        TImage* t = transforms[i];
        if (!t || t->Width() != w || t->Height() != h || !t->IsComplex()) {
            *message = QStringLiteral("The images of the stack differ in size");
            return false;
        }
        if (details)
            log += QString::asprintf("******** \nImage %d: \n********\n", int(i));
        const std::unique_ptr<TPlaneGroupAnalysisData> record = PhaseAlignRecord(*t, l);
        const bool unit = type == TPhaseAlignType::UnitReflections;
        if (details && unit)
            for (const auto& r : refl)
                log += QString::asprintf("Reflection [%d,%d]: Amplitude = %.2f ,Phase = %.4f\n", r.h, r.k,
                                         double(record->Amplitude(r.h, r.k)), double(record->Phase(r.h, r.k)));
        double unitChange[2] = {0.0, 0.0};
        // dphi = -2 pi (gx dx / w + gy dy / h) per reflection.
        std::vector<TPhaseAlignChange> changes;
        for (std::size_t j = 0; j < refl.size(); ++j) {
            if (!(record->Amplitude(refl[j].h, refl[j].k) > 0.0f)) {
                known[j] = false;
                continue;
            }
            const double phase = record->Phase(refl[j].h, refl[j].k);
            const double d = PhaseAlignWrap(phase - previous[j]);
            previous[j] = phase;
            // Back after an image without it: its change spans two images.
            if (!known[j]) {
                known[j] = true;
                continue;
            }
            if (unit && j < 2)
                unitChange[j] = d;
            else if (details)
                log += QString::asprintf("dPhase[%d,%d] = %.4f\n", refl[j].h, refl[j].k, d);
            // A phase read through noise errs by about noise / amplitude: weak
            // orders counted alike with the strong ones pull the shift off by
            // a quarter pixel and more, so each change counts by its amplitude.
            const double wt = type == TPhaseAlignType::UnitReflections ? 1.0 : refl[j].amplitude;
            const bool low = std::abs(refl[j].h) <= 1 && std::abs(refl[j].k) <= 1;
            changes.push_back({-2.0 * kPhaseAlignPi * refl[j].gx / w, -2.0 * kPhaseAlignPi * refl[j].gy / h, d, wt,
                               low});
        }
        if (!SolvePhaseAlignShift(changes, &result->dx[i], &result->dy[i])) {
            *message = QStringLiteral("Image %1 has too few lattice reflections to be aligned").arg(i + 1);
            return false;
        }
        // The log gives the shift the phase changes name, dx = dphi w / (2 pi gx):
        // the negative of the drift kept in dx and dy.
        if (details && unit)
            log += QString::asprintf("dPhase[1,0] = %.4f, dPhase[0,1] = %.4f, Shift = %.2f ,  %.2f\n", unitChange[0],
                                     unitChange[1], -result->dx[i], -result->dy[i]);
        else if (details)
            log += QString::asprintf("solveAxEqualsBDense:  dx = %.2f , dy =  %.2f\n\n", -result->dx[i],
                                     -result->dy[i]);
    }
    result->sumX.assign(count, 0.0);
    result->sumY.assign(count, 0.0);
    for (std::size_t i = 1; i < count; ++i) {
        result->sumX[i] = result->sumX[i - 1] + result->dx[i];
        result->sumY[i] = result->sumY[i - 1] + result->dy[i];
    }
    return true;
}

std::unique_ptr<TImageStack> AlignStackByPhases(TImageStack& stack, const TPhaseAlignLattice& lattice,
                                                TPhaseAlignType type, bool details, TPhaseAlignResult* result,
                                                QString* message)
{
    const int count = stack.GetCount();
    std::vector<std::unique_ptr<TImage>> owned;
    std::vector<TImage*> transforms;
    for (int i = 0; i < count; ++i) {
        TImage* image = stack.GetImage(i);
        std::unique_ptr<TImage> t = image ? PhaseAlignTransform(*image) : nullptr;
        if (!t) {
            *message = QStringLiteral("Image %1 of the stack could not be transformed").arg(i + 1);
            return nullptr;
        }
        transforms.push_back(t.get());
        owned.push_back(std::move(t));
    }
    if (!MeasurePhaseAlignShifts(transforms, lattice, type, details, result, message))
        return nullptr;
    owned.clear();
    // A file-backed stack's copy would read the file again: the shifts need
    // images in memory.
    std::unique_ptr<TImageStack> aligned;
    if (stack.IsFileBacked()) {
        aligned = std::make_unique<TImageStack>();
        for (int i = 0; i < count; ++i) {
            TImage* image = stack.GetImage(i);
            auto* copy = image ? new TImage(*image) : nullptr;
            if (!copy || !aligned->Add(copy)) {
                delete copy;
                *message = QStringLiteral("Image %1 of the stack could not be copied").arg(i + 1);
                return nullptr;
            }
        }
    } else {
        aligned = std::make_unique<TImageStack>(&stack, static_cast<const TIntBox*>(nullptr));
    }
    for (int j = 1; j < count; ++j) {
        const double sx = result->sumX[std::size_t(j)], sy = result->sumY[std::size_t(j)];
        // TImage::Shift(x, y) moves the picture by (-x, -y): the amounts
        // logged are the ones passed.
        result->log += QString::asprintf("Shifting Image %d by (%.2f, %.2f)\n", j, sx, sy);
        TImage* image = aligned->GetImage(j);
        if (image && (std::fabs(sx) > 0.01 || std::fabs(sy) > 0.01))
            image->Shift(float(sx), float(sy));
    }
    const QString name = QStringLiteral("Aligned Image Stack from - ") + stack.GetName();
    aligned->SetName(name);
    if (TImage* current = aligned->GetImage(aligned->GetCurrentIndex()))
        current->SetName(name);
    return aligned;
}
