/*
 * Calculates convergent-beam diffraction patterns by the Bloch-wave method. The beam set is built
 * once: it finds the reflections that matter, fills a structure matrix shared by every incident
 * direction and picks the beams to draw. For each sampled direction that matrix is reduced to its
 * strong beams and the wave carried through the specimen, by eigenvectors or by a Taylor series.
 * The squared amplitudes fill one tile per output beam, and the tiles are summed into the image.
 * The pattern transform comes first, then the pane transform made from it, then the beam set,
 * which reads the pane.
 */
#include "simulation/stemcbed/BlochWaveCBED.h"

#include <QMutex>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "core/ElectronWavelength.h"
#include "core/Rounding.h"

#include "core/platform/PhysicalMemory.h"
#include "core/platform/ProcessorCount.h"
#include "crystal/model/ScatteringFactors.h"
#include "crystal/model/ZoneAxis.h"
#include "simulation/stemcbed/ComplexEigensystem.h"
#include "simulation/stemcbed/ComplexScatteringFactor.h"
#include "simulation/engine/ComplexKernels.h"
#include "core/platform/WorkerPool.h"

namespace {

using cplx = std::complex<double>;
constexpr double kTemperatureFactor = 0.25; // A^2, every atom
constexpr int kMaxElementTypes = 20;
// Applies to the beams left after the forbidden ones are dropped. The structure matrix grows with
// its square: 1000 beams make 10^6 complex doubles, 16 MB, before any per-thread work.
constexpr int kMaxBeams = 1000;

// The bilinear form u M v. With the direct metric G it takes vectors in cell axes, with the
// reciprocal metric Gs it takes reflection indices; a vector passed with the wrong metric still
// gives a number, but a meaningless one.
double Dot(const double M[3][3], const double u[3], const double v[3])
{
    double s = 0;
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
            s += u[j] * M[j][k] * v[k];
    return s;
}

// Rounding can make the square of a very short vector slightly negative; the max turns that into
// length 0 instead of NaN.
double Length(const double M[3][3], const double v[3]) { return std::sqrt(std::max(0.0, Dot(M, v, v))); }

// Phase (degrees) of a structure-matrix coefficient as the log shows it: the
// elastic U_g with sin = -Im/|U| and cos signed as Re; the absorptive U'_g
// with sin = Im/|U'| and cos signed as -Re (0 for a vanishing U'_g).
double CBEDLogPhase(std::complex<double> u, bool absorptive)
{
    const double m = std::abs(u);
    // Besides suppressing the phase of a vanishing coefficient, this keeps the division by m below
    // from dividing by zero.
    if (m <= (absorptive ? 1e-7 : 0.0))
        return 0.0;
    const double sine = std::clamp((absorptive ? u.imag() : -u.imag()) / m, -1.0, 1.0);
    const double cosineSign = absorptive ? -u.real() : u.real();
    const double phase = std::asin(sine) * 180.0 / M_PI;
    // asin alone covers -90 to 90 degrees, so a negative cosine mirrors the angle and the result
    // runs from -90 to 270. An elastic -1 + 1i has sine -0.707 and asin -45, and is logged as 225.
    return cosineSign < 0 ? 180.0 - phase : phase;
}

// The output must not be the input vector: out[0] is written before v[0] is read for the other
// rows.
void Multiply(const double M[3][3], const double v[3], double out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = M[i][0] * v[0] + M[i][1] * v[1] + M[i][2] * v[2];
}

void Cross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Mott-Bethe factor from the X-ray parameters with the temperature factor
// exp(-B s^2), the same form as the absorptive part.
struct TElementFactor {
    TXRayScatteringParameters xray;
    // Identifies the type: atoms with the same Z share one entry.
    int Z = 0;
    double At(double g2, double B) const
    {
        // the small-g limit of the Mott-Bethe form is taken by its value just off zero
        const float gEval = static_cast<float>(std::max(g2, 1e-4));
        // The clamped g2 goes into the Mott-Bethe part alone. The temperature factor uses the true
        // one, so it is exactly 1 at g2 = 0; for B = 0.25 and g2 = 1 it is exp(-0.0625), about
        // 0.94.
        return XRayScatteringFactor(xray, 4, Z, gEval, 0.0f) * std::exp(-B * g2 / 4.0);
    }
};

// Fills the direct metric G and its inverse Gs, on which the lengths and products in both spaces
// rest. The cell angles are in radians. On failure G is already written but Gs is not.
bool SetMetrics(const TCellGeometry& cell, TCBEDBeamSet& set)
{
    const double ca = std::cos(cell.alpha), cb = std::cos(cell.beta), cg = std::cos(cell.gamma);
    double (&G)[3][3] = set.G;
    G[0][0] = cell.a * cell.a;
    G[1][1] = cell.b * cell.b;
    G[2][2] = cell.c * cell.c;
    G[0][1] = G[1][0] = cell.a * cell.b * cg;
    G[0][2] = G[2][0] = cell.a * cell.c * cb;
    G[1][2] = G[2][1] = cell.b * cell.c * ca;
    const double det = G[0][0] * (G[1][1] * G[2][2] - G[1][2] * G[2][1]) -
                       G[0][1] * (G[1][0] * G[2][2] - G[1][2] * G[2][0]) +
                       G[0][2] * (G[1][0] * G[2][1] - G[1][1] * G[2][0]);
    // The determinant is the squared cell volume. Written as a negated comparison, the test also
    // turns away a NaN from bad cell values.
    if (!(std::fabs(det) >= 1e-7))
        return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Taking the indices cyclically gives each cofactor its sign, so no alternating factor
            // is needed. For an orthogonal cell with a = 4 the result is Gs[0][0] = 1/16.
            const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
            set.Gs[i][j] = (G[i1][j1] * G[i2][j2] - G[i1][j2] * G[i2][j1]) / det;
        }
    return true;
}

// The pattern's x axis must be a reflection of the zone (g . z = 0): the
// pattern plane is the zone's. Empty when it is, else why not.
QString XAxisProblem(const TCBEDBeamSet& set, const double g[3], const double z[3])
{
    const double lg = Length(set.Gs, g), lz = Length(set.G, z);
    if (!(lg > 0) || !(lz > 0))
        return QStringLiteral("Improper Value for X-axis reflection: (0 0 0) has no direction.");
    // A reflection and a direct-lattice vector multiply index by index without a metric. Divided
    // by both lengths the sum is the cosine of their angle, so the tolerance does not depend on
    // the cell's size. For zone [0 0 1], (1 0 0) passes with 0 while (1 0 1) gives 1 and is
    // refused.
    if (std::fabs(g[0] * z[0] + g[1] * z[1] + g[2] * z[2]) > 1e-6 * lg * lz)
        return QStringLiteral("Improper Value for X-axis reflection: it must lie in the zone (h u + k v + l w = 0); "
                              "it must not lie along the zone axis.");
    return {};
}

} // namespace

double CBEDWavelength(double V) { return ElectronWavelength(V, kAnalysisWavelengthCoefficient); }

