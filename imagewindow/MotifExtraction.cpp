/*
 * Runs motif averaging for image windows and delivers the outcome. The Extract functions differ
 * only in the complex and sigma flags they pass to one shared routine, which reads peaks, lattice
 * and settings from the record and opens a window for each result. The template functions share
 * another routine that takes peaks and lattice from the window's own display objects and returns
 * the image to the caller. Both routines show the averaging's error text as an alert when it
 * refuses.
 */
#include "imagewindow/MotifExtraction.h"

#include <memory>
#include <vector>

#include "core/Alerts.h"
#include "core/TDisplayObjectList.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/ExtractMotifRecord.h"
#include "imagewindow/TImageWindow.h"
#include "peaks/MotifAveraging.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"

namespace motif_extraction {

TMotifAveragingSettings SettingsOf(const TExtractMotifRecord& r, bool withSigma)
{
    TMotifAveragingSettings s;
    s.mode = r.mode;
    s.templateWidth = r.templateWidth;
    s.templateHeight = r.templateHeight;
    s.motifWidth = r.resampledWidth;
    s.motifHeight = r.resampledHeight;
    s.cellsX = r.cellsAcross;
    s.cellsY = r.cellsDown;
    s.resampleCell = r.resample;
    s.latticePeaksOnly = r.latticePeaksOnly;
    // The record has one sigma choice for mode 0 and another for the other modes; withSigma false
    // overrides both.
    s.sigma = withSigma && (r.mode == 0 ? r.templateSigma : r.cellSigma);
    return s;
}

// Averages and shows each result in a window of its own, average first.
void AverageAndShow(TImage* image, const TExtractMotifRecord& record, bool complexValues, bool withSigma)
{
    // The cast also yields null for an object of another type, so a missing or wrong peak list
    // ends the call without an alert.
    const auto* list = dynamic_cast<const TPeakList*>(record.peakList);
    if (!image || !list)
        return;
    const TPeakArray peaks(list, nullptr);
    std::vector<std::unique_ptr<TImage>> results;
    QString error;
    if (!AverageMotifs(*image, peaks, dynamic_cast<const TLattice*>(record.lattice), SettingsOf(record, withSigma),
                       complexValues, results, error)) {
        ShowAlert(error);
        return;
    }
    for (std::unique_ptr<TImage>& result : results) {
        // Ownership leaves the vector before Display, since a window that takes the image must not
        // find it deleted when the vector goes. An image that got no window is still ours and is
        // deleted.
        TImage* shown = result.release();
        shown->Display();
        if (!shown->GetWindow())
            delete shown;
    }
}

TImage* AverageIntoTemplate(TImageWindow* window, TExtractMotifRecord* record, const TImage& motifTemplate,
                            bool complexValues)
{
    const TDisplayObjectList* objects = window ? window->DisplayObjects() : nullptr;
    TImage* data = window ? window->Image() : nullptr;
    // Index 0 asks for the first peak list among the window's objects; the record must be given,
    // but its settings are not read here.
    const auto* list = objects ? dynamic_cast<const TPeakList*>(objects->FindOfType(TPeakList::kPeakListKind, 0)) : nullptr;
    if (!data || !list || !record)
        return nullptr;
    // A window without a lattice is accepted: the null pointer goes on to the averaging, unlike a
    // missing peak list, which stops the call.
    const auto* lattice = objects ? dynamic_cast<const TLattice*>(objects->FindOfType(TLattice::kLatticeKind, 0)) : nullptr;
    const TPeakArray peaks(list, nullptr);
    QString error;
    TImage* out = AverageMotifIntoTemplate(*data, peaks, lattice, motifTemplate, complexValues, error);
    if (!out)
        ShowAlert(error);
    return out;
}

} // namespace motif_extraction

void ConvertToDisplayedPart(TImage& image)
{
    // The numbers are those the display mode menu sets, mode 1 being modulus and mode 5 the
    // imaginary part. Another mode leaves the image unconverted.
    switch (image.GetComplexDisplayMode()) {
    case 1: image.Modulus(); break;
    case 2: image.Phase(false); break;
    case 3: ConvertImageToModulusSquare(&image); break;
    case 4: image.Real(false); break;
    case 5: image.Imaginary(false); break;
    default: break;
    }
}

void ExtractAverageMotif(TImageWindow* window, TExtractMotifRecord* record)
{
    if (window && record)
        motif_extraction::AverageAndShow(window->Image(), *record, false, true);
}

void ExtractAverageComplexMotif(TImageWindow* window, TExtractMotifRecord* record)
{
    if (window && record)
        motif_extraction::AverageAndShow(window->Image(), *record, true, true);
}

void ExtractAverageMotifFromConvertedImage(TImage* image, TExtractMotifRecord* record)
{
    if (!image || !record)
        return;
    // A complex image is sent on with sigma switched off, so the record's sigma choices count only
    // for real images here.
    if (image->IsComplex()) {
        ExtractAverageComplexMotifWithoutSigma(image, record);
        return;
    }
    motif_extraction::AverageAndShow(image, *record, false, true);
}

void ExtractAverageComplexMotifWithoutSigma(TImage* image, TExtractMotifRecord* record)
{
    if (image && record)
        motif_extraction::AverageAndShow(image, *record, true, false);
}

TImage* AverageMotifWithTemplate(TImageWindow* window, TExtractMotifRecord* record, const TImage& motifTemplate)
{
    // The window's pixels decide, not the template's: a complex image is averaged as complex even
    // through this entry. A missing window or image falls through to the shared routine, which
    // returns null.
    if (window && window->Image() && window->Image()->IsComplex())
        return AverageComplexMotifWithTemplate(window, record, motifTemplate);
    return motif_extraction::AverageIntoTemplate(window, record, motifTemplate, false);
}

TImage* AverageComplexMotifWithTemplate(TImageWindow* window, TExtractMotifRecord* record,
                                        const TImage& motifTemplate)
{
    return motif_extraction::AverageIntoTemplate(window, record, motifTemplate, true);
}
