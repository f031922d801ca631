/*
 * Shows one image, an image of a list or a volume's section inside a widget, and keeps the state
 * that places it: zoom, origin and the screen rectangle derived from them. The binding calls
 * settle ownership, set fShownImage, which painting and mapping work from, and let AfterBinding
 * move the overlays over. Fitting computes zoom and origin from the widget's size, while a
 * received view record takes them from another view. Painting rebuilds the rectangle from them
 * before it draws image, overlays and selection. Points go both ways through one pair of mapping
 * methods, which the object-level overloads reuse.
 */
#include "imagewindow/TImageWidget.h"
#include "app/floating/InfoWindow.h"

#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "core/Alerts.h"
#include "core/RectConversions.h"
#include "core/Rounding.h"
#include "core/TDisplayObjectList.h"
#include "core/ui/DialogRunner.h"
#include "image/TImage.h"
#include "image/statistics/ImageStatisticsReport.h"
#include "imagewindow/ImageCommandFrame.h"
#include "imagewindow/ImageControlTarget.h"
#include "imagewindow/dialogs/TCalibrateImageDialog.h"
#include "overlays/lines/TLine.h"
#include "overlays/lines/TLineTrace.h"
#include "overlays/selections/TSelection.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"

namespace image_widget {
// Clamps before the cast, since converting a double outside the int range is undefined. The cut is
// toward zero: 7.6 gives 7 and -0.4 gives 0, so a point just left of the image still lands on
// pixel 0.
int TruncInt(double v) { return int(std::trunc(std::clamp(v, -2147483648.0, 2147483647.0))); }

} // namespace image_widget

TImageWidget::TImageWidget(QWidget* parent) : TDrawingArea(parent), TListener(nullptr)
{
    SetKindCode(kViewKind);
    fSwitches.key = true;
    setFocusPolicy(Qt::ClickFocus);
}

TImageWidget::~TImageWidget()
{
    ForgetInfoOfHost(this);
    StopListening();
    for (TListener* l : Listeners())
        if (l && l->ListensTo(kViewChanged))
            l->RemoveCode(kViewChanged);
    // Display objects refer to the images: they go first.
    removeAnnotations();
    SetSelection(nullptr);
    ReleaseBound();
}

// Frees what the view owns and leaves it unbound, so a second call changes nothing. A volume is
// deleted alone, because fImage then points at its section image; a list is deleted with its
// images; a single image is deleted by itself. Without ownership the pointers are merely cleared.
void TImageWidget::ReleaseBound()
{
    if (fShownImage && fShownImage->GetDrawingArea() == this)
        fShownImage->SetDrawingArea(nullptr);
    if (fOwns) {
        if (fVolume) {
            delete fVolume;
        } else if (fImage && !fImageList) {
            // With a list bound, fImage points into it and would be freed twice if deleted here.
            delete fImage;
        } else if (fImageList) {
            for (int i = 0; i < fImageCount; ++i)
                delete fImageList[i];
            delete[] fImageList;
        }
    }
    fVolume = nullptr;
    fImage = nullptr;
    fShownImage = nullptr;
    fImageList = nullptr;
    fImageCount = 0;
    fOwns = false;
}

// Null unbinds. With a list bound the image is taken as one of its members, so nothing is freed
// and owns is ignored; otherwise the image replaces the bound image or volume and the view is
// fitted anew.
void TImageWidget::SetImage(TImage* image, bool owns)
{
    if (!image) {
        ReleaseBound();
        fImageWidth = fImageHeight = 0;
        fImageRect = QRect();
        return;
    }
    TImage* previous = fShownImage;
    if (fImageList) {
        // One image of the list: shown without refitting.
        fImage = fShownImage = image;
        fImageWidth = image->Width();
        fImageHeight = image->Height();
        // A default QRect has width 0, so this fits only while no rectangle has been set; paging
        // through a list keeps zoom and origin.
        if (fImageRect.width() == 0)
            Fit();
    } else {
        // With no volume bound, binding the same image again skips the deletion, which would free
        // the image about to be shown.
        if (fVolume || (fImage && fImage != image)) {
            if (fShownImage && fShownImage->GetDrawingArea() == this)
                fShownImage->SetDrawingArea(nullptr);
            if (fOwns) {
                if (fVolume)
                    delete fVolume;
                else
                    delete fImage;
            }
            fVolume = nullptr;
            // The old image may be deleted by now, so its address must not be matched against the
            // overlays' owners.
            previous = nullptr;
        }
        fImage = fShownImage = image;
        fImageWidth = image->Width();
        fImageHeight = image->Height();
        Fit();
    }
    AfterBinding(previous);
    fShownImage->SetDrawingArea(this);
    fShownImage->SetShown(true);
    if (!fShownImage->GetDisplayPicture())
        fShownImage->RebuildDisplay(true);
    // An image of the list leaves the list's ownership as it was.
    if (!fImageList)
        fOwns = owns;
}

