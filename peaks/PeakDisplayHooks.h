#pragma once
// What the peak objects need of the window layer: drawing, hit tests, mouse
// handling, pop-up menus and dialogs of peak lists, peak arrays and lattices,
// and a few facts about the window showing them. The peak UI module installs
// them at start; a missing hook leaves that step out (headless, in tests):
// nothing is drawn, no hit, no menu, dialogs count as cancelled.
#include <cstdint>

#include "core/ValueTypes.h"

class QContextMenuEvent;
class QMouseEvent;
class QPainter;
class QPoint;
class TImage;
class TLattice;
class TObject;
class TObjectHost;
class TPeakArray;
class TPeakList;

struct TPeakDisplayHooks {
    // The kind code of a window ('iwnd' image window, 'igrf' graph window);
    // 0 for anything else or null.
    std::uint32_t (*windowKind)(TObjectHost* window) = nullptr;
    // The image a window or drawing area shows (for a graph window the image
    // it plots), or null.
    TImage* (*hostImage)(TObjectHost* host) = nullptr;
    // The rectangle (object coordinates) of the host's current selection;
    // false without one.
    bool (*hostSelectionRect)(TObjectHost* host, TDoubleRect* rect) = nullptr;
    // The plotted range of a graph window; false when it has none.
    bool (*graphRange)(TObjectHost* window, double* xmin, double* xmax, double* ymin, double* ymax) = nullptr;
    // Graph data <-> screen pixels.
    void (*graphDataToScreen)(TObjectHost* window, double x, double y, double* sx, double* sy) = nullptr;
    void (*graphScreenToData)(TObjectHost* window, double sx, double sy, double* x, double* y) = nullptr;
    bool (*altKeyDown)(const QMouseEvent* event) = nullptr;
    // Puts the object's description into the information window.
    void (*showObjectInfo)(TObject* object) = nullptr;

    void (*drawPeakList)(TPeakList* list, QPainter* painter) = nullptr;
    bool (*peakListContains)(TPeakList* list, QPoint point) = nullptr;
    bool (*peakListMouseDown)(TPeakList* list, QMouseEvent* event, int tool) = nullptr;
    bool (*peakListContextMenu)(TPeakList* list, QContextMenuEvent* event) = nullptr;
    void (*drawPeakArray)(TPeakArray* array, QPainter* painter) = nullptr;
    bool (*peakArrayContains)(TPeakArray* array, QPoint point) = nullptr;
    bool (*peakArrayContextMenu)(TPeakArray* array, QContextMenuEvent* event) = nullptr;

    // The lattice's context menu ("Fit Lattice", "Copy") and edit dialog
    // (true when accepted).
    bool (*latticeContextMenu)(TLattice* lattice, QContextMenuEvent* event) = nullptr;
    bool (*editLatticeDialog)(TLattice* lattice) = nullptr;
};

void SetPeakDisplayHooks(const TPeakDisplayHooks& hooks);
const TPeakDisplayHooks& PeakDisplayHooks();

// The window kind through the hook; 0 without.
std::uint32_t PeakWindowKind(TObjectHost* window);
