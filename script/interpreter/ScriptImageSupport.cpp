/*
 * Supports script commands that act on images: guards on size and shape, refreshing shown images,
 * saving, peak and lattice tables, and turning words into palette and display type numbers. The
 * refresh functions build on one another, from redrawing a shown image, through marking it
 * modified, to announcing a changed size. Work on windows goes through optional hooks from
 * ScriptWindowServices(), which are tested before use, with a plain redraw or a default where one
 * is absent. Unusable sizes, bad peak tables and failed writes end in script errors, while a
 * declined file dialog or replacement simply returns.
 */
#include "script/interpreter/ScriptImageSupport.h"

#include <QFileInfo>
#include <algorithm>

#include "core/Alerts.h"
#include "core/DefaultFolder.h"
#include "core/Questions.h"
#include "core/numerics/ScriptError.h"
#include "fileformats/save/ImageWriters.h"
#include "image/ArrayMemory.h"
#include "image/TImage.h"
#include "peaks/TLattice.h"
#include "peaks/TPeak.h"
#include "peaks/TPeakList.h"
#include "script/interpreter/ScriptDialogs.h"
#include "script/interpreter/ScriptException.h"
#include "script/interpreter/ScriptMemberSupport.h"
#include "script/interpreter/ScriptWindowServices.h"
#include "script/interpreter/TScriptVariable.h"

void RequireNot1D(const TImage* image)
{
    if (image->Height() == 1)
        ThrowScriptText(QStringLiteral("Operation not allowed on 1-D Images"));
}

// The array may be absent, in which case there are no caches to reset, but contrast and brightness
// are set regardless.
void ResetImageLevels(TImage* image)
{
    if (image->GetArray())
        image->GetArray()->ResetCaches();
    image->SetContrastBrightness(1.0f, 0.5f);
}

// Accepts null and does nothing for an image without a window. The display is rebuilt before the
// graph hook runs; a missing hook, or one that returns false, leads to an ordinary redraw.
void RedrawShownImage(TImage* image, bool resetGraphRanges)
{
    TObjectHost* window = image ? image->GetWindow() : nullptr;
    if (!window)
        return;
    image->RebuildDisplay(true);
    const auto updateGraph = ScriptWindowServices().updateGraphData;
    if (!updateGraph || !updateGraph(window, resetGraphRanges))
        image->Redraw();
}

// Unlike RedrawShownImage, this needs a non-null image, and it sets the modified mark even when no
// window shows it.
void RefreshScriptImage(TImage* image, bool resetGraphRanges)
{
    image->SetModified(true);
    RedrawShownImage(image, resetGraphRanges);
}

// Rebuilds the display even when there is no window, and leaves the modified mark alone.
void RefreshShownImage(TImage* image)
{
    if (!image)
        return;
    image->RebuildDisplay(true);
    if (!image->GetWindow())
        return;
    if (ScriptWindowServices().updateDisplay)
        ScriptWindowServices().updateDisplay(image->GetWindow());
    else
        image->Redraw();
}

void RefreshResizedScriptImage(TImage* image)
{
    TObjectHost* window = image->GetWindow();
    // The size flag has to be set before RefreshScriptImage, so that the redraw it triggers
    // already sees it.
    if (window)
        image->SetSizeChanged(true);
    RefreshScriptImage(image);
    if (window && ScriptWindowServices().updateDisplay)
        ScriptWindowServices().updateDisplay(window);
}

// Replaces the image's window with one showing a copy in the new display type, keeping the window
// number. The number and the copy are taken first because both need the old image, which is not
// touched again after CloseWindow.
void ReshowInDisplayType(TImage* image, int type, TScriptVariable& record)
{
    int tag = image->WindowTagStart();
    if (ScriptWindowServices().windowTag) {
        bool ok = false;
        // Drops the tag's first character and parses the rest, so "A12" gives 12. If the rest is
        // not a number, the value from WindowTagStart stays.
        const int number = ScriptWindowServices().windowTag(image->GetWindow()).mid(1).toInt(&ok);
        if (ok)
            tag = number;
    }
    auto* copy = CopyScriptImage(*image);
    copy->SetDisplayType(type);
    copy->SetModified(false);
    // The window goes unmodified and frees its number before it closes.
    if (ScriptWindowServices().giveUpWindow)
        ScriptWindowServices().giveUpWindow(image->GetWindow());
    image->CloseWindow();
    // A record that merely refers to the image is made to adopt it here; one that is not a
    // reference is left as it is.
    if (record.IsReference())
        record.AdoptImage(static_cast<TImage*>(record.ReleaseValue()));
    copy->SetWindowTagStart(tag);
    ShowOrDelete(copy);
}

