/*
 * Follows image points of a wave through a focal series and works on the curves their complex
 * values trace. Propagate or SetTrajectories fills one table with the peak positions and samples
 * and drops the results of the table before. Later steps read that table and pass results on in
 * member lists indexed by peak: circles and step lengths first, then the common point, then the
 * focus offsets, which the plot and the text export use. Fits called too early are refused with a
 * message. Propagation and the longer fits poll a progress callback that can stop them.
 */
#include "reconstruction/propagation/PropagationAnalysis.h"

#include "core/Rounding.h"
#include "core/platform/ProcessorCount.h"
#include "image/ParallelBands.h"
#include "image/TImage.h"
#include "peaks/CircleFit.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace propagationanalysis {

constexpr float kOppositeInverseAngle = -0.3184711f; // 1 / -3.14

// Bilinear interpolation of modulus and phase, each on its own, at (x, y);
// 0 outside [0, w-1] x [0, h-1].
std::complex<float> SampleModulusAndPhase(const TArray& wave, double x, double y)
{
    const int w = wave.Width(), h = wave.Height();
    // Written as a negated test so that a coordinate that is not a number also ends here; the
    // conversion to int below needs a finite value that is not negative.
    if (!(x >= 0.0 && y >= 0.0 && x <= w - 1 && y <= h - 1))
        return {0.0f, 0.0f};
    const int x0 = std::min(int(x), w - 1), y0 = std::min(int(y), h - 1);
    // On the last column or row the neighbour is clamped to the pixel itself. The fraction is 0
    // there, so the doubled pixel gets no extra weight.
    const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const double fx = x - x0, fy = y - y0;
    const auto at = [&](int px, int py) {
        const float* v = wave.At(px, py);
        return std::complex<float>(v[0], wave.IsComplex() ? v[1] : 0.0f);
    };
    const std::complex<float> c[4] = {at(x0, y0), at(x1, y0), at(x0, y1), at(x1, y1)};
    const double wgt[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    double a = 0, phi = 0;
    for (int i = 0; i < 4; ++i) {
        // A corner without weight is skipped rather than multiplied by 0, because 0 times infinity
        // or a NaN would spoil the sum. At an exact pixel position one corner alone counts.
        if (wgt[i] == 0.0)
            continue;
        a += wgt[i] * std::abs(c[i]);
        phi += wgt[i] * std::arg(c[i]);
    }
    return {float(a * std::cos(phi)), float(a * std::sin(phi))};
}

// Lays the points out as the circle fit takes them: one column per point, x in row 0 and y in row
// 1, narrowed to float.
TArray PointsArray(const std::vector<QPointF>& points)
{
    TArray a(int(points.size()), 2, TArray::kReal);
    for (std::size_t i = 0; i < points.size(); ++i) {
        *a.At(int(i), 0) = float(points[i].x());
        *a.At(int(i), 1) = float(points[i].y());
    }
    return a;
}

bool FiniteCircle(float cx, float cy, float r) { return std::isfinite(cx) && std::isfinite(cy) && std::isfinite(r); }

// Both intersection points of two circles; false when they do not meet.
bool CircleIntersections(double ax, double ay, double ar, double bx, double by, double br, QPointF* p1, QPointF* p2)
{
    const double dx = bx - ax, dy = by - ay;
    const double d = std::hypot(dx, dy);
    // Rejects circles with the same centre, circles too far apart and one lying inside the other.
    // Touching circles pass and give the same point twice. The negated first test also keeps d = 0
    // out of the divisions below.
    if (!(d > 0.0) || d > ar + br || d < std::fabs(ar - br))
        return false;
    // a is the distance from the first centre to the chord through both points, h half the length
    // of that chord. Radii 5 about (0, 0) and (6, 0) give d = 6, a = 3, h = 4 and the points (3,
    // -4) and (3, 4).
    const double a = (ar * ar - br * br + d * d) / (2.0 * d);
    // For touching circles rounding can push the difference slightly below 0; the clamp keeps the
    // root from becoming a NaN.
    const double h = std::sqrt(std::max(0.0, ar * ar - a * a));
    const double mx = ax + a * dx / d, my = ay + a * dy / d;
    *p1 = QPointF(mx + h * dy / d, my - h * dx / d);
    *p2 = QPointF(mx - h * dy / d, my + h * dx / d);
    return true;
}

QString PeakText(int k) { return QString::number(k); }

} // namespace propagationanalysis

using namespace propagationanalysis;

bool ColumnsFocusSeries(int numSteps, float step, bool twoSided, TFocusSeries* series, QString* message)
{
    if (numSteps < 0 || !std::isfinite(step)) {
        *message = QStringLiteral("The number of focus steps must not be negative and the step must be a number");
        return false;
    }
    series->step = step;
    // With numSteps = 3 the series has 7 focus values when two-sided and 4 when one-sided; 0 steps
    // still give one value.
    series->count = twoSided ? 2 * numSteps + 1 : numSteps + 1;
    series->first = twoSided ? -float(series->count) * step / 2.0f : 0.0f;
    return true;
}

// Builds a series that hits both ends exactly: the requested step only decides how many intervals
// there are, and the stored step is recomputed from that number. From 0 to 100 by 30 gives 3
// intervals, 4 values and a step of 33.33. The sign of the requested step does not matter, as the
// direction comes from end minus start.
bool PeaksFocusSeries(float start, float end, float step, TFocusSeries* series, QString* message)
{
    if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(step) || step == 0.0f) {
        *message = QStringLiteral("The focus values and a focus step other than 0 must be numbers");
        return false;
    }
    const int n = RoundToInt(std::fabs((double(end) - start) / step));
    if (n < 1) {
        *message = QStringLiteral("The ending focus must differ from the starting focus by at least half a step");
        return false;
    }
    // Bounds the series, since Propagate stores one sample per peak for every focus value and
    // shifts the whole wave once for each.
    if (n > 100000) {
        *message = QStringLiteral("Too many focus steps: %1").arg(n);
        return false;
    }
    series->count = n + 1;
    series->first = start;
    series->step = float((double(end) - start) / n);
    return true;
}

// Without a callback the work goes on; a callback that returns false asks the caller to stop. The
// inner fit loops pass -1, which is a poll and no percentage.
bool TPropagationAnalysis::Report(int percent) const { return !progress || progress(percent); }

void TPropagationAnalysis::Log(const QString& text) const
{
    if (log)
        log(text);
}

void TPropagationAnalysis::Clear()
{
    // A small placeholder replaces the table. With fPeaks at 0, Sample answers 0 for every index
    // and never reads it.
    TArray empty(1, 2, TArray::kReal);
    fTable.Swap(empty);
    fPeaks = fFocusValues = 0;
    DiscardResults();
}

// Drops whatever was derived from the table. It has to run whenever the table is replaced, because
// the lists are indexed by peak and later steps take a list of the right length as proof that an
// earlier step has run. The centre circle keeps its old numbers and only its flag is cleared, so
// test the flag before using it.
void TPropagationAnalysis::DiscardResults()
{
    fCircles.clear();
    fChiSquares.clear();
    fHasCenterCircle = false;
    fCosinePoints.clear();
    fCommonPoint = fFoundPoint = TPropagationPoint();
    fIntersections.clear();
    fOffsets.clear();
    fOffsetValid.clear();
    fOffsetsFromVariation = false;
    fThroughCommonPoint = false;
    fSeparations.clear();
    fLargestStep.clear();
}

