/*
 * Makes new images from the image behind a plot, such as its transform, a filtered copy or one
 * part of a complex image. RunPlotImageCommand checks that the command fits the source, asks for
 * missing arguments, has MakePlotImage work on a copy, and displays the result. MakePlotImage
 * checks the arguments again, so it can also be called without dialogs. The source stays unchanged
 * throughout. Padding depends on a shared dialog function that must be installed with
 * SetPlotPadAsker beforehand.
 */
#include "plots/PlotImageCommands.h"

#include "core/Alerts.h"
#include "core/Utf8Cut.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/NumberDialogs.h"
#include "image/TImage.h"
#include "plots/PlotPadAsker.h"

#include <cmath>

namespace plot_image_commands {

// AskFactor and MakePlotImage both test against this limit, so a factor accepted in the dialog is
// not refused later.
constexpr int kMaxOversampling = 64;
// A mistyped size must not ask for gigabytes.
constexpr qint64 kMaxPaddedPixels = qint64(1) << 28;

// The source must not be null. An image without an array counts as not complex.
bool IsComplex(const TImage* source) { return source->GetArray() && source->GetArray()->IsComplex(); }

// Asks for the oversampling factor; false when cancelled or refused.
bool AskFactor(QWidget* parent, TPlotImageArguments& args)
{
    auto* dialog = new TGetNumberDialog(QString(), QStringLiteral("Enter oversampling factor (2,3,4..):"),
                                        QStringLiteral("2"), parent);
    const int result = RunModalDialog(dialog);
    // The text has to be read before the dialog is deleted. Anything but a whole number, such as
    // "2.5" or an empty field, gives 0 and is refused by the range test below.
    const int factor = dialog->GetValueText().trimmed().toInt();
    delete dialog;
    // Cancel means no oversampling.
    if (result != QDialog::Accepted)
        return false;
    if (factor < 2 || factor > kMaxOversampling) {
        ShowAlert(QStringLiteral("The oversampling factor must be a whole number from 2 to %1").arg(kMaxOversampling));
        return false;
    }
    args.factor = factor;
    return true;
}

// Empty until SetPlotPadAsker is called; the Pad command then ends without a dialog or an alert.
TPlotPadAsker gPadAsker;

// Asks for the padded size, preset to twice the points and curves (a side of
// 1 stays 1), and the value of the new pixels: a number or the mean of the
// source.
bool AskPaddedSize(const TImage& source, QWidget* parent, TPlotImageArguments& args)
{
    const int w = source.Width(), h = source.Height();
    if (!gPadAsker)
        return false;
    TPlotPadRequest request;
    request.width = w > 1 ? 2 * w : 1;
    request.height = h > 1 ? 2 * h : 1;
    if (!gPadAsker(request, parent))
        return false;
    // Equal sides are accepted, as they must be for a one-row plot whose height stays 1.
    if (request.width < w || request.height < h) {
        ShowAlert("New Dimensions must be greater than the original image dimension");
        return false;
    }
    // The product is formed in 64 bits, since 65536 x 65536 would overflow an int. The limit of
    // 2^28 pixels just admits 16384 x 16384.
    if (qint64(request.width) * qint64(request.height) > kMaxPaddedPixels) {
        ShowAlert(QStringLiteral("The padded image of %1 x %2 pixels is too large").arg(request.width).arg(request.height));
        return false;
    }
    // The typed value does not matter when the mean is used, so it is tested only otherwise.
    if (!std::isfinite(request.padValue) && !request.useMean) {
        ShowAlert(QStringLiteral("The pad value must be a finite number"));
        return false;
    }
    // The arguments are written only after all the checks, so a refused request leaves them as
    // they were.
    args.width = request.width;
    args.height = request.height;
    // The mean is cached in the array it is taken from: a copy keeps the
    // source as it is.
    args.padValue = request.useMean ? float(TArray(*source.GetArray()).GetMean()) : request.padValue;
    return true;
}

} // namespace plot_image_commands

// Replaces the dialog function for all later Pad commands; an empty one makes AskPaddedSize give
// up at once.
void SetPlotPadAsker(TPlotPadAsker asker) { plot_image_commands::gPadAsker = std::move(asker); }

const TPlotPadAsker& PlotPadAsker() { return plot_image_commands::gPadAsker; }

// The other functions use the source's array without testing it again, so this check has to come
// before them.
bool PlotSourceHasData(const TImage* source)
{
    return source && source->HasPixels() && source->GetArray() && source->Width() > 0 && source->Height() > 0;
}

