#pragma once
// The document window of one image: owns the image, sizes itself to it,
// paints its display picture at the window's zoom and runs the Fourier
// commands, each of which opens its result in a new window.
#include "app/window/TWindow.h"
#include "core/TCommander.h"
#include "imagewindow/ImageCommandRows.h"
#include <QRect>
#include <QSizeF>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class TImage;
class TArray3D;
class TImageStack;
struct TMessage;

class TImageWindow : public TWindow, public TCommander {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'iwnd';

    // The rectangle is (0, 0, width x zoom, height x zoom) of the image.
    TImageWindow(const TIntRect& rect, const QString& title, TImage* image);
    explicit TImageWindow(TImage* image);
    ~TImageWindow() override;

    TImage* Image() const { return fImage; }
    // The window forgets its image without deleting it (the image closes
    // its own window).
    TImage* ReleaseImage();
    // Where the image is drawn, in the coordinates of the window's content
    // below the menu bar.
    QRect ImageRect() const { return fImageRect; }
    // Size of a new window for an image without a stored position; sets the
    // zoom and the image rectangle.
    QSizeF ComputeInitialSize();
    // What ComputeInitialSize gave when the window opened (content size and
    // zoom before the window's layout had its say).
    QSizeF OpeningSize() const { return fOpeningSize; }
    double OpeningZoom() const { return fOpeningZoom; }
    void SizeWindowToImage();
    // Another frame of the shown image's stack becomes the shown image (the
    // stack keeps owning both).
    // Listeners hear of the new frame ('chIM', the linked transform), line
    // traces follow it. A stack kept in its file changes the one image's
    // pixels: it is passed again. A volume whose section image is renewed
    // passes the new one here too.
    void ShowStackFrame(TImage* frame);
    static constexpr std::uint32_t kImageChangedCode = 'chIM';
    // Line traces of the window are pointed at its image and recomputed.
    void FollowImageInLineTraces();
    // The shown volume section views another plane (the same image): line
    // traces follow it and 'chIM' is marked for the listeners, no message sent.
    void SectionPlaneChanged();
    // For commands that changed the image in place.
    void ImageChanged(bool rebuild);
    // Retitles "<tag> : <name>"; an empty name reads "untitled" unless
    // emptyAsUntitled is false (a renamed image's window shows the name as given).
    void RetitleWithName(const QString& name, bool emptyAsUntitled = true);
    // Shows the window with its content (not counting the menu bar) at the size given.
    void ResizeContent(int width, int height);

    void UpdateDisplay() override;
    bool IsModified() const override;
    void SetModified(bool modified) override;
    // What the information window describes: the first selected object, else
    // the selected region, else the image.
    TObject* DescribedObject() const;
    bool ConfirmClose() override;
    // Both keep the image's tag number equal to the window's.
    void AssignWindowTag(int start) override;
    void SetWindowTag(int number) override;
    // Focus, the front windows, the Windows menus, the control window, and
    // the information window shows what DescribedObject gives.
    void WindowActivated(QMouseEvent* event) override;
    // An added object is not selected by being added.
    void AddDisplayObject(TObject* object) override;
    void SetupMenuCallBacks() override;
    void CommandStatus(std::uint32_t code, bool* enabled, bool* checked, QString* text) override;
    bool handleCommand(int code) override;
    // Save writes the image to its own file (Save As when it has none); both
    // mark the window saved only after the file was written.
    void doCommandSave() override;
    void doCommandSaveAs() override;
    QRect GetDrawingRect() override;
    void ResetView() override;

    // Point conversions between the window and the image, sheared for
    // oblique cells (TImageWindowMapping.cpp): FWholePoint rounds half away
    // from zero, QPoint truncates, QPointF and FPoint are exact. The
    // rectangle and single-coordinate forms keep the plain map.
    using TObjectHost::ObjectToScreen;
    using TObjectHost::ScreenToObject;
    void ScreenToObject(FWholePoint& p) override;
    void ScreenToObject(QPointF& p) override;
    void ScreenToObject(FPoint& p) override;
    void ScreenToObject(QPoint& p) override;
    void ObjectToScreen(FWholePoint& p) override;
    void ObjectToScreen(QPointF& p) override;
    void ObjectToScreen(FPoint& p) override;
    void ObjectToScreen(QPoint& p) override;

