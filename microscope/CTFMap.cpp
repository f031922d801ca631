/*
 * Computes a lens transfer function, or its damping envelopes, over a square of spatial
 * frequencies and offers the result as a map, a centre-row profile or an image. The grid tables
 * follow the half width and are rebuilt when that is set; the coefficients follow the wavelength
 * and are refreshed by Calculate when it differs from the stored one. Calculate combines both row
 * by row in parallel, and CreateImage and the profile show its last run.
 */
#include "microscope/CTFMap.h"
#include "microscope/FrequencyGrid.h"

#include <algorithm>
#include <cmath>

#include "core/Rounding.h"
#include "image/TImage.h"
#include "microscope/ParallelRows.h"
#include "microscope/TMicroscope.h"

namespace ctfmap {
const double kPi = 2.0 * std::asin(1.0);
}  // namespace ctfmap

// Odd sizes go up by one and sizes below 2 become 2 (511 gives 512, 0 gives 2), so N / 2 is a
// whole centre index. An unusable half width silently takes the default here, whereas SetGMax
// refuses it.
TCTFMap::TCTFMap(int size, float gMax) : fSize(std::max(2, size + (size & 1))), fGMax(gMax)
{
    if (!(fGMax > 0) || !std::isfinite(fGMax))
        fGMax = kDefaultGMax;
    const std::size_t n = std::size_t(fSize) * std::size_t(fSize);
    fG2.assign(n, 0);
    fG3.assign(n, 0);
    fG4.assign(n, 0);
    fPhi.assign(n, 0);
    fMap.assign(n, 0);
    fProfile.assign(std::size_t(fSize / 2), 0);
    fProfileAxis.assign(std::size_t(fSize / 2), 0);
    BuildGrid();
}

bool TCTFMap::SetGMax(float gMax, QString& error)
{
    if (!(gMax > 0) || !std::isfinite(gMax)) {
        error = QStringLiteral("The largest spatial frequency must be positive (got %1 1/A).").arg(gMax);
        return false;
    }
    fGMax = gMax;
    // This renews the grid and the profile axis; the map and profile keep the values of the former
    // width until Calculate runs again.
    BuildGrid();
    return true;
}

void TCTFMap::BuildGrid()
{
    const int N = fSize, H = N / 2;
    for (int k = 0; k < H; ++k)
        fProfileAxis[std::size_t(k)] = float(k) * (fGMax / float(H));
    const float s = fGMax * 2 / float(N);
    RunRowBlocks(N, [&](int begin, int end) {
        const TFrequencyGridTables t{fG2.data(), fG3.data(), fG4.data(), fPhi.data()};
        for (int r = begin; r < end; ++r)
            FillFrequencyGridRow(t, N, s, r);
    });
}

// Works out the powers of lambda and pi once, in double, so the pixel loop need not. Calculate
// relies on fLambda matching fK, so both are set together.
void TCTFMap::SetWavelength(float lambda)
{
    using ctfmap::kPi;
    const double l = lambda, pi2 = kPi * kPi;
    fLambda = lambda;
    fK[1] = float(kPi * l);
    fK[2] = float(0.5 * kPi * l * l * l);
    fK[3] = float(0.3333333333333333 * kPi * std::pow(l, 5));
    fK[4] = float(-0.5 * pi2 * l * l);
    fK[5] = float(-pi2);
    fK[6] = float(-2.0 * pi2 * l * l);
    fK[7] = float(-pi2 * std::pow(l, 4));
    fK[8] = float(0.5 * kPi * l);
    fK[9] = float(0.6666666666666666 * kPi * l * l);
    fK[10] = float(kPi * l * l);
}

