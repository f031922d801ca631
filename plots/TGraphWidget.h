#pragma once
// The plot as an embeddable widget: analysis windows and dialogs place it in
// their layouts to show a profile, a running figure of merit or a live
// curve. Same data and painting as the plot window; fed by SetImage, by
// AddPoint one point at a time (point-list mode) or by SetYValues. Its
// derived-image commands and rulers are the window's (PlotImageCommands.h,
// GraphRulerTool.h); owners reach the commands through CommandMenu(), and
// the clipboard and save keys reach the plot that has the focus.
#include "core/TObjectHost.h"
#include "plots/GraphRuler.h"
#include "plots/PlotData.h"
#include "plots/PlotImageCommands.h"
#include "plots/PlotPainter.h"
#include "plots/ProfileMarks.h"
#include "plots/TGraphOptionsWindow.h"
#include "plots/TSimpleGraphOptionsWindow.h"
#include <QPointer>
#include <QWidget>
#include <memory>

class QMenu;
class TArray;
class TDisplayObjectList;
class TGraphCursor;
class TImage;

class TGraphWidget : public QWidget, public TObjectHost, private TGraphRulerHost {
    Q_OBJECT
public:
    explicit TGraphWidget(QWidget* parent = nullptr);
    ~TGraphWidget() override;

    // Back to the empty state (display settings at their defaults).
    void ClearGraph();
    // Takes the image over and shows its curves; null shows nothing.
    // With keepObjects the display objects (rulers) stay with their selection:
    // only the plotted data is replaced.
    void SetImage(TImage* image, bool keepObjects = false);
    TImage* Image() const { return fImage.get(); }
    void AddPoint(double x, double y);
    // New y values of curve 0; false when the array holds fewer values than
    // the curve has points (nothing changes then).
    bool SetYValues(const float* values, int count);
    void UpdateGraphData(bool resetRanges);
    void SetActiveGraph(int index);
    void ResetView();
    // The shown ranges; empty or non-finite ranges are ignored.
    void SetShownRanges(float xMin, float xMax, float yMin, float yMax);

    const TPlotData& Plot() const { return fPlot; }
    const std::vector<QPointF>& PointList() const { return fPoints; }
    bool PointListMode() const { return fPointListMode; }
    TPlotPaintOptions& Options() { return fOptions; }
    TPlotView CurrentView() const;
    const TGraphCursor* Cursor() const { return fCursor.get(); }
    TGraphOptionsWindow* OptionsWindow() const { return fOptionsWindow; }
    // The simple options dialog over all curves and an extra style record
    // of the opener (made on the first request, then shown again).
    TSimpleGraphOptionsWindow* OpenSimpleOptionsWindow(TPlotStyle* record);
    TSimpleGraphOptionsWindow* SimpleOptionsWindow() const { return fSimpleOptionsWindow; }
    // Applies a change to every curve's style and repaints.
    template <class Change> void ChangeAllCurveStyles(Change change)
    {
        for (TPlotStyle& style : fPlot.styles)
            change(style);
        update();
    }

    // The zoom rectangle and the wheel work only when enabled (hosts that
    // embed the widget turn them on).
    void SetZoomEnabled(bool on) { fZoomEnabled = on; }
    void SetMouseToolsEnabled(bool on) { fToolsEnabled = on; }

    // Enable rules of the commands, shared with the plot window.
    bool HasData() const { return PlotSourceHasData(fImage.get()); }
    bool CanRun(TPlotImageCommand command) const { return CanRunPlotImageCommand(command, fImage.get()); }
    bool CanSetComplexMode() const;
    // The widget's commands as a menu for its owner's menu bar or context
    // menu; the items carry the object names of the application's menus and
    // are enabled by the rules above each time the menu opens.
    QMenu* CommandMenu();

    // Rulers (ruler tool on a curve plot with a source image), newest first.
    bool CanPlaceRuler() const;
    QList<TGraphRuler*> Rulers() const;
    // Drops every ruler and other display object.
    void RemoveAllObjects();
    TObject* SelectedObject() const { return fSelectedObject; }
    // The lattice the lattice tool placed, or null.
    TObject* FindLattice() const;
    // The plot's first peak list, or null.
    TObject* FindPeakList() const;
    const TDisplayObjectList* DisplayObjects() const { return fObjects.get(); }
    TDisplayObjectList* DisplayObjects() { return fObjects.get(); }
    // The new list in place of the plot's first peak list (deleted).
    void ReplacePeakList(TObject* list);
    // Rules of the peak and lattice slots, for menu and slot alike: a source
    // image and the peak window layer (GraphPeakCommands.h); a lattice to
    // edit; a lattice and peaks to fit it to.
    bool CanFindPeaks() const;
    bool CanEditLattice() const;
    bool CanFitLattice() const;
    // A lattice can be added to any plot of a source image (no dialog).
    bool CanAddLattice() const;

    // TObjectHost: the display objects draw in widget pixels; a lattice maps
    // its data values through the plot's axes itself.
    Kind HostKind() const override { return Kind::DrawingArea; }
    QWidget* HostWidget() override { return this; }
    double HostZoom() const override { return 1.0; }
    QRect GetDrawingRect() override { return rect(); }
    void AddDisplayObject(TObject* object) override;
    void RemoveDisplayObject(TObject* object) override;

