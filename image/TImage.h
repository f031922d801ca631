#pragma once
#include "image/CalibrationUnit.h"
// The image object: one 2-D picture of 32-bit float pixels (real or complex)
// with its calibration, name and file, display state and the window showing it.
//
// Counting: every image adds its pixel bytes (4 per pixel, 8 when complex) to
// a process-wide counter and counts itself as live (ImageCounters.h). All
// size or kind changes go through AdoptPixelArray / RecountImageMemory, which
// move the counter by the difference exactly once; CountAsComplex and
// CountAsReal are kept for callers and are idempotent with them.
//
// Windows are reached through the seams of ImageSeams.h; headless, Display
// only builds the display picture.
#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <fftw3.h>

#include "core/TCommander.h"
#include "core/TObject.h"
#include "core/ValueTypes.h"
#include "image/ImageCounters.h"
#include "image/PixelDataType.h"
#include "image/TArray.h"
#include "image/TImageColorTable.h"

class QPainter;
class TDataVector;
class TImageStack;
class TKernel;
class TMatrix;


enum SurveyMode : int { kCrossHair = 0, kEntireImage = 1 };

enum ImageMaskType : int { kCosineMask = 0, kHanningMask = 1, kSoftCircularMask = 2 };

// Complex display modes.
enum ComplexDisplayMode : int {
    kShowModulus = 1,
    kShowPhase = 2,
    kShowModulusSquared = 3,
    kShowRealPart = 4,
    kShowImaginaryPart = 5
};

// Display types.
enum ImageDisplayType : int {
    kRasterDisplay = 1,
    kSurfaceDisplay = 2,
    kRGBDisplay = 3,
    kLinePlotDisplay = 4,
    kTableDisplay = 5,
    kArgandDisplay = 6,
    kComplexLinePlotDisplay = 7
};

// Palette kinds.
enum PaletteKind : int { kGrayPalette = 1, kCustomPalette = 2, kBlackBodyPalette = 5, kRainbowPalette = 6 };

// Display settings shared by several images (the simulation display).
struct TSharedDisplaySettings {
    float contrast = 1.0f;
    float brightness = 0.5f;
    std::uint8_t automaticLevels = 1;
    float black = 0.0f;
    float white = 0.0f;
};

// Parameters of a New Image test pattern.
struct TNewImageRecord {
    int width = 256;
    int height = 256;
    std::int16_t pattern = 1; // 1 constant, 2 Gaussian, 3 grid, 4 random
    bool complex = false;
    float constantReal = 0.0f;
    float constantImaginary = 0.0f;
    float gaussianAmplitude = 1.0f;
    float gaussianWidth = 10.0f;
    int gridSpacingX = 8;
    int gridSpacingY = 8;
};

class TImage : public TObject, public TCommander {
public:
    static constexpr std::uint32_t kImageKind = 'imag';
    static constexpr std::uint64_t kPaletteChanged = 'ImPl';

    // ---------------------------------------------------------------- construction
    // Sizes must be positive and within the array limit; otherwise the array
    // shows an alert and the image has no pixels (HasPixels() false).
    TImage(int width, int height, const void* data, float cellAngle, PixelDataType type);
    TImage(int width, int height, PixelDataType type, const void* data = nullptr, float cellAngle = 90.0f);
    explicit TImage(const std::vector<std::vector<double>>& rows);
    explicit TImage(const QImage& picture);
    TImage(const TImage& realPart, const TImage& imaginaryPart);
    TImage(const TArray& array, float cellAngle);
    // Takes over the array's buffer without a copy (the array is left empty):
    // for results filled in an array of their own.
    TImage(TArray&& array, float cellAngle);
    // Region (right and bottom exclusive) clamped to the array; none = whole.
    TImage(const TArray& array, const QRect* region);
    TImage(const TArray* array, const QRect* region);
    explicit TImage(const TMatrix& matrix);
    explicit TImage(const TDataVector& vector);
    // An image without pixels that only remembers the path (not read).
    explicit TImage(const QString& path);
    // Raw binary pixel file; a file that cannot be opened or is shorter than
    // offset + width x height x element size shows an alert and leaves an
    // image without pixels (see FromRawFile).
    TImage(const QString& path, int width, int height, PixelDataType type, int headerOffset, bool swapBytes);
    // Copies; region right and bottom exclusive.
    TImage(const TImage& source, const QRect* region = nullptr);
    TImage(const TImage* source, const QRect* region);
    ~TImage() override;

