// The per-image operations of image stacks and the stack transforms: one
// template, a parallel map over an in-memory stack or a frame-by-frame run
// into a new MRC file for a file-backed one.
#include <QFile>
#include <QFileInfo>

#include "core/Alerts.h"
#include "core/StopFlag.h"
#include "image/FFTPlans.h"
#include "image/TImage.h"
#include "stack/ParallelImageMap.h"
#include "stack/StackSeams.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"

// The list borrows the images and the stack keeps owning them. It is empty for a file-backed
// stack, whose frames have to be read one at a time through GetImage.
QList<TImage*> TImageStack::WorkList() const
{
    QList<TImage*> list;
    if (fFileBacked)
        return list;
    list.reserve(qsizetype(fImages.size()));
    for (TStackImage* image : fImages)
        list.append(image);
    return list;
}

// The first image stands for the whole stack. This has to run after operations that can change the
// size, and before a transform plan is made from fFrameWidth and fFrameHeight.
void TImageStack::SyncFrameSize()
{
    if (fFileBacked || fImages.empty())
        return;
    fFrameWidth = fImages.front()->Width();
    fFrameHeight = fImages.front()->Height();
}

// An empty stack counts as uniform, while a single image without pixels makes the answer false,
// even if its stated size matches.
bool TImageStack::HasUniformSize() const
{
    if (fImages.empty())
        return true;
    const int w = fImages.front()->Width(), h = fImages.front()->Height();
    for (const TStackImage* image : fImages)
        if (!image->HasPixels() || image->Width() != w || image->Height() != h)
            return false;
    return true;
}

// Applies op to every image and returns true only if all were completed. In memory the images are
// changed in place; a file-backed stack keeps its own file, and the results go to a new MRC file
// named after label. Since op may run on several images at once, it must not change state shared
// between them.
bool TImageStack::ProcessEachImage(const QString& label, const std::function<void(TImage&)>& op, bool quietLog)
{
    if (!fFileBacked) {
        const QList<TImage*> list = WorkList();
        const bool done = RunImageMap(list, op, label);
        // Images finished before the stop keep their new values, so the stack now mixes processed
        // and unprocessed images.
        if (!done)
            fPartlyProcessed = true;
        SyncFrameSize();
        RebuildShownImages(list);
        return done;
    }
    const QString requested = MakeOutputFileName(label);
    if (!CreateMRCFile(requested)) {
        // A failed creation is logged here only when a file already stands at the output path.
        if (QFileInfo::exists(MRCOutputPath(requested)))
            AppendLineToLog(QStringLiteral("%1 exists and was not replaced").arg(MRCOutputPath(requested)));
        return false;
    }
    const QString out = fOutputPath;
    const int n = GetCount();
    const bool progress = HasStackProgressHandler();
    if (progress) {
        // Cleared so that a stop request left from an earlier run does not end this one after its
        // first frame. Without a progress handler the flag is neither cleared nor polled, and the
        // run goes on to the end.
        gStopCalculation = false;
        ReportStackProgress(label, 0, n);
    }
    bool complete = true;
    for (int i = 0; i < n; ++i) {
        if (!quietLog)
            AppendToLog(out + QString::asprintf(":  Adding to MRC FIle: Image # %d of a total of %d\n", i + 1, n));
        TImage* frame = GetImage(i);
        if (!frame) {
            ShowAlert(QStringLiteral("Could not read image %1 of %2").arg(i + 1).arg(fFilePath));
            complete = false;
            break;
        }
        // The frame image is reused for each read, so op works on a copy that belongs to no stack.
        TStackImage work(frame, static_cast<TImageStack*>(nullptr));
        op(work);
        if (!AppendToMRCFile(&work, i)) {
            ShowAlert(QStringLiteral("Could not write image %1 to %2").arg(i + 1).arg(out));
            complete = false;
            break;
        }
        if (progress) {
            ReportStackProgress(label, i + 1, n);
            ProcessEvents();
            // The flag is looked at after the frame is written and events have been handled, so
            // the number logged is that of the last frame written.
            if (gStopCalculation) {
                AppendLineToLog(QStringLiteral("Stopped after image %1 of %2").arg(i + 1).arg(n));
                complete = false;
                break;
            }
        }
    }
    // Closes the progress window also after a stop or a failed frame.
    if (progress)
        ReportStackProgress(label, n, n);
    // CloseMRCFile comes first in the condition so that it also runs after a failed frame. The
    // alert is left out then, because the failure has already been reported.
    if (!CloseMRCFile() && complete) {
        ShowAlert(QStringLiteral("Could not write %1").arg(out));
        complete = false;
    }
    // A partial file would claim frames it does not hold.
    if (!complete)
        QFile::remove(out);
    // The frame image shows the current frame again, not the last one read.
    LoadFrame(fCurrentIndex);
    return complete;
}

