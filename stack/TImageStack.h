#pragma once
// An ordered series of equally sized images shown one at a time: held in
// memory, or, for MRC files larger than a quarter of the physical memory,
// left in the file and read one frame at a time into one reusable image.
//
// Per-image operations (named after the image operation they apply) change
// an in-memory stack in place, in parallel, one image per item of a map on
// the global thread pool; a file-backed stack is never changed: its frames
// are processed one by one into a new MRC file named after the operation's
// label, beside the stack's file (StackSeams.h).
#include <QFile>
#include <QList>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <fftw3.h>

#include "stack/TIntBox.h"
#include "stack/TMRCHeader.h"
#include "stack/TStackImage.h"

class TImage;
class TImage3D;
class TKernel;
class TObject;
class TObjectHost;

class TImageStack {
public:
    TImageStack();
    // One image per matrix of rows.
    explicit TImageStack(const std::vector<std::vector<std::vector<double>>>& matrices);
    // Reads an MRC file; throws a plain character string on failure
    // ("Error opening the MRC file", "Error in number of Bytes read", or the
    // reason a header does not fit the file).
    explicit TImageStack(const QString& path);
    // The same with the frames kept in the file when it is larger than
    // `fileBackedAbove` bytes.
    TImageStack(const QString& path, std::int64_t fileBackedAbove);
    // Keeps the frames of another format in its file: frame k holds
    // width x height values of `pixelType` at offsets[k], byte-swapped when
    // `swap`. Reads frame 0 into the one reusable image now; false (stack
    // left empty) when the sizes are unusable or frame 0 cannot be read.
    bool KeepFramesInFile(const QString& path, int width, int height, int pixelType, bool swap,
                          std::vector<std::int64_t> offsets);
    // Copies; with a box {x0, y0, first, x1, y1, last} the images first..last
    // cut to columns x0..x1 and rows y0..y1 (all inclusive), in memory.
    TImageStack(const TImageStack* src, const TIntBox* box);
    // Copies with every image cut to the region (right, bottom exclusive).
    TImageStack(const TImageStack* src, const QRect* region);
    // One image per section of the volume.
    explicit TImageStack(TImage3D* volume);
    TImageStack(const TImageStack&) = delete;
    TImageStack& operator=(const TImageStack&) = delete;
    virtual ~TImageStack();

    // ---- images ----
    // Frames in the file for a file-backed stack, images held otherwise.
    int GetCount() const;
    // The image at index (the one reusable image, loaded with that frame, for
    // a file-backed stack); null out of range or when the frame cannot be read.
    // A stack image, so assigning to it keeps its kind and place in the stack.
    TStackImage* GetImage(int index);
    // Appends an image (the stack owns it from then on). The first image sets
    // the stack's size; images of another size are refused with an alert
    // (and stay the caller's). False for null, refused or file-backed.
    bool Add(TImage* image);
    // In-memory images in order of addition; null out of range.
    TStackImage* Get(int index) const;
    // Deletes an image of an in-memory stack.
    void Remove(TImage* image);

    int GetCurrentIndex() const { return fCurrentIndex; }
    TStackImage* GetCurrentImage() const { return fCurrentImage; }
    void SetCurrentImage(int index);
    void Display();
    TObjectHost* GetWindow() const { return fWindow; }
    // Expires when the stack is destroyed (holders that do not own it, such
    // as a script variable bound to a window's stack, see it is gone).
    std::weak_ptr<const void> LifeToken()
    {
        if (!fLifeToken)
            fLifeToken = std::make_shared<const char>(0);
        return fLifeToken;
    }
    void SetWindow(TObjectHost* window) { fWindow = window; }

    // ---- fields ----
    bool IsFileBacked() const { return fFileBacked; }
    bool LargeFileWarningShown() const { return fLargeFileWarning; }
    void SetLargeFileWarningShown() { fLargeFileWarning = true; }
    int FrameWidth() const { return fFrameWidth; }
    int FrameHeight() const { return fFrameHeight; }
    bool IsSwapped() const { return fSwap; }
    int PixelType() const { return fPixelType; }
    const QString& GetName() const { return fName; }
    // The image that shows the stack takes the name too.
    void SetName(const QString& name);
    const QString& GetFilePath() const { return fFilePath; }
    void SetFileName(const QString& path);
    int GetSurveyMode() const { return fSurveyMode; }
    void SetSurveyMode(int mode) { fSurveyMode = mode; }
    float GetZSpacing() const { return fZSpacing; }
    void SetZSpacing(float spacing) { fZSpacing = spacing; }
    int GetZUnit() const { return fZUnit; }
    void SetZUnit(int unit) { fZUnit = unit; }
    // The focus (Angstrom) each image was recorded or calculated at, one per
    // image in order, when the stack's maker knew them (a calculated focus
    // series); empty otherwise. Copies keep them; removing an image drops
    // its value, adding one (of unknown focus) drops them all.
    const std::vector<float>& FocusValues() const { return fFocusValues; }
    void SetFocusValues(std::vector<float> values) { fFocusValues = std::move(values); }