// Transforms, filters and padding need a real-space source, and the inverse transform needs
// complex data outside real space. Autocorrelation takes real data only, while splitting into
// parts takes complex data only; for these the space does not matter.
bool CanRunPlotImageCommand(TPlotImageCommand command, const TImage* source)
{
    using plot_image_commands::IsComplex;
    if (!PlotSourceHasData(source))
        return false;
    switch (command) {
    case TPlotImageCommand::FFT:
    case TPlotImageCommand::PowerSpectrum:
    case TPlotImageCommand::Invert:
    case TPlotImageCommand::Smooth:
    case TPlotImageCommand::Laplacian:
    case TPlotImageCommand::Sobel:
    case TPlotImageCommand::Oversample:
    case TPlotImageCommand::Pad: return source->IsRealSpace();
    case TPlotImageCommand::InverseFFT: return IsComplex(source) && !source->IsRealSpace();
    case TPlotImageCommand::AutoCorrelation: return !IsComplex(source);
    case TPlotImageCommand::ArgandPlot:
    case TPlotImageCommand::RealPart:
    case TPlotImageCommand::ImaginaryPart:
    case TPlotImageCommand::Modulus:
    case TPlotImageCommand::ModulusSquare:
    case TPlotImageCommand::Phase: return IsComplex(source);
    }
    // Reached only by a value outside the enumerators listed above.
    return false;
}

// Only the oversampling title reads args: factor 4 gives "Oversampled (x4) " and the name. The
// name is appended after the number has been filled in, so a "%1" inside a name stays as it is.
QString PlotImageTitle(TPlotImageCommand command, const QString& sourceName, const TPlotImageArguments& args)
{
    QString prefix;
    switch (command) {
    case TPlotImageCommand::FFT: prefix = QStringLiteral("Fourier Transform of "); break;
    case TPlotImageCommand::InverseFFT: prefix = QStringLiteral("Inverse Fourier Transform of "); break;
    case TPlotImageCommand::PowerSpectrum: prefix = QStringLiteral("Power Spectrum of "); break;
    case TPlotImageCommand::Invert: prefix = QStringLiteral("Inverse of "); break;
    case TPlotImageCommand::Smooth: prefix = QStringLiteral("Smoothed "); break;
    case TPlotImageCommand::Laplacian: prefix = QStringLiteral("Laplacian of "); break;
    case TPlotImageCommand::Sobel: prefix = QStringLiteral("Sobel of "); break;
    case TPlotImageCommand::AutoCorrelation: prefix = QStringLiteral("AutoCorrelation Function of "); break;
    case TPlotImageCommand::ArgandPlot: prefix = QStringLiteral("Argand Plots of "); break;
    case TPlotImageCommand::Oversample: prefix = QStringLiteral("Oversampled (x%1) ").arg(args.factor); break;
    case TPlotImageCommand::Pad:
        // The name is kept to 255 bytes after the prefix.
        return QStringLiteral("Padded ") + CutToUtf8Bytes(sourceName, 255);
    case TPlotImageCommand::RealPart: prefix = QStringLiteral("Real Part of "); break;
    case TPlotImageCommand::ImaginaryPart: prefix = QStringLiteral("Imaginary Part of "); break;
    case TPlotImageCommand::Modulus: prefix = QStringLiteral("Modulus of "); break;
    case TPlotImageCommand::ModulusSquare: prefix = QStringLiteral("Modulus Square of "); break;
    case TPlotImageCommand::Phase: prefix = QStringLiteral("Phase of "); break;
    }
    return prefix + sourceName;
}