// Samples the wave at every position for every focus value and then builds the table in one go.
// The members change only at the very end, so a bad input, a failed shift or a stop leaves the
// former table and its results in place.
bool TPropagationAnalysis::Propagate(const TImage& wave, const std::vector<QPointF>& positions,
                                     const TFocusSeries& series, const TWaveOptics& optics, QString* message)
{
    if (positions.empty()) {
        *message = QStringLiteral("There are no peaks to follow");
        return false;
    }
    if (!wave.GetArray() || !wave.GetArray()->HasData() || series.count < 1 || !std::isfinite(series.first) ||
        !std::isfinite(series.step)) {
        *message = QStringLiteral("There is no wave to propagate");
        return false;
    }
    if (!CheckWaveOptics(optics, message))
        return false;
    const int m = int(positions.size()), n = series.count;
    // One run of n samples per peak. Each focus value writes its own element of every run, so the
    // threads share the vector without a lock.
    std::vector<std::complex<float>> samples(std::size_t(m) * std::size_t(n));
    // Each focus value from the wave itself, so the values do not depend on
    // how the focus values are shared among threads.
    const int threads = std::max(1, UsableThreadCount());
    std::atomic<bool> failed{false};
    QString failure;
    // One focus value per thread and batch, so that progress, stepDone and the stop run between
    // batches on the calling thread. Ten values on four threads make batches of 4, 4 and 2.
    for (int batch = 0; batch < n; batch += threads) {
        const int count = std::min(threads, n - batch);
        std::unique_ptr<TImage> last; // the batch's last focus, for stepDone
        RunInBands(count, count, [&](int, int begin, int end) {
            for (int b = begin; b < end; ++b) {
                const int j = batch + b;
                // The shift works in place, so each focus value needs its own copy; at most one
                // batch of copies is alive at a time.
                auto copy = std::make_unique<TImage>(wave);
                QString why;
                if (!ShiftWaveFocus(*copy, series.Focus(j), optics, &why)) {
                    // The exchange lets only the first failing thread write the text. It is read
                    // after RunInBands, which therefore has to have finished its bands on return.
                    if (!failed.exchange(true))
                        failure = why;
                    return;
                }
                const TArray& a = *copy->GetArray();
                for (int p = 0; p < m; ++p)
                    samples[std::size_t(p) * std::size_t(n) + std::size_t(j)] =
                        SampleModulusAndPhase(a, positions[std::size_t(p)].x(), positions[std::size_t(p)].y());
                // Only one thread handles the last index of the batch, so this pointer has a
                // single writer. The copy is given away after the sampling above, which still
                // reads its array.
                if (b == count - 1 && stepDone)
                    last = std::move(copy);
            }
        });
        if (failed) {
            *message = failure;
            return false;
        }
        // The callback sees the last focus of each batch, not every focus: with batches of 4, 4
        // and 2 it gets the values numbered 3, 7 and 9.
        if (stepDone && last)
            stepDone(series.Focus(batch + count - 1), *last);
        if (!Report(int(100.0 * (batch + count) / n))) {
            *message = QStringLiteral("The propagation was stopped");
            return false;
        }
    }
    // Column 0 holds the position, columns 1 to n the samples. Rows 0 to m-1 carry x and the real
    // parts, rows m to 2m-1 carry y and the imaginary parts. Sample, Position, SetTrajectories and
    // DeletePeak depend on this layout.
    TArray table(n + 1, 2 * m, TArray::kReal);
    for (int p = 0; p < m; ++p) {
        *table.At(0, p) = float(positions[std::size_t(p)].x());
        *table.At(0, m + p) = float(positions[std::size_t(p)].y());
        for (int j = 0; j < n; ++j) {
            const std::complex<float> v = samples[std::size_t(p) * std::size_t(n) + std::size_t(j)];
            *table.At(j + 1, p) = v.real();
            *table.At(j + 1, m + p) = v.imag();
        }
    }
    fTable.Swap(table);
    fPeaks = m;
    fFocusValues = n;
    DiscardResults();
    return true;
}

// Fills the table from an image with one row per peak, whose column 0 is the position as x + iy
// and whose other columns are the samples. The new table is swapped in only after every value has
// been found finite, so a refused image leaves the analysis untouched. An image one pixel wide is
// accepted and gives positions without focus values.
bool TPropagationAnalysis::SetTrajectories(const TImage& trajectories, QString* message)
{
    const TArray* a = trajectories.GetArray();
    if (!a || !a->HasData() || a->Width() < 1 || a->Height() < 1) {
        *message = QStringLiteral("The trajectory image is empty");
        return false;
    }
    const int m = a->Height(), n = a->Width() - 1;
    // Pixels in display order: a reciprocal-space image keeps its centre at
    // the storage origin.
    const bool reciprocal = !trajectories.IsRealSpace();
    TArray table(n + 1, 2 * m, TArray::kReal);
    for (int p = 0; p < m; ++p)
        for (int j = 0; j <= n; ++j) {
            // Moves the display's left edge to the negative half: with a width of 8, display
            // column 0 reads column -4, and column 4 reads storage column 0.
            const float* v = reciprocal ? a->AtWrapped(j - a->Width() / 2, p - m / 2) : a->At(j, p);
            const float re = v[0], im = a->IsComplex() ? v[1] : 0.0f;
            if (!std::isfinite(re) || !std::isfinite(im)) {
                *message = QStringLiteral("The trajectory image holds a value that is not a number");
                return false;
            }
            *table.At(j, p) = re;
            *table.At(j, m + p) = im;
        }
    fTable.Swap(table);
    fPeaks = m;
    fFocusValues = n;
    DiscardResults();
    return true;
}

// j counts focus values from 0, so the sample stands in table column j + 1, behind the position.
// An index out of range gives 0, which cannot be told apart from a sample of value 0.
std::complex<float> TPropagationAnalysis::Sample(int peak, int j) const
{
    // A view may paint while a run rebuilds the results it indexes by:
    // outside the table there is no sample.
    if (peak < 0 || peak >= fPeaks || j < 0 || j + 1 >= fTable.Width() || fPeaks + peak >= fTable.Height())
        return {};
    return {*fTable.At(j + 1, peak), *fTable.At(j + 1, fPeaks + peak)};
}

// Unlike Sample this checks nothing: the caller must pass a peak from 0 to fPeaks - 1.
QPointF TPropagationAnalysis::Position(int peak) const
{
    return {*fTable.At(0, peak), *fTable.At(0, fPeaks + peak)};
}

// The samples as points of the complex plane, real part as x and imaginary part as y, in focus
// order. These are the curves to which the circles are fitted.
std::vector<QPointF> TPropagationAnalysis::Trajectory(int peak) const
{
    std::vector<QPointF> points(static_cast<std::size_t>(fFocusValues));
    for (int j = 0; j < fFocusValues; ++j) {
        const std::complex<float> v = Sample(peak, j);
        points[std::size_t(j)] = QPointF(v.real(), v.imag());
    }
    return points;
}