    // The raw-file form that answers null (after its alert) on failure.
    static std::unique_ptr<TImage> FromRawFile(const QString& path, int width, int height, PixelDataType type,
                                               int headerOffset, bool swapBytes);

    // ---------------------------------------------------------------- fields
    bool HasPixels() const { return fArray && fArray->HasData(); }
    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    std::int64_t PixelCount() const { return std::int64_t(fWidth) * fHeight; }
    bool IsComplex() const { return fComplex; }
    TArray* GetArray() { return fArray; }
    const TArray* GetArray() const { return fArray; }
    float* GetData() { return fArray ? fArray->Data() : nullptr; }
    const float* GetData() const { return fArray ? fArray->Data() : nullptr; }
    // Refreshes width, height, complex flag and pixel pointer from the array.
    void SyncWithArray();

    float CellAngle() const { return fCellAngle; }
    void SetCellAngle(float degrees) { fCellAngle = degrees; }
    bool IsOrthogonal() const; // within 0.01 of 90, or a degenerate 0 / 180
    float PhysicalWidth() const { return fPhysicalWidth; }
    float PhysicalHeight() const { return fPhysicalHeight; }
    float XScale() const { return fXScale; }
    float YScale() const { return fYScale; }
    // Calibrated position of the first column (a spectrum's first energy);
    // plots draw column i at i * XScale() + XOrigin().
    float XOrigin() const { return fXOrigin; }
    void SetXOrigin(float origin) { fXOrigin = origin; }
    // Sets both scales and the physical size that follows.
    void SetScale(float xScale, float yScale);
    QString XUnit() const { return fXUnit; }
    QString YUnit() const { return fYUnit; }
    void SetUnitTexts(const QString& x, const QString& y) { fXUnit = x.left(15); fYUnit = y.left(15); }
    int GetCalibrationUnit() const { return fCalibrationUnit; }
    void SetCalibrationUnit(int unit) { fCalibrationUnit = unit; }
    const QString& GetName() const { return fName; }
    const QString& GetFilePath() const { return fFilePath; }
    const QFileInfo& GetFileInfo() const { return fFileInfo; }
    bool HasFile() const { return fHasFile; }

    int GetComplexDisplayMode() const { return fComplexDisplayMode; }
    void SetComplexDisplayMode(int mode) { fComplexDisplayMode = mode; }
    bool IsFourier() const { return fFourier; }
    void SetFourier(bool on) { fFourier = on; }
    bool IsRealSpace() const { return fRealSpace; }
    void SetRealSpace(bool on) { fRealSpace = on; }
    bool IsRealSource() const { return fRealSource; }
    void SetRealSource(bool on) { fRealSource = on; }
    bool IsTransformOfReal() const { return fTransformOfReal; }
    void SetTransformOfReal(bool on) { fTransformOfReal = on; }
    bool IsModified() const { return fModified; }
    void SetModified(bool on) { fModified = on; }
    bool IsShown() const { return fShown; }
    void SetShown(bool on) { fShown = on; }
    bool HasFixedLevels() const { return fFixedLevels; }
    void ClearFixedLevels() { fFixedLevels = false; }
    bool IsMeanSubtracted() const { return fMeanSubtracted; }
    void SetMeanSubtracted(bool on) { fMeanSubtracted = on; }
    bool KeepsAspect() const { return fAspect; }
    void SetKeepsAspect(bool on) { fAspect = on; }
    bool SizeChanged() const { return fSizeChanged; }
    void SetSizeChanged(bool on) { fSizeChanged = on; }
    bool FlatImageColor() const { return fFlatImageColor; }
    void SetFlatImageColor(bool on) { fFlatImageColor = on; }

    float Contrast() const;   // from the shared settings when present
    float Brightness() const;
    float BlackLevel() const { return fBlack; }
    float WhiteLevel() const { return fWhite; }
    float Minimum() const { return fMinimum; }
    float Maximum() const { return fMaximum; }
    double Mean() const { return fMean; }
    double StandardDeviation() const { return fSigma; }
    // Keeps a mean and deviation measured elsewhere (the information dialog).
    void SetMeanAndDeviation(double mean, double sigma)
    {
        fMean = mean;
        fSigma = sigma;
    }
    double LastMean() const { return fLastMean; }
    void SetLastMean(double mean) { fLastMean = mean; }
    const float* CrossRange() const { return fCrossRange; }
    const float* ImageRange() const { return fImageRange; }
    const int* LevelHistogram() const { return fHistogram; }
    const int* LookupTable() const { return fLookup; }
    int* LookupTable() { return fLookup; }
    void SetContrastBrightness(float contrast, float brightness);
    TSharedDisplaySettings* SharedDisplaySettings() const { return fShared; }
    void SetSharedDisplaySettings(TSharedDisplaySettings* shared) { fShared = shared; }

