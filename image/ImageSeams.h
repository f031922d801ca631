#pragma once
// Where the image reaches code of modules built on top of it (image windows,
// graph and table windows, the image control window, the edit dialog). Those
// modules install their handlers at start; headless every seam is a no-op.
#include <QString>
#include <memory>
#include <vector>

#include "image/TArray.h"

class QPainter;
class TImage;
class TObjectHost;
struct TIntRect;

struct TImageWindowHooks {
    // Opens a window for the image by its display type (the image then has an
    // owner window); the display picture is already built for raster images.
    void (*openWindow)(TImage* image) = nullptr;
    // The image already has an owner window: show it there and raise it.
    void (*showInOwnerWindow)(TImage* image) = nullptr;
    // The image (another frame of the same stack) takes the place of the
    // image that window shows.
    void (*showInWindow)(TImage* image, TObjectHost* window) = nullptr;
    // Detach the image from its owner window and delete that window.
    void (*closeWindow)(TImage* image) = nullptr;
    // Image and graph windows retitle themselves "<short name> : <name>".
    void (*nameChanged)(TImage* image, const QString& name) = nullptr;
    // The floating control window follows the image.
    void (*updateControlWindow)(TImage* image, bool force) = nullptr;
    // The image's selection hears that the display was rebuilt.
    void (*selectionImageChanged)(TImage* image) = nullptr;
    // Runs the modal calibration dialog.
    void (*editImage)(TImage* image) = nullptr;
};

void SetImageWindowHooks(const TImageWindowHooks& hooks);
const TImageWindowHooks& ImageWindowHooks();

// The image control window forgets a destroyed image. The app registers it.
using TDetachImageHandler = void (*)(TImage* image);
void SetDetachImageHandler(TDetachImageHandler handler);
void DetachImageFromControlWindow(TImage* image);

// Weight arrays of the Fourier masks drawn in an image's window, for a
// target image of the same size. The selections module installs it.
struct TMaskWeights {
    int kind = 0; // 0 circle, 1 spot, 2 lattice, 3 wedge, 4 line
    std::unique_ptr<TArray> weights;
};
using TMaskCollector = std::vector<TMaskWeights> (*)(TImage* source, const TImage& target);
void SetMaskCollector(TMaskCollector collector);
TMaskCollector MaskCollector();

// The experimental and standard-deviation images of the comparison and
// refinement commands; destroying either clears the reference.
extern TImage* gExperimentalImage;
extern QString gExperimentalImageName;
extern TImage* gStandardDeviationImage;
