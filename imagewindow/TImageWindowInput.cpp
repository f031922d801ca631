// Mouse, wheel and keys of the image window: zoom, pan, the information
// window following the cursor and the control window following the image.
#include "imagewindow/TImageWindow.h"

#include "app/floating/InfoWindow.h"
#include "app/floating/ToolWindow.h"
#include "app/window/WindowRegistry.h"
#include "core/Alerts.h"
#include "core/Rounding.h"
#include "core/TDisplayObjectList.h"
#include "core/TListArray.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "stack/TSectionImage.h"
#include "image/TImage.h"
#include "imagewindow/ImageControlTarget.h"
#include "app/floating/ZoomCursor.h"
#include "overlays/selections/TSelection.h"
#include "overlays/ui/ImageOverlayTools.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPinchGesture>
#include <QRubberBand>
#include <QWheelEvent>
#include <cmath>
#include <numbers>

namespace {
constexpr int kPointerTool = 0, kZoomTool = 1, kHandTool = 19;
constexpr int kRectangleTool = 2, kPolygonTool = 4, kRulerTool = 5, kOvalTool = 11;

int RoundAway(double v) { return int(v < 0.0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }
} // namespace

QPoint TImageWindow::ContentPoint(const QPointF& windowPoint) const
{
    return windowPoint.toPoint() - ContentOffset();
}

void TImageWindow::PlaceImageAtZoom()
{
    if (!fImage)
        return;
    const double dw = fImage->Width(), dh = fImage->Height();
    PlaceImageRect(RoundAway(dw * fZoom), RoundAway(dh * fZoom));
}

double ClampViewZoom(double zoom)
{
    // Beyond these the mapping divides by almost nothing and pixel
    // rectangles overflow int.
    return std::clamp(zoom, kMinViewZoom, kMaxViewZoom);
}

void TImageWindow::ZoomAbout(QPoint anchor, double factor)
{
    if (!fImage || !(factor > 0.0) || !std::isfinite(factor))
        return;
    const QPoint p = ImagePointAt(anchor);
    fZoom = ClampViewZoom(fZoom * factor);
    // The point's place at the new zoom without an origin: sheared for an
    // oblique cell, so the pixel under the anchor stays there.
    fOriginX = fOriginY = 0.0;
    QPointF at(p);
    ObjectToScreen(at);
    fOriginX = anchor.x() - at.x();
    fOriginY = anchor.y() - at.y();
    PlaceImageAtZoom();
    update();
}

void TImageWindow::HandlePinchGesture(QPinchGesture* gesture)
{
    if (gesture && (gesture->changeFlags() & QPinchGesture::ScaleFactorChanged) && gesture->scaleFactor() != 1.0)
        ZoomAbout(QPoint(ContentSize().width() / 2, ContentSize().height() / 2), gesture->scaleFactor());
    update();
}

void TImageWindow::ZoomToRect(const QRect& r)
{
    if (!fImage || r.width() <= 0 || r.height() <= 0)
        return;
    const double rw = r.width() / fZoom, rh = r.height() / fZoom;
    // The middle of the rectangle's extent (QRect::center() lies half a pixel
    // up-left of it).
    const QPoint centre(r.left() + r.width() / 2, r.top() + r.height() / 2);
    const QPoint c = ImagePointAt(centre);
    const QSize content = ContentSize();
    fZoom = ClampViewZoom(std::min(content.width() / rw, content.height() / rh));
    fOriginX = centre.x() - fZoom * c.x();
    fOriginY = centre.y() - fZoom * c.y();
    PlaceImageAtZoom();
    SetCurrentTool(kPointerTool);
    update();
}

void TImageWindow::PanBy(int dx, int dy)
{
    fOriginX += dx;
    fOriginY += dy;
    fImageRect.translate(dx, dy);
    if (fImage)
        fImage->SetRect(fImageRect);
    update();
}

bool TImageWindow::ShowPixelUnder(QPoint c)
{
    if (!fImage || !fImage->HasPixels() || fZoom <= 0.0)
        return false;
    const double gamma = fImage->CellAngle();
    int column = 0, row = 0;
    if (gamma == 90.0 || gamma <= 0.0 || gamma >= 180.0) {
        // The pixel whose drawn square holds the point.
        column = int(std::floor((c.x() - fOriginX) / fZoom));
        row = int(std::floor((c.y() - fOriginY) / fZoom));
    } else {
        const double t = gamma * std::numbers::pi / 180.0;
        const double cs = std::cos(t), sn = std::sin(t), tn = std::tan(t);
        const QRect d = fImageRect;
        const double shift = gamma > 90.0 ? -cs / sn * d.height() : 0.0;
        const double xd = c.x() - (d.left() + shift), yd = c.y() - d.top();
        column = int(std::trunc((xd - yd / tn) / fZoom));
        row = int(std::trunc(yd / sn / fZoom));
    }
    if (column < 0 || row < 0 || column >= fImage->Width() || row >= fImage->Height())
        return false;
    const TArray* a = fImage->GetArray();
    if (!fImage->IsComplex()) {
        ShowPixelInfo(column, row, *a->At(column, row));
    } else if (fImage->IsRealSpace()) {
        const float* v = a->At(column, row);
        ShowComplexPixelInfo(column, row, v[0], v[1], fImage->GetComplexDisplayMode());
    } else {
        ShowAmplitudePhaseInfo(column, row, a->ValueAt(float(column), float(row)),
                               a->PhaseAt(float(column), float(row)));
    }
    ShowCalibratedPosition(*fImage, column, row);
    return true;
}

void TImageWindow::mousePressEvent(QMouseEvent* e)
{
    if (!fImage) {
        TWindow::mousePressEvent(e);
        return;
    }
    if (!isActiveWindow()) {
        fDoubleClicked = false;
        UpdateToolCursors();
    }
    QWidget::mousePressEvent(e);
    SetFrontImageWindow(this);
    if (!isActiveWindow())
        MakeFront();
    const QPoint c = ContentPoint(e->position());
    fPressPoint = fLastPoint = fCurrentPoint = c;
    if (fImage->Height() > 1)
        FollowImageInControlWindow(fImage, false);
    SetModifierFlags(e->modifiers());
    if (e->button() == Qt::RightButton)
        fRightButtonDown = true;
    if (e->button() != Qt::LeftButton)
        return;
    fButtonDown = true;
    // Selections, lines, traces and masks take the press first.
    const TOverlayOutcome overlay = OverlayPress(this, fImage, fImageRect, c, e->modifiers(), GetCurrentTool());
    // The object picked (or drawn) is the one the Edit menu's commands act on.
    fSelectedObject = overlay.grabbed ? overlay.grabbed : fDisplayObjects ? fDisplayObjects->FindSelected() : nullptr;
    if (overlay.handled) {
        if (overlay.selectionChanged)
            UserChangedSelection();
        update();
        ShowObjectInfo(DescribedObject());
        return;
    }
    if (GetCurrentTool() == kPointerTool && !fCurrentSelection && IsSectionImage()) {
        // The display objects were dropped with the press on nothing.
        PressVolumePeaks(c, e->modifiers() & Qt::AltModifier);
        update();
    }
    if (GetCurrentTool() == kZoomTool) {
        if (!fZoomBand)
            fZoomBand = new QRubberBand(QRubberBand::Rectangle, this);
        fZoomBand->setGeometry(QRect(e->position().toPoint(), QSize()));
        fZoomBand->show();
    }
    ShowObjectInfo(DescribedObject());
}

void TImageWindow::PressVolumePeaks(QPoint c, bool alt)
{
    auto* section = dynamic_cast<TSectionImage*>(fImage);
    TImage3D* volume = section ? section->GetVolume() : nullptr;
    TListArray<TPeak3D>* peaks = volume ? volume->GetPeakList() : nullptr;
    if (!peaks)
        return;
    TPeak3D* picked = nullptr;
    double best = 0.0; // peaks of value 0 or less are never picked
    for (int i = 0; i < peaks->GetCount(); ++i) {
        TPeak3D* peak = peaks->GetItem(i);
        if (!peak || (volume->CurrentSectionPeaksOnly() && RoundToInt(peak->z) != volume->CurrentSection()))
            continue;
        if (peak->selected && peak != picked)
            peak->selected = false;
        QPointF at(peak->x, peak->y);
        ObjectToScreen(at);
        if (std::abs(c.x() - RoundToInt(at.x())) > 6 || std::abs(c.y() - RoundToInt(at.y())) > 6)
            continue;
        if (alt) {
            peaks->RemoveAt(i);
            update();
            return;
        }
        if (peak->value > best) {
            // One peak is picked: the best under the point.
            if (picked)
                picked->selected = false;
            peak->selected = true;
            picked = peak;
            best = peak->value;
        }
    }
    if (!picked)
        return;
    const int x = RoundToInt(picked->x), y = RoundToInt(picked->y), z = RoundToInt(picked->z);
    const TArray3D* data = volume->GetData();
    const bool inside = data && x >= 0 && y >= 0 && z >= 0 && x < data->Nx() && y < data->Ny() && z < data->Nz();
    if (fImage->IsComplex() && inside) {
        const float* v = data->At(x, y, z);
        AppendToLog(QString::asprintf("Peak at [ %d, %d, %d] : %.4f  Complex Value (%.4f, %.4f)\n", x, y, z,
                                      picked->value, double(v[0]), double(v[1])));
    } else {
        AppendToLog(QString::asprintf("Peak at [ %d, %d, %d] : %.4f\n", x, y, z, picked->value));
    }
}

void TImageWindow::SendSelectionChanged()
{
    if (!HasListenerFor(kSelectionChangedCode))
        return;
    TMessage message(kSelectionChangedCode, this);
    BroadcastMessage(message);
}

TObject* TImageWindow::DescribedObject() const
{
    // Of several selected objects, the one pressed last is described.
    if (fDisplayObjects && fDisplayObjects->Contains(fSelectedObject) && fSelectedObject->IsSelected())
        return fSelectedObject;
    if (TObject* selected = fDisplayObjects ? fDisplayObjects->FindSelected() : nullptr)
        return selected;
    if (fCurrentSelection && fCurrentSelection->IsSelected())
        return fCurrentSelection;
    return fImage;
}

void TImageWindow::mouseMoveEvent(QMouseEvent* e)
{
    if (!fImage) {
        TWindow::mouseMoveEvent(e);
        return;
    }
    const QPoint c = ContentPoint(e->position());
    if (!fButtonDown && !fRightButtonDown) {
        // A selected object or selection keeps its measurement on show.
        if (DescribedObject() == fImage)
            ShowObjectInfo(fImage);
        ShowPixelUnder(c);
        return;
    }
    if (e->buttons() == Qt::NoButton)
        return;
    SetModifierFlags(e->modifiers());
    fCurrentPoint = c;
    if (fCurrentPoint == fLastPoint)
        return;
    const int dx = fCurrentPoint.x() - fLastPoint.x(), dy = fCurrentPoint.y() - fLastPoint.y();
    // Only a left press hands the drag to an object; a right drag pans.
    if (const TOverlayOutcome moved = fButtonDown ? OverlayMove(this, c, e->modifiers()) : TOverlayOutcome{};
        moved.handled) {
        if (moved.selectionMoved) {
            SendSelectionChanged();
            auto* s = dynamic_cast<TSelection*>(CurrentSelection());
            if (GetCurrentTool() == overlay_tools::kRectSelection && s && s->GetType() == TSelection::kRectKind
                && s->IsFinished()) {
                const TDoubleRect r = s->ScreenRect();
                if (r.right - r.left == r.bottom - r.top)
                    emit selectionChanged(this);
            }
        }
        // An Alt drag may have made a copy: the copy is the selected object.
        if (fDisplayObjects && fSelectedObject && !fSelectedObject->IsSelected())
            fSelectedObject = fDisplayObjects->FindSelected();
        fLastPoint = fCurrentPoint;
        update(); // the overlay only: the image's display picture is kept
        return;
    }
    switch (GetCurrentTool()) {
    case kPointerTool:
    case kHandTool: PanBy(dx, dy); break;
    case kZoomTool:
        if (fZoomBand && fButtonDown) {
            // Press to pointer: a 16-pixel drag is 16 wide, not 17.
            const QPoint a = fPressPoint + ContentOffset(), b = e->position().toPoint();
            fZoomBand->setGeometry(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(b.x() - a.x()),
                                   std::abs(b.y() - a.y()));
        }
        break;
    default: break;
    }
    fLastPoint = fCurrentPoint;
}

void TImageWindow::mouseReleaseEvent(QMouseEvent* e)
{
    if (!fImage) {
        TWindow::mouseReleaseEvent(e);
        return;
    }
    fRightButtonDown = false;
    if (fDoubleClicked) {
        fDoubleClicked = false;
        fButtonDown = false;
        return;
    }
    SetModifierFlags(e->modifiers());
    // A right click belongs to the context menu: no tool acts on its release.
    if (!fButtonDown)
        return;
    fButtonDown = false;
    // Finishing a selection may hand the palette back to the pointer.
    int tool = GetCurrentTool();
    const TOverlayOutcome overlay = OverlayRelease(this, fImage, ContentPoint(e->position()), e->modifiers());
    // The press that closed a polygon already did so: its release is still
    // the polygon tool's.
    if (overlay.polygonClosed)
        tool = kPolygonTool;
    if (overlay.selectionChanged) {
        UserChangedSelection();
        // A listener may have changed the selection again.
        ShowObjectInfo(DescribedObject());
    }
    if (!overlay.handled && tool == kZoomTool) {
        const auto mods = e->modifiers();
        QRect band;
        if (fZoomBand) {
            band = QRect(fZoomBand->geometry().topLeft() - ContentOffset(), fZoomBand->geometry().size());
            fZoomBand->hide();
        }
        if (band.width() > 16 && band.height() > 16) {
            ZoomToRect(band);
        } else {
            const bool shift = mods & Qt::ShiftModifier, alt = mods & Qt::AltModifier;
            float factor = shift ? 2.0f : 1.1f;
            if (alt)
                factor = shift ? 0.5f : 1.0f / 1.1f;
            QPoint anchor = ContentPoint(e->position());
            if (mods & Qt::ControlModifier)
                anchor = QPoint(ContentSize().width() / 2, ContentSize().height() / 2);
            ZoomAbout(anchor, factor);
        }
    }
    RefreshMenusAfterRelease(tool, overlay.selectionChanged, e);
    update();
}

void TImageWindow::RefreshMenusAfterRelease(int tool, bool selectionReleased, QMouseEvent* e)
{
    // Shortcuts go by the items' enabled state, so a selection drawn, moved
    // or resized refreshes the menus at once, not when one next opens.
    const bool selectionTool = tool == kRectangleTool || tool == kOvalTool || tool == kPolygonTool;
    if (selectionTool)
        WindowActivated(e);
    if (!selectionTool && tool != kRulerTool && !(tool == kPointerTool && selectionReleased))
        return;
    on_actionImageMenuAboutToShow();
    if (selectionTool)
        on_actionImageStackMenuAboutToShow();
    DisableUnavailableCommands();
}

void TImageWindow::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (!fImage) {
        TWindow::mouseDoubleClickEvent(e);
        return;
    }
    fDoubleClicked = true;
    // The pointer hands the double click to the selected object (a lattice
    // opens its dialog); masks, lines and text notes open theirs below.
    if (GetCurrentTool() == kPointerTool && fSelectedObject && fSelectedObject->MouseDoubleClick(e, kPointerTool)) {
        update();
        return;
    }
    if (OverlayDoubleClick(this, fImage, ContentPoint(e->position()), GetCurrentTool(),
                           e->globalPosition().toPoint())
            .handled) {
        update();
        return;
    }
    if (GetCurrentTool() == kZoomTool) {
        ResetView();
        update();
    }
}

