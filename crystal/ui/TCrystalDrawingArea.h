#pragma once
// The drawing widget of a crystal window: paints its crystal on a chosen
// background, keeps the crystal's display rectangle with the widget size,
// offers the crystal's context menu and passes the mouse, the keys, the
// wheel and pinches first to the crystal, then to the current tool
// (TCrystalDrawingAreaInput.cpp). The crystal belongs to the window.
#include "core/ValueTypes.h"
#include "core/ui/TDrawingArea.h"

class TCrystal;

class TCrystalDrawingArea : public TDrawingArea {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'cAre';

    TCrystalDrawingArea(TCrystal* crystal, QWidget* parent);
    ~TCrystalDrawingArea() override;

    TCrystal* Crystal() const { return fCrystal; }
    int BackgroundMode() const { return fBackgroundMode; }
    TRGBAColor BackgroundColor() const { return fBackgroundColor; }
    // 0 the widget's own, 1 black, 2 white, 3 red, 4 green, 5 blue, 6 custom.
    void SetBackground(int mode, const TRGBAColor& color);
    // The colour the crystal is painted on: the fill in modes 1-6, else the widget's.
    QColor PaintedBackground() const;
    // Paints exactly what the widget shows into an image of the widget's size.
    QImage RenderCrystal(const QSize& size);

    Qt::GestureState HandlePinchGesture(QPinchGesture* gesture) override;
    // Selections keep the pixel mapping: through the crystal's view (y up) every drawn rectangle is empty.

public slots:
    void doCommandNoBackground();
    void doCommandBlackBackground();
    void doCommandWhiteBackground();
    void doCommandRedBackground();
    void doCommandGreenBackground();
    void doCommandBlueBackground();
    void doCommandCustomBackground();
    // Lattice views 0, 1, 2; a repaint only when the view changed.
    void doCommandViewRealLattice();
    void doCommandViewReciprocalLattice();
    void doCommandViewRealAndReciprocalLattice();
    // The lattice's settings dialog in views 1 and 2, then a repaint.
    void doSetReciprocalLatticeOptions();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    TCrystal* fCrystal = nullptr; // not owned

private:
    void PaintInto(QPainter& painter, const QRect& rect);

    int fBackgroundMode = 0;
    TRGBAColor fBackgroundColor{1, 1, 1, 1};
    double fGestureScale = 1.0;
};
