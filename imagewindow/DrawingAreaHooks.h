#pragma once
// Gives the drawing widgets (core/ui/TDrawingArea.h) the palette's current
// tool and the region selection shapes; called at start with the image
// windows' other handlers.
void InstallDrawingAreaHooks();