void TImageWidget::SetImageList(TImage** images, int count, bool owns)
{
    ReleaseBound();
    fOwns = owns;
    // Only fShownImage is set below. fImage stays null until SetImage picks an image of the list,
    // and commands that test it, such as calibration and the complex modes, do nothing until then.
    fImage = nullptr;
    fImageList = images;
    fImageCount = images ? std::max(0, count) : 0;
    fShownImage = fImageCount > 0 ? images[0] : nullptr;
    if (fShownImage) {
        fImageWidth = fShownImage->Width();
        fImageHeight = fShownImage->Height();
        if (fImageRect.width() == 0)
            Fit();
        fShownImage->SetDrawingArea(this);
        if (!fShownImage->GetDisplayPicture())
            fShownImage->RebuildDisplay(true);
    }
    AfterBinding(nullptr);
    update();
}

void TImageWidget::SetVolume(TImage3D* volume, bool owns)
{
    if (!volume) {
        SetImage(nullptr, false);
        return;
    }
    // Taken before the pointers change: a view that already has a volume or image bound keeps its
    // zoom and origin.
    const bool fitNow = !fVolume && !fImage;
    TImage* previous = fShownImage;
    if (volume != fVolume) {
        if (fShownImage && fShownImage->GetDrawingArea() == this)
            fShownImage->SetDrawingArea(nullptr);
        if (fOwns) {
            if (fVolume)
                delete fVolume;
            else if (fImage && !fImageList)
                delete fImage;
        }
        previous = nullptr;
    }
    fVolume = volume;
    if (!volume->GetSectionImage())
        volume->ResetSectionImage();
    fImage = fShownImage = volume->GetSectionImage();
    if (fShownImage) {
        fImageWidth = fShownImage->Width();
        fImageHeight = fShownImage->Height();
        if (fitNow)
            Fit();
        AfterBinding(previous);
        fShownImage->SetDrawingArea(this);
        fShownImage->RebuildDisplay(true);
    }
    fOwns = owns;
}

// Moves the overlays to the newly bound image. A line trace holds a profile computed from its
// source image, so it is given the new source and recomputed unless it already reads this image.
// Other objects change owner only if they belonged to previousShown; with null there they stay as
// they are.
void TImageWidget::AfterBinding(TImage* previousShown)
{
    TDisplayObjectList* list = DisplayObjects();
    if (!list || !fImage)
        return;
    for (int i = 0; i < list->GetCount(); ++i) {
        TObject* o = list->Get(i);
        if (!o)
            continue;
        if (auto* trace = dynamic_cast<TLineTrace*>(o)) {
            if (trace->SourceImage() != fImage) {
                trace->SetSourceImage(fImage);
                trace->ComputeProfile();
            }
        } else if (previousShown && o->GetOwnerImageObject() == previousShown) {
            o->SetOwnerImage(fImage);
        }
    }
}

void TImageWidget::ImageChanged(int rebuild)
{
    if (!fShownImage)
        return;
    if (fVolume) {
        if (TImage* section = fVolume->GetSectionImage()) {
            fImage = fShownImage = section;
            section->RebuildDisplay(rebuild != 0);
        }
    } else {
        fShownImage->RebuildDisplay(rebuild != 0);
        fShownImage->SetModified(true);
    }
    update();
    MarkListenedCode(kImageChanged);
}

// Sends no view message of its own, so two views that follow each other do not answer back and
// forth.
void TImageWidget::SetView(const TViewRecord& v)
{
    SetZoomAndOrigin(v.zoom, v.originX, v.originY);
    PlaceImageRect();
}

void TImageWidget::SetViewOption(ViewOption option, bool on)
{
    fOptions = on ? (fOptions | option) : (fOptions & ~option);
    update();
}

