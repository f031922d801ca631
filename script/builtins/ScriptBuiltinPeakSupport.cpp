#include "script/builtins/ScriptBuiltinPeakSupport.h"
#include "core/RectConversions.h"
#include "core/TObjectHost.h"
#include "image/TImage.h"
#include "peaks/PeakDisplayHooks.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakList.h"
#include "script/interpreter/ScriptMembers.h"
#include "script/interpreter/TScriptVariable.h"

bool WindowSelection(TObjectHost* window, TDoubleRect* selection, TIntRect* pixels)
{
    const auto& hooks = PeakDisplayHooks();
    if (!window || !hooks.hostSelectionRect || !hooks.hostSelectionRect(window, selection))
        return false;
    *pixels = DoubleRectToIntRect(*selection);
    return true;
}

TPeakList* WindowPeakList(const TImage* image)
{
    TObjectHost* window = image ? image->GetWindow() : nullptr;
    return window ? dynamic_cast<TPeakList*>(window->FindDisplayObject(TPeakList::kPeakListKind)) : nullptr;
}

TLattice* WindowLattice(const TImage* image)
{
    TObjectHost* window = image ? image->GetWindow() : nullptr;
    return window ? dynamic_cast<TLattice*>(window->FindDisplayObject(TLattice::kLatticeKind)) : nullptr;
}

void PutPeakListInWindow(TImage* image, TPeakList* list)
{
    TObjectHost* window = image->GetWindow();
    if (TPeakList* old = WindowPeakList(image)) {
        old->RemoveAllPeaks();
        old->minima = list->minima;
        // AddPeak pushes at the head: from the tail keeps the order.
        for (int m = list->GetCount() - 1; m >= 0; --m)
            old->AddPeak(list->GetPeak(m));
        delete list;
    } else {
        window->AddDisplayObject(list);
    }
    image->Redraw();
}

TImage* ArgumentImageInPlace(const TScriptArguments& args, int i)
{
    const TScriptVariable* named = args.Variable(i);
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
