#pragma once
// How headless objects reach the widgets they are shown in. Headless code
// holds widgets only as pointers; the window layer installs the handlers
// (InstallCoreWindowSeams in core/ui/CoreWindowSeams.h). Without them nothing
// is painted or shown and widget rectangles are empty, which is what a
// program without a display wants.
#include <QRect>

class QWidget;
class TObject;

struct TWidgetHandlers {
    // Paint the object into the widget now if it is handling a paint event,
    // otherwise ask the widget for one.
    void (*redraw)(QWidget* widget, TObject* object) = nullptr;
    // Ask the widget for a paint event.
    void (*update)(QWidget* widget) = nullptr;
    // The widget's own rectangle (0, 0, width, height).
    QRect (*rect)(QWidget* widget) = nullptr;
    // Show the widget's window, activate it and bring it to the front.
    void (*showAndRaise)(QWidget* widget) = nullptr;
    // Delete a widget a headless object owns; headless code sees only the
    // declaration of QWidget, and deleting through it would skip the destructor.
    void (*destroy)(QWidget* widget) = nullptr;
};

void SetWidgetHandlers(const TWidgetHandlers& handlers);

void RedrawInWidget(QWidget* widget, TObject* object);
void UpdateWidget(QWidget* widget);
QRect WidgetRect(QWidget* widget); // empty for null or without handlers
void ShowAndRaiseWidget(QWidget* widget);
void DestroyWidget(QWidget* widget); // no-op for null or without handlers
