/*
 * Turns mouse presses on a diffraction pattern into spot marks and peak edits, and paints the
 * lattice and peak markers over the image. mousePressEvent asks the window for its current tool: 0
 * goes to the base view, 1 to 3 go to MarkSpot, and 4 and 5 change the window's peak list.
 * SetPeakList then rebuilds the markers from that list. Until SetWindow has supplied a window,
 * presses do nothing.
 */
#include "diffraction/ui/TDiffractionImageWidget.h"

#include <QMouseEvent>
#include <QPainter>

#include "core/Rounding.h"
#include "diffraction/ui/TQuantifyDiffractionPatternWindow.h"
#include "image/TImage.h"
#include "imagewindow/ImageControlTarget.h"
#include "overlays/annotations/TAnnotationTextRect.h"
#include "peaks/PeakLocation.h"
#include "peaks/SpotMeasurement.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakList.h"
#include "peaks/ui/TPeakAnnotationSet.h"

TDiffractionImageWidget::TDiffractionImageWidget(QWidget* parent)
    : TImageWidget(parent)
{
}

TDiffractionImageWidget::~TDiffractionImageWidget()
{
    // The marks go first, while the base view that holds their markers still exists.
    ClearSpotMarks();
    fPeakMarkers.reset();
    fLattice.reset();
}

void TDiffractionImageWidget::SetPeakList(const TPeakList* list)
{
    fPeakMarkers.reset();
    if (list)
        fPeakMarkers = std::make_unique<TPeakAnnotationSet>(this, list, 3);
    update();
}

void TDiffractionImageWidget::DeletePeakMarkers()
{
    fPeakMarkers.reset();
    update();
}

void TDiffractionImageWidget::ClearSpotMarks()
{
    if (!fMarks)
        return;
    // The loop variable is a reference to the pointer, so setting it to null changes the stored
    // entry and leaves no dangling marker.
    for (TAnnotationTextRect*& marker : fMarks->marker) {
        RemoveDisplayObject(marker); // the view's list deletes it
        marker = nullptr;
    }
    fMarks.reset();
    update();
}

void TDiffractionImageWidget::SetLattice(std::unique_ptr<TLattice> lattice)
{
    fLattice = std::move(lattice);
    if (fLattice)
        fLattice->SetDrawingArea(this);
}

void TDiffractionImageWidget::MarkSpot(int n, QPointF press)
{
    if (!fMarks)
        fMarks = std::make_unique<TSpotMarks>();
    const int i = n - 1;
    // The old mark goes before the search, so a search that fails leaves this spot unset.
    if (fMarks->set[i]) {
        RemoveDisplayObject(fMarks->marker[i]);
        fMarks->marker[i] = nullptr;
        fMarks->set[i] = false;
    }
    ScreenToImagePixel(press);
    const double x = press.x(), y = press.y();
    // The search box reaches 3 image pixels each way from the press and is truncated to integers:
    // a press at (100.6, 50.2) gives 97 to 103 across and 47 to 53 down.
    const TIntRect box{int(x - 3), int(y - 3), int(x + 3), int(y + 3)};
    // Goes in as the press position and is read back below as the position of the spot.
    double at[2] = {x, y};
    // A result of zero means that no peak was found. The tool is left as it is, so the next press
    // tries the same spot again.
    if (!Image() || FindPeakInRectangle(*Image(), box, at, true) == 0.0f)
        return;
    static const QColor colours[3] = {QColor::fromRgbF(1, 0, 0, 1), QColor::fromRgbF(0, 0, 1, 1),
                                      QColor::fromRgbF(0, 1, 0, 1)};
    auto* marker = new TAnnotationTextRect(QString::number(n), QPointF(RoundToInt(at[0] - 4), RoundToInt(at[1] - 4)),
                                           QPointF(RoundToInt(at[0] + 4), RoundToInt(at[1] + 4)), colours[i]);
    AddDisplayObject(marker);
    fMarks->marker[i] = marker;
    fMarks->x[i] = at[0];
    fMarks->y[i] = at[1];
    fMarks->set[i] = true;
    if (fMarks->AllSet()) {
        fWindow->setCurrentTool(0);
        fWindow->EnableFindLattice();
    } else {
        // Marking leads on from spot 1 to 2 and from 2 to 3. After spot 3 with an earlier one
        // still unset, it falls back to tool 0.
        fWindow->setCurrentTool(n == 1 ? 2 : n == 2 ? 3 : 0);
    }
    update();
}

void TDiffractionImageWidget::mousePressEvent(QMouseEvent* event)
{
    if (!fWindow)
        return;
    FollowImageInControlWindow(Image(), false);
    QPoint pixel = event->position().toPoint();
    ScreenToImagePixel(pixel);
    const int p[2] = {pixel.x(), pixel.y()};
    const int tool = fWindow->CurrentTool();
    switch (tool) {
    case 0:
        TImageWidget::mousePressEvent(event);
        return;
    case 1:
    case 2:
    case 3:
        MarkSpot(tool, event->position());
        return;
    case 4: {
        TPeakList* peaks = fWindow->PeakList();
        TImage* motif = fWindow->AverageMotif();
        if (!peaks || !motif || !fLattice || !Image())
            return;
        // A peak already near the press is set to state 1 again instead of being measured and
        // added a second time.
        if (TPeak* near = peaks->FindPeakNear(p)) {
            near->state = 1;
        } else {
            QPointF at = event->position();
            ScreenToImagePixel(at);
            std::unique_ptr<TPeak> peak = MeasureSpotAtPoint(at.x(), at.y(), *Image(), *fLattice, *motif);
            if (!peak)
                return;
            peak->state = 1;
            // The list takes over the peak, hence the release from the unique_ptr.
            peaks->AdoptPeak(peak.release());
        }
        SetPeakList(peaks);
        return;
    }
    case 5: {
        TPeakList* peaks = fWindow->PeakList();
        TPeak* near = peaks ? peaks->FindPeakNear(p) : nullptr;
        if (!near)
            return;
        // The peak stays in the list and only its state changes, so tool 4 can bring it back to 1.
        near->state = 2;
        SetPeakList(peaks);
        return;
    }
    default:
        return;
    }
}

void TDiffractionImageWidget::paintEvent(QPaintEvent* event)
{
    TImageWidget::paintEvent(event);
    if (!Image())
        return;
    QPainter painter(this);
    // Keeps lattice lines and markers from running outside the displayed image.
    painter.setClipRect(ImageRect());
    if (showLattice && fLattice)
        fLattice->DrawOverImage(&painter, Image());
    if (showPeaks && fPeakMarkers)
        fPeakMarkers->Draw(&painter);
}
