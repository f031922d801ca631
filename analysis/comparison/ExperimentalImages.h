#pragma once
// The experimental image of the program run (and an optional image of the
// same size holding each pixel's standard deviation, the "sigma" image)
// that comparisons and refinements measure simulations against. The images
// are not owned: their windows own them, and destroying an image clears its
// entry (image/ImageSeams.h holds the two references). The register keeps
// the experimental image's mean and standard deviation, taken when it was
// set and again whenever a comparison dialog opens.
//
// Bringing the experimental image to a simulation's pixel grid: the checks
// of its physical size against the simulation cell (with the questions the
// user answers), and resampled copies of both images.
#include <QString>
#include <memory>

class TImage;

struct TExperimentalImages {
    float mean = 0.0f;
    float standardDeviation = 0.0f;
    TImage* Experimental() const;
    TImage* Sigma() const;
};

// The register of the program run.
TExperimentalImages& ExperimentalImages();
bool HasExperimentalImage();
bool HasSigmaImage();

// "Experiment-" + title + "-" (a loaded file) or "Experiment-" + title (an
// open image made the experimental one), and "Sigma(" + title + ")"; the
// title is cut so that the name fits 255 bytes of UTF-8.
QString ExperimentalImageName(const QString& title, bool trailingDash);
QString SigmaImageName(const QString& title);

// Puts the image (may be null) into the register under the name and, for
// the experimental image, stores its statistics. The image that was there
// before is left alone: the command closes its window first.
void RegisterExperimentalImage(TImage* image, const QString& name);
void RegisterSigmaImage(TImage* image, const QString& name);
// Mean and standard deviation of the image into the register.
void StoreExperimentalStatistics(const TImage& image);

// Replaces the image by a real copy of newWidth x newHeight resampled
// bilinearly with wrap-around (output pixel (0, 0) takes source pixel
// (0, 0); complex images give their real parts). The name and pixel-axis
// angle stay. Nothing changes when the size already fits; false with a
// message when the copy cannot be made.
bool AdjustImageSize(std::unique_ptr<TImage>& image, int newWidth, int newHeight, QString& error);

// What a simulation's images look like: sampling in pixels, the cell's
// physical width a sin(beta) and height b sin(alpha) in Angstrom and the
// angle gamma between its in-plane axes in degrees.
struct TSimulationFrame {
    int width = 0;
    int height = 0;
    float cellWidth = 0.0f;
    float cellHeight = 0.0f;
    float cellAngle = 90.0f;
};

struct TMatchedExperiment {
    std::unique_ptr<TImage> experimental;
    std::unique_ptr<TImage> sigma; // null without a sigma image
};

// Copies of the registered images at the simulation's pixel size. Simulated
// images are compared flipped top to bottom (as they are shown), so an
// experimental image fits as it is when its pixel-axis angle is 180 - gamma;
// an exit wave's amplitude or phase when it is gamma. Otherwise its height
// follows the cell's height x sin(gamma). Images
// whose physical size (or, in pixel units, aspect ratio) differs from the
// cell's by more than 5 % are compared only when the user says to go on.
// False with an empty message when the user declined, with the message to
// show when a copy could not be scaled or no experimental image is set.
enum class TMatchedResult { Images, ExitWaves };
bool MatchExperimentToSimulation(const TSimulationFrame& frame, TMatchedResult kind, TMatchedExperiment& out,
                                 QString& error);
