// Raw export, Save Screen, the stack's files and its movie, from an image
// window. Every command asks for a path with a modal file dialog, then hands
// the writing to the image, the stack or the movie recorder; failures are
// told to the user (the writers' alerts, or one here).
#include "imagewindow/TImageWindow.h"

#include "app/services/RecentFiles.h"
#include "core/Alerts.h"
#include "core/DefaultFolder.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/QuestionDialogs.h"
#include "fileformats/export/ExportNames.h"
#include "fileformats/ui/ExportPaths.h"
#include "fileformats/ui/RawExport.h"
#include "image/PixelDataType.h"
#include "image/TImage.h"
#include "imagewindow/WindowMovieRecorder.h"
#include "imagewindow/dialogs/TImageEditDialog.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <memory>

namespace imagewindow_export {

// Ties export codes and menu actions to the window's slots through one table, which serves
// connecting, enabling and running alike. Raw exports pass the image and an element type to a
// shared dialog function, while the stack commands meet in SaveStackAs, which asks for a path and
// calls the stack's matching writer. Save Screen renders the window and writes the PNG itself. A
// movie recorder lives as a direct child of the window; the recording state is read from that
// child, and stack saving is refused while it runs.
struct TExportRow {
    std::uint32_t code;
    const char* action;
    void (TImageWindow::*slot)();
    int type; // raw element type; 0 for the stack commands
};

// The codes are multi-character literals, whose values the compiler defines, so compare them with
// the same literals rather than with numbers. Image Info also has type 0 and is told from the
// stack commands by its code.
const TExportRow kExportRows[] = {
    {'1Bsn', "actionInteger_1_Byte_Signed", &TImageWindow::doExportAs1ByteSigned, kPixelInt8},
    {'1BUs', "actionInteger_1_Byte_Unsigned", &TImageWindow::doExportAs1ByteUnsigned, kPixelUInt8},
    {'2Bsn', "actionInteger_2_Byte_Signed", &TImageWindow::doExportAs2ByteSigned, kPixelInt16},
    {'2BUs', "actionInteger_2_Byte_Unsigned", &TImageWindow::doExportAs2ByteUnsigned, kPixelUInt16},
    {'4Bsn', "actionInteger_4_Byte_Signed", &TImageWindow::doExportAs4ByteSigned, kPixelInt32},
    {'4BUs', "actionInteger_4_Byte_Unsigned", &TImageWindow::doExportAs4ByteUnsigned, kPixelUInt32},
    {'4BFl', "actionReal_4_Byte", &TImageWindow::doExportAs4ByteReal, kPixelFloat32},
    {'8BCm', "actionComplex_8_Byte", &TImageWindow::doExportAs8ByteComplex, kPixelComplex32},
    {'SMRC', "actionSave_As_MRC_File", &TImageWindow::doSaveStackAsMRCFile, 0},
    {'SStR', "actionSave_As_Raw_Sequential_Images", &TImageWindow::doSaveStackAsRawFile, 0},
    {'SStT', "actionSave_As_Tiff_Sequential_Images", &TImageWindow::doSaveStackAsTIFFFile, 0},
    {'SStM', "actionSave_As_QuickTime_Movie", &TImageWindow::doSaveStackAsMpegMovie, 0},
    {'Info', "actionImageInfo", &TImageWindow::doEditImage, 0},
};

// The result points into the static table, so it stays valid and must not be deleted; an unknown
// code gives null.
const TExportRow* FindExportRow(std::uint32_t code)
{
    for (const TExportRow& r : kExportRows)
        if (r.code == code)
            return &r;
    return nullptr;
}

// The path with its last suffix replaced when it does not contain `suffix`
// (case respected).
QString ForceSuffix(const QString& path, const QString& suffix)
{
    const QFileInfo info(path);
    // This tests for containment, not equality: with "png" wanted, shot.pngx is kept, while
    // shot.PNG does not match and becomes shot.png.
    if (info.suffix().contains(suffix))
        return path;
    // Only the last suffix is dropped, so a.b.jpg becomes a.b.png; a name without a suffix, such
    // as shot, is kept whole and becomes shot.png.
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    return info.path() + QLatin1Char('/') + base + QLatin1Char('.') + suffix;
}

} // namespace imagewindow_export

// ---- facts

bool TImageWindow::IsStackImage() const
{
    // A true result guarantees a non-null image and owning stack, which CanSaveStack relies on
    // when it dereferences both.
    return fImage && fImage->GetType() == TStackImage::kStackImageKind && fImage->GetOwningStack();
}

bool TImageWindow::CanSaveStack() const
{
    return IsStackImage() && fImage->GetOwningStack()->GetCount() > 0 && !IsRecordingMovie();
}

