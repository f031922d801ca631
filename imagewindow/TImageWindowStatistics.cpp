// Statistics and averaging commands of the image window: reports to the log,
// the average of a stack, and rotational averages about the image centre as
// a profile, a filled image or a split plane. None changes the image.
#include "imagewindow/TImageWindow.h"
#include "imagewindow/ImageCommandRows.h"
#include "imagewindow/ImageCommandFrame.h"

#include "core/Alerts.h"
#include "core/Utf8Cut.h"
#include "image/RadialProfile.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "image/statistics/ImageStatisticsReport.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"

#include <QAction>
#include <memory>
#include <new>
#include <vector>

namespace image_statistics {

// Reports measure the shown image and append formatted text to the log, while the averages compute
// on copies and open their result as a new image. A rotational average copies the selected region,
// reduces it to a profile by radius and then shows that profile or paints it back into the copy.
// The stack average sums copies of the images and divides by their count. The table links codes,
// menu actions, slots and rules.
const TImageCommandRow kStatisticsRows[] = {
    {'mnmx', "actionMin_and_Max", &TImageWindow::doReportMinMax, &TImageWindow::CanReportStatistics},
    {'mndv', "actionMean_and_Std_Dev", &TImageWindow::doReportMeanStdDeviation, &TImageWindow::CanReportStatistics},
    {'stat', "actionStatisticsAll", &TImageWindow::doReportAllStatistics, &TImageWindow::CanReportStatistics},
    {'SckA', "actionCreate_Average_of_Stack", &TImageWindow::doAverageStack, &TImageWindow::CanAverageStack},
    {'az1d', "action1D_Image", &TImageWindow::doAzimuthalAve1D, &TImageWindow::CanRadialAverage},
    {'az2d', "action2D_Image", &TImageWindow::doAzimuthalAve2D, &TImageWindow::CanRadialAverage},
    {'az2s', "action2D_Image_Split_Plane", &TImageWindow::doAzimuthalAve2DSplitPlane,
     &TImageWindow::CanRadialAverage},
};

// The three reports differ only in the format function passed in. If the measurement fails,
// nothing is logged and the log is not raised.
void Report(TImage* image, QString (*format)(const TImageStatistics&))
{
    TImageStatistics s;
    if (!MeasureShownImage(image, true, &s))
        return;
    AppendToLog(format(s));
    // The report is read in the log: bring it up.
    ShowLog();
}

// Profile shows the bare curve, Filled repaints the whole copy from it, and SplitPlane repaints
// the right half so that the left keeps the copied pixels for comparison.
enum class RadialForm { Profile, Filled, SplitPlane };

// The copy K of the shown part with its centre at (width/2, height/2), and
// its profile of width/2 entries (those past min(width, height)/2 stay 0).
bool RadialAverageOf(const TImage& image, const std::optional<QRect>& region, std::unique_ptr<TImage>* copy,
                     std::vector<float>* profile)
{
    try {
        *copy = std::make_unique<TImage>(image, region ? &*region : nullptr);
    } catch (const std::bad_alloc&) {
        // Running out of memory ends the command quietly, and the caller shows nothing.
        return false;
    }
    TImage& k = **copy;
    // A copy one pixel wide would have 1 / 2 = 0 profile entries, so both sides must be at least
    // 2.
    if (!k.HasPixels() || k.IsComplex() || k.Width() < 2 || k.Height() < 2)
        return false;
    // An image not in real space is shifted by half its size, (128, 64) for 256 by 128, to bring
    // its origin to the centre the averaging uses. Only the copy is shifted and marked as real
    // space; the shown image keeps its state.
    if (!k.IsRealSpace()) {
        k.Shift(float(k.Width() / 2), float(k.Height() / 2));
        k.SetRealSpace(true);
        k.GetArray()->SetStorage(0);
    }
    // The zero fill matters for wide images: 300 by 100 gets 150 entries, and those past radius 50
    // are never computed. An odd width rounds down, so 5 gives 2 entries.
    profile->assign(std::size_t(k.Width() / 2), 0.0f);
    ComputeRadialAverage(k.GetArray()->Data(), k.Width(), k.Height(), profile->data());
    return true;
}

void RadialAverage(TImageWindow* window, RadialForm form)
{
    TImage* image = window->Image();
    if (!image || !image->HasPixels())
        return;
    const std::optional<QRect> region = CommandRegion(window->CurrentSelection(), *image);
    // An empty region stops the command, whereas no region at all means the whole image.
    if (region && region->isEmpty())
        return;
    std::unique_ptr<TImage> k;
    std::vector<float> profile;
    if (!RadialAverageOf(*image, region, &k, &profile))
        return;
    const QString name = image->GetName();
    switch (form) {
    case RadialForm::Profile: {
        auto* plot = new TImage(int(profile.size()), 1, kPixelFloat32, profile.data());
        // Prefix and name are cut together to 255 bytes of UTF-8, so a long image name loses its
        // end and not the prefix.
        ShowCommandResult(plot, CutToUtf8Bytes(QStringLiteral("1D Rotational Average of ") + name, 255));
        return;
    }
    case RadialForm::Filled:
        // The copy is both source and canvas, so the profile has to be complete before this
        // overwrites the pixels it came from.
        FillFromRadialProfile(k->GetArray()->Data(), k->Width(), k->Height(), profile.data(), false,
                              int(profile.size()));
        k->SetType(TImage::kImageKind);
        // The pixels were written through the raw data pointer, so the caches are reset before the
        // statistics are computed; the other order could measure old values.
        k->GetArray()->ResetCaches();
        k->ComputeStatistics();
        ShowCommandResult(k.release(), QStringLiteral("Rotational Average of ") + name);
        return;
    case RadialForm::SplitPlane:
        FillRightHalfFromRadialProfile(k->GetArray()->Data(), k->Width(), k->Height(), profile.data(),
                                       int(profile.size()));
        k->SetType(TImage::kImageKind);
        k->GetArray()->ResetCaches();
        k->ComputeStatistics();
        ShowCommandResult(k.release(), QStringLiteral("2D Split Plane Rotational Average of ") + name);
        return;
    }
}

} // namespace image_statistics


