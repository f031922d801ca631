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
    AssignWindowTag(image ? image->WindowTagStart() : -1);
    gGraphWindows.append(this);
    SetImage(image);
    if (!image)
        RetitleWithName(QString());
}

TGraphWindow::~TGraphWindow()
{
    gGraphWindows.removeAll(this);
}

void TGraphWindow::HeldImageChanged()
{
    if (Image())
        RetitleWithName(Image()->GetName());
    UpdateGraphData(true);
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
    fData = Image() ? BuildGraphData(*Image(), fCurveStyle) : TGraphData{};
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

QImage TGraphWindow::RenderPlot(const QSize& size) const
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    DrawGraph(painter, picture.rect(), fData, fCurveStyle, fView->AxisLabelX(), fView->AxisLabelY());
    return picture;
}
