/*
 * Drives the raw export menu items from one table that pairs each action name with an element
 * type. Refreshing enables the items that suit the image, and triggering one checks the type
 * again, asks for a path and writes the pixels. The same type rule serves both steps, so they
 * cannot disagree.
 */
#include "fileformats/ui/RawExport.h"

#include "app/window/TWindow.h"
#include "core/Alerts.h"
#include "fileformats/export/ExportNames.h"
#include "fileformats/ui/ExportPaths.h"
#include "image/PixelDataType.h"
#include "image/TImage.h"

#include <QAction>

const std::array<TRawExportItem, 8>& RawExportItems()
{
    static const std::array<TRawExportItem, 8> items = {{
        {"actionInteger_1_Byte_Signed", kPixelInt8},
        {"actionInteger_1_Byte_Unsigned", kPixelUInt8},
        {"actionInteger_2_Byte_Signed", kPixelInt16},
        {"actionInteger_2_Byte_Unsigned", kPixelUInt16},
        {"actionInteger_4_Byte_Signed", kPixelInt32},
        {"actionInteger_4_Byte_Unsigned", kPixelUInt32},
        {"actionReal_4_Byte", kPixelFloat32},
        {"actionComplex_8_Byte", kPixelComplex32},
    }};
    return items;
}

bool CanExportRawAs(const TImage* image, int type)
{
    if (!image || !image->HasPixels())
        return false;
    // A complex image accepts the complex type alone, and a real image accepts anything else, so
    // kPixelFloat32 is refused for the former and allowed for the latter.
    return image->IsComplex() ? type == kPixelComplex32 : type != kPixelComplex32;
}

void ExportRawWithDialog(QWidget* parent, TImage* image, int type)
{
    if (!image || !image->HasPixels())
        return;
    const QString name = RawExportFileName(image->GetName(), image->Width(), image->Height());
    const QString path = export_paths::AskSavePath(
        parent, QStringLiteral("Export Image As"), ProposedExportPath(export_paths::ExportStartFolder(), name),
        QStringLiteral("Image Files ((*.dat *.ebn *.tif *.tiff *.mrc *.raw *.wav *.hdf *.h5 *txt)"),
        QStringLiteral("raw"));
    if (path.isEmpty())
        return;
    const QString file = WithRawSuffixIfNone(path);
    // The pixels and the type were checked above: a false is a file that
    // could not be written, which the writer leaves to its caller to tell.
    if (!image->ExportRaw(file, type, false))
        ShowAlert(QStringLiteral("The raw data could not be written to %1").arg(file));
}

void ConnectRawExportItems(TWindow* window, std::function<TImage*()> image)
{
    // Actions the window lacks are skipped. Each lambda copies the image getter and the type, and
    // calls the getter at trigger time, so it exports the image shown then. Using the window as
    // context ends the connection when the window is destroyed.
    for (const TRawExportItem& item : RawExportItems())
        if (QAction* a = window->FindAction(item.action))
            QObject::connect(a, &QAction::triggered, window, [window, image, type = item.type] {
                // The getter may return null, which CanExportRawAs rejects.
                if (TImage* shown = image(); CanExportRawAs(shown, type))
                    ExportRawWithDialog(window, shown, type);
            });
}

bool RefreshRawExportItems(TWindow* window, const TImage* image)
{
    bool any = false;
    for (const TRawExportItem& item : RawExportItems()) {
        const bool enabled = CanExportRawAs(image, item.type);
        if (QAction* a = window->FindAction(item.action))
            a->setEnabled(enabled);
        // Counts the type even when the window has no such action, so the result depends on the
        // image alone.
        any = any || enabled;
    }
    return any;
}
