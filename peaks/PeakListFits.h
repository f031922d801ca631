#pragma once
// The list-level fit commands: a whole peak list fitted as single Gaussians
// or as pairs of Gaussians, with the settings the fit dialogs edit, and the
// tables and text file that present their results.
#include <memory>

#include <QString>
#include <QStringList>

class TImage;
class TPeakList;

enum TFitOutput : int { noOutput = 0, outputToFile = 1, outputToTable = 2 };

struct TFitSingleGaussianPeaksRecord {
    short estimateNumPixelsAcross = 26;
    short minNumberOfPixelsInPeak = 100;
    short maxNumIterations = 10;
    float maxChiSquare = 10.0f;
    int output = noOutput;
};

struct TFitDoubleGaussianPeaksRecord {
    short estimateNumPixelsAcross = 26;
    short minNumberOfPixelsInPeak = 100;
    short maxNumIterations = 10;
    float maxChiSquare = 10.0f; // handed to the pair fit, which does not consult it
    short maxSeparation = 10;
    int output = outputToTable;
    bool unresolvedPeaks = false;
    short dx = 2;
    short dy = 2;
    bool equalSigma = false;
};

// The settings the dialogs edit and the commands read (interface thread).
TFitSingleGaussianPeaksRecord& FitSingleGaussianPeaksSettings();
TFitDoubleGaussianPeaksRecord& FitDoubleGaussianPeaksSettings();

// The real image a fit reads: the image itself when real, else a copy
// converted by the complex display mode (1 modulus, 2 phase, 3 modulus
// squared, 4 real, 5 imaginary; another mode keeps the complex copy, whose
// real parts are fitted).
std::unique_ptr<TImage> FitWorkingImage(const TImage* image, int complexDisplayMode);

// What a list command hands back: the fitted peaks and the table to show
// (columns as titled below), both owned by the caller; a null list means
// nothing was fitted, with the reason in message when there is one.
struct TPeakListFitResult {
    std::unique_ptr<TPeakList> peaks;
    std::unique_ptr<TImage> table; // for output 1 and 2; null otherwise
    QString message;
};

// Single: table columns x, y, fitted x, fitted y, amplitude, width, baseline, chisq.
TPeakListFitResult FitPeaksAsSingleGaussians(const TImage* image, const TPeakList* list,
                                             const TFitSingleGaussianPeaksRecord& settings);
// Pairs: the list holds the two peaks of each pair in pair order, added at
// the head; table row r (x, y, amplitude, width, baseline, chisq) describes
// the peak at index r of the returned list.
TPeakListFitResult FitPeaksAsDoubleGaussians(const TImage* image, const TPeakList* list,
                                             const TFitDoubleGaussianPeaksRecord& settings);
TPeakListFitResult FitPeaksAsDoubleGaussiansEqualSigma(const TImage* image, const TPeakList* list,
                                                       const TFitDoubleGaussianPeaksRecord& settings);

// Titles of the result tables (window title, then column titles).
QString SingleFitTableTitle();       // "Fitted Peaks"
QString DoubleFitTableTitle();       // "Fitted Double Peaks"
QStringList SingleFitColumnTitles(); // " IX ", " IY ", "  X  ", ...
QStringList DoubleFitColumnTitles(); // " X", " Y ", "Amplitude", ...

// The text file of a fit: header "X\tY\tAmplitude\tSigma\tBaseline\tChi-Square"
// and one line per fitted peak. kind 0 single (from its table), 1 pairs with
// own widths, 2 pairs with equal widths (from the pair display table). False
// with a message, and nothing truncated, when the file cannot be written.
bool WriteFittedPeaksFile(const QString& path, const TImage& table, int kind, QString* message);