// Removes one peak from the table and from each per-peak list, so that the remaining results stay
// usable without a new run. The common point and the centre circle are kept as they were computed
// with the peak. The row counts from 0, the message from 1.
bool TPropagationAnalysis::DeletePeak(int row, QString* message)
{
    if (row < 0 || row >= fPeaks) {
        *message = QStringLiteral("There is no peak %1").arg(row + 1);
        return false;
    }
    const int m = fPeaks - 1, w = fTable.Width();
    // The table keeps at least one row even when the last peak goes.
    TArray table(w, std::max(1, 2 * m), TArray::kReal);
    // p runs over the old peaks, q over the kept ones. Deleting row 1 of 3 makes m = 2: old peak 2
    // moves from rows 2 and 5 to rows 1 and 3, because the imaginary half now starts at row 2.
    for (int p = 0, q = 0; p < fPeaks; ++p) {
        if (p == row)
            continue;
        for (int j = 0; j < w; ++j) {
            *table.At(j, q) = *fTable.At(j, p);
            *table.At(j, m + q) = *fTable.At(j, fPeaks + p);
        }
        ++q;
    }
    fTable.Swap(table);
    fPeaks = m;
    if (m == 0)
        fFocusValues = 0;
    // A list whose step has not run yet is empty and stays so; one that is filled loses the same
    // row as the table, which keeps index and peak together.
    const auto erase = [row](auto& v) {
        if (std::size_t(row) < v.size())
            v.erase(v.begin() + row);
    };
    erase(fCircles);
    erase(fChiSquares);
    erase(fCosinePoints);
    erase(fIntersections);
    erase(fOffsets);
    erase(fOffsetValid);
    erase(fSeparations);
    erase(fLargestStep);
    return true;
}

// The order is largest before smallest: real maximum, real minimum, imaginary maximum, imaginary
// minimum. Without samples the starting values stay, so the maximum is then below the minimum and
// the caller must test for that case.
void TPropagationAnalysis::DataRange(float range[4]) const
{
    range[0] = range[2] = -1e20f;
    range[1] = range[3] = 1e20f;
    for (int p = 0; p < fPeaks; ++p)
        for (int j = 0; j < fFocusValues; ++j) {
            const std::complex<float> v = Sample(p, j);
            range[0] = std::max(range[0], v.real());
            range[1] = std::min(range[1], v.real());
            range[2] = std::max(range[2], v.imag());
            range[3] = std::min(range[3], v.imag());
        }
}

void TPropagationAnalysis::PlotWindow(float window[4]) const
{
    float r[4];
    DataRange(r);
    if (fPeaks == 0 || fFocusValues == 0) {
        // Nothing to show: a unit window about (1, 0), where a vacuum wave is.
        window[0] = 0.4f, window[1] = 1.4f, window[2] = -0.2f, window[3] = 0.8f;
        return;
    }
    const float w = 2.0f * std::max(r[0] - r[1], r[2] - r[3]);
    window[0] = (r[0] + r[1] - w) / 2.0f;
    window[1] = window[0] + w;
    window[2] = (r[2] + r[3] - w) / 2.0f;
    window[3] = window[2] + w;
    // Samples that all coincide give a side of 0, and an empty axis cannot be scaled. Such an axis
    // is opened by about 5 percent of its value on both sides: at 1 it becomes 0.9475 to 1.05, at
    // 0 it becomes -0.05 to 0.05.
    for (int a = 0; a < 4; a += 2) {
        if (window[a] != window[a + 1])
            continue;
        if (window[a + 1] != 0.0f) {
            window[a + 1] += 0.05f * std::fabs(window[a + 1]);
            window[a] -= 0.05f * std::fabs(window[a + 1]);
        } else {
            window[a + 1] += 0.05f;
            window[a] -= 0.05f;
        }
    }
}

// Fits one circle to the trajectory of each peak. All results are collected in local lists and
// moved to the members at the end, so a stop, or a run in which no peak fits, keeps the former
// circles. Success with some peaks left out returns true and still sets the message.
bool TPropagationAnalysis::FitCircles(QString* message)
{
    if (!HasTable()) {
        *message = QStringLiteral("Propagate the wave first");
        return false;
    }
    const int m = fPeaks;
    std::vector<TPropagationCircle> circles(static_cast<std::size_t>(m));
    std::vector<float> chi(std::size_t(m), 0.0f);
    std::vector<QString> failures(static_cast<std::size_t>(m));
    // Each peak's protocol, written in peak order once its group is done.
    std::vector<QString> protocol(static_cast<std::size_t>(m));
    const bool logged = settings.logProgress;
    if (logged)
        Log(QStringLiteral("\n\n*** FitCircles ***\n\n"));
    int fitted = 0;
    QString first;
    // The peaks in groups of one per thread; progress and the stop between groups.
    const int threads = std::min(m, std::max(1, UsableThreadCount()));
    for (int group = 0; group < m; group += threads) {
        const int count = std::min(threads, m - group);
        // Each band writes only the entries of its own peaks, and the log callback is not called
        // from here. The loop after the bands reports in peak order.
        RunInBands(count, count, [&](int, int begin, int end) {
            for (int p = group + begin; p < group + end; ++p) {
                TPropagationCircle& c = circles[std::size_t(p)];
                const QPointF at = Position(p);
                // The image position is stored before the fit, so a peak without a circle still
                // knows where it lies.
                c.x0 = float(at.x());
                c.y0 = float(at.y());
                const TArray points = PointsArray(Trajectory(p));
                TCircleFitResult result;
                QString why;
                float cx = 0, cy = 0, r = 0;
                // Convergence alone is not enough: a circle with an infinite or undefined number
                // would spread into every mean taken over the circles later, so it counts as
                // failed.
                if (FitCircleToPoints(&points, &cx, &cy, &r, settings.maxIterations, settings.gamma, false,
                                      settings.targetChiSquare, settings.circleMethod, &result, &why) &&
                    FiniteCircle(cx, cy, r)) {
                    c.cx = cx, c.cy = cy, c.r = r, c.fitted = true;
                    chi[std::size_t(p)] = result.residualSum;
                    if (logged)
                        protocol[std::size_t(p)] = CircleFitProtocol(result);
                } else {
                    failures[std::size_t(p)] = why.isEmpty() ? QStringLiteral("the fit did not converge") : why;
                }
            }
        });
        for (int p = group; p < group + count; ++p) {
            const TPropagationCircle& c = circles[std::size_t(p)];
            if (logged)
                Log(QString::asprintf("-- Fitting Circle # %d\n", p + 1) + protocol[std::size_t(p)]);
            if (c.fitted) {
                ++fitted;
                if (logged)
                    Log(QString::asprintf("Fitted Circle # %d: xo = %f, yo = %f, ro = %f; Chi-Square = %f\n", p + 1,
                                          double(c.cx), double(c.cy), double(c.r), double(chi[std::size_t(p)])));
            } else {
                if (first.isEmpty())
                    first = QStringLiteral("Peak %1: %2").arg(p + 1).arg(failures[std::size_t(p)]);
                Log(QStringLiteral("No circle for peak %1: %2\n").arg(p + 1).arg(failures[std::size_t(p)]));
            }
        }
        if (!Report(RoundToInt(100.0 * (group + count) / m))) {
            *message = QStringLiteral("The circle fit was stopped");
            return false;
        }
    }
    if (fitted == 0) {
        *message = QStringLiteral("No circle could be fitted. %1").arg(first);
        return false;
    }
    // These results belong to the old circles. The common point and the focus offsets are not
    // reset here, but with the intersections gone SaveFittedData refuses until FindFocusVariation
    // has run again.
    fIntersections.clear();
    fThroughCommonPoint = false;
    fHasCenterCircle = false; // fitted to the centres of the old circles
    fFoundPoint = {};         // an estimate from the old circles
    fCircles = std::move(circles);
    fChiSquares = std::move(chi);
    if (fitted < m)
        *message = QStringLiteral("%1 of %2 peaks have no circle. %3").arg(m - fitted).arg(m).arg(first);
    return true;
}

