#pragma once
// The line-plot window of an image: every row as a curve against the column,
// or the complex values in the complex plane (Argand plot). The window owns
// its image until the image drops it.
#include "app/window/TImageHolderWindow.h"
#include "plots/GraphData.h"
#include <cstdint>

class TImage;
class TGraphView;

class TGraphWindow : public TImageHolderWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'igrf';

    // Unknown styles fall back to one curve per row.
    explicit TGraphWindow(TImage* image, int curveStyle = kRowCurves);
    ~TGraphWindow() override;

    int CurveStyle() const { return fCurveStyle; }
    void SetCurveStyle(int style);
    const TGraphData& GraphData() const { return fData; }
    // Recomputes the curves; with rescaleAxes the limits follow the data.
    void UpdateGraphData(bool rescaleAxes);
    // "<tag> : <name>".
    void RetitleWithName(const QString& name);
    // Renders the plot as the window would show it at the given size.
    QImage RenderPlot(const QSize& size) const;

    void UpdateDisplay() override;

protected:
    // Plotted anew with the axes rescaled.
    void HeldImageChanged() override;

private:
    friend class TGraphView;
    int fCurveStyle = kRowCurves;
    TGraphData fData;
    TGraphView* fView = nullptr;
};

// Graph windows in order of opening.
const QList<TGraphWindow*>& GraphWindowList();
