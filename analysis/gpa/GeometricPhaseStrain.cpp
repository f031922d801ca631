/*
 * Makes the strain maps the options ask for from two phase images of the analysed size. The
 * reflections are first checked to span the plane, since their determinant is divided by. Then
 * each band of rows takes the gradients of both phases and passes them, with the shared reflection
 * terms, to StrainRow, which writes into the requested maps. The finished maps are handed to the
 * caller in a fixed order.
 */
#include "analysis/gpa/GeometricPhaseStrain.h"

#include <cmath>
#include <vector>

#include "analysis/gpa/GeometricPhaseDisplacement.h"
#include "analysis/gpa/GeometricPhaseState.h"
#include "analysis/gpa/PhaseGradientRows.h"
#include "analysis/gpa/PhaseRowKernels.h"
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

// These values index the names, the want flags, the maps and the output pointers, and set the
// order of the returned images. A new map needs its name at the same position and its entry before
// the count.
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
    // The minus sign comes from P = -2 pi g . u. With g1 = (0.1, 0) and g2 = (0, 0.1), det is 0.01
    // and f is -100.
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
    // A pointer stays null for a map that was not asked for, and no image is allocated for it.
    float* out[kGPAStrainMapCount] = {};
    for (int m = 0; m < kGPAStrainMapCount; ++m)
        if (want[m]) {
            maps[m] = NewGeometricPhaseImage(w, h, QString::fromLatin1(kGPAStrainNames[m]));
            out[m] = maps[m]->GetData();
        }
    const float* P1 = phase1.GetData();
    const float* P2 = phase2.GetData();
    const TStrainRowTerms terms{f, g1x, g1y, g2x, g2y, ratio};
    ForEachRowBand(w, h, [&](int ya, int yb) {
        // The gradient rows and the scratch array of four doubles per pixel belong to one band, so
        // threads share only the phases they read and write to separate rows.
        TPhaseGradientRows g(w);
        std::vector<double> d(4 * std::size_t(w));
        for (int y = ya; y < yb; ++y) {
            g.Fill(P1, P2, w, h, y);
            const std::size_t row = std::size_t(y) * w;
            // Keeps null as null instead of adding an offset to it, so an unwanted map is still
            // recognisable in the row outputs.
            auto at = [row](float* o) { return o ? o + row : nullptr; };
            const TStrainRowOutputs rowOut{at(out[kGPADxx]), at(out[kGPADxy]), at(out[kGPADyx]), at(out[kGPADyy]),
                                           at(out[kGPAExx]), at(out[kGPAExy]), at(out[kGPAEyy]), at(out[kGPAOmega]),
                                           at(out[kGPATheta]), at(out[kGPAE1]), at(out[kGPAE2])};
            StrainRow(g.p1x.data(), g.p1y.data(), g.p2x.data(), g.p2y.data(), w, terms, d.data(), rowOut);
        }
    });
    // Reached only after the checks, so a refused call leaves the caller's list alone. With no
    // option set the list ends up empty and the result is still true.
    images->clear();
    for (auto& map : maps)
        if (map) {
            map->GetArray()->ResetCaches();
            images->push_back(std::move(map));
        }
    return true;
}
