#include "analysis/gpa/GeometricPhaseStrain.h"

#include <cmath>

#include "analysis/gpa/GeometricPhaseDisplacement.h"
#include "analysis/gpa/GeometricPhaseState.h"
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
        for (int y = ya; y < yb; ++y) {
            const std::size_t row = std::size_t(y) * w;
            const std::size_t down = y + 1 < h ? row + w : row, up = y + 1 < h ? row : row - w;
            for (int x = 0; x < w; ++x) {
                const int xa = x + 1 < w ? x : x - 1;
                const double p1x = std::sin(P1[row + xa + 1] - P1[row + xa]) * toCycles;
                const double p2x = std::sin(P2[row + xa + 1] - P2[row + xa]) * toCycles;
                const double p1y = std::sin(P1[down + x] - P1[up + x]) * toCycles;
                const double p2y = std::sin(P2[down + x] - P2[up + x]) * toCycles;
                const double dxx = 1.0 + f * (g2y * p1x - g1y * p2x);
                const double dxy = f * (g2y * p1y - g1y * p2y) / ratio;
                const double dyx = -f * (g2x * p1x - g1x * p2x) * ratio;
                const double dyy = 1.0 - f * (g2x * p1y - g1x * p2y);
                const double exx = dxx - 1.0, eyy = dyy - 1.0, exy = 0.5 * (dxy + dyx);
                const std::size_t i = row + x;
                const double values[kGPAOmega] = {dxx, dxy, dyx, dyy, exx, exy, eyy};
                for (int m = 0; m < kGPAOmega; ++m)
                    if (out[m])
                        out[m][i] = float(values[m]);
                if (out[kGPAOmega])
                    out[kGPAOmega][i] = float(0.5 * (dxy - dyx));
                if (out[kGPATheta])
                    out[kGPATheta][i] = float(0.5 * std::atan2(2.0 * exy, dxx - dyy));
                if (out[kGPAE1]) {
                    const double mean = 0.5 * (exx + eyy);
                    const double radius = 0.5 * std::sqrt((exx - eyy) * (exx - eyy) + 4.0 * exy * exy);
                    out[kGPAE1][i] = float(mean + radius);
                    out[kGPAE2][i] = float(mean - radius);
                }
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
