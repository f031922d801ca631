/*
 * Lays a plot over an image view and keeps it at the view's full size. The constructor adopts the
 * plot and hides it; SetPlotMode shows or hides it, and resizeEvent refits it even while it is
 * hidden.
 */
#include "reconstruction/ui/propagation/TPropagateColumnsWidget.h"

#include "reconstruction/ui/propagation/TPropagatePeaksWidget.h"

#include <QResizeEvent>

TPropagateColumnsWidget::TPropagateColumnsWidget(TPropagatePeaksWidget* plot, QWidget* parent)
    : TImageWidget(parent), fPlot(plot)
{
    setObjectName(QStringLiteral("columnsWidget"));
    setFocusPolicy(Qt::ClickFocus);
    fPlot->setParent(this);
    fPlot->SetColumnsPlot(true);
    fPlot->setGeometry(rect());
    fPlot->hide();
}

void TPropagateColumnsWidget::SetPlotMode(bool on)
{
    fPlotMode = on;
    fPlot->setGeometry(rect());
    fPlot->setVisible(on);
    if (on)
        fPlot->raise();
    update();
}

void TPropagateColumnsWidget::resizeEvent(QResizeEvent* event)
{
    TImageWidget::resizeEvent(event);
    fPlot->setGeometry(rect());
}
