#pragma once
// What the focal-series run dialogs check before a reconstruction may start:
// the image count (refused before anything is allocated), the per-image
// focus values, the running number in the first file's name and the files
// the series needs; and the copy of the chosen optics into the run's own
// microscope, which leaves the program's default microscope alone unless
// the user asks for it.
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TImageStack;
class TMicroscope;

constexpr int kMaxReconstructionImages = 32767;

struct TReconstructionSeries {
    QString folder;             // of the series files
    QString firstFile;          // path of the first image file
    QString baseName;           // text before the image number
    QString suffix;             // text after it, dot included
    int numberWidth = 0;        // digits of a zero-padded number; 0 plain
    std::int64_t firstNumber = 0;
    int increment = 1;
    int numImages = 0;
    float firstFocus = 0, focusStep = 0; // A
    bool perImageFocus = false;
    std::vector<float> nominalFocus, focus;
    std::vector<std::uint8_t> focusFixed;
    std::vector<double> imageShifts; // x, y per image; empty when the series has none
    int stackImages = -1;            // images of a stack series; -1 a numbered file series
    std::shared_ptr<TImageStack> stack; // the images of a stack series
    int firstIndex = 0, lastIndex = 0;  // first and last image of a stack series, from 0
    bool seriesReady = false;        // a series has been read
    int width = 0, height = 0;       // pixels of the series' images
    int fileKind = 0;                // 0 raw, 1 TIFF, 2 DM3, 3 DM4, 4 EBN, 5 MRC, 7 SER
    bool imagesAreSimulated = false;
    bool alignImages = true;
};

// Forgets the chosen series (its file, stack and per-image values); the
// count, increment, focus and settings stay.
void ResetReconstructionSeries(TReconstructionSeries& series);

// Count n is usable: 1 .. 32767 and, for a stack series, not beyond the stack.
// False with a message naming the field otherwise.
bool CheckReconstructionImageCount(std::int64_t n, int stackImages, QString& message);

// Focus of image i: first focus + i x increment x focus step.
std::vector<float> ReconstructionFocusValues(float firstFocus, float focusStep, int increment, int count);

// The running number of the first file's name after the base name (and an
// '_'): fills numberWidth (the padding of a zero-led run), firstNumber and
// suffix. False when the name holds no number there.
bool FindSeriesNumber(const QString& fileName, TReconstructionSeries& series);

// Name of the file with the given number (no folder).
QString ReconstructionSeriesFileName(const TReconstructionSeries& series, std::int64_t number);

// The dialog's verification with the texts of its fields. keepShifts: the
// Shiske filter's zeroed shifts when the count changes (else shifts go).
// False with the message the user sees; what was stored before stays.
bool VerifyReconstructionSeries(TReconstructionSeries& series, const QString& countText,
                                const QString& incrementText, const QString& firstFocusText,
                                const QString& focusStepText, bool keepShifts, QString& message);

// The microscope fields of a run dialog, in the units they show.
struct TReconstructionOptics {
    float voltage = 300;    // kV
    float cs = 1.2f;        // mm
    float cs5 = 0;          // mm
    float focusSpread = 30; // A
    float divergence = 0.2f; // mrad
    float aperture = 1.0f;  // 1/A
};

// The fields into a microscope in internal units (Cs in A, divergence in rad).
void ApplyReconstructionOptics(const TReconstructionOptics& optics, TMicroscope& microscope);
// The run's microscope takes the fields; the default microscope only when
// alsoDefault is set (it is saved when the program ends).
void UseReconstructionOptics(const TReconstructionOptics& optics, TMicroscope& runMicroscope,
                             TMicroscope* defaultMicroscope, bool alsoDefault);
