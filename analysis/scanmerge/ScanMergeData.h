#pragma once
// The state of one scan-distortion merge: two or more images of one specimen
// area recorded with different scan directions (in practice 0 and -90
// degrees), each scan line placed on a common merged grid. Grid positions are
// (row, column) pairs of doubles in grid cells; cell [r][c] sits at (r, c).
// The merge's steps (AlignScanOrigins, RefineScanMerge, MergeScanImages)
// work on one record in that order; every rendering goes through
// RenderScanImage. The record owns all its matrices.
#include <QString>
#include <atomic>
#include <functional>
#include <iosfwd>
#include <vector>

#include "analysis/scanmerge/ScanMergeMatrices.h"

struct TScanMergeData {
    int numImages = 0;
    double kernelSigma = 0.5;   // grid cells, of the Gaussian that smooths rendered samples
    int edgeWidth = 16;         // grid cells over which a coverage weight rises to 1
    int imageSize[2] = {0, 0};  // rows and columns of the merged grid
    std::vector<double> scanAngles;           // degrees, one per image
    std::vector<RealMatrix> scanLines;        // row i of image k: scan line i
    std::vector<RealMatrix> lineOrigins;      // per image: (row, column) of each line's first sample
    RealMatrix scanDirections;                // per image: unit step (row, column) along a line
    std::vector<RealMatrix> renderedImages;   // per image, on the merged grid
    std::vector<RealMatrix> coverageWeights;  // per image: 0 where no sample reaches, rising to 1 inside
    std::vector<std::vector<bool>> lineFlags; // per image: lines that take part (empty: all)
    int anchorPoint[2] = {0, 0};              // (row, column) where the renderings agree best
};

// Where a running merge reports and how it is stopped. Its texts are of two
// kinds: progress, which the next text replaces (a stage, a percentage),
// and results, which stay (the shift found for an image, the mismatch left
// after each refinement round, the time taken). A window hands them to
// `texts`, on the merge's thread; without it both go to `text` (the
// process's standard output unless the caller chooses another stream).
// `report` (optional) hears the fraction of the whole merge done; a set
// `stop` makes the steps return at their next check.
struct TScanMergeProgress {
    std::ostream* text = nullptr; // null: standard output
    std::function<void(const QString& message, bool result)> texts;
    std::function<void(double fraction)> report;
    const std::atomic<bool>* stop = nullptr;

    bool Stopped() const { return stop && stop->load(); }
    void Write(const QString& message) const { Send(message, false); }
    void WriteResult(const QString& message) const { Send(message, true); }
    void Send(const QString& message, bool result) const;
    void Report(double fraction) const
    {
        if (report)
            report(fraction);
    }
};
