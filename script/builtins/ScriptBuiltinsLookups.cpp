// Images open in windows found by the front window, a name or a window tag.
// What is found is handed out by reference: the window keeps owning it.
#include "core/Rounding.h"
#include "image/TImage.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/builtins/ScriptBuiltinWindowSupport.h"
#include "script/interpreter/ScriptWindowServices.h"
#include "script/interpreter/TScriptVariable.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include <QFileInfo>

namespace ScriptBuiltinsLookupsRows {

// Finds images open in windows for a script: the front one, one with a given name or tag, or two
// that the user picks. The lists come from hooks in ScriptWindowServices(): GetFrontImage looks at
// the shown images, while searches by name and tag go through FindableImages. A one-argument
// search hands its image to ReturnReference as the call's result. With a variable as argument,
// ImageVariable checks it first, the image is put into it, and the numeric result tells of
// success. Failure is not uniform: some forms stop the script and others answer 0.
std::vector<TImage*> ShownImages()
{
    const auto& services = ScriptWindowServices();
    return services.shownImages ? services.shownImages() : std::vector<TImage*>{};
}

// Graph and table windows hold images too: names and tags reach them.
std::vector<TImage*> FindableImages()
{
    // Without its own hook the wider list falls back on the shown images, so look-ups still work,
    // over fewer windows.
    const auto& services = ScriptWindowServices();
    return services.findableImages ? services.findableImages() : ShownImages();
}

// By its name or the name of the file it came from, letter case ignored
// (the image windows' own look-up by name ignores case, and scripts share it).
TImage* FindImageByName(const QString& name)
{
    // The first match in list order wins when several images share a name. The file name counts
    // with its suffix: an image from run1.tif is found as "RUN1.TIF" but not as "run1". Images
    // without a path are kept out of the file test, as an empty file name would match an empty
    // search text.
    for (TImage* image : FindableImages())
        if (image->GetName().compare(name, Qt::CaseInsensitive) == 0
            || (!image->GetFilePath().isEmpty()
                && QFileInfo(image->GetFilePath()).fileName().compare(name, Qt::CaseInsensitive) == 0))
            return image;
    return nullptr;
}

// By the window's tag: the first 7 characters of the text, upper-cased.
TImage* FindImageByTag(const QString& tag)
{
    const auto& services = ScriptWindowServices();
    if (!services.windowTag)
        return nullptr;
    // "a12" becomes "A12" and "abcdefgh" becomes "ABCDEFG". The window's tag is compared as it
    // stands, so one with lower-case letters or more than 7 characters cannot match.
    const QString wanted = tag.left(7).toUpper();
    for (TImage* image : FindableImages())
        if (services.windowTag(image->GetWindow()) == wanted)
            return image;
    return nullptr;
}

// Callers use the image pointer straight after their null test, so they depend on this not
// returning.
[[noreturn]] void NotFound(const QString& what) { AlertAndStop(QStringLiteral("The image '%1' does not exist").arg(what)); }

TScriptVariable& ImageVariable(const TScriptArguments& args, int i, const char* function)
{
    // A computed argument has no variable behind it. The reference returned is the script's own
    // variable, so what a caller puts into it is what the script sees.
    TScriptVariable* variable = IsComputedArgument(args, i) ? nullptr : args.Variable(i);
    if (!variable || !IsImageType(variable->Type()))
        BuiltinError(QStringLiteral("Argument %1 to %2 is not an image variable").arg(ShownArgumentName(args, i), QLatin1String(function)));
    return *variable;
}

int ReturnReference(TImage* image)
{
    // The image must not be null, since its type is read here. The type is set after the reference
    // so that a complex image is marked as one, and the 1 returned goes with a filled
    // ScriptResult().
    ScriptResult().ReferenceImage(image);
    ScriptResult().SetType(image->IsComplex() ? kScriptComplexImage : kScriptImage);
    return 1;
}

int GetFrontImage(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(1);
    const std::vector<TImage*> shown = ShownImages();
    // The first entry of the list is taken as the front image, so the hook has to deliver the
    // front window first.
    TImage* front = shown.empty() ? nullptr : shown.front();
    // A dynamic_cast of null gives null, so this works without a front image; the stack is asked
    // for through a member and needs the test.
    auto* section = dynamic_cast<TSectionImage*>(front);
    TImageStack* stack = front ? front->GetOwningStack() : nullptr;
    if (args.Count() == 0) {
        if (!front)
            BuiltinError(QStringLiteral("No (or undefined) front image window"));
        // Without an argument the window decides what is returned. A section of a volume gives the
        // volume, an image in a stack gives the stack, and what remains gives the plain image, so
        // the order of these tests matters.
        if (section && section->GetVolume()) {
            ScriptResult().ReferenceImage3D(section->GetVolume());
            return 1;
        }
        if (stack) {
            ScriptResult().ReferenceImageStack(stack);
            return 1;
        }
        return ReturnReference(front);
    }
    TScriptVariable* variable = IsComputedArgument(args, 0) ? nullptr : args.Variable(0);
    if (!variable)
        BuiltinError(QStringLiteral("Invalid argument to GetFrontImage(Image)"));
    // With an argument the variable's type decides what is fetched, and a front image of the wrong
    // kind is an error. The type is saved before the variable is cleared and set again afterwards,
    // so with no front image it ends up empty but of the same kind.
    const int type = variable->Type();
    if (IsImageType(type)) {
        if (!front) {
            ClearScriptVariable(*variable);
            variable->SetType(type);
            return BuiltinReturnNumber(0);
        }
        variable->SetImage(front);
    } else if (IsVolumeType(type)) {
        // After this test and the next, the section and its volume are both known to exist, which
        // the dereference below relies on.
        if (front && !(section && section->GetVolume()))
            BuiltinError(QStringLiteral("Front Image is not a 3D image"));
        if (!front) {
            ClearScriptVariable(*variable);
            variable->SetType(type);
            return BuiltinReturnNumber(0);
        }
        // The variable adopts a new TImage3D built from the volume, whereas the form without an
        // argument refers to the window's volume itself.
        variable->AdoptImage3D(new TImage3D(*section->GetVolume(), nullptr));
    } else if (type == kScriptImageStack) {
        if (front && !stack)
            BuiltinError(QStringLiteral("Front Image is not an ImageStack"));
        if (!front) {
            ClearScriptVariable(*variable);
            variable->SetType(type);
            return BuiltinReturnNumber(0);
        }
        variable->SetImageStack(stack);
    } else {
        BuiltinError(QStringLiteral("Invalid argument to GetFrontImage(Image or Image3D or ImageStack)"));
    }
    return BuiltinReturnNumber(1);
}

int GetNamedImage(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(2);
    if (args.Count() == 1) {
        const QString name = BuiltinString(args, 0, "GetNamedImage");
        TImage* image = FindImageByName(name);
        if (!image)
            NotFound(name);
        return ReturnReference(image);
    }
    if (args.Count() != 2)
        BuiltinError(QStringLiteral("Wrong number of arguments to getnamedimage(image,string) or getnamedimage(string)'"));
    TScriptVariable& variable = ImageVariable(args, 0, "GetNamedImage");
    TImage* image = FindImageByName(BuiltinString(args, 1, "GetNamedImage"));
    // In this form a missing image answers 0 and leaves the variable alone, so a script can test
    // for it; the one-argument form stops instead.
    if (!image)
        return BuiltinReturnNumber(0);
    variable.ReferenceImage(image);
    return BuiltinReturnNumber(1);
}

// A window number n gives the tag "A<n>"; a text is the tag itself.
QString TagOf(const TScriptArguments& args, int i, const char* function)
{
    if (args[i].Type() == kScriptString)
        return BuiltinString(args, i, function);
    return QStringLiteral("A%1").arg(BuiltinRoundedIntInRange(args, i, 0, 1000000, function, "the window number"));
}

int TaggedImage(TScriptBuiltinCall& call, bool textTagOnly, const char* function)
{
    TScriptArguments& args = call.Arguments(2);
    if (args.Count() == 1) {
        const QString tag = TagOf(args, 0, function);
        TImage* image = FindImageByTag(tag);
        if (!image)
            NotFound(tag);
        return ReturnReference(image);
    }
    if (args.Count() != 2)
        BuiltinError(QStringLiteral("Wrong number of arguments to getnumberedimage(image,number) or getnumberedimage(number)'"));
    TScriptVariable& variable = ImageVariable(args, 0, function);
    // The text rule applies to the two-argument form. With a single argument TagOf takes a number
    // or a text for either caller.
    if (textTagOnly && args[1].Type() != kScriptString)
        AlertAndStop(QStringLiteral("Second argument is not of type STRING"));
    const QString tag = TagOf(args, 1, function);
    TImage* image = FindImageByTag(tag);
    // Unlike GetNamedImage, a tag that is not found stops the script even when a variable was
    // given.
    if (!image)
        NotFound(tag);
    variable.ReferenceImage(image);
    return BuiltinReturnNumber(1);
}

int GetNumberedImage(TScriptBuiltinCall& call) { return TaggedImage(call, false, "GetNumberedImage"); }

int GetImageWithTag(TScriptBuiltinCall& call) { return TaggedImage(call, true, "GetImageWithTag"); }

int DoesImageExist(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(1);
    if (args.Count() != 1)
        BuiltinError(QStringLiteral("Wrong number of arguments to DoesImageExist(String)"));
    // The look-up is the one GetNamedImage uses, so file names and letter case count the same way
    // in both.
    return BuiltinReturnNumber(FindImageByName(BuiltinString(args, 0, "DoesImageExist")) ? 1 : 0);
}

int ChooseTwo(TScriptArguments& args, int first, const QString& prompt, const QString& title, const char* function)
{
    // The variables sit at first and first + 1; the callers have checked the argument count, so
    // both exist.
    TScriptVariable& a = ImageVariable(args, first, function);
    TScriptVariable& b = ImageVariable(args, first + 1, function);
    // Images the variables already hold are offered as the starting choice. The hook gets the
    // addresses of these pointers and can replace them.
    TImage* one = a.HoldsValue() ? a.Image() : nullptr;
    TImage* two = b.HoldsValue() ? b.Image() : nullptr;
    const auto& services = ScriptWindowServices();
    // Both images must be there before either variable is touched, so the two change together or
    // not at all.
    if (!services.askTwoImages || !services.askTwoImages(prompt, title, &one, &two) || !one || !two)
        return BuiltinReturnNumber(0);
    a.ReferenceImage(one);
    b.ReferenceImage(two);
    return BuiltinReturnNumber(1);
}

int GetTwoImages(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(2);
    if (args.Count() != 2)
        BuiltinError(QStringLiteral("Wrong number of arguments to GetTwoImages"));
    return ChooseTwo(args, 0, QString(), QString(), "GetTwoImages");
}

int GetTwoImagesWithPrompt(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(4);
    if (args.Count() != 4)
        BuiltinError(QStringLiteral("Wrong number of arguments to GetTwoImagesWithPrompt"));
    const QString prompt = BuiltinString(args, 0, "GetTwoImagesWithPrompt");
    const QString title = BuiltinString(args, 1, "GetTwoImagesWithPrompt");
    // The prompt and title take places 0 and 1, so the variables start at 2.
    return ChooseTwo(args, 2, prompt, title, "GetTwoImagesWithPrompt");
}

const ScriptBuiltinHandlerRow kRows[] = {
    {"getfrontimage", GetFrontImage},
    {"getnamedimage", GetNamedImage},
    {"getnumberedimage", GetNumberedImage},
    {"getimagewithtag", GetImageWithTag},
    {"doesimageexist", DoesImageExist},
    {"gettwoimages", GetTwoImages},
    {"gettwoimageswithprompt", GetTwoImagesWithPrompt},
};

} // namespace ScriptBuiltinsLookupsRows

ScriptBuiltinFamily ScriptBuiltinsLookups() { return ScriptBuiltinsLookupsRows::kRows; }
