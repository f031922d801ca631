#pragma once
// Live control of the display window's simulated pictures: results are
// shown as TSImage objects with the name record the live recalculation
// reads (AttachResultRecord), and Options > Live Microscope Control (or the
// picture's context menu) binds the one live control window to the picture's
// own copy of the simulation. Interface thread only.
#include <memory>

class QString;
class TDisplayObjectList;
class TDisplayWindow;
class TObject;
class TSimulation;

// 'Live': binds the live control to the window's selected simulated picture,
// preparing its copy of the window's simulation first; a diffraction pattern
// that is the first object of the window's list and has no simulation of its
// own gets a copy of the current simulation. False with a message when
// nothing can be bound.
bool RunDisplayLiveControl(TDisplayWindow& window, QString& error);
// Whether 'Live' acts on the list: a selected calculated picture the lens acts
// on (not a projected potential), or a first object that is a diffraction
// pattern without a simulation of its own while one is current.
bool CanRunDisplayLiveControl(const TDisplayObjectList* list);
// The seams of simulated pictures: the live window follows their deletion,
// the context menu's item opens it. Called once at start.
void InstallDisplayLiveControl();