    // View steps of the zoom tool, the wheel and the hand (content coordinates).
    // The image pixel under a content point (rounded, oblique cells included).
    QPoint ImagePointAt(QPoint content) const;
    // Zoom by a factor keeping the image point under anchor in place.
    void ZoomAbout(QPoint anchor, double factor);
    // A pinch zooms by its factor about the window centre, as the wheel does.
    void HandlePinchGesture(QPinchGesture* gesture) override;
    // Zoom so that the content rectangle fills the window.
    void ZoomToRect(const QRect& rect);
    void PanBy(int dx, int dy);
    // What the information window shows for the pixel under a content point;
    // false outside the image.
    bool ShowPixelUnder(QPoint content);

    // Enabling facts of the Fourier commands (shared by menus and slots).
    bool CanTransformForward() const;
    bool CanTransformInverse() const;
    bool IsComplexImage() const;
    // The selection's rectangle (clamped to the image), none without one;
    // square: its width equals its height (the image's without a selection).
    std::optional<QRect> CommandRegionOfImage() const;
    bool HasSquareRegion() const;
    bool ShowsMask() const;
    bool FourierCommandEnabled(std::uint32_t code) const;
    void ConnectFourierCommands();
    bool FourierCommandStatus(std::uint32_t code, bool* enabled, bool* checked);
    void RefreshFourierMenuItems();
    bool RunFourierCommand(int code);
    // Linked transforms: 'Lfft' and 'chFc' adopt an image, 'cMsk' sends the
    // masked inverse transform on.
    bool HandleMessage(TMessage* message) override;
    // Takes the received image's values (or a copy of it); false when refused.
    bool AdoptImage(const TImage& received);
    // Shows a copy of the received image with its name, calibration and
    // display settings in place of the window's own; a stack's frame or a
    // section only takes the values. False when refused.
    bool TakeImageCopy(const TImage& received);
    // Sends the transform of the selected region to a linked window.
    void SendRegionTransform();
    // The same for a stack's new frame: of the region, or of the whole frame
    // without a selection.
    void SendFrameTransform();
    // 'chsl' to the listeners that asked for it, after the user changed the selection.
    static constexpr std::uint32_t kSelectionChangedCode = 'chsl';
    void SendSelectionChanged();
    // A copy of the image times its combined masks, transformed back.
    std::unique_ptr<TImage> MaskedInverseTransform() const;
    // The Fourier filters need a real image in real space.
    bool CanFilter() const;
    // Facts of the menu rules, each shared by an item's rule and its slot.
    bool IsSingleImage() const; // kind 'imag' or 'simg'
    bool IsSectionImage() const;     // a section of a volume
    bool CanSave() const;       // modified, with a writer installed
    bool CanSaveAs() const;
    bool CanSharpen() const;    // Sharpen, Smooth, Unsharp Mask, Convolution
    bool CanEdgeFilter() const; // Laplacian, Sobel, the Unsharp Mask by its code (sections included)
    bool CanInvert() const;
    bool CanViewAsTable() const; // also Line Plot
    bool CanViewAsArgand() const;
    bool CanViewAsSurface() const;
    bool CanSetPalette() const;
    bool CanDuplicate() const;
    // Cut and Delete: a current selection, else selected display objects.
    bool CanCut() const;
    // Paste Into: the clipboard's first object is a raster image ('imag' or
    // 'simg') smaller than this window's image on both axes.
    bool CanPasteInto() const;
    bool CanAddScaleBar() const; // an image whose x scale makes one unit a usable bar
    QString SaveItemText() const;
    // Every command family's table is connected, enabled and run the same way.
    void ConnectCommandRows(TImageCommandRows rows);
    bool CommandRowStatus(TImageCommandRows rows, std::uint32_t code, bool* enabled);
    bool RunCommandRow(TImageCommandRows rows, int code);
    void ConnectFilterCommands();
    bool FilterCommandStatus(std::uint32_t code, bool* enabled);
    bool RunFilterCommand(int code);
    void ConnectClipboardCommands();
    bool ClipboardCommandStatus(std::uint32_t code, bool* enabled, bool* checked);
    bool RunClipboardCommand(int code);
    // Geometry and resampling (one fact for menu and slot).
    bool CanTransformGeometry() const; // not a section, real space
    bool CanExtractStack() const;      // an image of a stack
    bool CanExtractMotif() const;
    // A quantification layer is installed and the window's front image is real.
    bool CanQuantifyDiffractionPattern() const;
    bool CanDeconvolveByMaximumEntropy() const;
    // As above, for a real image in real space whose pixels are lengths:
    // the transfer function needs their size.
    bool CanDeconvolveWeakPhaseByMaximumEntropy() const;
    // Symmetry layer installed (imagewindow/SymmetryCommands.h): a single
    // real image in real space over a square region; Change Image Origin: any
    // image in real space.
    bool CanCrystallographicProcessing() const;
    bool CanChangeImageOrigin() const;
    // An analysis layer is installed and the window shows an image in real space.
    bool CanGeometricPhaseAnalysis() const;
    // A merge layer is installed; on a stack of two or more equal images the
    // merge, on any other image the test stack.
    bool CanCorrectScanDistortion() const;
    // A reconstruction layer is installed and the image is complex, in real space.
    bool CanReconstructPotential() const;
    bool CanCorrectAberrations() const;
    bool CanAnalyzeAberrations() const;
    // A focus handler is installed and the window shows a single image with pixels.
    bool CanFindFocusFromImage() const;
    bool CanAnalyzeWavePropagationAtPeaks() const; // a complex wave in real space, an opener installed
    // A copy of the shown in-memory stack or volume (as a stack), cut to the
    // selection's rectangle when there is one; null for other images.
    std::unique_ptr<TImageStack> CopyOfShownStack() const;
    // What Copy puts on the clipboard when no display object is selected:
    // the whole stack (as its first image) or volume, or the displayed image
    // as a plain image; each cut to the selection. Null when refused.
    TObject* CopyForClipboard(bool wholeStack) const;
    // Copy's work: the clipboard is emptied and takes copies
    // of the selected display objects, or else the image (whole stack or
    // volume when the user asks); false when the user cancelled or nothing
    // could be copied.
    bool CopyToScrap(bool selectedObjects);
    // The extraction of 'ExSt'; the stack's pop-up menu squares nearly
    // square selections (even side) and names the copy after the stack's
    // base name.
    void ExtractStack(bool squareSelection);
    // The four stack files, asked for with the dialog title given. The menu
    // bar's commands start at the stack file's name in a dialog of its own;
    // the stack image's pop-up menu starts at the stack's name with the
    // file's suffix, in a dialog over this window.
    enum class TStackFileKind { MRC, NumberedRaw, NumberedTIFF, Movie };
    void SaveStackAs(TStackFileKind kind, const char* title, bool fromPopupMenu = false);
    bool CanCalibrate() const;         // the selected object is a ruler
    void ConnectGeometryCommands();
    bool GeometryCommandStatus(std::uint32_t code, bool* enabled);
    void RefreshGeometryMenuItems();
    bool RunGeometryCommand(int code);
    // Statistics and averages.
    bool CanReportStatistics() const;
    bool CanAverageStack() const;
    bool CanRadialAverage() const; // single real image, square region
    void ConnectStatisticsCommands();
    bool StatisticsCommandStatus(std::uint32_t code, bool* enabled);
    void RefreshStatisticsMenuItems();
    bool RunStatisticsCommand(int code);
    // Average and Extract of the Image Stack menu.
    void RefreshStackToolItems();
    // Correlations and convolutions by chosen images.
    bool CanCorrelate() const; // real, a single image or a stack image
    bool CanTemplateMatch() const; // real pixels in real space, not a section
    bool CanAlignTwoImages() const; // single real image, an aligner installed
    bool CanRemoveCCDDefects() const;
    void ConnectCorrelationCommands();
    bool CorrelationCommandStatus(std::uint32_t code, bool* enabled);
    void RefreshCorrelationMenuItems();
    bool RunCorrelationCommand(int code);
    // Annular and Gaussian Fourier filters.
    bool CanMaskFilter() const; // not a section, real space, square region
    void ConnectMaskFilterCommands();
    bool MaskFilterCommandStatus(std::uint32_t code, bool* enabled);
    void RefreshMaskFilterMenuItems();
    bool RunMaskFilterCommand(int code);
    // Raw export, Save Screen, the stack's files and the movie.
    void ConnectExportCommands();
    bool ExportCommandStatus(std::uint32_t code, bool* enabled);
    bool RunExportCommand(int code);
    bool CanExportRaw(int type) const; // through the menu: single images only
    bool IsStackImage() const;
    bool CanSaveStack() const;
    // Records the stack as an MPEG movie, one frame per image, each scaled
    // to the first frame's size. False (after a message) when refused: not
    // a stack image, no images, a recording running, or the encoder failed.
    bool StartMovieRecording(const QString& path);
    bool IsRecordingMovie() const;
    // Image Info: the image's name, calibration and representation.
    bool CanShowImageInfo() const;
    // Object Info, Edit Mask and Align Stack.
    bool CanEditMask() const;   // the selected object is a mask
    bool CanAlignStack() const; // an image of a stack in memory, two or more images, an aligner installed
    // Peaks and lattice: the first peak list and lattice of the display list.
    class TPeakList* PeakList() const;
    class TLattice* Lattice() const;
    bool CanFindPeaks() const;          // real space
    bool CanAddLattice() const;         // any image (also Load Peaks)
    bool CanEditLattice() const;        // a lattice
    bool CanFitLattice() const;         // single image, lattice and peak list (also the lattice filters)
    bool CanFitPeakShapes() const;      // single image and peak list
    bool CanThinPeaksBySelection() const; // single image, peak list and selection
    bool CanSavePeaks() const;          // a peak list, or a section's volume with 3D peaks
    void ConnectPeakCommands();
    bool PeakCommandStatus(std::uint32_t code, bool* enabled);
    void RefreshPeakMenuItems();
    bool RunPeakCommand(int code);
    // Create Table / Line Plots / Argand Plot / Surface Plot From Image: a
    // copy of the image shown another way, the window's own image untouched.
    bool CanCreateTable() const;   // single image (also the line plots)
    bool CanCreateArgand() const;  // single complex image in real space
    bool CanCreateSurface() const; // any image with pixels
    void ConnectCreateViewCommands();
    bool CreateViewCommandStatus(std::uint32_t code, bool* enabled);
    void RefreshCreateViewMenuItems();
    bool RunCreateViewCommand(int code);
    // The displacement analysis of the peaks against the lattice: asks its
    // settings, then saves the lists and shows the vectors over a copy of
    // the image as the settings say.
    void AnalyzeDisplacements(class TPeakArray* peaks, class TLattice* lattice);
    void ConnectAnalysisCommands();
    bool AnalysisCommandStatus(std::uint32_t code, bool* enabled);
    void RefreshAnalysisMenuItems();
    bool RunAnalysisCommand(int code);
    // Back-propagation tomography, surface plots and threshold surfaces.
    bool CanBackPropagateTomography() const; // real space, pixels/A/nm, a section or a complex wave
    bool CanThresholdVolume() const; // a section or a stack image
    void ConnectTomographyCommands();
    bool TomographyCommandStatus(std::uint32_t code, bool* enabled);
    void RefreshTomographyMenuItems();
    bool RunTomographyCommand(int code);

