// Gerchberg-Saxton results: the exit wave and its post-processing, the
// focus values found, the files beside the series (aligned images, focus
// and shift files), the parameter lines, the drift of the images, and the
// closing summary.
#include "reconstruction/focalseries/GerchbergSaxtonRun.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

#include "fileformats/open/TIERecord.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "reconstruction/focalseries/ReconstructionParameterFile.h"
#include "reconstruction/focalseries/ReconstructionSink.h"
#include "reconstruction/focalseries/StraightLineFit.h"

namespace gsresults {

// Closes a reconstruction run: the state left by the cycles becomes the result object, a few text
// and raw files, and the log. The order matters, because the run record is first updated with the
// focus values and shifts found, and only then turned into parameter text. Permission to write is
// settled once for all files before the first is opened, and a refusal or failed write still lets
// the result be completed. Text files go through a temporary that replaces the old file only on
// commit, so a failed write leaves the earlier one intact.
bool WriteText(const QString& path, const QByteArray& text)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

// A base name that names files only inside the series folder.
bool IsPlainBaseName(const QString& name)
{
    // Two dots are refused anywhere, even in "run..2". An empty name passes; the folder path is
    // tested separately by the caller.
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QStringLiteral(".."));
}

QString AlignedName(const TIERecord& r, int number)
{
    // The field is one wider than the series' own digits: with numberDigits 3, number 7 becomes
    // 0007. Zero digits means no padding, and the cap keeps the width at 10 or less.
    const int digits = r.numberDigits > 0 ? std::min(r.numberDigits, 9) + 1 : 0;
    return r.baseName + QStringLiteral("_aligned_") + QStringLiteral("%1").arg(number, digits, 10, QLatin1Char('0')) +
           QStringLiteral(".raw");
}

// Wraps a list as an image one pixel high, as wide as the list is long.
std::unique_ptr<TImage> Row(const std::vector<float>& values, const QString& name)
{
    auto image = std::make_unique<TImage>(int(values.size()), 1, kPixelFloat32, values.data());
    image->SetName(name);
    return image;
}

} // namespace gsresults

