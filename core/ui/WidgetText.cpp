#include "core/ui/WidgetText.h"
#include <QWidget>

void SetPointSize(QWidget* widget, int points)
{
    QFont f = widget->font();
    f.setPointSize(points);
    widget->setFont(f);
}