    int GetSurveyMode() const { return fSurveyMode; }
    virtual void SetSurveyMode(int mode);
    int GetDisplayType() const { return fDisplayType; }
    void SetDisplayType(int type) { fDisplayType = type; }
    int GetPaletteKind() const { return fPaletteKind; }
    void SetPaletteKind(int kind) { fPaletteKind = kind; }
    const TImageColorTable* GetColorTable() const { return fColorTable; }
    const QImage* GetDisplayPicture() const { return fPicture; }
    const TArray* GetDisplayArray() const { return fDisplayArray; }

    // The selection is a displayable object of the selections module.
    TObject* GetSelection() const { return fSelection; }
    // Takes ownership; the former selection is deleted.
    void SetSelection(TObject* selection);
    TImageStack* GetOwningStack() const { return fOwningStack; }
    void SetOwningStack(TImageStack* stack) { fOwningStack = stack; }
    std::int16_t SectionOrientation() const { return fSectionOrientation; }
    void SetSectionOrientation(std::int16_t o) { fSectionOrientation = o; }
    QPoint WindowPosition() const { return fWindowPosition; }
    void SetWindowPosition(QPoint p) { fWindowPosition = p; }
    QPoint LastMousePoint() const { return fLastMouse; }
    void SetLastMousePoint(QPoint p) { fLastMouse = p; }
    float InitialZoom() const { return fInitialZoom; }
    void SetInitialZoom(float z) { fInitialZoom = z; }
    // The tag number the next window showing this image tries first (-1: the
    // lowest free one); a window shown as another kind keeps its number.
    int WindowTagStart() const { return fWindowTagStart; }
    void SetWindowTagStart(int tag) { fWindowTagStart = tag; }
    int SaveFormat() const { return fSaveFormat; }
    void SetSaveFormat(int f) { fSaveFormat = f; }
    int FileKind() const { return fFileKind; }
    void SetFileKind(int k) { fFileKind = k; }

    // ---------------------------------------------------------------- small operations
    TObject* Clone() override;
    void GetDescription(char* text) override; // 256 bytes
    QString Description() const;
    bool IsDataObject() override { return true; }
    void CountAsComplex();
    void CountAsReal();
    float GetMaximum(const QRect& region);
    float GetMinimum(const QRect& region);
    float GetPixelValue(int x, int y) const; // real part; no range check
    void SetPixel(int x, int y, float value);
    void SetColorTable(const TImageColorTable& table);

    // ---------------------------------------------------------------- calibration and names
    void UpdateUnitStrings();
    void ToggleReciprocalUnits();
    void SetName(const QString& name);
    void SetName(const char* name);
    void SetFilePath(const QString& path);

    // ---------------------------------------------------------------- typed pixel data
    // Types 1-11; columnOrder reads the buffer column by column.
    void SetData(const void* data, int type, bool columnOrder = false);
    // Types 1-10; false when the file cannot be written.
    virtual bool ExportRaw(const QString& path, int type, bool swapBytes);
    void ScaleToDisplayLevels(int maxLevel);
    void SetPackedComplexData(const void* data, int type);
    void SetPackedComplexDataFull(const void* data, int type);

    // ---------------------------------------------------------------- files
    // Carried out by the file-format layer (ImageFileSeams.h). Save formats:
    // 1 ASCII, 2 raw floats, 3 8-bit TIFF, 4 16-bit TIFF, 5 float TIFF,
    // 6 scaled 16-bit raw, 7 MRC, 8 EBN.
    virtual bool WriteFile(const QString& path, int format, bool adopt);
    virtual bool Save();
    virtual bool SaveAs();
    // Kind 2 raw in a pixel data type, 4 16-bit TIFF, 5 float TIFF, 7 MRC.
    bool SaveInFormat(const QString& path, int pixelDataType, bool swapBytes, int kind);
    bool SaveAsMRC(const QString& path);
    bool WriteSimulationOutput(const QString& path, int format);

