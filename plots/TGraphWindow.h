#pragma once
// The plot window of an image: every row as a curve against its calibrated
// x, or the complex values in the complex plane (Argand plot), with zoom,
// pan and stretch tools, the curve cursor, the plot commands and menus,
// copy/paste/merge and text, PNG and PDF saving. The window owns its image
// until the image drops it. Painting goes through PaintPlot (PlotPainter.h)
// for the screen, the clipboard and exported files alike.
#include "app/window/TImageHolderWindow.h"
#include "plots/GraphData.h"
#include "plots/GraphRuler.h"
#include "plots/PlotData.h"
#include "plots/PlotImageCommands.h"
#include "plots/PlotPainter.h"
#include "plots/ProfileMarks.h"
#include "plots/TGraphOptionsWindow.h"
#include <QImage>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>

class TArray;
class TImage;
class TGraphView;
class TGraphCursor;

class TGraphWindow : public TImageHolderWindow, private TGraphRulerHost {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'igrf';

    // Unknown styles fall back to one curve per row.
    explicit TGraphWindow(TImage* image, int curveStyle = kRowCurves);
    // Curves from x and y rows (p points per row): a complex line-plot image
    // holds x as real and y as imaginary parts. Units at most 31 characters.
    TGraphWindow(const QString& title, const TArray& x, const TArray& y, const QString& xUnit = QString(),
                 const QString& yUnit = QString());
    ~TGraphWindow() override;

    int CurveStyle() const { return fCurveStyle; }
    void SetCurveStyle(int style);
    // The curves as point lists (built when asked for).
    const TGraphData& GraphData() const;
    // Recomputes the curves; with rescaleAxes the limits follow the data.
    void UpdateGraphData(bool rescaleAxes);
    // Another image of the stack whose image this window shows (or the same
    // one read anew) takes its place; the curves are recomputed, the shown
    // ranges fitted again unless Alt is held. Other images are refused.
    bool ShowStackFrame(TImage* frame);
    // The plot and, clipped to its frame, the display objects, the curve
    // cursor and the current selection, at the given size: the screen, the
    // clipboard and saved pictures alike.
    TPlotView DrawGraph(QPainter& painter, QSize size);
    // Renders the plot as the window would show it at the given size.
    QImage RenderPlot(const QSize& size);

    // A profile along a line on an image (the line-trace tools call this
    // after every recomputation): the values as curve 0 with x = i * step.
    // A profile of the same length keeps the view; another length shows the
    // whole profile. The cursor goes either way.
    void SetProfile(const float* values, int count, float step, const QString& xUnit);
    // The same with the profile as a one-row image, calibrated along the
    // line (its x scale is the step); the window takes it over.
    void SetProfileImage(TImage* image);
    // One pixel of width per point (at least 600, within the screen from
    // where the window stands) and 400 high.
    void SizeForPoints(int points);
    // The profile's owner: it gets the sample positions the curve cursor
    // (one) and a ruler (two) mark, and (-1, -1) to clear them. Null unlinks.
    using TProfileMarker = ::TProfileMarker;
    void SetProfileMarker(TProfileMarker marker) { fProfileMarker = std::move(marker); }
    bool HasProfileLink() const { return bool(fProfileMarker); }
    // Marks plot x positions on the profile's source (nothing without one,
    // cleared when outside the profile).
    void MarkProfile(double x1, double x2 = -1.0);

    const TPlotData& Plot() const { return fPlot; }
    // The geometry of the plot at the view's current size.
    TPlotView CurrentView() const;
    TPlotPaintOptions PaintOptions() const;
    // Shown ranges fitted to the data again; the cursor goes.
    void ResetRanges();
    // View back to the data extremes at zoom 1; the curve cursor stays.
    void ResetView() override;
    void SetShownRanges(float xMin, float xMax, float yMin, float yMax);
    void SetActiveGraph(int index);
    void AddErrorBars(const TArray& errors, int graphNumber);
    // Curve colours from the rows of an array (red, green, blue).
    void SetGraphColors(const TArray& colours);
    // Axis unit texts (at most 31 characters each).
    void SetUnitLabels(const QString& xUnit, const QString& yUnit);
    void SetGraphStyle(int graphStyle);

    // Rulers: the ruler tool places them on a curve plot with a source image.
    bool CanPlaceRuler() const;
    // Rulers in the display list, newest first.
    QList<TGraphRuler*> Rulers() const;

    // The cursor over the plot (the tool's, set for every plot window when
    // the tool changes).
    void SetViewCursor(const QCursor& cursor);

    // Curve cursor, for the read-out.
    const TGraphCursor* Cursor() const { return fCursor.get(); }
    void ReleaseCursor();

    // The options window, made on the first right click.
    TGraphOptionsWindow* OptionsWindow() const { return fOptions; }
    TGraphOptionsWindow* OpenOptionsWindow(QPoint globalPosition);

    // Files.
    bool WriteGraphData(const QString& path, QString& error) const;
    // PNG of what the window shows: the plot with its display objects and
    // curve cursor (the menu bar left out).
    bool SavePlotPicture(const QString& path, QString& error) const;
    // The name the save dialog proposes: the suffix made ".png".
    static QString PicturePathFor(const QString& chosen);