// Example: a 400 by 300 widget and a 200 by 100 display rectangle give min(2, 3) = 2, if the clamp
// allows it. The half sizes are 200 and 100 around the centre (200, 150), so the corners are (0,
// 50) and (400, 250) and the origin is (0, 50).
void TImageWidget::Fit()
{
    if (!fShownImage)
        return;
    const TIntRect d = fShownImage->DisplayRect();
    const int W = width(), H = height();
    if (d.right <= 0 || d.bottom <= 0 || W <= 0 || H <= 0)
        return;
    fCentreX = W * 0.5;
    fCentreY = H * 0.5;
    const float zoom = std::min(float(W) / float(d.right), float(H) / float(d.bottom));
    fZoom = ClampZoom(zoom);
    const double hw = double(float(d.right * fZoom)) * 0.5, hh = double(float(d.bottom * fZoom)) * 0.5;
    using image_widget::TruncInt;
    fImageRect.setCoords(TruncInt(fCentreX - hw), TruncInt(fCentreY - hh), TruncInt(fCentreX + hw),
                         TruncInt(fCentreY + hh));
    fOriginX = fImageRect.left();
    fOriginY = fImageRect.top();
}

void TImageWidget::ResetView()
{
    Fit();
    update();
}

void TImageWidget::PlaceImageRect()
{
    if (!fShownImage)
        return;
    const TIntRect d = fShownImage->DisplayRect();
    const int ox = RoundToInt(fOriginX), oy = RoundToInt(fOriginY);
    fImageRect.setCoords(ox, oy, RoundToInt(d.right * fZoom) + ox, RoundToInt(d.bottom * fZoom) + oy);
}

void TImageWidget::SendView()
{
    if (!HasListenerFor(kViewChanged))
        return;
    // Origin comes first in the record, while SetZoomAndOrigin takes the zoom first. The record is
    // a local, so a receiver must not keep the pointer.
    TViewRecord v{float(fOriginX), float(fOriginY), float(fZoom)};
    NotifyListeners(kViewChanged, &v);
}

bool TImageWidget::HandleMessage(TMessage* m)
{
    if (!m)
        return false;
    if (m->code == kMarkerMoved) {
        update();
        return true;
    }
    if (m->code == kViewChanged) {
        const auto* v = m->DataAs<TViewRecord>();
        // A view message without a record ends the following: the view drops the code instead of
        // changing its zoom.
        if (!v) {
            RemoveCode(kViewChanged);
            return true;
        }
        SetView(*v);
        update();
        return true;
    }
    return false;
}

// Coordinates.

bool TImageWidget::Oblique() const
{
    // Leaves out 0 and 180 degrees because the mapping divides by the sine. A true result also
    // promises ObliqueTerms a shown image, which it reads without a test.
    return fShownImage && fShownImage->CellAngle() != 90.0f && fShownImage->CellAngle() > 0.0f
        && fShownImage->CellAngle() < 180.0f;
}

// For gamma above 90 the rows lean to the left, and h shifts the picture right so that its
// leftmost corner falls on the origin. With height 100 and gamma 120, c is -0.5 and h is 50.
void TImageWidget::ObliqueTerms(double* c, double* s, double* h) const
{
    const double g = double(fShownImage->CellAngle()) * std::numbers::pi / 180.0;
    *c = std::cos(g);
    *s = std::sin(g);
    *h = fShownImage->CellAngle() > 90.0f ? -double(fShownImage->Height()) * *c : 0.0;
}

// In an oblique cell row y sits at height y * s and is moved sideways by y * c. With gamma 60,
// zoom 1 and origin 0, point (10, 20) lands at (20, 17.3).
void TImageWidget::ImageToScreen(QPointF& p) const
{
    if (!Oblique()) {
        p = QPointF(p.x() * fZoom + fOriginX, p.y() * fZoom + fOriginY);
        return;
    }
    double c, s, h;
    ObliqueTerms(&c, &s, &h);
    const double x = float(p.x()), y = float(p.y());
    const double t = y * s;
    p = QPointF(fOriginX + fZoom * ((x + t * c / s) + h), fOriginY + fZoom * t);
}

