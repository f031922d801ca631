#pragma once
// Transmission of a phase plate in the back focal plane as a complex W x H
// array sampled like an image's Fourier transform, centred, in real-space
// (display) order: callers reorder it before multiplying a spectrum.
// du, dv: 1/A per pixel; gamma: angle of the real-space grid in degrees.
#include <memory>

class TArray;
struct TPhasePlate;
struct TPhasePlateArm;

// Central disc exp(+i pi phi). Null for sizes that are not positive.
std::unique_ptr<TArray> CreatePhasePlateImage(int width, int height, float du, float dv, float gamma,
                                              const TPhasePlate& plate);

// Central disc exp(-i pi phi), centre moved by (cx, cy) 1/A. Fills the target
// (every value written; a real target gets the real parts) or, when it is
// null, a new complex array the caller owns. Null when the sizes are not
// positive or the target's size differs.
TArray* FillPhasePlateImage(int width, int height, float du, float dv, float gamma, float cx, float cy,
                            const TPhasePlate& plate, TArray* target);

// True when (u, v) lies on the arm: a strip of the arm's full width from the
// centre outwards along its direction.
bool PhasePlateArmContains(float u, float v, const TPhasePlateArm& arm);
