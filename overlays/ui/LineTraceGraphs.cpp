#include "overlays/ui/LineTraceGraphs.h"
#include "app/window/WindowPlacement.h"

#include <QPointer>
#include <map>

#include "image/TArray.h"
#include "image/TImage.h"
#include "overlays/lines/TLineTrace.h"
#include "plots/GraphData.h"
#include "plots/TGraphOptionsWindow.h" // TGraphWindow.h needs it complete
#include "plots/TGraphWindow.h"

namespace line_trace_graphs {

std::map<const TLineTrace*, QPointer<TGraphWindow>>& Graphs()
{
    static std::map<const TLineTrace*, QPointer<TGraphWindow>> graphs;
    return graphs;
}

// The profile as a one-row image calibrated like the trace.
TImage* ProfileImage(const TLineTrace& trace)
{
    const std::vector<float>& p = trace.Profile();
    auto* image = new TImage(int(p.size()), 1, kPixelFloat32, p.data());
    if (!image->HasPixels()) {
        delete image;
        return nullptr;
    }
    image->SetScale(trace.XScale(), trace.XScale());
    image->SetCalibrationUnit(trace.Unit());
    const QString source = trace.SourceImage() ? trace.SourceImage()->GetName() : QString();
    image->SetName(source.isEmpty() ? QStringLiteral("LineTrace") : QStringLiteral("LineTrace ") + source);
    return image;
}

void ProfileChanged(TLineTrace* trace, TLineTrace::TProfileEvent event)
{
    auto& graphs = Graphs();
    if (event == TLineTrace::TProfileEvent::kDestroyed) {
        // The window keeps its last curve but marks nothing any more.
        if (auto it = graphs.find(trace); it != graphs.end() && it->second)
            it->second->SetProfileMarker({});
        graphs.erase(trace);
        return;
    }
    if (trace->Profile().empty() || !trace->GetWindow())
        return;
    if (event == TLineTrace::TProfileEvent::kImageChanged) {
        // The graph got the new profile with the recomputation: it now
        // shows all of it, whatever the length.
        if (auto it = graphs.find(trace); it != graphs.end() && it->second)
            it->second->ResetRanges();
        return;
    }
    TImage* image = ProfileImage(*trace);
    if (!image)
        return;
    QPointer<TGraphWindow>& w = graphs[trace];
    if (w) {
        w->SetProfileImage(image);
        return;
    }
    auto* window = new TGraphWindow(nullptr, kSingleRowCurve);
    window->SetProfileImage(image);
    window->SizeForPoints(int(trace->Profile().size()));
    // A new graph shows the profile with the margins of every new plot.
    window->ResetRanges();
    // The graph's cursor and rulers mark their samples on the trace.
    window->SetProfileMarker([trace](double p1, double p2) {
        if (p1 < 0.0)
            trace->ClearMarkers();
        else
            trace->SetMarkers(float(p1), float(p2));
    });
    window->show();
    // Above and right of where the window framework put it, inside the screen.
    MoveWindowOnScreen(window, window->frameGeometry().topLeft() + QPoint(40, -100));
    w = window;
}

} // namespace line_trace_graphs

void InstallLineTraceGraphs() { TLineTrace::SetProfileHandler(&line_trace_graphs::ProfileChanged); }

TGraphWindow* LineTraceGraphWindow(const TLineTrace* trace)
{
    auto& graphs = line_trace_graphs::Graphs();
    auto it = graphs.find(trace);
    return it != graphs.end() ? it->second.data() : nullptr;
}
