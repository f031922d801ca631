#pragma once
// The application clipboard: a list of objects in order of addition, owned by
// the clipboard, and its export to the system clipboard as a picture.
#include "core/ValueTypes.h"
#include <QString>
#include <functional>

class QImage;
class QPainter;
class TObject;
class TObjectList;

struct TScrap {
    TObject* object = nullptr; // not used by the shell
    TObjectList* list = nullptr;
    TIntRect rect;
};
TScrap& ApplicationScrap();

// The clipboard takes the object; the ones held before are deleted. What a
// copy command puts here goes on to the system clipboard (SetScrapExported).
void PutOnScrap(TObject* object);
// Appends the object (the clipboard takes it) and keeps what it holds: for
// copies of several objects, which then export once.
void AddToScrap(TObject* object);
TObject* FirstScrapObject(); // the object added first, or null
bool ScrapHasObjects();
void ClearScrap();
void GetScrapBounds(TIntRect* bounds);
// Fills the bounds' size with the clipboard's background and draws every
// object, the bounds' top-left corner at the painter's origin.
void DrawScrap(QPainter* painter);

// Whether the clipboard has gone to the system clipboard since it last
// changed. False exports it at once through the exporter the application
// object installed; without one (no application object) only the flag is set.
void SetScrapExported(bool exported);
bool IsScrapExported();
using TScrapExporter = std::function<void()>;
void SetScrapExporter(TScrapExporter exporter);
// The picture the system clipboard gets: an image first on the clipboard by
// its display picture, else every object drawn over the bounds; null when
// there is nothing to draw.
QImage ScrapPicture();
// Puts the picture on the system clipboard.
void CopyImageToClipboard(QImage image);
// Text copied in another program: an empty text leaves the clipboard alone
// (pictures the program puts on the system clipboard carry none); otherwise
// it replaces the clipboard's object. True when taken.
bool PutTextOnScrap(const QString& text);
// Shows the clipboard in a window of its own; the clipboard keeps its object.
void ShowClipboardWindow();

// Paste of image, stack, volume and picture objects is done by the layers
// that know them; answers true when the object was pasted.
using TPasteHandler = std::function<bool(TObject* object)>;
void SetPasteHandler(TPasteHandler handler);
bool PasteScrapObject(TObject* object);
