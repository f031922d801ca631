#pragma once
// The annular detector of a scanning simulation shown over its diffraction
// pattern: two concentric red rings whose radii the user drags. It makes no
// mask; after every drag step it broadcasts 'aDet' with the two radii (two
// consecutive floats, inner then outer) and a listener may clamp the outer
// radius back through SetOuterRadius while it handles the message.
//
// Centre and radii are kept in the owner's object coordinates (pattern
// pixels); on a surface without zoom they are its screen pixels. Drag
// handles: 0 none, 10 the inner ring, 11 the outer ring.
#include <QPointF>
#include <array>
#include <cstdint>

#include "core/TCommander.h"
#include "core/TObject.h"
#include "overlays/detector/AnnularDetectorAngles.h"

class TImage;

class TAnnularDetector : public TObject, public TCommander {
public:
    static constexpr std::uint32_t kDetectorKind = 'anDt';
    static constexpr std::uint32_t kRadiiCode = 'aDet';
    enum Ring : int { kNoRing = 0, kInnerRing = 10, kOuterRing = 11 };

    TAnnularDetector(QPointF centre, float innerRadius, float outerRadius, TObjectHost* host = nullptr);
    // Centred on the zero frequency of a pattern (width/2, height/2), rings at
    // 1/16 and 1/4 of its width; calibrated from the pattern.
    static TAnnularDetector* ForPattern(const TImage& pattern, TObjectHost* host = nullptr);

    QPointF Center() const { return fCenter; }
    float InnerRadius() const { return fInner; }
    float OuterRadius() const { return fOuter; }
    float InitialOuterRadius() const { return fInitialOuter; }
    void SetInnerRadius(float r) { fInner = r; }
    void SetOuterRadius(float r) { fOuter = r; }
    int DragHandle() const { return fDragHandle; }

    // The reciprocal calibration of the pattern and the wavelength, for the
    // angles and the description.
    void SetCalibration(const TDetectorCalibration& c) { fCalibration = c; }
    const TDetectorCalibration& Calibration() const { return fCalibration; }
    // The detector as angles; false with a message when it is not calibrated.
    bool Angles(TAnnularDetectorAngles* out, QString& error) const;

    // Handle squares, inner ring first: left, right, top, bottom (screen).
    std::array<QPointF, 8> ScreenHandles();
    bool HitTestHandle(QPoint* point) override;
    bool Contains(QPoint point) override;
    bool MouseMove(QMouseEvent* event, int tool) override;
    // The drag step at a screen point; broadcasts 'aDet' whatever ring is held.
    void DragTo(QPointF screen);
    void Draw(QPainter* painter) override;
    void GetDescription(char* text) override;

private:
    QPointF ScreenCenter();
    double ScreenRadius(float objectRadius);
    // Object distance of a screen point from the centre.
    double ObjectDistance(QPointF screen);

    QPointF fCenter;
    int fDragHandle = kNoRing;
    float fInner = 0.0f;
    float fOuter = 0.0f;
    float fInitialOuter = 0.0f;
    TDetectorCalibration fCalibration;
};
