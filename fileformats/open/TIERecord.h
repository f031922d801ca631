#pragma once
// The parameter and data record of a focal series: where its images lie and
// how their files are read, the microscope, the focus, lock and shift of
// every image, the processing options, the three areas, the alignment
// settings, the Gerchberg-Saxton iteration settings and the display options.
// The reconstructions (focalseries/), the stack builder, the image-series
// alignment and the run dialogs all work on it.
//
// Units: the record's microscope keeps Cs and Cs5 in mm and the divergence
// in mrad (not Angstrom and radians as elsewhere): every user converts.
// Its focus is the starting focus of the series (the focus of the first
// image used) and its focus increment the step between consecutive images,
// both in Angstrom. Areas are fractions of the image (top and bottom of
// its height, left and right of its width).
//
// Ownership: the record owns its per-image arrays, its reference exit wave
// and its image stack. Copies take neither the wave nor the stack.
// Interface thread only; parallel workers get copies of what they need.
#include <QString>
#include <optional>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/ValueTypes.h"
#include "microscope/TMicroscope.h"

class TImage;
class TImageStack;

// Counts a record and its files may hold: the run dialogs and the readers
// refuse or clamp anything outside 1 .. this.
constexpr int kMaxFocalSeriesImages = 32767;

struct TIERecord {
    bool seriesReady = false;   // a series has been chosen and read
    QString seriesPath;         // first image file, or the one file holding the series
    QString folderPath;         // absolute folder of the series files
    QString exitWavePath;       // exit-wave image a Gerchberg-Saxton run starts from
    std::unique_ptr<TImage> referenceExitWave;
    int imageWidth = 256, imageHeight = 256;
    int firstNumber = 0;        // number in the first used file's name, or position in a one-file series
    int lastNumber = 9;
    int imageCount = 10;        // length of the per-image arrays
    int imagesUsed = 10;
    bool arraysAllocated = false;
    std::vector<float> startFocus;         // A, per image
    std::vector<float> imageFocus;         // A, per image: assigned, customised or found
    std::vector<std::uint8_t> focusLocked; // per image: not searched
    std::vector<FPoint> imageShifts;       // pixels per image; empty: no shifts known
    QString baseName = QStringLiteral(" -");
    QString fileExtension;      // dot included (".dat")
    int numberDigits = 0;       // 0 "%d", 1 "%02d", 2 "%03d" (c: c + 1 digits)
    int increment = 1;
    TMicroscope microscope;     // mm and mrad, see above
    float sampling = 0.2f;      // A per pixel
    int iterationsPerCycle = 10;
    int numCycles = 3;
    float changeInFitLimit = 0.001f; // per cent
    bool imagesAreSimulated = false;
    TDoubleRect reconstructionArea{0, 0, 1, 1};
    TDoubleRect comparisonArea{0.25, 0.25, 0.75, 0.75};
    TDoubleRect normalizationArea{0, 0, 1, 1};
    bool searchForOptimumFocii = true;
    bool nonLinearImaging = false;
    bool alignImages = true;
    int alignmentMethod = 1;    // 0 cross-correlation, 1 phase correlation
    float phaseCorrelationCutoff = 2.0f / 3.0f;
    int fileFormat = 0;         // 0 raw, 1 TIFF, 2 DM3, 3 DM4, 4 EBN, 5 MRC, 7 SER
    int dataType = 7;           // PixelDataType of raw files
    int dataOffset = 0;         // header bytes of raw files
    bool byteSwap = false;
    bool showImagePlaneWaveFunctions = false;
    float regularization = 0.01f;
    bool normalizeImages = true;
    bool normalizeIndividually = true;
    bool exportImageShifts = false;
    bool preFilter = false;     // derived: one of the three pre-filters is on
    bool subtractBackground = false;
    float backgroundValue = 0;
    bool wienerFilter = false;
    bool highFrequencyFilter = false;
    float lowFrequencyFilterValue = 0.1f;  // 1/A
    bool lowFrequencyFilter = false;
    float highFrequencyFilterValue = 1.5f; // 1/A
    bool fadeToMean = true;
    int fadeWidth = 16;         // pixels
    bool postFilter = false;    // derived: a post-filter is on
    bool postLowFrequencyFilter = false;
    float postLowFrequencyFilterValue = 0.1f;
    bool applyCTFDamping = false;
    bool showAverageCTF = false;
    bool showAverage2DCTF = false;
    bool customFocii = false;   // focus values set by hand or from a file
    bool liveUpdateOfReconstruction = false;
    bool integerPixelShifts = false;
    bool showAlignedImages = false;
    bool saveAlignedImages = false;
    bool useExistingExitWave = false;
    bool exitWaveChosen = false;
    bool seriesInOneFile = false;
    std::unique_ptr<TImageStack> imageStack;
    // The stack alignment's choice to weight phase correlation by the focus
    // change between images (the microscope's focus increment).
    bool useFocusShift = false;

    TIERecord();
    ~TIERecord();
    // Field by field; the arrays by the rules of AllocateImageArrays (a
    // source without them gives i x increment x focus step, with this
    // record's increment and step); the exit wave and the stack stay behind
    // and this record's own are released.
    TIERecord(const TIERecord& other);
    TIERecord& operator=(const TIERecord& other);

    // count entries: focus i = starting focus + i x increment x focus step
    // (single precision), unlocked, no shifts; count becomes imageCount. A
    // count below 0 is taken as 0.
    void AllocateImageArrays(int count);
    void FreeImageArrays();
    // Forgets the chosen series; microscope, processing options, counts and
    // numbering stay.
    void ResetSeries();

    float StartingFocus() const { return microscope.focus; }
    float FocusStep() const { return microscope.focusIncrement; }
    // The number of sequence numbers first, first + increment, ... not above
    // last (0 when last < first or the increment is below 1).
    int SequenceCount() const;
    // Sequence number of image i.
    int SequenceNumber(int i) const { return firstNumber + i * increment; }
};

// The program's own record, kept for the whole run: the Gerchberg-Saxton
// dialog edits it, the default microscope fills its microscope, the
// aberration windows read it; other commands work on copies.
TIERecord& ApplicationIERecord();

// The number first + i x increment of image i of a series, when it fits an
// int (a series whose numbers do not fit cannot be named or read).
std::optional<int> SeriesNumberAt(int first, int i, int increment);

// File name of series member `number` (no folder): base name, the number
// (digit code 0 plain, 1 two, 2 three digits, c c + 1 digits) and the extension, joined by a
// dot unless the extension starts with one.
QString SeriesFileName(const TIERecord& record, int number);
// The same in the record's folder.
QString SeriesFilePath(const TIERecord& record, int number);
