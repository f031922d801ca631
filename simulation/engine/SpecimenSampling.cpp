// Bounded specimens (a box cut out of the crystal, vacuum around it), the rotation of the
// crystal inside the box, and the geometric services of the simulation: the in-plane
// cell angle, the sampling from g-max and the layer cell of layered simulations.
#include <QRect>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Matrix4.h"
#include "core/Rounding.h"
#include "crystal/model/BoxRotation.h"
#include "simulation/engine/TSpecimen.h"

namespace specimen_sampling {

constexpr double kDegreesToRadians = 1.5707963267948966 / 90.0;

// Orthogonal cell of the given edges with identity transforms and matching cell vectors.
void MakeBoxCell(TSpecimen& s, double width, double height, double depth, bool setAngles)
{
    s.a = width;
    s.b = height;
    s.c = depth;
    if (setAngles) {
        s.alpha = s.beta = s.gamma = 90.0 * kDegreesToRadians;
        s.alphaStar = s.betaStar = s.gammaStar = 90.0 * kDegreesToRadians;
        s.sinAlpha = s.sinBeta = s.sinGamma = 1.0;
        s.cosAlpha = s.cosBeta = s.cosGamma = 0.0;
        s.sinAlphaStar = s.sinBetaStar = s.sinGammaStar = 1.0;
        s.cosAlphaStar = s.cosBetaStar = s.cosGammaStar = 0.0;
    }
    s.aStar = 1.0 / width;
    s.bStar = 1.0 / height;
    s.cStar = 1.0 / depth;
    s.volume = width * height * depth;
    s.volumeStar = 1.0 / s.volume;
    SetIdentityMatrix4(s.hklTransform);
    SetIdentityMatrix4(s.coordinateTransform);
    SetIdentityMatrix4(s.latticeTransform);
    s.cellVectorA = TVector{width, 0, 0, 0};
    s.cellVectorB = TVector{0, height, 0, 0};
    s.cellVectorC = TVector{0, 0, depth, 0};
}

// The kept atoms become the basis; the unit cell is generated from it.
void AdoptBasis(TSpecimen& s, std::vector<TAtom>& kept)
{
    delete[] s.basisAtoms;
    const int n = int(kept.size());
    s.basisAtoms = n > 0 ? new TAtom[static_cast<std::size_t>(n)] : nullptr;
    for (int i = 0; i < n; ++i)
        s.basisAtoms[i] = kept[static_cast<std::size_t>(i)];
    s.basisAtomCount = n;
    s.SortBasisByAtomicNumber();
    s.BuildAtomTypes();
    s.AllocateUnitCell();
    s.GenerateUnitCellAtoms();
}

// Steps shared by the two box operations: rotation, drawing, thicknesses.
void FinishBox(TSpecimen& s)
{
    if (s.rotationY != 0.0f)
        RotateAtoms(s, s.rotationY, 1);
    if (s.rotationX != 0.0f)
        RotateAtoms(s, -s.rotationX, 0);
    SetIdentityMatrix4(s.orientation);
    s.SetNumberOfUnitCells(1, 1, 1);
    s.CalculateCartesianMatrix();
    s.CalculateMetricTensor();
    if (!s.GetWindow())
        s.drawingRect = QRect(0, 0, 760, 480);
    // The box is drawn whole: a zoom of the former view does not carry over.
    s.SetZoom(1.0f);
    const double c[4] = {0, 0, 1, 0};
    s.CalculateViewMatrix(c);
    s.BuildModel();
    double mo[4][4];
    MultiplyMatrix4(mo, s.cartesianMatrix, s.orientation);
    TransposeMatrix4(mo, s.viewMatrix);
    s.ComputeProjectionExtent();
    s.CenterInView();
    s.thicknessStart = s.thicknessEnd = s.c;
    s.thicknessIncrement = 0.0;
}

} // namespace specimen_sampling

using namespace specimen_sampling;

