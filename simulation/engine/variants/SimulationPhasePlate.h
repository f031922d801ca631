#pragma once
// The microscope's phase plate as the simulation's images apply it: its
// transmission on the simulation's reciprocal grid in Fourier order,
// multiplied into an exit wave's spectrum before the beams are chosen. The
// centre can be moved, so that the plate follows a tilted beam.
class TArray;
struct TPhasePlate;

// Steps du, dv in 1/A, the cell angle in degrees, the centre moved by
// (cx, cy) 1/A; exp(+i pi shift) in the disc. `target` is refilled (made
// complex, width x height). False for sizes that are not positive.
bool SimulationPhasePlate(int width, int height, double du, double dv, float cellAngle, const TPhasePlate& plate,
                          double cx, double cy, TArray& target);