// Returns null when the command does not fit the source, an argument is out of range or the copy
// cannot be made. The caller owns the result, which has not been displayed yet.
std::unique_ptr<TImage> MakePlotImage(const TImage& source, TPlotImageCommand command,
                                      const TPlotImageArguments& args)
{
    if (!CanRunPlotImageCommand(command, &source))
        return nullptr;
    if (command == TPlotImageCommand::Oversample &&
        (args.factor < 2 || args.factor > plot_image_commands::kMaxOversampling))
        return nullptr;
    if (command == TPlotImageCommand::Pad &&
        (args.width < source.Width() || args.height < source.Height() ||
         qint64(args.width) * qint64(args.height) > plot_image_commands::kMaxPaddedPixels))
        return nullptr;
    // A region counts for the Fourier transform only; the other commands work on the whole image
    // even if one is set.
    const bool part = command == TPlotImageCommand::FFT && args.region;
    if (part && args.region->isEmpty())
        return nullptr;
    std::unique_ptr<TImage> copy;
    try {
        // The commands below change their image in place, so they get a copy. A null region stands
        // for the whole source.
        copy = std::make_unique<TImage>(source, part ? &*args.region : nullptr);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Tested before the switch because the commands below work directly on the copy's pixels and
    // array.
    if (!copy->HasPixels())
        return nullptr;
    TImage& i = *copy;
    switch (command) {
    case TPlotImageCommand::FFT: i.FFT(); break;
    case TPlotImageCommand::InverseFFT:
        i.IFFT(false);
        // The result is still complex here, so a display mode is set to say which real value of
        // each pixel is shown.
        i.SetComplexDisplayMode(kShowModulus);
        break;
    case TPlotImageCommand::PowerSpectrum:
        // The order matters: the transform gives complex values, and the second step reduces each
        // to its squared modulus, so 3 + 4i becomes 25.
        i.FFT();
        ConvertImageToModulusSquare(&i);
        break;
    case TPlotImageCommand::Invert: i.Invert(); break;
    case TPlotImageCommand::Smooth: i.Smooth(); break;
    case TPlotImageCommand::Laplacian: i.Laplacian(); break;
    case TPlotImageCommand::Sobel: i.Sobel(); break;
    case TPlotImageCommand::AutoCorrelation:
        i.GetArray()->AutoCorrelation();
        // Zero shift in the middle.
        i.GetArray()->ConvertStorage(1);
        break;
    case TPlotImageCommand::ArgandPlot: i.SetDisplayType(kArgandDisplay); break;
    case TPlotImageCommand::Oversample: i.Oversample(args.factor); break;
    // The new pixels get padValue as real part and 0 as imaginary part, with the source in the
    // middle.
    case TPlotImageCommand::Pad: i.PadWithConstant(args.width, args.height, kPadCentred, args.padValue, 0.0f); break;
    case TPlotImageCommand::RealPart: i.Real(false); break;
    case TPlotImageCommand::ImaginaryPart: i.Imaginary(false); break;
    case TPlotImageCommand::Modulus: i.Modulus(); break;
    case TPlotImageCommand::ModulusSquare: ConvertImageToModulusSquare(&i); break;
    case TPlotImageCommand::Phase: i.Phase(false); break;
    }
    // The title is built from the source's name, so repeated commands add up, as in "Modulus of
    // Fourier Transform of " and the name.
    i.SetName(PlotImageTitle(command, source.GetName(), args));
    i.SetWindowTagStart(-1);
    return copy;
}

// True only when the new image ended up in a window. Cancelling a dialog gives false without a
// message.
bool RunPlotImageCommand(const TImage* source, TPlotImageCommand command, QWidget* parent,
                         const std::optional<QRect>& region)
{
    if (!CanRunPlotImageCommand(command, source))
        return false;
    TPlotImageArguments args;
    // An empty selection gets its own message here; MakePlotImage would only return null, which is
    // reported below as lack of memory.
    if (command == TPlotImageCommand::FFT && region) {
        if (region->isEmpty()) {
            ShowAlert(QStringLiteral("The selection holds no point of the plot"));
            return false;
        }
        args.region = region;
    }
    // Questions are asked only after the command is known to fit, so no dialog opens for a command
    // that cannot run.
    if (command == TPlotImageCommand::Oversample && !plot_image_commands::AskFactor(parent, args))
        return false;
    if (command == TPlotImageCommand::Pad && !plot_image_commands::AskPaddedSize(*source, parent, args))
        return false;
    std::unique_ptr<TImage> made = MakePlotImage(*source, command, args);
    // Command, region, factor and size have passed their checks by now, which leaves a failed copy
    // as the reason for null.
    if (!made) {
        ShowAlert(QStringLiteral("There is not enough memory for ") + PlotImageTitle(command, source->GetName(), args));
        return false;
    }
    // Ownership leaves the smart pointer before Display, because a window that takes the image
    // keeps it beyond this function. Whether one did is known only afterwards from GetWindow;
    // until then the raw pointer is the only hold on the image.
    TImage* shown = made.release();
    shown->Display();
    // Nothing took it (no window for its display type): do not leak it.
    if (!shown->GetWindow()) {
        delete shown;
        return false;
    }
    return true;
}
