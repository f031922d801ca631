#pragma once
// The application clipboard: one object at a time, owned by the clipboard.
#include "core/ValueTypes.h"
#include <QString>
#include <functional>

class QPainter;
class TObject;
class TObjectList;

struct TScrap {
    TObject* object = nullptr; // not used by the shell
    TObjectList* list = nullptr;
    TIntRect rect;
};
TScrap& ApplicationScrap();

// The clipboard takes the object; the one held before is deleted.
void PutOnScrap(TObject* object);
TObject* FirstScrapObject(); // the object added first, or null
bool ScrapHasObjects();
void ClearScrap();
void GetScrapBounds(TIntRect* bounds);
void DrawScrap(QPainter* painter);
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
