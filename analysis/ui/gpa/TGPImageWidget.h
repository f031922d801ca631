#pragma once
// The image view of the geometric phase analysis window. On the power
// spectrum a press in pick mode finds the centre of the spot under the
// cursor and puts the g1 (red) or g2 (blue) circle there, telling the window
// ('G1Vc' or 'G2Vc', the circle); with the pointer a press on a circle's rim
// picks it ('GUpd'). Selections, and with them the area over which a
// reflection is refined, are drawn on the phase images only. The circles
// are drawn on the spectrum only, the selection on the phase images only.
// A double click opens a copy of the shown result in an image window.
#include "imagewindow/TImageWidget.h"

class TGeometricPhaseAnalysisWindow;
class TGeometricPhaseImage;
class TGSelectionCircle;

class TGPImageWidget : public TImageWidget {
    Q_OBJECT
public:
    static constexpr TCommandCode kG1Placed = 'G1Vc';
    static constexpr TCommandCode kG2Placed = 'G2Vc';

    explicit TGPImageWidget(QWidget* parent = nullptr);
    ~TGPImageWidget() override;

    // Shows the result's image (not owned) with its overlays bound to the view.
    void SetResultImage(TGeometricPhaseImage* result);
    // Places the circle of reflection 0 (g1) or 1 (g2) at the spot nearest
    // the pixel, as a press in pick mode does.
    void PlaceReflection(int reflection, QPoint pixel);

    TGeometricPhaseAnalysisWindow* mWindow = nullptr;
    TGeometricPhaseImage* mResult = nullptr;
    TGSelectionCircle* mG1Circle = nullptr;
    TGSelectionCircle* mG2Circle = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// The alert of a selection tool used away from a phase image.
extern const char* const kGeometricPhaseSelectionAlert;
