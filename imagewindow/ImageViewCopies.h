#pragma once
// Create Table / Line Plots / Argand Plot From Image: a whole copy of an
// image shown in a new window of another kind, in front; the image and the
// window that shows it stay as they are (View as moves the image instead).
// Image windows and the application's commands for other windows share them.
class TImage;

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
