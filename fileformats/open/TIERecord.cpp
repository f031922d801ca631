/*
 * Keeps the settings and per-image arrays of a focal series together while records are created,
 * copied, reset and turned into file names. The focus arrays are computed from the microscope's
 * focus, its step and the number increment, so those must be set before AllocateImageArrays runs;
 * later changes do not reach arrays already filled. The naming functions only read the record and
 * turn a sequence number into a file name.
 */
#include "fileformats/open/TIERecord.h"

#include <limits>

#include "image/TImage.h"
#include "stack/TImageStack.h"

#include <algorithm>

// Allocates no arrays: imageCount starts at 10 while the vectors stay empty until
// AllocateImageArrays is called. With these values and increment 1 the focus would then run from
// -2400 to -2220 over the ten images.
TIERecord::TIERecord()
{
    // The record's units: mm, mrad, Angstrom.
    microscope.SetVoltage(300.0f);
    microscope.cs3 = 0.6f;
    microscope.cs5 = 0.0f;
    microscope.focusSpread = 30.0f;
    microscope.divergence = 0.2f;
    microscope.objectiveApertureInner = 0.0f;
    microscope.objectiveApertureOuter = 1.5f;
    microscope.phasePlate.reset();
    microscope.focus = -2400.0f;
    microscope.focusIncrement = 20.0f;
}

TIERecord::~TIERecord() = default;

// The members first take their in-class defaults, so missing focus values are computed with
// increment 1 and TMicroscope's own default step, not with the values set in TIERecord().
TIERecord::TIERecord(const TIERecord& other) { *this = other; }

// A member added to the record must be added here too; the copy constructor relies on this
// operator as well.
TIERecord& TIERecord::operator=(const TIERecord& other)
{
    // Without this test a self-assignment would empty the arrays before reading them and drop its
    // own wave and stack.
    if (this == &other)
        return *this;
    seriesReady = other.seriesReady;
    seriesPath = other.seriesPath;
    folderPath = other.folderPath;
    exitWavePath = other.exitWavePath;
    imageWidth = other.imageWidth;
    imageHeight = other.imageHeight;
    firstNumber = other.firstNumber;
    lastNumber = other.lastNumber;
    imageCount = other.imageCount;
    imagesUsed = other.imagesUsed;
    if (other.imageCount > 0) {
        // Missing source arrays follow this record's increment and step, as
        // it was before the assignment (the starting focus is not added).
        const int oldIncrement = increment;
        const float oldStep = microscope.focusIncrement;
        const int n = other.imageCount;
        AllocateImageArrays(n);
        // AllocateImageArrays has emptied imageShifts, and it stays empty when the source knows no
        // shifts; otherwise images beyond the source's entries keep a zero shift.
        if (!other.imageShifts.empty())
            imageShifts.assign(std::size_t(n), FPoint{});
        for (int i = 0; i < n; ++i) {
            const auto k = std::size_t(i);
            // With an old increment of 2 and an old step of 20, image 3 gets 3 x 2 x 20 = 120.
            const float fallback = float(i * oldIncrement) * oldStep;
            startFocus[k] = k < other.startFocus.size() ? other.startFocus[k] : fallback;
            imageFocus[k] = k < other.imageFocus.size() ? other.imageFocus[k] : fallback;
            focusLocked[k] = k < other.focusLocked.size() ? other.focusLocked[k] : 0;
            if (!imageShifts.empty() && k < other.imageShifts.size())
                imageShifts[k] = other.imageShifts[k];
        }
        arraysAllocated = true;
    }
    baseName = other.baseName;
    fileExtension = other.fileExtension;
    numberDigits = other.numberDigits;
    increment = other.increment;
    microscope = other.microscope;
    sampling = other.sampling;
    iterationsPerCycle = other.iterationsPerCycle;
    numCycles = other.numCycles;
    changeInFitLimit = other.changeInFitLimit;
    imagesAreSimulated = other.imagesAreSimulated;
    reconstructionArea = other.reconstructionArea;
    comparisonArea = other.comparisonArea;
    normalizationArea = other.normalizationArea;
    searchForOptimumFocii = other.searchForOptimumFocii;
    nonLinearImaging = other.nonLinearImaging;
    alignImages = other.alignImages;
    alignmentMethod = other.alignmentMethod;
    phaseCorrelationCutoff = other.phaseCorrelationCutoff;
    fileFormat = other.fileFormat;
    dataType = other.dataType;
    dataOffset = other.dataOffset;
    byteSwap = other.byteSwap;
    showImagePlaneWaveFunctions = other.showImagePlaneWaveFunctions;
    regularization = other.regularization;
    normalizeImages = other.normalizeImages;
    normalizeIndividually = other.normalizeIndividually;
    exportImageShifts = other.exportImageShifts;
    preFilter = other.preFilter;
    subtractBackground = other.subtractBackground;
    backgroundValue = other.backgroundValue;
    wienerFilter = other.wienerFilter;
    highFrequencyFilter = other.highFrequencyFilter;
    lowFrequencyFilterValue = other.lowFrequencyFilterValue;
    lowFrequencyFilter = other.lowFrequencyFilter;
    highFrequencyFilterValue = other.highFrequencyFilterValue;
    fadeToMean = other.fadeToMean;
    fadeWidth = other.fadeWidth;
    postFilter = other.postFilter;
    postLowFrequencyFilter = other.postLowFrequencyFilter;
    postLowFrequencyFilterValue = other.postLowFrequencyFilterValue;
    applyCTFDamping = other.applyCTFDamping;
    showAverageCTF = other.showAverageCTF;
    showAverage2DCTF = other.showAverage2DCTF;
    customFocii = other.customFocii;
    liveUpdateOfReconstruction = other.liveUpdateOfReconstruction;
    integerPixelShifts = other.integerPixelShifts;
    showAlignedImages = other.showAlignedImages;
    saveAlignedImages = other.saveAlignedImages;
    useExistingExitWave = other.useExistingExitWave;
    exitWaveChosen = other.exitWaveChosen;
    seriesInOneFile = other.seriesInOneFile;
    useFocusShift = other.useFocusShift;
    // Neither the wave nor the stack is shared; what this record held goes.
    referenceExitWave.reset();
    imageStack.reset();
    return *this;
}

