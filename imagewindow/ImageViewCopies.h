#pragma once
// Create Table / Line Plots / Argand Plot From Image: a whole copy of an
// image shown in a new window of another kind, in front; the image and the
// window that shows it stay as they are (View as moves the image instead).
// Image windows and the application's commands for other windows share them.
class TImage;
class TWindow;

// The image an image, table, graph or surface window shows; null for other
// windows.
TImage* ImageShownBy(TWindow* window);

// View as: the window lets its image go and closes (without a save
// question), and the very image, its file and modified state included, is
// shown with the given display type (kRasterDisplay … kSurfaceDisplay),
// taking the window's tag when free; a line plot of a complex image becomes
// a complex line plot of the modulus square. False, with nothing changed,
// when the window shows no image.
bool ViewWindowImageAs(TWindow* window, int displayType);

// "Table from Image " and the name, in a table window. False when nothing was made.
bool ShowTableCopyOfImage(const TImage& image);
// "Line Plots of " and the name, as a complex line plot for a complex image.
bool ShowLinePlotCopyOfImage(const TImage& image);
// Whether an Argand plot of the image can be made: complex, in real space.
bool CanShowArgandCopyOfImage(const TImage& image);
// "Argand Plots of " and the name; false, with nothing made, when it cannot.
bool ShowArgandCopyOfImage(const TImage& image);
// Named like the image, as a surface plot.
bool ShowSurfaceCopyOfImage(const TImage& image);