// Fits one circle through the centres of the fitted circles. Circles of equal radius that share a
// point have their centres on a circle about that point, so its centre can be compared with the
// common point.
bool TPropagationAnalysis::FitCenterCircle(QString* message)
{
    std::vector<QPointF> centres;
    for (const TPropagationCircle& c : fCircles)
        if (c.fitted)
            centres.emplace_back(c.cx, c.cy);
    if (centres.size() < 3) {
        *message = QStringLiteral("A circle through the centres needs at least three fitted circles");
        return false;
    }
    const TArray points = PointsArray(centres);
    TCircleFitResult result;
    float cx = 0, cy = 0, r = 0;
    // The start is always the algebraic one, whatever method the settings name for the peaks,
    // since there is no earlier circle to start from.
    if (!FitCircleToPoints(&points, &cx, &cy, &r, settings.maxIterations, settings.gamma, false, settings.targetChiSquare,
                           kCircleStartAlgebraic, &result, message) ||
        !FiniteCircle(cx, cy, r)) {
        // A reason given by the fit is kept; the general text only fills in when there is none, as
        // when the result was not finite.
        if (message->isEmpty())
            *message = QStringLiteral("The circle through the centres did not converge");
        return false;
    }
    fCenterCircle = {0, 0, cx, cy, r, true};
    fHasCenterCircle = true;
    if (settings.logProgress)
        Log(CircleFitProtocol(result) + QString::asprintf("\n ** Fitted Center Circle : xo = %f, yo = %f, ro = %f; Chi-Square = %f **\n",
                              double(cx), double(cy), double(r), double(result.residualSum)));
    return true;
}

// Measures how far each trajectory moves in the complex plane from one focus value to the next and
// takes the focus of the largest move as the peak's offset. The series must be the one the table
// was made with, since only its Focus values are used and its count is not compared.
bool TPropagationAnalysis::PlotFocusSeparations(const TFocusSeries& series, QString* message)
{
    if (!HasTable() || fFocusValues < 2) {
        *message = QStringLiteral("Step lengths need at least two focus values");
        return false;
    }
    const int m = fPeaks, n = fFocusValues;
    fSeparations.assign(std::size_t(m), std::vector<float>(std::size_t(n - 1)));
    fLargestStep.assign(std::size_t(m), 0);
    fOffsets.assign(std::size_t(m), 0.0f);
    fOffsetValid.assign(std::size_t(m), 1);
    // The offsets are now focus values read from the series, not the fitted ones, so
    // SaveFittedData will not write them.
    fOffsetsFromVariation = false;
    for (int p = 0; p < m; ++p) {
        // Starting below 0 makes step 0 win even when the trajectory does not move at all. The
        // strict comparison below keeps the earliest of equal steps.
        float largest = -1.0f;
        for (int s = 0; s + 1 < n; ++s) {
            const float d = std::abs(Sample(p, s + 1) - Sample(p, s));
            fSeparations[std::size_t(p)][std::size_t(s)] = d;
            if (d > largest) {
                largest = d;
                fLargestStep[std::size_t(p)] = s;
            }
        }
        // The focus of the later sample of the largest step.
        const float focus = series.Focus(fLargestStep[std::size_t(p)] + 1);
        fOffsets[std::size_t(p)] = focus;
        Log(QString::asprintf("Maximum Separation for peak %d occurs at focus distance %.2f\n", p + 1,
                              double(focus)));
    }
    return true;
}

// Refits each circle to the samples around its largest step only. The circles are changed in
// place, one after another, and a peak whose refit fails keeps the circle it had. The points
// chosen are kept for FitToCommonPoint.
bool TPropagationAnalysis::FitCosines(QString* message)
{
    if (fLargestStep.size() != std::size_t(fPeaks) || fCircles.size() != std::size_t(fPeaks)) {
        *message = QStringLiteral("Fit the circles and plot the focus separations first");
        return false;
    }
    fCosinePoints.assign(std::size_t(fPeaks), {});
    int refitted = 0;
    QString first;
    for (int p = 0; p < fPeaks; ++p) {
        const std::vector<float>& d = fSeparations[std::size_t(p)];
        const int o = fLargestStep[std::size_t(p)];
        int left = o, right = o;
        // Walks down from the largest step on both sides and stops where the lengths rise again.
        // Lengths 1, 2, 5, 3, 4 start at index 2 and reach left = 0 and right = 3, so the second
        // rise stays out.
        while (left > 0 && d[std::size_t(left - 1)] <= d[std::size_t(left)])
            --left;
        while (right + 1 < int(d.size()) && d[std::size_t(right + 1)] <= d[std::size_t(right)])
            ++right;
        std::vector<QPointF>& points = fCosinePoints[std::size_t(p)];
        for (int j = left; j <= right; ++j) {
            const std::complex<float> v = Sample(p, j);
            points.emplace_back(v.real(), v.imag());
        }
        const TArray a = PointsArray(points);
        TCircleFitResult result;
        QString why;
        TPropagationCircle& c = fCircles[std::size_t(p)];
        // The present circle goes in as the starting values, in copies, so a failed fit cannot
        // damage it.
        float cx = c.cx, cy = c.cy, r = c.r;
        if (FitCircleToPoints(&a, &cx, &cy, &r, settings.maxIterations, settings.gamma, false, settings.targetChiSquare,
                              settings.circleMethod, &result, &why) &&
            FiniteCircle(cx, cy, r)) {
            c.cx = cx, c.cy = cy, c.r = r, c.fitted = true;
            fChiSquares[std::size_t(p)] = result.residualSum;
            ++refitted;
            if (settings.logProgress)
                Log(CircleFitProtocol(result));
        } else if (first.isEmpty()) {
            // Too few or collinear points about the largest step: the circle stays.
            first = QStringLiteral("Peak %1: %2").arg(p + 1).arg(why);
        }
    }
    if (refitted == 0) {
        *message = QStringLiteral("No circle could be refitted. %1").arg(first);
        return false;
    }
    if (refitted < fPeaks)
        *message = QStringLiteral("%1 of %2 circles kept their fit. %3").arg(fPeaks - refitted).arg(fPeaks).arg(first);
    return true;
}