    // ---------------------------------------------------------------- arithmetic
    // Sizes must agree; otherwise an alert and nothing changes.
    TImage& operator=(const TImage& source);
    // Script assignments: wrong sizes raise a script run-time error.
    TImage& operator=(const TMatrix& matrix);
    TImage& operator=(const TDataVector& vector);
    TImage& operator*=(TImage& other);
    TImage& operator+=(TImage& other);
    TImage& operator-=(TImage& other);
    TImage& operator/=(TImage& other);
    TImage& operator/=(float x); // 0 changes nothing
    // Subtracts x from every real value (real parts of complex ones); the
    // display is not rebuilt. 0 changes nothing.
    TImage& operator-=(float x);
    // Adds x to every real value (real parts of complex ones); the cached
    // statistics are cleared whatever x is.
    TImage& operator+=(float x);
    void ReplaceModulus(const TImage* modulusImage);
    void SetComplexParts(const TImage* realImage, const TImage* imaginaryImage);

    // ---------------------------------------------------------------- Fourier
    void FFT();
    void FFTWithPlan(fftwf_plan plan);
    void IFFT(bool keepComplex);
    void IFFTWithPlan(fftwf_plan plan, bool keepComplex);
    // The display as every transform leaves it: statistics to be counted
    // again, contrast 1, brightness 0.5, no fixed black and white levels.
    // For operations that transform the pixel array directly.
    void ResetDisplayAfterTransform();
    void PowerSpectrum();
    // The state the forward transform of a real image leaves: reciprocal-space
    // (FFT) storage, power-spectrum and transform-of-a-real-image flags set.
    // For values read in that order (half-plane camera data, saved transforms).
    void MarkAsTransformOfReal();
    void Mask(int type, std::int16_t radius, std::int16_t edgeWidth);
    void ApplyAnnularMask(std::int16_t innerRadius, std::int16_t outerRadius, std::int16_t edgeWidth, bool opaque);
    void ApplyMasksFromImage(TImage* source);
    // Weight array of this image's size; refused with an alert otherwise.
    void MultiplyByMask(const TArray& mask);
    // Pixels whose point fails the test are cleared. The test stands for the
    // selection's point test (handle 0); left/top: the copied rectangle's corner.
    template <class InsideTest>
    void ClearOutsideSelection(int left, int top, InsideTest inside);

    // ---------------------------------------------------------------- element-wise functions
    void acos();
    void acosh();
    void asin();
    void asinh();
    void atan();
    void atanh();
    void cos();
    void cosh();
    void exp();
    void log10();
    void log2();
    void log();
    void pow10();
    void pow2();
    void sin();
    void sinh();
    void sqr();
    void sqrt();
    void tan();
    void tanh();
    void polar();
    void rect();
    void ceiling(float c);
    void floor(float f);
    void clip(float low, float high);
    void pow(float p);
    void Real(bool toRealSpace);
    void Imaginary(bool toRealSpace);
    void Phase(bool fullCircle);
    void Modulus();
    void atan2();
    void MakeComplex();
    void FloorAndRebuild(float f);

    // ---------------------------------------------------------------- display mapping
    void ComputeStatistics();
    void UpdateDisplayRange();
    void BuildDisplayImage(bool updateRange);
    void BuildLevelTable();
    void SetDisplayLevels(float contrast, float brightness, float black, float white);
    void ApplyLevelTable();
    // Repaints the display picture through the colour-index table as it stands.
    void RemapDisplayColors();
    void SetBlackWhite(float black, float white);
    virtual void RebuildDisplay(bool updateRange);
    void SetGrayScalePalette();
    void SetBlackBodyPalette();
    void SetRainbowPalette();
    void SetSpectrumPalette();
    void SetSpectrumPaletteWithBlack();
    // Blue through white to red, white in the middle: for maps of signed
    // values shown over a range centred on zero (palette kind custom).
    void SetDivergingPalette();
    void SetPaletteFromImage(const TImage* table);
    void SetPaletteColors(const TRGB16Color* colours, int count);
    void SetColorList(const QList<QRgb>& colours);
    void ResetIndexedPalette();
    void Repaint();

    // ---------------------------------------------------------------- displayable object
    TIntRect DisplayRect() const;
    void GetDisplayRect(TIntRect* rect) const { *rect = DisplayRect(); }
    TIntRect GetDisplayRect() const { return DisplayRect(); }
    void Redraw() override;
    void Draw(QPainter* painter) override;
    void Offset(int dx, int dy) override;
    bool Contains(QPoint point) override;
    bool HitTestHandle(QPoint* point) override;
    void Display(TObjectHost* window = nullptr, const TIntRect* rect = nullptr) override;
    // Shown in a window whose top-left corner goes to (x, y) on the screen
    // when it is new; an image already shown keeps its window where it is.
    virtual void DisplayAt(int x, int y, TObjectHost* window = nullptr, const TIntRect* rect = nullptr);
    void Zoom(float factor) override;
    void Edit() override;
    void CloseWindow();
    // One frame of the whole display extent at an even size (for movies).
    QImage RenderFrame();

