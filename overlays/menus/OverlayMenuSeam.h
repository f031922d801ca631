#pragma once
// The right-click menus of the overlays (lines, line arrays, masks,
// annotations, the scale marker, polygon selections) are widgets, so the
// objects hand their context-menu event to a handler the interface layer
// installs (InstallOverlays). Without one an overlay takes no right click.
class QContextMenuEvent;
class TObject;

using TOverlayMenuHandler = bool (*)(TObject* object, QContextMenuEvent* event);
void SetOverlayMenuHandler(TOverlayMenuHandler handler);
// True when the handler took the event.
bool RunOverlayMenu(TObject* object, QContextMenuEvent* event);
