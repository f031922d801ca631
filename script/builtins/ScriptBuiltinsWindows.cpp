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

// Argument 0 as an existing image, a volume's section or a stack's current image.
TImage* WindowImage(const TScriptArguments& args, const char* function)
{
    TScriptVariable& record = ShownArgument(args, 0);
    if (!IsShownImageType(record.Type(), true))
        BuiltinError(QStringLiteral("Argument %1 to %2 is not an image").arg(record.NameText(), QLatin1String(function)));
    TImage* image = ShownImageOf(record, true);
    if (!image || !image->HasPixels())
        BuiltinError(QStringLiteral("The Image %1 does not exist").arg(record.NameText()));
    return image;
}

void RequireCount(const TScriptArguments& args, int count, const QString& message)
{
    if (args.Count() != count)
        BuiltinError(message);
}

// The variable argument i names, for a result written into it.
TScriptVariable& OutputVariable(const TScriptArguments& args, int i, const char* function)
{
    TScriptVariable* variable = IsComputedArgument(args, i) ? nullptr : args.Variable(i);
    if (!variable)
        BuiltinError(QStringLiteral("Argument %1 to %2 must be a variable").arg(i + 1).arg(QLatin1String(function)));
    return *variable;
}

bool Frame(const TImage* image, QRect* frame)
{
    const auto& services = ScriptWindowServices();
    return image->GetWindow() && services.windowFrame && services.windowFrame(image->GetWindow(), frame);
}

// The window's top-left corner, or its width and height, into two variables;
// without a window they keep their values.
int WindowFrameInto(TScriptBuiltinCall& call, bool size, const char* usage, const char* function)
{
    TScriptArguments& args = call.Arguments(3);
    RequireCount(args, 3, QStringLiteral("Wrong number of arguments to '%1'").arg(QLatin1String(usage)));
    const TImage* image = WindowImage(args, function);
    TScriptVariable& first = OutputVariable(args, 1, function);
    TScriptVariable& second = OutputVariable(args, 2, function);
    QRect frame;
    if (Frame(image, &frame)) {
        first.SetNumber(float(size ? frame.width() : frame.left()));
        second.SetNumber(float(size ? frame.height() : frame.top()));
    }
    return 0;
}

int GetWindowPosition(TScriptBuiltinCall& call)
{
    return WindowFrameInto(call, false, "getwindowposition(image,number,number)", "GetWindowPosition");
}

int GetWindowSize(TScriptBuiltinCall& call)
{
    return WindowFrameInto(call, true, "getwindowsize(image,number,number)", "GetWindowSize");
}

// Window frames are kept on a plausible screen: huge numbers are refused.
int ScreenNumber(const TScriptArguments& args, int i, const char* function, const char* what)
{
    return BuiltinIntInRange(args, i, -100000, 100000, function, what);
}

int SetWindowPosition(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(3);
    RequireCount(args, 3, QStringLiteral("Wrong number of arguments to 'setwindowposition(image,number,number)'"));
    const TImage* image = WindowImage(args, "SetWindowPosition");
    const int left = RoundFloatToInt(float(ScreenNumber(args, 1, "SetWindowPosition", "left")));
    const int top = RoundFloatToInt(float(ScreenNumber(args, 2, "SetWindowPosition", "top")));
    QRect frame;
    if (!Frame(image, &frame))
        return 0;
    // The right and bottom edges stay where they are.
    frame.setLeft(left);
    frame.setTop(top);
    ScriptWindowServices().setWindowFrame(image->GetWindow(), frame);
    return 0;
}

int SetWindowSize(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(3);
    RequireCount(args, 3, QStringLiteral("Wrong number of arguments to 'setwindowsize(image,number,number)'"));
    const TImage* image = WindowImage(args, "SetWindowSize");
    const int width = BuiltinIntInRange(args, 1, 1, 100000, "SetWindowSize", "the width");
    const int height = BuiltinIntInRange(args, 2, 1, 100000, "SetWindowSize", "the height");
    QRect frame;
    if (!Frame(image, &frame))
        return 0;
    frame.setSize(QSize(width, height));
    ScriptWindowServices().setWindowFrame(image->GetWindow(), frame);
    return 0;
}

int SetSelection(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(5);
    RequireCount(args, 5, QStringLiteral("Wrong number of arguments to 'setselection(image,number,number,number,number)'"));
    TImage* image = WindowImage(args, "SetSelection");
    if (image->Height() == 1)
        BuiltinError(QStringLiteral("SetSelection is not implemented on a 1D image"));
    if (!image->GetWindow())
        BuiltinError(QStringLiteral("SetSelection: The Image %1 is not displayed").arg(ShownArgumentName(args, 0)));
    TIntRect r;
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
    TScriptArguments& args = call.Arguments(5);
    RequireCount(args, 5, QStringLiteral("Wrong number of arguments to 'getselection(image,number,number,number,number)'"));
    const TImage* image = WindowImage(args, "GetSelection");
    if (image->Height() == 1)
        BuiltinError(QStringLiteral("GetSelection is not implemented on a 1D image"));
    TScriptVariable* sides[4];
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
    return BuiltinReturnNumber(selection ? 1 : 0);
}

int ExpandSelection(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(1);
    RequireCount(args, 1, QStringLiteral("Wrong number of arguments to 'expandselection(image)'"));
    TImage* image = WindowImage(args, "ExpandSelection");
    if (!image->GetWindow())
        return 0;
    SetWindowSelection(image, TIntRect{0, 0, image->Width(), image->Height()});
    image->Redraw();
    return 0;
}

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
