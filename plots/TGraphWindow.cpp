/*
 * Turns the held image into the curves in fPlot and keeps the view, the curve cursor, the options
 * window and the linked profile source in step with them. Code that replaces or edits curves ends
 * in DataChanged, which refreshes whatever depends on the data and then calls ViewChanged to
 * repaint. A mere range change goes to ViewChanged directly. A new image normally arrives through
 * HeldImageChanged, which reloads the curves, so plot settings that must outlast a SetImage call
 * are applied after it. Painting and hit geometry both use PaintOptions.
 */
#include "plots/TGraphWindow.h"

#include "app/services/AppGlobals.h"
#include "core/Alerts.h"
#include "image/TImage.h"
#include "plots/GraphCursor.h"
#include "plots/TGraphOptionsWindow.h"
#include "plots/TGraphView.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>

namespace {
// Holds plain pointers and owns no window: Construct appends, the destructor removes.
QList<TGraphWindow*> gGraphWindows;
}

// This is the live list, so opening or closing a plot window while iterating over it changes it
// underneath the loop; copy it first in that case.
const QList<TGraphWindow*>& GraphWindowList() { return gGraphWindows; }

TGraphWindow::TGraphWindow(TImage* image, int curveStyle)
{
    if (curveStyle == kSingleRowCurve || curveStyle == kArgandCurve)
        fCurveStyle = curveStyle;
    Construct(image);
    AssignWindowTag(image ? image->WindowTagStart() : -1);
    SetImage(image);
    if (!image)
        RetitleWithName(QString());
    else if (fPlot.width > 0)
        SizeForPoints(fPlot.width);
}

TGraphWindow::TGraphWindow(const QString& title, const TArray& x, const TArray& y, const QString& xUnit,
                           const QString& yUnit)
{
    const int p = x.Width();
    const int n = y.Height();
    bool mismatch = false;
    std::vector<float> xs, ys;
    // The x array sets the points per row, and surplus y columns are ignored. If a size does not
    // fit, both vectors stay empty and a point count of 0 is passed on.
    if (p > 0 && y.Width() >= p && n > 0 && x.Height() > 0) {
        for (int r = 0; r < x.Height(); ++r)
            for (int i = 0; i < p; ++i)
                xs.push_back(x.At(i, r)[0]);
        for (int r = 0; r < n; ++r)
            for (int i = 0; i < p; ++i)
                ys.push_back(y.At(i, r)[0]);
    }
    TPlotData plot = PlotDataFromXY(xs.empty() ? nullptr : xs.data(), x.Height(),
                                    ys.empty() ? nullptr : ys.data(), n, xs.empty() ? 0 : p, &mismatch);
    if (mismatch)
        ShowAlert("Unexpected situation in creation of graphwindow");
    TImage* image = nullptr;
    if (!plot.IsEmpty()) {
        image = new TImage(plot.width, plot.curveCount, kPixelComplex32);
        TArray* a = image->GetArray();
        for (int k = 0; k < plot.curveCount; ++k)
            for (int i = 0; i < plot.width; ++i) {
                float* v = a->At(i, k);
                v[0] = plot.X(k)[i];
                v[1] = plot.Y(k)[i];
            }
        image->SetDisplayType(kLinePlotDisplay);
        // The spacing of curve 0's first two points becomes the image scale: x values 0, 0.5, 1
        // give 0.5. A single point gives 1, and a zero or non-finite spacing leaves the scale
        // alone.
        const float step = plot.width > 1 ? plot.X(0)[1] - plot.X(0)[0] : 1.0f;
        if (step != 0.0f && std::isfinite(step))
            image->SetScale(step, step);
        image->SetName(title);
    }
    plot.xUnit = xUnit.left(31);
    plot.yUnit = yUnit.left(31);
    Construct(nullptr);
    AssignWindowTag(-1);
    // The image is shown as it is: the curves were built from the arrays.
    fPlot = plot;
    SetImage(image);
    // SetImage reloads fPlot from the image by way of HeldImageChanged, so the curves and unit
    // texts built above are put back here.
    fPlot = plot;
    SizeForPoints(plot.width);
    RetitleWithName(title);
}

// Both constructors call this before SetImage, so the view exists and the window is listed when
// the first image arrives.
void TGraphWindow::Construct(TImage*)
{
    SetKind(kKind);
    SetupMenuCallBacks();
    fView = new TGraphView(this);
    setCentralWidget(fView);
    resize(600, 400);
    gGraphWindows.append(this);
}

