/*
 * Keeps the intensity profile of a line in step with its end points, source image and integration
 * width. A trace is inactive until FinishTrace accepts it; after that, moves, width changes and
 * image messages lead to ComputeProfile, which may also shift the end points. New profiles are
 * announced through one handler shared by the traces, while marker changes go out as broadcast
 * messages and destruction uses both ways. The source image is a plain pointer that is not deleted
 * here.
 */
#include "overlays/lines/TLineTrace.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/Alerts.h"
#include "image/TImage.h"
#include "overlays/lines/LineProfile.h"

namespace line_trace {
TLineTrace::ProfileHandler gProfileHandler;
constexpr TCommandCode kImageChanged = 'chIM';
constexpr TCommandCode kComplexModeChanged = 'chCM';
} // namespace line_trace

// An empty handler turns the notices off, since each call is preceded by a test.
void TLineTrace::SetProfileHandler(ProfileHandler handler) { line_trace::gProfileHandler = std::move(handler); }

TLineTrace::TLineTrace(QPointF startScreen, TObjectHost* host, TImage* image)
    : TLine(startScreen, host, kTraceKind), fSource(image)
{
    CreateInfo("Line Trace");
    if (image)
        SetCalibrationFrom(*image);
}

// fActive is still false after this constructor, so ComputeProfile refuses to run until
// FinishTrace, or Clone for a copy, sets it.
TLineTrace::TLineTrace(QPointF start, QPointF end, TImage* image) : TLine(start, end, kTraceKind), fSource(image)
{
    CreateInfo("Line Trace");
    if (image)
        SetCalibrationFrom(*image);
}

TLineTrace::~TLineTrace()
{
    // The members still exist at this point, so the handler can read the trace, but it must not
    // keep the pointer afterwards.
    if (line_trace::gProfileHandler)
        line_trace::gProfileHandler(this, TProfileEvent::kDestroyed);
    TMessage message('cMsk');
    BroadcastMessage(message);
}

bool TLineTrace::SetIntegrationWidth(float width)
{
    // The negated comparison also refuses NaN.
    if (!(width > 0.0f))
        return false;
    // On a 512 x 256 image a width of 400 stays as it is, because it exceeds one side only, while
    // 600 becomes 512.
    if (fSource && width > fSource->Width() && width > fSource->Height())
        width = float(std::max(fSource->Width(), fSource->Height()));
    fIntegrationWidth = width;
    // The result is ignored: an inactive trace keeps the new width for its first profile.
    ComputeProfile();
    return true;
}

void TLineTrace::SetSourceImage(TImage* image)
{
    // Null is accepted; the calibration and the last profile then stay as they were.
    fSource = image;
    if (image)
        SetCalibrationFrom(*image);
    ComputeProfile();
}

void TLineTrace::ImageChanged(TImage* image)
{
    // Null or the same image means new pixels in the current source, so the calibration is not
    // read again.
    if (image && image != fSource) {
        fSource = image;
        SetCalibrationFrom(*image);
    }
    // The handler has by now had kRecomputed from ComputeProfile, so an image change reaches it as
    // two calls, in that order.
    if (ComputeProfile() && line_trace::gProfileHandler)
        line_trace::gProfileHandler(this, TProfileEvent::kImageChanged);
}

bool TLineTrace::FinishTrace()
{
    fActive = false;
    const double length = Length();
    if (!(length > 4.0)) {
        AppendToLog(QString::asprintf("Invalid Linetrace, Length = %.2f\n", length));
        return false;
    }
    // Makes the profile run from left to right; a vertical trace keeps the direction in which it
    // was drawn.
    if (fStart.x() > fEnd.x())
        std::swap(fStart, fEnd);
    fActive = true;
    SetCompleted(true);
    SetSelected(true);
    ComputeProfile();
    return true;
}

bool TLineTrace::ComputeProfile()
{
    if (!fActive || !fSource)
        return false;
    // Preset with the current ends, so that copying them back below changes nothing if the
    // computation returns without setting them.
    TLineProfile p;
    p.start = fStart;
    p.end = fEnd;
    QString error;
    const bool computed = ComputeLineProfile(*fSource, fStart, fEnd, fIntegrationWidth, &p, error);
    // The clamped points replace the drawn ones also when they are too close
    // for a profile (which then stays as it was).
    fStart = p.start;
    fEnd = p.end;
    if (!computed)
        return false;
    fProfile = std::move(p.values);
    ProfileChanged();
    return true;
}

void TLineTrace::ProfileChanged()
{
    if (line_trace::gProfileHandler)
        line_trace::gProfileHandler(this, TProfileEvent::kRecomputed);
}

void TLineTrace::SetMarkers(float position1, float position2)
{
    fMarkerShown[0] = true;
    fMarkerPosition[0] = position1;
    // -1 leaves the second marker as it is, whether shown or hidden.
    if (position2 != -1.0f) {
        fMarkerShown[1] = true;
        fMarkerPosition[1] = position2;
    }
    TMessage message(kMarkersChanged);
    BroadcastMessage(message);
}

