/*
 * Wires the two overlay items of a window and decides when each may be used. The same rules serve
 * the menu state and the commands: they are asked when a menu opens and again when an item is
 * triggered, because the image may have changed in between.
 */
#include "imagewindow/ImageOverlayCommands.h"

#include <QAction>
#include <QMenu>

#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/ui/ImageOverlayTools.h"

bool CanAddCircleOverlay(const TImageWindow* window)
{
    return window && window->Image() && window->Image()->HasPixels();
}

bool CanAddAnnularDetectorTo(const TImageWindow* window)
{
    return window && CanAddAnnularDetector(window->Image());
}

void ConnectOverlayCommands(TImageWindow* window)
{
    QAction* circle = window->FindAction("actionAddCircleOverlay");
    QAction* detector = window->FindAction("actionAddAnnularDetector");
    // The window is also the connection's context object, so Qt drops the connection when it is
    // destroyed and the captured pointer is not used afterwards.
    if (circle)
        QObject::connect(circle, &QAction::triggered, window, [window] {
            if (CanAddCircleOverlay(window))
                AddCircleOverlay(window, window->Image());
        });
    if (detector)
        QObject::connect(detector, &QAction::triggered, window, [window] {
            if (CanAddAnnularDetectorTo(window))
                AddAnnularDetector(window, window->Image());
        });
    // Connected after the window's own refresh, so these rules have the last word.
    for (const char* name : {"menuEdit", "menuAnnotations"})
        if (QMenu* menu = window->FindMenu(name))
            QObject::connect(menu, &QMenu::aboutToShow, window, [window, circle, detector] {
                if (circle)
                    circle->setEnabled(CanAddCircleOverlay(window));
                if (detector)
                    detector->setEnabled(CanAddAnnularDetectorTo(window));
            });
}
