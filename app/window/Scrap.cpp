/*
 * Keeps copied objects in one list that lives as long as the program and turns them into a picture
 * for the system clipboard. A copy command replaces the list's content and clears the exported
 * flag, which calls the installed exporter at once; that exporter can build its picture with
 * ScrapPicture and hand it to CopyImageToClipboard. Text taken from the system clipboard enters
 * without an export, so it is not sent back. Pasting hands an object to a handler installed from
 * outside.
 */
#include "app/window/Scrap.h"
#include "app/window/TWindow.h"
#include "core/TObject.h"
#include "core/TObjectList.h"
#include "core/numerics/TString.h"
#include "image/TImage.h"
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace {
TPasteHandler gPasteHandler;
TScrapExporter gScrapExporter;
// Starts true because an empty clipboard has nothing waiting to be exported.
bool gScrapExported = true;

// Replaces what the clipboard holds by the object.
void ReplaceScrap(TObject* object)
{
    // The old list goes together with its objects, so the object passed in must not be one the
    // clipboard already holds. Null just leaves the clipboard empty.
    TScrap& s = ApplicationScrap();
    if (!s.list->IsEmpty()) {
        delete s.list;
        s.list = new TObjectList;
    }
    if (object)
        s.list->Add(object);
}

// Shows a picture; owns it.
class TImageObject : public TObject {
public:
    explicit TImageObject(const QImage& image) : fImage(image) { fRect = image.rect(); SetType('pict'); }
    void Draw(QPainter* painter) override { painter->drawImage(fRect, fImage); }
private:
    QImage fImage;
};
}

TScrap& ApplicationScrap()
{
    static TScrap scrap{nullptr, new TObjectList, {}};
    return scrap;
}

void PutOnScrap(TObject* object)
{
    ReplaceScrap(object);
    SetScrapExported(false);
}

void AddToScrap(TObject* object)
{
    // The exported flag stays as it is here; after the last object the caller uses
    // SetScrapExported(false) to send them all out in one go.
    if (object)
        ApplicationScrap().list->Add(object);
}

bool PutTextOnScrap(const QString& text)
{
    if (text.isEmpty())
        return false;
    // The text came from the system clipboard: exporting would replace it.
    ReplaceScrap(new TString(text));
    gScrapExported = true;
    return true;
}

TObject* FirstScrapObject() { return ApplicationScrap().list->Get(0); }
bool ScrapHasObjects() { return !ApplicationScrap().list->IsEmpty(); }

void ClearScrap()
{
    TScrap& s = ApplicationScrap();
    delete s.list;
    s.list = new TObjectList;
}

void GetScrapBounds(TIntRect* bounds)
{
    if (!bounds)
        return;
    *bounds = {0, 0, 0, 0};
    QRect u;
    bool first = true;
    for (auto* n = ApplicationScrap().list->GetHeadNode(); n; n = n->next) {
        const QRect r = n->object->GetRect();
        u = first ? r : u.united(r);
        first = false;
    }
    // Right and bottom are exclusive, hence left plus width: an object at x 10 with width 5 gives
    // 10 to 15, where QRect::right() would answer 14. With no objects the bounds stay all zero.
    if (!first)
        *bounds = {u.left(), u.top(), u.left() + u.width(), u.top() + u.height()};
}

void DrawScrap(QPainter* painter)
{
    TIntRect b;
    GetScrapBounds(&b);
    painter->fillRect(QRect(0, 0, b.right - b.left, b.bottom - b.top), QColor(252, 255, 255));
    // Objects away from the origin would fall outside a picture of the bounds' size.
    painter->save();
    painter->translate(-b.left, -b.top);
    TObjectList* list = ApplicationScrap().list;
    for (int i = 0; i < list->GetCount(); ++i)
        if (TObject* o = list->Get(i))
            o->Draw(painter);
    painter->restore();
}

void SetScrapExporter(TScrapExporter exporter) { gScrapExporter = std::move(exporter); }
bool IsScrapExported() { return gScrapExported; }

void SetScrapExported(bool exported)
{
    gScrapExported = exported;
    if (!exported && gScrapExporter)
        gScrapExporter();
}

namespace {
// The display picture of an image first on the clipboard, or null.
const QImage* ScrapDisplayPicture()
{
    // The kind code is compared before the cast, and the cast is checked again, so an object that
    // merely carries the code yields null.
    TObject* first = FirstScrapObject();
    if (!first || first->GetType() != TImage::kImageKind)
        return nullptr;
    auto* image = dynamic_cast<TImage*>(first);
    const QImage* shown = image ? image->GetDisplayPicture() : nullptr;
    return shown && !shown->isNull() ? shown : nullptr;
}

QSize ScrapBoundsSize()
{
    TIntRect b;
    GetScrapBounds(&b);
    return QSize(b.right - b.left, b.bottom - b.top);
}
}

QImage ScrapPicture()
{
    if (!FirstScrapObject())
        return QImage();
    if (const QImage* shown = ScrapDisplayPicture())
        return *shown;
    // An image not shown yet goes at its pixel size.
    QSize size = ScrapBoundsSize();
    if (TObject* first = FirstScrapObject(); first->GetType() == TImage::kImageKind)
        if (auto* image = dynamic_cast<TImage*>(first))
            size = QSize(image->Width(), image->Height());
    if (size.isEmpty())
        return QImage();
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(252, 255, 255));
    QPainter painter(&picture);
    DrawScrap(&painter);
    return picture;
}

void CopyImageToClipboard(QImage image)
{
    // Qt's clipboard needs a running GUI application; without one the call does nothing.
    if (qGuiApp)
        QGuiApplication::clipboard()->setImage(image);
}

void ShowClipboardWindow()
{
    if (!ScrapHasObjects())
        return;
    auto* window = new TWindow;
    window->SetTitle(QStringLiteral("Application Clipboard"));
    // An image shows at the size of its display picture.
    const QImage* shown = ScrapDisplayPicture();
    const QSize size = shown ? shown->size() : ScrapBoundsSize();
    // At least one pixel each way, since a QImage of zero size is null and cannot be painted on.
    const int w = std::max(1, size.width()), h = std::max(1, size.height());
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(252, 255, 255));
    {
        // The inner block ends the painter before the image is handed on.
        QPainter p(&image);
        DrawScrap(&p);
    }
    window->AddDisplayObject(new TImageObject(image));
    window->setGeometry(200, 200, w, h);
    window->show();
    // The clipboard keeps its object: looking at it must not lose it.
}

void SetPasteHandler(TPasteHandler handler) { gPasteHandler = std::move(handler); }

bool PasteScrapObject(TObject* object) { return object && gPasteHandler && gPasteHandler(object); }
