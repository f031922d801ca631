#pragma once
// The image window's Find Focus command ('fndf', "Find Focus From Image..."):
// a copy of the window's image, or of its selection's rectangle, named like
// the image, goes to the handler the microscope layer installs, which owns it
// from then on. Without a handler the item stays disabled. The window's
// analysis command table carries the item and the code.
#include <functional>
#include <memory>

class QWidget;
class TImage;
class TImageWindow;

using TFindFocusHandler = std::function<void(std::unique_ptr<TImage> image, QWidget* parent)>;
void SetFindFocusHandler(TFindFocusHandler handler);

// The item's rule and the command: a handler and a single real or complex image with pixels.
bool CanFindFocus(const TImageWindow* window);
void RunFindFocusCommand(TImageWindow* window);
