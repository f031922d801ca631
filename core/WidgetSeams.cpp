/*
 * Passes widget requests from headless code to one program-wide table of handlers, which
 * SetWidgetHandlers replaces as a whole. With a null widget or an unset handler a request does
 * nothing, and WidgetRect returns an empty rectangle.
 */
#include "core/WidgetSeams.h"

namespace {
TWidgetHandlers gWidgetHandlers;
}

void SetWidgetHandlers(const TWidgetHandlers& handlers) { gWidgetHandlers = handlers; }

void RedrawInWidget(QWidget* widget, TObject* object)
{
    if (widget && gWidgetHandlers.redraw)
        gWidgetHandlers.redraw(widget, object);
}

void UpdateWidget(QWidget* widget)
{
    if (widget && gWidgetHandlers.update)
        gWidgetHandlers.update(widget);
}

QRect WidgetRect(QWidget* widget)
{
    return widget && gWidgetHandlers.rect ? gWidgetHandlers.rect(widget) : QRect();
}

void ShowAndRaiseWidget(QWidget* widget)
{
    if (widget && gWidgetHandlers.showAndRaise)
        gWidgetHandlers.showAndRaise(widget);
}

void DestroyWidget(QWidget* widget)
{
    if (widget && gWidgetHandlers.destroy)
        gWidgetHandlers.destroy(widget);
}