    void ScreenToObject(TDoubleRect& r) override;
    void ScreenToObject(FWholePoint& p) override;
    void ScreenToObject(QPointF& p) override;
    void ScreenToObject(QRectF& r) override;
    void ScreenToObject(QRect& r) override;
    void ScreenToObject(TIntRect& r) override;
    void ScreenToObject(FPoint& p) override;
    void ScreenToObject(QPoint& p) override;
    void ObjectToScreen(TDoubleRect& r) override;
    void ObjectToScreen(FWholePoint& p) override;
    using TObject::ObjectToScreen; // the FPoint3D form keeps the base behaviour
    void ObjectToScreen(QPointF& p) override;
    void ObjectToScreen(QRectF& r) override;
    void ObjectToScreen(QRect& r) override;
    void ObjectToScreen(TIntRect& r) override;
    void ObjectToScreen(FPoint& p) override;
    void ObjectToScreen(QPoint& p) override;

    void DrawImage(QPainter* painter, const QRect* source, const TIntRect* target, bool fit);
    void DrawImage(QPainter* painter, const TIntRect* source, const QRect* target, bool fit);
    void DrawImage(QPainter* painter, const QRect* source, const QRect* target, bool fit);
    // The form the others and the image windows end in: a section image adds
    // its volume's peaks here.
    virtual void DrawImage(QPainter* painter, const TIntRect* source, const TIntRect* target, bool fit);
    void DrawImage(QPainter* painter, const TIntRect* target, bool fit);

    // ---- mouse, wheel, keys and context menu (TImageEvents.cpp) ----
    bool MouseDown(QMouseEvent* event, int tool) override;
    bool MouseDoubleClick(QMouseEvent* event, int tool) override;
    bool MouseMove(QMouseEvent* event, int tool) override;
    void MouseUp(QMouseEvent* event, int tool) override;
    bool ContextMenu(QContextMenuEvent* event) override;
    bool KeyDown(QKeyEvent* event) override;
    void MouseWheel(QWheelEvent* event) override;
    virtual void ReservedImageHook() {}

    // ---- processing ----
    // Frequency filters (an image in real space is transformed, filtered and
    // transformed back; a spectrum is filtered where it is). Every stored
    // frequency is visited, odd and non-square sizes included.
    void AnnularHighPassFilter(float radius, std::int16_t edge, bool keepZeroFrequency);
    void AnnularLowPassFilter(float radius, std::int16_t edge);
    void AnnularBandPassFilter(float innerRadius, float outerRadius, bool keepZeroFrequency);
    void GaussianHighPassFilter(float sigma, bool keepZeroFrequency);
    void GaussianLowPassFilter(float sigma);
    void AnnularHighPassFilterWithPlans(fftwf_plan forward, fftwf_plan backward, float radius, std::int16_t edge,
                                        bool keepZeroFrequency);
    void AnnularLowPassFilterWithPlans(fftwf_plan forward, fftwf_plan backward, float radius, std::int16_t edge);
    void AnnularBandPassFilterWithPlans(fftwf_plan forward, fftwf_plan backward, float innerRadius,
                                        float outerRadius, bool keepZeroFrequency);
    void GaussianHighPassFilterWithPlans(fftwf_plan forward, fftwf_plan backward, float sigma,
                                         bool keepZeroFrequency);
    void GaussianLowPassFilterWithPlans(fftwf_plan forward, fftwf_plan backward, float sigma);
    // False (image unchanged) when the working copy cannot be made or the
    // cutoff is not positive.
    bool ButterworthFilter(float cutoff, int order);
    // Pixel-calibrated images with a cutoff below 16 use width x 0.3325.
    void ApplyButterworthFilter(float cutoff, int order = 6);