// Builds the matrix that takes reflection indices to x and y in the pattern, in 1/A. The transform
// is written after the checks have passed, so a refused axis leaves the earlier one in place.
bool MakeCBEDPatternTransform(const TCellGeometry& cell, TCBEDParameters& p, QString& message)
{
    TCBEDBeamSet set;
    if (!SetMetrics(cell, set)) {
        message = QStringLiteral("The cell has no volume.");
        return false;
    }
    double gx[3] = {p.xAxisReflection[0], p.xAxisReflection[1], p.xAxisReflection[2]};
    const double z[3] = {p.zoneAxis[0], p.zoneAxis[1], p.zoneAxis[2]};
    const double lx = Length(set.Gs, gx);
    double zs[3], c[3], gy[3];
    // The second axis must be perpendicular to both the zone and gx. Multiplying by G turns the
    // zone into reciprocal components, the cross product of two such vectors has direct
    // components, and G turns it back into indices. The missing volume factor does not matter
    // because the axis is divided by its length later.
    Multiply(set.G, z, zs);
    Cross(zs, gx, c);
    Multiply(set.G, c, gy);
    const double ly = Length(set.Gs, gy);
    message = XAxisProblem(set, gx, z);
    if (!message.isEmpty() || !(ly > 0))
        return false;
    // x = g.G*.gx/|gx|, y = g.G*.gy/|gy|
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            p.patternTransform[i][j] = i == j && i >= 2 ? 1 : 0;
    // A cubic cell with a = 4, zone [0 0 1] and gx = (1 0 0) gives gy = (0 256 0) with length 64.
    // Both diagonal entries then become 0.25, so (1 0 0) lands at x = 0.25, its length in 1/A.
    for (int j = 0; j < 3; ++j) {
        double ex = 0, ey = 0;
        for (int k = 0; k < 3; ++k) {
            ex += set.Gs[j][k] * gx[k];
            ey += set.Gs[j][k] * gy[k];
        }
        p.patternTransform[0][j] = ex / lx;
        p.patternTransform[1][j] = ey / ly;
    }
    return true;
}

// Turns the pattern transform into pane pixels, displayScale being the 1/A per pixel, with 1 in
// place of a value that is not positive. It reads patternTransform, so that must be current; the
// choice of output beams later reads both results.
void SetCBEDPaneFromPattern(TCBEDParameters& p, int paneSize)
{
    const double scale = p.displayScale > 0 ? p.displayScale : 1.0;
    // The division is between integers on purpose of the pixel grid: a pane of 512 has its centre
    // at 255, not 255.5.
    const double centre = (paneSize - 1) / 2;  // the pane's centre pixel, as it draws the spots
    for (int j = 0; j < 4; ++j) {
        p.paneTransform[0][j] = p.patternTransform[0][j] / scale;
        // Pane rows run downwards while the pattern's y runs upwards, hence the minus sign.
        p.paneTransform[1][j] = -p.patternTransform[1][j] / scale;
        p.paneTransform[2][j] = j == 2 ? 1 : 0;
        p.paneTransform[3][j] = j == 3 ? 1 : 0;
    }
    // Must follow the loop, which has just filled column 3 with the pattern's own translation.
    p.paneTransform[0][3] = centre;
    p.paneTransform[1][3] = centre;
    // The rectangle is stored as left, top, right, bottom. With centre 255 and scale 0.01, an area
    // from -1 to 1 in both directions becomes 155, 155, 355, 355.
    p.imageAreaRect[0] = RoundToInt(centre + p.imageArea[0] / scale);
    p.imageAreaRect[1] = RoundToInt(centre - p.imageArea[1] / scale);
    p.imageAreaRect[2] = RoundToInt(centre + p.imageArea[2] / scale);
    p.imageAreaRect[3] = RoundToInt(centre - p.imageArea[5] / scale);
}

