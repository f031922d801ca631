#pragma once
// A result of a simulation as a fixed-size image: the cell image repeated
// over as many cells as the chosen size x magnification covers, cut square
// and resized (simulation/engine/FixedSizeImage.h). Interface thread.
#include <QString>
#include <memory>

class TArray;
class TImage;
class TSimulation;
struct TSimulatedImageSettings;

// Null with a message when the settings or the result do not allow it; with
// none when repeating or resampling failed (TImage::Tile reports a memory
// shortage itself).
std::unique_ptr<TImage> MakeFixedSizeResultImage(const TSimulation& sim, const TArray& array,
                                                 const TSimulatedImageSettings& settings, QString& error);
