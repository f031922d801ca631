// The frame of the window showing an image and the window's selection.
#include "core/Rounding.h"
#include "image/TImage.h"
#include "overlays/selections/TSelection.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/builtins/ScriptBuiltinWindowSupport.h"
#include "script/interpreter/ScriptDialogs.h"
#include "script/interpreter/ScriptWindowServices.h"
#include "script/interpreter/TScriptVariable.h"

namespace ScriptBuiltinsWindowsRows {

// The variable argument i names, for a result written into it.
TScriptVariable& OutputVariable(const TScriptArguments& args, int i, const char* function)
{
    // A computed argument counts as having no variable, since a result written into it would be
    // lost to the script. The index is zero-based but the message counts from one, so i = 2 is
    // reported as argument 3.
    TScriptVariable* variable = IsComputedArgument(args, i) ? nullptr : args.Variable(i);
    if (!variable)
        BuiltinError(QStringLiteral("Argument %1 to %2 must be a variable").arg(i + 1).arg(QLatin1String(function)));
    return *variable;
}

// Tells whether a frame could be read. The window is tested first, so the service is never asked
// about a null window; no window, no installed service and a service that reports failure all give
// false, and callers then leave everything as it is.
bool Frame(const TImage* image, QRect* frame)
{
    const auto& services = ScriptWindowServices();
    return image->GetWindow() && services.windowFrame && services.windowFrame(image->GetWindow(), frame);
}

// The window's top-left corner, or its width and height, into two variables;
// without a window they keep their values.
int WindowFrameInto(TScriptBuiltinCall& call, bool size, const char* usage, const char* function)
{
    TScriptArguments& args = BuiltinArguments(call, 3, 3, usage);
    const TImage* image = ExistingShownImage(args, function, true);
    // Both targets are resolved before either is written, so an unusable third argument stops the
    // run with the second still unchanged.
    TScriptVariable& first = OutputVariable(args, 1, function);
    TScriptVariable& second = OutputVariable(args, 2, function);
    QRect frame;
    if (Frame(image, &frame)) {
        // For a frame at left 40, top 60 that is 800 wide and 600 high, the variables receive 40
        // and 60 when size is false, 800 and 600 when it is true.
        first.SetNumber(float(size ? frame.width() : frame.left()));
        second.SetNumber(float(size ? frame.height() : frame.top()));
    }
    return 0;
}

int GetWindowPosition(TScriptBuiltinCall& call)
{
    return WindowFrameInto(call, false, "'getwindowposition(image,number,number)'", "GetWindowPosition");
}

int GetWindowSize(TScriptBuiltinCall& call)
{
    return WindowFrameInto(call, true, "'getwindowsize(image,number,number)'", "GetWindowSize");
}

// Window frames are kept on a plausible screen: huge numbers are refused.
int ScreenNumber(const TScriptArguments& args, int i, const char* function, const char* what)
{
    // Negative values pass, as a window may lie left of or above the screen's origin.
    return BuiltinRoundedIntInRange(args, i, -100000, 100000, function, what);
}

int SetWindowPosition(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 3, 3, "'setwindowposition(image,number,number)'");
    const TImage* image = ExistingShownImage(args, "SetWindowPosition", true);
    const int left = ScreenNumber(args, 1, "SetWindowPosition", "left");
    const int top = ScreenNumber(args, 2, "SetWindowPosition", "top");
    QRect frame;
    // The numbers have been checked by now, so a bad argument is reported even when there is no
    // window to move.
    if (!Frame(image, &frame))
        return 0;
    // The right and bottom edges stay where they are.
    frame.setLeft(left);
    // QRect's edge setters change the extent: a frame with left 100 and width 400 that gets left
    // 150 ends up 350 wide.
    frame.setTop(top);
    ScriptWindowServices().setWindowFrame(image->GetWindow(), frame);
    return 0;
}

