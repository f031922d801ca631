#include "imagewindow/RulerCalibration.h"

#include "core/TObject.h"

namespace {
TRulerAccess gRulerAccess;
}

void SetRulerAccess(const TRulerAccess& access) { gRulerAccess = access; }
const TRulerAccess& RulerAccess() { return gRulerAccess; }

TObject* AsRuler(TObject* object)
{
    if (!object || !gRulerAccess.length || object->GetType() != kRulerKind)
        return nullptr;
    return object;
}
