/*
 * Samples the transfer function at 500 evenly spaced g values and prepares the reflection bars
 * drawn with it. CalculateCTFCurve() checks its input before writing anything, then computes the
 * phase and both damping envelopes sample by sample. In automatic mode strongly damped samples are
 * zeroed and the axis is shortened to match, while a fixed range keeps every sample. The end of
 * that axis, shownGMax, is the kind of limit CTFReflectionBars() takes.
 */
#include "microscope/CTFCurve.h"
#include "core/ElectronWavelength.h"

#include <algorithm>
#include <cmath>

#include "microscope/TMicroscope.h"

namespace ctfcurve {
constexpr double kPi = 3.14159265;
constexpr double kDampingCutoff = 4.0;  // exponent beyond which a sample is dropped
}  // namespace ctfcurve

bool CalculateCTFCurve(const TMicroscope& m, const TCTFCurveOptions& options, TCTFCurve& curve, QString& error)
{
    using namespace ctfcurve;
    const double V = m.voltage;
    // The negated test also catches NaN, which fails every comparison.
    if (!(V > 0) || !std::isfinite(V)) {
        error = QStringLiteral("The voltage must be a positive number of kV (got %1).").arg(V);
        return false;
    }
    if (!options.automaticScale && !(options.fixedGMax > 0 && std::isfinite(options.fixedGMax))) {
        error = QStringLiteral("The range of the transfer function must be positive (got %1 1/A).")
                    .arg(options.fixedGMax);
        return false;
    }
    const double C3 = m.cs3, C5 = m.cs5, alpha = m.divergence, df = m.focus, spread = m.focusSpread;
    // Takes the divergence as the half width at half maximum of a Gaussian: exp(-(alpha /
    // theta0)^2) = exp(-ln 2) = 1/2. The next line does the same for the focus spread, with the
    // factor 2 of exp(-x^2 / (2 delta0^2)).
    const double theta0 = alpha / std::sqrt(std::log(2.0));
    const double delta0 = spread / std::sqrt(2.0 * std::log(2.0));
    const double lambda = ElectronWavelength(V, kAnalysisWavelengthCoefficient);
    // Automatic mode samples up to 2 1/A in steps of 0.004; a fixed range of 1.2 has steps of
    // 0.0024.
    const double G = options.automaticScale ? 2.0 : double(options.fixedGMax);
    const double step = G / kCTFCurveSamples;
    const float lambda2 = float(lambda * lambda);
    const float lambda4 = lambda2 * lambda2;
    const double a3 = 0.5 * C3 * double(lambda2);
    const double a5 = 0.33333 * C5 * double(lambda4);
    const bool autoScale = options.automaticScale;

    int counted = 0;
    for (int i = 0; i < kCTFCurveSamples; ++i) {
        const float gf = float(i * step);
        const double g = gf, g2 = g * g;
        curve.g[i] = gf;
        // chi = pi lambda g^2 (C5 lambda^4 g^4 / 3 + C3 lambda^2 g^2 / 2 + focus), with the
        // constant factors already in a5 and a3.
        curve.sinChi[i] = float(std::sin(kPi * lambda * g2 * (a5 * g2 * g2 + a3 * g2 + df)));
        const double D = 0.5 * std::pow(kPi * lambda * delta0 * g2, 2);
        // At the cutoff the envelope is down to exp(-4), about 0.018. Such a sample is not
        // counted, but its g and sin(chi) are already stored.
        if (autoScale && D >= kDampingCutoff) {
            curve.envelope[i] = curve.negativeEnvelope[i] = curve.temporal[i] = curve.damped[i] = 0;
            curve.spatial[i] = 0;
            continue;
        }
        const float Et = float(std::exp(-D));
        const double S = std::pow(kPi * theta0 * g * (lambda * lambda * C3 * g2 + df), 2);
        curve.temporal[i] = Et;
        // The temporal envelope keeps its value here, as only the spatial one has died out.
        if (autoScale && S >= kDampingCutoff) {
            curve.envelope[i] = curve.negativeEnvelope[i] = curve.damped[i] = curve.spatial[i] = 0;
            continue;
        }
        const float Es = float(std::exp(-S));
        ++counted;
        curve.spatial[i] = Es;
        const float E = Et * Es;
        curve.envelope[i] = E;
        curve.negativeEnvelope[i] = -E;
        curve.damped[i] = E * curve.sinChi[i];
    }
    curve.wavelength = lambda;
    curve.shownPoints = counted;
    if (autoScale) {
        // At least one step wide: with fewer than two counted samples the axis
        // would otherwise end at 0 and have no width.
        curve.shownPoints = std::max(counted, 2);
        // With 200 counted samples the axis ends at g[199] = 0.796.
        curve.shownGMax = curve.g[curve.shownPoints - 1];
    } else {
        curve.shownGMax = float(G);
    }
    return true;
}

bool SetCTFCurveGMax(TCTFCurveOptions& options, const QString& text)
{
    bool ok = false;
    const float v = text.trimmed().toFloat(&ok);
    // The limit itself is refused: "0.1" fails and " 1.5 " passes. On failure the options stay as
    // they were.
    if (!ok || !(v > 0.1f) || !std::isfinite(v))
        return false;
    options.fixedGMax = v;
    return true;
}

std::vector<TCTFReflectionBar> CTFReflectionBars(const std::vector<TZoneReflection>& table, float shownGMax)
{
    std::vector<TCTFReflectionBar> bars;
    // The first amplitude is the divisor for all bar heights.
    if (table.empty() || table.front().amplitude == 0)
        return bars;
    const float first = table.front().amplitude;
    float lastG = 0;
    for (const TZoneReflection& r : table) {
        const float g = std::sqrt(r.g2);
        // The table is sorted by length, so nothing after this entry can fit.
        if (g >= shownGMax)
            break;
        // lastG starts at 0, so the (0,0,0) entry gives no bar of its own. Exact comparison works
        // because equal g2 values have equal roots.
        if (g == lastG)
            continue;
        // With a first amplitude of 100, an amplitude of 5 gives a bar of height 0.05, and one of
        // 0.5 gives none.
        const float f = r.amplitude / first;
        if (f > 0.01f)
            bars.push_back({g, f, QStringLiteral("[%1,%2,%3]").arg(r.h).arg(r.k).arg(r.l)});
        lastG = g;
    }
    return bars;
}
