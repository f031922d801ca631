/*
 * Picks one recorded image of a focal series and prepares it for comparison with a computed one.
 * NearestSeriesFocus yields the series position, and ExperimentalComparisonImage fetches that
 * image and reworks it in stages. The order of the stages matters: the shift wraps around within
 * the area already cut, and the mean is taken over that whole area before the working rectangle is
 * cut out. Every null result comes with a message.
 */
#include "reconstruction/aberration/ExperimentalComparison.h"

#include "core/Rounding.h"
#include "fileformats/open/TIERecord.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "reconstruction/aberration/AberrationCoefficients.h"
#include "reconstruction/focalseries/SeriesPreparation.h"
#include "stack/TImageStack.h"

#include <cmath>

int NearestSeriesFocus(const TIERecord& record, float focus)
{
    const int n = std::min<int>(record.imagesUsed, int(record.startFocus.size()));
    int best = -1;
    double distance = 1e20;
    for (int i = 0; i < n; ++i) {
        const double d = std::abs(double(focus) - record.startFocus[std::size_t(i)]);
        // The strict comparison keeps the first of two equal distances: starting foci 0 and 100
        // with focus 50 give index 0. A NaN focus compares false each time and leaves -1.
        if (d < distance) {
            distance = d;
            best = i;
        }
    }
    return best;
}

std::unique_ptr<TImage> ExperimentalComparisonImage(const TIERecord& record, TImageStack* stack, float focus,
                                                    const TIntRect* working, QString* message)
{
    const int index = NearestSeriesFocus(record, focus);
    if (index < 0) {
        *message = QStringLiteral("The series has no image to compare with");
        return nullptr;
    }
    std::unique_ptr<TImage> image;
    if (stack) {
        if (index < stack->GetCount())
            if (TImage* shown = stack->GetImage(index); shown && shown->HasPixels())
                image = std::make_unique<TImage>(*shown);
    } else {
        const QString name = SeriesFileName(record, record.SequenceNumber(index));
        image = ReadSeriesImageFile(record, name);
        if (!image) {
            *message = QStringLiteral("Could not open file %1").arg(name);
            return nullptr;
        }
    }
    if (!image) {
        *message = QStringLiteral("The series has no image %1").arg(index + 1);
        return nullptr;
    }
    if (image->IsComplex())
        image->Modulus();
    const TDoubleRect& a = record.reconstructionArea;
    if (a.left != 0 || a.top != 0 || a.right != 1 || a.bottom != 1) {
        const int W = image->Width(), H = image->Height();
        // Fractions of the image, kept inside it.
        const int left = std::clamp(RoundToInt(W * a.left), 0, W - 1), top = std::clamp(RoundToInt(H * a.top), 0, H - 1);
        // Right and bottom stay at least one pixel past left and top, so a very thin area still
        // gives an image: with W = 100 and fractions 0.999 to 1, left is clamped from 100 to 99
        // and right is 100.
        const int right = std::clamp(RoundToInt(W * a.right), left + 1, W),
                  bottom = std::clamp(RoundToInt(H * a.bottom), top + 1, H);
        const QRect cut = AberrationRegionRect({left, top, right, bottom});
        image = std::make_unique<TImage>(*image, &cut);
    }
    if (index < int(record.imageShifts.size())) {
        const FPoint s = record.imageShifts[std::size_t(index)];
        if (s.x != 0 || s.y != 0)
            image->Shift(s.x, s.y);
    }
    const double mean = image->GetArray()->GetMean();
    // Dividing by a mean close to zero would blow the values up, so such an image is raised by 1
    // instead.
    if (std::abs(mean) > 0.001)
        *image /= float(mean);
    else
        *image += 1.0f;
    if (working) {
        const int W = image->Width(), H = image->Height();
        // A rectangle wholly outside collapses to no width or height here and is refused below:
        // left 120 and right 150 both become 100 when W = 100.
        const TIntRect r{std::clamp(working->left, 0, W), std::clamp(working->top, 0, H),
                         std::clamp(working->right, 0, W), std::clamp(working->bottom, 0, H)};
        if (r.right - r.left < 1 || r.bottom - r.top < 1) {
            *message = QStringLiteral("The working area lies outside the recorded image");
            return nullptr;
        }
        const QRect cut = AberrationRegionRect(r);
        image = std::make_unique<TImage>(*image, &cut);
    }
    return image;
}
