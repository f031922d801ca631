// Showing images and volumes, the kind of display they get, redrawing and
// closing. An image a window shows belongs to the window: no built-in here
// frees it while the window is open.
#include "core/Alerts.h"
#include "core/Rounding.h"
#include "image/TImage.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/builtins/ScriptBuiltinWindowSupport.h"
#include "script/interpreter/ScriptWindowServices.h"
#include "script/interpreter/ScriptImageSupport.h"
#include "script/interpreter/TScriptVariable.h"
#include "stack/TImage3D.h"

namespace ScriptBuiltinsDisplayRows {

// A name counts as untitled when it is empty or contains "untitled" anywhere in any letter case,
// so both "Untitled 3" and "my UNTITLED scan" match. Display relies on this to decide whether the
// script's variable name may replace the object's own name.
bool IsUntitled(const QString& name)
{
    return name.isEmpty() || name.contains(QLatin1String("untitled"), Qt::CaseInsensitive);
}

// A computed image or volume now shown belongs to its window.
void HandOverToWindow(TScriptVariable& record, bool computed, const TObject* shown)
{
    // The record lets go only when three things hold together. The value was computed, so no
    // script variable still needs it; a window really opened, otherwise the record must go on
    // holding the object or nothing would; and the record is not a reference. Callers pass the
    // object pointer separately because the record may be empty afterwards.
    if (computed && shown && shown->GetWindow() && !record.IsReference())
        record.ReleaseValue();
}

// The record's type picks the image branch or the volume branch, and each returns by itself. The
// checks lean on BuiltinError not returning: the lines after them use the pointer without testing
// it again.
int Display(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(1);
    if (args.Count() != 1)
        BuiltinError(QStringLiteral("Wrong number of arguments to ShowImage(image)"));
    TScriptVariable& record = ShownArgument(args, 0);
    const QString name = record.NameText();
    if (IsImageType(record.Type())) {
        TImage* image = record.HoldsValue() ? record.Image() : nullptr;
        if (!image || !image->HasPixels())
            BuiltinError(QStringLiteral("The Image %1 does not exist").arg(name));
        // Naming comes before Display so that the window opens on an object that already carries
        // the variable's name. A name that is not untitled is kept, so showing the image "gold"
        // through a variable a leaves it "gold".
        if (IsUntitled(image->GetName()))
            image->SetName(name);
        image->Display();
        if (image->GetWindow())
            RefreshShownImage(image);
        // This comes last because it can empty the record, and nothing may read the image through
        // the record after that.
        HandOverToWindow(record, IsComputedArgument(args, 0), image);
        return 0;
    }
    if (IsVolumeType(record.Type())) {
        // A volume is only required to exist; unlike an image it is not asked whether it has
        // pixels.
        TImage3D* volume = record.HoldsValue() ? record.Image3D() : nullptr;
        if (!volume)
            BuiltinError(QStringLiteral("The 3D Image %1 does not exist").arg(name));
        if (IsUntitled(volume->GetName()))
            volume->SetName(name);
        volume->Display();
        // The section image is reset first and then looked up again through the record, so the
        // redraw reaches the section that belongs to the volume as it is now. Both steps need the
        // record to hold its value still, which is why the hand-over follows them.
        if (volume->GetWindow()) {
            volume->ResetSectionImage();
            if (TImage* section = ShownImageOf(record, true))
                section->Redraw();
        }
        HandOverToWindow(record, IsComputedArgument(args, 0), volume);
        return 0;
    }
    // Both branches above have returned, so whatever arrives here is neither an image nor a
    // volume.
    BuiltinError(QStringLiteral("Argument %1 to showimage is not an image").arg(name));
}

// The image of argument 0 for the built-ins that take exactly `count`
// arguments; messages as each built-in words them.
TImage* RequiredImage(TScriptArguments& args, int count, const QString& countMessage, const char* function,
                      bool volumesAndStacks = false)
{
    // The count is tested before ExistingShownImage looks at argument 0, so a call with no
    // arguments gets the count message instead of reaching for an argument that is not there.
    if (args.Count() != count)
        BuiltinError(countMessage);
    return ExistingShownImage(args, function, volumesAndStacks);
}

// Works like Display for an image, but volumes are refused and an untitled image keeps its name.
// Both coordinates are read before anything is shown, so a bad y does not leave a window open at a
// half-valid position.
int DisplayAt(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(3);
    if (args.Count() != 3)
        BuiltinError(QStringLiteral("Wrong number of arguments to DisplayAt(image,number,number)"));
    TScriptVariable& record = ShownArgument(args, 0);
    if (!IsImageType(record.Type()))
        BuiltinError(QStringLiteral("Argument %1 to DisplayAt is not an image").arg(record.NameText()));
    TImage* image = record.HoldsValue() ? record.Image() : nullptr;
    if (!image || !image->HasPixels())
        AlertAndStop(QStringLiteral("%1 is not an image").arg(record.NameText()));
    const float x = BuiltinFiniteNumber(args, 1, "DisplayAt", "x");
    const float y = BuiltinFiniteNumber(args, 2, "DisplayAt", "y");
    image->DisplayAt(RoundFloatToInt(x), RoundFloatToInt(y));
    if (image->GetWindow())
        RefreshShownImage(image);
    HandOverToWindow(record, IsComputedArgument(args, 0), image);
    return 0;
}

// Accepts real images with more than one row. The script's image keeps its own display type and
// window, because all changes are made to a copy.
int Surface(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(1);
    if (args.Count() != 1)
        BuiltinError(QStringLiteral("Wrong number of arguments to Surface(Image)"));
    TScriptVariable& record = ShownArgument(args, 0);
    if (record.Type() != kScriptImage)
        BuiltinError(QStringLiteral("Argument %1 to Surface is not a real image").arg(record.NameText()));
    const TImage* image = record.HoldsValue() ? record.Image() : nullptr;
    if (!image || !image->HasPixels())
        AlertAndStop(QStringLiteral("The Image %1 does not exist").arg(record.NameText()));
    // The variable's type was tested above, but the image it holds is asked as well, since the
    // object itself can be complex whatever the variable's type says.
    if (image->IsComplex())
        BuiltinError(QStringLiteral("Argument %1 to Surface is not a real image").arg(record.NameText()));
    if (image->Height() == 1)
        BuiltinError(QStringLiteral("Surface is not implemented on a 1D image"));
    // The surface view plots a copy and owns it.
    auto* copy = new TImage(*image);
    // The type is set before Display so that the copy is shown as a surface from the start.
    copy->SetDisplayType(kSurfaceDisplay);
    copy->Display();
    // Without a window the copy has no owner: no record refers to it, so it must be freed here.
    if (!copy->GetWindow())
        delete copy;
    return 0;
}

// The display type a mode gives an image; 0 for none.
int DisplayTypeForMode(int mode, bool complex)
{
    // The modes are script numbers, not display constants. Mode 4 follows the pixel type, giving a
    // complex image the same display as mode 7, while 6 and 7 give a real image nothing. Mode 3
    // and unknown numbers also end as 0, which SetDisplayType treats as "change nothing".
    switch (mode) {
    case 1: return kRasterDisplay;
    case 2: return kSurfaceDisplay;
    case 4: return complex ? kComplexLinePlotDisplay : kLinePlotDisplay;
    case 5: return kTableDisplay;
    case 6: return complex ? kArgandDisplay : 0;
    case 7: return complex ? kComplexLinePlotDisplay : 0;
    default: return 0;
    }
}

// Turns a text or a number into a mode, the mode into a display type, and then either stores the
// type on an image without a window or has the open window shown anew. An unusable mode ends
// quietly with 0 and leaves the image as it was.
int SetDisplayType(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(2);
    TImage* image = RequiredImage(args, 2, QStringLiteral("Wrong number of arguments to 'SetDisplayType(image,number)'"),
                                  "SetDisplayType");
    int mode = 1;
    if (args[1].Type() == kScriptString) {
        mode = ScriptDisplayTypeOfText(BuiltinString(args, 1, "SetDisplayType"));
    } else {
        const float m = BuiltinFiniteNumber(args, 1, "SetDisplayType", "the display type");
        // The size test comes before the cast because converting a float outside the int range is
        // undefined. The cast drops the fraction, so 2.9 gives mode 2, and 5000000 becomes 0,
        // which selects no type.
        mode = std::abs(m) < 1e6f ? int(m) : 0;
    }
    if (mode == kRGBDisplay) {
        AppendToLog("The mode RGB is currently unsupported\n");
        return 0;
    }
    const int type = DisplayTypeForMode(mode, image->IsComplex());
    if (!type)
        return 0;
    if (!image->GetWindow()) {
        image->SetDisplayType(type);
        if (mode == 4) { // only a line plot opens a window; mode 7 just sets the type
            // The type must already be set when the plot opens. A computed image then passes to
            // the new window; in the other modes no window opens here, so the record keeps it.
            image->Display();
            HandOverToWindow(ShownArgument(args, 0), IsComputedArgument(args, 0), image);
        }
        return 0;
    }
    // An image already in a window takes this path for each valid mode, not just for line plots.
    ReshowInDisplayType(image, type, ShownArgument(args, 0));
    return 0;
}

int DisplayOnLogScale(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(2);
    TImage* image = RequiredImage(
        args, 2, QStringLiteral("Wrong number of arguments to 'displayonlogscale(image,number)'"), "DisplayOnLogScale");
    // The number is rounded before it is compared with 0, so 0.2 switches the flag off while 1 and
    // -1 both switch it on. The flag is stored even when no window shows the image.
    image->SetFourier(RoundFloatToInt(BuiltinFiniteNumber(args, 1, "DisplayOnLogScale", "the flag")) != 0);
    if (image->GetWindow())
        RefreshShownImage(image);
    return 0;
}

// The argument must be an existing image with pixels, but it need not be shown: without a window
// the call does nothing and reports no error.
int UpdateImage(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(1);
    if (args.Count() != 1)
        BuiltinError(QStringLiteral("Wrong number of arguments to UpdateImage(image)"));
    TScriptVariable& record = ShownArgument(args, 0);
    if (!IsImageType(record.Type()))
        BuiltinError(QStringLiteral("Argument %1 to UpdateImage is not an image").arg(record.NameText()));
    TImage* image = record.HoldsValue() ? record.Image() : nullptr;
    if (!image || !image->HasPixels())
        AlertAndStop(QStringLiteral("The Image %1 does not exist").arg(record.NameText()));
    if (image->GetWindow())
        RefreshShownImage(image);
    return 0;
}

// The image variable argument 0 names (computed values are refused).
TScriptVariable& ImageVariable(const TScriptArguments& args, const char* function, bool volumes)
{
    // A computed value has no variable that could forget its object, so it is refused whatever its
    // type. Callers must have checked that argument 0 exists, since its type is read here without
    // a count test.
    TScriptVariable* variable = IsComputedArgument(args, 0) ? nullptr : &ShownArgument(args, 0);
    const int type = variable ? variable->Type() : args[0].Type();
    if (!variable || !(IsImageType(type) || (volumes && IsVolumeType(type))))
        BuiltinError(QStringLiteral("Argument %1 to %2 is not an image").arg(ShownArgumentName(args, 0), QLatin1String(function)));
    return *variable;
}

// The window showing the variable's image or volume closes as its Close
// command closes it (a modified image offers to be saved) and the variable
// forgets the object. What a window still shows (its closing is deferred, or
// the user kept it open) stays the window's; the rest is freed.
void CloseAndForget(TScriptVariable& variable)
{
    // Type and temporary flag are noted before the variable is cleared and put back at the end, so
    // the script can go on using the variable as the same kind, now empty.
    const int type = variable.Type();
    const bool temporary = variable.IsTemporary();
    TImage* image = IsImageType(type) && variable.HoldsValue() ? variable.Image() : nullptr;
    TObject* shown = image;
    if (IsVolumeType(type) && variable.HoldsValue())
        shown = variable.Image3D();
    if (shown && shown->GetWindow()) {
        const auto& services = ScriptWindowServices();
        // The asking close is a service that may not be set. Without it only an image's window is
        // closed directly; a volume's window stays open and the volume is left to it further down.
        if (services.closeWindowAsking) {
            services.closeWindowAsking(shown->GetWindow());
        } else if (image) {
            image->CloseWindow(); // the window lets go of the image
            if (variable.IsReference())
                delete static_cast<TImage*>(variable.ReleaseValue()); // nothing else holds it now
        }
    }
    // HoldsValue is tested first for a reason: the reference case above may have deleted the
    // object, and then shown must not be followed. The window is asked for again because the close
    // may have been deferred or declined.
    if (variable.HoldsValue() && shown && shown->GetWindow())
        variable.ReleaseValue(); // still shown: the window keeps it
    ClearScriptVariable(variable); // frees only what no window shows
    variable.SetType(type);
    variable.SetTemporary(temporary);
}

int CloseImage(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(1);
    if (args.Count() != 1)
        BuiltinError(QStringLiteral("Wrong number of arguments to CloseImage(Image)"));
    TScriptVariable& variable = ImageVariable(args, "CloseImage", false);
    const TImage* image = variable.HoldsValue() ? variable.Image() : nullptr;
    if (image && image->GetWindow()) // an image in no window is left alone
        CloseAndForget(variable);
    return 0;
}

// Unlike CloseImage this also takes volumes, and it empties the variable even when no window shows
// the object.
int Delete(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(2);
    if (args.Count() < 1)
        BuiltinError(QStringLiteral("Wrong number of arguments to DeleteImage(Image [,number askToSave = 0 (false)])"));
    TScriptVariable& variable = ImageVariable(args, "DeleteImage", true);
    const bool askToSave = args.Count() == 2 && BuiltinNumber(args, 1) == 1.0f;
    // The modified flag is overwritten in both directions. With 1 as second argument even an
    // untouched image counts as modified and the close offers to save it; with the argument left
    // out or any other number, edits are dropped without a question. Volumes keep their flag.
    if (IsImageType(variable.Type()) && variable.HoldsValue() && variable.Image())
        variable.Image()->SetModified(askToSave);
    CloseAndForget(variable);
    return 0;
}

int PrintImage(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(1);
    if (args.Count() != 1)
        BuiltinError(QStringLiteral("Wrong number of arguments to PrintImage(Image) "));
    if (!IsImageType(ShownArgument(args, 0).Type()))
        BuiltinError(QStringLiteral("Argument %1 to PrintImage is not an image").arg(ShownArgumentName(args, 0)));
    return 0;
}

// Accepted for old scripts; there is nothing to make or read.
int NoValue(TScriptBuiltinCall& call)
{
    call.Arguments(0);
    return 0;
}

// Script names are in lower case. Some messages use another name than the row: display reports as
// ShowImage and delete as DeleteImage.
const ScriptBuiltinHandlerRow kRows[] = {
    {"display", Display},
    {"displayat", DisplayAt},
    {"surface", Surface},
    {"setdisplaytype", SetDisplayType},
    {"displayonlogscale", DisplayOnLogScale},
    {"updateimage", UpdateImage},
    {"closeimage", CloseImage},
    {"delete", Delete},
    {"printimage", PrintImage},
    {"createimagefromdisplay", NoValue},
};

} // namespace ScriptBuiltinsDisplayRows

// The table lives as long as the program, so the returned family may refer to the rows directly.
ScriptBuiltinFamily ScriptBuiltinsDisplay() { return ScriptBuiltinsDisplayRows::kRows; }