int SetWindowSize(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 3, 3, "'setwindowsize(image,number,number)'");
    const TImage* image = ExistingShownImage(args, "SetWindowSize", true);
    // The lower limit of 1 keeps an empty or negative size from reaching the window.
    const int width = BuiltinRoundedIntInRange(args, 1, 1, 100000, "SetWindowSize", "the width");
    const int height = BuiltinRoundedIntInRange(args, 2, 1, 100000, "SetWindowSize", "the height");
    QRect frame;
    if (!Frame(image, &frame))
        return 0;
    // The top-left corner stays fixed here and the right and bottom edges move, the reverse of
    // SetWindowPosition.
    frame.setSize(QSize(width, height));
    ScriptWindowServices().setWindowFrame(image->GetWindow(), frame);
    return 0;
}

int SetSelection(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 5, 5, "'setselection(image,number,number,number,number)'");
    TImage* image = ExistingShownImage(args, "SetSelection", true);
    if (image->Height() == 1)
        BuiltinError(QStringLiteral("SetSelection is not implemented on a 1D image"));
    // A missing window is an error here, whereas ExpandSelection quietly does nothing.
    if (!image->GetWindow())
        BuiltinError(QStringLiteral("SetSelection: The Image %1 is not displayed").arg(ShownArgumentName(args, 0)));
    TIntRect r;
    // Scripts pass top before left and bottom before right, the order in which GetSelection hands
    // the sides back.
    r.top = RoundFloatToInt(BuiltinFiniteNumber(args, 1, "SetSelection", "top"));
    r.left = RoundFloatToInt(BuiltinFiniteNumber(args, 2, "SetSelection", "left"));
    r.bottom = RoundFloatToInt(BuiltinFiniteNumber(args, 3, "SetSelection", "bottom"));
    r.right = RoundFloatToInt(BuiltinFiniteNumber(args, 4, "SetSelection", "right"));
    SetWindowSelection(image, r);
    image->Redraw();
    return 0;
}

int GetSelection(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 5, 5, "'getselection(image,number,number,number,number)'");
    const TImage* image = ExistingShownImage(args, "GetSelection", true);
    if (image->Height() == 1)
        BuiltinError(QStringLiteral("GetSelection is not implemented on a 1D image"));
    TScriptVariable* sides[4];
    // Argument 0 is the image, hence i + 1. All four targets are resolved before the first write,
    // so a failure leaves none of them half updated.
    for (int i = 0; i < 4; ++i)
        sides[i] = &OutputVariable(args, i + 1, "GetSelection");
    const TSelection* selection = ShownSelection(image);
    TDoubleRect r{0.0, 0.0, double(image->Height()), double(image->Width())};
    if (selection)
        r = selection->ObjectRect();
    sides[0]->SetNumber(float(r.top));
    sides[1]->SetNumber(float(r.left));
    sides[2]->SetNumber(float(r.bottom));
    sides[3]->SetNumber(float(r.right));
    // The four variables are written even without a selection, from the default rectangle, so this
    // 1 or 0 is how a script tells a real selection from the default.
    return BuiltinReturnNumber(selection ? 1 : 0);
}

int ExpandSelection(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "'expandselection(image)'");
    TImage* image = ExistingShownImage(args, "ExpandSelection", true);
    if (!image->GetWindow())
        return 0;
    SetWindowSelection(image, TIntRect{0, 0, image->Width(), image->Height()});
    image->Redraw();
    return 0;
}

// Script names are spelled in lower case here, each paired with its handler; a new handler in this
// namespace needs a row too.
const ScriptBuiltinHandlerRow kRows[] = {
    {"getwindowposition", GetWindowPosition},
    {"getwindowsize", GetWindowSize},
    {"setwindowposition", SetWindowPosition},
    {"setwindowsize", SetWindowSize},
    {"setselection", SetSelection},
    {"getselection", GetSelection},
    {"expandselection", ExpandSelection},
};

} // namespace ScriptBuiltinsWindowsRows

ScriptBuiltinFamily ScriptBuiltinsWindows() { return ScriptBuiltinsWindowsRows::kRows; }
