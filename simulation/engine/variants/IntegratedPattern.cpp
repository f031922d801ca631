#include "simulation/engine/variants/IntegratedPattern.h"

#include <cmath>

#include "core/Rounding.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/variants/VariantRun.h"

int IntegratedPatternRadius(int patternWidth, double divergenceMrad, double gMax, double lambda)
{
    if (!(gMax > 0) || !(lambda > 0) || !(divergenceMrad > 0))
        return 0;
    const double v = (patternWidth / 2) * (divergenceMrad * 0.001) / (gMax * lambda);
    return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

std::vector<TTiltPatternItem> IntegratedPatternTilts(int v, double h0, double k0, double O, double aStar, double bStar,
                                                     double cosGammaStar, double sinGammaStar)
{
    std::vector<TTiltPatternItem> items;
    for (int J = -v; J <= v; ++J)
        for (int I = -v; I <= v; ++I) {
            if (I * I + J * J > v * v)
                continue;
            TTiltPatternItem item;
            item.tiltH = h0 + I * O / (aStar * sinGammaStar);
            item.tiltK = k0 + (J * O - I * O * cosGammaStar / sinGammaStar) / bStar;
            item.offsetI = I;
            item.offsetJ = J;
            items.push_back(item);
        }
    return items;
}

bool TSimulation::CalculateIntegratedPattern(TVariantRun& run, QString& error)
{
    const TIntegratedPatternSettings& s = run.pattern;
    run.output.Clear();
    if (!mSpecimen || !mMicroscope || !(mSliceThickness > 0.0f)) {
        error = QStringLiteral("The simulation has no specimen, microscope or slice thickness");
        return false;
    }
    if (s.width < 8 || s.height < 8 || s.width > 4096 || s.height > 4096 || !(s.gMax > 0.0f)) {
        error = QStringLiteral("The pattern needs 8 to 4096 samples across and a positive g-max");
        return false;
    }
    if (s.gMax > mGMax) {
        error = QStringLiteral("gmax is greater than gmax for the calculated potential. Set gmax in parameters to the "
                               "desired value and rerun the potential calculation");
        return false;
    }
    std::vector<std::shared_ptr<const TArray>> slices;
    if (!CellPotentials(slices, error))
        return false;
    if (slices.size() != 1) {
        error = QStringLiteral("The integrated pattern needs a cell of one slice (this one has %1)").arg(slices.size());
        return false;
    }
    const int total = std::abs(s.thickness - mThicknessEnd) > 0.1f
                          ? RoundToInt(double(s.thickness) / double(mSliceThickness))
                          : RoundToInt(double(mThicknessEnd) / double(mSliceThickness));
    if (total < 1) {
        error = QStringLiteral("The thickness holds no slice");
        return false;
    }
    const TMultisliceSetup setup = MultisliceSetup();
    TArray grating(*slices.front());
    MakePhaseGrating(grating, setup.sigma, setup.sliceThickness, setup.absorption);
    const int v = IntegratedPatternRadius(s.width, s.divergence, s.gMax, setup.wavelength);
    const double O = 2.0 * s.gMax / s.width;
    const auto items = IntegratedPatternTilts(v, mLaueCircle[0], mLaueCircle[1], O, mSpecimen->aStar,
                                              mSpecimen->bStar, mSpecimen->cosGammaStar, mSpecimen->sinGammaStar);
    if (mRunControl.log)
        mRunControl.log(QStringLiteral("Summing over %1 tilts").arg(items.size()));
    TTiltPatternGeometry geometry;
    geometry.width = s.width;
    geometry.height = s.height;
    geometry.halfRange = s.gMax;
    geometry.sinGammaStar = mSpecimen->sinGammaStar;
    geometry.cosGammaStar = mSpecimen->cosGammaStar;
    TArray pattern(1, 1, TArray::kComplex);
    if (!IntegratedTiltPattern(setup, grating, total, geometry, items, pattern, mRunControl.threads, mRunControl.stop,
                               error))
        return false;
    TVariantImage image;
    TArray intensity(s.width, s.height, TArray::kReal);
    for (int p = 0; p < s.width * s.height; ++p)
        intensity.Data()[p] = pattern.Data()[2 * p] * pattern.Data()[2 * p] + pattern.Data()[2 * p + 1] * pattern.Data()[2 * p + 1];
    intensity.ResetCaches();
    image.array.Swap(intensity);
    image.cellImage = false;
    image.name = QStringLiteral("Integrated Diffraction Pattern - ") + mBaseName;
    run.output.images.push_back(std::move(image));
    run.patternTilts = int(items.size());
    return true;
}