// Prepares what is common to all incident directions: element types, geometry of zone and disk,
// the beam list, the structure matrix and the output beams. The checks sit between these stages,
// so on a false return the set may be partly filled and must not be used. The log is appended to,
// not replaced.
bool BuildCBEDBeamSet(const TCBEDCrystal& crystal, const TCBEDParameters& p,
                      const std::vector<TCBEDBeam>& selectedBeams, TCBEDBeamSet& set, QString& log,
                      QString& message)
{
    if (!CheckCBEDParameters(p, message))
        return false;
    if (!SetMetrics(crystal.cell, set)) {
        message = QStringLiteral("The cell has no volume.");
        return false;
    }
    // element types, at most kMaxElementTypes
    std::vector<TElementFactor> types;
    std::vector<int> typeOfAtom;
    for (const TCBEDAtom& atom : crystal.atoms) {
        auto it = std::find_if(types.begin(), types.end(), [&](const TElementFactor& t) { return t.Z == atom.Z; });
        if (it == types.end()) {
            TElementFactor f;
            f.Z = atom.Z;
            if (!ReadXRayScatteringParameters(atom.Z, f.xray)) {
                message = QStringLiteral("No scattering factors for the element with Z = %1.").arg(atom.Z);
                return false;
            }
            types.push_back(f);
            // push_back may have moved the vector's storage, so the iterator is taken anew before
            // the index is formed from it.
            it = types.end() - 1;
        }
        typeOfAtom.push_back(static_cast<int>(it - types.begin()));
    }
    if (types.empty()) {
        message = QStringLiteral("The crystal has no atoms.");
        return false;
    }
    if (static_cast<int>(types.size()) > kMaxElementTypes) {
        message = QStringLiteral("The crystal has %1 element types; at most %2 can be calculated.")
                      .arg(types.size())
                      .arg(kMaxElementTypes);
        return false;
    }

    const TCellGeometry& cell = crystal.cell;
    const double V = p.microscopeVoltage;
    // The wavelength is rounded to float and read back from there, so the calculation below works
    // with the same value that the set holds.
    set.wavelength = static_cast<float>(CBEDWavelength(V));
    const double lambda = set.wavelength;
    const double volume = std::sqrt(std::fabs(set.G[0][0] * (set.G[1][1] * set.G[2][2] - set.G[1][2] * set.G[2][1]) -
                                              set.G[0][1] * (set.G[1][0] * set.G[2][2] - set.G[1][2] * set.G[2][0]) +
                                              set.G[0][2] * (set.G[1][0] * set.G[2][1] - set.G[1][1] * set.G[2][0])));
    // Turns a sum of electron scattering factors (A) into a coefficient U in 1/A^2: the
    // relativistic mass ratio over pi times the cell volume. At 200 kV the ratio is about 1.391.
    const double Mfac = (1.0 + 0.001956934 * V) / (volume * M_PI);

    // zone, normal, pattern axes and the disk
    const double zone[3] = {std::trunc(p.zoneAxis[0]), std::trunc(p.zoneAxis[1]), std::trunc(p.zoneAxis[2])};
    // Fractions are cut off, not rounded, so a component of 0.9 counts as 0. That can leave a zero
    // vector, which the length test below catches.
    const double normal[3] = {std::trunc(p.surfaceNormal[0]), std::trunc(p.surfaceNormal[1]),
                              std::trunc(p.surfaceNormal[2])};
    const double lz = Length(set.G, zone), ln = Length(set.G, normal);
    if (!(lz > 0) || !(ln > 0)) {
        message = QStringLiteral("Improper Value for Zone Axis: it must have integer components, not all 0.");
        return false;
    }
    // Dividing by the length in A makes these unit vectors in cell axes; their plain product with
    // reflection indices is then the component of g along them in 1/A.
    for (int i = 0; i < 3; ++i) {
        set.zoneUnit[i] = zone[i] / lz;
        set.normalUnit[i] = normal[i] / ln;
    }
    set.cosZoneNormal = Dot(set.G, set.zoneUnit, set.normalUnit);
    for (int i = 0; i < 3; ++i)
        set.gx[i] = p.xAxisReflection[i];
    const double lx = Length(set.Gs, set.gx);
    double zs[3], c[3];
    Multiply(set.G, set.zoneUnit, zs);
    Cross(zs, set.gx, c);
    Multiply(set.G, c, set.gy);
    const double ly = Length(set.Gs, set.gy);
    message = XAxisProblem(set, set.gx, zone);
    if (!message.isEmpty() || !(ly > 0))
        return false;
    // Gives gy the length of gx, so that one radius r and one step count serve both directions and
    // the disk is round.
    for (double& v : set.gy)
        v *= lx / ly;
    // The radius counted in lengths of gx. A radius of 0.1 1/A with |gx| = 0.25 gives r = 0.4, and
    // 40 sampling points across it make a step of 0.01 gx.
    set.r = p.diskRadiusInverseAngstrom / lx;
    const int cpts = p.diskRadius;
    for (int i = 0; i < 3; ++i) {
        set.corner0[i] = -p.tiltDirection[i];
        set.dx[i] = set.r * set.gx[i] / cpts;
        set.dy[i] = set.r * set.gy[i] / cpts;
    }
    log += QString::asprintf("Incident Electron Beam Voltage %.2f kV \n\t\t Wavelength %f  \u00c5\n", V, lambda);
    log += QString::asprintf("\t\t Nearest Zone Axis: %d, %d, %d \n\t\t Surface Normal: %d, %d, %d \n", int(zone[0]),
                             int(zone[1]), int(zone[2]), int(normal[0]), int(normal[1]), int(normal[2]));
    log += QStringLiteral("\nBeam Direction at the Center of Zero Disk\n");
    log += QString::asprintf("\t\t KT %f %f %f\n", p.tiltDirection[0], p.tiltDirection[1], p.tiltDirection[2]);
    log += QString::asprintf("\t\t The X-axis %f %f %f\n", set.gx[0], set.gx[1], set.gx[2]);
    log += QString::asprintf("\t\t Disk radius %f\n", set.r);
    log += QString::asprintf("\t\t Number of sampling points across radius %d\n", cpts);
    log += QStringLiteral("Calculating initial # beams...\n");

    // Beam search over every reflection within g-max (a vector, so no box can overflow).
    double corners[5][3];
    // Five directions stand for the whole disk in the beam search: its centre and the four ends of
    // its x and y diameters, the last two being the first two mirrored through the centre.
    for (int i = 0; i < 3; ++i) {
        const double c1 = set.corner0[i] + set.r * set.gx[i], c2 = set.corner0[i] + set.r * set.gy[i];
        corners[0][i] = set.corner0[i];
        corners[1][i] = c1;
        corners[2][i] = c2;
        corners[3][i] = 2 * set.corner0[i] - c1;
        corners[4][i] = 2 * set.corner0[i] - c2;
    }
    const double Kz0 = std::sqrt(1.0 / (lambda * lambda) - Dot(set.Gs, set.corner0, set.corner0));
    double sumZ = 0;
    for (const TElementFactor& t : types)
        sumZ += t.Z;
    const double gmax = p.gMaxCalculation;
    // An index h cannot exceed |g| times a, so the box contains the whole sphere of radius gmax.
    // With gmax = 2 and a = 4.05 the limit is 8, since h = 9 would need |g| of at least 2.22.
    const int H = static_cast<int>(gmax * cell.a), K = static_cast<int>(gmax * cell.b),
              L = static_cast<int>(gmax * cell.c);
    std::vector<TCBEDBeam> found;
    // The incident beam goes in first and the search skips the zero vector. Later code relies on
    // beam 0 being the incident one.
    found.push_back({0, 0, 0});
    for (int h = -H; h <= H; ++h)
        for (int k = -K; k <= K; ++k)
            for (int l = -L; l <= L; ++l) {
                const double g[3] = {double(h), double(k), double(l)};
                const double lg = Length(set.Gs, g);
                if (lg == 0 || lg > gmax)
                    continue;
                const double gz = g[0] * zone[0] / lz + g[1] * zone[1] / lz + g[2] * zone[2] / lz;
                double eMin = 100000, eMax = -100000;
                for (const auto& kc : corners) {
                    const double t[3] = {2 * kc[0] + g[0], 2 * kc[1] + g[1], 2 * kc[2] + g[2]};
                    // The excitation of g for this direction, 0 when the Bragg condition is met
                    // exactly. The reduced matrix uses the same expression, there with the wave
                    // number inside the crystal.
                    const double e = 2 * Kz0 * gz - Dot(set.Gs, t, g);
                    eMin = std::min(eMin, e);
                    eMax = std::max(eMax, e);
                }
                // Opposite signs at two of the directions mean the Bragg condition is crossed
                // inside the disk, so the beam is taken whatever its strength: -0.3 and 0.1 give a
                // negative product.
                bool accept = eMin * eMax <= 0;
                const double u = std::min(std::fabs(eMin), std::fabs(eMax));
                if (!accept && u <= p.excitationErrorLimit)
                    accept = true;
                if (!accept) {
                    // The last chance for a beam away from its Bragg condition: an estimate of its
                    // strength, falling with |g|, is compared with its distance u. Each element
                    // type counts once here, however many atoms it has. u cannot be zero, because
                    // a zero excitation was accepted above.
                    const double s2 = lg * lg / 4;
                    double sum = 0;
                    for (const TElementFactor& t : types) {
                        const double rho = 6.6463534188024 / std::pow(double(t.Z), 0.3333);
                        sum += 0.02395 / (1.0 / (rho * rho) + s2);
                    }
                    accept = Mfac * sumZ * sum / u > p.minPerturbationStrength;
                }
                if (accept)
                    found.push_back({h, k, l});
            }
    // zero-order beams first, by |g|; the rest keep their order
    auto zeroOrder = [&](const TCBEDBeam& b) {
        return std::fabs(b.h * set.zoneUnit[0] + b.k * set.zoneUnit[1] + b.l * set.zoneUnit[2]) < 1e-6;
    };
    auto length = [&](const TCBEDBeam& b) {
        const double g[3] = {double(b.h), double(b.k), double(b.l)};
        return Length(set.Gs, g);
    };
    std::stable_sort(found.begin() + 1, found.end(), [&](const TCBEDBeam& a, const TCBEDBeam& b) {
        const bool za = zeroOrder(a), zb = zeroOrder(b);
        if (za != zb)
            return za;
        // Lengths closer than 1e-9 count as equal, so that symmetry-related beams keep the order
        // of the search instead of being shuffled by rounding. Two beams outside the zero-order
        // layer also compare as equal.
        return za && length(a) < length(b) - 1e-9;
    });

    for (size_t i = 0; i < found.size(); ++i)
        log += QString::asprintf("\n %d   hkl = [%3d, %3d, %3d]", int(i), found[i].h, found[i].k, found[i].l);

    // forbidden reflections
    auto structureSum = [&](const double g[3], bool absorptive, double B) {
        // Sums factor times occupancy times exp(2 pi i g.r) with r in fractions of the cell. The
        // factors are real, so the sum for -g is the conjugate of that for g, which the structure
        // matrix makes use of.
        const double g2 = Dot(set.Gs, g, g), s = std::sqrt(g2) / 2;
        cplx sum = 0;
        int lastType = -1;
        double f = 0;
        for (size_t a = 0; a < crystal.atoms.size(); ++a) {
            const TCBEDAtom& atom = crystal.atoms[a];
            // The factor depends on the element and on g, so it is evaluated again only where the
            // type differs from that of the previous atom. Atoms listed element by element need
            // the fewest evaluations.
            if (typeOfAtom[a] != lastType) {
                lastType = typeOfAtom[a];
                if (absorptive) {
                    double fe = 0, fa = 0;
                    CalculateComplexScatteringFactorZ(atom.Z, B, s, V, &fe, &fa);
                    f = fa;
                } else {
                    f = types[lastType].At(g2, B);
                }
            }
            const double phase = 2 * M_PI * (g[0] * atom.x + g[1] * atom.y + g[2] * atom.z);
            sum += f * atom.occupancy * cplx(std::cos(phase), std::sin(phase));
        }
        return sum;
    };
    log += QStringLiteral("\nEliminating forbidden reflections...");
    std::vector<TCBEDBeam> kept;
    kept.push_back({0, 0, 0});
    for (size_t i = 1; i < found.size(); ++i) {
        const double g[3] = {double(found[i].h), double(found[i].k), double(found[i].l)};
        const double F2 = std::norm(structureSum(g, false, kTemperatureFactor));
        // For a face-centred cell with one atom per lattice point, (1 0 0) has the phases 0, pi,
        // pi and 0, so the terms cancel and the beam goes. The limit applies to the sum before the
        // scaling by Mfac.
        if (F2 < 1e-5)
            continue;
        if (std::any_of(kept.begin(), kept.end(), [&](const TCBEDBeam& b) {
                return b.h == found[i].h && b.k == found[i].k && b.l == found[i].l;
            }))
            continue;
        log += QString::asprintf("\n %d   hkl = [%3d, %3d, %3d], F-Squared = %f", int(i), found[i].h, found[i].k,
                                 found[i].l, F2);
        kept.push_back(found[i]);
    }
    if (static_cast<int>(kept.size()) > kMaxBeams) {
        message = QStringLiteral("%1 beams are needed; at most %2 can be calculated. Lower g-max or the "
                                 "excitation error limit.")
                      .arg(kept.size())
                      .arg(kMaxBeams);
        return false;
    }
    set.beams = kept;
    const int n = set.n();
    // The structure matrix and the per-thread work of the eigenproblems must fit
    // in a quarter of the memory, as must the disk tiles (checked by the caller).
    const double f = double(found.size());
    // The estimate is made in double, so large beam counts cannot overflow it. The first term
    // counts the beams found, the others the beams kept; 16 n^2 is the complex structure matrix
    // itself.
    const double bytes = 4.0 * (4 * f * f + 15 * f) + 4.0 * (8.0 * n * n + 11.0 * n) + 16.0 * n * n;
    if (bytes > PhysicalMemoryBytes() / 4.0) {
        message = QStringLiteral("Too much RAM required");
        return false;
    }

    // mean inner potential (occupancies count, as in every U_g)
    double f0 = 0;
    for (size_t a = 0; a < crystal.atoms.size(); ++a)
        f0 += types[typeOfAtom[a]].At(0, 0) * crystal.atoms[a].occupancy;
    set.U0 = Mfac * f0;
    // Inside the crystal the mean inner potential lengthens the wave vector: K^2 = 1 / lambda^2 +
    // U0. The beam search above still used the vacuum value.
    set.K = std::sqrt(1.0 / (lambda * lambda) + set.U0);

    // The diagonal stays zero here. It depends on the incident direction and is supplied when the
    // matrix is reduced, which lets all points share this one.
    set.A.assign(static_cast<size_t>(n) * n, cplx(0, 0));
    log += QStringLiteral("\n\nStructure factors and absorption coefficients in Ugh Matrix\n"
                          "i\tj\t  h\t  k\t  l\t|Ugh|\t\tPHASE\t\tU'gh\t\tPHASE\n");
    // Many pairs of beams share a difference vector: each vector's U_g and U'_g are summed once.
    std::unordered_map<std::uint64_t, std::pair<cplx, cplx>> coefficients;
    const auto coefficientsOf = [&](const double g[3]) -> const std::pair<cplx, cplx>& {
        // Each index takes 21 bits in two's complement, so differences from -1048576 to 1048575
        // get keys of their own; -1 becomes 0x1FFFFF. Going through int32 first matters, as a
        // negative double converted straight to an unsigned type is undefined.
        const auto key = [](double v) { return std::uint64_t(std::uint32_t(std::int32_t(v)) & 0x1FFFFFu); };
        const std::uint64_t k = key(g[0]) | key(g[1]) << 21 | key(g[2]) << 42;
        auto it = coefficients.find(k);
        if (it == coefficients.end())
            it = coefficients
                     .emplace(k, std::make_pair(Mfac * structureSum(g, false, kTemperatureFactor),
                                                Mfac * structureSum(g, true, kTemperatureFactor)))
                     .first;
        // References into an unordered_map stay valid when later insertions rehash it, so the
        // caller may hold this one.
        return it->second;
    };
    for (int i = 1; i < n; ++i)
        for (int j = 0; j < i; ++j) {
            const double g[3] = {double(set.beams[i].h - set.beams[j].h), double(set.beams[i].k - set.beams[j].k),
                                 double(set.beams[i].l - set.beams[j].l)};
            const auto& [Ug, Upg] = coefficientsOf(g);
            // Storage is by columns: row i, column j sits at i + j n. U and U' are conjugated
            // separately for the opposite vector, so the matrix is not Hermitian once there is
            // absorption. U = 0.05 + 0.01i with U' = 0.002 gives 0.05 + 0.008i here and 0.05 -
            // 0.012i in the mirrored place.
            set.A[i + static_cast<size_t>(j) * n] = Ug - cplx(0, 1) * Upg;
            set.A[j + static_cast<size_t>(i) * n] = std::conj(Ug) - cplx(0, 1) * std::conj(Upg);
            if (j == 0)
                log += QString::asprintf("%d\t%d\t%3d\t%3d\t%3d\t%f\t%f\t%f\t%f\n", i + 1, 1, RoundToInt(g[0]),
                                         RoundToInt(g[1]), RoundToInt(g[2]), std::abs(Ug), CBEDLogPhase(Ug, false),
                                         std::abs(Upg), CBEDLogPhase(Upg, true));
        }

    // What each point needs of its beams, made once.
    set.zoneDot.assign(n, 0.0);
    set.normalDot.assign(n, 0.0);
    // Three numbers per beam, the product Gs g. With it the excitation at a point needs a few
    // multiplications instead of a full metric product.
    set.metricG.assign(3 * static_cast<size_t>(n), 0.0);
    set.gMetricG.assign(n, 0.0);
    for (int i = 0; i < n; ++i) {
        const double g[3] = {double(set.beams[i].h), double(set.beams[i].k), double(set.beams[i].l)};
        set.zoneDot[i] = set.zoneUnit[0] * g[0] + set.zoneUnit[1] * g[1] + set.zoneUnit[2] * g[2];
        set.normalDot[i] = set.normalUnit[0] * g[0] + set.normalUnit[1] * g[1] + set.normalUnit[2] * g[2];
        Multiply(set.Gs, g, &set.metricG[3 * static_cast<size_t>(i)]);
        set.gMetricG[i] = Dot(set.Gs, g, g);
    }

    // output beams: spots inside the area rectangle, inset by the disk (grown with partial beams)
    set.outputBeams.clear();
    // The selection matters here only through (0 0 0): the central disk is drawn if it was
    // selected, while the other output beams follow from the image area.
    if (std::any_of(selectedBeams.begin(), selectedBeams.end(),
                    [](const TCBEDBeam& b) { return b.h == 0 && b.k == 0 && b.l == 0; }))
        set.outputBeams.push_back(0);
    const double scale = p.displayScale > 0 ? p.displayScale : 1.0;
    // The disk radius in pane pixels. For a rectangle from 155 to 355 and d = 10, spots from 165
    // to 345 are taken; with partial beams the sign turns and the range becomes 145 to 365.
    double d = RoundToInt(p.diskRadiusInverseAngstrom / scale);
    if (p.includePartialBeams)
        d = -d;
    const double left = p.imageAreaRect[0] + d, top = p.imageAreaRect[1] + d, right = p.imageAreaRect[2] - d,
                 bottom = p.imageAreaRect[3] - d;
    for (int i = 1; i < n; ++i) {
        const double v[4] = {double(set.beams[i].h), double(set.beams[i].k), double(set.beams[i].l), 1};
        double x = 0, y = 0;
        // The fourth component is 1, so column 3 of the pane transform adds the pane's centre.
        for (int k = 0; k < 4; ++k) {
            x += p.paneTransform[0][k] * v[k];
            y += p.paneTransform[1][k] * v[k];
        }
        if (x >= left && x <= right && y >= top && y <= bottom)
            set.outputBeams.push_back(i);
    }
    const int outputs = static_cast<int>(set.outputBeams.size());
    log += QString::asprintf("\nNumber of output beams: %d", outputs);
    for (int i = 0; i < outputs; ++i) {
        const TCBEDBeam& b = set.beams[set.outputBeams[i]];
        if (i % 5 == 0)
            log += QLatin1Char('\n');
        log += QString::asprintf("%3d,%3d,%3d\t", b.h, b.k, b.l);
    }
    log += QLatin1Char('\n');
    log += QString::asprintf("Number of points across the image = %d\n", cpts);
    log += QString::asprintf("Number of output beams = %d\n", outputs);
    for (int b : set.outputBeams)
        log += QString::asprintf("[%d,%d,%d]\n", set.beams[b].h, set.beams[b].k, set.beams[b].l);
    return true;
}

