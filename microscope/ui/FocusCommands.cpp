// The focus commands: one image with its focus-control window, and a focal
// series plotted as "Foci values".
#include "microscope/ui/MicroscopeWindows.h"

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "image/CalibrationUnit.h"
#include "image/PixelDataType.h"
#include "image/TImage.h"
#include "microscope/FocusAnalysis.h"
#include "microscope/FocusSearchRecord.h"
#include "microscope/TMicroscope.h"
#include "microscope/ui/TDefocusWindow.h"
#include "microscope/ui/TFocusImageSeriesDialog.h"
#include "microscope/ui/TFocusSearchDialog.h"
#include "plots/PlotWindows.h"

#include <QDialog>

namespace focus_commands {

// The reference stays valid after the call: it is either the store's own object or a
// function-local static, built on the first call. Callers therefore never need a null check.
const TMicroscope& DefaultMicroscopeOrFallback()
{
    static const TMicroscope fallback;
    const TMicroscopeStore& store = MicroscopeStore();
    return store.defaultMicroscope ? *store.defaultMicroscope : fallback;
}

} // namespace focus_commands

void FindFocus(std::unique_ptr<TImage> image, QWidget* parent)
{
    if (!image || !image->HasPixels())
        return;
    TFocusSearchRecord& record = FocusSearchRecord();
    TFocusWorkingValues& values = FocusWorkingValues();
    // Scale of the image, else the one the last search used.
    const int unit = image->GetCalibrationUnit();
    // The record holds angstroms per pixel, so a nanometre scale is multiplied by ten: 0.05 nm per
    // pixel becomes 0.5. An image with another unit falls back on the shared working values, which
    // start at 0.2.
    if (unit == kUnitAngstrom)
        record.calibration = image->XScale();
    else if (unit == kUnitNanometre)
        record.calibration = 10.0f * image->XScale();
    else
        record.calibration = values.pixelSizeX;
    // Done before the dialog opens, so the dialog starts from the current default microscope.
    // These writes go to the shared record and remain after a cancel.
    TakeMicroscopeValues(record, focus_commands::DefaultMicroscopeOrFallback());
    {
        TFocusSearchDialog dialog(&record, parent);
        if (RunModalDialog(&dialog) != QDialog::Accepted)
            return;
    }
    // Reached only after acceptance, so a cancelled dialog leaves the working values, and with
    // them the fallback pixel size above, unchanged.
    WorkingValuesFromRecord(record, values);
    TFocusAnalysis analysis;
    QString error;
    const TFocusReport report = [](const QString& line) { AppendToLog(line); };
    // An empty TFocusReport stands for no reporting; the log callback is passed only when the
    // record asks for it.
    if (!AnalyseImageFocus(*image, values, analysis, error, record.reportData ? report : TFocusReport())) {
        ShowAlert(error);
        return;
    }
    // The analysis can succeed without finding rings, which is a separate outcome from the failure
    // above: it carries its own message and may still have a usable profile.
    if (!analysis.peaksFound) {
        ShowAlert(analysis.problem);
        // The ring profile still tells the user what the spectrum holds.
        if (analysis.count > 0 && int(analysis.profile.size()) >= analysis.count) {
            // The profile becomes an image one row high with a pixel per bin. The size test before
            // it keeps the image from reading past the end of the vector.
            auto* profile = new TImage(analysis.count, 1, kPixelFloat32, analysis.profile.data());
            profile->SetName(QStringLiteral("Radial Average"));
            profile->Display(nullptr, nullptr);
        }
        return;
    }
    // Without a ring assignment the window still opens, at a start focus the
    // user moves by hand.
    const float focus = analysis.focusFound ? analysis.estimate.focus : -600.0f;
    AppendToLog(QString::asprintf("Found Focus : %.1f \n", double(focus)));
    TDefocusParameters p;
    p.focus = focus;
    p.focusStep = 2.0f;
    p.cs = record.cs;
    p.csStep = 0.01f;
    p.voltage = record.voltage;
    p.voltageStep = 10;
    p.divergence = record.divergence;
    p.divergenceStep = 0.01f;
    p.focusSpread = record.delta;
    p.focusSpreadStep = 5.0f;
    // The sign flag is taken from the estimate only when a focus was found, as the start focus is;
    // otherwise it is false.
    auto* window = new TDefocusWindow(p, analysis.profile.data(), analysis.count, analysis.frequencyStep,
                                      analysis.focusFound && analysis.estimate.positive, analysis.display.upper);
    window->SetImage(analysis.display.values, TFocusDisplaySpectrum::kSize);
    window->SetTitle(QStringLiteral("Focus Control for '%1'").arg(image->GetName()));
    window->show();
    window->raise();
}

void FindFocusFromImageSeries(QWidget* parent)
{
    TFocusSearchRecord& record = FocusSearchRecord();
    TakeMicroscopeValues(record, focus_commands::DefaultMicroscopeOrFallback());
    {
        TFocusImageSeriesDialog dialog(&record, parent);
        if (RunModalDialog(&dialog) != QDialog::Accepted)
            return;
    }
    TFocusWorkingValues& values = FocusWorkingValues();
    WorkingValuesFromRecord(record, values);
    std::vector<TFocusSeriesEntry> entries;
    QString error;
    TFocusSeriesHooks hooks;
    hooks.log = [](const QString& line) { AppendToLog(line); };
    bool ok = false;
    {
        // The run and its image reader both use this copy, so they see the same settings
        // throughout even if the shared record changes meanwhile. The block ends the copy before
        // the record's stack is reset, so the copy's own hold on the images is gone by then.
        const TFocusSearchRecord snapshot = record;
        ok = RunFocusSeries(
            snapshot, values,
            [&snapshot](int k, QString& message) { return ReadSeriesImage(snapshot, k, message); }, entries, error,
            hooks);
    }
    // The run lets go of its image stack (a multi-image file is read again by
    // the next run), so the series does not stay in memory.
    record.imageStack.reset();
    // Tested after the stack has been let go, so a failed run releases its images as well.
    if (!ok) {
        ShowAlert(error);
        return;
    }
    // A run may succeed with no entries; it then ends quietly instead of building an image of
    // width zero.
    if (entries.empty())
        return;
    std::vector<float> focus;
    // Values follow the order of the entries, so the plot's horizontal position is the entry's
    // index: three entries give points 0, 1 and 2.
    for (const TFocusSeriesEntry& e : entries)
        focus.push_back(e.focus);
    auto* plot = new TImage(int(focus.size()), 1, kPixelFloat32, focus.data());
    plot->SetName(QStringLiteral("Foci values"));
    plot->SetDisplayType(kLinePlotDisplay);
    // When no plot window opens, the image still belongs to this function and has to be deleted
    // here.
    if (!OpenPlotWindowFor(plot))
        delete plot;
}