// Counts the fitted radii in equal bins. Both vectors are replaced and always have the same
// length, which is 1 when the radii do not differ.
bool TPropagationAnalysis::RadiiHistogram(std::vector<float>* centres, std::vector<float>* counts,
                                          QString* message)
{
    float rmin = 1e20f, rmax = -1e20f;
    int m = 0;
    for (const TPropagationCircle& c : fCircles)
        if (c.fitted) {
            rmin = std::min(rmin, c.r);
            rmax = std::max(rmax, c.r);
            ++m;
        }
    if (m == 0) {
        *message = QStringLiteral("Fit the circles first");
        return false;
    }
    // At least 10 bins and one for every ten peaks beyond that: 60 peaks give 10, 250 peaks give
    // 25.
    const int a = std::max(10, fPeaks / 10);
    // Dividing by a - 1 puts the largest radius at the start of bin a - 1. Radii from 1 to 10 with
    // a = 10 give d = 1, so radius 10 falls in bin 9 and the extra last entry stays empty.
    const float d = (rmax - rmin) / float(a - 1);
    if (!(d > 1e-6f * std::fabs(rmax))) {
        // All radii equal (to single precision): one bin holds them all.
        centres->assign(1, rmin);
        counts->assign(1, float(m));
        return true;
    }
    centres->assign(std::size_t(a + 1), 0.0f);
    counts->assign(std::size_t(a + 1), 0.0f);
    for (int j = 0; j <= a; ++j)
        (*centres)[std::size_t(j)] = float(j) * d + rmin - d / 2.0f;
    for (const TPropagationCircle& c : fCircles) {
        if (!c.fitted)
            continue;
        const int bin = int(std::floor((c.r - rmin) / d));
        // Rounding in the division must not lead to a write outside the list.
        if (bin >= 0 && bin <= a)
            (*counts)[std::size_t(bin)] += 1.0f;
    }
    return true;
}

// Finds the point with the most equal power, |P - c|^2 - r^2, to all circles. Taking the mean
// equation away from each circle's equation removes the squares of the unknown point and leaves
// one linear equation per circle, which are solved together by least squares.
bool TPropagationAnalysis::EstimateCommonPointLeastSquares(TPropagationPoint* point, QString* message) const
{
    double mx = 0, my = 0, mx2 = 0, my2 = 0, mr2 = 0;
    int m = 0;
    for (const TPropagationCircle& c : fCircles)
        if (c.fitted) {
            mx += c.cx, my += c.cy, mx2 += double(c.cx) * c.cx, my2 += double(c.cy) * c.cy;
            mr2 += double(c.r) * c.r;
            ++m;
        }
    if (m < 2) {
        *message = QStringLiteral("A common point needs at least two circles");
        return false;
    }
    mx /= m, my /= m, mx2 /= m, my2 /= m, mr2 /= m;
    double aa = 0, ab = 0, bb = 0, ar = 0, br = 0;
    for (const TPropagationCircle& c : fCircles) {
        if (!c.fitted)
            continue;
        const double a = 2.0 * (c.cx - mx), b = 2.0 * (c.cy - my);
        // The right-hand side of a x + b y = r. For centres (0, 0), (2, 0) and (0, 2) with r^2 =
        // 2, the first circle gives a = b = -4/3 and r = -8/3, which the common point (1, 1)
        // fulfils.
        const double r = (mr2 - double(c.r) * c.r) + (double(c.cx) * c.cx - mx2) + (double(c.cy) * c.cy - my2);
        aa += a * a, ab += a * b, bb += b * b, ar += a * r, br += b * r;
    }
    const double det = aa * bb - ab * ab;
    // The determinant is compared with the squared trace, so the test does not depend on the scale
    // of the centres. Two circles always fail here because two centres lie on a line;
    // FindCommonPoint then turns to the intersections.
    if (!(det > 1e-9 * (aa + bb) * (aa + bb))) {
        *message = QStringLiteral("The circle centres lie on one line: the circles have no single common point");
        return false;
    }
    point->x = (bb * ar - ab * br) / det;
    point->y = (aa * br - ab * ar) / det;
    if (!std::isfinite(point->x) || !std::isfinite(point->y)) {
        *message = QStringLiteral("The circles have no common point");
        return false;
    }
    return true;
}

// Averages one chosen intersection over all pairs of fitted circles. Two circles alone can be
// enough, which the least-squares estimate cannot offer.
bool TPropagationAnalysis::EstimateCommonPointFromIntersections(TPropagationPoint* point, QString* message) const
{
    double sx = 0, sy = 0;
    int chosen = 0;
    for (int k = 0; k < int(fCircles.size()); ++k)
        for (int l = k + 1; l < int(fCircles.size()); ++l) {
            const TPropagationCircle &a = fCircles[std::size_t(k)], &b = fCircles[std::size_t(l)];
            if (!a.fitted || !b.fitted)
                continue;
            QPointF p[2];
            if (!CircleIntersections(a.cx, a.cy, a.r, b.cx, b.cy, b.r, &p[0], &p[1]))
                continue;
            // A point qualifies when it lies farther from each trajectory's
            // first sample than that circle's radius.
            const std::complex<float> zk = Sample(k, 0), zl = Sample(l, 0);
            // Both points lie on both circles, so the distance to the centres cannot separate
            // them. When the first sample lies on its circle, being farther away than the radius
            // means more than 60 degrees along the circle.
            double sum[2];
            bool ok[2];
            for (int i = 0; i < 2; ++i) {
                const double dk = std::pow(p[i].x() - zk.real(), 2) + std::pow(p[i].y() - zk.imag(), 2);
                const double dl = std::pow(p[i].x() - zl.real(), 2) + std::pow(p[i].y() - zl.imag(), 2);
                ok[i] = dk > double(a.r) * a.r && dl > double(b.r) * b.r;
                sum[i] = dk + dl;
            }
            int pick = -1;
            // If both points qualify, the one with the larger sum of squared distances wins; an
            // exact tie gives no choice and the pair is passed over.
            if (ok[0] && ok[1])
                pick = sum[0] > sum[1] ? 0 : (sum[1] > sum[0] ? 1 : -1);
            else if (ok[0] || ok[1])
                pick = ok[0] ? 0 : 1;
            if (pick < 0)
                continue;
            sx += p[pick].x();
            sy += p[pick].y();
            ++chosen;
        }
    if (chosen == 0) {
        *message = QStringLiteral("No two circles meet at a point away from their first samples");
        return false;
    }
    point->x = sx / chosen;
    point->y = sy / chosen;
    return true;
}