// Sorts the beams of one direction into those solved exactly and those folded in as a
// perturbation, from their excitations q and couplings in A. Both lists come out in ascending
// order, so beam 0 is the first strong beam, as the propagation of the incident wave expects.
void SplitStrongWeakBeams(const std::vector<double>& q, const std::vector<char>& isOutput, double strongLimit,
                          double excitationErrorLimit, double couplingRatioLimit,
                          const std::vector<cplx>& A, int n, std::vector<int>& strong, std::vector<int>& weak)
{
    enum { kUndecided, kFirst, kSecond, kExcluded };
    std::vector<int> cls(n, kUndecided);
    cls[0] = kFirst;
    // Output beams are made strong whatever their excitation, because their amplitudes are later
    // looked up among the strong beams.
    for (int i = 1; i < n; ++i)
        if (isOutput[i])
            cls[i] = kFirst;
    double limit = strongLimit;
    // With practically no coupling ratio allowed no beam could be promoted, so the strong limit is
    // raised just past the excitation limit. That leads to the branch below without a middle band.
    if (2 * couplingRatioLimit < 1e-7)
        limit = excitationErrorLimit + 1e-6;
    if (excitationErrorLimit > limit) {
        for (int i = 1; i < n; ++i) {
            if (cls[i] == kFirst)
                continue;
            // Three bands: with limits 0.05 and 0.1, a beam with q = 0.03 is strong, one with 0.2
            // is excluded, and one with 0.07 waits for the coupling test.
            if (std::fabs(q[i]) <= limit)
                cls[i] = kFirst;
            else if (std::fabs(q[i]) > excitationErrorLimit)
                cls[i] = kExcluded;
        }
        // An undecided beam is promoted when a first-class beam couples to it
        // strongly enough. Promoted beams are second class and promote none,
        // so one pass over the first-class beams decides them all.
        std::vector<int> first;
        for (int h = 0; h < n; ++h)
            if (cls[h] == kFirst)
                first.push_back(h);
        for (int m = 1; m < n; ++m) {
            if (cls[m] != kUndecided)
                continue;
            const cplx* column = A.data() + static_cast<size_t>(m) * n;
            for (int h : first) {
                const double a = std::abs(column[h]);
                // The ratio of excitation to coupling; a negligible coupling gets a huge ratio
                // instead of a division by zero. For q = 0.07 and |A| = 0.02 it is 3.5, so a ratio
                // limit of 2 promotes the beam, since 3.5 is at most 4.
                const double w = a <= 1e-7 ? 10000000.0 : std::fabs(q[m]) / a;
                if (w <= 2 * couplingRatioLimit) {
                    cls[m] = kSecond;
                    break;
                }
            }
        }
    } else {
        for (int i = 1; i < n; ++i)
            if (cls[i] != kFirst)
                cls[i] = std::fabs(q[i]) <= limit ? kFirst : kExcluded;
    }
    strong.clear();
    weak.clear();
    // Beams that stayed undecided become weak together with the excluded ones.
    for (int i = 0; i < n; ++i)
        (cls[i] == kFirst || cls[i] == kSecond ? strong : weak).push_back(i);
}

