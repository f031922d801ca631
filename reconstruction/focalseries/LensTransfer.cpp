#include "reconstruction/focalseries/LensTransfer.h"

#include <cmath>
#include <cstdint>

#include "fileformats/open/TIERecord.h"
#include "image/ParallelBands.h"
#include "image/TArray.h"
#include "microscope/PhasePlateImage.h"
#include "reconstruction/focalseries/SeriesPreparation.h"

TLensArrays MakeLensArrays(const TIERecord& r, int w, int h, TLensWidths widths)
{
    const TMicroscope& m = r.microscope;
    const double pi = 2.0 * std::asin(1.0);
    const double lambda = ReconstructionWavelength(m.voltage);
    const double cs = double(m.cs3) * 1e7, cs5 = double(m.cs5) * 1e7; // mm -> A
    double alpha = double(m.divergence) * 0.001;                        // mrad -> rad
    double delta = m.focusSpread;
    if (widths == TLensWidths::HalfMaximum) {
        alpha /= std::sqrt(std::log(2.0));
        delta /= std::sqrt(2.0 * std::log(2.0));
    }
    const double a2 = m.astigmatism2FoldMagnitude, a3 = m.astigmatism3FoldMagnitude, coma = m.comaMagnitude;
    const double phi2 = m.astigmatism2FoldAngle * pi / 180.0, phi3 = m.astigmatism3FoldAngle * pi / 180.0;
    const double phiB = m.comaAngle * pi / 180.0;
    const float cF = float(pi * lambda);
    const float cCs = float(0.5 * pi * cs * std::pow(lambda, 3)), cCs5 = float(pi / 3.0 * cs5 * std::pow(lambda, 5));
    const float cA2 = float(a2 * pi * lambda / 2.0), cA3 = float(a3 * 2.0 * pi / 3.0 * lambda * lambda);
    const float cB = float(coma * pi * lambda * lambda);
    const float cEt = float(-(pi * pi * lambda * lambda / 2.0) * delta * delta);
    const float cS2 = float(-pi * pi * alpha * alpha), cS1 = float(-2.0 * pi * pi * cs * lambda * lambda * alpha * alpha);
    const float cS0 = float(-pi * pi * cs * cs * std::pow(lambda, 4) * alpha * alpha);
    const float inner2 = m.objectiveApertureInner * m.objectiveApertureInner;
    const float outer2 = m.objectiveApertureOuter * m.objectiveApertureOuter;

    TLensArrays lens;
    lens.width = w;
    lens.height = h;
    const std::size_t n = std::size_t(w) * std::size_t(h);
    lens.k2.resize(n);
    lens.defocus.resize(n);
    lens.aberration.resize(n);
    lens.temporal.resize(n);
    lens.spatial2.resize(n);
    lens.spatial1.resize(n);
    lens.spatial0.resize(n);
    lens.aperture.resize(n);
    const bool mirror = a2 == 0.0 && a3 == 0.0 && coma == 0.0 && !m.phasePlate;
    lens.mirrorSymmetric = mirror;
    const float dqx = float(1.0 / (double(w) * r.sampling)), dqy = float(1.0 / (double(h) * r.sampling));
    const int rows = mirror ? h / 2 + 1 : h, columns = mirror ? w / 2 + 1 : w;
    RunInBands(rows, ParallelBandCount(rows, std::int64_t(columns) * 64, 1 << 16), [&](int, int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const int my = y < (h + 1) / 2 ? y : y - h;
            const float qy = float(my) * dqy;
            const int yMirror = (h - y) % h;
            for (int x = 0; x < columns; ++x) {
                const int tx = x < (w + 1) / 2 ? x : x - w;
                const float qx = float(tx) * dqx;
                const float q2 = qx * qx + qy * qy, q4 = q2 * q2;
                float chi = (cCs5 * q2 + cCs) * q4;
                if (!mirror) {
                    const float q = std::sqrt(q2), phi = std::atan2(qy, qx);
                    if (a2 != 0.0)
                        chi += cA2 * q2 * std::cos(2.0f * (phi - float(phi2)));
                    if (a3 != 0.0)
                        chi += cA3 * q2 * q * std::cos(3.0f * (phi - float(phi3)));
                    if (coma != 0.0)
                        chi += cB * q2 * q * std::cos(phi - float(phiB));
                }
                const float temporal = std::exp(cEt * q4);
                const float open = inner2 <= q2 && q2 <= outer2 ? 1.0f : 0.0f;
                auto put = [&](std::size_t i) {
                    lens.k2[i] = q2;
                    lens.defocus[i] = cF * q2;
                    lens.aberration[i] = chi;
                    lens.temporal[i] = temporal;
                    lens.spatial2[i] = cS2 * q2;
                    lens.spatial1[i] = cS1 * q4;
                    lens.spatial0[i] = cS0 * q4 * q2;
                    lens.aperture[i] = open;
                };
                put(std::size_t(y) * w + x);
                if (mirror) {
                    const int xMirror = (w - x) % w;
                    put(std::size_t(y) * w + xMirror);
                    put(std::size_t(yMirror) * w + x);
                    put(std::size_t(yMirror) * w + xMirror);
                }
            }
        }
    });
    if (m.phasePlate) {
        if (std::unique_ptr<TArray> plate = CreatePhasePlateImage(w, h, dqx, dqy, 90.0f, *m.phasePlate)) {
            plate->ConvertToReciprocalSpaceStorage();
            const auto* p = reinterpret_cast<const std::complex<float>*>(plate->Data());
            if (plate->IsComplex())
                for (std::size_t i = 0; i < n; ++i)
                    lens.aperture[i] *= p[i];
        }
    }
    return lens;
}

void ComputeLensTransferFunction(const TLensArrays& lens, float f, std::complex<float>* out)
{
    const float f2 = f * f;
    ForEachLensPixel(lens, 48, [&](std::size_t i, const std::size_t* copies, int count) {
        const std::complex<float> t = LensTransferAt(lens, i, f, f2);
        out[i] = t;
        for (int c = 0; c < count; ++c)
            out[copies[c]] = t;
    });
}
