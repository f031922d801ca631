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
// which the live control can steer. `zoom` below 1 scales the cell before it
// is repeated (each copy then has the same pixels), above 1 the repeated cells.
// The same as NewResultImage followed by RepeatResultImage.
std::unique_ptr<TImage> MakeResultImage(const TSimulation& sim, const TArray& array, int nx, int ny, QString& error,
                                        bool simulated = false, float zoom = 1.0f);
// The result as one calibrated cell image (A); null with a message when the
// result holds no pixels.
std::unique_ptr<TImage> NewResultImage(const TSimulation& sim, const TArray& array, QString& error,
                                       bool simulated = false);
// Repeats the cell image nx x ny times (1 to 100 each) and resamples it onto a
// rectangular grid; false with a message when it cannot (a failed
// TImage::Tile has reported a memory shortage itself before).
bool RepeatResultImage(TImage& image, int nx, int ny, QString& error, float zoom = 1.0f);
// The images as one stack window named `name`; nothing for no image. The
// stack carries the images' focus values when one per image is given.
void DisplayResultStack(const QString& name, std::vector<std::unique_ptr<TImage>> images,
                        const std::vector<float>& focus = {});
// Names of shown and written results; base is the result-file base name.
QString ResultName(const TSimulation& sim, int kind, int index);
// Gives a shown result (index from 0) the name record the live control and
// the atom overlay read: a potential "Projected Potential"; an exit wave
// "XWF Complex T<t>A", "XWF Intensity at <t>A", "XWF Amplitude at <t>A" or
// "XWF Phase at <t>A" with its number and thickness; an image its number,
// thickness and focus; an image-plane wave the same, named "Image WF Complex
// # n, F = <f>A, T = <t>A".
void AttachResultRecord(TImage& image, const TSimulation& sim, int kind, int index);