    // The content as a picture: the client size with each side rounded down
    // to even, the image stretched over all of it, then its display objects
    // and the current selection. Leaves the image rectangle at the picture.
    void RenderToImage(QImage* out);
    QPixmap* GrabContents() override; // the caller owns the pixmap
    // The window's own context menu (Alt with a right click); the caller
    // owns the menu. Its items run the window's slots.
    QMenu* BuildWindowContextMenu();
    // Copies a pasted image object into the window's image at the object's
    // top-left pixel, then removes (deletes) the object.
    void MergePastedImage(TImage* pasted);
    TObject* HitObject() const { return fHitObject; }

signals:
    // A placed rectangle selection dragged to a square.
    void selectionChanged(TImageWindow* source);
    // Not emitted: masks tell their listeners through 'cMsk'.
    void maskChanged(TImageWindow* source);

public slots:
    void doCommandFFT();
    void doCommandIFFT();
    void doPowerSpectrum();
    void doCommandLinked_Fourier_Transform();
    void doCircular_Masked_FFT();
    void doHanning_Masked_FFT();
    void doApplyMasks();
    void displayImageModulus() { SetComplexDisplayMode(1); }
    void displayImagePhase() { SetComplexDisplayMode(2); }
    void displayImageModulusSquare() { SetComplexDisplayMode(3); }
    void displayImageRealPart() { SetComplexDisplayMode(4); }
    void displayImageImaginaryPart() { SetComplexDisplayMode(5); }
    void extractImageRealPart();
    void extractImageImaginaryPart();
    void extractImageModulus();
    void extractImageModulusSquare();
    void extractImagePhase();
    // Filters: each leaves the image as it is and shows a filtered copy (of
    // the whole stack for an image of a stack held in memory).
    void doSharpen();
    void doSmooth();
    void doSobel();
    void doLaplacian();
    void doInvert();
    void doBGSFilterWeak();
    void doBGSFilterNormal();
    void doBGSFilterStrong();
    void doBGSFilterAdjustable();
    void doWienerFilterWeak();
    void doWienerFilterNormal();
    void doWienerFilterStrong();
    void doWienerFilterAdjustable();
    void doCommandUnsharpMask();
    void doKernelConvolution();
    // Geometry: each shows a changed copy; Calibrate changes the image.
    void doBinImageBy2();
    void doBinImageBy3();
    void doBinImageBy4();
    void doBinImageByN();
    void doFlipAboutHorizontalAxis();
    void doFlipAboutVerticalAxis();
    void doRotate();
    void doRotateLeft();
    void doRotateRight();
    void doScale();
    void doPad();
    void doOversample();
    void doRepeat();
    void doExtractRegionFromStack();
    void doCalibrate();
    // Statistics reports to the log and averages in new windows.
    void doReportMinMax();
    void doReportMeanStdDeviation();
    void doReportAllStatistics();
    void doAverageStack();
    void doAzimuthalAve1D();
    void doAzimuthalAve2D();
    void doAzimuthalAve2DSplitPlane();
    void doAutoCorrelate();
    void doCrossCorrelate();
    void doConvolution();
    void doDeConvolution();
    void doPhaseCorrelate();
    // Shifts a chosen image onto another (the alignment layer measures).
    void doAlignTwoImages();
    void doTemplateMatching();
    void doCommandTemplateMatching();
    // Replaces hot and dead pixels of the window's own image (or stack).
    void doRemoveCCDDefects();
    void doAnnularHighPassFilter();
    void doAnnularLowPassFilter();
    void doGaussianHighPassFilter();
    void doGaussianLowPassFilter();
    // Clipboard and colour tables.
    void doCommandCopy() override;
    void doCommandPaste() override;
    void doCommandCut() override;
    void doCommandClear() override;
    void doCommandPasteInto() override;
    void doCommandDuplicate() override;
    void AddScaleBar() override;
    void doSetGrayScalePalette();
    void doSetBlackBodyPalette();
    void doSetRainbowPalette();
    void doCommandCreateTable();
    void doCommandCreateLinePlot();
    void doCommandCreateArgandPlot();
    void doCommandCreateSurfacePlot();
    void doCommandViewAsRasterImage();
    void doResetIndexedPalette();
    void doCommandSaveScreen() override;
    void doExportAs1ByteSigned();
    void doExportAs1ByteUnsigned();
    void doExportAs2ByteSigned();
    void doExportAs2ByteUnsigned();
    void doExportAs4ByteSigned();
    void doExportAs4ByteUnsigned();
    void doExportAs4ByteReal();
    void doExportAs8ByteComplex();
    void doSaveStackAsMRCFile();
    void doSaveStackAsRawFile();
    void doSaveStackAsTIFFFile();
    void doSaveStackAsMpegMovie();
    void doFindPeaks();
    void doAddLattice();
    void doEditLattice();
    void doFitLattice();
    void doFitPeaksAsSingleGaussians();
    void doFitPeaksAsDoubleGaussians();
    void doKeepPeaksAtLattice();
    void doKeepPeaksNotAtLattice();
    void doKeepPeaksInSelection();
    void doKeepPeaksNotInSelection();
    void doLoadPeaksFromTextFile();
    void doSavePeaksToStructureFile();
    void doSavePeaksToTextFile();
    void doAnalyzePeakDisplacements();
    void doEditImage();
    void doShowImageInfo();
    void doEditmask();
    void doAlignStack();
    // The stack pop-up menu's Align Stack...: the dialog opens on the stack
    // image's sampling (its x scale in A, or in nm times ten).
    void doAlignStackFromPopupMenu();
    // Image > Average / Extract Motif...: a plain image with a peak list.
    void doExtractMotif();
    void doBackPropagateTomography();
    void doCommandThresholdVolume();
    void doDiffractionPatternQuantification();
    void doMaximumEntropyDeconvolution();
    void doWPOMaximumEntropyDeconvolution();
    void doCrystallographicProcessing();
    void doChangeImageOrigin();
    void doGeometricPhaseAnalysis();
    void doCorrectScanDistortion();
    void doPotentialReconstruction();
    void doAberrationCorrection();
    void doAberrationAnalysis();
    void doFindFocus();
    void doAnalyzeWavePropagationAtPeaks();
    void on_actionImageStackMenuAboutToShow() override;
    void on_actionFileMenuAboutToShow() override;
    void on_actionEditMenuAboutToShow() override;
    void on_actionColorModeMenuAboutToShow() override;
    void on_actionDisplayTypeMenuAboutToShow() override;
    void on_actionImageMenuAboutToShow() override;
    void on_actionViewMenuAboutToShow() override;
    void on_actionQuantitativeMenuAboutToShow() override;
    void on_actionReconstructionMenuAboutToShow() override;
    // Refreshed only in the front window; elsewhere they keep their states.
    void on_actionCalculateMenuAboutToShow() override;
    void on_actionCommandsMenuAboutToShow() override;
    void on_actionParametersMenuAboutToShow() override;
    // Developer test pictures: no menu item reaches them; an action of the
    // name, when one is added, connects by name.
    void on_actionCreate_Image_triggered(); // "Test Image": each pixel holds its column
    void on_actionTest_Graph_triggered(); // "Testing Graph": one row of a sine, period 64
    // This window shows the transform of the source's region (its whole
    // image without a selection). Nothing connects them: a linked transform
    // window follows its source through 'Lfft'.
    void on_actionSelectionChanged(TImageWindow* source);
    void on_actionMaskChanged(TImageWindow* source);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // 'chsl', then the new region's transform to a linked window, or the
    // end of the link when the selection is gone.
    void UserChangedSelection() override;
    // The Image (and for the selection tools the Image Stack) menu after a
    // release of this tool; the selection tools also activate the window.
    void RefreshMenusAfterRelease(int tool, bool selectionReleased, QMouseEvent* event);
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Puts a copy of the received image in place of the window's own.
    bool ReplaceImage(const TImage& received, bool keepKindAndName);
    // The rectangle is the creating one, null when made from the image alone.
    void InitialiseCommon(const TIntRect* rect);
    // Size of a new window whose image asks for its place (DisplayAt).
    QSizeF StoredPositionSize(const TIntRect* rect) const;
    void AlignStackOfImage(bool samplingFromImage);
    // A number from the table of untitled windows; titles from the second
    // on end in " 1", " 2" ...
    void NumberUntitled();
    void StackFrameChanged();
    void RefreshClipboardMenuItems();
    void SetComplexDisplayMode(int mode);
    // The content area's offset inside the window (below the menu bar).
    QPoint ContentOffset() const;
    QSize ContentSize() const;
    void ExtractPart(const QString& prefix, const std::function<void(TImage&)>& onImage,
                     const std::function<void(TImageStack&)>& onStack,
                     const std::function<void(TArray3D&)>& onVolume);
    void PlaceImageRect(int width, int height);
    // The new list (or none) takes the place of the window's peak list.
    void ReplacePeakList(class TPeakList* list);
    struct TPeakCommandView PeakView(); // the view the shared peak commands act on
    void ThinPeaksByLattice(bool keepAtLattice);
    void SavePeaks(int type);