TGraphWindow::~TGraphWindow()
{
    // The options window works on a pointer to fPlot and its callbacks capture this window, so it
    // has to go before the members do. The QPointer is null if it was never opened or is already
    // gone.
    delete fOptions.data();
    fCursor.reset();
    // The profile's source shows no marks of a plot that is gone.
    if (fProfileMarker)
        fProfileMarker(-1.0, -1.0);
    gGraphWindows.removeAll(this);
}

void TGraphWindow::SizeForPoints(int points)
{
    // With the window's left edge at 1200 on a 1920 pixel wide screen, the room is 720, so 1000
    // points get 720 pixels. A room of 400 goes below the usual 600, while a room of 200 or less
    // is not applied as a limit.
    int width = std::max(points, 600);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The client area's left edge: the frame is not known before the first show.
        const int room = screen->availableGeometry().width() - std::max(0, geometry().x());
        if (room > 200)
            width = std::min(width, room);
    }
    resize(width, 400);
}

// The window's own Argand style comes first. An image marked for Argand display in a window of
// another style is plotted as lines instead, and 0 means that neither case applies.
int TGraphWindow::PlotDisplayType() const
{
    if (fCurveStyle == kArgandCurve)
        return kArgandDisplay;
    if (Image() && Image()->GetDisplayType() == kArgandDisplay)
        return Image()->GetArray() && Image()->GetArray()->IsComplex() ? kComplexLinePlotDisplay
                                                                        : kLinePlotDisplay;
    return 0;
}

void TGraphWindow::HeldImageChanged()
{
    // ShowStackFrame sets this flag around its SetImage call because it retitles and recomputes by
    // itself; a reload here would ignore its choice of keeping the ranges.
    if (fChangingFrame)
        return;
    if (Image())
        RetitleWithName(Image()->GetName());
    Reload(true);
}

void TGraphWindow::Reload(bool resetRanges)
{
    if (Image())
        LoadCurvesFromImage(*Image(), fPlot, PlotDisplayType());
    else
        fPlot = TPlotData{};
    if (!resetRanges)
        return DataChanged();
    // Dropping the cursor first also clears its profile marks and leaves DataChanged no cursor to
    // refresh.
    ReleaseCursor();
    DataChanged();
}

// Call this after fPlot has its new content: the cursor samples it again here, and the profile
// mark follows because the cursor's x may have changed.
void TGraphWindow::DataChanged()
{
    fLegacyValid = false;
    if (fCursor && fView) {
        fCursor->Refresh(fPlot, CurrentView());
        MarkProfile(fCursor->X());
    }
    ViewChanged();
}

// The cached GraphData stays valid here, since it depends on the image and the curve style and not
// on the shown ranges.
void TGraphWindow::ViewChanged()
{
    if (fOptions)
        fOptions->UpdateFromPlot();
    if (fView)
        fView->update();
}

// The position counts only when the window is made; later calls show it where it stands. If it has
// been destroyed, the QPointer is null and a new one is made.
TGraphOptionsWindow* TGraphWindow::OpenOptionsWindow(QPoint globalPosition)
{
    if (!fOptions) {
        fOptions = new TGraphOptionsWindow(
            &fPlot,
            [this] {
                // The window edits fPlot in place, so only the cache and the view need telling.
                // Going through ViewChanged would make it refill its fields from its own edit.
                fLegacyValid = false;
                if (fView)
                    fView->update();
            },
            [this](int index) { SetActiveGraph(index); }, this);
        fOptions->setWindowFlag(Qt::Tool, true);
        fOptions->SetActiveGraphField(fPlot.activeGraph);
        fOptions->UpdateFromPlot();
        fOptions->move(globalPosition);
    }
    fOptions->show();
    fOptions->raise();
    return fOptions;
}

void TGraphWindow::SetCurveStyle(int style)
{
    if (style != kSingleRowCurve && style != kRowCurves && style != kArgandCurve) {
        ShowAlert(QStringLiteral("Unknown curve style %1").arg(style));
        return;
    }
    // Set before Reload, which reads it through PlotDisplayType. The matching graph style follows
    // the reload so that it applies to the curves just loaded.
    fCurveStyle = style;
    Reload(true);
    const int graphStyle = style == kArgandCurve ? kGraphPointsLine : (style == kSingleRowCurve ? kGraphFilled : kGraphLine);
    SetAllGraphStyles(fPlot, graphStyle);
    DataChanged();
}

void TGraphWindow::SetGraphStyle(int graphStyle)
{
    SetAllGraphStyles(fPlot, graphStyle);
    DataChanged();
}

// Built lazily into a mutable cache. The returned reference is to that cache, so its content is
// replaced by the first call after a data change; copy what must last longer.
const TGraphData& TGraphWindow::GraphData() const
{
    if (!fLegacyValid) {
        fLegacy = Image() ? BuildGraphData(*Image(), fCurveStyle) : TGraphData{};
        fLegacyValid = true;
    }
    return fLegacy;
}