    // Correlation and measurements. Correlation peaks: zero shift at
    // (W/2, H/2); a shift (sx, sy) at ((W/2 + sx) mod W, (H/2 - sy) mod H).
    TImage* CrossCorrelate(const TImage& other) const;
    // The two regions (null: whole image) are correlated with each other.
    TImage* CrossCorrelateRegions(const TImage* other, const QRect* region, const QRect* otherRegion) const;
    TImage* RawCrossCorrelate(const TImage* other) const;
    // Phase correlation of a region of this image (null: whole) with an
    // equal-size region of other: mean removed, phase only, frequencies above
    // the cut-off dropped, optionally weighted for a focus difference. The
    // cut-off is in 1/A for images calibrated in A or nm, else a fraction of
    // the highest frequency. A new image (zero lag at (W/2, H/2)); null with
    // an alert for unequal regions or Fourier-space input.
    TImage* PhaseCorrelation(const TImage* other, const TIntRect* region, const TIntRect* otherRegion,
                             float cutoff, float focusShift, float wavelength) const;
    // Regions as {top, left, bottom, right} pixel coordinates, truncated.
    TImage* PhaseCorrelation(const TImage* other, const TDoubleRect* region, const TDoubleRect* otherRegion,
                             float cutoff, float focusShift, float wavelength) const;
    // Template matching with this image as the template over `search`
    // (TemplateMatching.h): a new real image of the search image's size named
    // "Cross Correlation Image"; null when stopped or the kinds do not fit
    // (both real, respectively both complex). With normalize this image's own
    // values lose their mean first, and each window's mean is removed.
    TImage* TemplateMatch(const TImage* search, bool normalize,
                          const std::function<bool(float)>& progress = {});
    TImage* TemplateMatchComplex(const TImage* search, bool normalize,
                                 const std::function<bool(float)>& progress = {});
    double DotProduct(const TImage* other, bool normalise) const;
    double CrossCorrelationCoefficient(const TImage* other, bool subtractMeans) const;
    // A zero pixel sum gives the geometric centre.
    void CenterOfMass(float* x, float* y) const;
    // bins + 1 entries; minimum = maximum = -1 takes the image's range.
    TImage* Histogram(int bins, float minimum, float maximum);
    float GetPixelRealAverage(int x, int y, int radius) const;
    float GetPixelImaginaryAverage(int x, int y, int radius) const;
    // Component 1 modulus, 2 phase, 3 modulus squared, 4 real, 5 imaginary.
    double GetComplexMaximum(int component) const;
    double GetComplexMinimum(int component) const;
    TImage* PixelwiseMaximum(const TImage* other) const;
    TImage* PixelwiseMinimum(const TImage* other) const;
    void CopyRegionTo(const TIntRect* source, TImage* destination, const TIntRect* target, float factor) const;
    // The number of pixels replaced.
    int RemoveCCDDefects(float timesSigma);

    // Padding, tiling, flips, rotations and shifts.
    virtual bool Tile(int nx, int ny);
    // New size not smaller than the old (refused with an alert otherwise).
    void PadWithConstant(int newWidth, int newHeight, int where, float realValue, float imaginaryValue);
    void Repeat(int nx, int ny);
    void FlipHorizontal();
    void FlipVertical();
    void Rotate(float degrees);
    void RotateLeft();
    void RotateRight();
    void Transpose();
    // Cyclic: old pixel (x, y) moves to (0, 0).
    void Shift(float x, float y);
    // Shift, then every view of the image is rebuilt and repainted.
    void ShiftAndUpdate(float dx, float dy);
    // Copies the other image in with its top-left pixel at (x, y), clipped to
    // both grids. A complex other makes this image complex first; a real
    // other gives a complex image imaginary parts 0.
    void Merge(const TImage* other, int x, int y);
    // The scan-distortion merge of this stack image's stack, or the test stack
    // of this image (ScanDistortionSeam.h).
    void CorrectScanDistortion();

    // Resampling. Size changes move the image-memory counter once.
    bool AdjustAngle();
    // Fourier resampling to a new pixel size. Never alerts (workers call it):
    // a failure returns false with its reason in why when given.
    bool AdjustSampling(float sampling, QString* why = nullptr);
    bool AdjustSampling();               // equal x and y sampling (the coarser)
    virtual bool ScaleBy(float factor);
    bool Resize(int newWidth, int newHeight);
    bool Scale(float xPercent, float yPercent);
    void Oversample(int factor); // factor below 1 refused with an alert
    TImage* Extract(float centreX, float centreY, int width, int height) const;
    TImage* Bin(int n) const; // n from 1 to the image size
    void MakeCellAcute();

    // Spatial filters and point operations.
    TImage& Convolute(const TKernel* kernel);
    void Laplacian();
    void Sharpen();
    void Sobel();
    void Smooth();
    TImage* Convolution(const TImage* pointSpread, int shift) const;
    TImage* Deconvolution(const TImage* pointSpread, bool shift, float lambda) const;
    void FeatherToMean(float percent);
    void Inverse();
    void Invert();
    void Negate();
    void Round();
    void Trunc();
    void Factorial();
    void InvertColorTable();
    void InvertPalette();