    void SetComplexDisplayMode(int mode);
    // The mean of all images (caller owns it); null for an empty stack.
    TImage* GetAverageImage();
    // All images into one MRC file (the output-path rule gives its name).
    // False when the stack is empty, a frame cannot be read, differs from
    // the first in size or kind, or cannot be written.
    bool SaveAsMRC(const QString& path);

    // Aligns every image to its aligned predecessor (method 0 cross-
    // correlation, 1 phase correlation with the cut-off and focus step) through
    // the installed aligner (StackSeams.h), logs "Idle" and redraws the images.
    // The voltage has no effect on the shifts. A stack kept in its file is
    // refused with an alert. AlignByCorrelation is the same command.
    void AlignStack(int method, float cutoff, float focusStep, float voltage);
    // The alignment alone: nothing logged, nothing redrawn. False when
    // refused or when there is nothing to align.
    bool AlignImages(int method, float cutoff, float focusStep);
    void AlignByCorrelation(int method, float cutoff, float focusStep, float voltage)
    {
        AlignStack(method, cutoff, focusStep, voltage);
    }
    // One file per image beside `path`: its base name + "_001", "_002", ...
    // + its suffix; raw float (complex float) files, or TIFF files (16-bit
    // grey for real images, floating-point pairs for complex ones), written
    // by TImage::SaveInFormat on copies. Existing files are
    // replaced only when the overwrite question agrees. False when an image
    // could not be written.
    bool SaveNumberedImages(const QString& path);
    bool SaveNumberedTIFFImages(const QString& path);
    // A movie of the stack's window (StackSeams.h) into `path`: the window
    // shows each image in turn and the recorder sets the pace, so the frame
    // duration is not used. False without a window or when no recording
    // started.
    bool SaveAsMovie(const QString& path, float frameDuration = 0.1f);
    // Name of image index (0-based) of a numbered series beside `path`.
    static QString NumberedImagePath(const QString& path, int index);

    // ---- output files of per-image operations ----
    // Folder (StackSeams.h), "/", the stack's base name or "ImageStack", "_",
    // the label, ".mrc".
    QString MakeOutputFileName(const QString& label) const;
    // Opens the output file (output-path rule). An existing file is replaced
    // only when the overwrite question agrees. False when not opened.
    bool CreateMRCFile(const QString& path);
    // Index 0 writes the header of the image with nz = the stack's count;
    // every index writes the image's values. False on a short write or when
    // the image differs in size or kind from frame 0.
    bool AppendToMRCFile(TImage* image, int index);
    // Flushes and closes; false when anything failed to reach the disk.
    bool CloseMRCFile();
    // Path of the last output file made by CreateMRCFile.
    const QString& OutputFilePath() const { return fOutputPath; }

    // ---- per-image operations ----
    void MakeComplex();
    void Real(bool toRealSpace);
    void Imaginary(bool toRealSpace);
    void Modulus();
    void Phase();
    void Intensity();
    void norm();
    void atan2();
    void acos();
    void acosh();
    void asin();
    void asinh();
    void atan();
    void atanh();
    void cos();
    void cosh();
    void sin();
    void sinh();
    void tan();
    void tanh();
    void exp();
    void log();
    void log10();
    void log2();
    void pow10();
    void pow2();
    void sqrt();
    void sqr();
    void polar();
    void rect();
    void exp1();
    void log1();
    void ceiling(float maximum);
    void floor(float minimum);
    void clip(float minimum, float maximum);
    void pow(float power);
    void Mask(int type, short radius, short edgeWidth);

