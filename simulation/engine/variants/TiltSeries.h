#pragma once
// Tilt series: the specimen turned step by step about x or y and, at every
// tilt, one kind of result computed from scratch (projected potential,
// complex exit wave, its amplitude or phase, or the images of a focus
// series). Results go into one MRC file, a stack (left in the variant record)
// or one raw file per result, with the pixel type asked for.
//
// Tilts are independent: they run one per worker (each with its own atoms,
// potentials and wave, single-threaded) in rounds, and each round is written
// in tilt order, so the output does not depend on the thread count. A stop
// ends the series after the current round; the MRC file then holds the
// sections written, and its header says so.
#include <cstdint>
#include <vector>

#include <QString>

#include "image/TArray.h"
#include "simulation/engine/ProjectedPotential.h"

// Number of tilts |(end - start) / step| rounded half away from zero; 0 for a
// zero step; 1 when start and end are the same angle (whatever the step).
int TiltSeriesCount(float start, float end, float step);
// Focus values of an image series: (end - start) / increment + 1 rounded
// half away from zero, 1 for a zero increment or without a focus series.
int TiltSeriesFocusCount(float start, float end, float increment);

// Whether two zone axes point the same way ([0 0 2] is [0 0 1]).
bool SameZoneDirection(const double a[3], const double b[3]);

// The model's atoms turned by angle (degrees) about x (axis 0) or y (axis 1)
// around the cell's centre; z is wrapped into [0, 1), the cell being
// periodic along the beam.
void RotateModelAtoms(TPotentialModel& model, float angleDegrees, int axis);

// MRC mode of a pixel data type (kind 1: complex, mode 4; kind 3: phases,
// mode 2): int8 and uint8 0, int16 1, uint16 6, float32 2; the types MRC
// cannot hold (32-bit integers, float64) are written as float32.
int TiltSeriesMRCMode(int dataType, int kind);
// The raw pixel type of a result: kind 1 complex float32, kind 3 float32,
// others the type asked for.
int TiltSeriesRawType(int dataType, int kind);
// Values (rows already in file order) into bytes of the pixel type: integers
// truncated toward zero and held within the type's range, little-endian.
QByteArray EncodePixels(const TArray& values, int pixelType);
