#pragma once
// "peakHistogram" of the aberration-analysis window: the distribution of the
// peak values as one curve, cut into value ranges with the ruler tool. A
// released new ruler signals peakTypeAdded(true); AddPeakGroup then makes a
// group of it (an atom species: its type is its position in the list, its
// colour the curve's hue stepped by a quarter turn per group). Dragging the
// ruler of group i changes that group's range and signals
// peakTypeModified(i). The entries of every group are drawn again in the
// group's colour.
#include <QColor>
#include <map>
#include <vector>

#include "plots/TGraphWidget.h"
#include "reconstruction/aberration/AtomicShapeModel.h"

class TPeakHistogramDisplay : public TGraphWidget {
    Q_OBJECT
public:
    explicit TPeakHistogramDisplay(QWidget* parent = nullptr);

    // The histogram of the values; the groups are kept.
    void SetPeakValues(const std::vector<float>& values);
    bool HasValues() const { return fData.binCount > 0; }
    const TPeakHistogramData& Data() const { return fData; }
    float MinValue() const { return fData.minValue; }
    float MaxValue() const { return fData.maxValue; }

    // A group for the range of the last released ruler, even one holding no
    // entry's x position; false (nothing added) without a ruler.
    bool AddPeakGroup();
    const std::vector<TPeakGroup>& PeakGroups() const { return fGroups; }
    void ClearPeakGroups() { fGroups.clear(); }
    // Drops the rulers (the groups stay).
    void RemoveRulers();
    TGraphRuler* RangeRuler() const { return fRangeRuler; }

    // The curve's colour with its hue advanced by (groups + 1) quarter turns.
    static QColor GroupColour(const QColor& curve, int groupsBefore);

signals:
    void peakTypeAdded(bool added);
    void peakTypeModified(int group);

protected:
    // The entries of every group in its colour, over the histogram and under
    // the axes and the rulers.
    void DrawOverCurves(QPainter& painter, const TPlotView& view) const override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // No complex-mode label over the histogram, and the rulers reach into
    // the margins; the paint event draws the frame.
    TPlotView DrawGraph(QPainter& painter, QSize size) const override;

private:
    TPeakHistogramData fData;
    std::vector<TPeakGroup> fGroups;
    TGraphRuler* fRangeRuler = nullptr;
    std::map<const TGraphRuler*, int> fRulerGroups; // ruler -> group index
};