    // The profile's owner gets the marks of the cursor and of rulers, as in
    // the plot window (x divided by the source image's x scale).
    void SetProfileMarker(TProfileMarker marker) { fProfileMarker = std::move(marker); }
    void MarkProfile(double x1, double x2 = -1.0);

    // Text of the data: the point list, or the curves without empty lines.
    QByteArray DataText() const;
    bool WriteGraphData(const QString& path, QString& error) const;
    QImage RenderPlot(QSize size) const;

    // Rules of the clipboard and file commands (menu and slot alike).
    bool CanCopy() const { return fImage || (fPointListMode && !fPoints.empty()); }
    bool CanPaste() const;
    bool CanPasteInto() const;
    bool CanSaveGraphData() const { return CanCopy() || !fPlot.IsEmpty(); }
    // Appends the curves of a pasted plot image to this plot; false with a
    // message when the two cannot be merged.
    bool PasteGraph(const TImage& pasted, QString& error);

public slots:
    void doCommandCopy();
    void doCommandPaste();
    void doCommandPasteInto();
    // Asks for a text file and writes the data there; both ask.
    void doCommandSave();
    void doCommandSaveAs() { doCommandSave(); }
    void displayImageModulus();
    void displayImagePhase();
    void displayImageModulusSquare();
    void displayImageRealPart();
    void displayImageImaginaryPart();
    void doFFT();
    void doInverseFFT();
    void doInvert();
    void doPowerSpectrum();
    void doFindPeaks();
    // A new lattice at the widget's centre, selected; each use adds one more.
    void doAddLattice();
    void doEditLattice();
    void doFitLattice();
    // Ask for a tolerance and keep only the peaks near the lattice points,
    // or remove those.
    void doKeepPeaksAtLattice();
    void doKeepPeaksNotAtLattice();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The clipboard and save keys reach the plot that has the focus before
    // the window's menu bar takes them.
    bool event(QEvent* event) override;
    // The plot and, clipped to its frame, the display objects and the curve
    // cursor: the screen and the copied picture alike.
    virtual TPlotView DrawGraph(QPainter& painter, QSize size) const;
    // What DrawGraph paints besides the plot; a subclass may leave parts out.
    struct TGraphExtras {
        bool modeLabel = true;       // the complex display mode above the plot
        bool objectsInPlot = true;   // display objects clipped to the plot, else to the widget
        bool frame = true;           // the widget frame again, over the objects
    };
    TPlotView PaintGraph(QPainter& painter, QSize size, const TGraphExtras& extras) const;
    // A subclass's own drawing over the curves, under the axes drawn again
    // and the display objects.
    virtual void DrawOverCurves(QPainter&, const TPlotView&) const {}

private:
    TPlotData fPlot;
    std::unique_ptr<TImage> fImage;
    std::vector<QPointF> fPoints;
    bool fPointListMode = false;
    TPlotPaintOptions fOptions;
    std::unique_ptr<TGraphCursor> fCursor;
    QPointer<TGraphOptionsWindow> fOptionsWindow;
    QPointer<TSimpleGraphOptionsWindow> fSimpleOptionsWindow;
    bool fZoomEnabled = false, fToolsEnabled = true;
    bool fDown = false, fRightDown = false;
    int fHandMode = 0; // pan or stretch of the hand tool while dragging
    QPoint fLastPoint;
    QRect fZoomRect;
    bool fZoomRectActive = false;

    std::unique_ptr<TDisplayObjectList> fObjects;
    TObject* fSelectedObject = nullptr;
    QMenu* fCommandMenu = nullptr;
    TProfileMarker fProfileMarker;

    // The plotted data changed: the cursor reads it again at its column.
    void DataChanged();
    // Only the shown ranges changed: the cursor keeps its sample.
    void ViewChanged();
    QAction* CommandForKey(const QKeyEvent& key);
    void MakeOptionsWindow();
    void ReleaseCursor();
    void SetComplexMode(int mode);
    void RunImageCommand(TPlotImageCommand command);
    void RefreshCommandMenu();
    void RulerPress(QPoint p);
    void LatticePress(QPoint p);
    bool PressOnObject(QPoint p);
    void DescribePressedObject(QPoint p);
    // A curve cursor at the press (a new one when replace is set or the
    // press is outside the old one's strip); none outside the plot.
    void PlaceCursor(QPoint p, bool replace = false);

    // TGraphRulerHost
    const TPlotData& RulerPlot() const override { return fPlot; }
    TPlotView RulerView() const override { return CurrentView(); }
    const std::vector<QPointF>* RulerPointList() const override { return CursorPoints(); }
    const TImage* RulerSourceImage() const override { return fImage.get(); }
    void RulerMarks(double x1, double x2) override { MarkProfile(x1, x2); }
    void RulerClearMarks() override { MarkProfile(-1.0, -1.0); }
    void RulerRepaint() override { update(); }
    const std::vector<QPointF>* CursorPoints() const { return fPointListMode ? &fPoints : nullptr; }
};
