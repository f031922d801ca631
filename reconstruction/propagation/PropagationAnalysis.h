#pragma once
// How the complex exit wave at a set of peaks (atom columns) moves through
// focus, and what follows from it: the peak-wave table, a circle fitted to
// each peak's trajectory in the complex plane, the point common to all
// circles, the circles refitted through it, one focus offset per peak, the
// step lengths between focus values, the focus plate image and the
// fitted-data file. One object serves the column window (opened by a script
// with a ready table) and the peak window (propagating its own wave).
//
// Units: focus in Angstrom, sampling in Angstrom per pixel, positions in
// pixels of the wave. Points of the complex plane are (real, imaginary).
//
// The peak-wave table is real, n+1 columns by 2m rows: row p the real parts
// of peak p, row m+p its imaginary parts; column 0 the peak's position (x in
// the real row, y in the imaginary row); column j (1..n) the value at focus
// value j.
//
// Every failure returns false with a message and leaves the results as they
// were (a stop of the fits through the common point keeps the circles done);
// no fit ever stores a value that is not finite. Everything runs on
// the calling thread except Propagate and FitCircles, which spread over
// UsableThreadCount() threads and report progress on the calling thread.
#include <QPointF>
#include <QString>
#include <complex>
#include <functional>
#include <memory>
#include <vector>

#include "image/TArray.h"
#include "reconstruction/aberration/WaveFocus.h"

class TImage;

// n focus values first, first + step, ...
struct TFocusSeries {
    int count = 1;
    float first = 0.0f;
    float step = 0.0f;
    float Focus(int j) const { return first + float(j) * step; } // j from 0
};

// The column window's series: N steps of step; two-sided n = 2N+1 values
// from -n step / 2 (as the program always laid them out: -25 ... 15 for
// N = 2, step 10), single-sided n = N+1 from 0. False for N < 0.
bool ColumnsFocusSeries(int numSteps, float step, bool twoSided, TFocusSeries* series, QString* message);

// The peak window's series from start to end: N = |(end - start)/step|
// rounded half away from zero, the step (end - start)/N, n = N+1. False for
// a zero or non-finite step or equal start and end.
bool PeaksFocusSeries(float start, float end, float step, TFocusSeries* series, QString* message);

struct TPropagationPoint {
    double x = -1.0;
    double y = -1.0;
    bool IsSet() const { return !(x == -1.0 && y == -1.0); }
};

struct TPropagationCircle {
    float x0 = 0, y0 = 0; // the peak's position (table column 0)
    float cx = 0, cy = 0; // centre in the complex plane
    float r = 0;
    bool fitted = false;
};

struct TPropagationSettings {
    int maxIterations = 1000000;
    float gamma = 1e-4f;
    float targetChiSquare = 1e-5f;
    short circleMethod = 1; // start of FitCircleToPoints: 1 algebraic, 2 bisectors
    bool logProgress = false;
    // The protocol of the refit on the cosine-fit points in two lines per
    // circle (initial, final) under its own heading, as the peak window
    // writes it.
    bool cosineRefitLogInTwoLines = false;
};

class TPropagationAnalysis {
public:
    TPropagationSettings settings;
    // Protocol lines (only with settings.logProgress, except the separation
    // lines, which are always written). Null: nothing written.
    std::function<void(const QString&)> log;
    // Percent done, on the calling thread; false asks to stop. Null: no
    // progress and no stop.
    std::function<bool(int percent)> progress;
    // After each group of focus values, on the calling thread: the last
    // focus reached and the wave there. Null: nothing kept.
    std::function<void(float focus, const TImage& wave)> stepDone;

    // ---- the table
    // Samples the wave at the positions for every focus value of the series:
    // modulus and phase interpolated bilinearly and separately (a position
    // outside the wave reads 0). The wave is not changed. Discards every
    // result. False (table unchanged) on a stop, bad optics or no positions.
    bool Propagate(const TImage& wave, const std::vector<QPointF>& positions, const TFocusSeries& series,
                   const TWaveOptics& optics, QString* message);
    // The column window's table from a trajectory image: one row per peak,
    // column 0 the position as x + i y, the further columns the values (a
    // real image gives imaginary parts 0).
    bool SetTrajectories(const TImage& trajectories, QString* message);
    void Clear();           // no table, no results
    void DiscardResults();  // table kept
    bool HasTable() const { return fPeaks > 0; }
    int PeakCount() const { return fPeaks; }
    int FocusValueCount() const { return fFocusValues; }
    const TArray& PeakWaveTable() const { return fTable; }
    std::complex<float> Sample(int peak, int j) const; // j from 0 (table column j+1)
    QPointF Position(int peak) const;
    // Removes the peak's row from the table and every result.
    bool DeletePeak(int row, QString* message);
    // Maxima and minima of the real and imaginary parts over the values:
    // {max re, min re, max im, min im}; then the square window about them,
    // twice the larger extent wide, widened when empty: {xmin, xmax, ymin, ymax}.
    void DataRange(float range[4]) const;
    void PlotWindow(float window[4]) const;

