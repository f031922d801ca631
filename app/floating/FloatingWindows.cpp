#include "app/floating/FloatingWindows.h"
#include "app/floating/ImageControlWindow.h"
#include "app/floating/InfoWindow.h"
#include "app/floating/ToolWindow.h"
#include "app/services/AppGlobals.h"
#include <QWidget>

void ShowFloatingWindows()
{
    for (QWidget* w : {static_cast<QWidget*>(gToolWindow), static_cast<QWidget*>(gImageControlWindow),
                       static_cast<QWidget*>(gInfoWindow)})
        if (w)
            w->show();
}

void HideFloatingWindows()
{
    for (QWidget* w : {static_cast<QWidget*>(gToolWindow), static_cast<QWidget*>(gImageControlWindow),
                       static_cast<QWidget*>(gInfoWindow)})
        if (w)
            w->hide();
}