// Runs once the cycles are over, stopped or not, and uses up work data on the way: waves and
// scratch are emptied, and kept may be moved into the result.
void TGerchbergSaxtonRun::Finish()
{
    using namespace gsresults;
    // Read before any post-processing, so neither that work nor the wait for the user's answer
    // counts. Milliseconds become seconds, 1500 giving 1.5; a clock never started gives 0.
    const double elapsed = clock.isValid() ? clock.elapsed() / 1000.0 : 0.0;
    UpdateMemory();
    r.numCycles = cyclesAtStart;
    if (r.searchForOptimumFocii) {
        result.optimumFocus = Row(focusList, QStringLiteral("Optimum Focus"));
        sink.Log(QStringLiteral("\n\nEstimated Optimum Focus Values for the Series:\n"));
        std::vector<float> x(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) {
            // Stored in the record so that the foci file and the parameter text further down carry
            // the values found.
            r.imageFocus[std::size_t(k)] = focusList[std::size_t(k)];
            x[std::size_t(k)] = float(k);
            sink.Log(QString::asprintf("\tImage # %d\t- Focus:%.0f [A]\n", k + 1, focusList[std::size_t(k)]));
        }
        sink.Log(QStringLiteral("\n\n"));
        TStraightLine line;
        // x counts from 0 although the log counts from 1, so the intercept is the fitted focus of
        // the first image. Values -1000, -1100, -1200 give slope -100 and intercept -1000.
        FitStraightLine(x.data(), focusList.data(), n, line);
        sink.Log(QStringLiteral("\n--------------------------------\nResult from focus series:\n"));
        sink.Log(QStringLiteral("\nFitting of Straight Line to 'optimum' Focal Values"));
        sink.Log(QString::asprintf("\nDefocus Increment = %f (+/-%f),  Starting defocus = %f (+/-%f)   chi-square = "
                                   "%f\n\n",
                                   line.slope, line.slopeError, line.intercept, line.interceptError, line.chiSquare));
    }
    // A stop does not end this method: the flag is cleared and the wave reached so far goes
    // through the same steps as a full run.
    if (sink.StopRequested() || stopNoted) {
        sink.ClearStop();
        sink.Log(QStringLiteral("Canceled! Showing Current Exit Wave\n"));
        result.stopped = true;
    }
    ComputeExitWave();
    auto E = std::make_unique<TImage>(*exitWave, 90.0f);
    E->SetRealSpace(true);
    E->SetScale(r.sampling, r.sampling);
    E->SetCalibrationUnit(kUnitAngstrom);
    E->UpdateUnitStrings();
    if (r.showImagePlaneWaveFunctions) {
        // A stopped non-linear run gets no propagated window, and its kept data is dropped.
        // Otherwise the wave is taken here, ahead of the filter, scaling and damping below.
        if (result.stopped && nonLinear) {
            kept.clear();
        } else {
            result.exitWaveCopy = std::make_unique<TImage>(*E);
            result.propagatedWindow = true;
            result.wavesSupplied = nonLinear;
        }
    }
    if (r.postFilter && r.postLowFrequencyFilter)
        E->AnnularHighPassFilter(r.postLowFrequencyFilterValue, 0, true);
    E->SetName(r.baseName + QStringLiteral("_ExitWave"));
    // Without normalized images the wave is divided by its mean modulus, so moduli 1 and 3 become
    // 0.5 and 1.5. An all-zero wave is left alone to avoid dividing by zero.
    if (!r.normalizeImages) {
        double sum = 0;
        const auto* c = reinterpret_cast<const TGSComplex*>(E->GetData());
        for (std::size_t i = 0; i < count; ++i)
            sum += std::abs(c[i]);
        if (sum > 0)
            *E /= float(sum / double(count));
    }
    const bool damp = r.postFilter && r.applyCTFDamping;
    // The average is needed either to damp the wave or just to be shown. With the post filter on
    // and damping off it is not built, even if showAverageCTF is set.
    if (damp || (!r.postFilter && r.showAverageCTF)) {
        TArray average(w, h, TArray::kReal);
        float* d = average.Data();
        for (int k = 0; k < n; ++k) {
            const auto* t = reinterpret_cast<const TGSComplex*>(transfer[std::size_t(k)].Data());
            for (std::size_t i = 0; i < count; ++i)
                d[i] += std::abs(t[i]) / float(n);
        }
        if (damp) {
            TArray spec(*E->GetArray());
            spec.FFT();
            auto* c = reinterpret_cast<TGSComplex*>(spec.Data());
            // Multiplied index by index, so the spectrum and the averaged transfer moduli must
            // have the same frequency order.
            for (std::size_t i = 0; i < count; ++i)
                c[i] *= d[i];
            spec.IFFT(true, true);
            std::copy(spec.Data(), spec.Data() + 2 * count, E->GetData());
            // The pixels were overwritten through the raw pointer, so anything cached from the old
            // ones must go.
            E->GetArray()->ResetCaches();
        }
        if (r.showAverageCTF) {
            if (r.showAverage2DCTF) {
                // Rearranged for display only now, since the damping above reads the average in
                // the transfer functions' order.
                average.SetStorage(1);
                average.ConvertToRealSpaceStorage();
                auto image = std::make_unique<TImage>(average, 90.0f);
                image->SetName(QStringLiteral("Average CTF Frequency Damping Function"));
                // Calibrated in 1/A only when shown without damping the wave;
                // the damping applied keeps the pixel calibration.
                if (!damp) {
                    image->SetScale(float(1.0 / (w * r.sampling)), float(1.0 / (h * r.sampling)));
                    image->SetCalibrationUnit(kUnitReciprocalAngstrom);
                    image->UpdateUnitStrings();
                }
                result.damping2D = std::move(image);
            } else {
                // The profile is the first half of row 0, from frequency zero upwards. With w =
                // 512 and sampling 0.5 the step is 1/256, and the last point lies at 255/256.
                for (int j = 0; j < w / 2; ++j) {
                    result.dampingX.push_back(j / (w * double(r.sampling)));
                    result.dampingY.push_back(d[j]);
                }
            }
        }
    }
    result.reconstructionRect = reconRect;

    // Files beside the series, only under a base name that stays in its folder
    // and after the user agreed to replace what is there. The parameter file
    // is the log window's: it is written when the user saves that window.
    const bool saveAligned = r.saveAlignedImages;
    const bool saveShifts = aligned && r.exportImageShifts;
    const bool filesAsked = saveAligned || saveShifts;
    const QString folder = r.folderPath + QLatin1Char('/');
    // Set even when no file is written, because saving the log window needs the path later.
    result.parameterPath = folder + r.baseName + QStringLiteral("_Reconstruction.txt");
    QStringList targets;
    if (saveAligned) {
        // These names must match the ones built again at the writes below, or an existing file
        // would be replaced without the question.
        for (int k = 0; k < n; ++k)
            targets << folder + AlignedName(r, r.SequenceNumber(k));
        targets << folder + r.baseName + QStringLiteral("_aligned_focii.txt");
    }
    if (saveShifts)
        targets << folder + r.baseName + QStringLiteral("_ImageShifts.txt");
    bool mayWrite = filesAsked && IsPlainBaseName(r.baseName) && !r.folderPath.isEmpty();
    if (filesAsked && !mayWrite) {
        sink.Alert(QStringLiteral("The base name \"%1\" would name files outside the series folder: no result files "
                                  "are written.")
                       .arg(r.baseName));
    } else if (mayWrite) {
        QStringList existing;
        for (const QString& t : targets)
            if (QFileInfo::exists(t))
                existing << QFileInfo(t).fileName();
        // One question covers all targets, and a refusal also holds back files that do not exist
        // yet. Folder and file name go into one arg call, so a percent marker inside the folder
        // name is not filled in by the file name.
        if (!existing.isEmpty() &&
            !sink.AskOkCancel(QStringLiteral("%1 result file(s) of this series already exist in %2 (%3). Replace "
                                             "them?")
                                  .arg(existing.size())
                                  .arg(r.folderPath, existing.first()),
                              true)) {
            mayWrite = false;
            sink.Log(QStringLiteral("The result files were not written: the existing ones are kept.\n"));
        }
    }

    // Squares the amplitudes in place, so files and aligned windows show intensities. The square
    // root below must run under the same condition, because the propagated window takes these
    // arrays as amplitudes again.
    if (saveAligned || r.showAlignedImages)
        for (auto& a : amplitudes)
            a->sqr();
    if (saveAligned && mayWrite) {
        sink.LogLine(QStringLiteral("Saving Aligned Images..."));
        for (int k = 0; k < n; ++k) {
            const QString name = AlignedName(r, r.SequenceNumber(k));
            sink.Log(QStringLiteral("\nSaving Aligned Image %1\n").arg(name));
            // The first failure ends the image loop, but the foci file is still attempted.
            if (!amplitudes[std::size_t(k)]->ExportRaw(folder + name, kPixelFloat32, false)) {
                sink.Alert(QStringLiteral("Unable to save the aligned/filtered series"));
                break;
            }
        }
        sink.LogLine(QStringLiteral("Writing out Focus Values for the Images..."));
        const QString name = r.baseName + QStringLiteral("_aligned_focii.txt");
        sink.Log(QStringLiteral("\nSaving Foci File %1\n").arg(name));
        QByteArray text;
        // One focus per line in series order with two decimals; these are the searched values if a
        // search ran, otherwise those already in the record.
        for (int k = 0; k < n; ++k)
            text += QByteArray::number(double(r.imageFocus[std::size_t(k)]), 'f', 2) + '\n';
        if (!WriteText(folder + name, text))
            sink.Log(QStringLiteral("\nERROR: Trying to Save Foci File %1\n").arg(name));
    }
    if (r.showAlignedImages)
        for (auto& a : amplitudes)
            result.alignedImages.push_back(std::make_unique<TImage>(*a));
    if (saveAligned || r.showAlignedImages)
        for (auto& a : amplitudes)
            a->sqrt();
    if (result.propagatedWindow) {
        sink.LogLine(QStringLiteral("Preparing Propagated Wave/Images..."));
        for (auto& a : amplitudes)
            result.amplitudes.push_back(std::make_unique<TImage>(*a));
        // Moved, not copied: kept must not be used by the run after this.
        result.keptAmplitudes = std::move(kept);
    }
    // The work arrays go before the windows come.
    waves.clear();
    scratch.clear();

    if (aligned) {
        // Sized for the whole series, while only the first n entries are filled; the rest keep the
        // default point.
        r.imageShifts.assign(static_cast<std::size_t>(r.imageCount), FPoint{});
        for (int k = 0; k < n; ++k) {
            r.imageShifts[std::size_t(k)] = accumulated[std::size_t(k)];
            sink.Log(QString::asprintf("Total Shift of Image %d : x = %.4f , y = %.4f\n", k + 1,
                                       accumulated[std::size_t(k)].x, accumulated[std::size_t(k)].y));
        }
        result.shifts = accumulated;
        if (saveShifts && mayWrite) {
            const QString name = r.baseName + QStringLiteral("_ImageShifts.txt");
            sink.Log(QStringLiteral("\nSaving Image Shifts to File: %1\n").arg(name));
            QByteArray text;
            for (const FPoint& p : accumulated)
                text += QByteArray(QString::asprintf("%.4f\t%.4f\n", p.x, p.y).toLatin1());
            if (!WriteText(folder + name, text))
                sink.Alert(QStringLiteral("Unable to save the Image Shifts to the File: %1").arg(name));
        }
    }
    // Must follow the updates of focus, cycle count and shifts in r, since the text is made from
    // that record.
    result.parameterText = ReconstructionParametersText(r, aligned ? &accumulated : nullptr);
    if (aligned) {
        std::vector<float> drift(static_cast<std::size_t>(2 * n)), x(static_cast<std::size_t>(n)), dx(static_cast<std::size_t>(n)), dy(static_cast<std::size_t>(n)),
            dd(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) {
            const FPoint p = accumulated[std::size_t(k)];
            // The plot image has two rows of n: x shifts at 0 to n - 1, y shifts at n to 2n - 1.
            // With n = 3, the first y shift sits at index 3.
            drift[std::size_t(k)] = dx[std::size_t(k)] = float(p.x);
            drift[std::size_t(n + k)] = dy[std::size_t(k)] = float(p.y);
            // Length of the total shift, not the step from the previous image: (3, 4) gives 5.
            dd[std::size_t(k)] = float(std::hypot(p.x, p.y));
            x[std::size_t(k)] = float(k);
        }
        result.drift = std::make_unique<TImage>(n, 2, kPixelFloat32, drift.data());
        result.drift->SetName(QStringLiteral("Image Drift (dx-blue and dy-green vs Image Number )"));
        result.drift->SetDisplayType(kLinePlotDisplay);
        const struct {
            const std::vector<float>& y;
            const char* title;
            const char* slope;
        } fits[] = {{dx, "\nFitting of Straight Line to drift in x-direction", "dx-per-image"},
                    {dy, "\nFitting of Straight Line to drift in y-direction", "dy-per-image"},
                    {dd, "\nFitting of Straight Line to drift in Image displacement", "displacement-per-image"}};
        for (const auto& f : fits) {
            TStraightLine line;
            FitStraightLine(x.data(), f.y.data(), n, line);
            sink.Log(QLatin1String(f.title));
            sink.Log(QString::asprintf("\nSlope (%s) = %f (+/-%f),  chi-square = %f\n\n", f.slope, line.slope,
                                       line.slopeError, line.chiSquare));
        }
    }
    const QString hyphens(109, QLatin1Char('-'));
    const QString slashes(64, QLatin1Char('/'));
    sink.Log(QStringLiteral("\n") + hyphens + QStringLiteral("\n"));
    // Reported as growth since the start of the run, held at zero if the readings ended lower.
    sink.Log(QString::asprintf("Max Number of Images Allocated in Routine: %d; taking up %.2f MBytes \n",
                               std::max(0, maxImages - startImages), std::max(0.0, maxMemory - startMemory)));
    sink.Log(QStringLiteral("\n") + hyphens + QStringLiteral("\n"));
    sink.Log(QStringLiteral("\n// ") + slashes + QStringLiteral(" \n"));
    sink.Log(QString::asprintf("Elapsed Time for Main Reconstruction Cycle %f seconds\n", elapsed));
    sink.Log(QStringLiteral("// ") + slashes + QStringLiteral(" \n"));
    // Cleared a second time so that a stop requested during the steps above does not outlive the
    // run.
    sink.ClearStop();
    sink.Log(QStringLiteral("Finished\n"));
    result.exitWave = std::move(E);
    // Set for stopped runs too; result.stopped tells the two apart.
    result.completed = true;
}
