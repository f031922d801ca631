#pragma once
#include <QPointF>
// The views of the back-propagation tomography window: the central view of
// the wave or of the volume's current section, with its peaks drawn, chosen,
// deleted (Alt) and added (Alt+Shift) with the mouse; and the depth
// cross-sections with a red line at the marked depth.
#include "core/ValueTypes.h"
#include "imagewindow/TImageWidget.h"

class TBackPropagateTomographyWindow;
struct TPeak3D;

class TBackPropagateTomographyWidget : public TImageWidget {
    Q_OBJECT
public:
    explicit TBackPropagateTomographyWidget(TBackPropagateTomographyWindow* window);

    TPeak3D* SelectedPeak() const { return fSelectedPeak; }
    FPoint3D SelectedPosition() const { return fSelectedPosition; }
    // The volume drops its peaks; no peak stays selected.
    void ClearPeakList();
    // The selected peak goes with the list it belonged to.
    void ForgetSelection() { fSelectedPeak = nullptr; }

signals:
    void selectedPeak(TPeak3D* peak);

public slots:
    // The first peak within 4 screen pixels and 5 sections of the point.
    void peakClicked(FPoint3D position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Where a peak's cross is drawn: its voxel, so that clicks hit what is seen.
    QPointF DrawnPeakPoint(const TPeak3D& peak) const;

    TBackPropagateTomographyWindow* fWindow;
    TPeak3D* fSelectedPeak = nullptr;
    FPoint3D fSelectedPosition{-1.0, -1.0, -1.0};
};

class TCrossSectionImageWidget : public TImageWidget {
    Q_OBJECT
public:
    explicit TCrossSectionImageWidget(QWidget* parent = nullptr) : TImageWidget(parent) {}

    void SetWindow(TBackPropagateTomographyWindow* window) { fWindow = window; }
    void SetMarkedPosition(const FPoint3D& p) { fMarked = p; }
    FPoint3D MarkedPosition() const { return fMarked; }
    void SetCurrentIndex(int index) { fCurrentIndex = index; }
    int CurrentIndex() const { return fCurrentIndex; }
    // The screen row of the depth marker; -1 when none is drawn.
    int MarkerRow() const;

signals:
    void clickedPeak(FPoint3D position);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TBackPropagateTomographyWindow* fWindow = nullptr;
    FPoint3D fMarked{0.0, 0.0, -1.0};
    int fCurrentIndex = 0;
};
