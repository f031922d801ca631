/*
 * Computes how strongly pairs of diffracted beams contribute to the image, and prepares the
 * numbers and texts for plotting them. Calculate turns both beams of a pair into lengths, in-plane
 * indices and azimuths, then multiplies their coherence envelope by the cosine of their phase
 * difference. It does so over the focus range for the selected pair and at the microscope's focus
 * for every pair. Pairs must be added and one selected before Calculate; the range functions at
 * the end work on the finished values alone.
 */
#include "microscope/NonLinearContributions.h"

#include <algorithm>
#include <cmath>

#include "core/Matrix4.h"
#include "core/Rounding.h"
#include "microscope/PairCoherenceEnvelope.h"

namespace nonlinearcontributions {

const double kPi = 2.0 * std::asin(1.0);

// A beam as the calculation needs it: length, in-plane indices and azimuth.
struct TBeam {
    float s = 0, s2 = 0;
    float h = 0, k = 0;  // in-plane indices of the zone-axis cell, rounded
    float phi = 0;       // radians from the image x axis (along the zone cell's a)
};

// The length comes from the source cell, while inverse takes the source indices to the zone-axis
// cell for the in-plane indices and the azimuth.
TBeam MakeBeam(const TNonLinearSpecimen& sp, const TMatrix4 inverse, const double g[4])
{
    TBeam b;
    b.s = float(ReciprocalVectorLength(sp.sourceCell, g));
    b.s2 = b.s * b.s;
    double pq[4];
    MultiplyMatrix4Vector(pq, inverse, g);
    b.h = float(RoundToInt(pq[0]));
    b.k = float(RoundToInt(pq[1]));
    // Cartesian components with x along a: a* makes the angle 90 - gamma* with x.
    const double sinGammaStar = std::sqrt(std::max(0.0, 1.0 - sp.cosGammaStar * sp.cosGammaStar));
    const double gx = pq[0] * sp.aStar * sinGammaStar;
    const double gy = pq[1] * sp.bStar + pq[0] * sp.aStar * sp.cosGammaStar;
    b.phi = (gx == 0 && gy == 0) ? 0.0f : float(std::atan2(gy, gx));
    return b;
}

struct TAberrations {
    float Cs = 0, A2 = 0, A3 = 0, B = 0, phiA2 = 0, phiA3 = 0, phiB = 0;
};

// Wave aberration in radians, with z and the aberrations in A and the angles in rad. Each term
// carries a power of the beam length, so the central beam gets 0 whatever its azimuth. For a
// wavelength of 0.02 A, z = -1000 A and s = 0.5 per A, the focus term is -5 pi.
float Chi(const float c[5], const TAberrations& ab, const TBeam& b, float z)
{
    const float s2 = b.s2, s3 = s2 * b.s;
    float chi = c[0] * z * s2 + c[1] * ab.Cs * s2 * s2;
    if (ab.A2 != 0)
        chi += c[2] * ab.A2 * s2 * std::cos(2 * (b.phi - ab.phiA2));
    if (ab.A3 != 0)
        chi += c[3] * ab.A3 * s3 * std::cos(3 * (b.phi - ab.phiA3));
    if (ab.B != 0)
        chi += c[4] * ab.B * s3 * std::cos(b.phi - ab.phiB);
    return chi;
}

}  // namespace nonlinearcontributions

TRGBAColor NonLinearPairColour(int k)
{
    static const TRGBAColor kColours[10] = {{1, 0, 0, 1},   {0, 1, 0, 1},     {0, 0, 1, 1}, {1, 1, 0, 1},
                                            {0.5f, 0.5f, 0, 1}, {0, 1, 1, 1}, {1, 0.5f, 0, 1}, {1, 0, 1, 1},
                                            {0.5f, 0, 0, 1}, {0.5f, 0, 1, 1}};
    return (k >= 1 && k <= 10) ? kColours[k - 1] : TRGBAColor{0, 0, 0, 1};
}