namespace {

// The reduced (Bethe) matrix of one incident direction: strong beams (beam 0
// first), their normalisation factors o (all beams), the matrix of the strong
// beams with the weak ones folded in to second order, o applied on both
// sides (rr + i ri, column-major), and Kn, the beam's component along the
// surface normal.
struct TReducedBlochMatrix {
    std::vector<int> strong;
    // Indexed by beam number, unlike rr and ri, whose rows and columns are positions in strong.
    std::vector<double> o;
    std::vector<double> rr, ri;
    double Kn = 0;
    int ns() const { return static_cast<int>(strong.size()); }
};

void ReduceBlochMatrix(const TCBEDBeamSet& set, const TCBEDParameters& p, const double kt[3],
                       const std::vector<int>& beams, TReducedBlochMatrix& m)
{
    const int n = set.n();
    const double kt2 = Dot(set.Gs, kt, kt);
    // The part of K along the zone once the transverse part kt is taken off; a tilt beyond K gives
    // 0 instead of NaN.
    const double Kz = std::sqrt(std::max(0.0, set.K * set.K - kt2));
    const double nk = set.normalUnit[0] * kt[0] + set.normalUnit[1] * kt[1] + set.normalUnit[2] * kt[2];
    const double Kn = Kz * set.cosZoneNormal - nk;
    m.Kn = Kn;
    std::vector<double> q(n, 0.0);
    std::vector<double>& o = m.o;
    o.assign(n, 1.0);
    // The prepared products are used only if their size fits the beams; otherwise the same
    // quantities are worked out from the indices. The two branches must stay equivalent.
    const bool constants = set.zoneDot.size() == static_cast<size_t>(n);
    for (int i = 1; i < n; ++i) {
        double gz = 0, ng = 0, tGg = 0;  // excitation: 2 Kz g.z - (2 kt + g) G* g
        if (constants) {
            const double* Gg = &set.metricG[3 * static_cast<size_t>(i)];
            gz = set.zoneDot[i];
            ng = set.normalDot[i];
            tGg = 2 * (kt[0] * Gg[0] + kt[1] * Gg[1] + kt[2] * Gg[2]) + set.gMetricG[i];
        } else {
            const double g[3] = {double(set.beams[i].h), double(set.beams[i].k), double(set.beams[i].l)};
            const double t[3] = {2 * kt[0] + g[0], 2 * kt[1] + g[1], 2 * kt[2] + g[2]};
            gz = set.zoneUnit[0] * g[0] + set.zoneUnit[1] * g[1] + set.zoneUnit[2] * g[2];
            ng = set.normalUnit[0] * g[0] + set.normalUnit[1] * g[1] + set.normalUnit[2] * g[2];
            tGg = Dot(set.Gs, t, g);
        }
        // q[0] keeps its initial 0, as excitations are measured against the incident beam.
        q[i] = 2 * Kz * gz - tGg;
        // a steep normal makes 1 + ng/Kn negative: such a beam is not normalised
        const double arg = 1.0 + ng / Kn;
        o[i] = arg > 0 ? 1.0 / std::sqrt(arg) : 1.0;
    }
    std::vector<char> isOutput(n, 0);
    for (int b : beams)
        isOutput[b] = 1;
    // The structure matrix is shared by every point; only its diagonal
    // (excitation and absorption) belongs to this direction.
    const std::vector<cplx>& A = set.A;
    const double absorption = p.absorptionFraction * set.U0;
    std::vector<int>& strong = m.strong;
    std::vector<int> weak;
    SplitStrongWeakBeams(q, isOutput, p.strongBeamExcitation, p.excitationErrorLimit, p.couplingRatioLimit, A, n,
                         strong, weak);
    const int ns = static_cast<int>(strong.size()), nw = static_cast<int>(weak.size());
    // The weak beams enter to second order (Bethe): P(X, h) = sum_w A(X, w) A(w, h) / q_w,
    // one matrix product over the strong x weak blocks (real arithmetic, so it vectorises).
    std::vector<double> left(2 * static_cast<size_t>(ns) * nw), right(2 * static_cast<size_t>(nw) * ns);
    for (int ia = 0; ia < ns; ++ia)
        for (int k = 0; k < nw; ++k) {
            // Weak beams have an excitation above the strong limit, so with a limit of 0 or more
            // this divisor is not zero.
            const cplx v = A[strong[ia] + static_cast<size_t>(weak[k]) * n] / q[weak[k]];
            left[2 * (static_cast<size_t>(ia) * nw + k)] = v.real();
            left[2 * (static_cast<size_t>(ia) * nw + k) + 1] = v.imag();
        }
    for (int k = 0; k < nw; ++k)
        for (int ib = 0; ib < ns; ++ib) {
            const cplx v = A[weak[k] + static_cast<size_t>(strong[ib]) * n];
            right[2 * (static_cast<size_t>(k) * ns + ib)] = v.real();
            right[2 * (static_cast<size_t>(k) * ns + ib) + 1] = v.imag();
        }
    std::vector<double> P(2 * static_cast<size_t>(ns) * ns, 0.0);
    for (int ia = 0; ia < ns; ++ia) {
        // The innermost loop runs along contiguous rows of P and of the right block. They are
        // separate buffers, which is what __restrict promises the compiler.
        double* __restrict row = P.data() + 2 * static_cast<size_t>(ia) * ns;
        for (int k = 0; k < nw; ++k) {
            const double lr = left[2 * (static_cast<size_t>(ia) * nw + k)];
            const double li = left[2 * (static_cast<size_t>(ia) * nw + k) + 1];
            const double* __restrict r = right.data() + 2 * static_cast<size_t>(k) * ns;
            for (int ib = 0; ib < ns; ++ib) {
                row[2 * ib] += lr * r[2 * ib] - li * r[2 * ib + 1];
                row[2 * ib + 1] += lr * r[2 * ib + 1] + li * r[2 * ib];
            }
        }
    }
    std::vector<double>& rr = m.rr;
    std::vector<double>& ri = m.ri;
    rr.assign(static_cast<size_t>(ns) * ns, 0.0);
    ri.assign(static_cast<size_t>(ns) * ns, 0.0);
    for (int ia = 0; ia < ns; ++ia)
        for (int ib = 0; ib < ns; ++ib) {
            const int X = strong[ia], h = strong[ib];
            // Mean absorption with the sign of the absorptive U'_g (-i U'), so that it attenuates.
            const cplx a = X == h ? cplx(q[X], -absorption) : A[X + static_cast<size_t>(h) * n];
            // P is stored by rows whereas rr and ri are stored by columns, hence the two index
            // forms. If a = 0.05 and one weak beam couples with 0.02 on both sides at q = 0.1,
            // then P = 0.004 and the entry becomes 0.046 before scaling. The diagonal is corrected
            // in the same way.
            const double* pXh = P.data() + 2 * (static_cast<size_t>(ia) * ns + ib);
            const double scale = o[X] * o[h];
            rr[ia + static_cast<size_t>(ib) * ns] = (a.real() - pXh[0]) * scale;
            ri[ia + static_cast<size_t>(ib) * ns] = (a.imag() - pXh[1]) * scale;
        }
}

} // namespace

