/*
 * Turns the fields of a focal-series dialog into the state a reconstruction reads, all of it held
 * in one TReconstructionSeries. VerifyReconstructionSeries drives the work: it parses the texts,
 * has the count checked, stores the values, resizes the per-image arrays and, for a numbered file
 * series, splits the first file's name and looks for the second and last files. The base name must
 * be set before that, because both the number search and the generated names start from it. The
 * optics functions stand apart and convert dialog units while copying into a microscope.
 */
#include "simulation/stemcbed/ReconstructionSeries.h"

#include <QDir>
#include <QFileInfo>

#include "microscope/TMicroscope.h"
#include "stack/TImageStack.h"

namespace {

// Text that is no number counts as 0 instead of failing, so a focus field cannot stop the
// verification.
double NumberOrZero(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

// Reads firstFocus, focusStep and increment from the series, so they must be stored before the
// call. Edited focus values and fixed flags are replaced.
void ResizePerImageArrays(TReconstructionSeries& s, int n, bool keepShifts)
{
    s.perImageFocus = false;
    s.nominalFocus = ReconstructionFocusValues(s.firstFocus, s.focusStep, s.increment, n);
    s.focus = s.nominalFocus;
    s.focusFixed.assign(n, 0);
    // Existing shifts are zeroed at the new size, two per image; an empty array stays empty, as
    // that marks a series without shifts.
    if (keepShifts && !s.imageShifts.empty())
        s.imageShifts.assign(2 * static_cast<size_t>(n), 0.0);
    else if (!keepShifts)
        s.imageShifts.clear();
}

} // namespace

void ResetReconstructionSeries(TReconstructionSeries& s)
{
    s.firstFile.clear();
    s.stack.reset();
    s.stackImages = -1;
    s.seriesReady = false;
    s.baseName = QStringLiteral(" -");
    s.suffix.clear();
    s.perImageFocus = false;
    s.nominalFocus.clear();
    // With no focus values left, the size test in VerifyReconstructionSeries fails, so the next
    // verification rebuilds the arrays even for an unchanged count.
    s.focus.clear();
    s.focusFixed.clear();
    s.imageShifts.clear();
}

// Takes 64 bits so that a huge entry is refused here, before the caller narrows it to int.
bool CheckReconstructionImageCount(std::int64_t n, int stackImages, QString& message)
{
    if (n < 1 || n > kMaxReconstructionImages) {
        message = QStringLiteral("Improper Value for Number of Images: it must lie between 1 and %1.")
                      .arg(kMaxReconstructionImages);
        return false;
    }
    if (stackImages >= 0 && n > stackImages) {
        message = QStringLiteral("Improper Value for Number of Images: the image stack holds only %1.").arg(stackImages);
        return false;
    }
    return true;
}

std::vector<float> ReconstructionFocusValues(float firstFocus, float focusStep, int increment, int count)
{
    std::vector<float> v(std::max(0, count));
    // First focus -100, step 10 and increment 2 give -100, -80, -60.
    for (int i = 0; i < count; ++i)
        v[i] = firstFocus + float(i) * float(increment) * focusStep;
    return v;
}

// The prefix shared with the base name is passed over first, so digits inside it are not taken for
// the number: base "s2_" and file "s2_014.dm3" give width 3, number 14 and suffix ".dm3". The
// series is written only after the last test, so a failure leaves it unchanged.
bool FindSeriesNumber(const QString& fileName, TReconstructionSeries& series)
{
    int i = 0;
    const QString& base = series.baseName;
    while (i < fileName.size() && i < base.size() && fileName[i] == base[i])
        ++i;
    if (i < fileName.size() && fileName[i] == QLatin1Char('_'))
        ++i;
    while (i < fileName.size() && !fileName[i].isDigit())
        ++i;
    if (i >= fileName.size())
        return false;
    int end = i;
    while (end < fileName.size() && fileName[end].isDigit())
        ++end;
    const QString digits = fileName.mid(i, end - i);
    bool ok = false;
    const qlonglong value = digits.toLongLong(&ok);
    if (!ok || value > 0x7fffffff)
        return false;
    // A zero-led run keeps its width, whatever its length.
    series.numberWidth = digits.size() > 1 && digits[0] == QLatin1Char('0') ? int(digits.size()) : 0;
    series.firstNumber = value;
    series.suffix = fileName.mid(end);
    return true;
}

// The width is a minimum: with width 2, number 7 becomes "07" and 100 keeps its three digits.
QString ReconstructionSeriesFileName(const TReconstructionSeries& s, std::int64_t number)
{
    const QString n = s.numberWidth > 0 ? QStringLiteral("%1").arg(number, s.numberWidth, 10, QLatin1Char('0'))
                                        : QString::number(number);
    return s.baseName + n + s.suffix;
}

bool VerifyReconstructionSeries(TReconstructionSeries& s, const QString& countText, const QString& incrementText,
                                const QString& firstFocusText, const QString& focusStepText, bool keepShifts,
                                QString& message)
{
    bool countOk = false;
    const qlonglong n = countText.trimmed().toLongLong(&countOk);
    bool incrementOk = false;
    const int increment = incrementText.trimmed().toInt(&incrementOk);
    // Nothing is stored or allocated for counts the run could not hold.
    if (!countOk || !CheckReconstructionImageCount(n, s.stackImages, message)) {
        if (!countOk)
            message = QStringLiteral("Improper Value for Number of Images: it is not a whole number.");
        return false;
    }
    if (!incrementOk || increment < 1) {
        message = QStringLiteral("Improper Value for Increment: it must be a whole number of at least 1.");
        return false;
    }
    s.increment = increment;
    s.firstFocus = float(NumberOrZero(firstFocusText));
    s.focusStep = float(NumberOrZero(focusStepText)); // "N/A" reads as 0
    // With an unchanged count the per-image values stay, so edits to single images survive another
    // verification.
    if (n != s.numImages || s.focus.size() != size_t(n))
        ResizePerImageArrays(s, int(n), keepShifts);
    s.numImages = int(n);
    // A stack already holds its images, so there are no file names to test.
    if (s.stackImages >= 0)
        return true;
    const QString fileName = QFileInfo(s.firstFile).fileName();
    if (!FindSeriesNumber(fileName, s)) {
        message = QStringLiteral("No number sequence in the file name: %1").arg(fileName);
        return false;
    }
    const QDir folder(s.folder.isEmpty() ? QFileInfo(s.firstFile).absolutePath() : s.folder);
    // The second file proves base name and increment, which a single image does not need. First
    // number 5, increment 2 and 4 images look for 7 here and for 11 as the last.
    if (n > 1) {
        const QString second = ReconstructionSeriesFileName(s, s.firstNumber + s.increment);
        if (!QFileInfo::exists(folder.filePath(second))) {
            message = QStringLiteral("The first file %1 does not exist! Error in the base name?").arg(second);
            return false;
        }
    }
    // The last file is checked for every increment: the run reads it.
    const QString last = ReconstructionSeriesFileName(s, s.firstNumber + (n - 1) * s.increment);
    if (!QFileInfo::exists(folder.filePath(last))) {
        message = QStringLiteral("The last file %1 does not exist! Error in the number (%2) of images?").arg(last).arg(n);
        return false;
    }
    return true;
}

void ApplyReconstructionOptics(const TReconstructionOptics& o, TMicroscope& m)
{
    m.voltage = o.voltage;
    // 1 mm is 1e7 A, so 1.2 mm is stored as 1.2e7; the divergence of 0.2 mrad becomes 0.0002 rad
    // below.
    m.cs3 = o.cs * 1e7f;
    m.cs5 = o.cs5 * 1e7f;
    m.focusSpread = o.focusSpread;
    m.divergence = o.divergence * 1e-3f;
    m.objectiveApertureOuter = o.aperture;
}

void UseReconstructionOptics(const TReconstructionOptics& optics, TMicroscope& runMicroscope,
                             TMicroscope* defaultMicroscope, bool alsoDefault)
{
    ApplyReconstructionOptics(optics, runMicroscope);
    if (alsoDefault && defaultMicroscope)
        ApplyReconstructionOptics(optics, *defaultMicroscope);
}