void TIERecord::AllocateImageArrays(int count)
{
    FreeImageArrays();
    const int n = std::max(0, count);
    startFocus.resize(std::size_t(n));
    imageFocus.resize(std::size_t(n));
    focusLocked.assign(std::size_t(n), 0);
    // With increment 2, step 20 and starting focus -2400, image 3 gets 6 x 20 - 2400 = -2280. The
    // product with the increment is formed in double so that it cannot overflow an int.
    for (int i = 0; i < n; ++i)
        startFocus[std::size_t(i)] = imageFocus[std::size_t(i)] =
            float(double(i) * increment) * microscope.focusIncrement + microscope.focus;
    imageCount = n;
    arraysAllocated = true;
}

// Leaves imageCount as it is, so after this call the count no longer tells the array lengths and
// arraysAllocated has to be consulted.
void TIERecord::FreeImageArrays()
{
    startFocus.clear();
    imageFocus.clear();
    focusLocked.clear();
    imageShifts.clear();
    arraysAllocated = false;
}

void TIERecord::ResetSeries()
{
    seriesPath.clear();
    exitWavePath.clear();
    referenceExitWave.reset();
    useExistingExitWave = false;
    exitWaveChosen = false;
    baseName = QStringLiteral(" -");
    fileExtension.clear();
    reconstructionArea = {0, 0, 1, 1};
    comparisonArea = {0.25, 0.25, 0.75, 0.75};
    normalizationArea = {0, 0, 1, 1};
    FreeImageArrays();
    imageStack.reset();
    seriesReady = false;
    seriesInOneFile = false;
}

int TIERecord::SequenceCount() const
{
    if (increment < 1 || lastNumber < firstNumber)
        return 0;
    // From 0 to 9 with increment 2 this is 9 / 2 + 1 = 5, for the numbers 0, 2, 4, 6 and 8.
    return (lastNumber - firstNumber) / increment + 1;
}

std::optional<int> SeriesNumberAt(int first, int i, int increment)
{
    // Computed in 64 bits so that the range test sees the true value: first 2147483640 with i = 10
    // and increment 1 gives 2147483650, which is refused.
    const long long number = static_cast<long long>(first) + static_cast<long long>(i) * increment;
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(number);
}

TIERecord& ApplicationIERecord()
{
    static TIERecord record;
    return record;
}

QString SeriesFileName(const TIERecord& r, int number)
{
    // Code 0 writes the number plainly, code c >= 1 zero-padded to c + 1 digits.
    const int digits = r.numberDigits > 0 ? std::min(r.numberDigits, 9) + 1 : 0;
    const bool dot = !r.fileExtension.isEmpty() && !r.fileExtension.startsWith(QLatin1Char('.'));
    // The base name is joined on rather than passed through the pattern, so a percent sign in it
    // is left alone. Digit code 2 turns number 5 into "005", while 1234 is still written in full.
    return r.baseName + QStringLiteral("%1").arg(number, digits, 10, QLatin1Char('0'))
           + (dot ? QStringLiteral(".") : QString()) + r.fileExtension;
}

QString SeriesFilePath(const TIERecord& r, int number)
{
    return r.folderPath + QLatin1Char('/') + SeriesFileName(r, number);
}
