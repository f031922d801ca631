#pragma once
// The right-click menus of a peak list, a peak array and a lattice, and the
// peak-list operations they start that need a window: the selection and
// lattice filters, the histogram of the peak values and the peak table
// (linked with the list both ways by the row code 'sRow').
class QContextMenuEvent;
class TLattice;
class TPeakArray;
class TPeakList;
class TGraphWindow;
class TTable;

bool PeakListContextMenu(TPeakList* list, QContextMenuEvent* event);
bool PeakArrayContextMenu(TPeakArray* array, QContextMenuEvent* event);
bool LatticeContextMenu(TLattice* lattice, QContextMenuEvent* event);

// "Histogram of Peaks": the values of the list in n / 5 bins (at least 2);
// equal values are widened by a tenth of their size (by 1 around 0).
// Null for an empty list.
TGraphWindow* ShowPeakHistogram(const TPeakList* list);
// "Peak List": X, Y, Height per peak (X, Height in a plot), linked with
// the list when link is set.
TTable* ShowPeakTable(TPeakList* list);
TTable* ShowPeakTable(TPeakArray* array);
