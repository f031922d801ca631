#pragma once
// "Export Raw Data As": the element type of each of its eight items, and the
// command every window that shows an image runs for them (image, plot and
// table windows): a save dialog, then the image's pixels as bare elements.
#include <array>
#include <functional>

class QWidget;
class TImage;
class TWindow;

struct TRawExportItem {
    const char* action;  // the item's object name
    int type;            // PixelDataType of the elements written
};

// The items in menu order.
const std::array<TRawExportItem, 8>& RawExportItems();

// A real image is written in the seven real types, a complex one as complex pairs.
bool CanExportRawAs(const TImage* image, int type);

// Asks for the file ("Export Image As", "<name><w>x<h>.raw" proposed) and
// writes the image's elements in any type (the command codes reach every
// type; the menus follow CanExportRawAs); a file that cannot be written is told.
void ExportRawWithDialog(QWidget* parent, TImage* image, int type);

// Binds the window's eight items to the export of the image `image` gives
// when triggered (nothing when it cannot be written in that type).
void ConnectRawExportItems(TWindow* window, std::function<TImage*()> image);
// Enables each item by CanExportRawAs; true when any is enabled (the rule of
// the submenu).
bool RefreshRawExportItems(TWindow* window, const TImage* image);
