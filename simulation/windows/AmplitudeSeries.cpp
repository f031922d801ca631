/*
 * Turns the per-slice reflection entries of an amplitude file into plot curves and writes them as
 * tab-separated text. MakeAmplitudeSeries regroups the entries by reflection, unwraps each phase
 * curve and only then takes its maxima. FormatAmplitudeTable works from that finished series, so
 * the saved phases are the unwrapped ones.
 */
#include "simulation/windows/AmplitudeSeries.h"

#include "simulation/engine/BeamAmplitudes.h"

#include <algorithm>
#include <cmath>

void UnwrapPhases(std::vector<double>& phase)
{
    for (size_t k = 1; k < phase.size(); ++k) {
        const double p = phase[k - 1];
        double& c = phase[k];
        // The previous value is already unwrapped, so shifts carry along the curve. With 0.9
        // before and -0.9 here, round(1.8 / 2) = 1 turn is added, giving 1.1.
        if (std::fabs(c - p) >= 1.0)
            c += 2.0 * std::round((p - c) / 2.0);
    }
}

TAmplitudeSeries MakeAmplitudeSeries(const TAmplitudeFile& file)
{
    TAmplitudeSeries s;
    const int R = file.ReflectionCount(), T = file.slices;
    for (int k = 0; k < T; ++k)
        s.thickness.push_back(file.Thickness(k));
    for (int i = 0; i < R; ++i) {
        s.reflections.push_back({file.reflections[size_t(i)][0], file.reflections[size_t(i)][1],
                                 file.reflections[size_t(i)][2]});
        std::vector<double> a(static_cast<size_t>(T), 0.0), p(static_cast<size_t>(T), 0.0);
        for (int k = 0; k < T; ++k) {
            // Entries lie slice by slice, R to a slice: with R = 3, reflection 1 at step 2 is
            // entry 7. The real part holds the amplitude and the imaginary part the phase, not a
            // Cartesian pair.
            const std::complex<float> e = file.entries[size_t(k) * size_t(R) + size_t(i)];
            a[size_t(k)] = e.real();
            p[size_t(k)] = e.imag();
        }
        UnwrapPhases(p);
        double ma = 0, mp = 0;
        for (int k = 0; k < T; ++k) {
            ma = std::max(ma, a[size_t(k)]);
            mp = std::max(mp, std::fabs(p[size_t(k)]));
        }
        s.amplitude.push_back(std::move(a));
        s.phase.push_back(std::move(p));
        // Leaves a fifth of headroom above the curve: a peak of 0.5 gives 0.6. A reflection that
        // is zero throughout gives 0.
        s.maxAmplitude.push_back(1.2 * ma);
        s.maxPhase.push_back(1.2 * mp);
    }
    return s;
}

QByteArray FormatAmplitudeTable(const TAmplitudeSeries& s, bool intensity, bool withPhase)
{
    QByteArray out = "Thickness\t";
    for (int i = 0; i < s.Reflections(); ++i) {
        out += intensity ? "Intensity\t" : "Amplitude\t";
        if (withPhase)
            out += "Phase[pi]\t";
    }
    out += "\nT[A]\t";
    for (const auto& r : s.reflections) {
        const QByteArray hkl = QString::asprintf("[%2d,%2d,%2d]\t", r[0], r[1], r[2]).toLatin1();
        out += hkl;
        if (withPhase)
            out += hkl;
    }
    out += "\n";
    for (int k = 0; k < s.Steps(); ++k) {
        out += QString::asprintf("%.2f\t", s.thickness[size_t(k)]).toLatin1();
        for (int i = 0; i < s.Reflections(); ++i) {
            const double a = s.amplitude[size_t(i)][size_t(k)];
            out += QString::asprintf("%f\t", intensity ? a * a : a).toLatin1();
            if (withPhase)
                out += QString::asprintf("%8.5f\t", s.phase[size_t(i)][size_t(k)]).toLatin1();
        }
        out += "\n";
    }
    return out;
}
