/*
 * Finds the image under an object by asking an installed resolver about its window and then its
 * drawing area.
 */
#include "peaks/ui/PeakOwnerImage.h"

#include "core/TObject.h"
#include "plots/TGraphWindow.h"

namespace peak_owner_image {
// Null until installed, and then no host has an image. A later call replaces the resolver.
TImageViewResolver gResolver = nullptr;

TImage* ViewImage(TObjectHost* host) { return host && gResolver ? gResolver(host) : nullptr; }
} // namespace peak_owner_image

void SetImageViewResolver(TImageViewResolver resolver) { peak_owner_image::gResolver = resolver; }

TImage* PeakOwnerImage(const TObject* object, bool graphs)
{
    using namespace peak_owner_image;
    if (!object)
        return nullptr;
    if (graphs)
        if (auto* graph = dynamic_cast<TGraphWindow*>(object->GetWindow()))
            return graph->Image();
    if (TImage* image = ViewImage(object->GetWindow()))
        return image;
    return ViewImage(object->GetDrawingArea());
}

TImage* PeakOwnerImageOfHost(TObjectHost* host) { return peak_owner_image::ViewImage(host); }

bool InImageView(const TObject* object)
{
    using namespace peak_owner_image;
    // Decided by whether an image is found, so a view that gives none doesn't count.
    return object && (ViewImage(object->GetWindow()) || ViewImage(object->GetDrawingArea()));
}