bool TImageWindow::CanExportRaw(int type) const { return IsSingleImage() && CanExportRawAs(fImage, type); }

bool TImageWindow::CanShowImageInfo() const { return fImage && fImage->HasPixels(); }

bool TImageWindow::IsRecordingMovie() const
{
    const auto* recorder = findChild<TWindowMovieRecorder*>(QString(), Qt::FindDirectChildrenOnly);
    // A recorder that has finished can still be a child of the window, so finding one is not
    // enough.
    return recorder && recorder->IsRecording();
}

// ---- menus and codes

void TImageWindow::ConnectExportCommands()
{
    for (const auto& r : imagewindow_export::kExportRows)
        if (QAction* a = FindAction(r.action))
            connect(a, &QAction::triggered, this, r.slot);
}

// The return value says whether the code is in the table, not whether the command may run. That
// answer goes to the menu item and to enabled, which may be null and is left untouched for an
// unknown code.
bool TImageWindow::ExportCommandStatus(std::uint32_t code, bool* enabled)
{
    const auto* row = imagewindow_export::FindExportRow(code);
    if (!row)
        return false;
    bool e = false;
    if (row->type != 0)
        e = CanExportRaw(row->type);
    else if (code == 'Info')
        e = CanShowImageInfo();
    else
        e = CanSaveStack();
    SetEnabled(row->action, e);
    if (enabled)
        *enabled = e;
    return true;
}

// The status is not checked before the slot runs, so the stack commands and Image Info test their
// own conditions again. True means the code was found, even if the user then cancelled.
bool TImageWindow::RunExportCommand(int code)
{
    const auto* row = imagewindow_export::FindExportRow(std::uint32_t(code));
    if (!row)
        return false;
    (this->*(row->slot))();
    return true;
}

void TImageWindow::on_actionImageStackMenuAboutToShow()
{
    // The base class goes first, so the states set below are the later ones if both touch the same
    // item.
    TWindow::on_actionImageStackMenuAboutToShow();
    for (std::uint32_t code : {'SMRC', 'SStR', 'SStT', 'SStM'})
        ExportCommandStatus(code, nullptr);
    RefreshStackToolItems();
    RefreshAnalysisMenuItems();
    RefreshTomographyMenuItems();
}

// ---- raw export

void TImageWindow::doExportAs1ByteSigned() { ExportRawWithDialog(this, fImage, kPixelInt8); }
void TImageWindow::doExportAs1ByteUnsigned() { ExportRawWithDialog(this, fImage, kPixelUInt8); }
void TImageWindow::doExportAs2ByteSigned() { ExportRawWithDialog(this, fImage, kPixelInt16); }
void TImageWindow::doExportAs2ByteUnsigned() { ExportRawWithDialog(this, fImage, kPixelUInt16); }
void TImageWindow::doExportAs4ByteSigned() { ExportRawWithDialog(this, fImage, kPixelInt32); }
void TImageWindow::doExportAs4ByteUnsigned() { ExportRawWithDialog(this, fImage, kPixelUInt32); }
void TImageWindow::doExportAs4ByteReal() { ExportRawWithDialog(this, fImage, kPixelFloat32); }
void TImageWindow::doExportAs8ByteComplex() { ExportRawWithDialog(this, fImage, kPixelComplex32); }

// ---- Save Screen

void TImageWindow::doCommandSaveScreen()
{
    using namespace imagewindow_export;
    using namespace export_paths;
    if (!fImage || !fImage->HasPixels())
        return;
    const QString proposed
        = ProposedExportPath(ExportStartFolder(), SafeFileNamePart(fImage->GetName()) + QStringLiteral(".png"));
    QString path = AskSavePath(this, QStringLiteral("Save Image As"), proposed, QString(), QString());
    if (path.isEmpty())
        return;
    path = ForceSuffix(path, QStringLiteral("png"));
    // The check must follow ForceSuffix, because the name may have changed since the user chose
    // it: shot.jpg turns into shot.png, and it is shot.png that would be overwritten.
    if (QFileInfo::exists(path) && !AskReplaceFile(path))
        return;
    QImage picture;
    RenderToImage(&picture);
    // A null picture means the rendering gave nothing to save; it shares one alert with a failed
    // write.
    if (picture.isNull() || !picture.save(path, "PNG"))
        ShowAlert(QStringLiteral("The picture of the window could not be written to %1").arg(path));
}

// ---- stacks

