#include "simulation/windows/SimulationOutputFiles.h"

#include "image/TArray.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/windows/SimulationResultImages.h"

#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <vector>

QStringList OutputFileNames(const QString& prefix, int type, int count)
{
    const QString suffix = type == 2   ? QStringLiteral(".bin")
                           : type == 7 ? QStringLiteral(".mrc")
                           : type == 8 ? QStringLiteral(".ebn")
                                       : QStringLiteral(".tif");
    QStringList out;
    if (type == 7) {
        out << prefix + suffix;
        return out;
    }
    for (int s = 1; s <= std::max(1, count); ++s)
        out << prefix + QStringLiteral("_%1").arg(s, 3, 10, QLatin1Char('0')) + suffix;
    return out;
}

bool WriteReflectionTable(const TSimulation& sim, const TArray& f, const QString& path, QString& error)
{
    if (!f.IsComplex() || f.Width() <= 0 || f.Height() <= 0) {
        error = QStringLiteral("No diffraction pattern to write to %1").arg(path);
        return false;
    }
    const TResultGeometry g = ResultGeometryOf(sim);
    const int w = f.Width(), h = f.Height();
    const double n = double(w) * h;
    struct TRow {
        int h, k;
        double g, amplitude, phase;
    };
    std::vector<TRow> rows;
    const double gMax = sim.mGMax > 0 ? sim.mGMax : 1e30;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int hh = x <= w / 2 ? x : x - w, kk = y <= h / 2 ? y : y - h;
            const double gx = g.width > 0 ? hh / g.width : 0, gy = g.height > 0 ? kk / g.height : 0;
            const double gl = std::sqrt(gx * gx + gy * gy);
            if (gl > gMax)
                continue;
            const float* v = f.Data() + 2 * (std::int64_t(y) * w + x);
            const double a = std::hypot(double(v[0]), double(v[1])) / n;
            if (a < 1e-6)
                continue;
            rows.push_back({hh, kk, gl, a, std::atan2(double(v[1]), double(v[0])) * 180.0 / M_PI});
        }
    std::stable_sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) { return a.amplitude > b.amplitude; });
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text)) {
        error = QStringLiteral("Could not open %1 for writing: %2").arg(path, out.errorString());
        return false;
    }
    QByteArray text = "h\tk\tg[1/A]\tAmplitude\tPhase[deg]\tIntensity\n";
    for (const TRow& r : rows)
        text += QString::asprintf("%d\t%d\t%.4f\t%.6g\t%.2f\t%.6g\n", r.h, r.k, r.g, r.amplitude, r.phase,
                                  r.amplitude * r.amplitude)
                    .toLatin1();
    if (out.write(text) != text.size() || !out.commit()) {
        error = QStringLiteral("Could not write %1: %2").arg(path, out.errorString());
        return false;
    }
    return true;
}
