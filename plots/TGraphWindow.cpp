#include "plots/TGraphWindow.h"

#include "app/window/WindowRegistry.h"
#include "core/Alerts.h"
#include "image/TImage.h"
#include "plots/GraphPainter.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

namespace {
QList<TGraphWindow*> gGraphWindows;
}

const QList<TGraphWindow*>& GraphWindowList() { return gGraphWindows; }

class TGraphView : public QWidget {
public:
    explicit TGraphView(TGraphWindow* owner) : QWidget(owner), fOwner(owner)
    {
        setAttribute(Qt::WA_OpaquePaintEvent, true);
        setMinimumSize(160, 120);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        DrawGraph(painter, rect(), fOwner->fData, fOwner->fCurveStyle, AxisLabelX(), AxisLabelY());
    }

public:
    QString AxisLabelX() const
    {
        if (fOwner->fCurveStyle == kArgandCurve)
            return QStringLiteral("real");
        return QStringLiteral("column");
    }
    QString AxisLabelY() const
    {
        if (fOwner->fCurveStyle == kArgandCurve)
            return QStringLiteral("imaginary");
        return QStringLiteral("value");
    }

private:
    TGraphWindow* fOwner;
};

TGraphWindow::TGraphWindow(TImage* image, int curveStyle)
{
    SetKind(kKind);
    if (curveStyle == kSingleRowCurve || curveStyle == kArgandCurve)
        fCurveStyle = curveStyle;
    SetupMenuCallBacks();
    fView = new TGraphView(this);
    setCentralWidget(fView);
    resize(520, 380);
    AssignWindowTag(-1);
    gGraphWindows.append(this);
    SetImage(image);
    if (!image)
        RetitleWithName(QString());
}

TGraphWindow::~TGraphWindow()
{
    gGraphWindows.removeAll(this);
    if (fImage) {
        TImage* image = fImage;
        fImage = nullptr;
        image->SetWindow(nullptr);
        delete image;
    }
}

void TGraphWindow::SetImage(TImage* image)
{
    if (image != fImage) {
        TImage* old = fImage;
        fImage = image;
        if (old && old->GetWindow() == this) {
            old->SetWindow(nullptr);
            delete old;
        }
    }
    if (fImage) {
        if (fImage->GetWindow() != this)
            fImage->SetWindow(this);
        RetitleWithName(fImage->GetName());
    }
    UpdateGraphData(true);
}

TImage* TGraphWindow::ReleaseImage()
{
    TImage* image = fImage;
    fImage = nullptr;
    if (image && image->GetWindow() == this)
        image->SetWindow(nullptr);
    UpdateGraphData(true);
    return image;
}

void TGraphWindow::SetCurveStyle(int style)
{
    if (style != kSingleRowCurve && style != kRowCurves && style != kArgandCurve) {
        ShowAlert(QStringLiteral("Unknown curve style %1").arg(style));
        return;
    }
    fCurveStyle = style;
    UpdateGraphData(true);
}

void TGraphWindow::UpdateGraphData(bool rescaleAxes)
{
    const QRectF limits = fData.limits;
    const bool hadData = !fData.empty;
    fData = fImage ? BuildGraphData(*fImage, fCurveStyle) : TGraphData{};
    if (!rescaleAxes && hadData && !fData.empty)
        fData.limits = limits;
    if (fView)
        fView->update();
}

void TGraphWindow::UpdateDisplay()
{
    UpdateGraphData(true);
}

void TGraphWindow::RetitleWithName(const QString& name)
{
    const QString text = name.isEmpty() ? QStringLiteral("untitled") : name.left(255);
    SetTitle(QString::fromLatin1(ShortName()) + QStringLiteral(" : ") + text);
}

void TGraphWindow::AssignWindowTag(int start)
{
    int n = start;
    if (n >= kWindowTagCount) {
        ShowAlert("Please use a window tag in the range 0-499");
        n = kWindowTagCount - 1;
    }
    if (n < 0 || IsWindowTagUsed(n))
        n = LowestFreeWindowTag();
    if (n < 0)
        return;
    const int old = TagNumber();
    if (old >= 0 && old != n)
        MarkWindowTag(old, false);
    MarkWindowTag(n, true);
    SetShortName("A", n);
}

QImage TGraphWindow::RenderPlot(const QSize& size) const
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    DrawGraph(painter, picture.rect(), fData, fCurveStyle, fView->AxisLabelX(), fView->AxisLabelY());
    return picture;
}
