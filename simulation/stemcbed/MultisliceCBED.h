#pragma once
// Convergent-beam diffraction from ordinary multislice runs: one plane-wave
// calculation per incident direction inside half the disk radius, each beam's
// intensity placed where the Bloch-wave pattern puts it (same axes, rows
// growing downwards), overlapping disks added.
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "image/TArray.h"
#include "simulation/engine/Multislice.h"
#include "simulation/stemcbed/BlochWaveCBED.h"
#include "simulation/stemcbed/TCBEDParameters.h"

struct TMultisliceCBEDInput {
    TMultisliceSetup setup;                           // grid, reciprocal cell, slice thickness, lambda, sigma
    std::vector<std::shared_ptr<const TArray>> slices; // the slices of one cell
    int sliceCount = 0;                               // slices to the specimen thickness
    // turns the simulation cell's reflection (h, k, 0, 0) into the crystal's (h, k, l, 0)
    double cellToCrystal[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

// The slice thickness for the zone's repeat d: d / (1 + trunc(4 d lambda gMax^2)).
double MultisliceCBEDSliceThickness(double repeat, double wavelength, double gMax);

// The incident directions: offsets (tx, ty) with tx^2 + ty^2 <= (E E) div 4,
// ty outer, E = diskRadius.
std::vector<std::pair<int, int>> MultisliceCBEDTilts(int diskRadius);

// Laue-circle centre (H, K) of the simulation cell for the tilt (tx, ty) in
// pattern pixels; false when the cell's axes do not span the pattern plane.
bool MultisliceCBEDLaueCentre(const TMultisliceCBEDInput& in, const TCBEDParameters& p, int tx, int ty,
                              double& H, double& K);

// The pattern (even width and height as the Bloch-wave one). The log gets
// "Completed %.1f percent" per row of tilts, "Cancelled" on a stop, and
// "IDLE" at the end. False with a message when stopped or failed.
bool CalculateMultisliceCBEDPattern(const TMultisliceCBEDInput& in, const TCBEDParameters& p, TCBEDPattern& pattern,
                                    QString& log, QString& message, const std::atomic<bool>* stop = nullptr,
                                    const std::function<void(int, int)>& progress = {});