    // Projections. Detector length: RadonDetectorLength.
    TImage* RadonTransform(int angles, bool anglesAlongX);
    TImage* RadonTransformAtAngle(float degrees);
    TImage* InverseRadonTransform(int width, int height, bool anglesAlongX);
    // (W/2) x bins: column = radius, row = direction.
    TImage* PolarDistribution(int bins, bool halfPlane) const;
    void FillFromProjection(const TImage* projection, float degrees);

    // Noise filters against the ring-wise median of the Fourier modulus; the
    // image ends real, in real space.
    void BGSFilter(float strength);
    void BGSFilterWithPlans(fftwf_plan forward, fftwf_plan backward, float strength);
    void ThresholdFilter(float threshold);
    void WienerFilter(float strength);
    void WienerFilterWithPlans(fftwf_plan forward, fftwf_plan backward, float strength);
    TImage* CreateBGSFilteredImage(float strength) const;
    TImage* CreateWienerFilteredImage(float strength) const;
    // 0: ring profile (one row), 1: power spectrum with the model on the
    // right half, 2: the model as an image; other types null.
    TImage* NoiseSpectrum(int type = 0) const;
    // Region: fractions top, left, bottom, right. Real images only.
    void SubtractMean(const TDoubleRect* region = nullptr);
    // Spherical Bessel functions of the distance from the centre, orders 0-3.
    void FillSphericalBesselJ(int order, float rmin, float rmax);
    void FillSphericalBesselY(int order, float rmin, float rmax);

protected: // processing helpers
    void FinishSpectrumFilter();
    void FillSphericalBessel(bool firstKind, int order, float rmin, float rmax);

protected:
    // Palette operations of a stack image also reach the other images of its
    // stack; the stack's image class overrides this.
    virtual void SpreadPaletteToStack() {}

    // Replaces the pixel array (owned; may be null), takes width, height and
    // kind from it and moves the image-memory counter by the difference once.
    void AdoptPixelArray(TArray* array);
    // Brings the counter in line with the array as it stands.
    void RecountImageMemory();
    std::int64_t CurrentPixelBytes() const;

    // Common bookkeeping after element-wise functions and conversions.
    void FinishValueChange();
    void FinishConversionToReal();
    void ResetStatisticsCaches();
    void ApplyColorTableToPicture();
    void BroadcastPaletteChanged();
    void InstallPalette(const TRGB16Color* colours, int kind);
    void ReleaseDisplayArray();
    void SetRectToExtent();

    int fComplexDisplayMode = kShowModulus;
    int fWidth = 0;
    int fHeight = 0;
    float fCellAngle = 90.0f;
    float fPhysicalWidth = 0.0f;
    float fPhysicalHeight = 0.0f;
    float fXScale = 1.0f;
    float fYScale = 1.0f;
    float fXOrigin = 0.0f;
    QString fXUnit = QStringLiteral("Pixels");
    QString fYUnit = QStringLiteral("Pixels");
    QString fName;
    int fCalibrationUnit = kUnitPixels;
    bool fComplex = false;
    bool fFourier = false;
    bool fAspect = true;
    TSharedDisplaySettings* fShared = nullptr;
    float fMinimum = 0.0f;
    float fBlack = 0.0f;
    float fWhite = 0.0f;
    float fMaximum = 0.0f;
    float fContrast = 1.0f;
    float fBrightness = 0.5f;
    float fCrossRange[2] = {0.0f, 0.0f};
    float fImageRange[2] = {0.0f, 0.0f};
    double fMean = 0.0;
    double fSigma = 0.0;
    double fLastMean = 0.0; // the last mean the peak code computed
    int fHistogram[32] = {};
    bool fMeanSubtracted = false;
    bool fShown = false;
    bool fModified = true;
    bool fRealSpace = true;
    bool fFixedLevels = false;
    QImage* fPicture = nullptr;
    TArray* fArray = nullptr;
    TArray* fDisplayArray = nullptr;
    bool fOwnsDisplayArray = false;
    bool fRealSource = false;
    bool fTransformOfReal = false;
    QString fFilePath;
    QFileInfo fFileInfo;
    int fSaveFormat = 2;
    int fFileKind = 0;
    int fLookup[256] = {};
    int fSurveyMode = kEntireImage;
    int fDisplayType = kRasterDisplay;
    int fPaletteKind = kGrayPalette;
    TImageColorTable* fColorTable = nullptr;
    TObject* fSelection = nullptr;
    TImageStack* fOwningStack = nullptr;
    std::int16_t fSectionOrientation = -1;
    QPoint fWindowPosition{-1, -1};
    QPoint fLastMouse{0, 0};
    float fInitialZoom = -1.0f;
    int fWindowTagStart = -1;
    bool fSizeChanged = false;
    bool fFlatImageColor = false;
    bool fHasFile = false;

private:
    friend void ConvertImageToModulusSquare(TImage* image);
    std::int64_t fCountedBytes = 0; // what this image added to the counter