bool TImageWindow::CanReportStatistics() const { return fImage && fImage->HasPixels() && fImage->IsRealSpace(); }

bool TImageWindow::CanAverageStack() const { return CanExtractStack(); }

bool TImageWindow::CanRadialAverage() const
{
    // With a square region the profile has no unused tail: 128 by 128 gives 64 entries, and
    // min(width, height) / 2 is also 64.
    return fImage && fImage->HasPixels() && IsSingleImage() && !fImage->IsComplex() && HasSquareRegion();
}

void TImageWindow::ConnectStatisticsCommands()
{
    ConnectCommandRows(image_statistics::kStatisticsRows);
}

bool TImageWindow::StatisticsCommandStatus(std::uint32_t code, bool* enabled)
{
    return CommandRowStatus(image_statistics::kStatisticsRows, code, enabled);
}

void TImageWindow::RefreshStatisticsMenuItems()
{
    SetMenuEnabled("menuStatistics", fImage && fImage->HasPixels());
    SetMenuEnabled("menuAzimuthal_Average", fImage && fImage->HasPixels());
    // The call is made for its effect on the menu item, so the answer is not asked for and null is
    // passed.
    for (const TImageCommandRow& r : image_statistics::kStatisticsRows)
        StatisticsCommandStatus(r.code, nullptr);
}

bool TImageWindow::RunStatisticsCommand(int code)
{
    return RunCommandRow(image_statistics::kStatisticsRows, code);
}

// The menu offers the reports in real space only; their codes measure any
// image (a transform by its moduli).
void TImageWindow::doReportMinMax() { image_statistics::Report(fImage, &MinMaxReport); }

void TImageWindow::doReportMeanStdDeviation() { image_statistics::Report(fImage, &MeanDeviationReport); }

void TImageWindow::doReportAllStatistics() { image_statistics::Report(fImage, &AllStatisticsReport); }

void TImageWindow::doAverageStack()
{
    // This check must come first, because the owning stack is used below without a test of its
    // own.
    if (!CanAverageStack())
        return;
    TImageStack* stack = fImage->GetOwningStack();
    const int n = stack->GetCount();
    if (n < 1)
        return;
    std::unique_ptr<TImage> average;
    try {
        TImage* first = stack->GetImage(0);
        if (!first)
            return;
        // A copy of the first image holds the running sum, so the loop starts at 1 and the stack's
        // own image stays unchanged.
        average = std::make_unique<TImage>(*first, nullptr);
        for (int i = 1; i < n; ++i) {
            TImage* image = stack->GetImage(i);
            // One image that cannot be fetched abandons the whole average, since dividing by n
            // would otherwise give too low a result.
            if (!image)
                return;
            // Images of another size would be added out of step.
            if (image->Width() != average->Width() || image->Height() != average->Height()) {
                ShowAlert(QStringLiteral("The images of the stack differ in size; no average was made"));
                return;
            }
            // The copy lives for one round, so besides the sum only one extra image is held at a
            // time, however long the stack.
            TImage copy(*image, nullptr);
            *average += copy;
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    // The loop has fetched the other images by now; setting the index the stack already reports
    // keeps the same image current.
    if (stack->IsFileBacked())
        stack->SetCurrentImage(stack->GetCurrentIndex());
    *average /= float(n);
    average->SetType(TImage::kImageKind);
    // This follows the division so that the statistics describe the average and not the sum:
    // pixels 2, 4 and 9 add up to 15 and are measured as 5.
    average->GetArray()->ResetCaches();
    average->ComputeStatistics();
    // The name is read from the stack and release() gives up ownership, so the result is no longer
    // freed here.
    ShowCommandResult(average.release(), QStringLiteral("Average Image From ") + stack->GetName());
}

// The menu wants a square region; the codes average any real image (the
// profile of a wide one has zeros past half its height).
void TImageWindow::doAzimuthalAve1D() { image_statistics::RadialAverage(this, image_statistics::RadialForm::Profile); }

void TImageWindow::doAzimuthalAve2D() { image_statistics::RadialAverage(this, image_statistics::RadialForm::Filled); }

void TImageWindow::doAzimuthalAve2DSplitPlane()
{
    image_statistics::RadialAverage(this, image_statistics::RadialForm::SplitPlane);
}