void TLineTrace::ClearMarkers()
{
    fMarkerShown[0] = fMarkerShown[1] = false;
    TMessage message(kMarkersChanged);
    BroadcastMessage(message);
}

double TLineTrace::Angle() const { return TLine::Angle(); }

QString TLineTrace::Description() const { return DescriptionWithPrefix(QStringLiteral("LineTrace="), Angle()); }

bool TLineTrace::DragTo(QPointF screen, Qt::KeyboardModifiers modifiers)
{
    const bool result = TLine::DragTo(screen, modifiers);
    // Returns at once while the trace is still being drawn, since it is inactive until
    // FinishTrace.
    ComputeProfile();
    return result;
}

void TLineTrace::Offset(int dx, int dy)
{
    if (!fSource)
        return;
    const QPointF d(dx, dy);
    const QPointF a = fStart + d, b = fEnd + d;
    auto inside = [this](QPointF p) {
        return p.x() >= 0.0 && p.y() >= 0.0 && p.x() <= fSource->Width() && p.y() <= fSource->Height();
    };
    // Both ends must fit or neither moves, which keeps length and angle unchanged.
    if (inside(a) && inside(b)) {
        fStart = a;
        fEnd = b;
        ComputeProfile();
    }
    ReportInfo(); // a refused move still shows where the trace is
}

void TLineTrace::Draw(QPainter* painter)
{
    TLine::Draw(painter);
    painter->save();
    if (fIntegrationWidth > 1.0f) {
        // The band's width as an I across the middle of the line.
        const QPointF m(std::round(0.5 * (fStart.x() + fEnd.x())), std::round(0.5 * (fStart.y() + fEnd.y())));
        // The angle of the line's normal: for a line running 10 pixels to the right it is
        // atan2(-10, 0), or -90 degrees, so c = 0, s = -1 and the bar stands upright.
        const double theta = std::atan2(-(fEnd.x() - fStart.x()), fEnd.y() - fStart.y());
        const double c = std::cos(theta), s = std::sin(theta), h = fIntegrationWidth * 0.5;
        const QPointF b1(m.x() + c * h, m.y() + s * h), b2(m.x() - c * h, m.y() - s * h);
        painter->setPen(QPen(fLineColor, fLineWidth));
        painter->drawLine(ToScreen(b1), ToScreen(b2));
        // The end strokes reach 6 image pixels to either side, parallel to the line.
        for (QPointF b : {b1, b2})
            painter->drawLine(ToScreen(QPointF(b.x() + 6 * s, b.y() - 6 * c)), ToScreen(QPointF(b.x() - 6 * s, b.y() + 6 * c)));
    }
    const int count = int(fProfile.size());
    painter->setPen(QPen(Qt::yellow, 3.0));
    for (int i = 0; i < 2 && count > 0; ++i)
        if (fMarkerShown[i]) {
            // A marker position is a sample index, so 50 of 200 samples lies a quarter of the way
            // along. The loop's test of count keeps this from dividing by zero.
            const double f = fMarkerPosition[i] / count;
            const QPointF p = ToScreen(QPointF(std::round(fStart.x() + f * (fEnd.x() - fStart.x())),
                                               std::round(fStart.y() + f * (fEnd.y() - fStart.y()))));
            painter->drawRect(QRectF(p.x() - 4.0, p.y() - 4.0, 8.0, 8.0));
        }
    painter->restore();
}

TObject* TLineTrace::Clone()
{
    auto* copy = new TLineTrace(fStart, fEnd, fSource);
    copy->fIntegrationWidth = fIntegrationWidth;
    copy->fProfile = fProfile;
    // Set directly because FinishTrace would also select the copy and could swap its ends. The
    // markers are not carried over.
    copy->fActive = true;
    copy->SetLineWidth(fLineWidth);
    copy->SetLineColor(fLineColor);
    copy->SetHandleSize(fHandleSize);
    copy->SetHandleColor(fHandleColor);
    // Replaces the calibration the constructor read from the image, in case this trace holds a
    // different one.
    copy->SetCalibration(fXScale, fUnit);
    return copy;
}

bool TLineTrace::HandleMessage(TMessage* message)
{
    if (!message || (message->code != line_trace::kImageChanged && message->code != line_trace::kComplexModeChanged))
        return false;
    ImageChanged(message->DataAs<TImage>());
    return true;
}

void TLineTrace::DoCommand(TCommandCode code, bool* handled)
{
    if (code != line_trace::kImageChanged && code != line_trace::kComplexModeChanged)
        return;
    // The command brings no image along, so the profile is taken again from the current source.
    ImageChanged();
    if (handled)
        *handled = true;
}
