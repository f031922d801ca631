#pragma once
// The progress window of a Gerchberg-Saxton run: a status line until two
// chi-square values exist, then the mean chi-square of every iteration
// against the iteration number. Its button stops the run (the run finishes
// the iteration it is in and shows the exit wave it has); the run relabels
// it "Finished" at the end. It closes like any document window; a run whose
// window is closed stops.
#include <QPointer>
#include <QString>

#include "app/window/TWindow.h"
#include "plots/TGraphWidget.h"

class QPushButton;

class TChiSquareGraphWidget : public TGraphWidget {
    Q_OBJECT
public:
    explicit TChiSquareGraphWidget(QWidget* parent = nullptr);
    int pointCount = 0;
    QString statusText = QStringLiteral("Initializing");

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TRunningChiSquareWindow : public TWindow {
    Q_OBJECT
public:
    explicit TRunningChiSquareWindow(QWidget* parent = nullptr);
    ~TRunningChiSquareWindow() override;

    void SetStatusText(const QString& text);
    void AddChiSquarePoint(int iteration, float chiSquare);
    // The end of the run: "Finished" on the disabled button.
    void SetFinished();
    TChiSquareGraphWidget* GraphWidget() const { return fGraph; }
    QPushButton* StopButton() const { return fStop; }
    bool StopPressed() const { return fStopPressed; }

public slots:
    void stop();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ApplyLayout();
    TChiSquareGraphWidget* fGraph = nullptr;
    QPushButton* fStop = nullptr;
    bool fStopPressed = false;
};
