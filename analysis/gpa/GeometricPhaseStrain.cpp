#include "analysis/gpa/GeometricPhaseStrain.h"

#include <cmath>
#include <vector>

#include "analysis/gpa/GeometricPhaseDisplacement.h"
#include "analysis/gpa/GeometricPhaseState.h"
#include "analysis/gpa/PhaseGradientRows.h"
#include "core/numerics/MathConstants.h"
#include "image/TArray.h"
#include "image/TImage.h"

TImage cos(const TImage& image)
{
    TImage copy(image);
    copy.cos();
    return copy;
}

TImage sin(const TImage& image)
{
    TImage copy(image);
    copy.sin();
    return copy;
}

namespace {

enum GPAStrainMap { kGPADxx, kGPADxy, kGPADyx, kGPADyy, kGPAExx, kGPAExy, kGPAEyy, kGPAOmega, kGPATheta, kGPAE1, kGPAE2, kGPAStrainMapCount };
const char* const kGPAStrainNames[kGPAStrainMapCount] = {"Dxx", "Dxy", "Dyx", "Dyy", "exx'", "exy'", "eyy'",
                                                   "Rigid Rotation Angle [rad]",
                                                   "Principal Strain Orientation Angle [rad]", "e1", "e2"};

} // namespace

bool CalculateStrain(const TGeometricPhaseState& state, const TImage& phase1, const TImage& phase2,
                     const TGeometricPhaseStrainOptions& options, std::vector<std::unique_ptr<TImage>>* images,
                     QString* message)
{
    if (!CheckPhaseImagePair(state, phase1, phase2, message))
        return false;
    const int w = state.width, h = state.height;
    // Reflections in cycles per pixel.
    const double g1x = state.Gx(0) / w, g1y = state.Gy(0) / h, g2x = state.Gx(1) / w, g2y = state.Gy(1) / h;
    const double det = g1x * g2y - g1y * g2x;
    if (!ReflectionsIndependent(g1x, g1y, g2x, g2y)) {
        *message = QStringLiteral("The reflections g1 and g2 are parallel: the strain is not defined");
        return false;
    }
    const double f = -1.0 / det;
    // sy / sx: an off-diagonal term changes by the ratio of the pixel sizes.
    const double ratio = state.reciprocalSamplingY > 0.0f && h > 0
                             ? double(state.reciprocalSamplingX) * w / (double(state.reciprocalSamplingY) * h)
                             : 1.0;
    bool want[kGPAStrainMapCount] = {};
    want[kGPADxx] = want[kGPADxy] = want[kGPADyx] = want[kGPADyy] = options.showDeformationMatrix;
    want[kGPAExx] = want[kGPAExy] = want[kGPAEyy] = options.showSymmetricStrain;
    want[kGPAOmega] = options.showRigidRotation;
    want[kGPATheta] = options.showPrincipalStrainAngle;
    want[kGPAE1] = want[kGPAE2] = options.showPrincipalStrains;
    std::unique_ptr<TImage> maps[kGPAStrainMapCount];
    float* out[kGPAStrainMapCount] = {};
    for (int m = 0; m < kGPAStrainMapCount; ++m)
        if (want[m]) {
            maps[m] = NewGeometricPhaseImage(w, h, QString::fromLatin1(kGPAStrainNames[m]));
            out[m] = maps[m]->GetData();
        }
    const float* P1 = phase1.GetData();
    const float* P2 = phase2.GetData();
    const double toCycles = 1.0 / (2.0 * kPi);
    ForEachRowBand(w, h, [&](int ya, int yb) {
        TPhaseGradientRows g(w);
        std::vector<double> dxx(std::size_t(w), 0.0), dxy(dxx), dyx(dxx), dyy(dxx);
        for (int y = ya; y < yb; ++y) {
            g.Fill(P1, P2, w, h, y);
            for (int x = 0; x < w; ++x) {
                const double p1x = g.p1x[x] * toCycles, p2x = g.p2x[x] * toCycles;
                const double p1y = g.p1y[x] * toCycles, p2y = g.p2y[x] * toCycles;
                dxx[x] = 1.0 + f * (g2y * p1x - g1y * p2x);
                dxy[x] = f * (g2y * p1y - g1y * p2y) / ratio;
                dyx[x] = -f * (g2x * p1x - g1x * p2x) * ratio;
                dyy[x] = 1.0 - f * (g2x * p1y - g1x * p2y);
            }
            const std::size_t row = std::size_t(y) * w;
            // One plain loop per map made: vector code, no test per pixel.
            auto fill = [&](int m, auto value) {
                if (float* o = out[m] ? out[m] + row : nullptr)
                    for (int x = 0; x < w; ++x)
                        o[x] = float(value(x));
            };
            fill(kGPADxx, [&](int x) { return dxx[x]; });
            fill(kGPADxy, [&](int x) { return dxy[x]; });
            fill(kGPADyx, [&](int x) { return dyx[x]; });
            fill(kGPADyy, [&](int x) { return dyy[x]; });
            fill(kGPAExx, [&](int x) { return dxx[x] - 1.0; });
            fill(kGPAExy, [&](int x) { return 0.5 * (dxy[x] + dyx[x]); });
            fill(kGPAEyy, [&](int x) { return dyy[x] - 1.0; });
            fill(kGPAOmega, [&](int x) { return 0.5 * (dxy[x] - dyx[x]); });
            if (out[kGPATheta])
                for (int x = 0; x < w; ++x)
                    out[kGPATheta][row + x] = float(0.5 * std::atan2(dxy[x] + dyx[x], dxx[x] - dyy[x]));
            if (out[kGPAE1])
                for (int x = 0; x < w; ++x) {
                    const double exx = dxx[x] - 1.0, eyy = dyy[x] - 1.0, exy = 0.5 * (dxy[x] + dyx[x]);
                    const double mean = 0.5 * (exx + eyy);
                    const double radius = 0.5 * std::sqrt((exx - eyy) * (exx - eyy) + 4.0 * exy * exy);
                    out[kGPAE1][row + x] = float(mean + radius);
                    out[kGPAE2][row + x] = float(mean - radius);
                }
        }
    });
    images->clear();
    for (auto& map : maps)
        if (map) {
            map->GetArray()->ResetCaches();
            images->push_back(std::move(map));
        }
    return true;
}