TNonLinearContributions::TNonLinearContributions(const TMicroscope& microscope, const TNonLinearSpecimen& specimen,
                                                 int sampleCount)
    : fMicroscope(microscope), fSpecimen(specimen), fSamples(std::max(1, sampleCount))
{
    fFocusAxis.assign(std::size_t(fSamples), 0);
    fFocusCurve.assign(std::size_t(fSamples), 0);
    fFrequencyAxis.assign(std::size_t(fSamples), 0);
    const double l = fMicroscope.wavelength, pi = nonlinearcontributions::kPi;
    // The five factors are set only here, whereas Calculate reads the wavelength again for the
    // envelope, so a different wavelength calls for a new object.
    fC[0] = float(pi * l);
    fC[1] = float(0.5 * pi * l * l * l);
    fC[2] = float(0.5 * pi * l);
    fC[3] = float(2.0 / 3.0 * pi * l * l);
    fC[4] = float(pi * l * l);
}

// Pairs are held by pointer, so the returned reference stays valid while the vector grows, until
// that pair is removed. The fourth component of each vector keeps its initial 0.
TGVectorPair& TNonLinearContributions::AddPair(const int g1[3], const int g2[3])
{
    auto pair = std::make_unique<TGVectorPair>();
    for (int i = 0; i < 3; ++i) {
        pair->g1[i] = g1[i];
        pair->g2[i] = g2[i];
        pair->G[i] = double(g1[i]) - double(g2[i]);
    }
    pair->lengthG = float(ReciprocalVectorLength(fSpecimen.sourceCell, pair->G));
    fPairs.push_back(std::move(pair));
    // PairCount already includes the new pair, so the first one gets colour 1. Removing a pair
    // later does not recolour the others.
    fPairs.back()->colour = NonLinearPairColour(PairCount());
    fSelected = PairCount() - 1;
    return *fPairs.back();
}

bool TNonLinearContributions::RemovePair(int index)
{
    if (index < 0 || index >= PairCount())
        return false;
    fPairs.erase(fPairs.begin() + index);
    // With pair 3 selected, removing pair 1 makes the selection 2, which is still the same pair.
    if (fSelected == index)
        fSelected = -1;
    else if (fSelected > index)
        --fSelected;
    return true;
}

bool TNonLinearContributions::Calculate()
{
    using namespace nonlinearcontributions;
    if (fPairs.empty() || fSelected < 0 || fSelected >= PairCount())
        return false;
    const TMicroscope& m = fMicroscope;
    // The negated comparison also catches NaN; the second test catches infinity.
    if (!(m.wavelength > 0) || !std::isfinite(m.wavelength))
        return false;
    const float lambda = m.wavelength;
    TAberrations ab;
    ab.Cs = m.cs3;
    ab.A2 = m.astigmatism2FoldMagnitude;
    ab.A3 = m.astigmatism3FoldMagnitude;
    ab.B = m.comaMagnitude;
    ab.phiA2 = m.astigmatism2FoldAngle;
    ab.phiA3 = m.astigmatism3FoldAngle;
    ab.phiB = m.comaAngle;
    // ab is a local copy, so the stored microscope keeps its angles in degrees.
    DegreesToRadiansF(ab.phiA2);
    DegreesToRadiansF(ab.phiA3);
    DegreesToRadiansF(ab.phiB);
    // Turns a half-width at half maximum into a Gaussian standard deviation: 20 A becomes about 17
    // A. The divergence on the next line becomes a half-width at 1/e instead, because tau carries
    // a factor 1/2 and the divergence terms do not.
    const float deltaP = float(m.focusSpread / std::sqrt(2.0 * std::log(2.0)));
    const float alphaP = float(m.divergence / std::sqrt(std::log(2.0)));
    const float pi = float(kPi);
    const float tau = -0.5f * pi * pi * lambda * lambda * deltaP * deltaP;
    const float K = pi * ab.Cs * lambda * lambda * alphaP;
    const TNonLinearSpecimen& sp = fSpecimen;
    const float aa = float(sp.aStar * sp.aStar), bb = float(sp.bStar * sp.bStar);
    const float abp = float(sp.aStar * sp.bStar * sp.cosGammaStar);
    TMatrix4 inverse;
    InvertMatrix4(sp.orientation, inverse);

    auto T = [&](const TBeam& b1, const TBeam& b2, float z) {
        // The only envelope argument that changes with focus, so it is formed for each sample.
        const float W = pi * z * alphaP;
        const float E = PairCoherenceEnvelope(b1.h, b1.k, b2.h, b2.k, b1.s2, b2.s2, W, K, tau, aa, bb, abp);
        return E * std::cos(Chi(fC, ab, b1, z) - Chi(fC, ab, b2, z));
    };

    const float zmin = std::min(fRangeA, fRangeB), zmax = std::max(fRangeA, fRangeB);
    // Divides by the number of samples, not of intervals, so the last point lies one step before
    // zmax: -2500 to -2000 in 719 samples ends near -2000.7.
    const float D = (zmax - zmin) / float(fSamples);
    for (int i = 0; i < fSamples; ++i)
        fFocusAxis[std::size_t(i)] = zmin + float(i) * D;
    const TGVectorPair& sel = *fPairs[std::size_t(fSelected)];
    // A range with equal ends skips the curve, which then keeps its earlier values, while the axes
    // and the pair values are still renewed.
    if (zmax > zmin) {
        const TBeam b1 = MakeBeam(sp, inverse, sel.g1), b2 = MakeBeam(sp, inverse, sel.g2);
        for (int i = 0; i < fSamples; ++i)
            fFocusCurve[std::size_t(i)] = T(b1, b2, zmin + float(i) * D);
    }
    // Runs from 0 to one step below 1.5, independent of the pairs.
    for (int i = 0; i < fSamples; ++i)
        fFrequencyAxis[std::size_t(i)] = float(i) * 1.5f / float(fSamples);
    for (auto& pair : fPairs) {
        const TBeam b1 = MakeBeam(sp, inverse, pair->g1), b2 = MakeBeam(sp, inverse, pair->g2);
        pair->value = double(T(b1, b2, m.focus));
    }
    return true;
}