// The inverse of ImageToScreen: y is v / s, and the sideways shift v * c / s, which equals y * c,
// is taken off x. The screen point (20, 17.3) of the example there gives (10, 20) again. The zoom
// must not be 0.
void TImageWidget::ScreenToImage(QPointF& p) const
{
    const double u = float((p.x() - fOriginX) / fZoom), v = float((p.y() - fOriginY) / fZoom);
    if (!Oblique()) {
        p = QPointF((p.x() - fOriginX) / fZoom, (p.y() - fOriginY) / fZoom);
        return;
    }
    double c, s, h;
    ObliqueTerms(&c, &s, &h);
    p = QPointF(u - v * c / s - h, v / s);
}

void TImageWidget::ImageToScreenPixel(QPointF& p) const
{
    ImageToScreen(p);
    p = QPointF(RoundToInt(p.x()), RoundToInt(p.y()));
}

void TImageWidget::ImageToScreenPixel(QPoint& p) const
{
    QPointF q(p);
    ImageToScreen(q);
    p = QPoint(image_widget::TruncInt(q.x()), image_widget::TruncInt(q.y()));
}

void TImageWidget::ScreenToImagePixel(QPointF& p) const
{
    ScreenToImage(p);
    p = QPointF(RoundToInt(p.x()), RoundToInt(p.y()));
}

void TImageWidget::ScreenToImagePixel(QPoint& p) const
{
    QPointF q(p);
    ScreenToImage(q);
    p = QPoint(image_widget::TruncInt(q.x()), image_widget::TruncInt(q.y()));
}

void TImageWidget::ScreenToObject(FWholePoint& p)
{
    QPointF q(p.x, p.y);
    ScreenToImagePixel(q);
    p = {q.x(), q.y()};
}

void TImageWidget::ScreenToObject(QPointF& p) { ScreenToImage(p); }

void TImageWidget::ScreenToObject(FPoint& p)
{
    QPointF q(p.x, p.y);
    ScreenToImage(q);
    p = {q.x(), q.y()};
}

void TImageWidget::ScreenToObject(QPoint& p) { ScreenToImagePixel(p); }

void TImageWidget::ObjectToScreen(FWholePoint& p)
{
    QPointF q(p.x, p.y);
    ImageToScreenPixel(q);
    p = {q.x(), q.y()};
}

void TImageWidget::ObjectToScreen(QPointF& p) { ImageToScreen(p); }

void TImageWidget::ObjectToScreen(FPoint& p)
{
    QPointF q(p.x, p.y);
    ImageToScreen(q);
    p = {q.x(), q.y()};
}

void TImageWidget::ObjectToScreen(QPoint& p) { ImageToScreenPixel(p); }

// Clips r in place, so the caller sees the result: in an image 256 wide, -10 to 300 becomes 0 to
// 256. An existing TSelection is kept and just gets the new rectangle.
TObject* TImageWidget::SetSelectionRect(TIntRect& r)
{
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, fImageWidth);
    r.bottom = std::min(r.bottom, fImageHeight);
    const TDoubleRect d = IntRectToDoubleRect(r);
    if (auto* s = dynamic_cast<TSelection*>(fSelection)) {
        s->SetObjectRect(d);
        return s;
    }
    SetSelection(new TSelection(d));
    fSelection->SetDrawingArea(this);
    return fSelection;
}

// Painting.

void TImageWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    fWidgetRect = rect();
    const QRect frame = rect().adjusted(1, 1, -1, -1);
    auto drawWidgetFrame = [&] {
        painter.setPen(QPen(palette().mid().color(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame);
    };
    if (!fShownImage) {
        drawWidgetFrame();
        return;
    }
    // Derived anew for each paint, because the aspect correction below changes the rectangle but
    // not zoom and origin.
    PlaceImageRect();
    if (fKeepAspect && fImage && fImage->IsRealSpace() && fImageRect.width() > 0) {
        // Folds an obtuse angle to its supplement, since both lean equally far: 120 counts as 60.
        float a = fImage->CellAngle() > 90.0f ? 180.0f - fImage->CellAngle() : fImage->CellAngle();
        a *= float(std::numbers::pi / 180.0);
        const float wp = fShownImage->PhysicalWidth(), hp = fShownImage->PhysicalHeight();
        const float denominator = hp * std::cos(a) + wp;
        if (wp > 0.0f && hp > 0.0f && denominator > 0.0f) {
            // Height over width of the box around the leaning cell. With both physical sides 10
            // and an angle of 60, it is 8.66 / 15 = 0.577.
            const float k = hp * std::sin(a) / denominator;
            const double now = double(fImageRect.height()) / double(fImageRect.width());
            if (std::fabs(double(k) - now) > 0.0001) {
                const QPoint c = fImageRect.center();
                fImageRect.setHeight(RoundToInt(fImageRect.width() * double(k)));
                fImageRect.moveCenter(QPoint(fImageRect.center().x(), c.y()));
            }
        }
    }
    fShownImage->SetRect(fImageRect);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, HasViewOption(kSmoothScaling));
    const TIntRect source = fShownImage->DisplayRect();
    fShownImage->DrawImage(&painter, &source, &fImageRect, false);
    if (fFrameSwitch) {
        painter.setPen(QPen(Qt::black));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(fImageRect);
    }
    drawWidgetFrame();
    painter.setClipRect(fImageRect);
    // Tail to head draws the oldest first, so the newest lies on top, in agreement with ObjectAt,
    // which searches from the head.
    if (TDisplayObjectList* list = DisplayObjects(); list && fObjectsShown)
        for (auto* n = list->GetTailNode(); n; n = n->newer)
            n->object->Draw(&painter);
    if (fSelection) {
        fSelection->SetLimits(QRectToDoubleRect(fImageRect));
        fSelection->Draw(&painter);
    }
    painter.setClipRect(rect());
}

void TImageWidget::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Fits again, so a resize discards the user's zoom and pan.
    if (fShownImage)
        Fit();
}

// Slots.

QString TImageWidget::MinMaxText() const
{
    TImageStatistics s;
    return MeasureShownImage(fShownImage, false, &s) ? MinMaxReport(s) : QString();
}

QString TImageWidget::MeanStdDeviationText() const
{
    TImageStatistics s;
    return MeasureShownImage(fShownImage, false, &s) ? MeanDeviationReport(s) : QString();
}

QString TImageWidget::AllStatisticsText() const
{
    TImageStatistics s;
    return MeasureShownImage(fShownImage, false, &s) ? AllStatisticsReport(s) : QString();
}

void TImageWidget::doReportMeanStdDeviation()
{
    if (const QString t = MeanStdDeviationText(); !t.isEmpty())
        AppendToLog(t);
}

void TImageWidget::doReportMinMax()
{
    if (const QString t = MinMaxText(); !t.isEmpty())
        AppendToLog(t);
}

void TImageWidget::doReportAllStatistics()
{
    if (const QString t = AllStatisticsText(); !t.isEmpty())
        AppendToLog(t);
}

void TImageWidget::doCalibrate()
{
    // Only a measured line gives a length to calibrate from.
    auto* line = dynamic_cast<TLine*>(fCurrentObject);
    if (!line || !fImage)
        return;
    auto* dialog = new TCalibrateImageDialog(fImage, float(line->Length()), this);
    if (RunModalDialog(dialog) == QDialog::Accepted)
        line->SetCalibrationFrom(*fImage);
    delete dialog;
    update();
}

void TImageWidget::doShowImageInfo()
{
    if (fShownImage)
        fShownImage->Edit();
}

void TImageWidget::doSetGrayScalePalette()
{
    if (fShownImage)
        fShownImage->SetGrayScalePalette();
    update();
}

void TImageWidget::doSetBlackBodyPalette()
{
    if (fShownImage)
        fShownImage->SetBlackBodyPalette();
    update();
}

void TImageWidget::doSetRainbowPalette()
{
    if (fShownImage)
        fShownImage->SetRainbowPalette();
    update();
}

// Modes run from 1 to 5 in the order of the slots below; the context menu counts on this when it
// checks entry i for mode i + 1.
void TImageWidget::SetComplexMode(int mode)
{
    if (!fImage)
        return;
    fImage->SetComplexDisplayMode(mode);
    fImage->RebuildDisplay(true);
    FollowImageInControlWindow(fImage, true);
    NotifyListeners(kDisplayModeChanged, fImage);
    update();
}

void TImageWidget::displayImageModulus() { SetComplexMode(1); }
void TImageWidget::displayImagePhase() { SetComplexMode(2); }
void TImageWidget::displayImageModulusSquare() { SetComplexMode(3); }
void TImageWidget::displayImageRealPart() { SetComplexMode(4); }
void TImageWidget::displayImageImaginaryPart() { SetComplexMode(5); }
