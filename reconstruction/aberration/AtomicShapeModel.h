#pragma once
// A complex exit wave (or a real image) modelled as a constant background
// plus one radially symmetric shape per atom type placed at every typed
// peak: the reference from which the aberration fit measures the wave's
// non-round aberrations.
//
// The design matrix has one row per pixel (y w + x) and the columns
// 0 (the constant) and 1 + t (R + 1) + k for type t and whole radius k
// (0..R, R = maxRadius): entry 1 where some peak of type t lies at rounded
// distance k < R from the pixel (set, not added). It is a 0/1 matrix with few
// ones per row and is kept as the list of each row's columns; the shapes are
// its least-squares solution (NormalEquations.h, the minimum-norm solution
// an iterative solver started at 0 reaches), for the real and the imaginary
// part separately.
//
// Peak groups (value ranges) type the peaks; TPeakGroup is shared with the
// histogram of the analysis window. Interface thread; the solves test the
// global stop flag.
#include <QString>
#include <memory>
#include <vector>

#include "core/ValueTypes.h"

class TArray;
class TImage;
class TPeakList;

// One atom species: the peaks whose value lies in [lower, upper].
struct TPeakGroup {
    float lower = 0, upper = 0;
    int type = 0;        // position in the list when made; -1 removes its peaks
    int firstEntry = 0;  // histogram entries when made
    int entryCount = 0;
    TRGBAColor colour{1, 0, 0, 1};
};

struct TShapePeak {
    float x = 0, y = 0; // pixels of the model image
    float value = 0;
    int type = 0;
};

class TAtomicShapeModel {
public:
    // The region's copy of the wave (the whole wave for an empty region)
    // and a copy of the peaks (in the region's pixels), when given.
    TAtomicShapeModel(const TImage& wave, const TPeakList* peaks, const TIntRect* region);
    ~TAtomicShapeModel();

    int maxRadius = 40;

    // The typed peaks and the design. False with a message without peaks
    // or with a maximum radius below 2 pixels.
    bool BuildDistanceMatrix(const std::vector<TPeakGroup>& groups, QString* message);
    // Whether row (pixel) and column of the design hold 1.
    bool DesignEntry(int row, int column) const;
    int DesignColumns() const { return fColumns; }
    // The radial shapes by least squares; false with "Calculation Aborted"
    // when the stop flag was set (the partial results are dropped), or a
    // message when there is no design.
    bool SolveShapeFunctions(QString* message);
    // A 2R x 2R picture of the type's shape (the real part's solution).
    std::unique_ptr<TImage> MakeShapeImage(int type) const;
    // The wave rebuilt from the shapes at the kept peaks plus the background.
    bool BuildMotif();

    void SetPeakList(const TPeakList* peaks);
    // Replaces the model image's values (the fit's corrected region).
    void SetModelImage(const TImage& image);
    std::unique_ptr<TImage> CopyShapeImage(int type) const;

    int TypeCount() const { return fTypeCount; }
    const TImage& ModelImage() const { return *fModelImage; }
    const TImage* Motif() const { return fMotif.get(); }
    bool HasShapes() const { return !fShapes.empty(); }
    // Type t's shape, maxRadius values (complex for a complex model image).
    const TArray* ShapeArray(int type) const;
    const std::vector<TShapePeak>& ShapePeaks() const { return fShapePeaks; }
    const TPeakList* Peaks() const { return fPeaks.get(); }
    float BackgroundRe() const { return fBackgroundRe; }
    float BackgroundIm() const { return fBackgroundIm; }
    TIntRect Region() const { return fRegion; }

private:
    std::unique_ptr<TImage> fModelImage;
    std::unique_ptr<TPeakList> fPeaks;
    TIntRect fRegion;
    std::vector<TShapePeak> fShapePeaks;
    int fTypeCount = 1;
    int fColumns = 0;
    int fDesignRadius = 0;
    std::vector<int> fRowStart, fRowColumns; // the design's rows
    std::vector<double> fSolution;           // real part's solution (shape pictures)
    std::vector<std::unique_ptr<TArray>> fShapes;
    std::vector<std::unique_ptr<TImage>> fShapeImages;
    std::unique_ptr<TImage> fMotif;
    float fBackgroundRe = 0, fBackgroundIm = 0;
};

// The display form of a radial shape of n values: mirrored about its
// centre, oversampled by factor, the half from the centre outwards
// (n factor values). A new one-row real image.
std::unique_ptr<TImage> RadialProfileImage(const TImage& profile, int factor);

// The histogram of peak values of the analysis window: binCount = N / 5
// bins between the smallest and largest value (widened by 10 % each way
// when they are within 1e-4), entries x_j = lo - binWidth / 2 + j binWidth,
// j = 0 .. binCount, counts of v in entry floor((v - lo) / binWidth).
struct TPeakHistogramData {
    float minValue = 0, maxValue = 0;
    float lo = 0, hi = 0;
    int binCount = 0;
    float binWidth = 0;
    std::vector<float> x, counts;
    double yMin = 0, yMax = 0; // the plot's data window
    bool valid = false;        // at least ten values (two bins)
};
TPeakHistogramData PeakValueHistogram(const std::vector<float>& values);