void TGraphWindow::UpdateGraphData(bool rescaleAxes)
{
    if (!Image()) {
        fPlot = TPlotData{};
        ReleaseCursor();
        DataChanged();
        return;
    }
    // A true result means the old cursor no longer applies; otherwise it survives and DataChanged
    // makes it read the new values.
    if (RecomputeCurves(*Image(), fPlot, rescaleAxes, PlotDisplayType()))
        ReleaseCursor();
    DataChanged();
}

void TGraphWindow::UpdateDisplay() { UpdateGraphData(true); }

bool TGraphWindow::ShowStackFrame(TImage* frame)
{
    TImage* shown = Image();
    if (!frame || !shown)
        return false;
    // Stays null unless the shown image is a stack image, and then only the shown image itself is
    // accepted as frame.
    TImageStack* stack = shown->GetType() == TStackImage::kStackImageKind ? shown->GetOwningStack() : nullptr;
    if (frame != shown && (!stack || frame->GetOwningStack() != stack))
        return false;
    if (frame != shown) {
        // The stack keeps the image shown so far.
        shown->SetWindow(nullptr);
        fChangingFrame = true;
        SetImage(frame);
        fChangingFrame = false;
    }
    // Needed because HeldImageChanged, which normally sets the title, returned early during the
    // swap.
    RetitleWithName(frame->GetName());
    UpdateGraphData(!IsAltKeyDown());
    return true;
}

void TGraphWindow::ResetRanges()
{
    SetZoomValue(1.0);
    SetOrigin(0.0, 0.0);
    ReleaseCursor();
    FitShownRanges(fPlot, Image() ? Image()->XScale() : 0.0f);
    DataChanged();
}

void TGraphWindow::ResetView()
{
    SetZoomValue(1.0);
    SetOrigin(0.0, 0.0);
    ShowDataRanges(fPlot);
    DataChanged(); // the curve cursor stays, moved to the new view
}

void TGraphWindow::SetShownRanges(float xMin, float xMax, float yMin, float yMax)
{
    // The :: selects the free function, which this member's name would otherwise hide. When it
    // returns false, nothing is refreshed.
    if (::SetShownRanges(fPlot, xMin, xMax, yMin, yMax))
        ViewChanged();
}

void TGraphWindow::SetActiveGraph(int index)
{
    if (!Image() || index < 0 || index >= fPlot.curveCount)
        return;
    fPlot.activeGraph = index;
    // In an Argand plot only the index changes; the cursor stays and no repaint is requested.
    if (!fPlot.argand) {
        ReleaseCursor();
        DataChanged();
    }
}

void TGraphWindow::AddErrorBars(const TArray& errors, int graphNumber)
{
    ::AddErrorBars(fPlot, errors, graphNumber);
    DataChanged();
}

void TGraphWindow::SetGraphColors(const TArray& colours)
{
    SetCurveColorsFromRows(fPlot, colours);
    DataChanged();
}

void TGraphWindow::SetUnitLabels(const QString& xUnit, const QString& yUnit)
{
    fPlot.xUnit = xUnit.left(31);
    fPlot.yUnit = yUnit.left(31);
    DataChanged();
}

void TGraphWindow::ReleaseCursor()
{
    // Without a cursor the marks are left alone, since a ruler may have set them.
    if (!fCursor)
        return;
    fCursor.reset();
    if (fProfileMarker)
        fProfileMarker(-1.0, -1.0);
    if (fView)
        fView->update();
}

// A new size changes the geometry CurrentView gives, so the cursor and its marks are dropped
// rather than moved.
void TGraphWindow::resizeEvent(QResizeEvent* event)
{
    ReleaseCursor();
    TImageHolderWindow::resizeEvent(event);
}

bool TGraphWindow::IsComplex() const
{
    return Image() && Image()->GetArray() && Image()->GetArray()->IsComplex();
}

bool TGraphWindow::HasData() const { return PlotSourceHasData(Image()); }

bool TGraphWindow::IsRealSpace() const { return Image() && Image()->IsRealSpace(); }

TPlotPaintOptions TGraphWindow::PaintOptions() const
{
    TPlotPaintOptions o;
    // The first curve's style decides the grid for both axes; a plot without styles shows it.
    const bool grid = fPlot.styles.empty() || fPlot.styles[0].drawGrid;
    o.xGrid = o.yGrid = grid;
    if (IsComplex())
        o.modeLabel = ComplexModeLabel(Image()->GetComplexDisplayMode());
    o.zoom = Zoom();
    o.originX = Origin().x();
    o.originY = Origin().y();
    return o;
}