bool TCTFMap::Calculate(const TMicroscope& m, const TCTFMapOptions& o, QString& error)
{
    const float lambda = m.wavelength;
    if (!(lambda > 0) || !std::isfinite(lambda)) {
        error = QStringLiteral("The microscope has no valid wavelength (voltage %1 kV).").arg(m.voltage);
        return false;
    }
    if (lambda != fLambda)
        SetWavelength(lambda);

    // A Gaussian exp(-x^2 / (2 delta^2)) falls to one half at x = delta * sqrt(2 ln 2), so a half
    // width of 100 A gives delta = 84.9 A. The divergence below uses the form exp(-x^2 / a^2),
    // hence sqrt(ln 2) without the 2.
    const float delta = float(m.focusSpread / std::sqrt(2.0 * std::log(2.0)));
    const float delta2 = delta * delta;
    const float a = float(m.divergence / std::sqrt(std::log(2.0)));
    const float a2 = a * a;
    const float f = m.focus, f2 = f * f, Cs = m.cs3, Cs2 = Cs * Cs, C5 = m.cs5;
    const float A1 = m.astigmatism2FoldMagnitude, A2 = m.astigmatism3FoldMagnitude, B = m.comaMagnitude;
    float phi1 = m.astigmatism2FoldAngle, phi2 = m.astigmatism3FoldAngle, phiB = m.comaAngle;
    DegreesToRadiansF(phi1);
    DegreesToRadiansF(phi2);
    DegreesToRadiansF(phiB);
    const float psi = float(double(m.phaseShift) * ctfmap::kPi);
    const float cosTheta = float(std::cos(double(o.g1g2Angle) * ctfmap::kPi / 180.0));
    const float* K = fK;
    const int N = fSize, H = N / 2;
    const bool square = o.modulusSquare;

    // Non-linear envelopes exist for the Damping display alone; the real and imaginary parts take
    // this branch even when o.linear is false.
    if (o.display != CTFMapDisplay::Damping || o.linear) {
        RunRowBlocks(N, [&](int begin, int end) {
            for (int r = begin; r < end; ++r) {
                const std::size_t row = std::size_t(r) * std::size_t(N);
                for (int c = 0; c < N; ++c) {
                    const std::size_t p = row + std::size_t(c);
                    const float g2 = fG2[p], g3 = fG3[p], g4 = fG4[p], phi = fPhi[p];
                    const float g6 = g2 * g4;
                    // The three terms are the expanded square -pi^2 a^2 (f g + lambda^2 Cs g^3)^2,
                    // so Es peaks at 1 where focus and Cs cancel. K[5], K[6] and K[7] must keep
                    // forming that square.
                    const float Es = std::exp(g4 * K[6] * f * Cs * a2 + a2 * K[5] * g2 * f2 + Cs2 * K[7] * a2 * g6);
                    const float Et = std::exp(g4 * K[4] * delta2);
                    float value;
                    if (o.display == CTFMapDisplay::Damping) {
                        value = o.damping == CTFMapDamping::Both ? Es * Et
                                : o.damping == CTFMapDamping::Temporal ? Et
                                                                       : Es;
                    } else {
                        float chi = Cs * K[2] * g4 + f * K[1] * g2;
                        if (C5 != 0)
                            chi += C5 * K[3] * g6;
                        // K[8] is half of K[1], so this term acts as a focus change of A1 / 2 *
                        // cos(2 (phi - phi1)): with f = -500 and A1 = 100 the focus runs from -550
                        // to -450 round the circle.
                        if (A1 != 0)
                            chi += std::cos(2 * (phi - phi1)) * (A1 * K[8] * g2);
                        if (A2 != 0)
                            chi += std::cos(3 * (phi - phi2)) * (A2 * K[9] * g3);
                        if (B != 0)
                            chi += std::cos(phi - phiB) * (B * K[10] * g3);
                        value = Es * Et
                                * (o.display == CTFMapDisplay::RealPart ? std::cos(chi + psi) : std::sin(chi + psi));
                    }
                    fMap[p] = square ? value * value : value;
                }
            }
        });
    } else {
        const float lambda2 = lambda * lambda;
        const float pia = float(ctfmap::kPi) * a;
        const float pia2 = pia * pia;
        const std::size_t centre = std::size_t(H) * std::size_t(N);
        RunRowBlocks(N, [&](int begin, int end) {
            for (int r = begin; r < end; ++r) {
                // Rows carry g1 and columns g2, both read as squares from the centre row of the
                // grid. The root loses the sign, so it is put back: g1 is positive in the upper
                // half, g2 in the right half.
                const float u = fG2[centre + std::size_t(r)];
                const float g1 = r < H ? std::sqrt(u) : -std::sqrt(u);
                const float P = lambda2 * Cs * u + f;
                const float W = P * P * u;
                const std::size_t row = std::size_t(r) * std::size_t(N);
                for (int c = 0; c < N; ++c) {
                    const float v = fG2[centre + std::size_t(c)];
                    const float g2 = c < H ? -std::sqrt(v) : std::sqrt(v);
                    const float U = lambda2 * Cs * v + f;
                    // By the cosine rule this is the squared length of U g2 - P g1. For equal
                    // beams at an angle of 0 the terms cancel, so they are summed in double to
                    // limit the rounding left over.
                    const double bracket =
                        double(U) * double(U) * double(v) + double(W) - 2.0 * double(U) * double(P) * double(g2) * double(g1) * double(cosTheta);
                    const float Es2 = float(std::exp(-double(pia2) * bracket));
                    const float dv = v - u;
                    const float Et2 = std::exp(K[4] * delta2 * dv * dv);
                    const float value = o.damping == CTFMapDamping::Both ? Es2 * Et2
                                        : o.damping == CTFMapDamping::Temporal ? Et2
                                                                               : Es2;
                    fMap[row + std::size_t(c)] = square ? value * value : value;
                }
            }
        });
    }
    const std::size_t centre = std::size_t(H) * std::size_t(N) + std::size_t(H);
    // Column H is g = 0, so entry k pairs with entry k of fProfileAxis and the last one lies at
    // gMax - step. In the non-linear map this row has g1 = 0, where the envelopes reduce to the
    // linear ones.
    for (int k = 0; k < H; ++k)
        fProfile[std::size_t(k)] = fMap[centre + std::size_t(k)];
    return true;
}

