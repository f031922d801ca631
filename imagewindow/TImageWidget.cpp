#include "imagewindow/TImageWidget.h"

#include <QPainter>
#include <algorithm>

#include "image/TImage.h"

TImageWidget::TImageWidget(QWidget* parent) : QWidget(parent) {}

TImageWidget::~TImageWidget() { ReleaseImage(); }

void TImageWidget::ReleaseImage()
{
    if (fImage && fImage->GetDrawingArea() == this)
        fImage->SetDrawingArea(nullptr);
    if (fOwnsImage)
        delete fImage;
    fImage = nullptr;
    fOwnsImage = false;
}

void TImageWidget::SetImage(TImage* image, bool takeOwnership)
{
    if (image != fImage)
        ReleaseImage();
    fImage = image;
    fOwnsImage = takeOwnership;
    if (fImage) {
        fImage->SetDrawingArea(this);
        fImage->SetShown(true);
        fImage->RebuildDisplay(true);
    }
    update();
}

void TImageWidget::SetViewOption(ViewOption option, bool on)
{
    fOptions = on ? (fOptions | option) : (fOptions & ~option);
    update();
}

double TImageWidget::HostZoom() const
{
    if (!fImage)
        return 1.0;
    const TIntRect e = fImage->DisplayRect();
    if (e.right <= 0 || e.bottom <= 0)
        return 1.0;
    if (!HasViewOption(kFitToView))
        return 1.0;
    return std::min(double(width()) / e.right, double(height()) / e.bottom);
}

QRectF TImageWidget::ImageArea() const
{
    if (!fImage)
        return {};
    const TIntRect e = fImage->DisplayRect();
    const double z = HostZoom();
    const double w = e.right * z, h = e.bottom * z;
    if (!HasViewOption(kCentreInView))
        return QRectF(0.0, 0.0, w, h);
    return QRectF((width() - w) / 2.0, (height() - h) / 2.0, w, h);
}

void TImageWidget::AddDisplayObject(TObject* object)
{
    if (object)
        fObjects.emplace_back(object);
}

void TImageWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (!fImage || !fImage->GetDisplayPicture())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, HasViewOption(kSmoothScaling));
    painter.drawImage(ImageArea(), *fImage->GetDisplayPicture());
}
