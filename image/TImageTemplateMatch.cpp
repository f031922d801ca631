// Template matching called on the template image.
#include "image/TImage.h"
#include "image/TemplateMatching.h"

#include "core/Alerts.h"
#include "image/CorrelationMessages.h"

#include <memory>

namespace image_template_match {

// Both images must be of the kind the complex flag asks for. With normalize set, the template's
// own pixels are changed: its mean is subtracted in place and stays subtracted after the call. The
// search image is only read.
TImage* Match(TImage& templ, const TImage* search, bool normalize, bool complex,
              const std::function<bool(float)>& progress)
{
    if (!search || !templ.HasPixels() || !search->HasPixels())
        return nullptr;
    if (templ.IsComplex() != complex || search->IsComplex() != complex) {
        ShowAlert(complex ? QStringLiteral("Images need to be complex") : NeedRealMessage());
        return nullptr;
    }
    TArray* t = templ.GetArray();
    if (normalize) {
        // Dropping the caches first makes the mean come from the current pixels; they are dropped
        // again after the subtraction because that mean no longer holds.
        t->ResetCaches();
        if (complex) {
            float mean[2] = {0.0f, 0.0f};
            t->GetComplexMean(mean);
            *t -= std::complex<float>(mean[0], mean[1]);
        } else {
            const double mean = t->GetMean();
            *t -= float(mean);
        }
        t->ResetCaches();
        templ.ComputeStatistics();
    }
    // The score map has the size of the search image and is real even for complex input.
    auto result = std::make_unique<TImage>(search->Width(), search->Height(), kPixelFloat32);
    if (!result->HasPixels())
        return nullptr;
    const TMatchPlane tp{templ.GetData(), templ.Width(), templ.Height(), complex};
    const TMatchPlane sp{search->GetData(), search->Width(), search->Height(), complex};
    // A false return discards the partly filled result through the unique_ptr and gives the caller
    // null.
    if (!MatchTemplate(tp, sp, normalize, result->GetData(), progress))
        return nullptr;
    result->GetArray()->ResetCaches();
    result->SetName(QStringLiteral("Cross Correlation Image"));
    return result.release();
}

} // namespace image_template_match

TImage* TImage::TemplateMatch(const TImage* search, bool normalize, const std::function<bool(float)>& progress)
{
    return image_template_match::Match(*this, search, normalize, false, progress);
}

TImage* TImage::TemplateMatchComplex(const TImage* search, bool normalize,
                                     const std::function<bool(float)>& progress)
{
    return image_template_match::Match(*this, search, normalize, true, progress);
}
