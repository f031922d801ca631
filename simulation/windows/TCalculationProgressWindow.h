#pragma once
// The progress window of a calculation that runs off the interface thread:
// a bar, the step count and a Stop button. It never blocks: the display
// window feeds it from a timer and the Stop button only raises a flag.
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class TCalculationProgressWindow : public QDialog {
    Q_OBJECT
public:
    TCalculationProgressWindow(const QString& title, QWidget* parent);
    void SetProgress(int done, int total);
    QPushButton* StopButton() const { return fStop; }
    int BarValue() const;
    // The calculation ended: the window goes without asking it to stop.
    void Finish();

signals:
    void stopRequested();

protected:
    void reject() override; // Escape and the close box ask to stop as well

private:
    QLabel* fText = nullptr;
    QProgressBar* fBar = nullptr;
    QPushButton* fStop = nullptr;
    bool fFinished = false;
};