float ReadInterpolatedReal(const TArray& array, float x, float y)
{
    return array.ValueAt(x, y);
}

// Display may leave the image without a window, and it is then deleted, so callers must not use
// the pointer afterwards.
void ShowOrDelete(TImage* image)
{
    image->Display();
    if (!image->GetWindow())
        delete image;
}

// Saturates instead of wrapping: 40000 becomes 32767 and -40000 becomes -32768.
std::int16_t ClampToShort(int value)
{
    return std::int16_t(std::clamp(value, -32768, 32767));
}

void RequireScriptImageSize(std::int64_t width, std::int64_t height)
{
    // Testing the sides first means the product is formed only from positive values within the
    // limit, not from arbitrarily large 64-bit input.
    if (width <= 0 || height <= 0 || width > kMaxArrayPixels || height > kMaxArrayPixels
        || width * height > kMaxArrayPixels)
        ScriptRuntimeError(QStringLiteral("The image size %1 x %2 is not possible").arg(width).arg(height));
}

void RequireScriptVolumeSize(std::int64_t nx, std::int64_t ny, std::int64_t nz)
{
    // A slice must fit the single-image limit, while the whole volume may hold four times that. A
    // slice exactly at the limit can therefore be at most 4 deep.
    if (nx <= 0 || ny <= 0 || nz <= 0 || nx > kMaxArrayPixels || ny > kMaxArrayPixels || nz > kMaxArrayPixels
        || nx * ny > kMaxArrayPixels || nx * ny * nz > 4 * kMaxArrayPixels)
        ScriptRuntimeError(QStringLiteral("The 3D image size %1 x %2 x %3 is not possible").arg(nx).arg(ny).arg(nz));
}

// Without arguments the user picks the file, and the image takes on that path, format and name.
// With arguments the image is written to the given path through WriteFile, and its own path and
// name are not set here.
void SaveScriptImage(TImage* image, const TScriptArguments& args)
{
    if (args.Count() == 0) {
        QString chosen;
        if (!AskScriptSaveFileName(QStringLiteral("Save Image as"), image->GetName(), &chosen, 'TIFF'))
            return;
        // The file is written in the format its suffix names; an unknown
        // suffix keeps the image's own format.
        if (const int format = FileTypeOfSuffix(chosen))
            image->SetSaveFormat(format);
        image->SetFilePath(chosen);
        if (!image->Save())
            ScriptRuntimeError(QStringLiteral("The image could not be written to '%1'").arg(chosen));
        image->SetName(image->GetName()); // its window shows the file's name
        return;
    }
    QString path = ScriptTextArgument(args, 0, "Argument to Save must be a string");
    // A bare name such as "scan.tif" goes into the default image folder; text containing a slash
    // is used as given.
    if (!path.contains(QLatin1Char('/')))
        path = gDefaultImageFolder + QLatin1Char('/') + path;
    const int type = args.Count() >= 2 ? ScriptTruncatedArgument(args, 1) : 0;
    if (!ScriptMayReplaceFile(path))
        return;
    if (!image->WriteFile(path, type, false))
        ScriptRuntimeError(QStringLiteral("The image could not be written to '%1'").arg(path));
}