void TImageWindow::wheelEvent(QWheelEvent* e)
{
    QWidget::wheelEvent(e);
    if (!fImage || FrontImageWindow() != this)
        return;
    const int d = e->angleDelta().y();
    if (std::abs(d) < 6)
        return;
    const double factor = std::pow(1.2, d / 240.0);
    if (std::fabs(1.0 - factor) < 0.01)
        return;
    ZoomAbout(QPoint(ContentSize().width() / 2, ContentSize().height() / 2), factor);
    e->accept();
}

void TImageWindow::keyPressEvent(QKeyEvent* e)
{
    // Control+W and the object keys are the window's; other keys go to the image.
    SetModifierFlags(e->modifiers());
    const bool control = e->modifiers() & Qt::ControlModifier;
    const int key = e->key();
    if ((e->modifiers() & Qt::AltModifier) && GetCurrentTool() == kZoomTool)
        setCursor(ZoomCursor(true));
    // Control+X is Cut, the same as Delete.
    if (key == Qt::Key_X && control && CanCut()) {
        doCommandCut();
        e->accept();
        return;
    }
    // With objects or the selection selected, Delete, Backspace, X and the
    // arrows act on them; every other key (Control+Z too) reaches the image.
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    const bool objectKey = arrow || key == Qt::Key_Backspace || key == Qt::Key_Delete || (key == Qt::Key_X && !control);
    const bool anythingSelected = HasSelectedObject() || (fCurrentSelection && fCurrentSelection->IsSelected());
    const bool windowKey = (key == Qt::Key_W && control) || (anythingSelected && objectKey) || key == Qt::Key_Shift
                           || key == Qt::Key_Control || key == Qt::Key_Alt;
    if (windowKey || !fImage) {
        TWindow::keyPressEvent(e);
        return;
    }
    // A stack's frame tells its listeners itself (ShowStackFrame); a volume's
    // section is the same image viewing another plane.
    if (fImage->KeyDown(e)) {
        if (arrow && IsSectionImage())
            SectionPlaneChanged();
        update();
    } else {
        QWidget::keyPressEvent(e);
    }
}

void TImageWindow::keyReleaseEvent(QKeyEvent* e)
{
    if ((e->key() == Qt::Key_Alt || e->key() == Qt::Key_AltGr) && GetCurrentTool() == kZoomTool)
        setCursor(ZoomCursor(false));
    TWindow::keyReleaseEvent(e);
}
