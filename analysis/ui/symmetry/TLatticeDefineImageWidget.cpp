/*
 * Lets a user mark two spots and a radius on a spectrum, and paints the lattice, the peak markers
 * and a frame over it. A press reaches mousePressEvent, which asks the host for its tool and calls
 * MarkSpot or PlaceRadius. Both write into a record made at the first such press, add a display
 * object and move the host to its next tool. The record only points at those objects, so they are
 * taken off the view before the record is cleared or freed.
 */
#include "analysis/ui/symmetry/TLatticeDefineImageWidget.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>

#include "app/floating/ToolWindow.h"
#include "core/Alerts.h"
#include "core/Rounding.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "imagewindow/ImageControlTarget.h"
#include "overlays/annotations/TAnnotation.h"
#include "overlays/annotations/TAnnotationTextRect.h"
#include "peaks/PeakLocation.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakList.h"
#include "peaks/ui/TPeakAnnotationSet.h"

TLatticeDefineImageWidget::TLatticeDefineImageWidget(QWidget* parent)
    : TImageWidget(parent)
{
}

TLatticeDefineImageWidget::~TLatticeDefineImageWidget()
{
    // The markers belong to the display list; the record only points at them.
    if (fRecord) {
        for (int n : {1, 2}) {
            RemoveDisplayObject(fRecord->Marker(n));
            fRecord->Marker(n) = nullptr;
        }
        RemoveDisplayObject(fRecord->radiusCircle);
    }
    fRecord.reset();
    fPeakMarkers.reset();
    fLattice.reset();
}

void TLatticeDefineImageWidget::SetLattice(std::unique_ptr<TLattice> lattice)
{
    // The old lattice is deleted here, so pointers obtained from Lattice() before this call
    // dangle. Unlike SetPeaks, nothing here asks for a repaint.
    fLattice = std::move(lattice);
    if (fLattice)
        fLattice->SetDrawingArea(this);
}

void TLatticeDefineImageWidget::SetPeaks(const TPeakList* peaks)
{
    // The old markers go first, so a null list simply leaves the view without any and
    // HasPeakMarkers() turns false.
    fPeakMarkers.reset();
    if (peaks)
        fPeakMarkers = std::make_unique<TPeakAnnotationSet>(this, peaks, 3);
    update();
}

void TLatticeDefineImageWidget::SetDisplayRange(double range)
{
    fDisplayRange = range;
    // With -1 this returns at once, so the present zoom and position stay as they are.
    ApplyDisplayRange();
    update();
}

void TLatticeDefineImageWidget::StartRecord()
{
    if (fRecord)
        return;
    fRecord.reset(new TLatticeDefineRecord);
    ClearTwoSpotMarks(fRecord.get());
}

void TLatticeDefineImageWidget::MarkSpot(int n, QPointF press)
{
    StartRecord();
    // The earlier mark of this spot goes before the search, so a press that finds no peak leaves
    // the spot unset instead of keeping its old position.
    if (fRecord->Set(n)) {
        RemoveDisplayObject(fRecord->Marker(n));
        fRecord->Marker(n) = nullptr;
        fRecord->Set(n) = 0;
    }
    ScreenToImagePixel(press);
    const double px = press.x(), py = press.y();
    // The search box reaches 3 pixels either side of the press, cut to whole pixels: a press at
    // (100.6, 50.2) gives {97, 47, 103, 53}.
    const TIntRect box{int(px - 3), int(py - 3), int(px + 3), int(py + 3)};
    double at[2] = {px, py};
    const float value = Image() ? FindPeakInRectangle(*Image(), box, at, true) : 0.0f;
    if (n == 1 || logEverySpotCentre)
        AppendToLog(QString::asprintf("\nCenter of spot is %.2f,%.2f\n", at[0], at[1]));
    // Zero means no peak, or no image. The host is not told and its tool stays, so the next press
    // tries the same spot again.
    if (value == 0.0f)
        return;
    if (fHost)
        fHost->MarkPlaced();
    const QColor colour = n == 1 ? QColor::fromRgbF(1, 0, 0, 1) : QColor::fromRgbF(0, 0, 1, 1);
    auto* marker = new TAnnotationTextRect(QString::number(n), QPointF(RoundToInt(at[0] - 4), RoundToInt(at[1] - 4)),
                                           QPointF(RoundToInt(at[0] + 4), RoundToInt(at[1] + 4)), colour);
    AddDisplayObject(marker);
    fRecord->Marker(n) = marker;
    fRecord->Spot(n)[0] = at[0];
    fRecord->Spot(n)[1] = at[1];
    fRecord->Set(n) = 1;
    if (!fHost)
        return;
    // From a fresh start G1 leads to tool 2, and G2 then completes the pair and leads to the
    // radius, tool 3. Marking G2 first leads back to tool 1. When a spot is marked again with the
    // circle already there, the pair is reported anew and the tool drops to 0.
    if (fRecord->BothSet()) {
        fHost->SpotPairCompleted();
        fHost->SetLatticeTool(fRecord->radiusCircle ? 0 : 3);
    } else {
        fHost->SetLatticeTool(n == 1 ? 2 : 1);
    }
}

