#pragma once
// The floating option windows of the masks ("Spot Mask Properties", "Line
// Mask Properties", "Lattice Mask Properties", "Annular Mask Properties",
// "Wedge Mask Properties"). Typing writes straight into the mask and sends
// 'cMsk'; there is no OK. Values that describe no shape (a radius or spacing
// of 0, fewer than one lattice or line step) are not taken.
class QPoint;
class QWidget;
class TLatticeMask;
class TMask;

// "Refine Lattice" of the lattice mask's menu and window: the refinement,
// its message as an alert, the mask's window refilled.
void RefineLatticeMask(TLatticeMask* mask);

// Builds the mask's window on first use (one per mask, closed with it) and
// shows it: at the screen point given (a new window without one at
// (200, 200); a shown one is moved there).
QWidget* ShowMaskOptionsWindow(TMask* mask, const QPoint* at = nullptr);
// What a double-click, the context menu and Edit Mask open: the mask's
// window, or for a lattice mask first a menu of "Edit..." (the window) and
// "Refine Lattice", at the screen point given or (200, 200).
void ShowMaskOptions(TMask* mask, const QPoint* at = nullptr);
// The mask's window when it exists.
QWidget* MaskOptionsWindow(const TMask* mask);