namespace {

// The amplitudes from the eigenvectors and excitations of the reduced
// matrix (which the diagonalisation overwrites).
bool EigenAmplitudes(TReducedBlochMatrix& m, const TCBEDParameters& p, const std::vector<int>& beams,
                     std::vector<cplx>& amplitudes, QString& message)
{
    const int ns = m.ns();
    const std::vector<int>& strong = m.strong;
    const std::vector<double>& o = m.o;
    std::vector<double>& rr = m.rr;
    std::vector<double>& ri = m.ri;
    const double Kn = m.Kn;
    std::vector<double> wr(ns), wi(ns), zr(static_cast<size_t>(ns) * ns), zi(static_cast<size_t>(ns) * ns);
    int ierr = 0;
    ComplexGeneralEigensystem(ns, ns, rr.data(), ri.data(), wr.data(), wi.data(), 1, zr.data(), zi.data(), nullptr,
                              nullptr, nullptr, &ierr);
    if (ierr != 0) {
        message = QStringLiteral("Matrix Diagonalization Failed");
        return false;
    }
    std::vector<double> phi(2 * static_cast<size_t>(ns) * ns);
    for (int j = 0; j < ns; ++j)
        for (int i = 0; i < ns; ++i) {
            const size_t k = i + static_cast<size_t>(j) * ns;
            // Multiplying by o undoes the normalisation of the reduced matrix, so each column
            // holds an eigenvector in actual beam amplitudes.
            phi[2 * k] = zr[k] * o[strong[i]];
            phi[2 * k + 1] = zi[k] * o[strong[i]];
        }
    // Copied before the solve, which is handed phi itself; the sum over eigenvectors below reads
    // this copy.
    std::vector<double> phiRows = phi;
    std::vector<double> alpha(2 * static_cast<size_t>(ns));
    // The value 100 is taken as success, anything else as a failed inversion.
    if (SolveExcitationAmplitudes(ns, ns, phi.data(), alpha.data()) != 100) {
        message = QStringLiteral("Matrix Inversion Failed");
        return false;
    }
    const double t = p.specimenThickness;
    std::vector<cplx> propagated(ns);
    // Each eigenvector advances by exp(-i pi (wr + i wi) t / Kn), so a negative wi attenuates it.
    // With wi = -0.001, t = 500 A and Kn = 40 the amplitude falls to 0.961 and the intensity to
    // about 0.92.
    for (int j = 0; j < ns; ++j)
        propagated[j] = cplx(alpha[2 * j], alpha[2 * j + 1]) *
                        std::exp(cplx(M_PI * wi[j] * t / Kn, -M_PI * wr[j] * t / Kn));
    amplitudes.assign(beams.size(), cplx(0, 0));
    for (size_t b = 0; b < beams.size(); ++b) {
        // Each beam asked for must be in the strong list, as the reduction sees to by marking it
        // as output; the position found is used as a row without a further check.
        const int pos = static_cast<int>(std::find(strong.begin(), strong.end(), beams[b]) - strong.begin());
        cplx psi = 0;
        for (int j = 0; j < ns; ++j) {
            const size_t k = pos + static_cast<size_t>(j) * ns;
            psi += cplx(phiRows[2 * k], phiRows[2 * k + 1]) * propagated[j];
        }
        amplitudes[b] = psi;
    }
    return true;
}

// The exponent X = c M - mu of the propagation (c = -i pi t / Kn, mu the
// mean of c M's diagonal: a factor exp(mu) taken out keeps the norm down)
// and the number of Taylor steps of norm at most 10 it needs; false when
// the matrix is empty or not finite.
struct TBlochExponent {
    std::vector<cplx> X;
    cplx mu = 0;
    int steps = 1;
};

// Besides the exponent itself this settles how long the series will be. After a false return steps
// and mu have not been set and must not be relied on.
bool BlochExponent(const TReducedBlochMatrix& m, const TCBEDParameters& p, TBlochExponent& e)
{
    const int ns = m.ns();
    // The negated test refuses a NaN in Kn as well as a zero, which would mean a beam parallel to
    // the surface.
    if (ns <= 0 || !(std::fabs(m.Kn) > 0))
        return false;
    const cplx c(0.0, -M_PI * p.specimenThickness / m.Kn);
    std::vector<cplx>& X = e.X;
    X.assign(static_cast<size_t>(ns) * ns, cplx(0, 0));
    cplx mu = 0;
    for (size_t k = 0; k < X.size(); ++k)
        X[k] = c * cplx(m.rr[k], m.ri[k]);
    for (int i = 0; i < ns; ++i)
        mu += X[i + static_cast<size_t>(i) * ns];
    mu /= double(ns);
    for (int i = 0; i < ns; ++i)
        X[i + static_cast<size_t>(i) * ns] -= mu;
    double norm = 0;  // 1-norm: the largest column sum
    for (int j = 0; j < ns; ++j) {
        double column = 0;
        for (int i = 0; i < ns; ++i)
            column += std::sqrt(std::norm(X[i + static_cast<size_t>(j) * ns])); // no hypot: the values are modest
        norm = std::max(norm, column);
    }
    if (!std::isfinite(norm))
        return false;
    // Long steps need fewer products in all: a step of norm 10 takes some 45
    // terms against some 33 for 3.5, and its largest term (about 10^10/10!)
    // costs under 1e-12 of the sum's precision.
    constexpr double kStepNorm = 10.0;
    e.mu = mu;
    // A norm of 34 gives 4 steps of norm 8.5. A zero norm, as for a single beam, still needs one
    // step so that the factor exp(mu) is applied.
    e.steps = std::max(1, static_cast<int>(std::ceil(norm / kStepNorm)));
    return true;
}

// The incident wave propagated by exp(X) exp(mu): in each step the series
// runs until two terms in a row no longer change the sum.
bool ExponentialAmplitudes(const TReducedBlochMatrix& m, const TBlochExponent& e, const std::vector<int>& beams,
                           std::vector<cplx>& amplitudes)
{
    const int ns = m.ns(), steps = e.steps;
    // The factor taken out is put back in equal parts, one per step, and their product over the
    // steps is exp(mu).
    const cplx stepFactor = std::exp(e.mu / double(steps));
    std::vector<cplx> w(static_cast<size_t>(ns), cplx(0, 0)), term(w), next(w);
    w[0] = 1;  // the incident wave: beam 0, whose o is 1
    const auto* Xd = reinterpret_cast<const double*>(e.X.data());
    const auto largest = [](const std::vector<cplx>& v) {
        double a = 0;
        for (const cplx& z : v)
            a = std::max(a, std::max(std::fabs(z.real()), std::fabs(z.imag())));
        return a;
    };
    for (int step = 0; step < steps; ++step) {
        // The zeroth term of the series is the wave itself, already contained in w, so the loop
        // adds the terms from k = 1 on.
        term = w;
        int quiet = 0;
        // Two quiet terms in a row are asked for because one term can be small by cancellation
        // while the next is not. The cap of 100 bounds the work if the sum never settles.
        for (int k = 1; k <= 100 && quiet < 2; ++k) {
            ComplexMatrixVector(Xd, ns, reinterpret_cast<const double*>(term.data()), reinterpret_cast<double*>(next.data()));
            // Each term follows from the one before by a product with X / steps and a division by
            // k, so no factorial is formed. With 4 steps the third term is scaled by 1/12.
            const double scale = 1.0 / (double(steps) * k);
            for (int i = 0; i < ns; ++i) {
                term[i] = next[i] * scale;
                w[i] += term[i];
            }
            // Terms below 1e-13 of the wave no longer reach the float pattern
            // nor, over thousands of steps, the 1e-7 the two paths agree to.
            quiet = largest(term) <= 1e-13 * largest(w) ? quiet + 1 : 0;
        }
        for (cplx& z : w)
            z *= stepFactor;
    }
    amplitudes.assign(beams.size(), cplx(0, 0));
    for (size_t b = 0; b < beams.size(); ++b) {
        const auto at = std::find(m.strong.begin(), m.strong.end(), beams[b]);
        // The series works on normalised amplitudes; o brings them back to actual ones. A beam
        // that is not strong keeps amplitude 0.
        if (at != m.strong.end())
            amplitudes[b] = m.o[beams[b]] * w[static_cast<size_t>(at - m.strong.begin())];
    }
    return true;
}

// The reduced matrix of the point and its exponent; false with a message.
bool ReducedExponent(const TCBEDBeamSet& set, const TCBEDParameters& p, const double kt[3],
                     const std::vector<int>& beams, TReducedBlochMatrix& m, TBlochExponent& e, QString& message)
{
    ReduceBlochMatrix(set, p, kt, beams, m);
    if (BlochExponent(m, p, e))
        return true;
    message = QStringLiteral("Matrix Diagonalization Failed");
    return false;
}

} // namespace

