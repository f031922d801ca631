/*
 * Finds what belongs to an image's window: its selection, peak list and lattice, and swaps in a
 * new peak list. The look-ups go from image to window to display object and give null or false
 * when a link is absent. To reach that window, a script argument must first be resolved to the
 * image its variable holds.
 */
#include "script/builtins/ScriptBuiltinPeakSupport.h"
#include "core/RectConversions.h"
#include "core/TObjectHost.h"
#include "core/TOwnerList.h"
#include "image/TImage.h"
#include "peaks/PeakDisplayHooks.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakList.h"
#include "script/interpreter/ScriptMembers.h"
#include "script/interpreter/TScriptVariable.h"

bool WindowSelection(TObjectHost* window, TDoubleRect* selection, TIntRect* pixels)
{
    const auto& hooks = PeakDisplayHooks();
    // The hook may not be installed, which counts as no selection; pixels is then left untouched.
    if (!window || !hooks.hostSelectionRect || !hooks.hostSelectionRect(window, selection))
        return false;
    *pixels = DoubleRectToIntRect(*selection);
    return true;
}

TPeakList* WindowPeakList(const TImage* image)
{
    TObjectHost* window = image ? image->GetWindow() : nullptr;
    // The cast gives null if the object found under this kind is of another class.
    return window ? dynamic_cast<TPeakList*>(window->FindDisplayObject(TPeakList::kPeakListKind)) : nullptr;
}

TLattice* WindowLattice(const TImage* image)
{
    TObjectHost* window = image ? image->GetWindow() : nullptr;
    return window ? dynamic_cast<TLattice*>(window->FindDisplayObject(TLattice::kLatticeKind)) : nullptr;
}

// The image must have a window. The old list goes first, so that WindowPeakList finds the new one
// afterwards.
void PutPeakListInWindow(TImage* image, TPeakList* list)
{
    TObjectHost* window = image->GetWindow();
    // The old list leaves with its marker, colour and range; the new one is
    // drawn as any new list. Its display list destroys it; a host that keeps
    // no owner list keeps one list, which goes instead.
    if (TPeakList* old = WindowPeakList(image)) {
        if (TOwnerList* owner = old->GetOwnerList())
            owner->Remove(old);
        else
            window->RemoveDisplayObjectsOfKind(TPeakList::kPeakListKind);
    }
    window->AddDisplayObject(list);
    image->Redraw();
}

TImage* ArgumentImageInPlace(const TScriptArguments& args, int i)
{
    const TScriptVariable* named = args.Variable(i);
    // The variable's image is taken when the names agree and the name is not "arg", the mark of a
    // computed value.
    if (named && IsImageType(named->Type()) && args[i].NameText() == named->NameText()
        && args[i].NameText() != QLatin1String("arg"))
        return named->Image();
    return IsImageType(args[i].Type()) ? args[i].Image() : nullptr;
}

QString ScriptArgumentName(const TScriptArguments& args, int i)
{
    const TScriptVariable* named = args.Variable(i);
    return named ? named->NameText() : args[i].NameText();
}
