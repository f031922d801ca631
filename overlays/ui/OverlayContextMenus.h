#pragma once
// The right-click menus of the overlays, run through RunPopupMenu:
// - lines, rulers, arrows, vectors, traces: "Options..." (the properties
//   dialog; "set globally" writes the family's settings keys) and "Copy";
// - line arrays: "Set Color" for every member;
// - masks: the options window; the lattice mask first offers "Edit..." and
//   "Refine Lattice";
// - annotations: "Set Color..."; text also "Text Size";
// - the scale marker: "Set Color...", "Text Size", "Orientation", "Line Width";
// - a closed polygon selection, on one of its edges: "Insert Corner", the
//   menu form of the Alt-press.
class QContextMenuEvent;
class TObject;

bool RunOverlayContextMenu(TObject* object, QContextMenuEvent* event);
void InstallOverlayContextMenus();
