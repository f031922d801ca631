/*
 * Spreads the beam divergence over a disc of crystal tilts and leaves the intensity of their
 * summed waves as one image in the run's output. The disc's radius is first measured in pattern
 * samples, then its points are listed row by row, and each becomes one multislice inside
 * IntegratedTiltPattern. Before that, the cell's slice potentials are read, or computed when no
 * potential file exists, and turned into phase gratings. The row order of the tilt list matters
 * beyond the sum, since the log lines at the end of each row rely on it.
 */
#include "simulation/engine/variants/IntegratedPattern.h"

#include <cmath>
#include <memory>

#include <QFile>

#include "core/Rounding.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/variants/VariantRun.h"

// The potential step of the calculation commands.
namespace TSimulationCommandsHelpers {
bool PotentialFile(TSimulation& sim, QString& error);
} // namespace TSimulationCommandsHelpers

// The negated comparisons also catch NaN, and a radius of 0 leaves a single tilt, the undiverged
// beam. With 512 samples, 1 mrad, gMax 2 and lambda 0.025 the quotient is 256 x 0.001 / 0.05 =
// 5.12, so the radius is 5.
int IntegratedPatternRadius(int patternWidth, double divergenceMrad, double gMax, double lambda)
{
    if (!(gMax > 0) || !(lambda > 0) || !(divergenceMrad > 0))
        return 0;
    // patternWidth / 2 is an integer division, so an odd width loses its half sample.
    const double v = (patternWidth / 2) * (divergenceMrad * 0.001) / (gMax * lambda);
    return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

// Radius 0 gives just the point (h0, k0); radius 1 gives five points, in rows of 1, 3 and 1.
// aStar, bStar and sinGammaStar are divisors and must not be zero.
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
    // Cleared before the checks, so a refused run leaves no image of an earlier one.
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
        run.bareError = true;
        return false;
    }
    std::vector<std::shared_ptr<const TArray>> slices;
    if (!CellPotentials(slices, error)) {
        // Without a potential file the potentials are computed first; a file
        // that is there but cannot be read is left for the user to recalculate.
        if (QFile::exists(ResultFilePath(QStringLiteral(".pout")))) {
            error = QStringLiteral("Unable to read the Potential File. Please calculate the projected potential");
            return false;
        }
        // Drops the message of the failed read, so that the text appended below can only come from
        // the calculation or the second read.
        error.clear();
        // The potentials made here serve this pattern only: the calculation
        // state stays as the user left it.
        const std::int16_t state = mCalculationState;
        const bool made = TSimulationCommandsHelpers::PotentialFile(*this, error);
        // Put back before the result is tested, so a failed calculation leaves the state unchanged
        // too.
        mCalculationState = state;
        if (!made || !CellPotentials(slices, error)) {
            error = QStringLiteral("Unable to read the Potential File") +
                    (error.isEmpty() ? QString() : QStringLiteral("\n") + error);
            return false;
        }
    }
    // Every tilt walks all slices of the cell, whole cells only.
    const int perCell = int(slices.size());
    const int asked = std::abs(s.thickness - mThicknessEnd) > 0.1f
                          ? RoundToInt(double(s.thickness) / double(mSliceThickness))
                          : RoundToInt(double(mThicknessEnd) / double(mSliceThickness));
    // The integer division cuts the rest of a started cell: 10 slices asked with 4 per cell give
    // 8, and 3 asked give 0, which is refused below.
    const int total = perCell * (asked / perCell);
    if (total < 1) {
        error = QStringLiteral("The thickness of %1 A holds no whole unit cell of %2 slices")
                    .arg(double(std::abs(s.thickness - mThicknessEnd) > 0.1f ? s.thickness : mThicknessEnd))
                    .arg(perCell);
        return false;
    }
    const TMultisliceSetup setup = MultisliceSetup();
    const int v = IntegratedPatternRadius(s.width, s.divergence, s.gMax, setup.wavelength);
    // The pattern spans -gMax to gMax, so this is the width of one sample: gMax 2 over 512 samples
    // gives 0.0078125. The tilts step by the same amount, which is why their offsets are whole
    // numbers of samples.
    const double O = 2.0 * s.gMax / s.width;
    const auto items = IntegratedPatternTilts(v, mLaueCircle[0], mLaueCircle[1], O, mSpecimen->aStar,
                                              mSpecimen->bStar, mSpecimen->cosGammaStar, mSpecimen->sinGammaStar);
    static const char* const kTitle = "Calculating Multislice Diffraction Image";
    BeginProgress(kTitle, int(items.size()));
    AdvanceProgress(0, true, "Initializing...");
    // One transmission function per distinct slice array; repeated slices share it.
    std::vector<std::unique_ptr<TArray>> distinct;
    // These pointers own nothing; `distinct` does and must outlive the tilt sum. Growing
    // `distinct` moves its unique_ptrs but not the arrays, so the pointers stay valid.
    std::vector<const TArray*> gratings;
    for (std::size_t i = 0; i < slices.size(); ++i) {
        std::size_t same = 0;
        // Compares pointers, not contents. Slices A, B, A give gratings 0, 1, 0 with two arrays
        // made.
        while (same < i && slices[same] != slices[i])
            ++same;
        if (same < i) {
            gratings.push_back(gratings[same]);
            continue;
        }
        // The potentials are shared and const, so the grating is made in place on a copy.
        auto grating = std::make_unique<TArray>(*slices[i]);
        MakePhaseGrating(*grating, setup.sigma, setup.sliceThickness, setup.absorption);
        gratings.push_back(grating.get());
        distinct.push_back(std::move(grating));
    }
    // The tilts' count and its clock start with the patterns.
    BeginProgress(kTitle, int(items.size()));
    AdvanceProgress(0, true, "Calculating Patterns...");
    if (mRunControl.log)
        mRunControl.log(QStringLiteral("Summing over %1 tilts").arg(items.size()));
    TTiltPatternGeometry geometry;
    geometry.width = s.width;
    geometry.height = s.height;
    geometry.halfRange = s.gMax;
    geometry.sinGammaStar = mSpecimen->sinGammaStar;
    geometry.cosGammaStar = mSpecimen->cosGammaStar;
    // The 1 x 1 size marks a pattern not yet filled; the test after a stop relies on it.
    TArray pattern(1, 1, TArray::kComplex);
    // Rows of the disc end where the next tilt starts a new row.
    std::vector<bool> rowEnd(items.size() + 1, false);
    // Indexed by the number of tilts done, hence the extra slot; slot 0 stays false. Five tilts of
    // radius 1 set slots 1, 4 and 5.
    for (std::size_t i = 0; i < items.size(); ++i)
        rowEnd[i + 1] = i + 1 == items.size() || items[i + 1].offsetJ != items[i].offsetJ;
    const auto progress = [&](int done, int all) {
        const QByteArray text = QStringLiteral("Summing Over Tilts.. #%1 of %2  ").arg(done).arg(all).toLatin1();
        ReportProgress(kTitle, done, all, true, text.constData());
        if (rowEnd[std::size_t(done)] && mRunControl.log)
            mRunControl.log(QStringLiteral("Computed %1 Tilts of %2\n").arg(done).arg(all));
    };
    if (!IntegratedTiltPattern(setup, gratings, total, geometry, items, pattern, mRunControl.threads, mRunControl.stop,
                               error, progress)) {
        // A stop shows the pattern of the tilts summed so far.
        if (!(mRunControl.stop && mRunControl.stop->load()) || pattern.Width() != s.width)
            return false;
        // Reached only on a stop that left a full-size pattern. The run then counts as a success,
        // so the message of the stop must not remain.
        error.clear();
    }
    TVariantImage image;
    TArray intensity(s.width, s.height, TArray::kReal);
    // Complex samples lie as real and imaginary pairs, so sample p is at 2p and 2p + 1; the pair
    // (3, 4) gives 25.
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
