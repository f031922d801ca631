/*
 * Runs the whole focus measurement of one image in a fixed order: transform, picture, ring
 * profile, ring peaks, focus, and last the levelling of the picture against the profile. The
 * transform buffer serves the first three stages, while the working values carry the pixel size
 * and frequency step onwards and keep the focus found. Failures up to the profile end the call
 * with false; later ones are noted as a problem in the result.
 */
#include "microscope/FocusAnalysis.h"

#include "image/CalibrationUnit.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "microscope/RingPeakList.h"

#include <cmath>

bool AnalyseImageFocus(const TImage& image, TFocusWorkingValues& v, TFocusAnalysis& a, QString& error,
                       const TFocusReport& report)
{
    a = TFocusAnalysis();
    if (!image.HasPixels()) {
        error = QStringLiteral("The image has no pixels.");
        return false;
    }
    const int N = image.Width(), M = image.Height();
    if (N < 8 || M < 8) {
        error = QStringLiteral("The image is too small (%1 x %2) to show Thon rings.").arg(N).arg(M);
        return false;
    }
    TFocusTransformBuffer buffer;
    if (!PrepareFocusTransform(image, v, buffer, error))
        return false;
    // PrepareFocusTransform sets this step from the image's calibration, so it must not be read
    // any earlier.
    a.frequencyStep = v.frequencyStep;
    // The picture comes from the transform before the profile stage overwrites it.
    if (!BuildFocusDisplaySpectrum(buffer.Data(), N, M, v.frequencyStep, a.display)) {
        error = QStringLiteral("The power spectrum picture could not be formed for this image size.");
        return false;
    }
    QString detail;
    if (!FindNoiseProfile(buffer.Data(), N, M, v, a.profile, a.count, a.noise, detail)) {
        // The stage's own message may already name it.
        const QString stage = QStringLiteral("Failed in FindAverageNoiseSpectrum");
        error = detail.startsWith(stage) ? detail : stage + QStringLiteral(": ") + detail;
        return false;
    }
    if (a.count == 0) {
        error = QStringLiteral("We had an error in 'FindAverageNoiseSpectrum'. Number of data points = 0");
        return false;
    }
    TRingPeakList peaks;
    FindRingPeaks(a.profile, a.count, v, peaks, report);
    a.peaksFound = peaks.Count() > 0;
    if (!a.peaksFound) {
        a.problem = QStringLiteral("Failed to find any peaks for the specified parameters");
    } else {
        TFocusFromRings rings;
        if (FocusFromRingPeaks(peaks, v, rings, report)) {
            a.focusFound = true;
            // Stored on success alone, so a search without a focus leaves the previous value in v.
            v.lastFocus = rings.focus;
            a.estimate.focus = rings.focus;
            a.estimate.sigma = rings.sigma;
            a.estimate.positive = rings.positive;
            a.estimate.ringsUsed = rings.ringsUsed;
        } else {
            a.problem = QStringLiteral("No numbering of the ring peaks gives a focus");
        }
    }
    // Levelling needs the profile and its noise level, and it runs even when no focus was found,
    // so the picture can still be shown.
    LevelFocusDisplaySpectrum(a.display, a.profile, a.count, a.noise);
    return true;
}
