/*
 * Turns peak values into histogram windows. CreatePeakHistograms copies the moduli and phases out
 * of the 3D peaks, and AskAndShow runs once for each set: it proposes a range, asks the user and
 * passes the answer to ShowValueHistogram, which checks it, counts and opens the window. The bin
 * count and the tally of shown windows are passed by pointer so that they carry over from the
 * first round to the second.
 */
#include "peaks/ui/PeakHistograms.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "image/TImage.h"
#include "peaks/ui/TCreatePeaksHistogramDialog.h"
#include "plots/TGraphWindow.h"
#include "stack/TImage3D.h"

TGraphWindow* ShowValueHistogram(const QString& title, const std::vector<float>& values, float minimum,
                                 float maximum, int bins)
{
    // No values ends quietly, while a bad bin count or range is the user's entry and is told.
    if (values.empty())
        return nullptr;
    // The bin width below divides by bins - 1, which would be zero for a single bin.
    if (bins < 2) {
        ShowAlert(QStringLiteral("A histogram needs at least 2 bins"));
        return nullptr;
    }
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !(maximum > minimum)) {
        ShowAlert(QStringLiteral("The histogram's maximum must be above its minimum"));
        return nullptr;
    }
    // The values are laid out as a float image one row high, so that the image's own histogram can
    // count them.
    TImage image(int(values.size()), 1, kPixelFloat32, nullptr, 90.0f);
    if (!image.HasPixels())
        return nullptr;
    for (std::size_t i = 0; i < values.size(); ++i)
        *image.GetArray()->At(int(i), 0) = values[i];
    std::unique_ptr<TImage> counts(image.Histogram(bins, minimum, maximum));
    if (!counts)
        return nullptr;
    const double d = (double(maximum) - minimum) / (bins - 1);
    TArray x(counts->Width(), 1);
    // Example: minimum 0, maximum 9 and 10 bins give d = 1 and positions -0.5, 0.5, 1.5 and so on,
    // one for each entry counted.
    for (int i = 0; i < counts->Width(); ++i)
        *x.At(i, 0) = float(minimum - d / 2 + i * d);
    auto* window = new TGraphWindow(title, x, *counts->GetArray());
    window->show();
    return window;
}

namespace peak_histograms {

// One round: the dialog on the values' range with margins, then the
// histogram. False when the user cancelled; bins becomes the chosen count.
bool AskAndShow(const char* dialogTitle, const char* windowTitle, const std::vector<float>& values, int* bins,
                int* shown)
{
    // The values must not be empty, as both iterators are dereferenced; CreatePeakHistograms
    // returns before this when there are no peaks.
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    // Equal values have no range to divide. Returning true counts as skipped, not cancelled, so
    // the phase round still follows.
    if (*lo == *hi)
        return true;
    // Values from 2 to 12 give a margin of 1 and a proposed range of 1 to 13.
    const float margin = 0.1f * (*hi - *lo);
    TPeakHistogramRecord record{*lo - margin, *hi + margin, *bins};
    auto* dialog = new TCreatePeaksHistogramDialog(&record, nullptr);
    dialog->setWindowTitle(QString::fromLatin1(dialogTitle));
    const bool accepted = RunModalDialog(dialog) == QDialog::Accepted;
    delete dialog;
    if (!accepted)
        return false;
    *bins = record.numberOfBins;
    // A refused range or bin count opens no window and is not tallied, yet the round still counts
    // as done.
    if (ShowValueHistogram(QString::fromLatin1(windowTitle), values, record.minimum, record.maximum,
                           record.numberOfBins))
        ++*shown;
    return true;
}

} // namespace peak_histograms

int CreatePeakHistograms(const TListArray<TPeak3D>& peaks)
{
    const int n = peaks.GetCount();
    if (n == 0)
        return 0;
    std::vector<float> values, phases;
    values.reserve(std::size_t(n));
    phases.reserve(std::size_t(n));
    peaks.ForEach([&](const TPeak3D* p) {
        values.push_back(float(p->value));
        phases.push_back(p->phase);
    });
    // Two peaks propose 2 bins, the fewest ShowValueHistogram accepts.
    int bins = std::min(n, 10);
    int shown = 0;
    if (peak_histograms::AskAndShow("Create Histogram of Modulus", "Histogram of Modulus", values, &bins, &shown))
        peak_histograms::AskAndShow("Create Histogram of Phase", "Histogram of Phase", phases, &bins, &shown);
    return shown;
}
