#pragma once
// A line drawn with the line-trace tool ('trac') that keeps the intensity
// profile along it: the mean across a band of the integration width, one
// sample per pixel. The profile is recomputed whenever the trace moves or
// its image changes ('chIM', 'chCM'); the graph that shows it is reached
// through a handler the plots layer installs. Cursor markers of the graph
// are drawn on the image as yellow squares.
#include <functional>
#include <vector>

#include "core/TCommander.h"
#include "core/TListener.h"
#include "overlays/lines/TLine.h"

class TImage;

class TLineTrace : public TLine, public TListener, public TCommander {
public:
    static constexpr std::uint32_t kTraceKind = 'trac';
    static constexpr TCommandCode kMarkersChanged = 'cMrk';
    // Why the handler is called: the profile was recomputed (to show it),
    // recomputed because the image under the trace changed (its graph then
    // shows the whole new profile), or the trace is being destroyed (to
    // forget it).
    enum class TProfileEvent { kRecomputed, kImageChanged, kDestroyed };
    using ProfileHandler = std::function<void(TLineTrace* trace, TProfileEvent event)>;
    static void SetProfileHandler(ProfileHandler handler);

    // Drawing starts at a screen point over the image shown by host.
    TLineTrace(QPointF startScreen, TObjectHost* host, TImage* image);
    // A finished trace between two image points.
    TLineTrace(QPointF start, QPointF end, TImage* image);
    ~TLineTrace() override;

    float IntegrationWidth() const { return fIntegrationWidth; }
    // False (unchanged) for a width that is not above 0; widths above both
    // image sides become the larger side.
    bool SetIntegrationWidth(float width);
    TImage* SourceImage() const { return fSource; }
    void SetSourceImage(TImage* image);
    const std::vector<float>& Profile() const { return fProfile; }
    bool IsActive() const { return fActive; }

    // Ends the drawing: false (and a log line) when the trace is 4 pixels or
    // shorter; otherwise active with its profile computed.
    bool FinishTrace();
    // Recomputes the profile (active traces only); false when the trace
    // keeps its former profile.
    bool ComputeProfile();
    // The image under the trace changed, or the trace now lies on another
    // image (not null): the profile is computed again and the handler told.
    void ImageChanged(TImage* image = nullptr);

    void SetMarkers(float position1, float position2);
    void ClearMarkers();
    bool MarkerShown(int i) const { return fMarkerShown[i]; }
    float MarkerPosition(int i) const { return fMarkerPosition[i]; }

    double Angle() const override;
    QString Description() const override;
    bool DragTo(QPointF screen, Qt::KeyboardModifiers modifiers) override;
    void Offset(int dx, int dy) override;
    void Draw(QPainter* painter) override;
    TObject* Clone() override;
    bool IsDataObject() override { return true; }
    bool HandleMessage(TMessage* message) override;
    void DoCommand(TCommandCode code, bool* handled) override;

private:
    void ProfileChanged();

    float fIntegrationWidth = 1.0f;
    std::vector<float> fProfile;
    TImage* fSource = nullptr;
    bool fActive = false;
    bool fMarkerShown[2] = {false, false};
    float fMarkerPosition[2] = {0.0f, 0.0f};
};