void ResetBoundsFactors(TSpecimen& s)
{
    if (s.fixedBounds)
        return;
    const double rows[3][3] = {{0.5, 1, 1}, {0.5, 1, 1}, {0.6, 1, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            s.boundsFactors[i][j] = rows[i][j];
}

void TSpecimen::ApplyBounds()
{
    // 1. The box, centred on the middle of the current cell.
    double size[3];
    if (fixedBounds) {
        for (int i = 0; i < 3; ++i)
            size[i] = 2.0 * double(0.5f * boundsSize[i]);
    } else {
        ResetBoundsFactors(*this);
        const double lengths[3] = {a, b, c};
        for (int i = 0; i < 3; ++i) {
            size[i] = lengths[i] * (boundsFactors[i][1] + boundsFactors[i][2]);
            boundsSize[i] = float(size[i]);
        }
        fixedBounds = true;
    }
    // A box without extent cannot be a cell; keep the specimen as it is.
    if (!(size[0] > 0.0 && size[1] > 0.0 && size[2] > 0.0))
        return;

    // 2. The drawn atoms inside the box, both faces included.
    std::vector<TAtom> kept;
    for (int i = 0; projectedAtoms && i < projectedAtomCount; ++i) {
        const TProjectedAtom& p = projectedAtoms[i];
        const double u = (p.atom.x - 0.5) * a / size[0] + 0.5;
        const double v = (p.atom.y - 0.5) * b / size[1] + 0.5;
        const double w = (p.atom.z - 0.5) * c / size[2] + 0.5;
        if (u < 0.0 || u > 1.0 || v < 0.0 || v > 1.0 || w < 0.0 || w > 1.0)
            continue;
        TAtom atom = (p.index >= 0 && p.index < atomCount) ? atoms[p.index] : p.atom;
        atom.x = u;
        atom.y = v;
        atom.z = w;
        atom.inclusion = 1.0f;
        atom.sourceIndex = -1;
        kept.push_back(atom);
    }

    // 3. The box becomes the cell.
    MakeBoxCell(*this, size[0], size[1], size[2], true);
    TCrystal::zoneAxis[0] = zoneAxis.x;
    TCrystal::zoneAxis[1] = zoneAxis.y;
    TCrystal::zoneAxis[2] = zoneAxis.z;
    TCrystal::zoneAxis[3] = 0.0;

    // 4. P1 basis of the kept atoms.
    spaceGroup = 1;
    SetIdentityOperatorOnly();
    AdoptBasis(*this, kept);

    // 5-7.
    FinishBox(*this);
}

void ApplyFixedBounds(TSpecimen& s)
{
    const double size[3] = {s.boundsSize[0], s.boundsSize[1], s.boundsSize[2]};
    if (!(size[0] > 0.0 && size[1] > 0.0 && size[2] > 0.0))
        return;
    const double lengths[3] = {s.a, s.b, s.c};
    for (int i = 0; i < s.basisAtomCount; ++i) {
        TAtom& atom = s.basisAtoms[i];
        double* p[3] = {&atom.x, &atom.y, &atom.z};
        for (int k = 0; k < 3; ++k)
            *p[k] = double(float((*p[k] - 0.5) * lengths[k]) / float(size[k]) + 0.5f);
    }
    MakeBoxCell(s, size[0], size[1], size[2], false);
    std::vector<TAtom> basis(s.basisAtoms, s.basisAtoms + s.basisAtomCount);
    AdoptBasis(s, basis);
    FinishBox(s);
}

void RotateAtoms(TCrystal& crystal, float angleDegrees, int axis)
{
    if (angleDegrees == 0.0f || axis < 0 || axis > 2)
        return;
    const double L[3] = {crystal.a, crystal.b, crystal.c};
    TurnAtomsInBox(crystal.atoms, crystal.atomCount, L, angleDegrees, axis);
    // The slices are found from z: an atom turned out through the top or bottom face
    // comes back in through the other one (the cell is periodic along the beam).
    for (int i = 0; i < crystal.atomCount; ++i)
        crystal.atoms[i].z = FractionalPart(crystal.atoms[i].z);
    crystal.BuildModel();
}

void TSpecimen::GetBoundingBox(const TVector& zone, double& x, double& y, double& z, bool applyBounds)
{
    x = y = z = 0.0;
    if (!sourceCrystal)
        return;
    const double direction[4] = {zone.x, zone.y, zone.z, 0.0};
    sourceCrystal->SetZoneAxis(direction);
    double edges[3][4];
    for (int k = 0; k < 3; ++k) {
        const double unit[4] = {k == 0 ? 1.0 : 0.0, k == 1 ? 1.0 : 0.0, k == 2 ? 1.0 : 0.0, 0.0};
        MultiplyMatrix4Vector(edges[k], sourceCrystal->viewMatrix, unit);
    }
    double* out[3] = {&x, &y, &z};
    for (int j = 0; j < 3; ++j) {
        float high = 0.0f, low = 0.0f;
        for (int k = 0; k < 3; ++k) {
            high += float(std::max(edges[k][j], 0.0));
            low += float(std::min(edges[k][j], 0.0));
        }
        const double extent = double(high - low);
        *out[j] = extent;
        if (!applyBounds)
            continue;
        if (fixedBounds) {
            *out[j] = boundsSize[j];
            const double relative = extent > 0.0 ? (boundsSize[j] / 2.0) / extent : 0.0;
            boundsFactors[j][1] = boundsFactors[j][2] = relative;
        } else {
            *out[j] = extent * (boundsFactors[j][1] + boundsFactors[j][2]);
        }
    }
}

float TSpecimen::GetCellAngle() const
{
    float angle = float(std::atan2(cellVectorB.y, cellVectorB.x) / kDegreesToRadians);
    if (std::fabs(angle - 90.0f) < 0.001f)
        angle = 90.0f;
    else if (std::fabs(angle - 120.0f) < 0.001f)
        angle = 120.0f;
    return angle;
}

bool ComputeSampling(TSpecimen& s, float& gMax, int& width, int& height, int& depth, QString& error)
{
    if (!(std::isfinite(gMax) && gMax > 0.0f)) {
        error = QString("g-max must be a positive number of reciprocal Angstrom (it is %1).").arg(double(gMax));
        return false;
    }
    if (!(std::isfinite(s.a) && s.a > 0.0 && std::isfinite(s.b) && s.b > 0.0 && std::isfinite(s.c) && s.c > 0.0)) {
        error = QString("The simulation cell has a zero or invalid length (a = %1, b = %2, c = %3 A).")
                    .arg(s.a).arg(s.b).arg(s.c);
        return false;
    }
    constexpr int kMaxSamples = 1 << 16;
    auto tooMany = [&](double w, double h, double d) {
        error = QString("g-max %1 needs %2 x %3 x %4 samples; at most %5 per axis are supported.")
                    .arg(double(gMax)).arg(w, 0, 'g', 10).arg(h, 0, 'g', 10).arg(d, 0, 'g', 10).arg(kMaxSamples);
        return false;
    };
    // Sizes far beyond the limit are refused before any of them becomes an int.
    const double sizes[3] = {4.0 * s.a * gMax, 4.0 * s.b * gMax, 4.0 * s.c * gMax};
    for (const double size : sizes)
        if (!(size <= 4.0 * kMaxSamples))
            return tooMany(std::round(sizes[0]), std::round(sizes[1]), std::round(sizes[2]));
    // Below one sample per axis the power-of-two steps have nothing to round to.
    auto powerBelow = [](double X) { return X >= 1.0 ? std::ldexp(1.0, int(std::trunc(std::log2(float(X))))) : 1.0; };
    const double X = sizes[0];
    const double P = powerBelow(X);
    float gx = gMax;
    int w = 0;
    if ((X - P) / P > 0.1)
        w = int(2 * P);
    else {
        w = int(P);
        gx = float(P / (4.0 * s.a));
    }
    const double Y = 4.0 * s.b * gx;
    const double Q = powerBelow(Y);
    float gy = gx;
    int h = 0;
    if ((Y - Q) / Q > 0.1)
        h = int(2 * Q);
    else {
        h = int(Q);
        gy = float(Q / (4.0 * s.b));
    }
    const float g = std::min(gx, gy);
    const double Z = 4.0 * s.c * g;
    const int d = int(std::ldexp(1.0, RoundToInt(std::log2(std::max(Z, 1.0)))));
    if (w > kMaxSamples || h > kMaxSamples || d > kMaxSamples)
        return tooMany(w, h, d);
    s.sampleWidth = width = w;
    s.sampleHeight = height = h;
    s.sampleDepth = depth = d;
    s.gMax = gMax = g;
    return true;
}

void MakeLayerCell(TCrystal& crystal)
{
    crystal.c = 3.0;
    crystal.alpha = crystal.beta = 90.0 * kDegreesToRadians;
    crystal.sinAlpha = crystal.sinBeta = 1.0;
    crystal.cosAlpha = crystal.cosBeta = 0.0;
    crystal.sinGamma = std::sin(crystal.gamma);
    crystal.cosGamma = std::cos(crystal.gamma);
    crystal.CalculateReciprocalCell();
    crystal.CalculateCartesianMatrix();
    crystal.CalculateMetricTensor();
}
