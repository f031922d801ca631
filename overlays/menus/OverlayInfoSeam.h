#pragma once
// The information window belongs to the interface layer, so an overlay that
// shows its own description (a line moved by the arrow keys) hands itself
// to a handler the interface installs (InstallOverlays). Without one
// nothing is shown.
class TObject;

using TOverlayInfoHandler = void (*)(TObject* object);
void SetOverlayInfoHandler(TOverlayInfoHandler handler);
void ShowOverlayInfo(TObject* object);
