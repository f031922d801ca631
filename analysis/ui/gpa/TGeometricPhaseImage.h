#pragma once
// One named result of the geometric phase analysis window: an owned image
// (whose name is the result's name) and an owned list of overlay objects
// drawn over it in the window's view.
#include <QString>
#include <memory>

#include "core/TObject.h"

class TImage;
class TObjectList;
class TObjectHost;

class TGeometricPhaseImage : public TObject {
public:
    // The image is a copy of the source (of the region when given), named
    // and given the owner window.
    TGeometricPhaseImage(const QString& name, const TImage& source, TObjectHost* owner, const QRect* region = nullptr);
    // Takes the image over (a computed result: no copy of its pixels).
    TGeometricPhaseImage(const QString& name, std::unique_ptr<TImage> image, TObjectHost* owner);
    ~TGeometricPhaseImage() override;

    TImage* mImage = nullptr;          // owned
    TObjectList* mOverlays = nullptr;  // owned

    // The colour scale the window shows it with: grey when published, then
    // the user's choice. Kept here because the rainbow and the diverging
    // scale are both custom palettes to the image.
    enum Scale { kGreyScale, kLavaScale, kRainbowScale, kDivergingScale };
    Scale mScale = kGreyScale;
    // The display range the window measured and the words saying how; empty
    // words: the image's own levels.
    float mMeasuredBlack = 0.0f;
    float mMeasuredWhite = 0.0f;
    QString mRangeNote;
};
