/*
 * Holds one image and its overlay list through raw pointers that the destructor frees; both
 * constructors end by naming the image and giving it its owner window.
 */
#include "analysis/ui/gpa/TGeometricPhaseImage.h"

#include "core/TObjectList.h"
#include "image/TImage.h"

TGeometricPhaseImage::TGeometricPhaseImage(const QString& name, const TImage& source, TObjectHost* owner,
                                           const QRect* region)
    : mImage(new TImage(source, region)), mOverlays(new TObjectList)
{
    mImage->SetName(name);
    mImage->SetWindow(owner);
}

TGeometricPhaseImage::TGeometricPhaseImage(const QString& name, std::unique_ptr<TImage> image, TObjectHost* owner)
    : mImage(image.release()), mOverlays(new TObjectList)
{
    // After release() the parameter is empty, so this result alone deletes the image.
    mImage->SetName(name);
    mImage->SetWindow(owner);
}

TGeometricPhaseImage::~TGeometricPhaseImage()
{
    delete mOverlays;
    delete mImage;
}