    QPoint ContentPoint(const QPointF& windowPoint) const;
    void ImageToWindowExact(double& x, double& y) const;
    void WindowToImageExact(double& x, double& y) const;
    void PlaceImageAtZoom();
    // A pointer press on nothing over a volume's section picks (Alt:
    // deletes) the volume's peak drawn under it.
    void PressVolumePeaks(QPoint content, bool alt);
    // Draws the image into rect, then the display objects and the current
    // selection, each limited to rect.
    void DrawContent(QPainter* painter, const QRect& rect);

    TImage* fImage = nullptr;
    class QRubberBand* fZoomBand = nullptr;
    // A right press makes the moves that follow a drag; the release clears it.
    bool fRightButtonDown = false;
    QRect fImageRect;
    QSizeF fOpeningSize;
    double fOpeningZoom = 1.0;
    int fLastClientWidth = 0;
    int fLastClientHeight = 0;
    TObject* fHitObject = nullptr; // not owned
};

// The zoom range of image views (1/64 to 64).
constexpr double kMinViewZoom = 1.0 / 64.0;
constexpr double kMaxViewZoom = 64.0;
double ClampViewZoom(double zoom);

// Image windows in order of opening.
const QList<TImageWindow*>& ImageWindowList();
TImageWindow* FrontImageWindow();
void SetFrontImageWindow(TImageWindow* window);
// Window hooks of the image and the application's path opener.
void InstallImageWindows();
// Paste of images, stacks and pictures from the application clipboard.
void InstallImagePaste();
// The stacks' and images' mask operations read the masks of a window.
void InstallWindowMaskCollector();
