#pragma once
// "View as" (ImageShownBy, ViewWindowImageAs) lives with the image views;
// here are the application's commands over it.
#include "imagewindow/ImageViewCopies.h"

class TImage;
class TWindow;

// The application's surface plot of a window's image ('SURF'): a copy named
// like the image, with its palette, in a new surface window (titled "Surface
// Plot of " and the name). False, with nothing made, for a window showing no image.
bool ShowSurfacePlotOfWindowImage(TWindow* window);

// The application's Create Table / Line Plots / Argand Plot / Surface Plot
// From Image (display type kTableDisplay, kLinePlotDisplay, kArgandDisplay or
// kSurfaceDisplay) for the windows that have no such command of their own:
// a copy of the window's image in a new window of that kind, in front; the
// window stays. False, with nothing made, when the window shows no image (or,
// for an Argand plot, no complex one).
bool CreateViewOfWindowImage(TWindow* window, int displayType);
// The window those commands take the image from: the window whose menu runs
// the command, else the front window.
TWindow* CreateViewSourceWindow();

// The application's own view codes: 'argn', 'lplt', 'rast', 'surf' and
// 'tble' view the active window's image another way when there is a front
// window; 'SURF' makes the surface plot of the front window's image. True
// when the code is one of them (also when there was nothing to do).
bool RunApplicationViewCode(int code);

// The window the view-as commands act on: the active top-level window, else
// the front document window.
TWindow* ViewAsTargetWindow();

// Registers the view-as commands of the menus (View ▸ Image Representation
// and the surface plot) and the create-from-image commands of the windows
// without their own under their items' names.
void InstallViewAsCommands();