// ------------------------------------------------------------------ element-wise

#define QUOREL_STACK_OPERATION(method, label, call)                                                            \
    void TImageStack::method() { ProcessEachImage(QStringLiteral(label), [](TImage& image) { image.call(); }); }

// The label becomes part of the output file name and is given separately from the method, as the
// row for sqr shows with its label "sq".
QUOREL_STACK_OPERATION(MakeComplex, "MakeComplex", MakeComplex)
QUOREL_STACK_OPERATION(Modulus, "Modulus", Modulus)
QUOREL_STACK_OPERATION(atan2, "atan2", atan2)
QUOREL_STACK_OPERATION(acos, "acos", acos)
QUOREL_STACK_OPERATION(acosh, "acosh", acosh)
QUOREL_STACK_OPERATION(asin, "asin", asin)
QUOREL_STACK_OPERATION(asinh, "asinh", asinh)
QUOREL_STACK_OPERATION(atan, "atan", atan)
QUOREL_STACK_OPERATION(atanh, "atanh", atanh)
QUOREL_STACK_OPERATION(cos, "cos", cos)
QUOREL_STACK_OPERATION(cosh, "cosh", cosh)
QUOREL_STACK_OPERATION(sin, "sin", sin)
QUOREL_STACK_OPERATION(sinh, "sinh", sinh)
QUOREL_STACK_OPERATION(tan, "tan", tan)
QUOREL_STACK_OPERATION(tanh, "tanh", tanh)
QUOREL_STACK_OPERATION(exp, "exp", exp)
QUOREL_STACK_OPERATION(log, "log", log)
QUOREL_STACK_OPERATION(log10, "log10", log10)
QUOREL_STACK_OPERATION(log2, "log2", log2)
QUOREL_STACK_OPERATION(pow10, "pow10", pow10)
QUOREL_STACK_OPERATION(pow2, "pow2", pow2)
QUOREL_STACK_OPERATION(sqrt, "sqrt", sqrt)
QUOREL_STACK_OPERATION(sqr, "sq", sqr)
QUOREL_STACK_OPERATION(polar, "polar", polar)
QUOREL_STACK_OPERATION(rect, "rect", rect)
#undef QUOREL_STACK_OPERATION

void TImageStack::Real(bool toRealSpace)
{
    ProcessEachImage(QStringLiteral("Real"), [toRealSpace](TImage& image) { image.Real(toRealSpace); });
}

void TImageStack::Imaginary(bool toRealSpace)
{
    ProcessEachImage(QStringLiteral("Imaginary"), [toRealSpace](TImage& image) { image.Imaginary(toRealSpace); });
}

void TImageStack::Phase()
{
    ProcessEachImage(QStringLiteral("Phase"), [](TImage& image) { image.Phase(false); });
}

void TImageStack::Intensity()
{
    ProcessEachImage(QStringLiteral("Intensity"), [](TImage& image) { ConvertImageToModulusSquare(&image); });
}

// Replaces each pixel by its squared modulus, working on the array directly instead of through a
// TImage operation. The image's own state must therefore be brought in line with the array
// afterwards.
void TImageStack::norm()
{
    ProcessEachImage(QStringLiteral("norm"), [](TImage& image) {
        if (!image.HasPixels())
            return;
        image.SetContrastBrightness(1.0f, 0.5f);
        image.GetArray()->ModulusSquared(false);
        // The image follows its array (a complex flag over a real array
        // would read past its end) and its count with it.
        image.SyncWithArray();
        image.CountAsReal();
        image.GetArray()->ResetCaches();
    });
}

// Computes exp(x) - 1 for each pixel, so 0 stays 0. The subtraction goes straight to the array,
// which is why its caches are reset afterwards.
void TImageStack::exp1()
{
    ProcessEachImage(QStringLiteral("exp1"), [](TImage& image) {
        image.exp();
        if (image.HasPixels()) {
            *image.GetArray() -= 1.0f;
            image.GetArray()->ResetCaches();
        }
    });
}

// Computes log(x + 1), the inverse of exp1, so 0 stays 0. The 1 must be added before the
// logarithm, and the caches reset in between so that log does not meet values from before the
// addition.
void TImageStack::log1()
{
    ProcessEachImage(QStringLiteral("log1"), [](TImage& image) {
        if (image.HasPixels()) {
            *image.GetArray() += 1.0f;
            image.GetArray()->ResetCaches();
        }
        image.log();
    });
}

