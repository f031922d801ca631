#pragma once
// How the image window reaches a ruler object (kind 'rulr') without knowing
// its class: the line-object layer installs the two functions. Without them
// no object counts as a ruler and Calibrate stays disabled.
#include <cstdint>

class TObject;

struct TRulerAccess {
    // The ruler's length in image pixels.
    float (*length)(TObject* ruler) = nullptr;
    // The ruler keeps its own copy of the calibration it reports lengths in.
    void (*setCalibration)(TObject* ruler, float xScale, int unit) = nullptr;
};

constexpr std::uint32_t kRulerKind = 'rulr';

void SetRulerAccess(const TRulerAccess& access);
const TRulerAccess& RulerAccess();
// The object as a ruler: non-null only for kind 'rulr' with the access installed.
TObject* AsRuler(TObject* object);
