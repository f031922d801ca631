#pragma once
// The crystal's context menu: drawing style, lattice view, bonds, polyhedra,
// site inspector, view direction and cell counts, overlays, a copy in a new
// window, annotations; shown in a crystal window also with the plane control
// and the background colours of its drawing area. One menu for every place
// that shows a crystal.
class QContextMenuEvent;
class QPoint;
class QWidget;
class TCrystal;
class TCrystalDrawingArea;

// Runs the menu modally at a global position (through RunPopupMenu); true
// when an item was chosen (in a drawing area: when it changed what is
// drawn). With the request's event, a
// menu dismissed or ended by an item that opens a window offers the event to
// the crystal's selected measurements, and their answer is the result.
bool RunCrystalContextMenu(TCrystal* crystal, QWidget* parent, const QPoint& globalPosition,
                           TCrystalDrawingArea* area = nullptr, QContextMenuEvent* event = nullptr);

// Drawing style 0 ball and stick, 1 wireframe, 2 space filling. A factor above
// 0 becomes the atom size (wireframe passes 0 and keeps it); with `recentre`
// the model is centred again, else it stays where the user moved it.
void ApplyModelStyle(TCrystal& crystal, int style, float factor, bool recentre);

// Why the reciprocal-lattice items are unavailable (their tooltip).
extern const char* const kReciprocalLatticeMissing;