    // Merges the curves of a plot image after the existing ones.
    bool PasteGraph(const TImage& pasted, QString& error);

    // Enable rules, shared by menus and command slots.
    bool IsComplex() const;
    bool IsRealSpace() const;
    bool HasData() const;
    bool CanTransform() const { return CanRunPlotImageCommand(TPlotImageCommand::FFT, Image()); }
    bool CanInverseTransform() const { return CanRunPlotImageCommand(TPlotImageCommand::InverseFFT, Image()); }
    bool CanExtractFromComplex() const { return CanRunPlotImageCommand(TPlotImageCommand::Modulus, Image()); }
    bool CanAutoCorrelate() const { return CanRunPlotImageCommand(TPlotImageCommand::AutoCorrelation, Image()); }
    bool CanSetComplexMode() const;
    bool CanPasteInto() const;

    // The whole points and curves the current selection covers (the FFT
    // transforms only them); none without a selection.
    std::optional<QRect> SelectionRegion() const;

    // The first lattice ('latt') and peak list ('pkLs') of the plot, or null.
    TObject* FindLattice() const;
    TObject* FindPeakList() const;
    // Peak and lattice items: enabled when the peak window layer is there
    // and, for all but Add Lattice and Find Peaks, the objects they need are.
    void RefreshPeakMenuItems();

    void UpdateDisplay() override;
    bool handleCommand(int code) override;
    void SetupMenuCallBacks() override;
    bool ConfirmClose() override;

public slots:
    void doCommandCopy() override;
    void doCommandPaste() override;
    void doCommandPasteInto() override;
    void doCommandDuplicate() override;
    void doCommandSave() override;
    void doCommandSaveAs() override;
    void doCommandSaveScreen() override;
    void doCommandClose() override;
    void on_actionFileMenuAboutToShow() override;
    void on_actionEditMenuAboutToShow() override;
    void on_actionViewMenuAboutToShow() override;
    void on_actionImageMenuAboutToShow() override;
    void on_actionDisplayTypeMenuAboutToShow() override;

    void displayImageModulus();
    void displayImagePhase();
    void displayImageModulusSquare();
    void displayImageRealPart();
    void displayImageImaginaryPart();
    void doFindPeaks();
    void doAddLattice();
    void doEditLattice();
    void doFitLattice();
    void doKeepPeaksAtLattice();
    void doKeepPeaksNotAtLattice();
    void doFFT();
    void doInverseFFT();
    void doInvert();
    void doPowerSpectrum();
    void doCommandCreateArgandPlot();
    void doSmooth();
    void doLaplacian();
    void doSobel();
    void doOversample();
    void doPad();
    void doAutoCorrelate();
    void doReportMinMax();
    void doReportMeanStdDeviation();
    void doReportAllStatistics();
    void extractImageRealPart();
    void extractImageImaginaryPart();
    void extractImageModulus();
    void extractImageModulusSquare();
    void extractImagePhase();

protected:
    // Plotted anew with the axes rescaled.
    void HeldImageChanged() override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    friend class TGraphView;
    int fCurveStyle = kRowCurves;
    TPlotData fPlot;
    mutable TGraphData fLegacy;
    mutable bool fLegacyValid = false;
    TGraphView* fView = nullptr;
    std::unique_ptr<TGraphCursor> fCursor;
    int fHandMode = 0;
    QRect fZoomRect; // rubber band of the zoom tool, empty when none
    bool fZoomRectActive = false;
    bool fRightDown = false; // a right press is in progress
    QPointer<TGraphOptionsWindow> fOptions;
    TProfileMarker fProfileMarker;
    bool fChangingFrame = false; // the held image changes without a reload

    void Construct(TImage* image);
    int PlotDisplayType() const;
    void Reload(bool resetRanges);
    // The plotted data changed: the cursor reads it again at its column.
    void DataChanged();
    // Only the shown ranges changed: the cursor keeps its sample.
    void ViewChanged();
    void SetComplexMode(int mode);
    void RunImageCommand(TPlotImageCommand command);
    void ReportStatistics(bool minMax, bool meanStd, bool sum);

    // Mouse tools (from the view).
    void ViewPress(QMouseEvent* event);
    void ViewMove(QMouseEvent* event);
    void ViewRelease(QMouseEvent* event);
    void ViewDoubleClick(QMouseEvent* event);
    void ViewWheel(QWheelEvent* event);
    void PaintView(QPainter& painter, QSize size);
    void PointerPressAt(QPoint p, bool shift);
    void PointerDragTo(QPoint p);
    void ShowHoverReadout(QPoint p);
    void ZoomClick(QPoint p, bool shift, bool alt);
    void RulerPress(QPoint p);
    void LatticePress(QPoint p);
    void ReleaseNewRuler();
    bool PressOnObject(QPoint p);
    void DescribePressedObject(QPoint p);

    // TGraphRulerHost
    const TPlotData& RulerPlot() const override { return fPlot; }
    TPlotView RulerView() const override { return CurrentView(); }
    const TImage* RulerSourceImage() const override;
    void RulerMarks(double x1, double x2) override { MarkProfile(x1, x2); }
    void RulerClearMarks() override { MarkProfile(-1.0, -1.0); }
    void RulerRepaint() override;
};

// Graph windows in order of opening.
const QList<TGraphWindow*>& GraphWindowList();
