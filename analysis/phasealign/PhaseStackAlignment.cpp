#include "analysis/phasealign/PhaseStackAlignment.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "image/TArray.h"
#include "image/TImage.h"
#include "stack/TImageStack.h"

namespace {

constexpr double kPhaseAlignPi = 3.14159265358979323846;

int PhaseAlignWrapIndex(int i, int n) { return ((i % n) + n) % n; }

std::complex<double> PhaseAlignCoefficient(const TArray& t, int gx, int gy)
{
    const int w = t.Width(), h = t.Height();
    const std::size_t i = 2 * (std::size_t(PhaseAlignWrapIndex(gy, h)) * w + std::size_t(PhaseAlignWrapIndex(gx, w)));
    return {t.Data()[i], t.Data()[i + 1]};
}

// A phase change wrapped once into [-pi, pi]: the phases read lie in it.
double PhaseAlignWrap(double d)
{
    if (d > kPhaseAlignPi)
        return d - 2.0 * kPhaseAlignPi;
    if (d < -kPhaseAlignPi)
        return d + 2.0 * kPhaseAlignPi;
    return d;
}

// The pixel stands out of its 17 x 17 neighbourhood: mean + 1.5 sigma.
bool PhaseAlignSignificant(const TArray& t, int gx, int gy, double modulus)
{
    double s = 0.0, s2 = 0.0;
    int n = 0;
    for (int y = gy - 8; y <= gy + 8; ++y)
        for (int x = gx - 8; x <= gx + 8; ++x) {
            const double m = std::abs(PhaseAlignCoefficient(t, x, y));
            s += m, s2 += m * m, ++n;
        }
    const double mean = s / n, sigma = std::sqrt(std::max(0.0, s2 / n - mean * mean));
    return modulus > mean + 1.5 * sigma;
}

} // namespace

std::unique_ptr<TArray> PhaseAlignTransform(const TImage& image)
{
    TImage copy(image);
    copy.Mask(kHanningMask, 0, 0);
    copy.FFT();
    if (!copy.HasPixels() || !copy.IsComplex())
        return nullptr;
    return std::make_unique<TArray>(*copy.GetArray());
}

std::vector<TPhaseAlignReflection> FindPhaseAlignReflections(const TArray& t, const TPhaseAlignLattice& l)
{
    std::vector<TPhaseAlignReflection> found;
    const int w = t.Width(), h = t.Height();
    const double la = std::hypot(l.ax, l.ay), lb = std::hypot(l.bx, l.by);
    if (!(la >= 1.0) || !(lb >= 1.0) || !t.IsComplex())
        return found;
    const int reach = int(std::ceil(double(std::max(w, h)) / std::min(la, lb))) + 1;
    // One half plane of indices: the Friedel mates carry no more.
    for (int k = 0; k <= reach; ++k) {
        for (int hh = k == 0 ? 1 : -reach; hh <= reach; ++hh) {
            const double gx = hh * l.ax + k * l.bx, gy = hh * l.ay + k * l.by;
            const int cx = int(std::lround(gx)), cy = int(std::lround(gy));
            if (std::abs(cx) > w / 2 - 2 || std::abs(cy) > h / 2 - 2)
                continue;
            if (l.radius > 0.0 && std::hypot(gx, gy) > l.radius)
                continue;
            TPhaseAlignReflection best;
            best.h = hh, best.k = k;
            for (int y = cy - 1; y <= cy + 1; ++y)
                for (int x = cx - 1; x <= cx + 1; ++x) {
                    const double m = std::abs(PhaseAlignCoefficient(t, x, y));
                    if (m > best.amplitude)
                        best.amplitude = m, best.px = x, best.py = y;
                }
            if (best.amplitude > 0.0 && PhaseAlignSignificant(t, best.px, best.py, best.amplitude)) {
                best.phase = std::arg(PhaseAlignCoefficient(t, best.px, best.py));
                found.push_back(best);
            }
        }
    }
    // Strongest first; equal amplitudes keep their order.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.amplitude > b.amplitude; });
    // Rounding noise around an empty lattice point stands out of its empty
    // neighbourhood too: a reflection carries a thousandth of the strongest.
    if (!found.empty()) {
        const double floor = 1e-3 * found.front().amplitude;
        found.erase(std::find_if(found.begin(), found.end(), [&](const auto& r) { return r.amplitude < floor; }),
                    found.end());
    }
    return found;
}

