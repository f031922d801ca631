#pragma once
// The circle that marks a reflection (g1 red, g2 blue) on the power spectrum
// of the geometric phase analysis window. Its centre never moves: a drag on
// its rim or a handle resizes it about the centre, after which its commander
// tells the window ('GUpd', the circle). mG is the reflection's position
// from the spectrum's centre (y down).
#include <QColor>

#include "core/TCommander.h"
#include "core/ValueTypes.h"
#include "overlays/shapes/TOval.h"

class TGSelectionCircle : public TOval, public TCommander {
public:
    static constexpr TCommandCode kUpdateMessage = 'GUpd';

    TGSelectionCircle(float cx, float cy, float radius, const QColor& color, TObjectHost* host);
    ~TGSelectionCircle() override;

    void Offset(int dx, int dy) override; // no drag or key moves it
    bool MouseMove(QMouseEvent* event, int tool) override;
    // The view hides the circles on every image but the spectrum.
    void SetHidden(bool hidden) { fHidden = hidden; }
    bool IsHidden() const { return fHidden; }
    void Draw(QPainter* painter) override;
    bool Contains(QPoint point) override;

    FPoint mG;

private:
    bool fHidden = false;
};