    // ---- circle fits
    bool FitCircles(QString* message);
    bool FitCenterCircle(QString* message);
    // Needs the separations: refits each circle on the run of steps about its
    // largest step over which the steps shrink outwards.
    bool FitCosines(QString* message);
    // Bin centres and counts of the radii: a = max(10, m/10), a+1 bins of
    // width (rmax - rmin)/(a - 1); one bin when all radii are equal to single
    // precision.
    bool RadiiHistogram(std::vector<float>* centres, std::vector<float>* counts, QString* message);

    // ---- common point
    bool EstimateCommonPointLeastSquares(TPropagationPoint* point, QString* message) const;
    bool EstimateCommonPointFromIntersections(TPropagationPoint* point, QString* message) const;
    // From start (unset: the least-squares estimate, or the pairwise one with
    // fromIntersections), iterated to the point with the least mean squared
    // power distance to the circles.
    bool FindCommonPoint(TPropagationPoint start, bool fromIntersections, QString* message);
    void SetCommonPoint(TPropagationPoint point);
    // Needs the circles and the largest steps: the common point becomes the
    // mean over the fitted peaks of 2 c - s, the point of each circle
    // opposite the sample s after its largest step (c the circle's centre).
    bool CommonPointFromLargestSteps(QString* message);
    // Every circle refitted through the common point on all its samples
    // (FitToCommonPoint2) or on its cosine-fit points (FitToCommonPoint). A
    // stop keeps the circles refitted before it (true, with a message).
    bool FitToCommonPoint2(QString* message);
    bool FitToCommonPoint(QString* message);

    // ---- offsets and output
    // Step lengths and the largest step per peak; each peak's focus offset
    // becomes the focus (Angstrom) of the sample after its largest step.
    bool PlotFocusSeparations(const TFocusSeries& series, QString* message);
    // Focus offsets in focus steps from the first value: where the angle
    // about the circle centre, relative to the common point, reaches -3.14
    // on a line fitted to 1/angle. An approximation: the line of 1/angle is
    // only straight near the point opposite the common point.
    bool FindFocusVariation(QString* message);
    // Real image w x h: discs of 0.5 A radius at the peak positions holding
    // each peak's offset (plus min + 0.2 (max - min) with raiseByRange).
    std::unique_ptr<TImage> CreateFocusPlot(int width, int height, float sampling, bool raiseByRange,
                                            QString* message) const;
    // The tab-separated "FocusPropagationData.txt" layout; needs the offsets
    // of FindFocusVariation.
    bool SaveFittedData(const QString& path, QString* message) const;
    QString FittedDataText() const;

    // ---- results
    const std::vector<TPropagationCircle>& Circles() const { return fCircles; }
    const std::vector<float>& CircleChiSquares() const { return fChiSquares; }
    bool HasCenterCircle() const { return fHasCenterCircle; }
    TPropagationCircle CenterCircle() const { return fCenterCircle; }
    const std::vector<std::vector<QPointF>>& CosineFitPoints() const { return fCosinePoints; }
    TPropagationPoint CommonPoint() const { return fCommonPoint; }
    TPropagationPoint FoundPoint() const { return fFoundPoint; }
    const std::vector<QPointF>& Intersections() const { return fIntersections; }
    const std::vector<float>& FocusOffsets() const { return fOffsets; }
    const std::vector<char>& FocusOffsetValid() const { return fOffsetValid; }
    bool OffsetsFromFocusVariation() const { return fOffsetsFromVariation; }
    // The circles are the fits through the common point (FitToCommonPoint2),
    // until the next circle fit or table.
    bool CirclesThroughCommonPoint() const { return fThroughCommonPoint; }
    // m rows of n-1 step lengths.
    const std::vector<std::vector<float>>& FocusSeparations() const { return fSeparations; }
    const std::vector<int>& LargestSteps() const { return fLargestStep; }

private:
    bool Report(int percent) const;
    void Log(const QString& text) const;
    // headingPerCircle: the protocol's heading before every circle, not once.
    bool FitThroughCommonPoint(const std::vector<std::vector<QPointF>>& pointsPerPeak, bool headingPerCircle,
                               int* storedCount, QString* message);
    std::vector<QPointF> Trajectory(int peak) const;

    TArray fTable = TArray(1, 2, TArray::kReal);
    int fPeaks = 0;
    int fFocusValues = 0;
    std::vector<TPropagationCircle> fCircles;
    std::vector<float> fChiSquares;
    TPropagationCircle fCenterCircle;
    bool fHasCenterCircle = false;
    std::vector<std::vector<QPointF>> fCosinePoints;
    TPropagationPoint fCommonPoint, fFoundPoint;
    std::vector<QPointF> fIntersections;
    std::vector<float> fOffsets;
    std::vector<char> fOffsetValid;
    bool fOffsetsFromVariation = false;
    bool fThroughCommonPoint = false;
    std::vector<std::vector<float>> fSeparations;
    std::vector<int> fLargestStep;
};
