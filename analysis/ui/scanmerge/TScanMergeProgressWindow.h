#pragma once
// The scan-distortion correction as the user runs it: the merge of a stack's
// scans runs on a worker thread while this window shows its progress; Stop
// ends it at the next check and nothing is shown. When the merge ends the
// window shows the scans ("scanLines"), each image's rendering
// ("signalArray") and sample density ("densityArray") as stacks and the
// merged image ("Final Image"), then closes. The interface stays live. The
// merge's progress texts show in the window, its results go to the log.
#include <QDialog>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis/scanmerge/ScanDistortionCorrection.h"

class QLabel;
class QProgressBar;
class QPushButton;
class TImage;

class TScanMergeProgressWindow : public QDialog {
    Q_OBJECT
public:
    // Starts the merge of the scans (one per image, angles 0 and -90 for two).
    TScanMergeProgressWindow(std::vector<RealMatrix> scans, std::vector<double> angles, QWidget* parent = nullptr);
    ~TScanMergeProgressWindow() override;

    bool IsRunning() const { return fRunning; }
    // The windows of every merge still running (tests wait for none).
    static int RunningCount();

public slots:
    void Stop();

signals:
    void finished(bool shown);

private:
    void Finished();
    void RefreshProgress();

    std::vector<RealMatrix> fScans;
    std::vector<double> fAngles;
    TScanMergeResult fResult;
    QString fMessage;
    bool fOk = false;
    bool fRunning = true;
    std::atomic<bool> fStop{false};
    std::atomic<int> fPermille{0};
    // The merge's latest progress text, shown by the timer.
    std::mutex fTextLock;
    QString fProgressText;
    // A new text asks for one refresh at once; the timer keeps the bar moving.
    std::atomic<bool> fRefreshQueued{false};
    std::thread fWorker;
    QLabel* fStage = nullptr;
    QProgressBar* fBar = nullptr;
    QPushButton* fStopButton = nullptr;
};

// What 'STMd' does with an image: the merge of its stack's images when it is
// an image of a stack with two or more images, otherwise the test stack.
void CorrectScanDistortionOf(TImage& image);
// Installs it behind TImage::CorrectScanDistortion.
void InstallScanDistortionCorrection();