QString TCTFMap::FrequencyLabel() const
{
    return QString::asprintf("%0.2f", 1.0 / double(fGMax));
}

QString CTFMapImageName(const TCTFMapOptions& o)
{
    QString name;
    if (o.display == CTFMapDisplay::RealPart) {
        name = QStringLiteral("Cos[Chi]");
    } else if (o.display == CTFMapDisplay::ImaginaryPart) {
        name = QStringLiteral("Sin[Chi]");
    } else {
        const QString kind = o.linear ? QStringLiteral("Linear") : QStringLiteral("Non-Linear");
        switch (o.damping) {
        case CTFMapDamping::Both: name = kind + QStringLiteral(" Damping Envelope"); break;
        case CTFMapDamping::Temporal:
            // The squared form keeps the two blanks the program has always written.
            name = kind + (o.modulusSquare ? QStringLiteral(" Temporal Coherence  Damping Envelope")
                                           : QStringLiteral(" Temporal Coherence Damping Envelope"));
            break;
        case CTFMapDamping::Spatial: name = kind + QStringLiteral(" Spatial Coherence Damping Envelope"); break;
        }
    }
    return o.modulusSquare ? QStringLiteral("Modulus-square ") + name : name;
}

std::unique_ptr<TImage> TCTFMap::CreateImage(const TCTFMapOptions& options) const
{
    // The pixels come from fMap whatever the options say; these serve for the name, so pass the
    // ones given to the last Calculate.
    auto image = std::make_unique<TImage>(fSize, fSize, kPixelFloat32, fMap.data(), 90.0f);
    if (!image->HasPixels())
        return nullptr;
    image->SetCalibrationUnit(kUnitReciprocalAngstrom);
    image->UpdateUnitStrings();
    const float pixel = 2 * fGMax / float(fSize);
    image->SetScale(pixel, pixel);
    image->SetName(CTFMapImageName(options));
    return image;
}
