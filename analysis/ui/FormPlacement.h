#pragma once
// Forms of the analysis windows and dialogs are laid out at fixed places:
// a control named, parented and put at its rectangle in one call.
#include <QRect>
#include <QWidget>

template <class T>
T* PlaceOnForm(QWidget* parent, T* widget, const char* name, const QRect& geometry)
{
    widget->setParent(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}
