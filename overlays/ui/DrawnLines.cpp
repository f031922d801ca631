/*
 * Carries a drawn line from press to release: AddDrawnLine gives it its look and puts it in the
 * window, and PlaceDrawnLine keeps or discards it.
 */
#include "overlays/ui/DrawnLines.h"

#include <QSettings>
#include <memory>

#include "app/floating/ToolWindow.h"
#include "app/services/RecentFiles.h"
#include "app/window/TWindow.h"
#include "overlays/lines/LineSettings.h"
#include "overlays/lines/TLine.h"

void AddDrawnLine(TWindow* window, TLine* line)
{
    if (!window || !line)
        return;
    std::unique_ptr<QSettings> settings(NewSettings());
    ReadLineLook(*settings, *line);
    window->AddDisplayObject(line);
    line->SetSelected(true);
}

bool PlaceDrawnLine(TWindow* window, TLine* line)
{
    if (!window || !line)
        return false;
    // A click without a drag leaves no line to measure.
    if (line->Length() < 5.0) {
        // The caller must not use the line after this; the current tool stays active for another
        // try.
        window->RemoveDisplayObject(line);
        return false;
    }
    line->SetCompleted(true);
    line->SetSelected(true);
    SetCurrentTool(0);
    return true;
}
