#pragma once
// Derived images of a plot's source image, one implementation for the plot
// window and the plot widget: a command copies the source, applies an image
// operation to the copy, names it "<prefix><source name>" and shows it in a
// window of its own; the plot itself is not changed. The enable rules live
// here too, so menus, actions and slots of both hosts agree.
#include <QRect>
#include <QString>
#include <memory>
#include <optional>

class QWidget;
class TImage;

enum class TPlotImageCommand {
    FFT,
    InverseFFT,
    PowerSpectrum,
    Invert,
    Smooth,
    Laplacian,
    Sobel,
    AutoCorrelation,
    ArgandPlot,
    Oversample,
    Pad,
    RealPart,
    ImaginaryPart,
    Modulus,
    ModulusSquare,
    Phase,
};

// The source has pixels to work on.
bool PlotSourceHasData(const TImage* source);
bool CanRunPlotImageCommand(TPlotImageCommand command, const TImage* source);

struct TPlotImageArguments {
    int factor = 2;            // oversampling factor
    int width = 0, height = 0; // padded size (at least the source's)
    float padValue = 0.0f;     // real part of the new pixels
    // FFT: the rectangle of the source it transforms (the host's selection;
    // right and bottom exclusive); none: the whole source.
    std::optional<QRect> region;
};

QString PlotImageTitle(TPlotImageCommand command, const QString& sourceName, const TPlotImageArguments& args = {});
// The named, derived copy; null when the command does not apply to the
// source or the arguments are out of range.
std::unique_ptr<TImage> MakePlotImage(const TImage& source, TPlotImageCommand command,
                                      const TPlotImageArguments& args = {});

// The command as a menu runs it: asks for what it needs (oversampling
// factor; padded size and pad value through the installed pad dialog,
// PlotPadAsker.h; refusals are alerts), makes the image and shows it. The
// FFT takes only the region when there is one (a region that holds no pixel
// of the source is refused with an alert). True when a new window shows the
// result.
bool RunPlotImageCommand(const TImage* source, TPlotImageCommand command, QWidget* parent,
                         const std::optional<QRect>& region = std::nullopt);