QString TNonLinearContributions::PairRowText(const TGVectorPair& p) const
{
    const TCellGeometry& cell = fSpecimen.sourceCell;
    const double s1 = ReciprocalVectorLength(cell, p.g1), s2 = ReciprocalVectorLength(cell, p.g2);
    double theta = 0;
    if (s1 > 0 && s2 > 0) {
        // Rounding can push the cosine of parallel beams just past 1, where acos would return NaN.
        const double c = std::clamp(ReciprocalDotProduct(cell, p.g1, p.g2) / (s1 * s2), -1.0, 1.0);
        theta = std::acos(c) * 180.0 / nonlinearcontributions::kPi;
    }
    auto idx = [](const double v[4]) {
        return QStringLiteral("[%1,%2,%3]").arg(RoundToInt(v[0])).arg(RoundToInt(v[1])).arg(RoundToInt(v[2]));
    };
    return idx(p.G) + QStringLiteral("  ") + idx(p.g1) + QStringLiteral(" / ") + idx(p.g2) + QStringLiteral("  ")
           + QString::asprintf("%.2f,%.2f  %.2f", s1, s2, theta);
}

float NonLinearCurveRange(const std::vector<float>& curve)
{
    float m = 0;
    for (float v : curve)
        if (std::isfinite(v))
            m = std::max(m, std::fabs(v));
    if (m == 0)
        return 1.0f;
    // Adding 0.5 before rounding picks the next power of ten up: m = 0.3 gives k = 0 and a range
    // of 1, m = 0.05 gives 0.1, and m = 0.9 gives 10 because of the 1.2 margin.
    const int k = RoundToInt(std::log10(1.2 * double(m)) + 0.5);
    return float(std::pow(10.0, k));
}

float NonLinearBarRange(const std::vector<double>& values)
{
    float m = 0;
    // NaN and infinite values are left out, so one bad bar cannot spoil the scale.
    for (double v : values)
        if (std::isfinite(v))
            m = std::max(m, std::fabs(float(v)));
    return m == 0 ? 1.0f : 1.2f * m;
}

void NonLinearAxisRange(const std::vector<float>& axis, float* minimum, float* maximum)
{
    float lo = 0, hi = 0;
    if (!axis.empty()) {
        const auto [a, b] = std::minmax_element(axis.begin(), axis.end());
        lo = *a;
        hi = *b;
    }
    // An empty axis ends up as -1 to 1, and one holding only -2000 as -2001 to -1999.
    if (!(hi > lo)) {
        lo -= 1;
        hi += 1;
    }
    *minimum = lo;
    *maximum = hi;
}
