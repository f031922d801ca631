#pragma once
// An embeddable view of one crystal for dialogs (the CIF chooser's preview):
// the crystal drawing area on a black background, showing a crystal it does
// not own. When the shown crystal is rebuilt or goes away the widget hears of
// it and lets go of it, so it never draws a crystal that is gone. Keys are
// left to the dialog. A right click offers the crystal's own menu first; when
// that is dismissed, the widget's menu follows with the drawing style and the
// view options, and the plane control it keeps.
#include "crystal/ui/TCrystalDrawingArea.h"

class TCrystalDisplayWidget : public TCrystalDrawingArea {
    Q_OBJECT
public:
    explicit TCrystalDisplayWidget(QWidget* parent = nullptr);
    ~TCrystalDisplayWidget() override;

    // Shows the crystal fitted to the widget; null shows nothing. The plane
    // control of the former crystal closes.
    void SetCrystal(TCrystal* crystal);
    // A pinch is the plain area's (selected display objects only), not the
    // crystal window's zoom of the crystal or its lattice.
    Qt::GestureState HandlePinchGesture(QPinchGesture* gesture) override
    {
        return TDrawingArea::HandlePinchGesture(gesture);
    }

public slots:
    void doCommandDrawBallAndSticks();
    void doCommandDrawWireFrame();
    void doCommandDrawSpaceFilling();
    void doCommandDrawNumberOfUnitCells();
    void doCommandToggleDrawUnitCellOutline();
    void doCommandToggleDrawOrigin();
    void doCommandToggleDrawLabels();
    void doCommandToggleShowBonds();
    void doCommandEditBonds();
    void doCommandShowPolyhedra();
    void doCommandEditPolyhedra();
    void doCommandEditSiteProperties();
    void doCommandToggleDrawZoneAxis();
    void doCommandEditPlane();
    void doCommandViewRealLattice();
    void doCommandViewReciprocalLattice();
    void doCommandViewRealAndReciprocalLattice();
    void doSetReciprocalLatticeOptions();
    // For embedding forms: show a hidden window, hide a shown one.
    void doCommandViewPolyhedraProperties();
    void doCommandViewSiteProperties();
    void dismissEditPolyhedra();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // No zoom cursor to restore on Alt: the plain area's release.
    void keyReleaseEvent(QKeyEvent* event) override { TDrawingArea::keyReleaseEvent(event); }
    void resizeEvent(QResizeEvent* event) override;
    // A preview: presses go to the crystal, then pick, measure, turn or pan;
    // no selection is drawn and a release does nothing.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent*) override {}
    // Only the crystal's: no selection, no refit.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Zooms the crystal itself, whatever lattice is shown.
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Unlink();
    // The widget's own menu, run at a global position.
    void RunDisplayMenu(const QPoint& globalPosition);
    void ClosePlaneControl();
    void ToggleFlag(bool TCrystal::*flag);
    // Drawing style 0, 1, 2 with its atom size factor (0 keeps the factor).
    void ApplyStyle(int style, float factor);
    int fListener = 0;
};
