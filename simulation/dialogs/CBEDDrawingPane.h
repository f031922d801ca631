#pragma once
// The CBED dialog's drawing pane: the kinematical spot pattern of the zone being set
// up (drawn by a reciprocal lattice it owns) under three red overlays the user drags:
// the disk circle (its outline sets the disk radius), the x-axis vector marked "X"
// (its tip dropped on a spot makes that reflection the pattern's x direction, then
// returns) and the area rectangle with its handles (the part of the pattern to
// compute; with snap to spot centres it resizes about its centre and lands on the
// spots). Interface thread only.
#include <QImage>
#include <QPoint>
#include <QWidget>

#include <memory>

class TCircle;
class TCrystal;
class TLine;
class TRecipLattice;
class TSelection;
struct TCBEDParameters;

class TCBEDDrawingPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 512;
    enum class Dragged { None, Circle, Vector, Area };

    explicit TCBEDDrawingPane(QWidget* parent);
    ~TCBEDDrawingPane() override;
    // The pattern of a copy of the crystal for the record's zone, voltage, display
    // g-max, disk radius and area, and the three overlays over it.
    void setCrystal(const TCrystal& crystal, const TCBEDParameters& record);
    TRecipLattice* Pattern() const { return fPattern.get(); }
    TCircle* DiskCircle() const { return fCircle.get(); }
    TSelection* AreaRectangle() const { return fArea.get(); }
    TLine* XAxisVector() const { return fVector.get(); }
    // The overlay the last press picked (kept until the next press).
    Dragged DraggedObject() const { return fDragged; }
    bool SnapsToSpotCenters() const { return fSnapToSpotCenters; }
    bool SnapsToSpotDistances() const { return fSnapToSpotDistances; }

    // Paints the pattern again (the drawn marks the snaps and the x-axis pick use).
    void Refresh();
    // 1/A per pixel for a display g-max across the pane; nothing for one not > 0.
    void SetDisplayGMax(double gMax);
    // The incident tilt (h, k, l, spare) of the pattern; the disk snaps again when asked.
    void SetTiltDirection(const double tilt[4]);
    // A typed disk radius (1/A); nothing for one not > 0.
    void SetDiskRadius(float inverseAngstrom);
    // A typed area (pane pixels).
    void SetAreaRect(const QRectF& rect);
    // With snap to spot distances: the disk radius becomes half the shortest spot distance.
    void SnapDiskRadius();

public slots:
    void snapToImageCenterChanged(bool on);
    void snapToDiskRadiusChanged(bool on);
    void gMaxEdited(const QString& text);
    void voltageEdited(const QString& text);

signals:
    // A tip was dropped: the x-axis reflection may have changed.
    void xAxisPicked();
    void areaChanged();
    void diskRadiusChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The circle takes the pattern's disk radius in pane pixels.
    void SetCircle();
    QRectF AreaAsRectF() const;

    // Destroyed pattern first, then circle, area rectangle and vector.
    std::unique_ptr<TLine> fVector;
    std::unique_ptr<TSelection> fArea;
    std::unique_ptr<TCircle> fCircle;
    std::unique_ptr<TRecipLattice> fPattern;
    QImage fImage;
    Dragged fDragged = Dragged::None;
    QPointF fSavedTip;
    bool fSnapToSpotCenters = true;
    bool fSnapToSpotDistances = false;
};
