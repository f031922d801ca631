#pragma once
// Print and Save Screen of the 3D windows: pictures rendered from the graph or
// taken from the OpenGL frame buffer, never grabbed from the screen.
#include <QImage>
#include <functional>

class QWidget;

// "Print Document"; when accepted the picture (made then) is printed scaled
// to fit the page and centred.
void PrintGraphPicture(QWidget* parent, const std::function<QImage()>& picture);
// Save Screen: the file named after the window title's part behind its first
// ':' (the whole title without one), the picture written there; a picture
// that cannot be made or written is reported.
void SaveGraphPicture(QWidget* window, const std::function<QImage()>& picture);
