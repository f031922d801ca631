#pragma once
// The line-plot window of an image: every row as a curve against the column,
// or the complex values in the complex plane (Argand plot). The window owns
// its image until the image drops it.
#include "app/window/TWindow.h"
#include "plots/GraphData.h"
#include <cstdint>

class TImage;
class TGraphView;

class TGraphWindow : public TWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'igrf';

    // Unknown styles fall back to one curve per row.
    explicit TGraphWindow(TImage* image, int curveStyle = kRowCurves);
    ~TGraphWindow() override;

    TImage* Image() const { return fImage; }
    // The image becomes the window's image (plotted anew, axes rescaled). A
    // different image held before is deleted when it still belongs here.
    void SetImage(TImage* image);
    // Forgets the image without deleting it.
    TImage* ReleaseImage();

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
    void AssignWindowTag(int start) override;

private:
    friend class TGraphView;
    TImage* fImage = nullptr;
    int fCurveStyle = kRowCurves;
    TGraphData fData;
    TGraphView* fView = nullptr;
};

// Graph windows in order of opening.
const QList<TGraphWindow*>& GraphWindowList();