// Refines a starting point until it lies as nearly as possible on all fitted circles. A start that
// is not set is replaced by an estimate, from the intersections or by least squares as the caller
// asks. On success the result goes to fCommonPoint and the start to fFoundPoint; the circles are
// not changed.
bool TPropagationAnalysis::FindCommonPoint(TPropagationPoint start, bool fromIntersections, QString* message)
{
    int m = 0;
    for (const TPropagationCircle& c : fCircles)
        m += c.fitted ? 1 : 0;
    if (m < 2) {
        *message = QStringLiteral("A common point needs at least two circles");
        return false;
    }
    if (!start.IsSet()) {
        QString why;
        const bool found = fromIntersections ? EstimateCommonPointFromIntersections(&start, &why)
                                             : EstimateCommonPointLeastSquares(&start, &why);
        // Each estimate falls back on the other.
        if (!found && !(fromIntersections ? EstimateCommonPointLeastSquares(&start, message)
                                          : EstimateCommonPointFromIntersections(&start, message)))
            return false;
    }
    // From here on the old intersections are gone even if the search then fails, because they were
    // mirrored from the former common point.
    fIntersections.clear();
    fFoundPoint = start;
    if (settings.logProgress)
        Log(QString::asprintf("\n\n*** FindCommonPoint ***\n\nInitial Estimate of Common Point : xc = %f , yc = %f \n",
                              start.x, start.y));
    // Descent on the mean squared power distance F = |P - c|^2 - r^2: each
    // move is -gamma times the adjugate of the normal matrix applied to the
    // gradient; a move that raises the mean is dropped and gamma divided by
    // 10, and the fourth such rise ends the search.
    double X = start.x, Y = start.y, gamma = settings.gamma;
    int rises = 0, passes = 0;
    // Returns the mean of F^2 at (x, y) and fills d with the means the next move needs. g and h
    // are the derivatives of F by x and y.
    const auto measure = [&](double x, double y, double d[5]) {
        double s = 0;
        std::fill(d, d + 5, 0.0); // gg, hh, gh, gF, hF
        for (const TPropagationCircle& c : fCircles) {
            if (!c.fitted)
                continue;
            const double dx = x - c.cx, dy = y - c.cy, F = dx * dx + dy * dy - double(c.r) * c.r;
            const double g = 2 * dx, h = 2 * dy;
            s += F * F, d[0] += g * g, d[1] += h * h, d[2] += g * h, d[3] += g * F, d[4] += h * F;
        }
        for (int k = 0; k < 5; ++k)
            d[k] /= m;
        return s / m;
    };
    double d[5], next[5];
    double S = measure(X, Y, d);
    for (int pass = 0; pass < settings.maxIterations && S > 0.0; ++pass) {
        // The adjugate stands in for the inverse, which spares a division by a determinant that
        // may be 0. gamma takes the place of 1 / determinant, so a suitable value depends on the
        // size of the data.
        const double nx = X - gamma * (d[1] * d[3] - d[2] * d[4]);
        const double ny = Y - gamma * (d[0] * d[4] - d[2] * d[3]);
        const double S2 = measure(nx, ny, next);
        // Also true when the new mean is not a number. The point and its sums are kept, so the
        // next pass tries the same direction with a tenth of the length. The rises are counted
        // over the whole search and use up passes as well.
        if (!(S2 <= S)) {
            gamma /= 10.0;
            if (++rises >= 4)
                break;
            continue;
        }
        // The relative gain decides: a mean falling from 1.00 to 0.99 gives about 0.0101. A mean
        // of exactly 0 gives infinity, which passes the test below, and the loop condition then
        // ends the search.
        const double change = (S - S2) / S2;
        X = nx, Y = ny, S = S2;
        std::copy(next, next + 5, d);
        if (!(change >= settings.targetChiSquare))
            break;
        ++passes;
        // Polled at pass 0 and every 64th pass after it. A stop here is no failure: the point
        // reached so far is stored and the function returns true.
        if (!(pass % 64) && !Report(-1))
            break;
    }
    const double reported = S;
    if (!std::isfinite(X) || !std::isfinite(Y)) {
        *message = QStringLiteral("The common-point search diverged");
        return false;
    }
    fFoundPoint = start;
    fCommonPoint = {X, Y};
    if (settings.logProgress)
        Log(QString::asprintf("Common Point : xc = %f , yc = %f  Num Iterations = %d;  Chi-Square = %f\n", X, Y,
                              passes, reported));
    return true;
}

// A point with a coordinate that is not finite is ignored without a message and the former one
// stays. Circles and offsets are not recomputed.
void TPropagationAnalysis::SetCommonPoint(TPropagationPoint point)
{
    if (std::isfinite(point.x) && std::isfinite(point.y))
        fCommonPoint = point;
}

// Estimates the common point as the place opposite the fastest part of each trajectory. The sample
// after the largest step is mirrored through its circle's centre, and the mirrored points are
// averaged over the fitted circles.
bool TPropagationAnalysis::CommonPointFromLargestSteps(QString* message)
{
    if (fCircles.size() != std::size_t(fPeaks) || fLargestStep.size() != std::size_t(fPeaks) || fPeaks == 0) {
        *message = QStringLiteral("Fit the circles and plot the focus separations first");
        return false;
    }
    double sx = 0, sy = 0;
    int count = 0;
    for (int p = 0; p < fPeaks; ++p) {
        const TPropagationCircle& c = fCircles[std::size_t(p)];
        const int after = fLargestStep[std::size_t(p)] + 1;
        if (!c.fitted || after >= fFocusValues)
            continue;
        const std::complex<float> s = Sample(p, after);
        // Mirroring is twice the centre minus the sample: centre (0.5, 0) and sample (1, 0.1) give
        // (0, -0.1).
        sx += 2.0 * c.cx - s.real();
        sy += 2.0 * c.cy - s.imag();
        ++count;
    }
    if (count == 0) {
        *message = QStringLiteral("No peak has a fitted circle");
        return false;
    }
    fCommonPoint = {sx / count, sy / count};
    return true;
}