// Uses the same options as DrawGraph, so positions worked out from this view match what is
// painted. The fixed size stands in until the view exists.
TPlotView TGraphWindow::CurrentView() const
{
    const QSize size = fView ? fView->size() : QSize(600, 400);
    return PlotViewFor(size, PaintOptions());
}

TPlotView TGraphWindow::DrawGraph(QPainter& painter, QSize size)
{
    const TPlotView view = PaintPlot(painter, size, fPlot, PaintOptions());
    painter.save();
    painter.setClipRect(PlotClipRect(view));
    DrawObjects(&painter);
    if (fCursor)
        fCursor->Draw(painter, fPlot, view);
    // Drawn last so that the selection lies above the objects and the cursor.
    if (TObject* selection = CurrentSelection())
        selection->Draw(&painter);
    painter.restore();
    return view;
}

void TGraphWindow::PaintView(QPainter& painter, QSize size)
{
    const TPlotView view = DrawGraph(painter, size);
    // The rubber band is painted here and not in DrawGraph, which keeps it out of RenderPlot's
    // pictures. It is normalized because a drag up or left gives negative sizes.
    if (fZoomRectActive && !fZoomRect.isNull()) {
        painter.save();
        painter.setClipRect(PlotClipRect(view));
        QPen pen(Qt::black);
        pen.setStyle(Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(fZoomRect.normalized());
        painter.restore();
    }
}

QImage TGraphWindow::RenderPlot(const QSize& size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    DrawGraph(painter, size);
    return picture;
}

void TGraphWindow::SetProfile(const float* values, int count, float step, const QString& xUnit)
{
    if (!values || count <= 0)
        return;
    // Written as a negation so that NaN is caught too, along with zero and negative steps.
    if (!(step > 0.0f) || !std::isfinite(step))
        step = 1.0f;
    auto* image = new TImage(count, 1, kPixelFloat32);
    if (!image->HasPixels()) {
        delete image;
        return;
    }
    std::copy(values, values + count, image->GetArray()->At(0, 0));
    image->SetScale(step, step);
    if (!Image())
        image->SetName(QStringLiteral("LineTrace"));
    SetProfileImage(image);
    // Must follow SetProfileImage, which sets the unit from the image.
    fPlot.xUnit = xUnit.left(31);
}

void TGraphWindow::SetProfileImage(TImage* image)
{
    if (!image)
        return;
    ReleaseCursor();
    const bool sameLength = fPlot.curveCount >= 1 && fPlot.width == image->Width();
    // Copied now because SetImage reloads fPlot and the user's ranges, style and colour would be
    // lost.
    const TPlotData before = fPlot;
    // A recomputed profile replaces the plot's image under that image's
    // name, so the title stays as it was.
    if (Image())
        image->SetName(Image()->GetName());
    image->SetDisplayType(kLinePlotDisplay);
    image->UpdateUnitStrings();
    SetImage(image);
    // A profile reads in the unit of its image, unlike other line plots.
    fPlot.xUnit = image->XUnit().left(31);
    SetAllGraphStyles(fPlot, kGraphFilled);
    // A 256 point profile zoomed to x 10 to 50 keeps that range when another 256 points arrive;
    // 300 points reset the zoom and show everything.
    if (sameLength && before.curveCount >= 1 && fPlot.curveCount >= 1) {
        // Same length: the user's view and styles stay.
        fPlot.styles[0] = before.styles[0];
        fPlot.colors[0] = before.colors[0];
        fPlot.xMin = before.xMin, fPlot.xMax = before.xMax, fPlot.yMin = before.yMin, fPlot.yMax = before.yMax;
    } else {
        SetZoomValue(1.0);
        SetOrigin(0.0, 0.0);
        // The whole profile, exactly.
        if (fPlot.dataXMax > fPlot.dataXMin)
            fPlot.xMin = fPlot.dataXMin, fPlot.xMax = fPlot.dataXMax;
        // A flat profile, say all values 5, has no extent in y, so the range from loading stays
        // instead of an empty one.
        if (fPlot.dataYMax > fPlot.dataYMin)
            fPlot.yMin = fPlot.dataYMin, fPlot.yMax = fPlot.dataYMax;
    }
    DataChanged();
}

// Plot x is turned into a sample position by the image's x scale: with a step of 0.5, x = 3 marks
// sample 6. Without an image the step passed is 0.
void TGraphWindow::MarkProfile(double x1, double x2)
{
    const double step = Image() ? double(Image()->XScale()) : 0.0;
    MarkProfilePositions(fProfileMarker, step, fPlot.width, x1, x2);
}