    void InitialiseCommon();
    // Constructor steps: the fields of a new pixel array (size, physical
    // size, grey palette), then display type, rectangle and memory count.
    void TakeArrayFields();
    void FinishConstruction();
    void SetDefaultDisplayType();
    void CopyFrom(const TImage& source, const QRect* region, bool pointerForm);
    bool LoadRawFile(const QString& path, PixelDataType type, int headerOffset, bool swapBytes);
    void ConvertFromPicture(const QImage& picture);
    template <class Op> TImage& Combine(TImage& other, Op op);
    template <class F> void ApplyElementFunction(F f);
    void ConvertToRealWith(void (TArray::*fn)(bool), bool flag);
    void FinishInverseTransform();
    void OrientedForDisplay(double& c, double& s, double& u) const;
    float CurrentZoom();
    void PaintPicturePixels(bool countHistogram);
    void BuildObliqueDisplayArray(int W, int H);
    void ApplyPaletteByKind();
};

// Stored pixel order of an image matrix round-trips: TImage(ImageToMatrix(im))
// equals im; pixel (x, y) is element (row y, column x).
TMatrix ImageToMatrix(const TImage& image);
// Matrix assignment of an image: column-major; a size mismatch raises a
// script error. Complex images contribute their real parts.
void AssignImageToMatrix(TMatrix& matrix, const TImage& image);
TDataVector ImageToVector(const TImage& image);
void AssignImageToVector(TDataVector& vector, const TImage& image);

// Byte order of each element reversed in place.
void SwapDataBytes(void* data, unsigned count, int type);

// The image replaced by its modulus squared (real), counter moved once.
void ConvertImageToModulusSquare(TImage* image);
// A whole copy transformed with TImage::FFT; null when the copy fails.
TImage* CreateTransformedImage(const TImage& image);
// A new power-spectrum image (zero frequency centred); null when the copy fails.
TImage* PowerSpectrum(const TImage& image);
// Test images of the New Image command; null (after an alert) for bad sizes.
TImage* CreateNewImage(const TNewImageRecord& record);

// ---- processing ----
// Placement of the old pixels by TImage::PadWithConstant.
enum PaddingOption : int { kPadCentred = 0, kPadTopLeft = 1, kPadTopRight = 2, kPadBottomLeft = 3, kPadBottomRight = 4 };
// A filtered copy, or null.
TImage* CreateButterworthFilteredImage(const TImage& image, float cutoff, int order);
// n x n Butterworth weights in reciprocal storage, sampling in Angstrom per pixel.
TImage* CreateButterworthFilterImage(int n, float sampling, float cutoff, int order);
double ButterworthDenominator(double q, int order);
// Odd detector length covering the diagonal of a width x height image.
int RadonDetectorLength(int width, int height);
// Angle (0 to 90 degrees) that best matches the two Fourier moduli (cosine
// window, transform, modulus): their polar maps over half a turn (1024
// directions, 0.18 degree) on 64 rings from 0.05 to 0.35 cycles per pixel
// (each axis scaled by its own size, so unequal sizes compare), each ring's
// mean removed, correlated over the directions and summed over the rings.
// The sense of rotation and a half turn are not told apart. 0 when nothing
// correlates or an image is smaller than 8 pixels.
float FindRotationAngle(const TImage& a, const TImage& b);
// The part of a path after its last '/' (at most outSize - 1 characters).
void FileNameFromPath(const char* path, char* out, std::size_t outSize = 512);

// ------------------------------------------------------------------ templates
template <class InsideTest>
void TImage::ClearOutsideSelection(int left, int top, InsideTest inside)
{
    if (!HasPixels())
        return;
    float* d = fArray->Data();
    const int w = fWidth, h = fHeight;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (inside(QPoint(left + x, top + y)))
                continue;
            int sx = x, sy = y;
            if (!fRealSpace) {
                sx = ((x - w / 2) % w + w) % w;
                sy = ((y - h / 2) % h + h) % h;
            }
            const std::size_t i = std::size_t(sy) * std::size_t(w) + std::size_t(sx);
            if (fComplex) {
                d[2 * i] = 0.0f;
                d[2 * i + 1] = 0.0f;
            } else {
                d[i] = 0.0f;
            }
        }
    }
}