    // ---- geometry, convolution, filters ----
    void FlipHorizontal();
    void FlipVertical();
    void RotateLeft();
    void RotateRight();
    void RotateClockWise(float degrees);
    void Scale(float xPercent, float yPercent);
    void Oversample(int factor);
    void PadWithConstant(int newWidth, int newHeight, int placement, float realValue, float imaginaryValue);
    void Repeat(short nx, short ny);
    void Convolute(const TKernel* kernel);
    void RemoveCCDDefects(float threshold);
    void Inverse();
    void Invert();
    void Laplacian();
    void Sharpen();
    void Smooth();
    void Sobel();
    void factorial();
    void round();
    void trunc();
    // Multiplies every image by the masks drawn over `source` (its window's
    // image): kinds intersect, masks of one kind (and spots with lattices)
    // unite. Nothing happens without a mask.
    void ApplyMasks(TImage* source);
    // In memory: a new stack of the binned images (caller owns it; this one
    // is unchanged). File-backed: the binned frames into a new file, null.
    TImageStack* binImage(int n);
    void AnnularHighPassFilter(float cutoff, short edgeWidth, bool keepMean);
    void AnnularLowPassFilter(float cutoff, short edgeWidth);
    void AnnularLowHighPassFilter(float lowCutoff, float highCutoff, bool keepMean);
    void GaussianHighPassFilter(float cutoff, bool keepMean);
    void GaussianLowPassFilter(float cutoff);
    void BackgroundSubtractFilter(float strength);
    void ThresholdFilter(float threshold);
    void WienerFilter(float strength);

    // ---- Fourier transforms ----
    void FFT();
    void IFFT(bool keepComplex);
    void PowerSpectrum();

    // The template of every per-image operation: label names the output file
    // of a file-backed stack; op changes one image (on a worker for an
    // in-memory stack, so it must touch only that image). quietLog leaves out
    // the per-frame log lines. False when the run was stopped (StackSeams.h
    // progress) or a frame failed: a file-backed stack's output is then
    // removed, an in-memory stack keeps the images done and counts as partly
    // processed.
    bool ProcessEachImage(const QString& label, const std::function<void(TImage&)>& op, bool quietLog = false);
    // An in-memory operation was stopped before every image was done, so the
    // images may differ in what was applied to them. It stays so.
    bool IsPartlyProcessed() const { return fPartlyProcessed; }
    // The in-memory images as a work list (empty for a file-backed stack).
    QList<TImage*> WorkList() const;
    // All images share the first one's size (and are present).
    bool HasUniformSize() const;

private:
    std::vector<TStackImage*> fImages;
    bool fFileBacked = false;
    bool fLargeFileWarning = false;
    int fFramesInFile = 0;
    int fFrameWidth = 0;
    int fFrameHeight = 0;
    bool fSwap = false;
    int fPixelType = 0;
    int fMode = 2;
    int fRawPixelType = 0;  // non-zero: file frames hold this pixel type instead of an MRC mode
    std::vector<std::int64_t> fFrameTable;
    std::unique_ptr<QFile> fOutput;
    bool fOutputFailed = false;
    QString fOutputPath;
    int fOutputWidth = 0;
    int fOutputHeight = 0;
    bool fOutputComplex = false;
    std::unique_ptr<QFile> fReader;
    int fCurrentIndex = 0;
    TStackImage* fCurrentImage = nullptr;
    TObjectHost* fWindow = nullptr;
    QString fName;
    QString fFilePath;
    std::shared_ptr<const void> fLifeToken;
    int fSurveyMode = 1;
    float fZSpacing = 1.0f;
    int fZUnit = 0;
    std::vector<float> fFocusValues;

    void ReadMRC(const QString& path, std::int64_t fileBackedAbove);
    bool LoadFrame(int index);
    void CopyFrom(const TImageStack* src, const QRect* region, int first, int last);
    // The frame size of an in-memory stack follows its first image, which
    // in-place operations (scale, pad, repeat, turns) may have resized.
    void SyncFrameSize();
    bool fPartlyProcessed = false;
    // False when stopped part way.
    bool InMemoryFFT();
    bool InMemoryIFFT(bool keepComplex);
    // A list filter over the in-memory images; a stopped one leaves the
    // stack partly processed.
    void FilterInMemory(const std::function<bool(const QList<TImage*>&)>& filter);
};

// The MRC output-path rule: a file name whose suffix contains "mrc" (any
// case) is kept; another suffix becomes ".mrc"; none gets ".mrc" appended.
QString MRCOutputPath(const QString& path);

// Header of one image: sizes, mode 2 or 4, physical size (nm written as
// Angstrom), statistics of the image; nz sections.
TMRCHeader MakeImageMRCHeader(TImage& image, int nz = 1);
// Header of a whole stack from its first image (statistics zero except the
// first image's standard deviation); STEM-series labels for z unit 8.
TMRCHeader MakeStackMRCHeader(TImageStack& stack);

// Names a new stack and its current image and shows it in a window, which
// then owns it; a stack that no window could take is deleted (false).
bool ShowNewImageStack(std::unique_ptr<TImageStack> stack, const QString& name);

// The MRC files above this size are kept in the file (a quarter of the
// physical memory).
std::int64_t StackMemoryThreshold();
