/*
 * Keeps the one set of functions through which rulers are measured and calibrated, starting with
 * those for TLine. Installing another set replaces it as a whole, and AsRuler tests objects
 * against whichever set is current.
 */
#include "imagewindow/RulerCalibration.h"

#include "core/TObject.h"
#include "overlays/lines/TLine.h"

namespace ruler_calibration {

TRulerAccess LineRulers()
{
    TRulerAccess a;
    a.length = [](TObject* o) {
        auto* line = dynamic_cast<TLine*>(o);
        return line ? float(line->Length()) : 0.0f;
    };
    a.setCalibration = [](TObject* o, float xScale, int unit) {
        if (auto* line = dynamic_cast<TLine*>(o))
            line->SetCalibration(xScale, unit);
    };
    a.accepts = [](TObject* o) { return dynamic_cast<TLine*>(o) != nullptr; };
    return a;
}

TRulerAccess gRulerAccess = LineRulers();

} // namespace ruler_calibration

void SetRulerAccess(const TRulerAccess& access)
{
    // Without a length function the other two members passed in are dropped too, so functions of
    // different layers never mix.
    ruler_calibration::gRulerAccess = access.length ? access : ruler_calibration::LineRulers();
}

const TRulerAccess& RulerAccess() { return ruler_calibration::gRulerAccess; }

TObject* AsRuler(TObject* object)
{
    const TRulerAccess& a = ruler_calibration::gRulerAccess;
    if (!object || !a.length || object->GetType() != kRulerKind)
        return nullptr;
    // The kind is checked first, so accepts is asked only about objects of kind 'rulr'; a null
    // accepts lets them through.
    if (a.accepts && !a.accepts(object))
        return nullptr;
    return object;
}