// Refits the circles under the condition that they pass through the common point, which leaves
// only the centre free. It serves both public fits: the caller picks the samples, with one list
// for each peak, and the form of the log. A stop returns true with a message, so the caller has to
// look at storedCount to learn whether a circle changed.
bool TPropagationAnalysis::FitThroughCommonPoint(const std::vector<std::vector<QPointF>>& pointsPerPeak,
                                                 bool headingPerCircle, int* storedCount, QString* message)
{
    *storedCount = 0;
    if (!fCommonPoint.IsSet()) {
        *message = QStringLiteral("The common point has not been set");
        return false;
    }
    if (fCircles.size() != std::size_t(fPeaks)) {
        *message = QStringLiteral("Fit the circles first");
        return false;
    }
    const double Xc = fCommonPoint.x, Yc = fCommonPoint.y;
    // The peak window writes the per-circle form in two lines per circle
    // under a shorter heading.
    const bool twoLines = headingPerCircle && settings.cosineRefitLogInTwoLines;
    const QString heading = QString::asprintf(
        twoLines ? "\n\n*** FitToCommonPoint ***\nCommon Point : xc = %f , yc = %f \n"
                 : "\n\n*** FitToCommonPoint ***\n\nCommon Point : xc = %f , yc = %f \n\n",
        Xc, Yc);
    const char* finalLine = twoLines ? "\nFinal:  xo = %f , yo = %f ,  ro = %f; Chi-Square = %f\n"
                                     : "; Final:  xo = %f , yo = %f ,  ro = %f; Chi-Square = %f\n";
    if (settings.logProgress && !headingPerCircle)
        Log(heading);
    // Refitted on a copy that takes each circle as it is stored: a stop keeps
    // the circles fitted before it, a failure leaves every circle as it was.
    std::vector<TPropagationCircle> circles = fCircles;
    int stored = 0;
    bool stopped = false;
    for (int p = 0; p < fPeaks && !stopped; ++p) {
        TPropagationCircle& c = circles[std::size_t(p)];
        const std::vector<QPointF>& pts = pointsPerPeak[std::size_t(p)];
        // The centre (a, b) of a circle through (Xc, Yc) that fits the
        // samples: t = 2a(Xc - x) + 2b(Yc - y) + x^2 + y^2 - Xc^2 - Yc^2 = 0 in
        // the least-squares sense. Each move is -gamma times the adjugate of
        // the normal sums applied to the gradient; a move that raises the sum
        // is dropped and gamma divided by 10, and the second such rise keeps
        // the centre reached. Passes used up store nothing.
        const auto sums = [&pts, Xc, Yc](double a, double b, double q[6]) {
            std::fill(q, q + 6, 0.0); // S, uu, vv, uv, ut, vt
            for (const QPointF& pt : pts) {
                const double u = 2 * (Xc - pt.x()), v = 2 * (Yc - pt.y());
                const double t = a * u + b * v + pt.x() * pt.x() + pt.y() * pt.y() - Xc * Xc - Yc * Yc;
                q[0] += t * t, q[1] += u * u, q[2] += v * v, q[3] += u * v, q[4] += u * t, q[5] += v * t;
            }
        };
        QString line;
        if (settings.logProgress)
            line = (headingPerCircle ? heading : QString()) +
                   QString::asprintf("Circle # %d Initial origin and radius:  xo = %f , yo = %f;  ro = %f", p + 1,
                                     double(c.cx), double(c.cy), double(c.r));
        double a = c.cx, b = c.cy, gamma = settings.gamma, q[6], nq[6];
        sums(a, b, q);
        // Samples that already fit exactly need no move; the loop is skipped and the circle is
        // stored with its radius taken from the common point.
        bool store = q[0] == 0.0;
        int rises = 0;
        // A single sample leaves the centre free to slide along a line, so fewer than two points
        // start no search.
        for (int pass = 0; pass < settings.maxIterations && !store && pts.size() >= 2; ++pass) {
            const double na = a - gamma * (q[2] * q[4] - q[3] * q[5]);
            const double nb = b - gamma * (q[1] * q[5] - q[3] * q[4]);
            sums(na, nb, nq);
            // A sum that is not a number counts as a rise too. The centre and its sums stay, and
            // the shorter move is tried from the same place.
            if (!(nq[0] <= q[0])) {
                gamma /= 10.0;
                store = ++rises >= 2;
                continue;
            }
            const double change = (q[0] - nq[0]) / nq[0];
            a = na, b = nb;
            std::copy(nq, nq + 6, q);
            // Done when the fit is exact or the relative gain falls below the target. An exact fit
            // is tested first, as dividing by a sum of 0 gave an infinite gain.
            store = q[0] == 0.0 || !(change >= settings.targetChiSquare);
            if (!store && !(pass % 256) && !Report(-1)) {
                stopped = true; // this circle ends without storing
                break;
            }
        }
        // The radius is not fitted: it is the distance from the centre to the common point, which
        // is what makes the circle pass through it.
        const double r = std::hypot(a - Xc, b - Yc);
        if (!store || !std::isfinite(a) || !std::isfinite(b) || !std::isfinite(r)) {
            // Nothing stored: the centre reached with the radius kept.
            if (settings.logProgress)
                Log(line + QString::asprintf(finalLine, a, b, double(c.r), q[0]));
            continue;
        }
        const double S = q[0];
        c.cx = float(a), c.cy = float(b), c.r = float(r), c.fitted = true;
        ++stored;
        if (settings.logProgress)
            Log(line + QString::asprintf(finalLine, a, b, r, S));
        stopped = !Report(int(100.0 * (p + 1) / fPeaks));
    }
    *storedCount = stored;
    // The copy holds the new circles up to the stop and the old ones after it, so the list mixes
    // both kinds when this returns true.
    if (stopped) {
        fCircles = std::move(circles);
        *message = QStringLiteral("The fit through the common point was stopped after %1 of %2 circles")
                       .arg(stored)
                       .arg(fPeaks);
        return true;
    }
    if (stored == 0) {
        *message = QStringLiteral("No circle could be fitted through the common point");
        return false;
    }
    fCircles = std::move(circles);
    return true;
}

// Refits all circles through the common point with the whole trajectories, and afterwards marks
// the circles as passing through it.
bool TPropagationAnalysis::FitToCommonPoint2(QString* message)
{
    if (!HasTable()) {
        *message = QStringLiteral("Propagate the wave first");
        return false;
    }
    std::vector<std::vector<QPointF>> points(static_cast<std::size_t>(fPeaks));
    for (int p = 0; p < fPeaks; ++p)
        points[std::size_t(p)] = Trajectory(p);
    // The intersections are put aside first, because they must come back when the fit fails or is
    // stopped before it stored a circle.
    const std::vector<QPointF> kept = fIntersections;
    fIntersections.clear();
    int stored = 0;
    if (!FitThroughCommonPoint(points, false, &stored, message)) {
        fIntersections = kept;
        return false;
    }
    fFoundPoint = {}; // the circles now go through the common point itself
    if (stored > 0) {
        fThroughCommonPoint = true;
        fHasCenterCircle = false; // fitted to the centres of the old circles
    } else {
        fIntersections = kept; // stopped before any circle changed
    }
    return true;
}

// The same fit with only the samples that FitCosines chose around the largest step. Unlike
// FitToCommonPoint2 it leaves the intersections, the centre circle and the common-point mark as
// they are.
bool TPropagationAnalysis::FitToCommonPoint(QString* message)
{
    if (fCosinePoints.size() != std::size_t(fPeaks) || fLargestStep.size() != std::size_t(fPeaks)) {
        *message = QStringLiteral("Fit the cosines first");
        return false;
    }
    int stored = 0;
    return FitThroughCommonPoint(fCosinePoints, true, &stored, message);
}

