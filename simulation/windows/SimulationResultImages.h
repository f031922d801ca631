#pragma once
// A result array of a simulation made into a calibrated image as the
// display and the file output show it: physical size a sin(beta) by
// b sin(alpha) of the simulation cell in Angstrom, repeated over nx x ny
// cells, made rectangular and evenly sampled. Tile counts below 1 are
// refused (never passed to the image). Interface thread.
#include <QString>
#include <memory>
#include <vector>

class TArray;
class TImage;
class TSimulation;

struct TResultGeometry {
    float width = 0;     // A
    float height = 0;    // A
    float cellAngle = 90; // degrees, between the pixel axes
};
TResultGeometry ResultGeometryOf(const TSimulation& sim);

// Null with a message when the image cannot be made. `simulated`: a TSImage,
// which the live control can steer.
std::unique_ptr<TImage> MakeResultImage(const TSimulation& sim, const TArray& array, int nx, int ny, QString& error,
                                        bool simulated = false);
// The images as one stack window named `name`; nothing for no image. The
// stack carries the images' focus values when one per image is given.
void DisplayResultStack(const QString& name, std::vector<std::unique_ptr<TImage>> images,
                        const std::vector<float>& focus = {});
// Names of shown and written results; base is the result-file base name.
QString ResultName(const TSimulation& sim, int kind, int index);
