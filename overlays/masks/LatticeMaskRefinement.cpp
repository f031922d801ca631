// The lattice mask's refinement against the peaks of its Fourier transform.
#include "overlays/masks/TLatticeMask.h"

#include <cmath>
#include <memory>

#include "core/Alerts.h"
#include "core/TObjectHost.h"
#include "core/WidgetSeams.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/LatticeSearch.h"
#include "peaks/PeakLocation.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"

namespace lattice_mask_refinement {

constexpr int kUnitInverseAngstrom = 4;
constexpr int kUnitInverseNanometre = 5;
constexpr int kHanningMask = 1;
constexpr float kTolerance = 0.05f;

// log(1 + |F|) of the Hanning-masked image, without the zero frequency,
// cut to the disc of radius c around the centre.
std::unique_ptr<TImage> SearchCopy(const TImage& transform, float c)
{
    auto copy = std::make_unique<TImage>(transform);
    // The Hanning mask has to act on the real-space pixels, so the copy is transformed back,
    // masked and transformed again. The caller's transform is not changed.
    copy->IFFT(false);
    copy->Mask(kHanningMask, 0, 0);
    copy->FFT();
    TArray* a = copy->GetArray();
    if (!a || !a->HasData() || !a->IsComplex())
        return nullptr;
    // The zero frequency is stored first.
    a->Data()[0] = 0.0f;
    a->Data()[1] = 0.0f;
    copy->Modulus();
    float* d = copy->GetArray()->Data();
    const std::int64_t n = std::int64_t(copy->Width()) * copy->Height();
    // The logarithm narrows the range between strong and weak peaks, and the added 1 keeps zero at
    // zero.
    for (std::int64_t i = 0; i < n; ++i)
        d[i] = std::log(1.0f + d[i]);
    // Limited before the cast because a small image scale can make c larger than 16 bits hold.
    copy->ApplyAnnularMask(0, std::int16_t(std::min(32767.0f, std::trunc(c))), 0, false);
    return copy;
}

} // namespace lattice_mask_refinement

// Fits the lattice vectors to peaks in two passes, the second searching along the vectors that the
// first has fitted. fParams is written only after both have succeeded, so a failure leaves the
// mask unchanged. LatticeSearchRadius and PeakPositionMode keep the values assigned on the way.
bool TLatticeMask::RefineLattice(QString* message)
{
    using namespace lattice_mask_refinement;
    TImage* image = FindMaskImage(this);
    if (!image || !image->IsComplex() || !image->IsTransformOfReal())
        return false;
    const int unit = image->GetCalibrationUnit();
    const float scale = image->XScale();
    // 1.5 per angstrom and 15 per nanometre are the same frequency, so both units search the same
    // disc; at 0.01 per angstrom and pixel it has a radius of 150 pixels. Without such a unit a
    // quarter of the width is used.
    float c = float(image->Width() / 4);
    if (unit == kUnitInverseAngstrom && scale > 0.0f)
        c = 1.5f / scale;
    else if (unit == kUnitInverseNanometre && scale > 0.0f)
        c = 15.0f / scale;
    LatticeSearchRadius = c;
    std::unique_ptr<TImage> copy = SearchCopy(*image, c);
    if (!copy)
        return false;
    // fParams holds each vector times its multiplicity, while the search needs the single step: ux
    // = 60 with a multiplicity of 3 gives 20. The lower bound of 1 prevents a division by zero.
    const int mu = std::max(1, fParams.multiplicityU), mv = std::max(1, fParams.multiplicityV);
    TLattice lattice(FPoint{double(image->Width() / 2), double(image->Height() / 2)},
                     FPoint{fParams.ux / mu, fParams.uy / mu}, FPoint{fParams.vx / mv, fParams.vy / mv});
    if (!lattice.HasIndependentVectors()) {
        if (message)
            *message = QStringLiteral("The lattice vectors must have a length and must not be parallel");
        return false;
    }
    PeakPositionMode = 4;
    // A spot radius of 3.7 gives 3, and 5 or more gives 4.
    const std::int16_t box = fParams.spotRadius < 5.0f ? std::int16_t(std::trunc(fParams.spotRadius)) : 4;
    const char* passes[2] = {"First Pass rms-deviation for %d peaks on lattice = %f\n",
                             "Second Pass rms-deviation for %d peaks on lattice = %f\n"};
    for (int pass = 0; pass < 2; ++pass) {
        std::unique_ptr<TPeakList> list(FindPeaksAlongLattice(*copy, lattice, box));
        if (!list || list->GetCount() == 0) {
            // A second search that finds nothing leaves the mask as it was.
            if (pass == 0 && message)
                *message = QStringLiteral("Didn't Find Peaks along the lattice");
            return false;
        }
        const TPeakArray peaks(list.get(), nullptr);
        if (peaks.GetCount() == 0) {
            if (pass == 0 && message)
                *message = QStringLiteral("Didn't succeed in creating peaks");
            return false;
        }
        QString error;
        // The lattice is changed in place, which is how the next pass gets its better starting
        // vectors.
        const float rms = lattice.RefineToPeaks(&peaks, kTolerance, &error);
        if (!error.isEmpty() || !lattice.HasIndependentVectors()) {
            if (message)
                *message = error.isEmpty() ? QStringLiteral("The refined lattice vectors are parallel") : error;
            return false;
        }
        AppendToLog(QString::asprintf(passes[pass], list->GetCount(), double(rms)));
    }
    // Back to the multiplied form, with the same mu and mv that were divided out above.
    fParams.ux = mu * lattice.u.x;
    fParams.uy = mu * lattice.u.y;
    fParams.vx = mv * lattice.v.x;
    fParams.vy = mv * lattice.v.y;
    if (TObjectHost* host = GetWindow())
        UpdateWidget(host->HostWidget());
    NotifyChanged();
    return true;
}
