#pragma once
// The CBED dialog's drawing pane: the kinematical spot pattern of the zone being set
// up (drawn by a reciprocal lattice it owns), the disk circle and the aperture
// rectangle. A click on a spot makes it the x-axis; a drag draws a new aperture,
// which snaps onto the spots when asked. Interface thread only.
#include <QImage>
#include <QWidget>

#include <memory>

class TCrystal;
class TRecipLattice;
struct TCBEDParameters;

class TCBEDDrawingPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 512;
    explicit TCBEDDrawingPane(QWidget* parent);
    ~TCBEDDrawingPane() override;
    // The pattern of a copy of the crystal for the record's zone, voltage, display
    // g-max, disk radius and area.
    void setCrystal(const TCrystal& crystal, const TCBEDParameters& record);
    TRecipLattice* Pattern() const { return fPattern.get(); }
    // Paints the pattern again (the drawn marks the aperture and the clicks use).
    void Refresh();
    // 1/A per pixel for a display g-max across the pane; nothing for one not > 0.
    void SetDisplayGMax(double gMax);
    bool snapToSpotCenters = true;

signals:
    void xAxisPicked();
    void areaChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::unique_ptr<TRecipLattice> fPattern;
    QImage fImage;
    QPoint fPress;
    QRect fDrag;
    bool fPressed = false;
};