// Peaks and lattice are looked up on the image's window, so an image that is not shown counts as
// having neither. An unknown code leaves the result untouched.
void CallImagePeakMember(std::uint32_t code, TImage* image, const TScriptArguments& args, TScriptVariable& result)
{
    TObjectHost* window = image->GetWindow();
    auto* peaks = window ? dynamic_cast<TPeakList*>(window->FindDisplayObject(TPeakList::kPeakListKind)) : nullptr;
    auto* lattice = window ? dynamic_cast<TLattice*>(window->FindDisplayObject(TLattice::kLatticeKind)) : nullptr;
    switch (code) {
    case 'hPkL': result.SetNumber(peaks ? 1.0f : 0.0f); break;
    case 'hLat': result.SetNumber(lattice ? 1.0f : 0.0f); break;
    case 'gPkL': {
        // Set first so that leaving early yields a null image. An empty peak list also ends here,
        // although 'hPkL' reports 1 for it.
        result.AdoptImage(nullptr);
        if (!peaks || peaks->GetCount() == 0)
            break;
        // One row per peak, with x, y and value as columns: 5 peaks make a table 3 wide and 5
        // high.
        auto* table = new TImage(3, peaks->GetCount(), kPixelFloat32, nullptr, 90.0f);
        for (int m = 0; m < peaks->GetCount(); ++m) {
            const TPeak* p = peaks->GetPeak(m);
            table->SetPixel(0, m, float(p->x));
            table->SetPixel(1, m, float(p->y));
            table->SetPixel(2, m, p->value);
        }
        table->SetName("PeakList");
        result.AdoptImage(table);
        break;
    }
    case 'gLat': {
        result.AdoptImage(nullptr);
        if (!lattice)
            break;
        auto* table = new TImage(3, 2, kPixelFloat32, nullptr, 90.0f);
        // Columns are origin, u and v; row 0 holds x and row 1 holds y. With u = (4, 1), pixel (1,
        // 0) is 4 and pixel (1, 1) is 1.
        const FPoint columns[3] = {lattice->origin, lattice->u, lattice->v};
        for (int c = 0; c < 3; ++c) {
            table->SetPixel(c, 0, float(columns[c].x));
            table->SetPixel(c, 1, float(columns[c].y));
        }
        table->SetName("Lattice");
        result.AdoptImage(table);
        break;
    }
    case 'adPk': {
        // Rows of x, y, value: a narrower table would be read past its rows.
        if (args.Count() < 1 || !IsImageType(args[0].Type()) || !args[0].Image())
            ScriptRuntimeError("AddPeakList takes an image of peaks (x, y, value rows)");
        const TImage* table = args[0].Image();
        if (table->Width() < 3 || table->IsComplex())
            ScriptRuntimeError("AddPeakList takes a real image at least 3 wide (x, y, value rows)");
        // Comes after the argument checks, so a bad table raises an error even when the image has
        // no window to receive peaks.
        if (!window)
            break;
        const bool fresh = peaks == nullptr;
        if (fresh)
            peaks = new TPeakList();
        for (int m = 0; m < table->Height(); ++m) {
            const TPeak peak(table->GetPixelValue(0, m), table->GetPixelValue(1, m), table->GetPixelValue(2, m));
            peaks->AddPeak(&peak);
        }
        // Only a newly made list is attached to the window, once it is filled; an existing one is
        // already there and simply gains the rows.
        if (fresh)
            window->AddDisplayObject(peaks);
        image->Redraw();
        break;
    }
    default: break;
    }
}

// Returns true without asking when nothing exists at the path. A refusal shows an alert and
// returns false, which the caller treats as a quiet end, not an error.
bool ScriptMayReplaceFile(const QString& path)
{
    if (!QFileInfo::exists(path))
        return true;
    if (AskOkCancelQuestion(QStringLiteral("The file '%1' exists. Replace it?").arg(path), QStringLiteral("Replace File"),
                            false))
        return true;
    ShowAlert(QStringLiteral("The file '%1' was not replaced").arg(path));
    return false;
}

// Matches words anywhere in the text, ignoring case, and the first test wins: "gray rainbow" gives
// 0. Unrecognised text also gives 0, the gray scale.
int ScriptPaletteOfText(const QString& text)
{
    if (text.contains(QLatin1String("gray"), Qt::CaseInsensitive))
        return 0;
    if (text.contains(QLatin1String("lava"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("blackbody"), Qt::CaseInsensitive))
        return 1;
    return text.contains(QLatin1String("rainbow"), Qt::CaseInsensitive) ? 2 : 0;
}

// Numbers outside 0 to 2 leave the palette unchanged.
void ApplyScriptPalette(TImage* image, int palette)
{
    if (palette == 0)
        image->SetGrayScalePalette();
    else if (palette == 1)
        image->SetBlackBodyPalette();
    else if (palette == 2)
        image->SetRainbowPalette();
}

int ScriptDisplayTypeOfText(const QString& text)
{
    // The position in this table determines the returned type, counted from 1, so reordering
    // changes results. Earlier words win: "Line RGB" gives 3, not 4. Text matching nothing gives
    // 1, as Raster does.
    static const char* const kWords[] = {"Raster", "Surface", "RGB", "Line", "Table", "Argand", "Complex"};
    for (int i = 0; i < 7; ++i)
        if (text.contains(QLatin1String(kWords[i]), Qt::CaseInsensitive))
            return i + 1;
    return 1;
}
