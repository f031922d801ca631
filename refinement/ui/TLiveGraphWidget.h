#pragma once
// The graph of the fit value in the refinement progress windows, fed point
// by point during a run. Until the curve has two points (a line needs two)
// it shows a white framed field with a message ("Starting...") instead of
// empty axes. Interface thread only.
#include <QString>

#include "plots/TGraphWidget.h"

class TLiveGraphWidget : public TGraphWidget {
    Q_OBJECT
public:
    explicit TLiveGraphWidget(QWidget* parent = nullptr);
    ~TLiveGraphWidget() override;

    // TGraphWidget::AddPoint, then one more in the count.
    void AddLivePoint(double x, double y);
    int PointCount() const { return fPointCount; }
    void SetPointCount(int count) { fPointCount = count; }
    const QString& Message() const { return fMessage; }
    void SetMessage(const QString& message);
    bool FrameShown() const { return fFrame; }
    void SetFrameShown(bool on);
    int FrameWidth() const { return fFrameWidth; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int fPointCount = 0;
    QString fMessage = QStringLiteral("Starting...");
    bool fFrame = true;
    int fFrameWidth = 1;
};
