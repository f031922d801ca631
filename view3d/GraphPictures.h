#pragma once
// Print and Save Screen of the 3D windows: pictures rendered from the graph or
// taken from the OpenGL frame buffer, never grabbed from the screen.
#include <QImage>
#include "app/window/SaveScreenDialog.h"
#include <functional>

class QWidget;

// "Print Document"; when accepted the picture (made then) is printed scaled
// to fit the page and centred.
void PrintGraphPicture(QWidget* parent, const std::function<QImage()>& picture);
// Save Screen: in the image folder ("images/opendirectory", the home folder
// when unset), the file named ask.name or, without one, after the window
// title's part behind its first ':' (the whole title without one), the
// picture written there as PNG (a name with another suffix takes ".png") or
// in the format the chosen suffix names; a picture that cannot be made or
// written is reported.
enum class TScreenPictureFormat { PNG, BySuffix };
void SaveGraphPicture(QWidget* window, const std::function<QImage()>& picture,
                      TScreenPictureFormat format = TScreenPictureFormat::PNG, TSaveScreenAsk ask = {});