// Finds for each peak the focus index at which its trajectory stands opposite the common point.
// The angle of each sample about the circle's centre is measured from the direction of the common
// point, a straight line is fitted to the inverse angle over the focus index, and the line is
// solved for the inverse of half a turn.
bool TPropagationAnalysis::FindFocusVariation(QString* message)
{
    if (!fCommonPoint.IsSet() || fCircles.size() != std::size_t(fPeaks)) {
        *message = QStringLiteral("The circles and their common point are needed first");
        return false;
    }
    const double Xc = fCommonPoint.x, Yc = fCommonPoint.y;
    const double pi = 3.14159265358979323846;
    // The lists are reset before any peak is treated, so when no peak yields an offset the former
    // values are lost, not kept.
    fIntersections.assign(std::size_t(fPeaks), QPointF());
    fOffsets.assign(std::size_t(fPeaks), 0.0f);
    fOffsetValid.assign(std::size_t(fPeaks), 0);
    fOffsetsFromVariation = true;
    if (settings.logProgress)
        Log(QStringLiteral("\n\n*** FindFocusVariation ***\n\n"));
    int found = 0;
    for (int p = 0; p < fPeaks; ++p) {
        const TPropagationCircle& c = fCircles[std::size_t(p)];
        // The common point mirrored through the centre. On a circle through the common point this
        // is the far end of the diameter, where the offset is sought. It is stored for circles
        // without a fit too.
        fIntersections[std::size_t(p)] = QPointF(float(2.0f * c.cx - float(Xc)), float(2.0f * c.cy - float(Yc)));
        if (!c.fitted)
            continue;
        const double thetaC = std::atan2(Yc - c.cy, Xc - c.cx);
        double sk = 0, su = 0, skk = 0, sku = 0;
        int n = 0;
        for (int j = 0; j < fFocusValues; ++j) {
            const std::complex<float> v = Sample(p, j);
            double alpha = std::atan2(v.imag() - c.cy, v.real() - c.cx) - thetaC;
            // Brings the angle into the range from -2 pi to 0, so that it runs through without a
            // jump and half a turn is always -pi. A difference of 340 degrees becomes -20 degrees,
            // the same direction.
            if (alpha > 0)
                alpha -= 2 * pi;
            if (alpha == 0.0 || !std::isfinite(alpha))
                continue; // a sample in the common point's direction has no finite 1/angle
            // k is the plain index of the focus value, so the offset comes out in focus steps
            // counted from the first value and not as a focus distance.
            const double u = 1.0 / alpha, k = j;
            sk += k, su += u, skk += k * k, sku += k * u;
            ++n;
        }
        // Sums for the least-squares line u = a + b k. With one sample left this is 0, and the
        // slope is then set to 0 to mark the peak as failed.
        const double den = n * skk - sk * sk;
        const double b = n >= 2 && den != 0.0 ? (n * sku - sk * su) / den : 0.0;
        const double a = n >= 2 && den != 0.0 ? (su * skk - sku * sk) / den : 0.0;
        // Solves the line for the half turn. With a = -0.1 and b = -0.02 this is (-0.3185 + 0.1) /
        // -0.02, about 10.92, between the samples 10 and 11. The result may be a fraction and may
        // lie outside the series.
        const double offset = b != 0.0 ? (kOppositeInverseAngle - a) / b : 0.0;
        const QPointF at = Position(p);
        if (b == 0.0 || !std::isfinite(offset)) {
            Log(QString::asprintf("No focus shift for peak # %d at (%d,%d): too few samples\n", p + 1,
                                  RoundToInt(at.x()), RoundToInt(at.y())));
            continue;
        }
        fOffsets[std::size_t(p)] = float(offset);
        fOffsetValid[std::size_t(p)] = 1;
        ++found;
        if (settings.logProgress)
            Log(QString::asprintf("Focus Shift for Peak # %d at (%d,%d)  :  %.2f  \n", p + 1, RoundToInt(at.x()),
                                  RoundToInt(at.y()), offset));
    }
    if (found == 0) {
        *message = QStringLiteral("No peak has enough samples for a focus offset");
        return false;
    }
    return true;
}

// Paints a disc at the position of each peak whose value is the peak's focus offset. It takes the
// offsets of whichever step ran last: focus values after PlotFocusSeparations, step numbers after
// FindFocusVariation.
std::unique_ptr<TImage> TPropagationAnalysis::CreateFocusPlot(int width, int height, float sampling,
                                                              bool raiseByRange, QString* message) const
{
    if (!(sampling > 0.0f) || !std::isfinite(sampling)) {
        *message = QStringLiteral("The sampling must be a positive number");
        return nullptr;
    }
    if (width < 1 || height < 1 || fOffsets.size() != std::size_t(fPeaks) || fPeaks == 0) {
        *message = QStringLiteral("Find the focus offsets first");
        return nullptr;
    }
    float lo = 1e30f, hi = -1e30f;
    for (int p = 0; p < fPeaks; ++p)
        if (fOffsetValid[std::size_t(p)]) {
            lo = std::min(lo, fOffsets[std::size_t(p)]);
            hi = std::max(hi, fOffsets[std::size_t(p)]);
        }
    // When no offset is valid, lo is still above hi and nothing is added.
    const float raise = raiseByRange && lo <= hi ? lo + 0.2f * (hi - lo) : 0.0f;
    // A disc of 0.5 A radius; wider than the image makes no sense.
    const double R = 0.5 / sampling;
    // A very small sampling would make the radius huge; the limit keeps the conversion to int in
    // range and the loops no larger than the image needs. At 0.1 A per pixel the radius is 5
    // pixels, and above 0.5 A the disc is a single pixel.
    const int reach = int(std::min<double>(std::floor(R), std::max(width, height)));
    TArray plate(width, height, TArray::kReal);
    for (int p = 0; p < fPeaks; ++p) {
        if (!fOffsetValid[std::size_t(p)])
            continue;
        const QPointF at = Position(p);
        const float value = fOffsets[std::size_t(p)] + raise;
        for (int k = -reach; k <= reach; ++k)
            for (int i = -reach; i <= reach; ++i) {
                if (double(i) * i + double(k) * k > R * R)
                    continue;
                const int x = RoundToInt(at.x() + i), y = RoundToInt(at.y() + k);
                // Discs are cut at the border. Where two overlap, the peak that comes later in the
                // list sets the pixel.
                if (x >= 0 && y >= 0 && x < width && y < height)
                    *plate.At(x, y) = value;
            }
    }
    auto image = std::make_unique<TImage>(plate, 90.0f);
    image->SetName(QStringLiteral("Focus Plate"));
    image->SetBlackBodyPalette();
    return image;
}

// Writes one tab-separated row per peak below a heading. The lists are indexed without a test, so
// the circles, the intersections and the offsets must all have fPeaks entries, which
// SaveFittedData checks for the first two.
QString TPropagationAnalysis::FittedDataText() const
{
    QString text = QString::asprintf("Fitted Data for %d number of peaks and %d focus values\n", fPeaks, fFocusValues);
    text += QString::asprintf("Common Point\t%f\t%f\n", fCommonPoint.x, fCommonPoint.y);
    text += QStringLiteral("image-x\timage-y\tOrigin-x\tOrigin-y\tRadius  \tIntersect-x\tIntersect-y\tFocus Offset\n");
    for (int p = 0; p < fPeaks; ++p) {
        const QPointF at = Position(p);
        const TPropagationCircle& c = fCircles[std::size_t(p)];
        const QPointF& q = fIntersections[std::size_t(p)];
        text += QString::asprintf("%4d\t%4d\t", RoundToInt(at.x()), RoundToInt(at.y()));
        // Five dashes stand in for the five missing numbers, which keeps the offset in its column.
        text += c.fitted ? QString::asprintf("%f\t%f\t%f\t%f\t%f\t", double(c.cx), double(c.cy), double(c.r), q.x(),
                                             q.y())
                         : QStringLiteral("-\t-\t-\t-\t-\t");
        text += fOffsetValid[std::size_t(p)] ? QString::asprintf("%f\n", double(fOffsets[std::size_t(p)]))
                                             : QStringLiteral("-\n");
    }
    return text;
}

bool TPropagationAnalysis::SaveFittedData(const QString& path, QString* message) const
{
    // The flag is needed besides the sizes, since PlotFocusSeparations fills the same offset list
    // with values of another meaning.
    if (!fOffsetsFromVariation || fIntersections.size() != std::size_t(fPeaks) ||
        fCircles.size() != std::size_t(fPeaks) || fPeaks == 0) {
        *message = QStringLiteral("Find the focus variation before saving the fitted data");
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        *message = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    file.write(FittedDataText().toUtf8());
    // An error in the write above is remembered by the file and makes the commit fail, which is
    // why the result of write is not tested on its own.
    if (!file.commit()) {
        *message = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