// The amplitudes of one incident direction by diagonalisation. kt is the transverse wave vector in
// reflection indices, beams holds positions in set.beams, and the results come in the order of
// beams.
bool BlochWaveAmplitudes(const TCBEDBeamSet& set, const TCBEDParameters& p, const double kt[3],
                         const std::vector<int>& beams, std::vector<cplx>& amplitudes, QString& message)
{
    TReducedBlochMatrix m;
    ReduceBlochMatrix(set, p, kt, beams, m);
    return EigenAmplitudes(m, p, beams, amplitudes, message);
}

// The same amplitudes by the Taylor series alone, which needs neither eigenvectors nor an inverse.
bool BlochWaveAmplitudesByPropagation(const TCBEDBeamSet& set, const TCBEDParameters& p, const double kt[3],
                                      const std::vector<int>& beams, std::vector<cplx>& amplitudes, QString& message)
{
    TReducedBlochMatrix m;
    TBlochExponent e;
    if (!ReducedExponent(set, p, kt, beams, m, e, message))
        return false;
    return ExponentialAmplitudes(m, e, beams, amplitudes);
}

// Chooses between the two routes for each point from the number of series steps. byEigensystem, if
// given, tells which route produced the result; it is not written when the exponent itself fails.
bool BlochWaveAmplitudesFastest(const TCBEDBeamSet& set, const TCBEDParameters& p, const double kt[3],
                                const std::vector<int>& beams, std::vector<cplx>& amplitudes, QString& message,
                                bool* byEigensystem)
{
    TReducedBlochMatrix m;
    TBlochExponent e;
    if (!ReducedExponent(set, p, kt, beams, m, e, message))
        return false;
    // The series costs some 40 matrix-vector products per step, the
    // eigensystem a fixed multiple of ns of them: measured on copper, the
    // eigensystem is the faster once the series needs more than about ns
    // steps (some 3000 A with 85 strong beams).
    const bool eigen = e.steps > m.ns();
    if (byEigensystem)
        *byEigensystem = eigen;
    if (eigen) {
        // The diagonalisation overwrites the matrix it is given, so it works on a copy and m stays
        // whole for the fallback below.
        TReducedBlochMatrix copy = m;
        if (EigenAmplitudes(copy, p, beams, amplitudes, message))
            return true;
        // A singular eigenvector matrix: the series needs no inverse.
        if (byEigensystem)
            *byEigensystem = false;
    }
    // After a fallback the message may still hold the text of the failed eigenvector route, so the
    // return value alone tells whether the amplitudes are usable.
    return ExponentialAmplitudes(m, e, beams, amplitudes);
}

