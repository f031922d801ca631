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

    // Object coordinates on this widget are the crystal's Cartesian ones, the
    // plane ones at depth 0: objects shown on it follow the crystal's turns,
    // zoom and pans. Without a crystal the plain zoom and origin apply.
    void ScreenToObject(TDoubleRect& r) override;
    void ScreenToObject(FWholePoint& p) override;
    FPoint3D ScreenToObject(FPoint3D p) override;
    void ScreenToObject(QPointF& p) override;
    void ScreenToObject(QRectF& r) override;
    void ScreenToObject(QRect& r) override;
    void ScreenToObject(TIntRect& r) override;
    void ScreenToObject(FPoint& p) override;
    void ScreenToObject(QPoint& p) override;
    void ObjectToScreen(TDoubleRect& r) override;
    void ObjectToScreen(FWholePoint& p) override;
    // Through the crystal's view matrix, in single precision.
    FPoint3D ObjectToScreen(FPoint3D p) override;
    void ObjectToScreen(QPointF& p) override;
    void ObjectToScreen(QRectF& r) override;
    void ObjectToScreen(QRect& r) override;
    void ObjectToScreen(TIntRect& r) override;
    void ObjectToScreen(FPoint& p) override;
    void ObjectToScreen(QPoint& p) override;
    int ScreenToObjectX(int v) override;
    double ScreenToObjectX(double v) override;
    int ScreenToObjectY(int v) override;
    double ScreenToObjectY(double v) override;
    int ObjectToScreenX(int v) override;
    double ObjectToScreenX(double v) override;
    int ObjectToScreenY(int v) override;
    double ObjectToScreenY(double v) override;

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
    QPointF ToObject(QPointF screen);
    QPointF ToScreen(QPointF object);

    int fBackgroundMode = 0;
    TRGBAColor fBackgroundColor{1, 1, 1, 1};
    double fGestureScale = 1.0;
};