void TImageStack::ceiling(float maximum)
{
    ProcessEachImage(QStringLiteral("ceiling"), [maximum](TImage& image) { image.ceiling(maximum); });
}

void TImageStack::floor(float minimum)
{
    ProcessEachImage(QStringLiteral("floor"), [minimum](TImage& image) { image.floor(minimum); });
}

void TImageStack::clip(float minimum, float maximum)
{
    ProcessEachImage(QStringLiteral("clip"), [minimum, maximum](TImage& image) { image.clip(minimum, maximum); });
}

void TImageStack::pow(float power)
{
    ProcessEachImage(QStringLiteral("pow"), [power](TImage& image) { image.pow(power); });
}

void TImageStack::Mask(int type, short radius, short edgeWidth)
{
    ProcessEachImage(QStringLiteral("Mask"),
                     [type, radius, edgeWidth](TImage& image) { image.Mask(type, radius, edgeWidth); });
}

// ------------------------------------------------------------------ transforms

namespace {

// Refuses plan-sharing work on images of different sizes.
bool CheckUniform(const TImageStack& stack)
{
    // An empty stack passes as uniform, so the transforms test for emptiness themselves before
    // they ask for a plan.
    if (stack.HasUniformSize())
        return true;
    ShowAlert("The images of the stack differ in size; it cannot be transformed as one stack");
    return false;
}

} // namespace

// Frames from a file are transformed one by one with no shared plan. In memory all images share
// one, which is why unequal sizes are refused before any image is touched.
void TImageStack::FFT()
{
    if (fFileBacked) {
        ProcessEachImage(QStringLiteral("FFT"), [](TImage& image) { image.FFT(); });
        return;
    }
    if (fImages.empty() || !CheckUniform(*this))
        return;
    InMemoryFFT();
}

// Expects a stack in memory that is not empty and has images of one size, as its callers check.
// The result is false after a stop, which lets PowerSpectrum leave out its second step.
bool TImageStack::InMemoryFFT()
{
    const QList<TImage*> list = WorkList();
    // One plan for the whole stack, made here at the images' own size;
    // workers only run it.
    SyncFrameSize();
    // FFTW allows a finished plan to be run from several threads, but its planner is not
    // thread-safe, so the plan is fetched before the parallel map starts. A plan fits only the
    // size it was made for.
    fftwf_plan plan = CachedFFTPlan(fFrameWidth, fFrameHeight, FFTW_FORWARD, true);
    const bool done = RunImageMap(list, [plan](TImage& image) { image.FFTWithPlan(plan); }, QStringLiteral("FFT"));
    if (!done)
        fPartlyProcessed = true;
    RebuildShownImages(list);
    return done;
}

void TImageStack::IFFT(bool keepComplex)
{
    if (fFileBacked) {
        ProcessEachImage(QStringLiteral("IFFT"), [keepComplex](TImage& image) { image.IFFT(keepComplex); });
        return;
    }
    if (fImages.empty() || !CheckUniform(*this))
        return;
    InMemoryIFFT(keepComplex);
}

// Has the same preconditions as InMemoryFFT and differs in the backward plan and in keepComplex,
// which is handed on to each image.
bool TImageStack::InMemoryIFFT(bool keepComplex)
{
    const QList<TImage*> list = WorkList();
    SyncFrameSize();
    fftwf_plan plan = CachedFFTPlan(fFrameWidth, fFrameHeight, FFTW_BACKWARD, true);
    const bool done = RunImageMap(list, [plan, keepComplex](TImage& image) { image.IFFTWithPlan(plan, keepComplex); },
                                  QStringLiteral("IFFT"));
    if (!done)
        fPartlyProcessed = true;
    RebuildShownImages(list);
    return done;
}

void TImageStack::PowerSpectrum()
{
    if (fFileBacked) {
        // One pass: the squared modulus of each frame's transform.
        ProcessEachImage(QStringLiteral("PowerSpectrum"), [](TImage& image) {
            // Both steps belong in one operation, because each ProcessEachImage run reads the
            // stack's own frames and writes a new file. A separate Intensity run would square the
            // original frames, not their transforms.
            image.FFT();
            ConvertImageToModulusSquare(&image);
        });
        return;
    }
    // A stopped transform is not squared as well.
    if (fImages.empty() || !CheckUniform(*this) || !InMemoryFFT())
        return;
    // This is a second pass over all images, run under its own label. A stop here leaves some
    // images squared and others still as transforms.
    Intensity();
}
