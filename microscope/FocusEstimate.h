#pragma once
// Focus of a recorded image, or of every image of a focal series, from its
// Thon rings, without windows. A real image is calibrated (A or nm, else the
// working pixel size), its slowly varying background removed, made
// non-negative and Fourier transformed; a complex image is taken as its
// transform. The series walks the images in order, centring each search range
// on the focus found before plus one focus step.
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "microscope/FocusTransformBuffer.h"
#include "microscope/ThonRings.h"

class TImage;
struct TFocusSearchRecord;

struct TFocusEstimate {
    float focus = 0;   // A
    float sigma = 0;   // A
    bool positive = false;
    int ringsUsed = 0;
};

// values: pixel sizes and frequency step are updated from the image, last
// focus from the result. False with the message the user sees when the
// spectrum, the peaks or the ring assignment fail; the estimate is then untouched.
bool EstimateFocus(const TImage& image, TFocusWorkingValues& values, TFocusEstimate& estimate, QString& error,
                   const TFocusReport& report = {});

// The transform of a real image after its slowly varying background is
// removed (ring-median background filter of strength 1) and it is made
// non-negative: what the focus search analyses. Computed in the spectrum on
// all cores. False for a complex image or when memory runs out.
bool BackgroundFreeTransform(const TImage& image, std::vector<float>& transform, QString& error);
// The same into a pooled aligned buffer (what the focus search itself uses).
bool BackgroundFreeTransform(const TImage& image, TFocusTransformBuffer& transform, QString& error);

// A complex image's pixels copied into the buffer, taken as its transform.
bool CopyComplexImageTransform(const TImage& image, TFocusTransformBuffer& transform, QString& error);

// The transform the focus search starts from, with the image's calibration: a
// complex image is a transform already (its reciprocal scale gives the step), a
// real one is transformed without its background. Sets the pixel sizes and the
// frequency step of `values`; false with a message for a bad scale.
bool PrepareFocusTransform(const TImage& image, TFocusWorkingValues& values, TFocusTransformBuffer& transform,
                           QString& error);

// One image of a series: focus and sigma as found, or, when nothing was found,
// the previous image's focus carried over (the expected start for the first).
struct TFocusSeriesEntry {
    float focus = 0;
    float sigma = 0;
    bool found = false;         // this image gave its own estimate
    bool jumpRejected = false;  // found, but more than 200 A from the previous one
    QString problem;            // why nothing was found
};

// Supplies image `index` of the series, or null with a message.
using TSeriesImageSource = std::function<std::unique_ptr<TImage>(int index, QString& error)>;

struct TFocusSeriesHooks {
    TFocusReport log;                                 // "Suggested Focus value ..." lines
    std::function<void(int done, int total)> progress;
    const std::atomic<bool>* stop = nullptr;          // set to end the run after the current image
};

// Runs the series over record.numRecordedImages images. False with a message
// when an image cannot be read (the run ends there) or the record is not
// usable; entries then hold the images done so far. A stop returns true with
// fewer entries.
bool RunFocusSeries(const TFocusSearchRecord& record, TFocusWorkingValues& values, const TSeriesImageSource& source,
                    std::vector<TFocusSeriesEntry>& entries, QString& error, const TFocusSeriesHooks& hooks = {});

// Largest jump between neighbouring images a series accepts, A.
constexpr float kFocusSeriesMaxJump = 200.0f;
