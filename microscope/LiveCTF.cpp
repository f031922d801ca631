/*
 * Computes a small contrast transfer map from tables that are filled once. The constructor builds
 * the frequency grid, a wavelength change refreshes the coefficients, and each run combines both
 * with the current lens values. Map and profile come out of the same pass over the samples.
 */
#include "microscope/LiveCTF.h"
#include "microscope/FrequencyGrid.h"

#include <cmath>

#include "core/Rounding.h"
#include "microscope/TMicroscope.h"

namespace livectf {
const double kPi = 2.0 * std::asin(1.0);
}  // namespace livectf

TLiveCTF::TLiveCTF()
{
    const int N = kSize, H = N / 2;
    const std::size_t n = std::size_t(N) * std::size_t(N);
    fG2.resize(n);
    fG3.resize(n);
    fG4.resize(n);
    fPhi.resize(n);
    fSquare.assign(n, 0);
    fProfile.assign(std::size_t(H), 0);
    fAxis.resize(std::size_t(H));
    // The spacing is 2.4 / 128 = 0.01875 1/A, the same step as the profile axis, so profile point
    // k belongs to column H + k.
    const float s = 2 * kGMax / float(N);
    for (int k = 0; k < H; ++k)
        fAxis[std::size_t(k)] = float(k) * (kGMax / float(H));
    const TFrequencyGridTables t{fG2.data(), fG3.data(), fG4.data(), fPhi.data()};
    for (int r = 0; r < N; ++r)
        FillFrequencyGridRow(t, N, s, r);
}

void TLiveCTF::SetWavelength(float lambda)
{
    using livectf::kPi;
    const double l = lambda, pi2 = kPi * kPi;
    fLambda = lambda;
    // fKf and fKc weight focus and Cs in chi, and fKa2, fKa3 and fKb the two astigmatisms and
    // coma. fKs1 to fKs3 are the expanded terms of -pi^2 alpha^2 g^2 (f + Cs lambda^2 g^2)^2, and
    // fKt belongs to the focus spread envelope.
    fKf = float(kPi * l);
    fKc = float(0.5 * kPi * l * l * l);
    fKt = float(-0.5 * pi2 * l * l);
    fKs1 = float(-pi2);
    fKs2 = float(-2.0 * pi2 * l * l);
    fKs3 = float(-pi2 * l * l * l * l);
    fKa2 = float(0.5 * kPi * l);
    fKa3 = float(0.6666666666666666 * kPi * l * l);
    fKb = float(kPi * l * l);
}

bool TLiveCTF::Compute(const TMicroscope& m, QString& error)
{
    if (!(m.wavelength > 0) || !std::isfinite(m.wavelength)) {
        error = QStringLiteral("The microscope has no valid wavelength (voltage %1 kV).").arg(m.voltage);
        return false;
    }
    // fLambda starts at 0, which the check above refuses, so the first accepted run sets the
    // coefficients.
    if (m.wavelength != fLambda)
        SetWavelength(m.wavelength);
    const float alpha2 = m.divergence * m.divergence, delta2 = m.focusSpread * m.focusSpread;
    const float Cs = m.cs3, Cs2 = Cs * Cs, f = m.focus, f2 = f * f;
    const float A1 = m.astigmatism2FoldMagnitude, A2 = m.astigmatism3FoldMagnitude, B = m.comaMagnitude;
    float phi1 = m.astigmatism2FoldAngle, phi2 = m.astigmatism3FoldAngle, phiB = m.comaAngle;
    DegreesToRadiansF(phi1);
    DegreesToRadiansF(phi2);
    DegreesToRadiansF(phiB);
    // The phase shift is given in units of pi: 0.5 becomes pi / 2, and the centre of the map is
    // then 1, since both envelopes are 1 there.
    const float psi = float(double(m.phaseShift) * livectf::kPi);
    const int N = kSize, H = N / 2;
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) {
            const std::size_t p = std::size_t(r) * std::size_t(N) + std::size_t(c);
            const float g2 = fG2[p], g3 = fG3[p], g4 = fG4[p], phi = fPhi[p], g6 = g4 * g2;
            float chi = Cs * fKc * g4 + f * fKf * g2;
            if (A1 != 0)
                chi += std::cos(2 * (phi - phi1)) * (A1 * fKa2 * g2);
            if (A2 != 0)
                chi += std::cos(3 * (phi - phi2)) * (A2 * fKa3 * g3);
            if (B != 0)
                chi += std::cos(phi - phiB) * (B * fKb * g3);
            // Only the centre passes this test; its nearest neighbours already have g2 of about
            // 3.5e-4.
            if (g2 < 1e-9f && psi != 0)
                chi += psi;
            const float Es = std::exp(alpha2 * fKs1 * g2 * f2 + g4 * fKs2 * f * Cs * alpha2 + Cs2 * fKs3 * alpha2 * g6);
            const float Et = std::exp(g4 * fKt * delta2);
            const float t = Es * Et * std::sin(chi);
            // Row H has gy = 0, so its right half is the +gx axis. The profile keeps the sign of
            // t, which the map loses by squaring.
            if (r == H && c >= H)
                fProfile[std::size_t(c - H)] = t;
            fSquare[p] = t * t;
        }
    return true;
}