bool MeasurePhaseAlignShifts(const std::vector<const TArray*>& transforms, const TPhaseAlignLattice& l,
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
    const TArray& first = *transforms[0];
    const int w = first.Width(), h = first.Height();
    std::vector<TPhaseAlignReflection> refl = FindPhaseAlignReflections(first, l);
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
            spans = std::fabs(double(refl[0].px) * refl[j].py - double(refl[0].py) * refl[j].px) > 0.5;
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
        for (const auto& r : refl)
            log += QString::asprintf(" h = %d , k = %d, amplitude = %.4f, phase = %.4f\n", r.h, r.k, r.amplitude,
                                     r.phase);
        log += QStringLiteral("\n\n");
    }
    const std::size_t count = transforms.size();
    result->dx.assign(count, 0.0);
    result->dy.assign(count, 0.0);
    std::vector<double> previous(refl.size());
    for (std::size_t j = 0; j < refl.size(); ++j)
        previous[j] = refl[j].phase;
    for (std::size_t i = 1; i < count; ++i) {
        const TArray* t = transforms[i];
        if (!t || t->Width() != w || t->Height() != h || !t->IsComplex()) {
            *message = QStringLiteral("The images of the stack differ in size");
            return false;
        }
        if (details)
            log += QString::asprintf("******** \nImage %d: \n********\n", int(i));
        // Least squares over the reflections, weighted by the first image's
        // amplitudes: a reflection gone in this image enters with no weight.
        // dphi = -2 pi (px dx / w + py dy / h).
        double a11 = 0, a12 = 0, a22 = 0, b1 = 0, b2 = 0;
        for (std::size_t j = 0; j < refl.size(); ++j) {
            const std::complex<double> c = PhaseAlignCoefficient(*t, refl[j].px, refl[j].py);
            if (std::abs(c) == 0.0)
                continue;
            const double phase = std::arg(c);
            const double d = PhaseAlignWrap(phase - previous[j]);
            previous[j] = phase;
            if (details)
                log += QString::asprintf("dPhase[%d,%d] = %.4f\n", refl[j].h, refl[j].k, d);
            const double u = -2.0 * kPhaseAlignPi * refl[j].px / w, v = -2.0 * kPhaseAlignPi * refl[j].py / h;
            const double wt = type == TPhaseAlignType::UnitReflections ? 1.0 : refl[j].amplitude;
            a11 += wt * u * u, a12 += wt * u * v, a22 += wt * v * v, b1 += wt * u * d, b2 += wt * v * d;
        }
        const double dd = a11 * a22 - a12 * a12;
        if (!(std::fabs(dd) > 1e-12 * std::max(1.0, a11 * a22))) {
            *message = QStringLiteral("Image %1 has too few lattice reflections to be aligned").arg(i + 1);
            return false;
        }
        result->dx[i] = (a22 * b1 - a12 * b2) / dd;
        result->dy[i] = (a11 * b2 - a12 * b1) / dd;
        if (details)
            log += QString::asprintf("Shift = %.2f ,  %.2f\n\n", result->dx[i], result->dy[i]);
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
    std::vector<std::unique_ptr<TArray>> owned;
    std::vector<const TArray*> transforms;
    for (int i = 0; i < count; ++i) {
        TImage* image = stack.GetImage(i);
        std::unique_ptr<TArray> t = image ? PhaseAlignTransform(*image) : nullptr;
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
        result->log += QString::asprintf("Shifting Image %d by (%.2f, %.2f)\n", j, -sx, -sy);
        TImage* image = aligned->GetImage(j);
        // TImage::Shift(x, y) moves the picture by (-x, -y).
        if (image && (std::fabs(sx) > 0.01 || std::fabs(sy) > 0.01))
            image->Shift(float(sx), float(sy));
    }
    const QString name = QStringLiteral("Aligned Image Stack from - ") + stack.GetName();
    aligned->SetName(name);
    if (TImage* current = aligned->GetImage(aligned->GetCurrentIndex()))
        current->SetName(name);
    return aligned;
}
