// Per-image geometric, convolution and filter operations of image stacks.
#include <QFile>
#include <memory>
#include <vector>

#include "core/Alerts.h"
#include "image/ImageSeams.h"
#include "image/TImage.h"
#include "stack/ImageListFilters.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"

// #method turns the stack method's name into the label that ProcessEachImage uses for the output
// file name and the progress reports, so renaming a method here also renames the files it writes.
// The returned completion flag is dropped.
#define QUOREL_STACK_OPERATION(method, call)                                                                   \
    void TImageStack::method() { ProcessEachImage(QStringLiteral(#method), [](TImage& image) { image.call(); }); }

// The second name is the TImage method that is called. It differs from the stack method in the
// last three rows, where factorial, round and trunc call Factorial, Round and Trunc.
QUOREL_STACK_OPERATION(FlipHorizontal, FlipHorizontal)
QUOREL_STACK_OPERATION(FlipVertical, FlipVertical)
QUOREL_STACK_OPERATION(RotateLeft, RotateLeft)
QUOREL_STACK_OPERATION(RotateRight, RotateRight)
QUOREL_STACK_OPERATION(Inverse, Inverse)
QUOREL_STACK_OPERATION(Invert, Invert)
QUOREL_STACK_OPERATION(Laplacian, Laplacian)
QUOREL_STACK_OPERATION(Sharpen, Sharpen)
QUOREL_STACK_OPERATION(Smooth, Smooth)
QUOREL_STACK_OPERATION(Sobel, Sobel)
QUOREL_STACK_OPERATION(factorial, Factorial)
QUOREL_STACK_OPERATION(round, Round)
QUOREL_STACK_OPERATION(trunc, Trunc)
#undef QUOREL_STACK_OPERATION

void TImageStack::RotateClockWise(float degrees)
{
    ProcessEachImage(QStringLiteral("RotateClockWise"), [degrees](TImage& image) { image.Rotate(degrees); });
}

void TImageStack::Scale(float xPercent, float yPercent)
{
    ProcessEachImage(QStringLiteral("Scale"), [=](TImage& image) { image.Scale(xPercent, yPercent); });
}

void TImageStack::Oversample(int factor)
{
    ProcessEachImage(QStringLiteral("Oversample"), [factor](TImage& image) { image.Oversample(factor); });
}

// An operation may change the image size. For a stack in memory, ProcessEachImage takes the new
// frame size from the first image afterwards, so nothing has to be updated here.
void TImageStack::PadWithConstant(int newWidth, int newHeight, int placement, float realValue, float imaginaryValue)
{
    ProcessEachImage(QStringLiteral("PadWithConstant"), [=](TImage& image) {
        image.PadWithConstant(newWidth, newHeight, placement, realValue, imaginaryValue);
    });
}

void TImageStack::Repeat(short nx, short ny)
{
    ProcessEachImage(QStringLiteral("Repeat"), [nx, ny](TImage& image) { image.Repeat(nx, ny); });
}

// The kernel is borrowed, not copied, and the same pointer serves all images of the parallel map,
// so it must stay alive and unchanged until this returns. A null kernel leaves the stack as it is.
void TImageStack::Convolute(const TKernel* kernel)
{
    if (!kernel)
        return;
    ProcessEachImage(QStringLiteral("Convolute"), [kernel](TImage& image) { image.Convolute(kernel); });
}

void TImageStack::RemoveCCDDefects(float threshold)
{
    // Only the in-memory run is logged here, because a file-backed run already writes a log line
    // for each frame.
    if (!fFileBacked)
        AppendToLog("Running Task in parallel\n");
    const bool done = ProcessEachImage(QStringLiteral("RemoveCCDDefects"),
                                       [threshold](TImage& image) { image.RemoveCCDDefects(threshold); });
    if (!fFileBacked)
        AppendToLog(done ? "Processed\n" : "Stopped before every image was processed\n");
}

// Builds one weight mask from the masks collected for the current image and multiplies every image
// of the stack by it. Nothing happens without a source, a current image, a registered collector or
// a collected mask.
void TImageStack::ApplyMasks(TImage* source)
{
    TImage* target = GetImage(fCurrentIndex);
    const TMaskCollector collect = MaskCollector();
    if (!source || !target || !collect)
        return;
    std::vector<TMaskWeights> masks = collect(source, *target);
    if (masks.empty())
        return;
    std::unique_ptr<TArray> combined;
    // A single mask is used as it stands, whatever its kind, without the cap at 1 that the
    // combining branch applies.
    if (masks.size() == 1) {
        combined = std::move(masks.front().weights);
    } else {
        std::unique_ptr<TArray> kinds[5];
        for (TMaskWeights& m : masks) {
            // The kind indexes the five slots below, so entries outside 0 to 4 or without weights
            // are skipped. Masks of one kind are added up in the slot that the first of them gave
            // its array to.
            if (!m.weights || m.kind < 0 || m.kind > 4)
                continue;
            if (!kinds[m.kind])
                kinds[m.kind] = std::move(m.weights);
            else
                *kinds[m.kind] += *m.weights;
        }
        // Spots and lattices unite; kinds intersect.
        if (kinds[1] && kinds[2]) {
            *kinds[1] += *kinds[2];
            // The union now lives in slot 1. If slot 2 stayed filled, the minimum below would
            // intersect the union with it and undo the joining.
            kinds[2].reset();
        }
        // Starting from ones caps the sums at 1. Two masks of one kind with 0.7 and 0.6 at a pixel
        // add up to 1.3 and give 1, and a second kind with 0.4 there brings the result to 0.4.
        combined = std::make_unique<TArray>(target->Width(), target->Height(), TArray::kReal);
        *combined = 1.0f;
        for (auto& k : kinds)
            if (k)
                combined->ElementwiseMinimum(*k);
    }
    // Still empty when the only collected mask came without weights.
    if (!combined)
        return;
    const TArray* mask = combined.get();
    ProcessEachImage(QStringLiteral("ApplyMasks"), [mask](TImage& image) { image.MultiplyByMask(*mask); });
}

// For a stack in memory the result is a new stack that the caller has to delete. A file-backed
// stack writes a new MRC file instead and returns null even on success, so null does not signal
// failure.
TImageStack* TImageStack::binImage(int n)
{
    if (fFileBacked) {
        // Bin(n) makes a new image of another size, so frames are written
        // from the binned copies themselves.
        const QString requested = MakeOutputFileName(QStringLiteral("binImage"));
        if (!CreateMRCFile(requested))
            return nullptr;
        const QString out = fOutputPath;
        const int count = GetCount();
        bool complete = true;
        for (int i = 0; i < count && complete; ++i) {
            AppendToLog(out + QString::asprintf(":  Adding to MRC FIle: Image # %d of a total of %d\n", i + 1, count));
            TImage* frame = GetImage(i);
            std::unique_ptr<TImage> binned(frame ? frame->Bin(n) : nullptr);
            complete = binned && binned->HasPixels() && AppendToMRCFile(binned.get(), i);
        }
        // CloseMRCFile stands first so that the file is closed even when a frame has failed, and
        // before it may be removed.
        complete = CloseMRCFile() && complete;
        if (!complete) {
            ShowAlert(QStringLiteral("Could not write %1").arg(out));
            QFile::remove(out);
        }
        // The loop read each frame in turn, so the current one has to be loaded again.
        LoadFrame(fCurrentIndex);
        return nullptr;
    }
    auto* result = new TImageStack;
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<TImage> binned(GetImage(i)->Bin(n));
        // Binning ends at the first image that gives no pixels, and the stack returned then holds
        // only the images before it.
        if (!binned || !binned->HasPixels())
            break;
        auto* image = new TStackImage(binned.get(), result);
        // The stack takes ownership only when Add succeeds; a refused image is still ours to
        // delete.
        if (!result->Add(image))
            delete image;
    }
    return result;
}

// Runs a filter over the whole list at once. A false result can mean a refusal or a stop halfway,
// and only the stop leaves changed and unchanged images side by side. Uniformity is therefore
// checked beforehand, and the stack is marked partly processed only if its sizes agreed.
void TImageStack::FilterInMemory(const std::function<bool(const QList<TImage*>&)>& filter)
{
    // A list of unequal images is refused untouched, not stopped.
    const bool uniform = HasUniformSize();
    if (!filter(WorkList()) && uniform)
        fPartlyProcessed = true;
}

// Like the filters below, this hands a stack in memory to a list filter as a whole, while a
// file-backed one is filtered frame by frame into a new file with the matching TImage method.
void TImageStack::AnnularHighPassFilter(float cutoff, short edgeWidth, bool keepMean)
{
    if (!fFileBacked) {
        FilterInMemory(
            [=](const QList<TImage*>& list) { return ApplyHighPassFilter(list, cutoff, edgeWidth, keepMean); });
        return;
    }
    ProcessEachImage(QStringLiteral("AnnularHighPassFilter"),
                     [=](TImage& image) { image.AnnularHighPassFilter(cutoff, edgeWidth, keepMean); });
}

void TImageStack::AnnularLowPassFilter(float cutoff, short edgeWidth)
{
    if (!fFileBacked) {
        FilterInMemory([=](const QList<TImage*>& list) { return ApplyLowPassFilter(list, cutoff, edgeWidth); });
        return;
    }
    ProcessEachImage(QStringLiteral("AnnularLowPassFilter"),
                     [=](TImage& image) { image.AnnularLowPassFilter(cutoff, edgeWidth); });
}

void TImageStack::AnnularLowHighPassFilter(float lowCutoff, float highCutoff, bool keepMean)
{
    if (!fFileBacked) {
        FilterInMemory([=](const QList<TImage*>& list) {
            return ApplyAnnularLowHighPassFilter(list, lowCutoff, highCutoff, keepMean);
        });
        return;
    }
    // The label keeps the name of the stack method, although the TImage method called is
    // AnnularBandPassFilter.
    ProcessEachImage(QStringLiteral("AnnularLowHighPassFilter"),
                     [=](TImage& image) { image.AnnularBandPassFilter(lowCutoff, highCutoff, keepMean); });
}

void TImageStack::GaussianHighPassFilter(float cutoff, bool keepMean)
{
    if (!fFileBacked) {
        FilterInMemory(
            [=](const QList<TImage*>& list) { return ApplyGaussianHighPassFilter(list, cutoff, keepMean); });
        return;
    }
    ProcessEachImage(QStringLiteral("GaussianHighPassFilter"),
                     [=](TImage& image) { image.GaussianHighPassFilter(cutoff, keepMean); });
}

void TImageStack::GaussianLowPassFilter(float cutoff)
{
    if (!fFileBacked) {
        FilterInMemory([=](const QList<TImage*>& list) { return ApplyGaussianLowPassFilter(list, cutoff); });
        return;
    }
    ProcessEachImage(QStringLiteral("GaussianLowPassFilter"),
                     [=](TImage& image) { image.GaussianLowPassFilter(cutoff); });
}

void TImageStack::BackgroundSubtractFilter(float strength)
{
    if (!fFileBacked) {
        FilterInMemory([=](const QList<TImage*>& list) { return ApplyBackgroundSubtractFilter(list, strength); });
        return;
    }
    ProcessEachImage(QStringLiteral("BackgroundSubtractFilter"), [=](TImage& image) { image.BGSFilter(strength); });
}

void TImageStack::ThresholdFilter(float threshold)
{
    if (!fFileBacked) {
        FilterInMemory([=](const QList<TImage*>& list) { return ApplyThresholdFilter(list, threshold); });
        return;
    }
    ProcessEachImage(QStringLiteral("ThresholdFilter"), [=](TImage& image) { image.ThresholdFilter(threshold); });
}

void TImageStack::WienerFilter(float strength)
{
    if (!fFileBacked) {
        FilterInMemory([=](const QList<TImage*>& list) { return ApplyWienerFilter(list, strength); });
        return;
    }
    // The final true is quietLog, which drops the log line for each frame; alerts and progress
    // reports still appear.
    ProcessEachImage(QStringLiteral("WienerFilter"), [=](TImage& image) { image.WienerFilter(strength); },
                     true);
}