// Builds the beam set and hands it to the overload below. A caller that already has a set can use
// that one directly and save the search.
bool CalculateBlochWaveCBEDPattern(const TCBEDCrystal& crystal, const TCBEDParameters& p,
                                   const std::vector<TCBEDBeam>& selectedBeams, TCBEDPattern& pattern,
                                   QString& log, QString& message, const std::atomic<bool>* stop,
                                   const std::function<void(int, int)>& progress, int threads)
{
    TCBEDBeamSet set;
    if (!BuildCBEDBeamSet(crystal, p, selectedBeams, set, log, message))
        return false;
    return CalculateBlochWaveCBEDPattern(set, p, pattern, log, message, stop, progress, threads);
}

// Points of the disk are independent, so workers take them in any order and each writes its own
// element of every tile without locking. The image is put together afterwards on the calling
// thread.
bool CalculateBlochWaveCBEDPattern(const TCBEDBeamSet& set, const TCBEDParameters& p, TCBEDPattern& pattern,
                                   QString& log, QString& message, const std::atomic<bool>* stop,
                                   const std::function<void(int, int)>& progress, int threads)
{
    log += QStringLiteral("Calculating Pattern...\n");
    const int c = p.diskRadius;
    std::vector<std::pair<int, int>> points; // (w, h)
    // The grid points within the disk, rim included: radius 2 gives 13 of them.
    for (int h = -c; h <= c; ++h)
        for (int w = -c; w <= c; ++w)
            if (h * h + w * w <= c * c)
                points.push_back({w, h});
    const int side = 2 * c + 1;
    const size_t nOut = set.outputBeams.size();
    // Tiles and image hold 4-byte floats; the products are formed in double so that they cannot
    // overflow before the comparison.
    const double tileBytes = 4.0 * double(nOut) * side * side + 4.0 * double(p.PatternWidth()) * p.PatternHeight();
    if (tileBytes > PhysicalMemoryBytes() / 4.0) {
        message = QStringLiteral("Too much RAM required");
        return false;
    }
    std::vector<float> tiles(nOut * side * side, 0.0f);
    std::atomic<int> done{0};
    std::atomic<bool> failed{false};
    QString failure;
    QMutex failureLock;
    if (progress)
        progress(0, static_cast<int>(points.size()));
    RunBlocksOnWorkers(static_cast<int>(points.size()), threads > 0 ? threads : UsableThreadCount(), true, [&](int i) {
        const std::pair<int, int>& pt = points[static_cast<size_t>(i)];
        // After a stop or a failure the remaining points are skipped and their tile elements stay
        // 0. That does no harm, as both cases return before the tiles are used.
        if ((stop && stop->load()) || failed.load())
            return;
        double kt[3];
        for (int i = 0; i < 3; ++i)
            kt[i] = set.corner0[i] + pt.first * set.dx[i] + pt.second * set.dy[i];
        std::vector<cplx> amplitudes;
        QString why;
        if (!BlochWaveAmplitudesFastest(set, p, kt, set.outputBeams, amplitudes, why)) {
            // The lock covers the string, which several failing workers may write; the last one to
            // do so supplies the message.
            QMutexLocker lock(&failureLock);
            failure = why;
            failed = true;
            return;
        }
        // Rows and columns run backwards from c: with c = 2 the point w = 1, h = 0 goes to element
        // 11 of a 5 x 5 tile. The summation below uses the same index formula, and the two must
        // change together.
        for (size_t b = 0; b < nOut; ++b)
            tiles[b * side * side + static_cast<size_t>(c - pt.second) * side + (c - pt.first)] =
                static_cast<float>(std::norm(amplitudes[b]));
        // The count comes from the atomic increment, so each call reports a different number, but
        // calls come from the workers and can arrive out of order.
        const int finished = ++done;
        if (progress)
            progress(finished, static_cast<int>(points.size()));
    }, stop);
    if (failed) {
        message = failure;
        return false;
    }
    if (stop && stop->load()) {
        message = QStringLiteral("Cancelled");
        return false;
    }
    const double dk = p.SamplingStep();
    // Clearing the lowest bit makes the size even: 513 becomes 512.
    pattern.width = p.PatternWidth() & ~1;
    pattern.height = p.PatternHeight() & ~1;
    pattern.pixels.assign(static_cast<size_t>(pattern.width) * pattern.height, 0.0f);
    const double xTL = p.imageArea[0], yTL = p.imageArea[1];
    for (size_t b = 0; b < nOut; ++b) {
        const TCBEDBeam& beam = set.beams[set.outputBeams[b]];
        const double v[3] = {double(beam.h), double(beam.k), double(beam.l)};
        double x = 0, y = 0;
        for (int k = 0; k < 3; ++k) {
            x += p.patternTransform[0][k] * v[k];
            y += p.patternTransform[1][k] * v[k];
        }
        // The pixel of the disk's centre, with rows counted down from the top edge. For x = 0.25,
        // a left edge at -1 and dk = 0.01 the column is 125.
        const int x0 = RoundToInt((x - xTL) / dk), y0 = RoundToInt((yTL - y) / dk);
        for (int h = -c; h <= c; ++h)
            for (int w = -c; w <= c; ++w) {
                // The comparison leaves out the rim, which the calculation included: of the 13
                // points for radius 2, 9 are drawn.
                if (h * h + w * w >= c * c)
                    continue;
                const int col = x0 + w, row = y0 - h;
                // Disks reaching over the edge are clipped pixel by pixel, which is what allows
                // partial beams among the output.
                if (col < 0 || row < 0 || col >= pattern.width || row >= pattern.height)
                    continue;
                // Where disks overlap their intensities are added, without interference between
                // the beams.
                pattern.pixels[static_cast<size_t>(row) * pattern.width + col] +=
                    tiles[b * side * side + static_cast<size_t>(c - h) * side + (c - w)];
            }
    }
    return true;
}

