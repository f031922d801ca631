/*
 * Reads a volume section by section at the positions of a peak list. Each value goes into a
 * complex profile image and, for the same peak, into a column object; the columns are analysed
 * once the last section has been added. The caller owns the returned image and, if it passed a
 * place for it, the column object.
 */
#include "tomography/BackPropagatedExitWave.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/TPeak.h"
#include "peaks/TPeakList.h"
#include "stack/TImage3D.h"
#include "tomography/BigBangObject.h"

TImage* AnalyzeBackPropagatedExitWave(const TImage3D& volume, const TPeakList& peaks,
                                      std::unique_ptr<TBigBangObject>* object, QString* message)
{
    const int p = peaks.GetCount(), nz = volume.Nz();
    if (nz < 1 || !volume.GetData()) {
        *message = QStringLiteral("The volume has no sections");
        return nullptr;
    }
    if (p < 1) {
        *message = QStringLiteral("The peak list holds no peaks");
        return nullptr;
    }
    auto profiles = std::make_unique<TImage>(p, nz, kPixelComplex32, nullptr, 90.0f);
    if (!profiles->HasPixels()) {
        *message = QStringLiteral("Not enough memory for %1 depth profiles of %2 sections").arg(p).arg(nz);
        return nullptr;
    }
    auto columns = std::make_unique<TBigBangObject>(p, volume.Nx(), volume.Ny(), nz);
    float* out = profiles->GetData();
    for (int z = 0; z < nz; ++z) {
        std::unique_ptr<TImage> section(volume.GetImage(z));
        const TArray* a = section ? section->GetArray() : nullptr;
        for (int j = 0; j < p; ++j) {
            const TPeak* peak = peaks.GetPeak(j);
            const float v = a && peak ? a->ValueAt(float(peak->x), float(peak->y)) : 0.0f;
            // Real and imaginary parts alternate: with p = 4, peak 2 in section 3 goes to floats
            // 28 and 29. A missing section or peak leaves 0.
            out[2 * (std::size_t(z) * p + j)] = v;
            out[2 * (std::size_t(z) * p + j) + 1] = 0.0f;
            const float value[2] = {v, 0.0f};
            if (peak)
                columns->AddColumnSample(j, float(peak->x), float(peak->y), value);
        }
    }
    profiles->SyncWithArray();
    QString ignored;
    // The text of the analysis is dropped, and the profiles are returned whatever its outcome.
    columns->AnalyzeColumns(volume, 0.1f, 0.2f, &ignored);
    if (object)
        *object = std::move(columns);
    return profiles.release();
}