void TLatticeDefineImageWidget::PlaceRadius(QPointF press)
{
    StartRecord();
    if (fRecord->radiusCircle) {
        RemoveDisplayObject(fRecord->radiusCircle);
        fRecord->radiusCircle = nullptr;
    }
    if (fHost)
        fHost->MarkPlaced();
    ScreenToImagePixel(press);
    const int w = Image() ? Image()->Width() : 0, h = Image() ? Image()->Height() : 0;
    // The radius is measured from the integer centre, 256 for a width of 512 or 513. On a 512 by
    // 512 image a press at pixel (259, 260) gives dx 3, dy 4 and r 5.
    const double dx = press.x() - w / 2, dy = press.y() - h / 2;
    const float r = float(std::sqrt(dx * dx + dy * dy));
    // Only the drawn circle is rounded to whole pixels; the record and the host get the exact r.
    const int rounded = RoundFloatToInt(r);
    auto* circle = TAnnotation::Make(TAnnotation::kCircle, QPointF(w / 2 - rounded, h / 2 - rounded),
                                     QPointF(w / 2 + rounded, h / 2 + rounded));
    circle->SetColor(QColor::fromRgbF(0, 1, 0, 1));
    AddDisplayObject(circle);
    fRecord->radiusCircle = circle;
    fRecord->radius = r;
    if (fHost) {
        fHost->SetLatticeTool(0);
        fHost->RadiusPlaced(r);
    }
}

void TLatticeDefineImageWidget::ForgetMarks()
{
    if (fRecord) {
        for (int n : {1, 2})
            RemoveDisplayObject(fRecord->Marker(n));
        RemoveDisplayObject(fRecord->radiusCircle);
        // Record() is null from here until the next press with a marking tool, so callers must
        // test it.
        fRecord.reset();
    }
    update();
}

void TLatticeDefineImageWidget::resetLatticeDefine()
{
    ForgetMarks();
    MarksReset();
    if (fHost)
        fHost->MarksForgotten();
    SetCurrentTool(0);
}

void TLatticeDefineImageWidget::mousePressEvent(QMouseEvent* event)
{
    if (!fHost || !Image())
        return;
    FollowImageInControlWindow(Image(), false);
    const int tool = fHost->LatticeTool();
    // Holding Alt hands the press to the image view even while a marking tool is active.
    if (tool == 0 || (event->modifiers() & Qt::AltModifier)) {
        TImageWidget::mousePressEvent(event);
        return;
    }
    if (tool == 1 || tool == 2)
        MarkSpot(tool, event->position());
    else if (tool == 3)
        PlaceRadius(event->position());
    update();
}

void TLatticeDefineImageWidget::paintEvent(QPaintEvent* event)
{
    {
        // White round the spectrum, not the window's background.
        QPainter fill(this);
        // The inner block ends this painter before the base class paints, because a widget may
        // have only one active painter at a time.
        fill.fillRect(rect(), Qt::white);
    }
    TImageWidget::paintEvent(event);
    QPainter painter(this);
    const auto drawFrame = [&] {
        if (!frameColour.isValid())
            return;
        // This replaces the clip to the image, so the second call can reach the edges of the view.
        // Inset by 1, the 2-pixel pen stays wholly inside the widget.
        painter.setClipRect(rect());
        // An empty view keeps the painter's own pen: white on white would
        // hide where the transform will appear.
        painter.setPen(QPen(Image() ? frameColour : painter.pen().color(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    };
    // Drawn now for the empty view, which returns below, and once more at the end so that the
    // overlays cannot cover it.
    drawFrame();
    if (!Image())
        return;
    painter.setClipRect(ImageRect());
    if (showLattice && fLattice)
        fLattice->DrawOverImage(&painter, Image());
    if (showPeaks && fPeakMarkers)
        fPeakMarkers->Draw(&painter);
    PaintOver(painter);
    drawFrame();
}

void TLatticeDefineImageWidget::resizeEvent(QResizeEvent* event)
{
    // The base class goes first, so that the display range has the last word on the view.
    TImageWidget::resizeEvent(event);
    ApplyDisplayRange();
}

void TLatticeDefineImageWidget::ApplyDisplayRange()
{
    TImage* image = Image();
    if (!image || fDisplayRange == -1.0 || !(fDisplayRange > 0.0))
        return;
    const int unit = image->GetCalibrationUnit();
    if (unit != kUnitReciprocalAngstrom && unit != kUnitReciprocalNanometre)
        return;
    // The range is in 1/Å, so a scale in 1/nm is converted: 0.02 1/nm becomes 0.002 1/Å.
    double s = image->XScale();
    if (unit == kUnitReciprocalNanometre)
        s *= 0.1;
    const TIntRect d = image->DisplayRect();
    if (d.right <= 0 || d.bottom <= 0 || width() <= 0 || height() <= 0 || !(s > 0.0))
        return;
    const double fit = std::min(double(width()) / d.right, double(height()) / d.bottom);
    // Half the image width times s is the reciprocal distance the fitted view shows. At 512 pixels
    // and 0.002 1/Å that is 0.512, so a range of 0.256 doubles the fitted zoom, within the limits
    // of ClampZoom.
    const double zoom = ClampZoom(fit * (image->Width() * 0.5 * s) / fDisplayRange);
    const double cx = width() * 0.5, cy = height() * 0.5;
    SetView(TViewRecord{float(std::trunc(cx - d.right * zoom * 0.5)), float(std::trunc(cy - d.bottom * zoom * 0.5)),
                        float(zoom)});
}

void TPhaseAlignImageWidget::setShowPeaks(bool on)
{
    // A request made without markers is dropped, not remembered for markers set later.
    if (!HasPeakMarkers())
        return;
    showPeaks = on;
    update();
}
