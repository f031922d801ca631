#include "imagewindow/ImageFocusCommand.h"

#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"

#include <QAction>
#include <QMenu>

namespace image_focus_command {
TFindFocusHandler gHandler;
}

void SetFindFocusHandler(TFindFocusHandler handler) { image_focus_command::gHandler = std::move(handler); }

bool CanFindFocus(const TImageWindow* window)
{
    const TImage* image = window ? window->Image() : nullptr;
    return image_focus_command::gHandler && image && image->HasPixels() && window->IsSingleImage();
}

void RunFindFocusCommand(TImageWindow* window)
{
    if (!CanFindFocus(window))
        return;
    const TImage& image = *window->Image();
    const std::optional<QRect> region = window->CommandRegionOfImage();
    if (region && region->isEmpty())
        return;
    auto copy = std::make_unique<TImage>(image, region ? &*region : nullptr);
    if (!copy->HasPixels())
        return;
    copy->SetName(image.GetName());
    image_focus_command::gHandler(std::move(copy), window);
}

void ConnectFindFocusCommand(TImageWindow* window)
{
    QAction* action = window->FindAction("actionFindFocusFromImage");
    if (!action)
        return;
    QObject::connect(action, &QAction::triggered, window, [window] { RunFindFocusCommand(window); });
    // Connected after the window's own refresh, so this rule has the last word.
    for (const char* name : {"menuImages", "menuFocus_Determination"})
        if (QMenu* menu = window->FindMenu(name))
            QObject::connect(menu, &QMenu::aboutToShow, window,
                             [window, action] { action->setEnabled(CanFindFocus(window)); });
}
