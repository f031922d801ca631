#pragma once
// Graph and table windows as the windows of images whose display type asks
// for them (line, Argand and complex line plots; tables).
class TImage;

// Adds graph and table windows to the image's window hooks, in front of the
// hooks installed before (image windows, surface windows). Call once at start.
void InstallPlotWindows();
// Opens the graph or table window of an image by its display type; false
// when the type is not one of them (nothing is opened then).
bool OpenPlotWindowFor(TImage* image);
