#pragma once
// Unit of an image's calibration; 3-5 are the reciprocal partners of 0-2.
enum CalibrationUnit : int {
    kUnitPixels = 0,
    kUnitAngstrom = 1,
    kUnitNanometre = 2,
    kUnitReciprocalPixels = 3,
    kUnitReciprocalAngstrom = 4,
    kUnitReciprocalNanometre = 5,
    kUnitSpectrum = 6 // energy along x, counts along y
};
