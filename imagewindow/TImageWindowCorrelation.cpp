// Correlation and convolution commands of the image window: autocorrelation
// of the image, cross-correlation of two chosen images (the shift between
// them goes to the log), and convolution or deconvolution of a chosen image
// by a chosen spread function. An image of a stack held in memory makes the
// whole stack's result, image by image under a progress window.
#include "imagewindow/TImageWindow.h"
#include "imagewindow/ImageCommandRows.h"
#include "imagewindow/ImageCommandFrame.h"

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/ProgressDialogs.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/dialogs/TImageConvolutionDialog.h"
#include "imagewindow/dialogs/TImageCrossCorrelateDialog.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"

#include <QAction>
#include <QLineEdit>
#include <functional>
#include <memory>
#include <new>

namespace image_correlation {

const TImageCommandRow kCorrelationRows[] = {
    {'acrl', "actionAuto_Correlation", &TImageWindow::doAutoCorrelate, &TImageWindow::CanCorrelate},
    {'ccrl', "actionCross_Correlation", &TImageWindow::doCrossCorrelate, &TImageWindow::CanCorrelate},
    {'Conv', "actionConvolute", &TImageWindow::doConvolution, &TImageWindow::CanCorrelate},
    {'DCnv', "actionDeconvolute", &TImageWindow::doDeConvolution, &TImageWindow::CanCorrelate},
};

// Commands whose operations belong to layers not built yet: the items stay
// disabled and their codes are taken without effect.
const std::uint32_t kUnbuiltCorrelationCodes[] = {'PCor', 'tmpl'};
const char* const kUnbuiltCorrelationItems[] = {"actionPhase_Correlation", "actionTemplate_Matching"};

QString NameOrUntitled(const QString& name) { return name.isEmpty() ? QStringLiteral("untitled") : name; }

using ImageOperation = std::function<TImage*(const TImage& image)>;
using PerImageStep = std::function<void(int index, const TImage& source, TImage& result)>;

// The stack's result image by image; false (nothing shown) when an image's
// operation refused it.
bool RunStackLoop(TImageStack* stack, const char* progressTitle, const ImageOperation& operation,
                  const PerImageStep& step, const QString& name)
{
    std::unique_ptr<TImageStack> copy;
    try {
        copy = std::make_unique<TImageStack>(stack, static_cast<const QRect*>(nullptr));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const int n = copy->GetCount();
    if (n == 0)
        return false;
    OpenProgressWindow(progressTitle);
    for (int i = 0; i < n; ++i) {
        TStackImage* member = copy->Get(i);
        std::unique_ptr<TImage> x(member ? operation(*member) : nullptr);
        if (!x) {
            CloseProgressWindow();
            return false;
        }
        if (step)
            step(i, *member, *x);
        *member = *x;
        member->RebuildDisplay(true);
        SetProgressWindowValue(100 * (i + 1) / n, progressTitle);
    }
    CloseProgressWindow();
    return ShowCommandStack(std::move(copy), name);
}

// The shift of a correlation peak from the centre, as the log gives it.
void PeakShift(TImage& correlation, int* dx, int* dy)
{
    int x = 0, y = 0;
    correlation.GetArray()->FindMaximum(&x, &y);
    *dx = correlation.Width() / 2 - x;
    *dy = y - correlation.Height() / 2;
}

TImageStack* CorrelationStackOf(TImage* image)
{
    if (!image || image->GetType() != TStackImage::kStackImageKind)
        return nullptr;
    TImageStack* stack = image->GetOwningStack();
    return stack && !stack->IsFileBacked() ? stack : nullptr;
}

void AutoCorrelateArray(TImage& image)
{
    TArray* a = image.GetArray();
    a->AutoCorrelation();
    a->ConvertStorage(1);
    a->ResetCaches();
    image.ComputeStatistics();
}

} // namespace image_correlation


bool TImageWindow::CanCorrelate() const
{
    if (!fImage || !fImage->HasPixels() || fImage->IsComplex())
        return false;
    return IsSingleImage() || fImage->GetType() == TStackImage::kStackImageKind;
}

void TImageWindow::ConnectCorrelationCommands()
{
    ConnectCommandRows(image_correlation::kCorrelationRows);
}

bool TImageWindow::CorrelationCommandStatus(std::uint32_t code, bool* enabled)
{
    for (std::uint32_t unbuilt : image_correlation::kUnbuiltCorrelationCodes)
        if (code == unbuilt) {
            if (enabled)
                *enabled = false;
            return true;
        }
    return CommandRowStatus(image_correlation::kCorrelationRows, code, enabled);
}

void TImageWindow::RefreshCorrelationMenuItems()
{
    SetMenuEnabled("menuCorrelation_Convolution", fImage && fImage->HasPixels() && fImage->IsRealSpace());
    for (const TImageCommandRow& r : image_correlation::kCorrelationRows)
        CorrelationCommandStatus(r.code, nullptr);
    for (const char* name : image_correlation::kUnbuiltCorrelationItems)
        SetEnabled(name, false);
}

bool TImageWindow::RunCorrelationCommand(int code)
{
    for (std::uint32_t unbuilt : image_correlation::kUnbuiltCorrelationCodes)
        if (std::uint32_t(code) == unbuilt)
            return true;
    return RunCommandRow(image_correlation::kCorrelationRows, code);
}

void TImageWindow::doAutoCorrelate()
{
    if (!CanCorrelate())
        return;
    const QString prefix = QStringLiteral("AutoCorrelation Function of ");
    if (TImageStack* stack = image_correlation::CorrelationStackOf(fImage)) {
        const std::optional<QRect> region = CommandRegion(CurrentSelection(), *fImage);
        if (region && region->isEmpty())
            return;
        std::unique_ptr<TImageStack> copy;
        try {
            copy = std::make_unique<TImageStack>(stack, region ? &*region : static_cast<const QRect*>(nullptr));
        } catch (const std::bad_alloc&) {
            return;
        }
        const int n = copy->GetCount();
        if (n == 0)
            return;
        OpenProgressWindow("Auto-Correlation in Progress");
        for (int i = 0; i < n; ++i) {
            if (TStackImage* member = copy->Get(i)) {
                image_correlation::AutoCorrelateArray(*member);
                member->RebuildDisplay(true);
            }
            SetProgressWindowValue(100 * (i + 1) / n, "Auto-Correlation in Progress");
        }
        CloseProgressWindow();
        const QString name = prefix + stack->GetName();
        ShowCommandStack(std::move(copy), name);
        return;
    }
    // Any other image, the shown image of a file-backed stack included.
    TImageCommand command;
    command.prefix = prefix;
    command.onImage = &image_correlation::AutoCorrelateArray;
    command.sectionAsImage = true;
    RunImageCommand(fImage, CurrentSelection(), this, command);
}

void TImageWindow::doCrossCorrelate()
{
    if (!CanCorrelate())
        return;
    TImage* a = nullptr;
    TImage* b = nullptr;
    {
        TImageCrossCorrelateDialog dialog(this);
        if (RunModalDialog(&dialog) != QDialog::Accepted)
            return;
        a = dialog.GetFirstImage();
        b = dialog.GetSecondImage();
    }
    if (!a || !b)
        return;
    if (TImageStack* stack = image_correlation::CorrelationStackOf(a)) {
        image_correlation::RunStackLoop(
            stack, "Cross-Correlation in Progress", [b](const TImage& image) { return image.CrossCorrelate(*b); },
            [](int i, const TImage&, TImage& x) {
                int dx = 0, dy = 0;
                image_correlation::PeakShift(x, &dx, &dy);
                AppendToLog(QString::asprintf("Shift between image #%d in stack and image: %d, %d\n", i, dx, dy));
                x.FlipVertical();
            },
            QStringLiteral("Correlation of ") + stack->GetName() + QStringLiteral(" with ")
                + image_correlation::NameOrUntitled(b->GetName()));
        return;
    }
    std::unique_ptr<TImage> x(a->CrossCorrelate(*b));
    if (!x)
        return;
    int dx = 0, dy = 0;
    image_correlation::PeakShift(*x, &dx, &dy);
    AppendToLog(QString::asprintf("Shift between images: %d, %d\n", dx, dy));
    x->FlipVertical();
    ShowCommandResult(x.release(), QStringLiteral("Correlation of ") + image_correlation::NameOrUntitled(a->GetName())
                                       + QStringLiteral(" with ") + image_correlation::NameOrUntitled(b->GetName()));
}

namespace image_correlation {

// Convolution (lambda < 0) or deconvolution through the dialog.
void ConvolveByChosen(TImageWindow* window, bool deconvolve)
{
    TImage* a = nullptr;
    TImage* b = nullptr;
    bool shift = false;
    float lambda = 0.01f;
    {
        TImageConvolutionDialog dialog(window);
        if (deconvolve) {
            dialog.convolutionText->setText(QStringLiteral("Choose Image to be deconvoluted"));
            if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("lambda")))
                edit->setText(QString::number(0.01f, 'g', 6));
        } else {
            dialog.convolutionText->setText(QStringLiteral("Choose Image to be convoluted"));
            if (auto* noise = dialog.findChild<QWidget*>(QStringLiteral("noise")))
                noise->hide();
        }
        if (RunModalDialog(&dialog) != QDialog::Accepted)
            return;
        if (deconvolve)
            lambda = dialog.Lambda();
        a = dialog.GetFirstImage();
        b = dialog.GetSecondImage();
        shift = dialog.ShiftCenter();
    }
    if (!a || !b)
        return;
    const ImageOperation operation = [b, shift, lambda, deconvolve](const TImage& image) {
        return deconvolve ? image.Deconvolution(b, shift, lambda) : image.Convolution(b, shift ? 1 : 0);
    };
    const QString prefix = deconvolve ? QStringLiteral("De-Convoluted ") : QStringLiteral("Convoluted ");
    if (TImageStack* stack = image_correlation::CorrelationStackOf(a)) {
        image_correlation::RunStackLoop(stack, deconvolve ? "De-Convolution in Progress" : "Convolution in Progress", operation, {},
                     prefix + stack->GetName());
        return;
    }
    ShowCommandResult(operation(*a), prefix + a->GetName());
}

} // namespace image_correlation

void TImageWindow::doConvolution()
{
    if (CanCorrelate())
        image_correlation::ConvolveByChosen(this, false);
}

void TImageWindow::doDeConvolution()
{
    if (CanCorrelate())
        image_correlation::ConvolveByChosen(this, true);
}