namespace imagewindow_export {
// Needs a window whose image has an owning stack; SaveStackAs makes sure of that through
// CanSaveStack. The proposed name comes from the stack's file path, whereas the popup menu branch
// uses the stack's name.
QString AskStackPath(TImageWindow* window, const char* title, const char* filter, const char* suffix, bool withSize)
{
    TImageStack* stack = window->Image()->GetOwningStack();
    const QString base = withSize ? StackExportBaseName(stack->GetFilePath(), window->Image()->Width(),
                                                        window->Image()->Height())
                                  : StackExportBaseName(stack->GetFilePath());
    return export_paths::AskSavePath(nullptr, QLatin1String(title),
                                     ProposedExportPath(export_paths::ExportStartFolder(), base),
                       QLatin1String(filter), QLatin1String(suffix));
}
} // namespace imagewindow_export

void TImageWindow::SaveStackAs(TStackFileKind kind, const char* title, bool fromPopupMenu)
{
    using namespace imagewindow_export;
    using namespace export_paths;
    if (!CanSaveStack())
        return;
    struct TStackFileRow {
        const char* filter;
        const char* suffix;
    };
    // Indexed by the numeric value of kind, so the rows must keep the order of the TStackFileKind
    // enumerators. A new kind needs its row at the same position, or the lookup gives the wrong
    // suffix or reads past the end.
    static const TStackFileRow rows[] = {{"*.mrc", "mrc"}, {"*.raw", "raw"}, {"*.tif", "tif"}, {"*.mpg", "mpg"}};
    const TStackFileRow& row = rows[int(kind)];
    // Only numbered raw files get the image's width and height in the proposed name.
    const bool sized = kind == TStackFileKind::NumberedRaw;
    TImageStack* stack = fImage->GetOwningStack();
    QString path;
    if (fromPopupMenu) {
        const QString base = sized ? StackMenuExportBaseName(stack->GetName(), fImage->Width(), fImage->Height())
                                   : StackMenuExportBaseName(stack->GetName());
        // Here the proposal already carries the suffix: a base name of run for a TIFF export is
        // offered as run.tif. AskStackPath proposes the base name alone and passes the suffix
        // separately.
        path = AskSavePath(this, QLatin1String(title),
                           ProposedExportPath(ExportStartFolder(), base + QLatin1Char('.') + QLatin1String(row.suffix)),
                           QLatin1String(row.filter), QLatin1String(row.suffix));
    } else {
        path = AskStackPath(this, title, row.filter, row.suffix, sized);
    }
    if (path.isEmpty())
        return;
    switch (kind) {
    case TStackFileKind::MRC:
        if (!stack->SaveAsMRC(path))
            ShowAlert(QStringLiteral("The stack could not be written to %1").arg(path));
        break;
    case TStackFileKind::NumberedRaw:
    case TStackFileKind::NumberedTIFF:
        // Both numbered kinds write several files named after the one chosen path, so they share a
        // message that allows for some images having been written.
        if (!(kind == TStackFileKind::NumberedRaw ? stack->SaveNumberedImages(path) : stack->SaveNumberedTIFFImages(path)))
            ShowAlert(QStringLiteral("Not every image of the stack could be written beside %1").arg(path));
        break;
    case TStackFileKind::Movie:
        // The window owns the stack it shows, so it is the stack's window.
        if (!stack->GetWindow())
            stack->SetWindow(this);
        stack->SaveAsMovie(path);
        break;
    }
}

// These four slots leave out fromPopupMenu, so the default in the class declaration decides how
// the name is proposed.
void TImageWindow::doSaveStackAsMRCFile() { SaveStackAs(TStackFileKind::MRC, "Save as a Raw Image Files..."); }
void TImageWindow::doSaveStackAsRawFile() { SaveStackAs(TStackFileKind::NumberedRaw, "Save as a Raw Image Files..."); }
void TImageWindow::doSaveStackAsTIFFFile() { SaveStackAs(TStackFileKind::NumberedTIFF, "Save as a Tiff Files..."); }
void TImageWindow::doSaveStackAsMpegMovie() { SaveStackAs(TStackFileKind::Movie, "Save as a Movie File..."); }

bool TImageWindow::StartMovieRecording(const QString& path)
{
    // This test has to come before the delete below, which would otherwise destroy a recorder
    // still at work.
    if (IsRecordingMovie()) {
        ShowAlert(QStringLiteral("A movie of this window is being recorded already"));
        return false;
    }
    // A finished recorder of an earlier movie goes first.
    delete findChild<TWindowMovieRecorder*>(QString(), Qt::FindDirectChildrenOnly);
    // The window is passed as parent, so findChild can locate the recorder later and Qt deletes it
    // along with the window.
    auto* recorder = new TWindowMovieRecorder(this);
    if (!recorder->Start(path)) {
        // A recorder that failed to start is removed at once, leaving no idle child behind.
        delete recorder;
        return false;
    }
    return true;
}

// ---- Image Info

void TImageWindow::doEditImage()
{
    if (!CanShowImageInfo())
        return;
    // The window is told of a change only when the dialog function returns true.
    if (EditImageInformation(fImage))
        ImageChanged(true);
}
