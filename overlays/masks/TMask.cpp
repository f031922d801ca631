#include "overlays/masks/TMask.h"

#include "core/TMessage.h"

TMask::TMask(MaskKind kind) : fMaskKind(kind) { SetType(kMaskKind); }

void TMask::NotifyChanged()
{
    TMessage message(kChangedCode);
    BroadcastMessage(message);
}
