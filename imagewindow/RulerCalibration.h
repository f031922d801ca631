#pragma once
// How the image window reaches a ruler object (kind 'rulr'): by default the
// rulers of the line layer (TLine of kind 'rulr'); another object layer may
// install its own two functions instead.
#include <cstdint>

class TObject;

struct TRulerAccess {
    // The ruler's length in image pixels.
    float (*length)(TObject* ruler) = nullptr;
    // The ruler keeps its own copy of the calibration it reports lengths in.
    void (*setCalibration)(TObject* ruler, float xScale, int unit) = nullptr;
    // Whether an object of kind 'rulr' is one this access can read; null:
    // every such object.
    bool (*accepts)(TObject* object) = nullptr;
};

constexpr std::uint32_t kRulerKind = 'rulr';

// An access without a length function restores the line layer's rulers.
void SetRulerAccess(const TRulerAccess& access);
const TRulerAccess& RulerAccess();
// The object as a ruler: non-null only for kind 'rulr' that the access reads.
TObject* AsRuler(TObject* object);
